#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>
#include <limits>
#include <vector>

class LightState;
struct LightShadowRecord;

// How a light is baked: 0 real-time only, 1 mixed (lightmapped and still drawn in real time), 2 baked only.
enum LightBakeKind
{
    kLightBakeRealtime = 0,
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
};

// 0 automatic, 1 important, 2 not important.
enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// One light a camera draws with.
struct ActiveLight
{
    // Counted reference; the owner of the culling results drops it with the list.
    LightState* state = nullptr;
    // The light's shadow record in the culling results; null when it has none.
    LightShadowRecord* shadowData = nullptr;
    bool insideShadowRange = true;
    bool onScreen = true;
    int32_t bakeKind = kLightBakeRealtime;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    AABB worldBounds{Vector3f(0.0f, 0.0f, 0.0f),
                     Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity())};
    // In viewport units.
    Rectf screenRect{0.0f, 0.0f, 1.0f, 1.0f};
    bool hasCookie = false;
    int32_t renderMode = kLightRenderModeAuto;
    int32_t type = 0;
    // Index into the culling results' light bounding spheres; spot and point lights only.
    int32_t lightIndex = -1;
    Vector3f worldPosition;
    float range = 0.0f;
    // (0.3 r + 0.59 g + 0.11 b) x intensity.
    float importance = 0.0f;
    // Objects that filter lights skip these.
    bool offScreen = false;
    float fade = 1.0f;

    // Light-state values the per-object test reads, copied when the record is built so jobs need no state.
    float spotAngle = 0.0f;
    Matrix4x4f worldToLight;
    bool castsShadows = false;
};

// A camera's lights, stored by group: directional (the main one first), on-screen spot, on-screen point,
// off-screen spot, off-screen point.
struct ActiveLights
{
    std::vector<ActiveLight> lights;
    bool hasMainLight = false;
    int32_t directionalCount = 0;
    int32_t onScreenSpotCount = 0;
    int32_t onScreenPointCount = 0;
    int32_t offScreenSpotCount = 0;
    int32_t offScreenPointCount = 0;
    bool hasDirectionalShadows = false;

    int32_t GetTotalCount() const
    {
        return directionalCount + onScreenSpotCount + onScreenPointCount + offScreenSpotCount + offScreenPointCount;
    }
};
