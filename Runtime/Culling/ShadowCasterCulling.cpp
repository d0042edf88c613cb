#include "Runtime/Culling/ShadowCasterCulling.h"

#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Sphere.h"

bool IsShadowCasterCandidate(const CameraCullingInput& camera, const CullingNode& node, const AABB& bounds,
                             const ActiveLight& light, bool lightSkipsLightmapped)
{
    const RenderNodeSource* source = node.source;
    if (!source || !source->m_CastShadows)
        return false;
    if (lightSkipsLightmapped && source->m_LightmapIndex != kNoLightmapIndex)
        return false;
    if (node.layer < 0 || node.layer >= kCullingLayerCount || (light.cullingMask & (1u << node.layer)) == 0)
        return false;
    const float distance = camera.layerCullDistances[node.layer];
    if (distance == 0.0f)
        return true;
    if (camera.cullDistanceMode == kCullDistanceSpherical) {
        const Vector3f delta = bounds.m_Center - camera.cameraPosition;
        return Dot(delta, delta) <= distance * distance;
    }
    if (camera.cullDistanceMode == kCullDistancePlanar) {
        const Plane plane(camera.planarNormal, camera.planarBaseDistance + distance);
        return IntersectAABBPlanes(bounds, &plane, 1);
    }
    return false;
}

namespace {
template <typename Test>
void CompactCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                    bool lightSkipsLightmapped, IndexList& indices, Test test)
{
    int32_t written = 0;
    for (int32_t i = 0; i < indices.count; ++i) {
        const int32_t index = indices.indices[i];
        if (index < 0 || index >= list.count)
            continue;
        const CullingNode& node = list.nodes[index];
        const AABB& bounds = list.bounds[index];
        if (IsShadowCasterCandidate(camera, node, bounds, light, lightSkipsLightmapped) && test(node, bounds))
            indices.indices[written++] = index;
    }
    indices.count = written;
}
} // namespace

void CullDirectionalShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list,
                                  const ActiveLight& light, bool lightSkipsLightmapped, IndexList& indices)
{
    CompactCasters(camera, list, light, lightSkipsLightmapped, indices,
                   [](const CullingNode&, const AABB&) { return true; });
}

void CullPointShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                            bool lightSkipsLightmapped, IndexList& indices)
{
    const Sphere sphere(light.worldPosition, light.range);
    CompactCasters(camera, list, light, lightSkipsLightmapped, indices,
                   [&](const CullingNode&, const AABB& bounds) { return IntersectAABBSphere(bounds, sphere); });
}

void CullSpotShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                           bool lightSkipsLightmapped, IndexList& indices)
{
    CompactCasters(camera, list, light, lightSkipsLightmapped, indices,
                   [&](const CullingNode& node, const AABB& bounds) {
                       return IntersectAABBPlanes(bounds, camera.planes, camera.planeCount) &&
                              !IsNodeOutsideSpotLight(light, node.source->m_LocalAABB, node.source->m_WorldMatrix);
                   });
}

void CullBoundsRangeByPlanes(const AABB* bounds, int start, int count, const Plane* planes, int planeCount,
                             IndexList& out)
{
    int32_t written = 0;
    for (int32_t i = start; i < start + count; ++i) {
        if (IntersectAABBPlanes(bounds[i], planes, planeCount))
            out.indices[written++] = i;
    }
    out.count = written;
}

bool IsInsideShadowVolume(const AABB& bounds, const ShadowCullingVolume& volume)
{
    if (!volume.spherical)
        return IntersectAABBPlanes(bounds, &volume.plane, 1);
    const Vector3f delta = bounds.m_Center - volume.centre;
    if (Dot(delta, delta) < volume.innerRadius * volume.innerRadius)
        return true;
    return IntersectAABBSphere(bounds, Sphere(volume.centre, volume.radius));
}
