#pragma once

#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/IndexList.h"
#include "Runtime/Culling/SceneCulling.h"

#include <cstdint>
#include <vector>

// Bounds tests for a camera's shadow-caster culling. The list forms compact an index list into the node list
// in place, keeping the survivors' order.

// What a shadow volume keeps: the bounds in front of a plane, or (spherical) within a sphere.
struct ShadowCullingVolume
{
    bool spherical = false;
    Plane plane;
    Vector3f centre;
    float radius = 0.0f;
    // A bounds centre closer than this passes without the sphere test.
    float innerRadius = 0.0f;
};

bool IsShadowCasterCandidate(const CameraCullingInput& camera, const CullingNode& node, const AABB& bounds,
                             const ActiveLight& light, bool lightSkipsLightmapped);

void CullDirectionalShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list,
                                  const ActiveLight& light, bool lightSkipsLightmapped, IndexList& indices);
// The directional light's casters through the camera's occlusion result: per node list, in node order, the indices
// whose shadow can land on something the camera sees (the static list's by the data, the others' by their box) that
// also pass the candidate test. False, with nothing written, when occlusion is off for the camera or the culler
// cannot be set up: the caller then takes the plain test. Runs jobs and waits for them.
bool CullDirectionalShadowCastersByOcclusion(const CameraCullingInput& camera, const CameraCullingOutput& output,
                                             const ActiveLight& light, const Vector3f& direction,
                                             std::vector<int32_t> (&survivors)[kNodeListCount]);
// Also within the light's sphere.
void CullPointShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                            bool lightSkipsLightmapped, IndexList& indices);
// Also inside the camera's planes and, in the renderer's own space, the spot light's frustum.
void CullSpotShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                           bool lightSkipsLightmapped, IndexList& indices);

// Writes the indices of [start, start + count) whose bounds pass the planes; out must have room for count.
void CullBoundsRangeByPlanes(const AABB* bounds, int start, int count, const Plane* planes, int planeCount,
                             IndexList& out);

bool IsInsideShadowVolume(const AABB& bounds, const ShadowCullingVolume& volume);
