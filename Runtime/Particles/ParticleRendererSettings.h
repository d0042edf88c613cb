#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// The stored drawing settings of a particle renderer; a geometry job works from its own copy, so a worker never
// reads the component.
struct ParticleRendererSettings
{
    // Render modes.
    static constexpr uint16_t kBillboard = 0;
    static constexpr uint16_t kStretched = 1;
    static constexpr uint16_t kHorizontalBillboard = 2;
    static constexpr uint16_t kVerticalBillboard = 3;
    static constexpr uint16_t kMesh = 4;
    // Sort modes.
    static constexpr uint16_t kSortNone = 0;
    static constexpr uint16_t kSortByDistance = 1;
    static constexpr uint16_t kSortYoungestFirst = 2;
    static constexpr uint16_t kSortOldestFirst = 3;
    // Billboard alignments; any other value faces the camera.
    static constexpr int32_t kAlignWorld = 1;
    static constexpr int32_t kAlignSystem = 2;

    uint16_t renderMode = kBillboard;
    uint16_t sortMode = kSortNone;
    // Fractions of the viewport width.
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    // 0 spherical normals, 1 facing the camera.
    float normalDirection = 1.0f;
    int32_t renderAlignment = 0;
    // In units of the particle's size.
    Vector3f pivot{0.0f, 0.0f, 0.0f};
};
