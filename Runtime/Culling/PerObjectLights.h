#pragma once

#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/VisibleObject.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"

#include <cstdint>
#include <vector>

class Material;

// One light of an object's list: the active-light index and how much the light matters to the object.
struct LightImportancePair
{
    int32_t lightIndex;
    float importance;
};

// The lights of visible object k are pairs[offsets[k]] up to pairs[offsets[k + 1]], most important first; the
// last offset is the total number of pairs.
struct PerObjectLightLists
{
    std::vector<LightImportancePair> pairs;
    std::vector<int32_t> offsets;
};

// Each light job handles about this many object-light pairs.
constexpr int kLightPairsPerJob = 500;

// Per distance falloff of a local light's importance: 1 / (1 + 25 d^2 / r^2); 0 for a range of 0.
float LightAttenuation(float sqrDistance, float sqrRange);

// Whether the object's local bounds lie outside the spot light's frustum expressed in the object's space.
bool IsNodeOutsideSpotLight(const ActiveLight& light, const AABB& localBounds, const Matrix4x4f& localToWorld);

// Appends the lights that reach the object, sorted by importance, and sets its additional-lights flag.
// skipMixed leaves out mixed (lightmapped, still real-time) lights.
void CullLightsForObject(VisibleObject& object, const ActiveLights& lights, uint32_t layerBit, bool skipMixed,
                         std::vector<LightImportancePair>& outPairs);

// With the deferred paths (2 and 3) only objects the deferred passes cannot light need forward lights: a
// material (none counts as the default material) drawn after queue 2500, or whose shader has no pass of the
// path's deferred kind. Paths 0 and 1 light every object.
bool MaterialNeedsForwardLights(const Material* material, int renderingPath);
bool ObjectNeedsForwardLights(const VisibleObject& object, int renderingPath);

// Builds the lists on jobs; out and the objects and lights must stay alive and unchanged until the ticket
// completes. False (ticket left empty, out holds one zero offset per object plus one) with no objects or no
// lights. The two flags say whether the scene has light probe data of either kind.
bool SchedulePerObjectLightCulling(JobTicket& ticket, int renderingPath, VisibleObject* objects, int32_t objectCount,
                                   const ActiveLights& lights, PerObjectLightLists& out, bool hasLightProbes = false,
                                   bool hasProbeVolumes = false);
