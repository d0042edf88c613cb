#include "Runtime/Culling/ShadowCasterCulling.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Casters along +x, one unit apart, each its own renderer with a unit box.
struct CasterRow
{
    explicit CasterRow(int count)
        : sources(static_cast<size_t>(count)), nodes(static_cast<size_t>(count)), bounds(static_cast<size_t>(count))
    {
        for (int i = 0; i < count; ++i) {
            const size_t n = static_cast<size_t>(i);
            const Vector3f centre(static_cast<float>(i), 0.0f, 0.0f);
            nodes[n].source = &sources[n];
            bounds[n] = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            sources[n].m_WorldMatrix.SetTranslate(centre);
            sources[n].m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        }
        list = CullingNodeList{bounds.data(), nodes.data(), count};
    }

    template <typename Cull> std::vector<int32_t> Run(Cull cull, const ActiveLight& light, bool skipLightmapped = false)
    {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < list.count; ++i)
            indices.push_back(i);
        IndexList survivors(indices.data(), list.count, list.count);
        cull(camera, list, light, skipLightmapped, survivors);
        indices.resize(static_cast<size_t>(survivors.count));
        return indices;
    }

    std::vector<TestRenderNodeSource> sources;
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
    CullingNodeList list;
    CameraCullingInput camera;
};
} // namespace

TEST(ShadowCasters, CandidatesCastShadowsOnTheLightsLayersWithinTheirDistance)
{
    CasterRow row(6);
    row.sources[0].m_CastShadows = 0;
    row.sources[1].m_LightmapIndex = 2;
    row.nodes[2].layer = 4;
    row.camera.cullDistanceMode = kCullDistanceSpherical;
    row.camera.layerCullDistances[0] = 4.0f;
    ActiveLight light;
    light.cullingMask = ~(1u << 4);
    EXPECT_EQ(row.Run(CullDirectionalShadowCasters, light), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(row.Run(CullDirectionalShadowCasters, light, true), (std::vector<int32_t>{3, 4}));

    row.camera.cullDistanceMode = kCullDistancePlanar;
    row.camera.planarNormal = Vector3f(-1.0f, 0.0f, 0.0f);
    row.camera.planarBaseDistance = -1.0f;
    EXPECT_EQ(row.Run(CullDirectionalShadowCasters, light), (std::vector<int32_t>{1, 3})) << "plane at x = 3";
}

TEST(ShadowCasters, PointAndSpotCastersMustReachTheLight)
{
    CasterRow row(8);
    ActiveLight point;
    point.worldPosition = Vector3f(6.0f, 0.0f, 0.0f);
    point.range = 2.0f;
    EXPECT_EQ(row.Run(CullPointShadowCasters, point), (std::vector<int32_t>{4, 5, 6, 7}));

    // A spot at the origin looking down +x, and a camera plane keeping x below 6.
    ActiveLight spot;
    spot.range = 5.0f;
    spot.spotAngle = 60.0f;
    spot.worldToLight.SetIdentity();
    spot.worldToLight.Get(0, 0) = 0.0f;
    spot.worldToLight.Get(2, 2) = 0.0f;
    spot.worldToLight.Get(0, 2) = 1.0f; // light x = world z
    spot.worldToLight.Get(2, 0) = 1.0f; // light z = world x
    const Plane keepBelowSix(Vector3f(-1.0f, 0.0f, 0.0f), 4.0f);
    SetCullingPlanes(row.camera, &keepBelowSix, 1);
    EXPECT_EQ(row.Run(CullSpotShadowCasters, spot), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The frustum test reads the renderer's own matrix and local bounds: moved off the cone, it is culled.
    row.sources[2].m_WorldMatrix.SetTranslate(Vector3f(2.0f, 0.0f, 3.0f));
    EXPECT_EQ(row.Run(CullSpotShadowCasters, spot), (std::vector<int32_t>{0, 1, 3, 4}));
}

TEST(ShadowCasters, BoundsRangeAndShadowVolume)
{
    CasterRow row(6);
    const Plane keepAboveTwo(Vector3f(1.0f, 0.0f, 0.0f), -2.0f);
    std::vector<int32_t> out(3);
    IndexList list(out.data(), 0, 3);
    CullBoundsRangeByPlanes(row.bounds.data(), 1, 3, &keepAboveTwo, 1, list);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + list.count), (std::vector<int32_t>{2, 3}));

    ShadowCullingVolume volume;
    volume.plane = keepAboveTwo;
    EXPECT_FALSE(IsInsideShadowVolume(row.bounds[1], volume));
    EXPECT_TRUE(IsInsideShadowVolume(row.bounds[2], volume));
    volume.spherical = true;
    volume.radius = 2.0f;
    volume.innerRadius = 1.0f;
    EXPECT_TRUE(IsInsideShadowVolume(row.bounds[2], volume));
    EXPECT_FALSE(IsInsideShadowVolume(row.bounds[3], volume));
    volume.innerRadius = 3.5f;
    EXPECT_TRUE(IsInsideShadowVolume(row.bounds[3], volume)) << "within the inner radius: no sphere test";
}
