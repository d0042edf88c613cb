#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
// One node list with its own buffers: every node has a source on layer 0 unless a test changes it.
struct NodeListFixture
{
    explicit NodeListFixture(int count)
        : nodes(static_cast<size_t>(count)), bounds(static_cast<size_t>(count)), visible(static_cast<size_t>(count))
    {
        for (CullingNode& node : nodes)
            node.source = &source;
        input.nodeLists[kNodeListDynamic] = CullingNodeList{bounds.data(), nodes.data(), count};
        output.visible[kNodeListDynamic] = IndexList(visible.data(), 0, count);
    }

    std::vector<int32_t> Cull()
    {
        CullNodeListsAndWait(input, output);
        const IndexList& list = output.visible[kNodeListDynamic];
        return std::vector<int32_t>(list.indices, list.indices + list.count);
    }

    TestRenderNodeSource source;
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> visible;
    CameraCullingInput input;
    CameraCullingOutput output;
};

const Plane kPositiveX(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
} // namespace

TEST(SceneCulling, PlaneTestKeepsBoxesReachingThePlane)
{
    struct Case
    {
        float extent;
        bool kept;
    };
    const Case cases[] = {{1.0f, false}, {2.0f, true}, {1.999f, false}, {3.0f, true}};
    for (const Case& c : cases) {
        NodeListFixture fixture(1);
        ASSERT_TRUE(SetCullingPlanes(fixture.input, &kPositiveX, 1));
        fixture.bounds[0] = AABB(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(c.extent, c.extent, c.extent));
        EXPECT_EQ(fixture.Cull().size(), c.kept ? 1u : 0u) << "extent " << c.extent;
    }
}

TEST(SceneCulling, SixPlanesCullLikeThePlainTest)
{
    const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 5),  Plane(Vector3f(-1, 0, 0), 5), Plane(Vector3f(0, 1, 0), 5),
                             Plane(Vector3f(0, -1, 0), 5), Plane(Vector3f(0, 0, 1), 5),  Plane(Vector3f(0, 0, -1), 5)};
    NodeListFixture fixture(300);
    ASSERT_TRUE(SetCullingPlanes(fixture.input, planes, 6));
    std::vector<int32_t> expected;
    for (int i = 0; i < 300; ++i) {
        const float x = static_cast<float>(i % 20) - 10.0f;
        const float z = static_cast<float>(i % 7) - 3.0f;
        fixture.bounds[static_cast<size_t>(i)] = AABB(Vector3f(x, 0.0f, z * 2.5f), Vector3f(0.5f, 0.5f, 0.5f));
        if (IntersectAABBPlanes(fixture.bounds[static_cast<size_t>(i)], planes, 6))
            expected.push_back(i);
    }
    EXPECT_EQ(fixture.Cull(), expected);
}

TEST(SceneCulling, LayerCullDistances)
{
    struct Case
    {
        int mode;
        float distance;
        float centreX;
        bool kept;
    };
    const Case cases[] = {
        {kCullDistanceSpherical, 10.0f, 10.001f, false},
        {kCullDistanceSpherical, 10.0f, 10.0f, true},
        {kCullDistanceSpherical, 0.0f, 1000.0f, true},
        // The planar test takes the layer distance as the plane's distance term.
        {kCullDistancePlanar, 10.0f, -12.0f, false},
        {kCullDistancePlanar, 10.0f, -10.5f, true},
        {kCullDistanceNone, 10.0f, 1000.0f, true},
        {7, 10.0f, 1000.0f, true},
    };
    for (const Case& c : cases) {
        NodeListFixture fixture(1);
        fixture.nodes[0].layer = 3;
        fixture.input.cullDistanceMode = c.mode;
        fixture.input.layerCullDistances[3] = c.distance;
        fixture.input.planarNormal = Vector3f(1.0f, 0.0f, 0.0f);
        fixture.bounds[0] = AABB(Vector3f(c.centreX, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(fixture.Cull().size(), c.kept ? 1u : 0u) << "mode " << c.mode << " centre " << c.centreX;
    }
}

TEST(SceneCulling, NodeFilterDropsMaskedRemovedAndSourcelessNodes)
{
    NodeListFixture fixture(8);
    fixture.input.layerMask = ~(1u << 5);
    fixture.nodes[1].layer = 5;
    fixture.nodes[2].pendingRemoval = 1;
    fixture.nodes[3].source = nullptr;
    fixture.nodes[4].layer = 40; // out of range from bad data
    fixture.nodes[5].layer = -1;
    // LOD: visible when the group's byte shares a bit with the node's mask.
    const uint8_t lodBytes[2] = {0x1, 0x2};
    fixture.input.lodVisibility[0] = lodBytes;
    fixture.input.lodVisibilityCount[0] = 2;
    fixture.nodes[6].lodMask = 0x2;
    fixture.nodes[6].lodGroup = 0;
    fixture.nodes[7].lodMask = 0x2;
    fixture.nodes[7].lodGroup = 1;
    EXPECT_EQ(fixture.Cull(), (std::vector<int32_t>{0, 7}));
}

TEST(SceneCulling, EmptyListsScheduleNothing)
{
    CameraCullingInput input;
    CameraCullingOutput output;
    int32_t storage[4] = {7, 7, 7, 7};
    output.visible[kNodeListDynamic] = IndexList(storage, 3, 4);
    EXPECT_EQ(CountNonEmptyNodeLists(input), 0);
    CullNodeListsAndWait(input, output);
    EXPECT_EQ(output.visible[kNodeListDynamic].count, 0);
    EXPECT_EQ(storage[0], 7);
}

TEST(SceneCulling, OutputWithoutRoomIsRefused)
{
    NodeListFixture fixture(4);
    fixture.output.visible[kNodeListDynamic].capacity = 3;
    EXPECT_TRUE(fixture.Cull().empty());
    EXPECT_EQ(CountNonEmptyNodeLists(fixture.input), 1);
}

TEST(SceneCulling, BadValuesNeverFault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    NodeListFixture fixture(4);
    const Plane zero(Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    ASSERT_TRUE(SetCullingPlanes(fixture.input, &zero, 1));
    EXPECT_FALSE(SetCullingPlanes(fixture.input, &zero, kMaxCullingPlanes + 1));
    EXPECT_EQ(fixture.input.planeCount, 0);
    fixture.input.cullDistanceMode = kCullDistanceSpherical;
    fixture.input.layerCullDistances[0] = nan;
    fixture.bounds[0] = AABB(Vector3f(nan, nan, nan), Vector3f(1, 1, 1));
    fixture.bounds[1] = AABB(Vector3f(inf, 0, 0), Vector3f(inf, inf, inf));
    fixture.bounds[2] = AABB(Vector3f(0, 0, 0), Vector3f(nan, 0, 0));
    const std::vector<int32_t> survivors = fixture.Cull();
    EXPECT_LE(survivors.size(), 4u);
    for (int32_t index : survivors)
        EXPECT_TRUE(index >= 0 && index < 4);
}

TEST(SceneCulling, CustomCullingCompactsTheSurvivors)
{
    NodeListFixture fixture(600);
    fixture.input.customCull = [](const CullingNode*, const AABB*, IndexList& survivors, void*) {
        int32_t written = 0;
        for (int32_t i = 0; i < survivors.count; ++i) {
            if (survivors.indices[i] % 3 == 0)
                survivors.indices[written++] = survivors.indices[i];
        }
        survivors.count = written;
    };
    const std::vector<int32_t> survivors = fixture.Cull();
    ASSERT_EQ(survivors.size(), 200u);
    for (size_t i = 0; i < survivors.size(); ++i)
        EXPECT_EQ(survivors[i], static_cast<int32_t>(i * 3));
}

namespace {
std::vector<int32_t> CullScatteredNodes()
{
    const Plane planes[2] = {Plane(Vector3f(1, 0, 0), 0), Plane(Vector3f(0, 1, 0), 10)};
    NodeListFixture fixture(5000);
    SetCullingPlanes(fixture.input, planes, 2);
    fixture.input.cullDistanceMode = kCullDistanceSpherical;
    for (int i = 0; i < kCullingLayerCount; ++i)
        fixture.input.layerCullDistances[i] = 40.0f + static_cast<float>(i);
    fixture.input.layerMask = ~(1u << 9);
    for (int i = 0; i < 5000; ++i) {
        const size_t n = static_cast<size_t>(i);
        fixture.nodes[n].layer = i % 32;
        fixture.nodes[n].pendingRemoval = i % 97 == 0 ? 1 : 0;
        const float x = std::sin(static_cast<float>(i) * 0.37f) * 60.0f;
        const float y = std::cos(static_cast<float>(i) * 0.11f) * 30.0f;
        fixture.bounds[n] = AABB(Vector3f(x, y, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    }
    return fixture.Cull();
}
} // namespace

TEST(SceneCulling, JobsKeepTheResultAndItsOrder)
{
    const std::vector<int32_t> inline0 = CullScatteredNodes();
    ASSERT_GT(inline0.size(), 500u);
    ASSERT_LT(inline0.size(), 4500u);
    CreateJobSystem(4);
    const std::vector<int32_t> onJobs = CullScatteredNodes();
    DestroyJobSystem();
    EXPECT_EQ(onJobs, inline0);
}
