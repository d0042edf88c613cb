#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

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

// No scene has reflection probes yet: every renderer gets the default block.
void SampleReflectionProbes(const RenderNodeSource& source, const Vector3f& position,
                            const ReflectionProbeSample& defaultSample, ReflectionProbeSample& out);
// False while no light probe data exists (usage 1 interpolates scene probes, 2 asks a proxy volume).
bool SampleLightProbesForRenderer(const RenderNodeSource& source, const Vector3f& fallbackPosition,
                                  LightProbeSample& out);
// The renderer's sample when useProbes is set and it sampled, else the default.
void SampleLightProbesForNode(const RenderNodeSource& source, const Vector3f& fallbackPosition,
                              const LightProbeSample& defaultSample, bool useProbes, LightProbeSample& out);
// Not lightmapped (both indices 0xFFFE or 0xFFFF) and lit by probes of a kind the scene has: usage 1 with
// hasLightProbes, usage 2 with hasProbeVolumes.
bool IsProbeLitNotLightmapped(const RenderNodeSource& source, bool hasLightProbes, bool hasProbeVolumes);
