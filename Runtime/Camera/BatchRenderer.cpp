#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Culling/VisibleObject.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int kKeywordLODFadePercentage = 29;
constexpr int kKeywordLODFadeCrossfade = 30;

// A built-in vector or matrix: its device table index and the name that sets it on a property sheet.
struct BuiltinSlot
{
    int index = -1;
    FastPropertyName name;
};

struct ProbeSlots
{
    BuiltinSlot cube;
    BuiltinSlot hdr;
    BuiltinSlot boxMin;
    BuiltinSlot boxMax;
    BuiltinSlot position;
};

BuiltinSlot FindBuiltinSlot(const char* text, bool (*find)(const char*, int&), uint32_t kindFlag)
{
    BuiltinSlot slot;
    if (find(text, slot.index))
        slot.name.SetIndex(static_cast<int>(kindFlag | static_cast<uint32_t>(slot.index)));
    return slot;
}

BuiltinSlot FindVectorSlot(const char* text)
{
    return FindBuiltinSlot(text, &FindBuiltinVectorParam, kBuiltinVectorParamFlag);
}

BuiltinSlot FindTextureSlot(const char* text)
{
    return FindBuiltinSlot(text, &FindBuiltinTextureParam, kBuiltinTextureParamFlag);
}

struct BuiltinSlots
{
    BuiltinSlot worldTransformParams = FindVectorSlot("orbel_WorldTransformParams");
    BuiltinSlot lightmapST = FindVectorSlot("orbel_LightmapST");
    BuiltinSlot dynamicLightmapST = FindVectorSlot("orbel_DynamicLightmapST");
    BuiltinSlot sh[7] = {FindVectorSlot("orbel_SHAr"), FindVectorSlot("orbel_SHAg"), FindVectorSlot("orbel_SHAb"),
                         FindVectorSlot("orbel_SHBr"), FindVectorSlot("orbel_SHBg"), FindVectorSlot("orbel_SHBb"),
                         FindVectorSlot("orbel_SHC")};
    ProbeSlots probes[2] = {{FindTextureSlot("orbel_SpecCube0"), FindVectorSlot("orbel_SpecCube0_HDR"),
                             FindVectorSlot("orbel_SpecCube0_BoxMin"), FindVectorSlot("orbel_SpecCube0_BoxMax"),
                             FindVectorSlot("orbel_SpecCube0_ProbePosition")},
                            {FindTextureSlot("orbel_SpecCube1"), FindVectorSlot("orbel_SpecCube1_HDR"),
                             FindVectorSlot("orbel_SpecCube1_BoxMin"), FindVectorSlot("orbel_SpecCube1_BoxMax"),
                             FindVectorSlot("orbel_SpecCube1_ProbePosition")}};
    int lightmapMatrix = -1;

    BuiltinSlots() { FindBuiltinMatrixParam("orbel_LightmapMatrix", lightmapMatrix); }
};

const BuiltinSlots& GetBuiltinSlots()
{
    static const BuiltinSlots slots;
    return slots;
}

// Into the device's built-in values and onto the batcher's sheet, so batched and single draws both see it.
void WriteBatchVector(BatchRenderer& batcher, const BuiltinSlot& slot, const Vector4f& value)
{
    if (slot.index < 0)
        return;
    batcher.GetBuiltinValues().SetVectorParam(slot.index, value);
    batcher.GetProperties().SetVector(slot.name, value);
}

void FlushIfPending(BatchRenderer& batcher)
{
    if (batcher.HasInstances())
        batcher.Flush();
}

bool UsesDefaultLightmapST(const RenderNodeSource& source, bool staticBatch)
{
    const bool unlit =
        (source.m_LightmapIndex & 0xFFFE) == 0xFFFE && (source.m_LightmapIndexDynamic & 0xFFFE) == 0xFFFE;
    return unlit || staticBatch;
}

const Vector4f kDefaultLightmapST(1.0f, 1.0f, 0.0f, 0.0f);

BatchInstance MakeNodeInstance(const RenderNode& node, int nodeIndex, int subsetIndex)
{
    BatchInstance instance;
    instance.worldMatrix = node.worldMatrix;
    instance.source = node.source;
    instance.renderNodeIndex = nodeIndex;
    instance.subsetIndex = subsetIndex;
    instance.transformType = node.transformType;
    return instance;
}
} // namespace

// --- Batcher --------------------------------------------------------------------------------------------------

BatchRenderer::BatchRenderer(ShaderPassContext& context, void* ownerData)
    : m_Properties(kMemShader), m_BuiltinValues(nullptr), m_Device(GetGfxDevice()), m_OwnerData(ownerData),
      m_Context(&context)
{
    m_BuiltinValues = &m_Device->GetBuiltinParamValues();
    m_Instances.reserve(kReservedInstances);
}

BatchRenderer::~BatchRenderer() = default;

void BatchRenderer::ApplyPerDrawProperties()
{
    if (m_Properties.GetPropertyCount() == 0)
        return;
    m_Device->SetPerDrawProperties(m_Properties);
    m_Properties.Clear(true);
}

void BatchRenderer::AddSource(RenderNodeSource& source, const VisibleObject& visible, int subsetIndex,
                              const ShaderChannelMap* channels)
{
    BatchInstance instance;
    instance.worldMatrix = visible.worldMatrix;
    instance.source = &source;
    instance.renderNodeIndex = -1;
    instance.subsetIndex = subsetIndex;
    instance.transformType = visible.transformType;
    // Channel assignments carry no batchable flag of their own yet: every pass may batch.
    Add(instance, source.SupportsBatchedRender(), source.m_RendererType, channels);
}

void BatchRenderer::AddNode(int nodeIndex, int subsetIndex, const ShaderChannelMap* channels)
{
    if (!m_RenderNodeQueue || !m_RenderNodeQueue->IsValidNode(nodeIndex))
        return;
    const RenderNode& node = m_RenderNodeQueue->GetNode(nodeIndex);
    Add(MakeNodeInstance(node, nodeIndex, subsetIndex), (node.flags & kRenderNodeBatchable) != 0, node.batchKind,
        channels);
}

void BatchRenderer::Add(const BatchInstance& instance, bool batchable, int32_t kind, const ShaderChannelMap* channels)
{
    ApplyPerDrawProperties();
    if (channels != m_CurrentChannels || kind != m_CurrentKind || !batchable) {
        Flush();
        m_CurrentChannels = channels;
        m_CurrentKind = kind;
    }
    if (batchable)
        m_Instances.push_back(instance);
    else
        DrawInstance(instance, channels);
}

void BatchRenderer::DrawSource(RenderNodeSource& source, const VisibleObject& visible, int subsetIndex,
                               const ShaderChannelMap* channels)
{
    ApplyPerDrawProperties();
    SetDeviceWorldMatrix(visible.worldMatrix, visible.transformType);
    source.Render(subsetIndex, channels, *m_Context);
}

void BatchRenderer::DrawNode(int nodeIndex, int subsetIndex, const ShaderChannelMap* channels)
{
    if (!m_RenderNodeQueue || !m_RenderNodeQueue->IsValidNode(nodeIndex))
        return;
    const BatchInstance instance = MakeNodeInstance(m_RenderNodeQueue->GetNode(nodeIndex), nodeIndex, subsetIndex);
    ApplyPerDrawProperties();
    DrawInstance(instance, channels);
}

// A node with a draw callback of its own draws through it; anything else through its source.
void BatchRenderer::DrawInstance(const BatchInstance& instance, const ShaderChannelMap* channels)
{
    SetDeviceWorldMatrix(instance.worldMatrix, instance.transformType);
    if (instance.renderNodeIndex >= 0 && m_RenderNodeQueue) {
        const RenderNode& node = m_RenderNodeQueue->GetNode(instance.renderNodeIndex);
        if (node.draw) {
            node.draw(*m_RenderNodeQueue, instance.renderNodeIndex, channels, instance.subsetIndex);
            return;
        }
    }
    instance.source->Render(instance.subsetIndex, channels, *m_Context);
}

void BatchRenderer::Flush()
{
    if (m_Instances.empty())
        return;
    if (m_Instances.size() == 1) {
        DrawInstance(m_Instances[0], m_CurrentChannels);
    } else {
        const BuildSettings* settings = GetBuildSettings();
        RenderBatchData batch;
        batch.instances = m_Instances.data();
        batch.count = m_Instances.size();
        batch.dynamicBatching = m_DynamicBatchingAllowed && (!settings || settings->enableDynamicBatching);
        batch.channels = m_CurrentChannels;
        const BatchInstance& first = m_Instances[0];
        const RenderNode* node = first.renderNodeIndex >= 0 && m_RenderNodeQueue
                                     ? &m_RenderNodeQueue->GetNode(first.renderNodeIndex)
                                     : nullptr;
        if (node && node->drawBatch)
            node->drawBatch(*m_RenderNodeQueue, batch, m_CurrentChannels, 1);
        else
            first.source->RenderBatch(batch, *m_Context);
    }
    m_Instances.clear();
}

// --- Per-draw state -------------------------------------------------------------------------------------------

void SetLODFadeState(GfxDevice& device, ShaderPassContext& context, float fade)
{
    device.SetLODFade(std::fabs(fade));
    context.globalKeywords.set(kKeywordLODFadeCrossfade, fade > 0.0f);
    context.globalKeywords.set(kKeywordLODFadePercentage, fade < 0.0f);
}

void SetOddNegativeScaleSign(GfxDevice& device, bool odd)
{
    const BuiltinSlot& slot = GetBuiltinSlots().worldTransformParams;
    if (slot.index >= 0)
        device.GetBuiltinParamValues().GetWritableVectorParam(slot.index).w = odd ? -1.0f : 1.0f;
}

// --- Lightmap scale-offsets -----------------------------------------------------------------------------------

LightmapScaleOffsetCache::LightmapScaleOffsetCache(BatchRenderer& batcher, void*) : m_Batcher(batcher)
{
    Send(kDefaultLightmapST, kDefaultLightmapST);
    m_DefaultsSent = true;
}

void LightmapScaleOffsetCache::Send(const Vector4f& baked, const Vector4f& realtime)
{
    FlushIfPending(m_Batcher);
    const BuiltinSlots& slots = GetBuiltinSlots();
    WriteBatchVector(m_Batcher, slots.lightmapST, baked);
    WriteBatchVector(m_Batcher, slots.dynamicLightmapST, realtime);
}

void LightmapScaleOffsetCache::Set(const RenderNodeSource& source, bool staticBatch)
{
    if (UsesDefaultLightmapST(source, staticBatch)) {
        if (!m_DefaultsSent)
            Send(kDefaultLightmapST, kDefaultLightmapST);
        m_DefaultsSent = true;
        return;
    }
    // A lightmapped object always re-sends: its neighbours rarely share a scale-offset.
    Send(source.m_LightmapST[0], source.m_LightmapST[1]);
    m_DefaultsSent = false;
}

void SetLightmapMatrix(const RenderNodeSource& source, GfxDevice& device, bool staticBatch)
{
    const int index = GetBuiltinSlots().lightmapMatrix;
    if (index < 0)
        return;
    const Vector4f st = UsesDefaultLightmapST(source, staticBatch) ? kDefaultLightmapST : source.m_LightmapST[0];
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    device.GetBuiltinParamValues().SetMatrixParam(index, matrix);
}

// --- Spherical harmonics --------------------------------------------------------------------------------------

SHConstantCache::SHConstantCache(BatchRenderer& batcher, void*) : m_Batcher(batcher)
{
    SetSHConstants(m_Batcher, m_Current);
}

void SHConstantCache::SetIfChanged(const float coefficients[kSHCoefficientCount])
{
    if (std::memcmp(coefficients, m_Current, sizeof m_Current) == 0)
        return;
    std::memcpy(m_Current, coefficients, sizeof m_Current);
    SetSHConstants(m_Batcher, m_Current);
}

void SetSHConstants(BatchRenderer& batcher, const float c[kSHCoefficientCount])
{
    FlushIfPending(batcher);
    const float* r = c;
    const float* g = c + 9;
    const float* b = c + 18;
    const Vector4f values[7] = {Vector4f(r[3], r[1], r[2], r[0] - r[6]), Vector4f(g[3], g[1], g[2], g[0] - g[6]),
                                Vector4f(b[3], b[1], b[2], b[0] - b[6]), Vector4f(r[4], r[5], 3.0f * r[6], r[7]),
                                Vector4f(g[4], g[5], 3.0f * g[6], g[7]), Vector4f(b[4], b[5], 3.0f * b[6], b[7]),
                                Vector4f(r[8], g[8], b[8], 1.0f)};
    batcher.GetProperties().Reserve(7);
    const BuiltinSlots& slots = GetBuiltinSlots();
    for (int i = 0; i < 7; ++i)
        WriteBatchVector(batcher, slots.sh[i], values[i]);
}

// --- Reflection probes ----------------------------------------------------------------------------------------

bool ReflectionProbeBlocksDiffer(const ReflectionProbeBlendData& a, const ReflectionProbeBlendData& b)
{
    return std::memcmp(&a, &b, sizeof a) != 0;
}

void SetReflectionProbeConstants(BatchRenderer& batcher, const ReflectionProbeBlendData& data)
{
    FlushIfPending(batcher);
    const BuiltinSlots& slots = GetBuiltinSlots();
    for (int i = 0; i < 2; ++i) {
        const ReflectionProbeShaderData& probe = data.probes[i];
        const ProbeSlots& names = slots.probes[i];
        if (names.cube.index >= 0) {
            BuiltinTextureParam& texture = batcher.GetBuiltinValues().GetWritableTextureParam(names.cube.index);
            texture.textureID = static_cast<int>(probe.textureID);
            texture.dimension = kTexDimCube;
            batcher.GetProperties().SetTextureWithDimension(names.cube.name, static_cast<int32_t>(probe.textureID),
                                                            kTexDimCube);
        }
        const Vector3f min = probe.boxCenter - probe.boxExtent;
        const Vector3f max = probe.boxCenter + probe.boxExtent;
        WriteBatchVector(batcher, names.hdr, probe.hdrDecodeValues);
        // Only probe 0's minimum carries the blend weight.
        WriteBatchVector(batcher, names.boxMin, Vector4f(min.x, min.y, min.z, i == 0 ? data.probe0Weight : 1.0f));
        WriteBatchVector(batcher, names.boxMax, Vector4f(max.x, max.y, max.z, 1.0f));
        WriteBatchVector(
            batcher, names.position,
            Vector4f(probe.probePosition.x, probe.probePosition.y, probe.probePosition.z, probe.boxProjection));
    }
}

ReflectionProbeCache::ReflectionProbeCache(BatchRenderer& batcher, void* ownerData)
    : m_OwnerData(ownerData), m_Batcher(batcher)
{
    std::memset(static_cast<void*>(&m_Current), 0, sizeof m_Current);
    SetReflectionProbeConstants(m_Batcher, m_Current);
}

void ReflectionProbeCache::SetIfChanged(const ReflectionProbeBlendData& data)
{
    if (!ReflectionProbeBlocksDiffer(data, m_Current))
        return;
    m_Current = data;
    SetReflectionProbeConstants(m_Batcher, m_Current);
}
