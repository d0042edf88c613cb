#pragma once

#include "Runtime/Culling/ReflectionProbeBlendData.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class RenderNodeSource;

// The shader values of a light probe sample (27 floats) and of a reflection probe set-up (31 floats).
struct LightProbeSample
{
    float values[27];
};
struct ReflectionProbeSample
{
    float values[31];
};
static_assert(sizeof(LightProbeSample) == 108, "a light probe sample is 108 bytes");
static_assert(sizeof(ReflectionProbeSample) == 124, "a reflection probe block is 124 bytes");

// The reflection probe registry's choice for one renderer (world bounds, anchor instance ID, usage > 0); the
// registry installs it when it is made.
using ReflectionProbeBlendFunction = void (*)(const AABB& bounds, int anchorID, int usage,
                                              ReflectionProbeBlendData& out);
void SetReflectionProbeBlendFunction(ReflectionProbeBlendFunction function);
// The default data for usage 0 (or without a registry), else the registry's choice.
void GetRendererReflectionProbeData(const RenderNodeSource& source, const AABB& worldBounds,
                                    const ReflectionProbeBlendData& defaultData, ReflectionProbeBlendData& out);
// The scene's light probes as the lightmap settings hold them: whether the loops may use them (the asset has
// positions and cells) and the blend at a point, starting from a cell hint and storing the cell found.
struct LightProbeSceneFunctions
{
    bool (*hasLightProbes)() = nullptr;
    bool (*interpolate)(const Vector3f& position, int32_t& cellHint, LightProbeSample& out) = nullptr;
};
void SetLightProbeSceneFunctions(const LightProbeSceneFunctions& functions);
bool SceneHasLightProbes();
// Usage 1: the scene probes' blend at the anchor's position (else the fallback), through and into the renderer's
// cell hint; false without scene probes. Usage 2 (proxy volumes) and others: false.
bool SampleLightProbesForRenderer(const RenderNodeSource& source, const Vector3f& fallbackPosition,
                                  LightProbeSample& out);
// The renderer's sample when useProbes is set and it sampled, else the default.
void SampleLightProbesForNode(const RenderNodeSource& source, const Vector3f& fallbackPosition,
                              const LightProbeSample& defaultSample, bool useProbes, LightProbeSample& out);
// Not lightmapped (both indices 0xFFFE or 0xFFFF) and lit by probes of a kind the scene has: usage 1 with
// hasLightProbes, usage 2 with hasProbeVolumes.
bool IsProbeLitNotLightmapped(const RenderNodeSource& source, bool hasLightProbes, bool hasProbeVolumes);
