#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <cstdint>

class RenderNodeSource;

// One visible renderer of a camera's culling results.
struct VisibleObject
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    // Scale-kind bits of the world matrix (1 uniform, 2 non-uniform, 4 odd negative scale).
    int32_t transformType = 0;
    RenderNodeSource* source = nullptr;
    // Positive: cross-fade; negative: percentage.
    float lodFade = 0.0f;
    // Skips lights that are off screen.
    uint8_t filterOffScreenLights = 0;
    // Set by the per-object light lists when a light of an off-screen group was added.
    uint8_t hasAdditionalLights = 0;
};
