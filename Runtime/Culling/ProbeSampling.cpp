#include "Runtime/Culling/ProbeSampling.h"

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

namespace {
ReflectionProbeBlendFunction g_BlendFunction = nullptr;
LightProbeSceneFunctions g_LightProbeScene;
} // namespace

void SetLightProbeSceneFunctions(const LightProbeSceneFunctions& functions)
{
    g_LightProbeScene = functions;
}

bool SceneHasLightProbes()
{
    return g_LightProbeScene.hasLightProbes && g_LightProbeScene.hasLightProbes();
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

bool SampleLightProbesForRenderer(const RenderNodeSource& source, const Vector3f& fallbackPosition,
                                  LightProbeSample& out)
{
    if (source.m_UseLightProbes != 1 || !g_LightProbeScene.interpolate)
        return false;
    Vector3f position = fallbackPosition;
    if (source.m_ProbeAnchor != 0) {
        Object* anchor = ResolveNullable(source.m_ProbeAnchor);
        if (anchor && IsDerivedFrom(*anchor, Transform::kClassID))
            position = static_cast<Transform*>(anchor)->GetPosition();
    }
    return g_LightProbeScene.interpolate(position, source.m_LightProbeCellHint, out);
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
