#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Culling/ShadowCasterCulling.h"
#include "Runtime/Culling/Tests/Support/OcclusionRoomScene.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
using namespace OcclusionRoomScene;

class OcclusionBridgeTest : public testing::Test
{
protected:
    void SetUp() override { SetOcclusionModuleInterface(&bridge); }
    void TearDown() override
    {
        bridge.UnloadOcclusionData(data);
        SetOcclusionModuleInterface(nullptr);
    }
    void Load(const RoomData& room)
    {
        ASSERT_TRUE(room.baked);
        data = bridge.LoadOcclusionData(room.blob.data(), room.blob.size());
        ASSERT_NE(data, nullptr);
    }

    OcclusionBridge bridge;
    void* data = nullptr;
};
} // namespace

TEST_F(OcclusionBridgeTest, LoadingKeepsSoundDataAndRefusesOldOrDamagedData)
{
    const RoomData room;
    Load(room);
    EXPECT_EQ(bridge.GetOcclusionDataSize(data), room.blob.size());
    EXPECT_EQ(bridge.GetStaticObjectCount(data), kObjects);
    EXPECT_EQ(bridge.GetStaticObjectUserIndex(data, 5), 5u);
    EXPECT_EQ(bridge.LoadOcclusionData(room.blob.data(), 0), nullptr);
    EXPECT_EQ(bridge.LoadOcclusionData(nullptr, 64), nullptr);

    struct Case
    {
        OcclusionBakeOptions options;
        const char* message;
    };
    const Case cases[] = {
        {{false, 17, OcclusionBakeDamage::None},
         "Loading deprecated Occlusion Culling is not supported. Please rebake "
         "the occlusion culling data."},
        {{false, 18, OcclusionBakeDamage::TileTablePastEnd}, "Occlusion data is damaged ("},
    };
    for (const Case& c : cases) {
        const RoomData bad(c.options);
        ASSERT_TRUE(bad.baked);
        ReportCapture log;
        EXPECT_EQ(bridge.LoadOcclusionData(bad.blob.data(), bad.blob.size()), nullptr) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Finish();
    }
}

TEST_F(OcclusionBridgeTest, PortalStatesSetOnlyTheDataPortalsBits)
{
    uint32_t states[2] = {0, 0};
    {
        ReportCapture log;
        bridge.SetPortalOpen(nullptr, states, 1, true);
        EXPECT_EQ(log.Finish(), "");
    }
    EXPECT_EQ(states[0], 0u);

    const RoomData room;
    Load(room);
    bridge.SetPortalOpen(data, states, 2, true);
    bridge.SetPortalOpen(data, states, 0, true);
    bridge.SetPortalOpen(data, states, 2, false);
    EXPECT_EQ(states[0], 1u);
    for (int index : {kPortals, -1}) {
        ReportCapture log;
        bridge.SetPortalOpen(data, states, index, true);
        EXPECT_TRUE(log.Contains("Invalid portal index")) << index;
    }
    EXPECT_EQ(states[0], 1u);
    EXPECT_EQ(states[1], 0u);

    // Table entries that name nothing live leave their portals closed; a table too short for a portal skips it.
    const int32_t unresolved[] = {987654, 987656};
    void* bits = CreatePortalStatesForTable(static_cast<const OcclusionData*>(data), kObjects, unresolved, 2);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(bits), 0u);
    FreeOcclusionPortalStates(bits);
    EXPECT_EQ(CreatePortalStatesForTable(static_cast<const OcclusionData*>(data), kObjects, unresolved, 0), nullptr);
}

TEST_F(OcclusionBridgeTest, MergingListsEachObjectOnceAtItsFirstPosition)
{
    const RoomData room;
    Load(room);
    std::vector<int32_t> storage(kObjects, -1);
    const std::vector<std::vector<int32_t>> seen = {{4, 1}, {1, 7}, {7, 2}, {}, {4, 9, 2}, {0, 26}};
    void* results[6];
    for (int r = 0; r < 6; ++r) {
        results[r] = bridge.CreateVisibilityResult(data, r == 0 ? storage.data() : nullptr, kMemTempJobAlloc);
        ASSERT_NE(results[r], nullptr);
        OcclusionIndexList& list = *GetBridgeVisibilityRecord(results[r])->objects;
        ASSERT_EQ(list.capacity, kObjects);
        std::copy(seen[r].begin(), seen[r].end(), list.data);
        list.count = static_cast<int32_t>(seen[r].size());
    }
    IndexList target(storage.data(), 0, kObjects);
    bridge.MergeVisibilityResults(target, data, results, 6);
    EXPECT_EQ(std::vector<int32_t>(target.indices, target.indices + target.count),
              (std::vector<int32_t>{4, 1, 7, 2, 9, 0, 26}));
    EXPECT_EQ(GetBridgeVisibilityRecord(results[0])->objects->count, 7);
    for (int r = 0; r < 6; ++r)
        bridge.DestroyVisibilityResult(results[r], r != 0, kMemTempJobAlloc);
}

namespace {
// A camera's culling through the bridge over the rooms: the static list is the data's objects, the dynamic list
// boxes a test places.
class OcclusionCullingTest : public OcclusionBridgeTest
{
protected:
    void SetUp() override
    {
        OcclusionBridgeTest::SetUp();
        Load(room);
        for (const OcclusionBakeObject& object : room.boxes)
            staticBounds.push_back(BoxOf(object.box));
        staticNodes.resize(staticBounds.size());
        for (CullingNode& node : staticNodes)
            node.source = &source;
    }

    // Culls every list from eye; answers the visible indices of list.
    void Cull(const Vector3f& eye, bool occlusion)
    {
        // The previous cull's visibility result goes before its output is cleared.
        ReleaseCameraOcclusion(output);
        input = CameraCullingInput();
        output = CameraCullingOutput();
        dynamicNodes.assign(dynamicBounds.size(), CullingNode());
        for (CullingNode& node : dynamicNodes)
            node.source = &source;
        input.nodeLists[kNodeListStatic] = {staticBounds.data(), staticNodes.data(), int32_t(staticNodes.size())};
        input.nodeLists[kNodeListDynamic] = {dynamicBounds.data(), dynamicNodes.data(), int32_t(dynamicNodes.size())};
        for (int list = 0; list < 2; ++list) {
            visible[list].assign(size_t(input.nodeLists[list].count), -1);
            output.visible[list] = IndexList(visible[list].data(), 0, input.nodeLists[list].count);
        }
        input.worldToClip = LookAlongX(eye);
        input.cameraPosition = eye;
        Plane planes[6];
        ExtractProjectionPlanes(input.worldToClip, planes);
        SetCullingPlanes(input, planes, 6);
        input.layerMask = layerMask;
        input.cullDistanceMode = cullDistanceMode;
        std::copy(std::begin(layerDistances), std::end(layerDistances), input.layerCullDistances);
        SetCameraOcclusion(input, output, occlusion ? data : nullptr, portalStates);
        enabledBefore = output.occlusionEnabled != 0;
        JobTicket queries;
        ScheduleOcclusionQueries(queries, input, output);
        CullNodeListsAndWait(input, output, queries);
        WaitForJobTicket(queries);
    }
    std::vector<int32_t> Visible(int list) const
    {
        std::vector<int32_t> indices(output.visible[list].indices,
                                     output.visible[list].indices + output.visible[list].count);
        std::sort(indices.begin(), indices.end());
        return indices;
    }
    void TearDown() override
    {
        ReleaseCameraOcclusion(output);
        OcclusionBridgeTest::TearDown();
    }

    // Two blocks high under the ceiling near a south wall, out of the camera's sight: one in the row the camera looks
    // down, one in the row behind its wall.
    static std::vector<OcclusionBakeObject> HighBlocks()
    {
        std::vector<OcclusionBakeObject> blocks(2);
        blocks[0].box = {{19.5f, 3.0f, 0.1f}, {20.5f, 3.6f, 0.5f}};
        blocks[0].cells = {{0, 2}};
        blocks[1].box = {{19.5f, 3.0f, 8.1f}, {20.5f, 3.6f, 8.5f}};
        blocks[1].cells = {{0, 5}};
        return blocks;
    }
    static constexpr int32_t kHighBlockInView = kObjects, kHighBlockBehindWall = kObjects + 1;

    const RoomData room{{}, HighBlocks()};
    TestRenderNodeSource source;
    std::vector<AABB> staticBounds, dynamicBounds;
    std::vector<CullingNode> staticNodes, dynamicNodes;
    std::vector<int32_t> visible[2];
    uint32_t layerMask = 0xFFFFFFFFu;
    int32_t cullDistanceMode = kCullDistanceNone;
    float layerDistances[kCullingLayerCount] = {};
    uint32_t portalStates[1] = {0};
    CameraCullingInput input;
    CameraCullingOutput output;
    bool enabledBefore = false;
};

} // namespace

TEST_F(OcclusionCullingTest, StaticObjectsBehindWallsAreCulledAndTheFiltersStillApply)
{
    std::vector<int32_t> expected = {room.own[0][0], room.centres[1], room.centres[2]};
    std::sort(expected.begin(), expected.end());
    Cull(kRowEye, true);
    EXPECT_TRUE(enabledBefore);
    EXPECT_EQ(output.occlusionEnabled, 1);
    EXPECT_EQ(Visible(kNodeListStatic), expected);
    // The frustum alone sees more: objects of the other rows lie inside it.
    Cull(kRowEye, false);
    EXPECT_FALSE(enabledBefore);
    EXPECT_GT(Visible(kNodeListStatic).size(), expected.size() + 3);

    // A layer outside the mask and a layer beyond its distance drop visible objects.
    staticNodes[size_t(room.centres[1])].layer = 3;
    staticNodes[size_t(room.centres[2])].layer = 4;
    layerMask = ~(1u << 3);
    cullDistanceMode = kCullDistanceSpherical;
    layerDistances[4] = 10.0f;
    Cull(kRowEye, true);
    EXPECT_EQ(Visible(kNodeListStatic), std::vector<int32_t>{room.own[0][0]});
}

TEST_F(OcclusionCullingTest, DynamicBoxesAreCulledByTheCameraOcclusionBuffer)
{
    // In view down the row; in the next row behind the wall; behind the camera; near both sides of the view in the
    // camera's own room.
    dynamicBounds = {
        AABB(Vector3f(20, 2, 4), Vector3f(0.3f, 0.3f, 0.3f)),   AABB(Vector3f(22, 2, 9), Vector3f(0.3f, 0.3f, 0.3f)),
        AABB(Vector3f(-3, 2, 4), Vector3f(0.3f, 0.3f, 0.3f)),   AABB(Vector3f(7, 2, 5.2f), Vector3f(0.2f, 0.2f, 0.2f)),
        AABB(Vector3f(7, 2, 2.8f), Vector3f(0.2f, 0.2f, 0.2f)), AABB(Vector3f(7, 3.3f, 4), Vector3f(0.2f, 0.2f, 0.2f)),
        AABB(Vector3f(7, 0.7f, 4), Vector3f(0.2f, 0.2f, 0.2f))};
    // Split queries merge into one buffer that sees the whole view.
    for (int workers : {0, 4}) {
        if (workers)
            CreateJobSystem(workers);
        Cull(kRowEye, true);
        if (workers)
            DestroyJobSystem();
        EXPECT_EQ(Visible(kNodeListDynamic), (std::vector<int32_t>{0, 3, 4, 5, 6})) << workers;
    }
    Cull(kRowEye, false);
    EXPECT_EQ(Visible(kNodeListDynamic), (std::vector<int32_t>{0, 1, 3, 4, 5, 6}));

    // Spheres test the same buffer.
    Cull(kRowEye, true);
    const Sphere spheres[] = {Sphere(Vector3f(20, 2, 4), 0.3f), Sphere(Vector3f(22, 2, 9), 0.3f)};
    uint8_t states[2] = {0, 0x80};
    bridge.CullSpheres(spheres, bridge.GetVisibleDepthBuffer(output.occlusionVisibility), 0, 2, states, 0x80, true);
    EXPECT_EQ(states[0], 0x80);
    EXPECT_EQ(states[1], 0);
}

TEST_F(OcclusionCullingTest, ACameraOutsideTheDataCullsEveryListByItsPlanes)
{
    dynamicBounds = {AABB(Vector3f(12, 2, 12), Vector3f(0.3f, 0.3f, 0.3f))};
    const Vector3f outside(-40.0f, 2.0f, 4.0f);
    Cull(outside, false);
    const std::vector<int32_t> byPlanes[2] = {Visible(kNodeListStatic), Visible(kNodeListDynamic)};
    ASSERT_FALSE(byPlanes[0].empty());
    for (int jobs : {1, 4}) {
        CreateJobSystem(jobs);
        Cull(outside, true);
        DestroyJobSystem();
        EXPECT_TRUE(enabledBefore) << jobs;
        EXPECT_EQ(output.occlusionEnabled, 0) << jobs;
        EXPECT_EQ(Visible(kNodeListStatic), byPlanes[0]) << jobs;
        EXPECT_EQ(Visible(kNodeListDynamic), byPlanes[1]) << jobs;
    }
}

TEST_F(OcclusionCullingTest, SplitQueriesSeeWhatOneQuerySees)
{
    Cull(kRowEye, true);
    const std::vector<int32_t> single = Visible(kNodeListStatic);
    CreateJobSystem(4);
    Cull(kRowEye, true);
    DestroyJobSystem();
    EXPECT_EQ(Visible(kNodeListStatic), single);
}

TEST_F(OcclusionCullingTest, LightSpheresKeepTheLightsThatCanReachWhatTheCameraSees)
{
    Cull(kRowEye, true);
    ASSERT_EQ(output.occlusionEnabled, 1);
    const Vector4f spheres[] = {
        Vector4f(12, 2, 12, 1),    // 0: behind the wall: its box is hidden
        Vector4f(1, 2, 9, 4.5f),   // 1: its box reaches into the camera's room, its range no doorway into it
        Vector4f(12, 2, 4, 0.5f),  // 2: in the room down the row the camera sees
        Vector4f(-5, 2, 4, 6),     // 3: outside the data
        Vector4f(1, 2, 9, 4.5f),   // 4: as 1, but unflagged: no cluster search
        Vector4f(22, 2, 12, 1.5f), // 5: as 0, unflagged
    };
    const uint8_t flags[] = {1, 1, 1, 1, 0, 0};
    // The batch is [2, 9): 9 and -1 name no sphere.
    std::vector<int32_t> indices = {-7, -7, 4, 0, 1, 9, 2, 5, 3, -1, -7};
    const OcclusionLightSphereJob job{&input, spheres, 6, flags, output.occlusionVisibility, indices.data()};
    const int kept = bridge.CullLightSpheres(job, JobRangeSlice{2, 8, 1});
    ASSERT_GE(kept, 0);
    EXPECT_EQ(std::vector<int32_t>(indices.begin() + 2, indices.begin() + 2 + kept), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(indices[0], -7);
    EXPECT_EQ(indices[1], -7);
    EXPECT_EQ(indices[10], -7);
}

TEST_F(OcclusionCullingTest, SunCastersAreThoseWhoseShadowsCanFallOnWhatTheCameraSees)
{
    // Dynamic blocks as the static high blocks: one in the row in view, one behind the wall.
    dynamicBounds = {AABB(Vector3f(20, 3.3f, 0.3f), Vector3f(0.3f, 0.2f, 0.2f)),
                     AABB(Vector3f(20, 3.3f, 8.3f), Vector3f(0.3f, 0.2f, 0.2f))};
    Cull(kRowEye, true);
    ASSERT_EQ(output.occlusionEnabled, 1);
    const std::vector<int32_t> seen = Visible(kNodeListStatic);
    ASSERT_EQ(std::count(seen.begin(), seen.end(), kHighBlockInView), 0) << "the block is out of sight";

    // The sun shines down and towards +z: the block in view shades the floor the camera sees.
    ActiveLight sun;
    sun.type = 1; // directional
    sun.cullingMask = 0xFFFFFFFFu;
    std::vector<int32_t> casters[kNodeListCount];
    ASSERT_TRUE(CullDirectionalShadowCastersByOcclusion(input, output, sun, Normalize(Vector3f(0, -1, 1)), casters));
    const auto has = [&](int list, int32_t index) {
        return std::count(casters[list].begin(), casters[list].end(), index) == 1;
    };
    EXPECT_TRUE(has(kNodeListStatic, room.centres[1]));
    EXPECT_TRUE(has(kNodeListStatic, room.centres[2]));
    EXPECT_TRUE(has(kNodeListStatic, kHighBlockInView));
    EXPECT_FALSE(has(kNodeListStatic, kHighBlockBehindWall));
    for (int hidden = kRooms; hidden < kRooms * kRooms; ++hidden)
        EXPECT_FALSE(has(kNodeListStatic, room.centres[size_t(hidden)])) << hidden;
    EXPECT_TRUE(std::is_sorted(casters[kNodeListStatic].begin(), casters[kNodeListStatic].end()));
    EXPECT_EQ(casters[kNodeListDynamic], std::vector<int32_t>{0});
    // Batches on workers keep the same casters in the same order.
    CreateJobSystem(4);
    std::vector<int32_t> onWorkers[kNodeListCount];
    EXPECT_TRUE(CullDirectionalShadowCastersByOcclusion(input, output, sun, Normalize(Vector3f(0, -1, 1)), onWorkers));
    DestroyJobSystem();
    EXPECT_EQ(onWorkers[kNodeListStatic], casters[kNodeListStatic]);
    EXPECT_EQ(onWorkers[kNodeListDynamic], casters[kNodeListDynamic]);

    // From below the same block throws its shadow onto the ceiling, out of sight; the candidate test still applies.
    staticNodes[size_t(room.centres[2])].layer = 5;
    sun.cullingMask = ~(1u << 5);
    ASSERT_TRUE(CullDirectionalShadowCastersByOcclusion(input, output, sun, Normalize(Vector3f(0, 1, -1)), casters));
    EXPECT_FALSE(has(kNodeListStatic, kHighBlockInView));
    EXPECT_FALSE(has(kNodeListStatic, room.centres[2]));

    // A camera outside the data takes the plain test.
    Cull(Vector3f(-40.0f, 2.0f, 4.0f), true);
    EXPECT_FALSE(CullDirectionalShadowCastersByOcclusion(input, output, sun, Normalize(Vector3f(0, -1, 1)), casters));
    Cull(kRowEye, false);
    EXPECT_FALSE(CullDirectionalShadowCastersByOcclusion(input, output, sun, Normalize(Vector3f(0, -1, 1)), casters));
}
