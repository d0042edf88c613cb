#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstdint>

// What one reflection probe gives a renderer's shaders.
struct ReflectionProbeShaderData
{
    Vector3f boxCenter;
    Vector3f boxExtent;
    uint32_t textureID = 0;
    Vector4f hdrDecodeValues;
    Vector3f probePosition;
    // 1.0 or 0.0.
    float boxProjection = 0.0f;
};

// A renderer's reflection probe selection: two probes and the weight of the first. Compared as raw words, so the
// layout has no padding.
struct ReflectionProbeBlendData
{
    ReflectionProbeShaderData probes[2];
    float probe0Weight = 0.0f;
};
static_assert(sizeof(ReflectionProbeBlendData) == 31 * 4, "31 words compared raw");
