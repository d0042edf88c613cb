// Reads a reflection probe's stored form from arbitrary bytes in both byte orders; whatever the values, the
// consistency check leaves its clamped fields in range, and registering it, selecting probes for a few renderers
// and scheduling its real-time render leave the registry consistent once it is removed again.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Exercise(ReflectionProbe& probe)
{
    probe.CheckConsistency();
    Check(probe.m_Resolution >= 2);
    Check(probe.m_NearClip >= 0.01f);
    Check(probe.m_FarClip >= probe.m_NearClip || std::isinf(probe.m_NearClip));
    Check(probe.m_IntensityMultiplier >= 0.0f && probe.m_BlendDistance >= 0.0f && probe.m_ShadowDistance >= 0.0f);
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.AddProbe(probe);
    registry.RebuildProbeData();
    const AABB renderers[] = {AABB(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)),
                              AABB(probe.GetWorldBounds().m_Center, Vector3f(0.5f, 0.5f, 0.5f))};
    for (const AABB& bounds : renderers)
        for (int usage = 0; usage < 4; ++usage) {
            ReflectionProbeBlendData data;
            registry.ComputeBlendData(bounds, 0, usage, data);
            dynamic_array<ProbeWeight> weights(kMemTempAlloc);
            registry.GetClosestProbes(bounds, nullptr, usage, weights);
            Check(weights.size() <= 1);
        }
    probe.RenderProbe(probe.m_TimeSlicingMode, 0);
    registry.Update();
    registry.RemoveProbe(probe);
    Check(registry.GetProbes().empty() && registry.GetQueuedJobCount() == 0 && registry.GetImmediateJobCount() == 0);
    probe.m_RenderInProgress = false;
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(probe, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterReflectionProbeClassCallbacks);
    if (!GetReflectionProbeRegistry())
        CreateReflectionProbeRegistry();
    ReadObjectInBothByteOrders<ReflectionProbe>(ReflectionProbe::kClassID, data, size, Exercise);
    return 0;
}
