#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Objects/UnusedAssetCollector.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nav_mesh_manager_tests {

std::vector<std::string> g_Errors;

void RecordReport(const EngineString& message, const EngineString&, LogType type, bool)
{
    if (type == kLogTypeError)
        g_Errors.emplace_back(message.c_str());
}

class NavMeshManagerTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterNavigationClassCallbacks(); }
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        g_Errors.clear();
        EngineEventCallbacks::Get().logMessage.Register(&RecordReport);
    }
    void TearDown() override
    {
        EngineEventCallbacks::Get().logMessage.Unregister(&RecordReport);
        PlayerObjectTest::TearDown();
    }

    // Data holding the blobs of a bake, in order; an empty blob is an empty record.
    NavMeshData* MakeData(const std::vector<dynamic_array<uint8_t>>& blobs,
                          const NavMeshParams& params = TestNavParams())
    {
        NavMeshData* data = Produce<NavMeshData>();
        data->SetNavMeshParams(params);
        for (const dynamic_array<uint8_t>& blob : blobs) {
            NavMeshTileData tile;
            tile.m_MeshData = blob;
            data->GetNavMeshTiles().push_back(tile);
        }
        return data;
    }

    NavMeshData* Floor(const NavMeshParams& params = TestNavParams())
    {
        return MakeData(BakeTiles(SquareGrid(0, 0, 4, 4), false, params), params);
    }
};

TEST_F(NavMeshManagerTest, DataSetsLoadAsSurfacesOfOneMeshWhenTheirBakeSettingsAgree)
{
    NavMeshManager manager;
    ASSERT_EQ(manager.LoadData(*Floor()), 1);
    ASSERT_NE(manager.GetMesh(), nullptr);
    const int tiles = manager.GetMesh()->GetTilesInUse();
    EXPECT_EQ(manager.GetQueryExtents(), Vector3f(0.5f, 2.0f, 0.5f));

    NavMeshParams climb = TestNavParams();
    climb.walkableClimb += 2e-5f;
    EXPECT_EQ(manager.LoadData(*Floor(climb)), 0);
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
    EXPECT_EQ(manager.GetMesh()->GetTilesInUse(), tiles);

    NavMeshParams cells = TestNavParams();
    cells.cellSize = 0.2f;
    EXPECT_EQ(manager.LoadData(*Floor(cells)), 2);
    EXPECT_EQ(manager.GetMesh()->GetTilesInUse(), 2 * tiles);
    EXPECT_EQ(manager.GetSurfaceCount(), 2);
    EXPECT_TRUE(manager.GetMesh()->Validate());
}

// Safe form: the tiles a failed additional load had already added leave the mesh again.
TEST_F(NavMeshManagerTest, AFailedAdditionalLoadLeavesNoTileBehind)
{
    NavMeshManager manager;
    ASSERT_EQ(manager.LoadData(*Floor()), 1);
    const int tiles = manager.GetMesh()->GetTilesInUse();
    std::vector<dynamic_array<uint8_t>> blobs = BakeTiles(SquareGrid(20, 0, 2, 2));
    dynamic_array<uint8_t> cut = blobs[0];
    cut.resize_uninitialized(cut.size() - 4);
    blobs.push_back(cut);
    EXPECT_EQ(manager.LoadData(*MakeData(blobs)), 0);
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "Loading NavMesh tile #1 failed. Error code: 80000000");
    EXPECT_EQ(manager.GetMesh()->GetTilesInUse(), tiles);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    EXPECT_TRUE(manager.GetMesh()->Validate());
}

TEST_F(NavMeshManagerTest, AFailedFirstLoadLeavesNoMesh)
{
    struct Case
    {
        const char* name;
        void (*spoil)(std::vector<dynamic_array<uint8_t>>& blobs);
        const char* error;
    };
    const Case cases[] = {
        {"size mismatch after an empty record",
         [](std::vector<dynamic_array<uint8_t>>& blobs) {
             blobs[0].resize_uninitialized(blobs[0].size() - 4);
             blobs.insert(blobs.begin(), dynamic_array<uint8_t>());
         },
         "Loading NavMesh tile #1 failed. Error code: 80000000"},
        {"wrong magic", [](std::vector<dynamic_array<uint8_t>>& blobs) { HeaderOf(blobs[0]).magic = 0x12345678u; },
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"wrong version", [](std::vector<dynamic_array<uint8_t>>& blobs) { HeaderOf(blobs[0]).version = 15; },
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"polygon naming a missing vertex",
         [](std::vector<dynamic_array<uint8_t>>& blobs) { PolysOf(blobs[0])[0].verts[1] = 999; },
         "Loading NavMesh tile #0 failed. Error code: 80000008"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        g_Errors.clear();
        NavMeshManager manager;
        std::vector<dynamic_array<uint8_t>> blobs = BakeTiles(SquareGrid(0, 0, 2, 2));
        test.spoil(blobs);
        EXPECT_EQ(manager.LoadData(*MakeData(blobs)), 0);
        ASSERT_EQ(g_Errors.size(), 1u);
        EXPECT_EQ(g_Errors[0], test.error);
        EXPECT_EQ(manager.GetMesh(), nullptr);
        EXPECT_EQ(manager.GetQuery(), nullptr);
        EXPECT_EQ(manager.GetSurfaceCount(), 0);
    }
}

TEST_F(NavMeshManagerTest, DataWithoutTileRecordsMakesNoMeshButLoadsOnceOneExists)
{
    NavMeshManager manager;
    EXPECT_EQ(manager.LoadData(*MakeData({})), 0);
    EXPECT_EQ(manager.GetMesh(), nullptr);
    EXPECT_TRUE(g_Errors.empty());
    ASSERT_EQ(manager.LoadData(*Floor()), 1);
    EXPECT_EQ(manager.LoadData(*MakeData({})), 2);
}

TEST_F(NavMeshManagerTest, CleanupRestoresTheSettingsAndKeepsTheCrowd)
{
    NavMeshManager manager;
    manager.SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(manager.GetAvoidancePredictionTime(), 0.0f);
    manager.SetPathfindingIterationsPerFrame(-5);
    EXPECT_EQ(manager.GetPathfindingIterationsPerFrame(), 0);
    NavMeshData* floor = Floor();
    // The first load starts from a clean manager: the settings are back at their defaults.
    ASSERT_EQ(manager.LoadData(*floor), 1);
    EXPECT_EQ(manager.GetAvoidancePredictionTime(), 2.0f);
    CrowdManager* crowd = manager.GetCrowd();
    ASSERT_NE(crowd, nullptr);
    manager.SetAvoidancePredictionTime(3.5f);
    manager.SetPathfindingIterationsPerFrame(250);
    EXPECT_EQ(crowd->GetAvoidanceHorizon(), 3.5f);
    EXPECT_EQ(crowd->GetPathIterationBudget(), 250);

    manager.Cleanup();
    EXPECT_EQ(manager.GetAvoidancePredictionTime(), 2.0f);
    EXPECT_EQ(manager.GetPathfindingIterationsPerFrame(), 100);
    EXPECT_EQ(manager.GetMesh(), nullptr);
    EXPECT_EQ(manager.GetCrowd(), crowd);
    // Surface IDs start again at 1, and the reused crowd takes the reset settings.
    EXPECT_EQ(manager.LoadData(*floor), 1);
    EXPECT_EQ(crowd->GetAvoidanceHorizon(), 2.0f);
    EXPECT_EQ(crowd->GetPathIterationBudget(), 100);
}

TEST_F(NavMeshManagerTest, TheCrowdsQualityRecordsOneToFourDifferFromRecordZeroOnlyInTheirSampling)
{
    NavMeshManager manager;
    ASSERT_EQ(manager.LoadData(*Floor()), 1);
    const CrowdManager& crowd = *manager.GetCrowd();
    const ObstacleAvoidanceParams& base = crowd.GetObstacleAvoidanceParams(0);
    EXPECT_EQ(base.velBias, 0.7f);
    EXPECT_EQ(base.weightDesVel, 0.2f);
    EXPECT_EQ(base.weightCurVel, 0.1f);
    EXPECT_EQ(base.weightToi, 2.0f);
    EXPECT_EQ(base.adaptiveDivs, 7);
    EXPECT_EQ(base.adaptiveRings, 3);
    EXPECT_EQ(base.adaptiveDepth, 3);
    const int expected[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int quality = 1; quality <= 4; ++quality) {
        const ObstacleAvoidanceParams& params = crowd.GetObstacleAvoidanceParams(quality);
        EXPECT_EQ(params.adaptiveDivs, expected[quality - 1][0]) << quality;
        EXPECT_EQ(params.adaptiveRings, expected[quality - 1][1]) << quality;
        EXPECT_EQ(params.adaptiveDepth, expected[quality - 1][2]) << quality;
        EXPECT_EQ(params.velBias, base.velBias);
        EXPECT_EQ(params.weightToi, base.weightToi);
    }
    // Crowd placement extents follow ten times the walkable radius.
    EXPECT_EQ(crowd.GetPlacementExtents(), Vector3f(10.0f, 7.5f, 10.0f));
}

TEST_F(NavMeshManagerTest, ScenesSharingDataLoadItOnceAndTheLastOneToGoUnloadsIt)
{
    NavMeshManager manager;
    NavMeshData* floor = Floor();
    manager.AddSceneData(7, floor);
    manager.AddSceneData(8, floor);
    manager.AddSceneData(9, nullptr);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    EXPECT_EQ(manager.GetSceneReferenceCount(), 2);
    manager.OnSceneUnloading(7);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    ASSERT_NE(manager.GetMesh(), nullptr);
    manager.OnSceneUnloading(8);
    EXPECT_EQ(manager.GetSurfaceCount(), 0);
    EXPECT_EQ(manager.GetMesh(), nullptr);
    EXPECT_EQ(manager.GetSceneReferenceCount(), 0);
}

TEST_F(NavMeshManagerTest, RemovingOneSurfaceKeepsTheOthersTiles)
{
    NavMeshManager manager;
    NavMeshData* first = Floor();
    ASSERT_EQ(manager.LoadData(*first), 1);
    const int tiles = manager.GetMesh()->GetTilesInUse();
    ASSERT_EQ(manager.LoadData(*MakeData(BakeTiles(SquareGrid(30, 0, 2, 2)))), 2);
    manager.UnloadData(*first);
    EXPECT_FALSE(manager.HasSurface(1));
    EXPECT_TRUE(manager.HasSurface(2));
    EXPECT_EQ(manager.GetMesh()->GetTilesInUse(), BakeTiles(SquareGrid(30, 0, 2, 2)).size());
    EXPECT_NE(tiles, 0);
    EXPECT_TRUE(manager.GetMesh()->Validate());
}

TEST_F(NavMeshManagerTest, AutomaticOffMeshLinksJoinTheirSurfaceAndLeaveWithIt)
{
    NavMeshManager manager;
    NavMeshData* floor = Floor();
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(0.5f, 0, 0.5f);
    link.m_End = Vector3f(3.5f, 0, 3.5f);
    link.m_Radius = 0.5f;
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    floor->GetOffMeshLinks().push_back(link);
    // Safe form: an area past the 32 that exist gives flags 0 instead of a shift past the word.
    link.m_Area = 40;
    floor->GetOffMeshLinks().push_back(link);
    ASSERT_EQ(manager.LoadData(*floor), 1);
    ASSERT_NE(manager.GetSurfaceOffMeshLinks(1), nullptr);
    const std::vector<PolyRef> links(manager.GetSurfaceOffMeshLinks(1)->begin(),
                                     manager.GetSurfaceOffMeshLinks(1)->end());
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(manager.GetMesh()->GetPolyFlags(links[0]), 1u << 2);
    EXPECT_EQ(manager.GetMesh()->GetPolyFlags(links[1]), 0u);
    EXPECT_EQ(manager.GetMesh()->GetOffMeshConnectionByRef(links[0])->bidirectional, 1);
    ASSERT_EQ(manager.LoadData(*MakeData(BakeTiles(SquareGrid(30, 0, 2, 2)))), 2);
    manager.RemoveSurface(1);
    EXPECT_FALSE(manager.GetMesh()->IsValidPolyRef(links[0]));
    EXPECT_FALSE(manager.GetMesh()->IsValidPolyRef(links[1]));
    EXPECT_EQ(manager.GetSurfaceOffMeshLinks(1), nullptr);
    EXPECT_TRUE(manager.GetMesh()->Validate());
}

// The write-back of a test agent records which job slice it ran in.
TEST_F(NavMeshManagerTest, TheWriteBackSplitsAgentsIntoAtMostSixteenJobs)
{
    struct Case
    {
        int agents;
        int jobs;
    };
    for (const Case& test : {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{19, 2}, Case{20, 3}, Case{149, 15},
                             Case{150, 16}, Case{1000, 16}}) {
        int slices[NavMeshManager::kMaxWriteBackJobs];
        ASSERT_EQ(NavMeshManager::SplitWriteBackJobs(test.agents, slices), test.jobs) << test.agents;
        int total = 0;
        for (int job = 0; job < test.jobs; ++job) {
            // Each job takes floor(remaining / remaining jobs): the slices never shrink by more than one.
            EXPECT_EQ(slices[job], (test.agents - total) / (test.jobs - job)) << test.agents;
            total += slices[job];
        }
        EXPECT_EQ(total, test.agents);
    }
    int slices[NavMeshManager::kMaxWriteBackJobs];
    NavMeshManager::SplitWriteBackJobs(21, slices);
    EXPECT_EQ(slices[0], 7);
    EXPECT_EQ(slices[2], 7);
}

// ---- Scene events through the module's handlers ----

class RecordingCollector : public UnusedAssetCollector
{
public:
    void MarkInstanceID(int instanceID) override { marked.push_back(instanceID); }
    std::vector<int> marked;
};

TEST_F(NavMeshManagerTest, TheModuleCreatesTheManagerAndKeepsLoadedDataFromTheUnusedAssetCollection)
{
    ASSERT_EQ(GetNavMeshManager(), nullptr);
    NavMeshSettings::InitializeClass();
    NavMeshManager* manager = GetNavMeshManager();
    ASSERT_NE(manager, nullptr);
    NavMeshData* floor = Floor();
    manager->AddSceneData(3, floor);
    RecordingCollector collector;
    EngineEventCallbacks::Get().markUnusedAssets.Invoke(
        static_cast<void*>(static_cast<UnusedAssetCollector*>(&collector)));
    EXPECT_NE(std::find(collector.marked.begin(), collector.marked.end(), floor->GetInstanceID()),
              collector.marked.end());
    // Destroying the data takes it out of the mesh first.
    DestroyObjectWithChecks(floor);
    EXPECT_EQ(manager->GetSurfaceCount(), 0);
    EXPECT_EQ(manager->GetSceneReferenceCount(), 0);
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_EQ(EngineEventCallbacks::Get().sceneObjectsLoaded.GetCount(), 0);
}

// The scene-loaded handler takes the settings from the manager context, or for additive loads (modes 1 and 5)
// from the scene's own loaded objects; settings naming no data add no reference.
TEST_F(NavMeshManagerTest, LoadedScenesHandTheirSettingsDataToTheManager)
{
    NavMeshSettings::InitializeClass();
    NavMeshManager& manager = *GetNavMeshManager();
    NavMeshData* floor = Floor();
    NavMeshSettings* active = Produce<NavMeshSettings>();
    active->m_NavMeshData = PPtr<NavMeshData>(floor->GetInstanceID());
    EXPECT_TRUE(active->ManagerFlagQuery());
    ManagerContext::Get().SetManager(ManagerContext::kNavMeshSettings, active);
    Scene first(1, "Assets/First.scene", "", Hash128(), 0);
    Scene second(2, "Assets/Second.scene", "", Hash128(), 1);
    Scene third(3, "Assets/Third.scene", "", Hash128(), 2);

    EngineEventCallbacks::Get().sceneObjectsLoaded.Invoke(&first, nullptr, 0);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    EXPECT_EQ(manager.GetSceneReferenceCount(), 1);

    // Additively, the context's settings are not the scene's: its own loaded settings count.
    NavMeshSettings* additive = Produce<NavMeshSettings>();
    additive->m_NavMeshData = PPtr<NavMeshData>(floor->GetInstanceID());
    AwakeFromLoadQueue loaded(kMemTempAlloc);
    loaded.Add(additive);
    EngineEventCallbacks::Get().sceneObjectsLoaded.Invoke(&second, &loaded, 1);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    EXPECT_EQ(manager.GetSceneReferenceCount(), 2);
    AwakeFromLoadQueue none(kMemTempAlloc);
    EngineEventCallbacks::Get().sceneObjectsLoaded.Invoke(&third, &none, 5);
    additive->m_NavMeshData = PPtr<NavMeshData>();
    EXPECT_FALSE(additive->ManagerFlagQuery());
    EngineEventCallbacks::Get().sceneObjectsLoaded.Invoke(&third, &loaded, 1);
    EXPECT_EQ(manager.GetSceneReferenceCount(), 2);

    EngineEventCallbacks::Get().sceneUnloading.Invoke(&first);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    EngineEventCallbacks::Get().sceneUnloading.Invoke(&second);
    EXPECT_EQ(manager.GetSurfaceCount(), 0);
    ManagerContext::Get().SetManager(ManagerContext::kNavMeshSettings, nullptr);
    NavMeshSettings::CleanupClass();
}

// ---- Scene queries ----

TEST_F(NavMeshManagerTest, SamplingWithDistanceZeroFindsOnlyPointsOnTheMesh)
{
    NavMeshManager manager;
    QueryFilter filter;
    NavSurfaceHit hit;
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(1, 0, 1), filter, 1.0f));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_TRUE(std::isinf(hit.distance));
    ASSERT_EQ(manager.LoadData(*Floor()), 1);

    EXPECT_TRUE(manager.SamplePosition(hit, Vector3f(1.5f, 0, 2.5f), filter, 0.0f));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.mask, 1);
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(1.5f, 0.01f, 2.5f), filter, 0.0f));
    EXPECT_EQ(hit.mask, 0);
    EXPECT_TRUE(manager.SamplePosition(hit, Vector3f(5.0f, 0.0f, 2.0f), filter, 1.5f));
    EXPECT_NEAR(hit.distance, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-5f);
}

TEST_F(NavMeshManagerTest, APathBetweenIslandsIsPartialAndEndsAtTheClosestPoint)
{
    NavMeshManager manager;
    std::vector<NavMeshBakePolygon> islands = SquareGrid(0, 0, 2, 1);
    islands.push_back(SquarePolygon(5, 0, 6, 1));
    ASSERT_EQ(manager.LoadData(*MakeData(BakeTiles(islands))), 1);
    NavMeshPathRecord* path = NavMeshPathRecord::Create();
    EXPECT_EQ(path->status, NavMeshPathRecord::kInvalid);
    QueryFilter filter;

    EXPECT_EQ(manager.CalculatePolygonPath(*path, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter), 2);
    EXPECT_EQ(path->status, NavMeshPathRecord::kComplete);
    Vector3f corners[4];
    EXPECT_EQ(manager.CalculatePathCorners(corners, 4, *path), 2);
    EXPECT_EQ(manager.CalculatePathCorners(corners, 1, *path), 0);

    EXPECT_EQ(manager.CalculatePolygonPath(*path, Vector3f(0.5f, 0, 0.5f), Vector3f(5.5f, 0, 0.5f), filter), 2);
    EXPECT_EQ(path->status, NavMeshPathRecord::kPartial);
    EXPECT_NEAR(path->destination.x, 2.0f, 1e-5f);
    EXPECT_NEAR(path->destination.z, 0.5f, 1e-5f);

    // A NaN end keeps the previous path and status.
    const Vector3f before = path->destination;
    EXPECT_EQ(manager.CalculatePolygonPath(*path, Vector3f(0.5f, 0, 0.5f), Vector3f(NAN, 0, 0.5f), filter), 0);
    EXPECT_EQ(manager.CalculatePolygonPath(*path, Vector3f(INFINITY, 0, 0.5f), Vector3f(1, 0, 0.5f), filter), 0);
    EXPECT_EQ(path->status, NavMeshPathRecord::kPartial);
    EXPECT_EQ(path->polygons.size(), 2u);
    EXPECT_EQ(path->destination, before);
    NavMeshPathRecord::Destroy(path);
}

TEST_F(NavMeshManagerTest, ARayReachingItsTargetStillReportsWhereItEnded)
{
    NavMeshManager manager;
    QueryFilter filter;
    NavSurfaceHit hit;
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), filter));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_TRUE(std::isinf(hit.position.x));
    EXPECT_TRUE(std::isinf(hit.distance));
    ASSERT_EQ(manager.LoadData(*Floor()), 1);

    // From a little above the floor: the ray starts on the floor, the distance counts from the point asked.
    const Vector3f source(0.5f, 0.3f, 0.5f);
    EXPECT_FALSE(manager.Raycast(hit, source, Vector3f(2.5f, 0.7f, 1.5f), filter));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_EQ(hit.position, Vector3f(2.5f, 0.0f, 1.5f)) << "the target at the last polygon's height";
    EXPECT_EQ(hit.normal, Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(hit.distance, Magnitude(Vector3f(2.5f, 0.0f, 1.5f) - source));

    // Through the floor's edge at x = 4: stopped there, with the wall's normal facing back.
    EXPECT_TRUE(manager.Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), filter));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-5f);
    EXPECT_NEAR(hit.position.z, 0.5f, 1e-5f);
    EXPECT_EQ(hit.normal, Vector3f(-1, 0, 0));
    EXPECT_NEAR(hit.distance, 3.5f, 1e-5f);

    // A start off the mesh is the empty hit.
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(20, 0, 20), Vector3f(1, 0, 1), filter));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_TRUE(std::isinf(hit.distance));
}

TEST_F(NavMeshManagerTest, TheClosestEdgeFromAPointOnAWallIsAtDistanceZero)
{
    NavMeshManager manager;
    QueryFilter filter;
    NavSurfaceHit hit;
    EXPECT_FALSE(manager.FindClosestEdge(hit, Vector3f(1, 0, 1), filter));
    EXPECT_TRUE(std::isinf(hit.distance));
    ASSERT_EQ(manager.LoadData(*Floor()), 1);

    EXPECT_TRUE(manager.FindClosestEdge(hit, Vector3f(0.0f, 0, 2.5f), filter));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.position, Vector3f(0.0f, 0, 2.5f));
    EXPECT_EQ(hit.normal, Vector3f(1, 0, 0)) << "into the floor";
    EXPECT_EQ(hit.mask, 1);

    EXPECT_TRUE(manager.FindClosestEdge(hit, Vector3f(3.25f, 0, 1.5f), filter));
    EXPECT_NEAR(hit.distance, 0.75f, 1e-5f);
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-5f);
    EXPECT_EQ(hit.normal, Vector3f(-1, 0, 0));
}

TEST_F(NavMeshManagerTest, TriangulationFansEachPolygonOverItsOwnVertices)
{
    NavMeshManager manager;
    NavMeshTriangulation triangulation;
    manager.Triangulate(triangulation);
    EXPECT_TRUE(triangulation.vertices.empty());

    std::vector<NavMeshBakePolygon> quad = {SquarePolygon(0, 0, 2, 2)};
    quad[0].area = 3;
    ASSERT_EQ(manager.LoadData(*MakeData(BakeTiles(quad))), 1);
    manager.Triangulate(triangulation);
    ASSERT_EQ(triangulation.vertices.size(), 4u);
    ASSERT_EQ(triangulation.indices.size(), 6u);
    ASSERT_EQ(triangulation.areas.size(), 2u);
    EXPECT_EQ(std::vector<int32_t>(triangulation.indices.begin(), triangulation.indices.end()),
              std::vector<int32_t>({0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(triangulation.areas[0], 3);
    EXPECT_EQ(triangulation.vertices[2], Vector3f(2, 0, 2));
}

TEST_F(NavMeshManagerTest, TriangulationCoversEveryTileLeftAfterOnesInTheMiddleGo)
{
    NavMeshManager manager;
    // Three surfaces side by side, one tile each, taking consecutive tile slots.
    const int32_t left = manager.LoadData(*MakeData(BakeTiles(SquareGrid(0, 0, 2, 2))));
    const int32_t middle = manager.LoadData(*MakeData(BakeTiles(SquareGrid(10, 0, 3, 1))));
    const int32_t right = manager.LoadData(*MakeData(BakeTiles(SquareGrid(20, 0, 1, 1))));
    ASSERT_NE(left * middle * right, 0);
    manager.RemoveSurface(middle);
    NavMeshTriangulation triangulation;
    manager.Triangulate(triangulation);
    EXPECT_EQ(triangulation.vertices.size(), 4u * 5u);
    EXPECT_EQ(triangulation.areas.size(), 2u * 5u);
    float maxX = 0.0f;
    for (const Vector3f& vertex : triangulation.vertices) {
        EXPECT_TRUE(vertex.x < 10.0f || vertex.x >= 20.0f) << vertex.x;
        maxX = std::max(maxX, vertex.x);
    }
    EXPECT_EQ(maxX, 21.0f);
}

} // namespace nav_mesh_manager_tests
