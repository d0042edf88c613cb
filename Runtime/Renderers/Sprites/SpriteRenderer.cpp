#include "Runtime/Renderers/Sprites/SpriteRenderer.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/SpriteLayoutSource.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Renderers/Sprites/SpriteAnimationBinding.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace sprite_renderer_detail {
constexpr uint32_t kBaseChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
constexpr char kAlphaKeyword[] = "ETC1_EXTERNAL_ALPHA";

int g_DefaultMaterialID = 0;
CustomBindingHandler* g_SpriteAnimationBinding = nullptr;

void LoadDefaultSpriteMaterial()
{
    // Silent without the resources file (tests, tools): renderers then keep what they were given.
    g_DefaultMaterialID = GetBuiltinResourceManager().GetResourceInstanceID(Material::kClassID, "Sprites-Default.mat");
}

uint8_t ColorByte(float value, bool linear)
{
    if (linear)
        value = GammaToLinearSpace(value);
    // Stored colours are outside data: NaN reads as 0.
    value = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// One fill job: up to 64 sprites, written from its base vertex on. The device hands the job its output record,
// the chunk's first member.
struct SpriteChunk
{
    BufferFillJobOutput output;
    uint32_t channelMask = 0;
    uint32_t baseVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int count = 0;
    struct Entry
    {
        const SpriteGeometry* geometry;
        Matrix4x4f matrix;
        uint32_t color;
        uint32_t baseVertex;
    } entries[SpriteRenderer::kSpritesPerChunk];
    // One reference per distinct geometry of a run of entries: sprites mostly share theirs, and a reference per
    // sprite would have every thread contend for one count.
    int heldCount = 0;
    SpriteGeometry* held[SpriteRenderer::kSpritesPerChunk];

    void Hold(const SpriteRenderData& data)
    {
        if (heldCount == 0 || held[heldCount - 1] != &data.GetGeometry())
            held[heldCount++] = data.AcquireGeometry();
    }
    void ReleaseHeld()
    {
        for (int i = 0; i < heldCount; ++i)
            held[i]->Release();
        heldCount = 0;
    }
};
static_assert(offsetof(SpriteChunk, output) == 0, "the job's user data is the chunk");

void RunSpriteChunkJob(void* data)
{
    auto* chunk = static_cast<SpriteChunk*>(data);
    auto* vertices = static_cast<uint8_t*>(chunk->output.vertexData);
    auto* indices = static_cast<uint16_t*>(chunk->output.indexData);
    const uint32_t stride = GetSpriteChunkVertexSize(chunk->channelMask);
    for (int i = 0; i < chunk->count; ++i) {
        SpriteChunk::Entry& entry = chunk->entries[i];
        const SpriteGeometry& geometry = *entry.geometry;
        // A refused chunk has no memory: only the references go.
        if (vertices && indices)
            WriteSpriteGeometry(geometry, entry.matrix, entry.color, chunk->channelMask, vertices, indices,
                                entry.baseVertex);
        if (vertices)
            vertices += size_t(stride) * geometry.vertices.size();
        if (indices)
            indices += geometry.indices.size();
    }
    chunk->ReleaseHeld();
}

SpriteRenderer* AsSpriteRenderer(RenderNodeSource* source)
{
    return source && source->m_RendererType == kRendererSprite ? static_cast<SpriteRenderer*>(source) : nullptr;
}

// The matrix times a scale of (-1 or 1, -1 or 1, 1): the flipped axes' columns negated.
Matrix4x4f Flipped(const Matrix4x4f& matrix, bool flipX, bool flipY)
{
    Matrix4x4f flipped = matrix;
    float* m = flipped.GetPtr();
    for (int row = 0; row < 4; ++row) {
        if (flipX)
            m[row] = -m[row];
        if (flipY)
            m[4 + row] = -m[4 + row];
    }
    return flipped;
}

// The chunks of one draw: kept between draws (main thread only), so that a draw allocates nothing.
dynamic_array<SpriteChunk>& ChunkStorage()
{
    static dynamic_array<SpriteChunk> chunks(kMemRenderer);
    return chunks;
}

// Draws the whole chunk with the renderer's property block.
void DrawSpriteChunk(GfxDevice& device, const DynamicGeometryChunkHandle& chunk, const ShaderChannelMap* channels,
                     uint32_t mask, const ShaderPropertySheet* properties)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (!buffer || !buffer->IsHandleValid(chunk))
        return;
    if (properties)
        device.SetPerDrawPropertiesCopied(*properties);
    const ShaderChannelMap passChannels = channels ? *channels : MakeChannelMapForMask(mask);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultVertexFormat(mask);
    buffer->DrawChunk(chunk, passChannels, mask, format->GetVertexDeclaration(device, passChannels.sourceMap, nullptr),
                      nullptr, 0);
}

class SpriteRendererLayouts final : public SpriteLayoutSource
{
public:
    bool GetSpriteLayout(const Component& component, SpriteLayout& layout) override
    {
        if (component.GetClassID() != SpriteRenderer::kClassID)
            return false;
        const Sprite* sprite = static_cast<const SpriteRenderer&>(component).ResolveSprite();
        if (!sprite)
            return false;
        layout.rect = sprite->GetRect();
        layout.pixelsToUnits = sprite->GetPixelsToUnits();
        const AABB bounds = sprite->GetBounds();
        layout.boundsCenter = bounds.m_Center;
        layout.boundsExtent = bounds.m_Extent;
        return true;
    }
};
SpriteRendererLayouts g_SpriteLayouts;
} // namespace sprite_renderer_detail

using namespace sprite_renderer_detail;

uint32_t SpriteChannelMask(const ShaderChannelMap* channels)
{
    uint32_t mask = kBaseChannels;
    if (channels && (channels->sourceMap & (1u << kShaderChannelNormal)))
        mask |= 1u << kShaderChannelNormal;
    if (channels && (channels->sourceMap & (1u << kShaderChannelTangent)))
        mask |= 1u << kShaderChannelTangent;
    return mask;
}

SpriteColorConverter::SpriteColorConverter()
    : m_Linear(GetActiveColorSpace() == kLinearColorSpace), m_BGRA(GetGpuCaps().needsBGRAVertexColors)
{
}

uint32_t SpriteColorConverter::ConvertNew(const ColorRGBAf& color)
{
    const uint8_t r = ColorByte(color.r, m_Linear), g = ColorByte(color.g, m_Linear), b = ColorByte(color.b, m_Linear);
    // Alpha is never converted.
    const uint8_t a = ColorByte(color.a, false);
    const uint8_t bytes[4] = {r, g, b, a};
    const uint8_t swapped[4] = {b, g, r, a};
    std::memcpy(&m_LastPacked, m_BGRA ? swapped : bytes, 4);
    m_Last = color;
    m_HasLast = true;
    return m_LastPacked;
}

uint32_t SpriteVertexColor(const ColorRGBAf& color)
{
    SpriteColorConverter converter;
    return converter.Convert(color);
}

void WriteSpriteGeometry(const SpriteGeometry& geometry, const Matrix4x4f& matrix, uint32_t color, uint32_t channelMask,
                         uint8_t* vertexOut, uint16_t* indexOut, uint32_t baseVertex)
{
    if (channelMask != kBaseChannels) {
        AppendSpriteToChunk(vertexOut, indexOut, channelMask, matrix, geometry.vertices.data(),
                            int(geometry.vertices.size()), geometry.indices.data(), int(geometry.indices.size()), color,
                            int(baseVertex));
        return;
    }
    // Position, colour and coordinates only, the common pass: written without the normal matrix.
    const float* m = matrix.GetPtr();
    for (const SpriteVertex& vertex : geometry.vertices) {
        const float x = vertex.position[0], y = vertex.position[1], z = vertex.position[2];
        const float position[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                   m[2] * x + m[6] * y + m[10] * z + m[14]};
        std::memcpy(vertexOut, position, sizeof(position));
        std::memcpy(vertexOut + 12, &color, sizeof(color));
        std::memcpy(vertexOut + 16, vertex.uv, sizeof(vertex.uv));
        vertexOut += 24;
    }
    const size_t count = geometry.indices.size();
    const uint16_t* indices = geometry.indices.data();
    for (size_t i = 0; i < count; ++i)
        indexOut[i] = static_cast<uint16_t>(indices[i] + baseVertex);
}

SpriteRenderer::SpriteRenderer(int label, ObjectCreationMode mode) : Renderer(kRendererSprite, label, mode)
{
    m_CastShadows = 0;
    m_ReceiveShadows = 0;
    m_ReflectionProbeUsage = 0;
    m_UseLightProbes = 0;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SpriteRenderer)

void SpriteRenderer::RegisterClass()
{
    RegisterDerivedClass<SpriteRenderer, Renderer>("SpriteRenderer", false);
}

void SpriteRenderer::InitializeClass()
{
    EngineEventCallbacks::Get().graphicsInitialized.Unregister(&LoadDefaultSpriteMaterial);
    EngineEventCallbacks::Get().graphicsInitialized.Register(&LoadDefaultSpriteMaterial);
    SetSpriteLayoutSource(&g_SpriteLayouts);
    if (!g_SpriteAnimationBinding)
        g_SpriteAnimationBinding = CreateSpriteAnimationBinding();
    // Sprite curves animate through the binding; without the animation module nothing animates them.
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->RegisterCustomBinding(kClassID, kSpriteBindingIndex, g_SpriteAnimationBinding);
}

void SpriteRenderer::CleanupClass()
{
    EngineEventCallbacks::Get().graphicsInitialized.Unregister(&LoadDefaultSpriteMaterial);
    // The animation registry must not keep the handler it is about to lose.
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->UnregisterCustomBinding(kSpriteBindingIndex, g_SpriteAnimationBinding);
    DeleteWithLabel(g_SpriteAnimationBinding, kMemAnimation);
    g_SpriteAnimationBinding = nullptr;
    // The material itself belongs to the built-in resources.
    g_DefaultMaterialID = 0;
    if (GetSpriteLayoutSource() == &g_SpriteLayouts)
        SetSpriteLayoutSource(nullptr);
}

CustomBindingHandler* SpriteRenderer::GetSpriteAnimationBinding()
{
    return g_SpriteAnimationBinding;
}

Material* SpriteRenderer::GetDefaultSpriteMaterial()
{
    return g_DefaultMaterialID ? PPtr<Material>(g_DefaultMaterialID).Resolve() : nullptr;
}

void SpriteRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    SetBoundsDirty();
    SetupProperties();
}

void SpriteRenderer::ResetWithScript()
{
    SetMaterialCount(1);
    SetMaterial(PPtr<Material>(g_DefaultMaterialID), 0);
}

Sprite* SpriteRenderer::ResolveSprite() const
{
    Object* object = ResolveNullable(m_Sprite.GetInstanceID());
    return object && object->GetClassID() == Sprite::kClassID ? static_cast<Sprite*>(object) : nullptr;
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    SetBoundsDirty();
    SetupProperties();
}

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = ResolveSprite();
    m_LocalAABB = sprite ? sprite->GetBounds(m_FlipX, m_FlipY) : AABB(Vector3f(), Vector3f());
}

void SpriteRenderer::UpdateTransformInfo()
{
    RefreshMatrixAndLocalAABB();
    // Sprites are drawn from both sides: their winding never flips with a mirroring scale.
    m_TransformType = (m_TransformType | 2) & ~(1 | 4);
    m_WorldAABB = TransformAABBByCorners(m_LocalAABB, m_WorldMatrix);
}

void SpriteRenderer::SetupProperties()
{
    const Sprite* sprite = ResolveSprite();
    if (!sprite)
        return;
    static const FastPropertyName mainTex("_MainTex");
    static const FastPropertyName texelSize("_MainTex_TexelSize");
    static const FastPropertyName alphaTex("_AlphaTex");
    const SpriteRenderData& data = sprite->GetRenderData();
    ShaderPropertySheet& sheet = GetOrCreatePropertyBlock();
    sheet.Reserve(3);
    const Texture2D* texture = data.texture;
    sheet.SetTextureWithDimension(mainTex, texture ? texture->GetDeviceTextureId() : 0, kTexDim2D);
    sheet.SetVector(texelSize, texture ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                                  float(texture->GetWidth()), float(texture->GetHeight()))
                                       : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    const Texture2D* alpha = data.alphaTexture;
    if (alpha)
        sheet.SetTextureWithDimension(alphaTex, alpha->GetDeviceTextureId(), kTexDim2D);
    sheet.ComputeHash();
    const bool hasAlpha = data.alphaTexture.GetInstanceID() != 0;
    for (const PPtr<Material>& reference : GetMaterials())
        if (Material* material = reference) {
            if (hasAlpha)
                material->EnableKeyword(kAlphaKeyword);
            else
                material->DisableKeyword(kAlphaKeyword);
        }
}

void SpriteRenderer::Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext&)
{
    if (subsetIndex >= 1) {
        ReportMessage(FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                                   "to reset the SpriteRenderer's material list.",
                                   GetName())
                          .c_str(),
                      0, "", __LINE__, kReportWarning, GetInstanceID());
        return;
    }
    const Sprite* sprite = ResolveSprite();
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device ? device->GetDynamicGeometryBuffer() : nullptr;
    if (!sprite || !buffer)
        return;
    SpriteGeometry* geometry = sprite->GetRenderData().AcquireGeometry();
    const uint32_t vertexCount = uint32_t(geometry->vertices.size());
    const uint32_t indexCount = uint32_t(geometry->indices.size());
    const uint32_t mask = SpriteChannelMask(channels);
    DynamicGeometryChunkHandle chunk;
    if (vertexCount && indexCount &&
        buffer->GetChunk(GetSpriteChunkVertexSize(mask), vertexCount, indexCount, kPrimitiveTriangles, chunk)) {
        Matrix4x4f identity;
        identity.SetIdentity();
        WriteSpriteGeometry(*geometry, Flipped(identity, m_FlipX, m_FlipY), SpriteVertexColor(m_Color), mask,
                            static_cast<uint8_t*>(chunk.vertexData), chunk.indexData, 0);
        buffer->ReleaseChunk(chunk, vertexCount, indexCount);
        DrawSpriteChunk(*device, chunk, channels, mask, m_PropertyBlock);
    }
    geometry->Release();
}

void SpriteRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || batch.count == 0)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    const uint32_t mask = SpriteChannelMask(batch.channels);
    const uint32_t stride = GetSpriteChunkVertexSize(mask);
    dynamic_array<SpriteChunk>& chunks = ChunkStorage();
    chunks.reserve(kChunksPerDraw);
    SpriteColorConverter colors;
    int lastSpriteID = 0;
    const Sprite* lastSprite = nullptr;
    dynamic_array<BufferFillJob> jobs(kMemTempJobAlloc);
    jobs.reserve(kChunksPerDraw);
    const ShaderPropertySheet* firstProperties = nullptr;

    size_t next = 0;
    while (next < batch.count) {
        chunks.clear();
        jobs.clear();
        uint32_t vertexTotal = 0;
        firstProperties = nullptr;
        bool firstOfDraw = true;
        for (; next < batch.count; ++next) {
            const BatchInstance& instance = batch.instances[next];
            SpriteRenderer* renderer = AsSpriteRenderer(instance.source);
            if (!renderer)
                continue;
            // Runs of renderers mostly show one sprite: it is resolved once.
            if (renderer->m_Sprite.GetInstanceID() != lastSpriteID) {
                lastSpriteID = renderer->m_Sprite.GetInstanceID();
                lastSprite = renderer->ResolveSprite();
            }
            const Sprite* sprite = lastSprite;
            const SpriteGeometry* geometry = sprite ? &sprite->GetRenderData().GetGeometry() : nullptr;
            if (!geometry || geometry->vertices.empty() || geometry->indices.empty())
                continue;
            const uint32_t vertices = uint32_t(geometry->vertices.size());
            if (vertices > uint32_t(kVerticesPerDraw)) {
                // Too large for any draw of the batch: alone, so the rest goes on.
                if (!firstOfDraw)
                    break;
                SetDeviceWorldMatrix(instance.worldMatrix, instance.transformType);
                renderer->Render(0, batch.channels, context);
                continue;
            }
            if (vertexTotal + vertices > uint32_t(kVerticesPerDraw))
                break;
            const bool needChunk = chunks.empty() || chunks.back().count == kSpritesPerChunk;
            if (needChunk && chunks.size() == size_t(kChunksPerDraw))
                break;
            if (firstOfDraw) {
                firstProperties = renderer->m_PropertyBlock;
                firstOfDraw = false;
            }
            if (needChunk) {
                chunks.resize_uninitialized(chunks.size() + 1);
                chunks.back().output = BufferFillJobOutput();
                chunks.back().channelMask = mask;
                chunks.back().baseVertex = vertexTotal;
                chunks.back().count = 0;
                chunks.back().vertexCount = 0;
                chunks.back().indexCount = 0;
                chunks.back().heldCount = 0;
            }
            SpriteChunk& chunk = chunks.back();
            SpriteChunk::Entry& entry = chunk.entries[chunk.count++];
            chunk.Hold(sprite->GetRenderData());
            entry.geometry = geometry;
            chunk.vertexCount += vertices;
            chunk.indexCount += uint32_t(geometry->indices.size());
            entry.matrix = Flipped(instance.worldMatrix, renderer->m_FlipX, renderer->m_FlipY);
            entry.color = colors.Convert(renderer->m_Color);
            entry.baseVertex = vertexTotal;
            vertexTotal += vertices;
        }
        if (chunks.empty())
            continue;
        device->SetWorldMatrixWithFlags(identity.GetPtr(), 0);
        const uint32_t handle = device->GetBufferFillJobHandles().Allocate();
        for (SpriteChunk& chunk : chunks) {
            BufferFillJob job;
            job.handle = handle;
            job.output = &chunk.output;
            job.vertexStride = stride;
            job.vertexCount = chunk.vertexCount;
            job.indexCount = chunk.indexCount;
            jobs.push_back(job);
        }
        DynamicGeometryChunkHandle drawChunk;
        device->QueueDynamicBufferFillJobs(&RunSpriteChunkJob, jobs.data(), int(jobs.size()), kPrimitiveTriangles,
                                           drawChunk);
        device->FinishBufferFillJob(handle);
        // A refused chunk ran no job: its references are given back here.
        for (SpriteChunk& chunk : chunks)
            chunk.ReleaseHeld();
        if (drawChunk.vertexData)
            DrawSpriteChunk(*device, drawChunk, batch.channels, mask, firstProperties);
    }
}

void RegisterSpriteRendererClassCallbacks()
{
    RegisterClassCallbacks(Sprite::kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SpriteRenderer::kClassID, &SpriteRenderer::RegisterClass, &SpriteRenderer::InitializeClass,
                           nullptr, &SpriteRenderer::CleanupClass);
}
