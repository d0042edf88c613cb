#pragma once

#include "Runtime/Culling/ReflectionProbeBlendData.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class BuiltinShaderParamValues;
class GfxDevice;
class RenderNodeQueue;
struct ShaderChannelMap;
struct ShaderPassContext;
struct VisibleObject;

// The hash of the source's own property block, 0 without one. A block's values go to the device's current program,
// so a loop sets the material's pass again where this changes between draws of one material.
inline uint32_t GetPropertyBlockHash(const RenderNodeSource& source)
{
    return source.m_PropertyBlock ? source.m_PropertyBlock->GetHash() : 0u;
}

// Collects consecutive draws that share a pass (its channel assignment) and a renderer kind and hands them to the
// kind's batched draw; anything else is drawn one at a time. Per-draw properties gathered on its sheet reach the
// device before every draw and every addition. One per loop run; the loop flushes at every state change and once
// at the end, so no instance outlives it.
class BatchRenderer
{
public:
    static constexpr size_t kReservedInstances = 128;

    explicit BatchRenderer(ShaderPassContext& context, void* ownerData = nullptr);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void ApplyPerDrawProperties();
    // Queues one draw; a change of pass or kind, or a draw that cannot batch, flushes what is pending first.
    void AddSource(RenderNodeSource& source, const VisibleObject& visible, int subsetIndex,
                   const ShaderChannelMap* channels);
    // Draws at once, never batched; pending instances are not flushed (the loops flush first).
    void DrawSource(RenderNodeSource& source, const VisibleObject& visible, int subsetIndex,
                    const ShaderChannelMap* channels);
    // The same for a node of the attached queue: it batches when its flags say it may. Without a queue, or for
    // an index the queue does not hold, nothing happens.
    void AddNode(int nodeIndex, int subsetIndex, const ShaderChannelMap* channels);
    void DrawNode(int nodeIndex, int subsetIndex, const ShaderChannelMap* channels);
    void Flush();

    // Set by the loops that draw render nodes.
    void SetRenderNodeQueue(RenderNodeQueue* queue) { m_RenderNodeQueue = queue; }
    RenderNodeQueue* GetRenderNodeQueue() const { return m_RenderNodeQueue; }

    bool HasInstances() const { return !m_Instances.empty(); }
    size_t GetInstanceCount() const { return m_Instances.size(); }
    ShaderPropertySheet& GetProperties() { return m_Properties; }
    GfxDevice& GetDevice() const { return *m_Device; }
    BuiltinShaderParamValues& GetBuiltinValues() const { return *m_BuiltinValues; }
    ShaderPassContext& GetPassContext() const { return *m_Context; }
    void* GetOwnerData() const { return m_OwnerData; }
    void SetDynamicBatchingAllowed(bool allowed) { m_DynamicBatchingAllowed = allowed; }

private:
    // Queues the instance, or draws it at once when it cannot batch; flushes first on a change of pass or kind.
    void Add(const BatchInstance& instance, bool batchable, int32_t kind, const ShaderChannelMap* channels);
    void DrawInstance(const BatchInstance& instance, const ShaderChannelMap* channels);

    ShaderPropertySheet m_Properties;
    BuiltinShaderParamValues* m_BuiltinValues;
    GfxDevice* m_Device;
    dynamic_array<BatchInstance> m_Instances{kMemDynamicArray};
    const ShaderChannelMap* m_CurrentChannels = nullptr;
    int32_t m_CurrentKind = -1;
    bool m_DynamicBatchingAllowed = true;
    void* m_OwnerData;
    ShaderPassContext* m_Context;
    RenderNodeQueue* m_RenderNodeQueue = nullptr;
};

// LOD fade: the device gets the absolute value; positive fades cross-fade, negative ones fade by percentage.
void SetLODFadeState(GfxDevice& device, ShaderPassContext& context, float fade);
// The w of orbel_WorldTransformParams: -1 for an odd number of negative scale components, else 1.
void SetOddNegativeScaleSign(GfxDevice& device, bool odd);

// Sends the lightmap scale-offsets of each object; unlit and statically batched objects share the defaults,
// which are sent only once in a row, so such objects keep batching.
class LightmapScaleOffsetCache
{
public:
    LightmapScaleOffsetCache(BatchRenderer& batcher, void* ownerData = nullptr);
    void Set(const RenderNodeSource& source, bool staticBatch);

private:
    void Send(const Vector4f& baked, const Vector4f& realtime);

    BatchRenderer& m_Batcher;
    bool m_DefaultsSent = false;
};

// orbel_LightmapMatrix for the legacy lightmapped vertex-lit passes: scale then offset of the texture coordinates.
void SetLightmapMatrix(const RenderNodeSource& source, GfxDevice& device, bool staticBatch);

constexpr int kSHCoefficientCount = 27;

// Sends spherical-harmonics ambient only when it changes bit for bit.
class SHConstantCache
{
public:
    SHConstantCache(BatchRenderer& batcher, void* ownerData = nullptr);
    void SetIfChanged(const float coefficients[kSHCoefficientCount]);
    // Zero ambient, for passes without per-object lighting.
    void ResetToReference() { SetIfChanged(m_Reference); }

private:
    float m_Reference[kSHCoefficientCount] = {};
    float m_Current[kSHCoefficientCount] = {};
    BatchRenderer& m_Batcher;
};

// Converts 27 coefficients (nine per channel: red, green, blue) into the seven shader vectors and sends them.
void SetSHConstants(BatchRenderer& batcher, const float coefficients[kSHCoefficientCount]);

// Sends each object's reflection probes only when any of their 31 words changed.
class ReflectionProbeCache
{
public:
    ReflectionProbeCache(BatchRenderer& batcher, void* ownerData = nullptr);
    void SetIfChanged(const ReflectionProbeBlendData& data);
    void* GetOwnerData() const { return m_OwnerData; }

private:
    ReflectionProbeBlendData m_Current;
    void* m_OwnerData;
    BatchRenderer& m_Batcher;
};

bool ReflectionProbeBlocksDiffer(const ReflectionProbeBlendData& a, const ReflectionProbeBlendData& b);
// Flushes pending instances, then sets both probes' cube textures and box values.
void SetReflectionProbeConstants(BatchRenderer& batcher, const ReflectionProbeBlendData& data);
