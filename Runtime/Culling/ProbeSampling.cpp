#include "Runtime/Culling/ProbeSampling.h"

#include "Runtime/Culling/RenderNodeSource.h"

namespace {
ReflectionProbeBlendFunction g_BlendFunction = nullptr;
}

void SetReflectionProbeBlendFunction(ReflectionProbeBlendFunction function)
{
    g_BlendFunction = function;
}

void GetRendererReflectionProbeData(const RenderNodeSource& source, const AABB& worldBounds,
                                    const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out)
{
    if (source.m_ReflectionProbeUsage <= 0 || !g_BlendFunction) {
        out = defaultData;
        return;
    }
    g_BlendFunction(worldBounds, source.m_ProbeAnchor, source.m_ReflectionProbeUsage, out);
}

bool SampleLightProbesForRenderer(const RenderNodeSource&, const Vector3f&, LightProbeSample&)
{
    return false;
}

void SampleLightProbesForNode(const RenderNodeSource& source, const Vector3f& fallbackPosition,
                              const LightProbeSample& defaultSample, bool useProbes, LightProbeSample& out)
{
    if (useProbes && SampleLightProbesForRenderer(source, fallbackPosition, out))
        return;
    out = defaultSample;
}

bool IsProbeLitNotLightmapped(const RenderNodeSource& source, bool hasLightProbes, bool hasProbeVolumes)
{
    const auto unlit = [](uint16_t index) { return index == kNoLightmapIndex || index == kNoLightmapIndexForProbes; };
    if (!unlit(source.m_LightmapIndex) || !unlit(source.m_LightmapIndexDynamic))
        return false;
    return (source.m_UseLightProbes == 1 && hasLightProbes) || (source.m_UseLightProbes == 2 && hasProbeVolumes);
}
