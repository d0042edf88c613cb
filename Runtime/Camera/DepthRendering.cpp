#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/CameraConstants.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/SortInJobs.h"
#include "Runtime/Culling/VisibleObject.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {
constexpr int kTransformOddNegative = 4;

// The shadow-caster item; the replacement item adds the renderer's sorting key and its third batch key.
struct ShadowCasterDrawItem
{
    uint32_t key;
    int32_t node;
    int32_t subShader;
    ResolvedMaterialShader shader;
    int32_t slot;
    float lodFade;
};

struct ReplacementDrawItem : ShadowCasterDrawItem
{
    uint32_t sortingKey;
    uint16_t batchKeyC;
    uint16_t marker;
};

struct ReplacementOrder
{
    bool operator()(const ReplacementDrawItem& a, const ReplacementDrawItem& b) const
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.key != b.key)
            return a.key < b.key;
        return a.batchKeyC > b.batchKeyC;
    }
};

struct ShadowCasterOrder
{
    bool operator()(const ShadowCasterDrawItem& a, const ShadowCasterDrawItem& b) const { return a.key < b.key; }
};

// Owned by the device callback and the creator; gone with the last reference.
template <typename Item> class DepthRenderJob : public SharedGfxData
{
public:
    RenderNodeQueue queue;
    ShaderPassContext context;
    dynamic_array<Item> items{kMemTempJobAlloc};
    JobTicket ticket;
    Matrix4x4f worldToCamera;
    bool noBatching = false;
};
using ReplacementJob = DepthRenderJob<ReplacementDrawItem>;
using ShadowCasterJob = DepthRenderJob<ShadowCasterDrawItem>;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float DepthPassViewDepth(const Matrix4x4f& m, const Vector3f& c)
{
    return m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
}

int TagIDOf(const char* tag)
{
    return tag && *tag ? ShaderTag::GetOrCreateID(tag) : 0;
}

// One node per source; the node takes the visible record's matrix and transform kind. -1: not drawable.
class NodeMap
{
public:
    explicit NodeMap(RenderNodeQueue& queue, int tagID) : m_Queue(queue), m_TagID(tagID) {}
    int Get(const VisibleObject& visible)
    {
        auto found = m_Nodes.find(visible.source);
        if (found != m_Nodes.end())
            return found->second;
        const int index = visible.source->AddAsRenderNode(m_Queue, -1, -1, m_TagID);
        if (index >= 0) {
            RenderNode& node = m_Queue.GetNode(index);
            node.worldMatrix = visible.worldMatrix;
            node.transformType = visible.transformType;
        }
        m_Nodes.emplace(visible.source, index);
        return index;
    }

private:
    RenderNodeQueue& m_Queue;
    int m_TagID;
    std::unordered_map<const RenderNodeSource*, int> m_Nodes;
};

struct SlotMaterial
{
    Material* material = nullptr;
    bool hadMaterial = false;
};

SlotMaterial MaterialOfSlot(const RenderNodeSource& source, int slot)
{
    SlotMaterial out;
    out.material = ResolveSlotMaterial(source.GetMaterialInstanceID(slot), out.hadMaterial);
    return out;
}

// The sub-shader's shadow-caster pass: its own, or the one the shader shares among its sub-shaders.
ShaderPass* FindShadowCasterPass(const ResolvedMaterialShader& shader, int subShader, int& passIndex)
{
    if (shader.shader)
        return shader.shader->GetShadowCasterPass(subShader, passIndex);
    if (!shader.parsed || subShader < 0 || subShader >= shader.parsed->GetSubShaderCount())
        return nullptr;
    const SubShader& sub = shader.parsed->GetSubShader(subShader);
    passIndex = sub.shadowCasterPass;
    return passIndex >= 0 && passIndex < sub.GetPassCount() ? sub.GetPass(passIndex) : nullptr;
}

// The pass applied with the node's material state: its keywords join the context's for the pass.
const ShaderChannelMap* ApplyWithState(ShaderPass& pass, const MaterialSharedState* state, ShaderPassContext& context,
                                       Shader* shader, int passIndex)
{
    static const ShaderPropertySheet kEmptySheet(kMemShader);
    const KeywordMask saved = context.globalKeywords;
    if (state)
        context.globalKeywords |= state->keywords;
    const ShaderChannelMap* channels = pass.Apply(state ? static_cast<int>(state->stateKey) : 0,
                                                  state ? state->sheet : kEmptySheet, context, shader, passIndex);
    context.globalKeywords = saved;
    return channels;
}

// Drops the device's reference to a job.
template <typename Job> void ReleaseJob(GfxDevice* device, Job& job)
{
    if (device)
        device->ReleaseSharedJobData(&job);
    else if (job.Release())
        DeleteWithLabel(&job, kMemTempJobAlloc);
}

void DrawReplacementItems(void* userData)
{
    ReplacementJob& job = *static_cast<ReplacementJob*>(userData);
    GfxDevice* device = GetGfxDevice();
    if (device) {
        BatchRenderer batcher(job.context);
        batcher.SetRenderNodeQueue(&job.queue);
        device->SetViewMatrix(job.worldToCamera.GetPtr());
        for (const ReplacementDrawItem& item : job.items) {
            const RenderNode& node = job.queue.GetNode(item.node);
            const RenderNodeMaterial& material = job.queue.GetMaterial(node, item.slot);
            SetLODFadeState(*device, job.context, item.lodFade);
            SetOddNegativeScaleSign(*device, (node.transformType & kTransformOddNegative) != 0);
            const ParsedShader* parsed = item.shader.parsed;
            if (!parsed || item.subShader >= parsed->GetSubShaderCount())
                continue;
            const SubShader& subShader = parsed->GetSubShader(item.subShader);
            for (int pass = 0; pass < subShader.GetPassCount(); ++pass) {
                const ShaderChannelMap* channels = ApplyWithState(*subShader.GetPass(pass), material.sharedState,
                                                                  job.context, item.shader.shader, pass);
                if (channels)
                    batcher.DrawNode(item.node, job.queue.GetSubsetIndex(node, item.slot), channels);
            }
        }
    }
    ReleaseJob(device, job);
}

void DrawShadowCasterItems(void* userData)
{
    ShadowCasterJob& job = *static_cast<ShadowCasterJob*>(userData);
    GfxDevice* device = GetGfxDevice();
    if (device) {
        BatchRenderer batcher(job.context);
        batcher.SetRenderNodeQueue(&job.queue);
        device->SetViewMatrix(job.worldToCamera.GetPtr());
        int biasIndex = -1;
        if (FindBuiltinVectorParam("orbel_LightShadowBias", biasIndex))
            device->GetBuiltinParamValues().SetVectorParam(biasIndex, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        SetShadowKeywords(job.context, kLightDirectional, kShadowsHard, false, true);

        struct Key
        {
            const MaterialSharedState* state = nullptr;
            const ParsedShader* shader = nullptr;
            int subShader = -1;
            float lodFade = 0.0f;
            int32_t sheetHash = 0;
            bool operator==(const Key&) const = default;
        };
        bool haveKey = false;
        Key previous;
        const ShaderChannelMap* channels = nullptr;
        for (const ShadowCasterDrawItem& item : job.items) {
            const RenderNode& node = job.queue.GetNode(item.node);
            const RenderNodeMaterial& material = job.queue.GetMaterial(node, item.slot);
            const bool noBatching = job.noBatching && node.batchBreak == 0;
            const Key key{material.sharedState, item.shader.parsed, item.subShader, item.lodFade,
                          node.propertySheetHash};
            if (haveKey && key == previous) {
                if (noBatching)
                    batcher.Flush();
            } else {
                batcher.Flush();
                previous = key;
                haveKey = true;
                SetLODFadeState(*device, job.context, item.lodFade);
                SetOddNegativeScaleSign(*device, (node.transformType & kTransformOddNegative) != 0);
                int passIndex = -1;
                ShaderPass* pass = FindShadowCasterPass(item.shader, item.subShader, passIndex);
                channels = pass ? ApplyWithState(*pass, material.sharedState, job.context, item.shader.shader,
                                                 passIndex)
                                : nullptr;
            }
            if (channels)
                batcher.AddNode(item.node, job.queue.GetSubsetIndex(node, item.slot), channels);
        }
        batcher.Flush();
    }
    ReleaseJob(device, job);
}

template <typename Job, typename Order> void Submit(Job* job, ShaderPassContext& context, void (*draw)(void*))
{
    job->context.CopyFrom(context);
    SortInJobs(job->ticket, job->items.begin(), job->items.end(), Order());
    GfxDevice* device = GetGfxDevice();
    if (!device) {
        WaitForJobTicket(job->ticket);
        if (job->Release())
            DeleteWithLabel(job, kMemTempJobAlloc);
        return;
    }
    // The device's reference, dropped by the callback.
    job->AddRef();
    device->ExecuteAfterFence(draw, job, &job->ticket);
    device->ReleaseSharedJobData(job);
}

template <typename Job> Job* MakeJob(RenderLoop& loop, bool noBatching, size_t reserve)
{
    Job* job = NewWithLabel<Job>(kMemTempJobAlloc);
    job->worldToCamera = loop.GetWorldToCamera();
    job->noBatching = noBatching;
    job->items.reserve(reserve);
    return job;
}

// One (visible object, slot) item with its sort key.
ShadowCasterDrawItem MakeDrawItem(const VisibleObject& visible, int node, int subShader,
                                  const ResolvedMaterialShader& shader, int slot, float depth, const Material& material)
{
    ShadowCasterDrawItem item;
    item.key = MakeReplacementSortKey(subShader, visible.source->GetBatchKeyA(), depth, material.GetInstanceID());
    item.node = node;
    item.subShader = subShader;
    item.shader = shader;
    item.slot = slot;
    item.lodFade = visible.lodFade;
    return item;
}

// One (visible object, slot) of a replacement draw.
void GatherReplacement(ReplacementJob& job, NodeMap& nodes, VisibleObject& visible, int slot, float depth,
                       const ResolvedMaterialShader& shader, int tagID)
{
    const SlotMaterial slotMaterial = MaterialOfSlot(*visible.source, slot);
    Material* material = slotMaterial.material;
    if (!material)
        return;
    const int tagValue = slotMaterial.hadMaterial ? material->GetOverrideTagValue(tagID) : -1;
    const int subShader =
        GetReplacementSubShaderIndex(material->GetShader().parsed, shader.parsed, tagID, tagValue);
    if (subShader < 0)
        return;
    const int node = nodes.Get(visible);
    if (node < 0)
        return;
    ReplacementDrawItem item;
    static_cast<ShadowCasterDrawItem&>(item) = MakeDrawItem(visible, node, subShader, shader, slot, depth, *material);
    item.sortingKey = visible.source->m_SortingKey;
    item.batchKeyC = static_cast<uint16_t>(visible.source->GetBatchKeyC());
    item.marker = 0x8000;
    job.items.push_back(item);
}

void GatherShadowCaster(ShadowCasterJob& job, NodeMap& nodes, VisibleObject& visible, int slot, float depth,
                        const ReplacementData& replacement)
{
    const SlotMaterial slotMaterial = MaterialOfSlot(*visible.source, slot);
    Material* material = slotMaterial.material;
    if (!slotMaterial.hadMaterial || !material || material->GetActualRenderQueue() > kLastOpaqueRenderQueue)
        return;
    const int tagValue = material->GetOverrideTagValue(replacement.tagID);
    const ResolvedMaterialShader own = material->GetShader();
    const int subShader = GetReplacementSubShaderIndex(own.parsed, replacement.shader.parsed, replacement.tagID, tagValue);
    if (subShader < 0)
        return;
    const ResolvedMaterialShader& shader = replacement.shader.parsed ? replacement.shader : own;
    int passIndex = -1;
    if (!FindShadowCasterPass(shader, subShader, passIndex))
        return;
    const int node = nodes.Get(visible);
    if (node < 0)
        return;
    job.items.push_back(MakeDrawItem(visible, node, subShader, shader, slot, depth, *material));
}

PPtr<Material> g_DepthNormalsMaterial;
} // namespace

uint32_t MakeReplacementSortKey(int subShader, int staticBatchKey, float depth, int materialInstanceID)
{
    const uint32_t depthBucket = (FloatBits(depth) >> 22) & 0x3FFu;
    const uint32_t material = (static_cast<uint32_t>(materialInstanceID) >> 1) & 0x1Fu;
    return ((static_cast<uint32_t>(subShader) & 0x1Fu) << 27) |
           ((static_cast<uint32_t>(staticBatchKey) & 0xFFu) << 19) | (depthBucket << 9) | (material << 4);
}

ResolvedMaterialShader ResolveShader(Shader* shader)
{
    ResolvedMaterialShader resolved;
    if (shader) {
        resolved.shader = shader;
        resolved.parsed = shader->GetParsedShader();
        resolved.instanceID = shader->GetInstanceID();
    }
    return resolved;
}

void RenderWithReplacementFromVisible(RenderLoop& loop, dynamic_array<VisibleObject>& visible,
                                      const ResolvedMaterialShader& shader,
                                      const char* tag, ShaderPassContext& context)
{
    const int tagID = TagIDOf(tag);
    ReplacementJob* job = MakeJob<ReplacementJob>(loop, false, visible.size() / 4);
    NodeMap nodes(job->queue, tagID);
    for (VisibleObject& object : visible) {
        if (!object.source)
            continue;
        const float depth = DepthPassViewDepth(loop.GetWorldToCamera(), object.worldAABB.m_Center);
        for (int slot = 0; slot < object.source->GetMaterialCount(); ++slot)
            GatherReplacement(*job, nodes, object, slot, depth, shader, tagID);
    }
    Submit<ReplacementJob, ReplacementOrder>(job, context, &DrawReplacementItems);
}

void RenderRecordsWithReplacement(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                                  const ResolvedMaterialShader& shader,
                                  const char* tag, ShaderPassContext& context)
{
    const int tagID = TagIDOf(tag);
    ReplacementJob* job = MakeJob<ReplacementJob>(loop, false, records.size() / 4);
    NodeMap nodes(job->queue, tagID);
    for (RenderObjectData& record : records)
        if (record.visibleNode && record.visibleNode->source)
            GatherReplacement(*job, nodes, *record.visibleNode, record.sourceMaterialIndex, record.distance, shader,
                              tagID);
    Submit<ReplacementJob, ReplacementOrder>(job, context, &DrawReplacementItems);
}

void RenderShadowCasterDepthFromVisible(RenderLoop& loop, dynamic_array<VisibleObject>& visible,
                                        const ReplacementData& replacement, bool noBatching,
                                        ShaderPassContext& context)
{
    ShadowCasterJob* job = MakeJob<ShadowCasterJob>(loop, noBatching, visible.size() / 2);
    NodeMap nodes(job->queue, replacement.tagID);
    for (VisibleObject& object : visible) {
        if (!object.source || object.source->m_CastShadows == kShadowCastingShadowsOnly)
            continue;
        const float depth = DepthPassViewDepth(loop.GetWorldToCamera(), object.worldAABB.m_Center);
        for (int slot = 0; slot < object.source->GetMaterialCount(); ++slot)
            GatherShadowCaster(*job, nodes, object, slot, depth, replacement);
    }
    Submit<ShadowCasterJob, ShadowCasterOrder>(job, context, &DrawShadowCasterItems);
}

void RenderShadowCasterDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                             const ReplacementData& replacement, bool noBatching, ShaderPassContext& context)
{
    ShadowCasterJob* job = MakeJob<ShadowCasterJob>(loop, noBatching, records.size() / 2);
    NodeMap nodes(job->queue, replacement.tagID);
    for (RenderObjectData& record : records)
        if (record.visibleNode && record.visibleNode->source)
            GatherShadowCaster(*job, nodes, *record.visibleNode, record.sourceMaterialIndex, record.distance,
                               replacement);
    Submit<ShadowCasterJob, ShadowCasterOrder>(job, context, &DrawShadowCasterItems);
}

Shader* GetDepthNormalsShader()
{
    Shader* shader = Shader::FindBuiltin("Camera-DepthNormalTexture.shader");
    if (!shader)
        shader = FindShaderByName("Hidden/Camera-DepthNormalTexture");
    return shader && shader->IsSupported() ? shader : nullptr;
}

bool CopyDepthToTexture(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& texture,
                        TextureID& textureID)
{
    const int kind = device.GetRenderer();
    const GpuCaps& caps = GetGpuCaps();
    const bool copies = kind == kGfxRendererOpenGL || kind == kGfxRendererD3D11 || kind == kGfxRendererOpenGLES3x ||
                        kind == kGfxRendererXboxOne || kind == kGfxRendererOpenGLCore || kind == kGfxRendererD3D12 ||
                        (kind == kGfxRendererD3D9 && caps.hasNativeDepthTexture);
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!copies || !pool)
        return false;
    const Rectf pixels = loop.GetCamera().GetPixelRect();
    RenderTexture* copy = pool->Get(static_cast<int>(pixels.width), static_cast<int>(pixels.height), depthFormat,
                                    1, 2, 1, 1);
    if (!copy)
        return false;
    copy->SetName("Deferred Depth");
    copy->SetFilterMode(0);
    if (!copy->Create()) {
        pool->Release(copy);
        return false;
    }
    loop.SetBuiltinTexture(kBuiltinTextureDeferredDepth, copy);
    device.ResolveDepthIntoTexture(copy->GetColorSurface(), copy->GetDepthSurface());
    texture = copy;
    textureID = copy->GetDepthTextureId();
    return true;
}

void RenderForwardObjectsDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& forwardObjects,
                               RenderSurface* color, RenderSurface* depth, bool wantsDepthTexture)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    if (forwardObjects.empty() || !device || !context)
        return;
    dynamic_array<RenderObjectData> kept(kMemDynamicArray);
    dynamic_array<RenderObjectData>* list = &forwardObjects;
    if (!wantsDepthTexture) {
        for (const RenderObjectData& record : forwardObjects) {
            int passIndex = -1;
            const VisibleObject* visible = record.visibleNode;
            const ResolvedMaterialShader shader =
                record.material ? record.material->GetShader() : ResolveShader(record.shader);
            int subShader = record.subShaderIndex & kSubShaderIndexMask;
            if (subShader == kSubShaderNotChosen && shader.parsed)
                subShader = shader.parsed->GetActiveSubShaderIndex();
            if (visible && visible->source && visible->source->m_ReceiveShadows &&
                FindShadowCasterPass(shader, subShader, passIndex))
                kept.push_back(record);
        }
        if (kept.empty())
            return;
        list = &kept;
    }
    RenderTexture::SetActiveSurfaces(1, &color, depth, 0, -1, 0);
    const bool bias = GetGpuCaps().hasLowFeatureLevelWorkaroundA;
    if (bias)
        device->SetDepthBiasOverride(1.0f, 0.0f);
    RenderShadowCasterDepth(loop, *list, ReplacementData(), false, *context);
    if (bias)
        device->SetDepthBiasOverride(0.0f, 0.0f);
}

namespace {
// A temporary of the camera's pixel size, point filtered, made the active target with the camera's matrices and
// kept in the loop's slot until the camera's render ends.
RenderTexture* BeginCameraTexture(RenderLoop& loop, int depthFormat, int colorFormat, const char* name, int slot)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    if (!pool || !device)
        return nullptr;
    Camera& camera = loop.GetCamera();
    const Rectf pixels = camera.GetPixelRect();
    const int width = std::max(1, static_cast<int>(pixels.width));
    const int height = std::max(1, static_cast<int>(pixels.height));
    RenderTexture* texture = pool->Get(width, height, depthFormat, colorFormat, 0, 1, 1);
    if (!texture)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    if (!texture->Create() || !RenderTexture::SetActive(texture)) {
        pool->Release(texture);
        return nullptr;
    }
    loop.SetBuiltinTexture(slot, texture);
    device->SetViewport(RectInt{0, 0, width, height});
    device->SetProjectionMatrix(camera.GetProjectionMatrix());
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    return texture;
}

void PublishCameraTexture(RenderTexture& texture, const char* name, const char* lastName, ShaderPassContext& context)
{
    texture.SetGlobalShaderProperty(FastPropertyName(name), context);
    texture.SetGlobalShaderProperty(FastPropertyName(lastName), context);
}
} // namespace

RenderTexture* RenderBasePassDepth(RenderLoop& loop, dynamic_array<RenderObjectData>& records,
                                   ShaderPassContext& context)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    if (!pool || !device)
        return nullptr;
    const Rectf pixels = loop.GetCamera().GetPixelRect();
    RenderTexture* texture =
        pool->Get(std::max(1, static_cast<int>(pixels.width)), std::max(1, static_cast<int>(pixels.height)),
                  kDepthFormat24Stencil, kRTFormatDepth, 0, 1, 1);
    if (!texture)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    if (!texture->Create()) {
        pool->Release(texture);
        return nullptr;
    }
    RenderTexture::SetActive(texture);
    loop.SetBuiltinTexture(kBuiltinTextureDeferredDepthAlt, texture);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GraphicsHelper::Clear(kClearColor | kClearDepth | kClearStencil, black, 1.0f, 0, nullptr);
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    for (RenderObjectData& record : records) {
        const ParsedShader* shader = record.material ? record.material->GetShader().parsed : nullptr;
        const int subShaderIndex = shader ? shader->GetPathSubShader(kShaderPathPrePass) : -1;
        if (subShaderIndex < 0)
            continue;
        const VisibleObject& visible = *record.visibleNode;
        SetLODFadeState(*device, context, visible.lodFade);
        SetOddNegativeScaleSign(*device, (record.subShaderIndex & kSubShaderOddNegativeScale) != 0);
        const SubShader& subShader = shader->GetSubShader(subShaderIndex);
        for (int p = 0; p < subShader.GetPassCount(); ++p) {
            ShaderPass* pass = subShader.GetPass(p);
            if (pass->lightMode != kLightModePrePassBase)
                continue;
            const ShaderChannelMap* channels = record.material->ApplyPass(*pass, context, record.shader, p, true);
            if (!channels)
                continue;
            SetDeviceWorldMatrix(visible.worldMatrix, visible.transformType);
            visible.source->Render(record.subsetIndex, channels, context);
        }
    }
    return texture;
}

RenderTexture* BuildDepthNormalsTexture(RenderLoop& loop)
{
    Material* material = g_DepthNormalsMaterial;
    if (!material) {
        Shader* shader = FindShaderByName("Hidden/Internal-CombineDepthNormals");
        if (!shader)
            shader = Shader::FindBuiltin("Internal-CombineDepthNormals.shader");
        if (!shader)
            return nullptr;
        material = Material::CreateMaterial(shader->GetInstanceID(), kBuiltinMaterialHideFlags);
        g_DepthNormalsMaterial = material;
    }
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    ShaderPassContext* context = GetShaderPassContext();
    if (!material || !pool || !context)
        return nullptr;
    const Rectf pixels = loop.GetCamera().GetPixelRect();
    RenderTexture* texture =
        pool->Get(static_cast<int>(pixels.width), static_cast<int>(pixels.height), 0, 0, 0, 1, 1);
    if (!texture)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    const float clearColor[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GraphicsHelper::Clear(kClearColor, clearColor, 1.0f, 0, nullptr);
    Blitter::BlitWithMaterial(nullptr, texture, *material, 0, false, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    loop.SetBuiltinTexture(kBuiltinTextureDepthNormals, texture);
    PublishCameraTexture(*texture, "_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture", *context);
    return texture;
}

bool RenderCameraDepthTextures(RenderLoop& loop, CullResults& results)
{
    const Camera& camera = loop.GetCamera();
    const int mode = camera.GetDepthTextureMode();
    // Screen-space sun shadows are collected from the camera's depth.
    const bool wantsDepth =
        (mode & kDepthTextureModeDepth) || (GetUseScreenSpaceShadows() && results.activeLights.hasDirectionalShadows);
    const bool wantsDepthNormals = (mode & kDepthTextureModeDepthNormals) != 0;
    ShaderPassContext* context = GetShaderPassContext();
    if ((!wantsDepth && !wantsDepthNormals) || !context)
        return false;
    bool switched = false;
    if (wantsDepth && GetGpuCaps().hasNativeDepthTexture) {
        if (RenderTexture* depth = BeginCameraTexture(loop, kDepthFormat24Stencil, kRTFormatDepth,
                                                      "Camera DepthTexture", kBuiltinTextureDeferredDepth)) {
            switched = true;
            const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            GraphicsHelper::Clear(kClearDepth | kClearStencil, none, 1.0f, 0, nullptr);
            const ReplacementData replacement{ResolveShader(results.replacementShader), results.replacementTagID};
            camera.ExecuteCommandBuffers(kCameraEventBeforeDepthTexture);
            RenderShadowCasterDepthFromVisible(loop, results.visibleObjects, replacement, false, *context);
            PublishCameraTexture(*depth, "_CameraDepthTexture", "_LastCameraDepthTexture", *context);
            camera.ExecuteCommandBuffers(kCameraEventAfterDepthTexture);
        }
    }
    Shader* shader = wantsDepthNormals ? GetDepthNormalsShader() : nullptr;
    if (shader) {
        if (RenderTexture* normals = BeginCameraTexture(loop, kDepthFormat16, kRTFormatARGB32,
                                                        "Camera DepthNormalsTexture", kBuiltinTextureDepthNormals)) {
            switched = true;
            // The far plane with a flat normal where nothing is drawn.
            const float clearColor[4] = {0.5f, 0.5f, 1.0f, 1.0f};
            GraphicsHelper::Clear(kClearColor | kClearDepth | kClearStencil, clearColor, 1.0f, 0, nullptr);
            camera.ExecuteCommandBuffers(kCameraEventBeforeDepthNormalsTexture);
            RenderWithReplacementFromVisible(loop, results.visibleObjects, ResolveShader(shader), "RenderType",
                                             *context);
            PublishCameraTexture(*normals, "_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture", *context);
            camera.ExecuteCommandBuffers(kCameraEventAfterDepthNormalsTexture);
        }
    }
    return switched;
}

void ReleaseDepthRenderingMaterials()
{
    g_DepthNormalsMaterial = nullptr;
}
