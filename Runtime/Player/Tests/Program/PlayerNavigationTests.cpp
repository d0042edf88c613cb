// Navigation through the real program: the sample's scene names its courtyard floor, which the navigation manager
// loads, and its surveyor asks for a path, the nearest edge and a ray from the bench to the gate; a fixture scene's
// script asks the navigation calls about two islands, and the barrow carves the floor. Bad-data rows spoil the
// floor's tile and the barrow's size.
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/TiledNavMesh.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"
#include "Tools/DataWriter/NavMeshBaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace player_navigation_tests {

constexpr int64_t kCourtyardFloor = 40;

// The navigation data with that path ID in a scene or assets description, as the data writer bakes it, tile by tile.
std::vector<dynamic_array<uint8_t>> BakeDescribedNavMesh(const rapidjson::Document& description, int64_t pathID,
                                                         NavMeshParams& params)
{
    NavMeshBakeInput input;
    for (const rapidjson::Value& object : description["objects"].GetArray()) {
        if (object["pathID"].GetInt64() != pathID)
            continue;
        const rapidjson::Value& navMesh = object["navMesh"];
        const rapidjson::Value& stored = navMesh["params"];
        input.params.tileSize = stored["tileSize"].GetFloat();
        input.params.walkableHeight = stored["walkableHeight"].GetFloat();
        input.params.walkableRadius = stored["walkableRadius"].GetFloat();
        input.params.walkableClimb = stored["walkableClimb"].GetFloat();
        input.params.cellSize = stored["cellSize"].GetFloat();
        input.bvTrees = navMesh.HasMember("bvTrees") && navMesh["bvTrees"].GetBool();
        for (const rapidjson::Value& polygon : navMesh["polygons"].GetArray()) {
            NavMeshBakePolygon baked;
            for (const rapidjson::Value& point : polygon["points"].GetArray())
                baked.points.emplace_back(point[0].GetFloat(), point[1].GetFloat(), point[2].GetFloat());
            if (polygon.HasMember("area"))
                baked.area = uint8_t(polygon["area"].GetUint());
            input.polygons.push_back(baked);
        }
    }
    params = input.params;
    std::vector<dynamic_array<uint8_t>> tiles;
    std::string error;
    EXPECT_TRUE(BakeNavMeshTiles(input, tiles, error)) << error;
    EXPECT_FALSE(tiles.empty());
    return tiles;
}

std::vector<dynamic_array<uint8_t>> CourtyardFloorTiles()
{
    NavMeshParams params;
    return BakeDescribedNavMesh(ReadSampleDescription("sharedassets0.assets"), kCourtyardFloor, params);
}

// The described mesh loaded natively, to tell what the player's scripts must see.
class NativeSurface
{
public:
    NativeSurface(const rapidjson::Document& description, int64_t pathID)
    {
        NavMeshParams params;
        m_Blobs = BakeDescribedNavMesh(description, pathID, params);
        m_Extents = Vector3f(params.walkableRadius, params.walkableHeight, params.walkableRadius);
        m_Mesh = CreateTiledNavMesh();
        EXPECT_EQ(m_Mesh->Init(params), StatusSuccess);
        for (dynamic_array<uint8_t>& blob : m_Blobs)
            EXPECT_EQ(m_Mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr), StatusSuccess);
        m_Query = CreateNavMeshQuery(m_Mesh, 256);
    }
    ~NativeSurface()
    {
        DestroyNavMeshQuery(m_Query);
        DestroyTiledNavMesh(m_Mesh);
    }

    bool Raycast(const Vector3f& source, const Vector3f& target, Vector3f& position, Vector3f& normal,
                 uint32_t& mask) const
    {
        PolyRef start = 0;
        Vector3f from;
        m_Query->FindNearestPoly(source, m_Extents, QueryFilter(), &start, &from);
        RaycastHit hit;
        EXPECT_TRUE(
            NavStatusSucceeded(m_Query->Raycast(start, from, target, QueryFilter(), &hit, nullptr, nullptr, 0)));
        position = target * hit.t + from * (1.0f - hit.t);
        m_Query->GetPolyHeight(hit.lastPolyRef, position, &position.y);
        normal = Vector3f(hit.hitNormalX, 0, hit.hitNormalZ);
        mask = m_Mesh->GetPolyFlags(hit.hitPolyRef);
        return hit.t < 1.0f;
    }

    float ClosestEdge(const Vector3f& point, Vector3f& position, Vector3f& normal, uint32_t& flags) const
    {
        PolyRef ref = 0;
        Vector3f nearest;
        m_Query->FindNearestPoly(point, m_Extents, QueryFilter(), &ref, &nearest);
        float distance = -1.0f;
        EXPECT_EQ(m_Query->FindDistanceToWall(ref, nearest, QueryFilter(), &distance, &position, &normal, &flags),
                  StatusSuccess);
        return distance;
    }

    // The mesh point nearest the point within a unit box, as NavMesh.SamplePosition finds it on a flat floor.
    Vector3f Nearest(const Vector3f& point) const
    {
        PolyRef ref = 0;
        Vector3f nearest = point;
        m_Query->FindNearestPoly(point, Vector3f(1, 1, 1), QueryFilter(), &ref, &nearest);
        EXPECT_NE(ref, 0u);
        return nearest;
    }

    const TiledNavMesh& Mesh() const { return *m_Mesh; }
    const NavMeshQuery& Query() const { return *m_Query; }

private:
    std::vector<dynamic_array<uint8_t>> m_Blobs;
    Vector3f m_Extents;
    TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
};

// As the scripts print numbers: hundredths rounded half to even.
std::string Hundredths(float value)
{
    return std::to_string(int(std::nearbyint(double(value * 100.0f))));
}

std::string Hundredths(const Vector3f& v)
{
    return Hundredths(v.x) + " " + Hundredths(v.y) + " " + Hundredths(v.z);
}

// As the sample's surveyor prints a float: two decimals.
std::string TwoDecimals(float value)
{
    const long hundredths = std::lround(std::nearbyint(double(value * 100.0f)));
    const long magnitude = std::labs(hundredths);
    const long fraction = magnitude % 100;
    return std::string(hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + (fraction < 10 ? "0" : "") +
           std::to_string(fraction);
}

// Where the scene's game object of that name stands (its transform has no parent).
Vector3f ScenePosition(const rapidjson::Document& scene, const char* name)
{
    const rapidjson::Value& objects = scene["objects"];
    for (const rapidjson::Value& object : objects.GetArray()) {
        if (std::string(object["class"].GetString()) != "GameObject" ||
            std::string(object["fields"]["m_Name"].GetString()) != name)
            continue;
        for (const rapidjson::Value& component : object["fields"]["m_Component"].GetArray()) {
            const int64_t id = component["second"]["m_PathID"].GetInt64();
            for (const rapidjson::Value& other : objects.GetArray()) {
                if (other["pathID"].GetInt64() == id && std::string(other["class"].GetString()) == "Transform") {
                    const rapidjson::Value& p = other["fields"]["m_LocalPosition"];
                    return Vector3f(p["x"].GetFloat(), p["y"].GetFloat(), p["z"].GetFloat());
                }
            }
        }
    }
    ADD_FAILURE() << "no " << name;
    return Vector3f();
}

rapidjson::Value TilesValue(rapidjson::Document& description, const std::vector<dynamic_array<uint8_t>>& blobs)
{
    rapidjson::Value tiles(rapidjson::kArrayType);
    for (const dynamic_array<uint8_t>& blob : blobs) {
        rapidjson::Value bytes(rapidjson::kArrayType);
        for (uint8_t byte : blob)
            bytes.PushBack(int(byte), description.GetAllocator());
        rapidjson::Value tile(rapidjson::kObjectType);
        tile.AddMember("m_MeshData", bytes, description.GetAllocator());
        tiles.PushBack(tile, description.GetAllocator());
    }
    return tiles;
}

class PlayerNavigationTest : public PlayerSceneTest
{
protected:
    // The floor's first tile replaced by a spoiled copy.
    RunResult RunWithSpoiledFloor(void (*spoil)(dynamic_array<uint8_t>& blob))
    {
        CopySampleData();
        rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
        std::vector<dynamic_array<uint8_t>> tiles = CourtyardFloorTiles();
        if (tiles.empty())
            return {};
        spoil(tiles[0]);
        SetField(shared, kCourtyardFloor, "m_NavMeshTiles", TilesValue(shared, tiles));
        WriteDataFile("sharedassets0.assets", shared);
        return RunToItsEnd("-batchmode -nolog");
    }

    void ExpectRefusedFloor(void (*spoil)(dynamic_array<uint8_t>& blob), const char* error)
    {
        const RunResult result = RunWithSpoiledFloor(spoil);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(error), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Path from bench to gate: 2, 0 corners\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Edge nearest the bench at none\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Ray from bench to gate clear\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
    }
};

TEST_F(PlayerNavigationTest, TheSurveyorFindsAStraightPathFromTheBenchToTheGate)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The bench and the gate see each other over the open floor: the path is its two end points.
    EXPECT_NE(result.output.find("Path from bench to gate: 0, 2 corners\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("NavMesh"), std::string::npos) << result.output;

    // The edge nearest the bench and the ray from the bench to the gate, as the floor the data writer bakes has them.
    const rapidjson::Document scene = ReadSampleDescription("level0");
    const NativeSurface floor(ReadSampleDescription("sharedassets0.assets"), kCourtyardFloor);
    const Vector3f bench = ScenePosition(scene, "Bench");
    const Vector3f gate = ScenePosition(scene, "Gate");
    Vector3f position, normal;
    uint32_t mask = 0;
    const float edge = floor.ClosestEdge(bench, position, normal, mask);
    const bool blocked = floor.Raycast(bench, gate, position, normal, mask);
    const std::string edgeLine = "Edge nearest the bench at " + TwoDecimals(edge) + "\n";
    EXPECT_NE(result.output.find(edgeLine), std::string::npos) << edgeLine << result.output;
    const std::string rayLine = std::string("Ray from bench to gate ") + (blocked ? "blocked" : "clear") + "\n";
    EXPECT_NE(result.output.find(rayLine), std::string::npos) << rayLine << result.output;
}

constexpr int64_t kWalkerAgent = 17604;
constexpr const char* kWalkerArrived = "Walker arrived at (";

// The walker's arrival line: its transform stands half its world height (0.25) above the gate point on the floor.
// Where exactly it stops within its stopping distance follows the run's frame times.
void ExpectTheWalkerArrivedAtTheGate(const std::string& output)
{
    const size_t at = output.find(kWalkerArrived);
    ASSERT_NE(at, std::string::npos) << output;
    Vector3f arrived;
    ASSERT_EQ(std::sscanf(output.c_str() + at + std::strlen(kWalkerArrived), "%f, %f, %f)", &arrived.x, &arrived.y,
                          &arrived.z),
              3)
        << output;
    const NativeSurface floor(ReadSampleDescription("sharedassets0.assets"), kCourtyardFloor);
    const Vector3f gate = floor.Nearest(ScenePosition(ReadSampleDescription("level0"), "Gate"));
    EXPECT_LE(std::hypot(arrived.x - gate.x, arrived.z - gate.z), 0.1f) << output;
    EXPECT_NEAR(arrived.y, gate.y + 0.25f, 0.05f) << output;
}

TEST_F(PlayerNavigationTest, TheWalkerCrossesTheCourtyardToTheGate)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ExpectTheWalkerArrivedAtTheGate(result.output);
    EXPECT_EQ(result.output.find("NavMesh"), std::string::npos) << result.output;
}

// Bad-data row: a walker stored with a NaN speed walks at 0, never arrives, and the game ends after the hold.
TEST_F(PlayerNavigationTest, AWalkerStoredWithANaNSpeedNeverArrivesAndTheGameEnds)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    SetField(scene, kWalkerAgent, "m_Speed", rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
    WriteDataFile("level0", scene);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find(kWalkerArrived), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
}

constexpr int64_t kBarrowTransform = 23501;
constexpr const char* kBarrowPath = "Path across the barrow's yard: ";

// The corner counts of the barrow's path lines, in order; each path must be complete.
std::vector<int> BarrowPathCorners(const std::string& output)
{
    std::vector<int> corners;
    for (size_t at = output.find(kBarrowPath); at != std::string::npos; at = output.find(kBarrowPath, at + 1)) {
        int status = -1, count = -1;
        EXPECT_EQ(std::sscanf(output.c_str() + at + std::strlen(kBarrowPath), "%d, %d corners\n", &status, &count), 2);
        EXPECT_EQ(status, 0);
        corners.push_back(count);
    }
    return corners;
}

// The barrow carves its footprint out of the floor: the path across its yard goes around it two frames later, and
// straight again two frames after the barrow stops carving. The walker's route and arrival do not change.
TEST_F(PlayerNavigationTest, TheBarrowCarvesItsYardAndGivesItBack)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<int> corners = BarrowPathCorners(result.output);
    ASSERT_EQ(corners.size(), 3u) << result.output;
    EXPECT_EQ(corners[0], 2) << result.output;
    EXPECT_GT(corners[1], 2) << result.output;
    EXPECT_EQ(corners[2], 2) << result.output;
    ExpectTheWalkerArrivedAtTheGate(result.output);
}

// Bad-data row: a barrow stored with a scale that is no number has a carved shape of no number size, which touches
// no tile: the floor stays baked and the game runs to its end.
TEST_F(PlayerNavigationTest, ABarrowScaledByNoNumberCarvesNothingAndTheGameGoesOn)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    rapidjson::Value scale(rapidjson::kObjectType);
    for (const char* axis : {"x", "y", "z"})
        scale.AddMember(rapidjson::StringRef(axis), rapidjson::Value(std::numeric_limits<double>::quiet_NaN()),
                        scene.GetAllocator());
    SetField(scene, kBarrowTransform, "m_LocalScale", std::move(scale));
    WriteDataFile("level0", scene);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(BarrowPathCorners(result.output), std::vector<int>({2, 2, 2})) << result.output;
    EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
}

// Bad-data rows: the floor's first tile cut short, and a polygon that names a vertex the tile does not have. The
// floor is refused with its error, the path is invalid, no edge or wall is found and the game ends by itself.
TEST_F(PlayerNavigationTest, AFloorTileCutShortIsRefusedAndTheGameGoesOn)
{
    ExpectRefusedFloor([](dynamic_array<uint8_t>& blob) { blob.resize_uninitialized(blob.size() - 16); },
                       "Loading NavMesh tile #0 failed. Error code: 80000000\n");
}

TEST_F(PlayerNavigationTest, AFloorPolygonNamingAMissingVertexIsRefusedAndTheGameGoesOn)
{
    ExpectRefusedFloor(
        [](dynamic_array<uint8_t>& blob) {
            const auto& header = *reinterpret_cast<const NavMeshTileHeader*>(blob.data());
            auto* polys = reinterpret_cast<NavMeshPoly*>(blob.data() + sizeof(NavMeshTileHeader) +
                                                         size_t(header.vertCount) * 3 * sizeof(float));
            polys[0].verts[2] = 60000;
        },
        "Loading NavMesh tile #0 failed. Error code: 80000008\n");
}

TEST_F(PlayerNavigationTest, ScriptsSampleAndCalculatePathsOverTwoIslands)
{
    CopySampleDataWithFixtureScene(ORBEL_NAVIGATION_DATA);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const char* const lines[] = {
        "Sample on the mesh at distance 0: True True True\n",
        "Sample above the mesh at distance 0: False False 0\n",
        "New path status 2, 0 corners\n",
        "Path across the island: True, status 0, 2 corners\n",
        "Path between the islands: True, status 1, ends at x*100 200\n",
        "Path to NaN: False, status stays 1\n",
        "Corners into one element: 0, into four: 2, into none: 0\n",
        "A null path is refused: (null)\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        at = result.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << result.output;
    }
}

TEST_F(PlayerNavigationTest, ScriptsReachAgentsOffTheMeshAndAreRefusedADestroyedOne)
{
    CopySampleDataWithFixtureScene(ORBEL_NAV_AGENTS_DATA);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const char* const lines[] = {
        "Failed to create agent because it is not close enough to the NavMesh\n",
        "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.\n",
        "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.\n",
        "Stray on the mesh: False, remaining distance infinite: True, destination taken: False\n",
        "Doomed warped: True, on the mesh: True, speed is zero: True\n",
        "A destroyed agent raises NullReferenceException ''\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        at = result.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << result.output;
    }
}

// What the script's rays, closest edge and triangulation print, worked out on the fixture's islands natively.
TEST_F(PlayerNavigationTest, ScriptRaysAndTheTriangulationMatchTheNativeMesh)
{
    CopySampleDataWithFixtureScene(ORBEL_NAVIGATION_DATA);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    rapidjson::Document description;
    description.Parse(ReadFile(ORBEL_NAVIGATION_SCENE).c_str());
    const NativeSurface islands(description, 5);

    auto rayLine = [&](const char* name, const Vector3f& source, const Vector3f& target) {
        Vector3f position, normal;
        uint32_t mask = 0;
        const bool blocked = islands.Raycast(source, target, position, normal, mask);
        return std::string(name) + (blocked ? "True True" : "False False") + ", at " + Hundredths(position) +
               ", normal " + Hundredths(normal) + ", distance " + Hundredths(Magnitude(position - source)) + ", mask " +
               std::to_string(mask) + "\n";
    };
    std::vector<std::string> lines = {
        rayLine("Ray off the island: ", Vector3f(0.5f, 0, 0.5f), Vector3f(4.5f, 0, 0.75f)),
        rayLine("Ray across the island: ", Vector3f(0.25f, 0.5f, 0.5f), Vector3f(1.75f, 0.25f, 0.25f)),
    };
    EXPECT_EQ(lines[0], "Ray off the island: True True, at 200 0 59, normal -100 0 0, distance 150, mask 0\n");
    Vector3f position, normal;
    uint32_t flags = 0;
    const Vector3f probe(1.25f, 0, 0.75f);
    const float distance = islands.ClosestEdge(probe, position, normal, flags);
    lines.push_back("Edge: True True, at " + Hundredths(position) + ", normal " + Hundredths(normal) + ", distance " +
                    Hundredths(distance) + ", mask " + std::to_string(flags) + "\n");

    // Each polygon fans over vertices of its own.
    size_t vertices = 0, indices = 0, areas = 0, indexSum = 0;
    Vector3f sum;
    for (int slot = 0; slot < islands.Mesh().GetTileCapacity(); ++slot) {
        const NavMeshTile* tile = islands.Mesh().GetTile(slot);
        for (int p = 0; tile->header && p < tile->header->polyCount; ++p) {
            const NavMeshPoly& poly = tile->polys[p];
            for (int k = 0; k < poly.vertCount; ++k)
                sum = sum + GetTileVertex(*tile, poly.verts[k]);
            for (int k = 2; k < poly.vertCount; ++k)
                indexSum += 3 * vertices + size_t(2 * k - 1);
            vertices += poly.vertCount;
            indices += 3 * size_t(poly.vertCount - 2);
            areas += size_t(poly.vertCount - 2);
        }
    }
    lines.push_back("Triangulation: " + std::to_string(vertices) + " vertices summing " + Hundredths(sum) + ", " +
                    std::to_string(indices) + " indices summing " + std::to_string(indexSum) + ", " +
                    std::to_string(areas) + " areas\n");
    lines.push_back("Old triangulation: " + std::to_string(vertices) + " vertices, " + std::to_string(indices) +
                    " indices\n");
    EXPECT_EQ(vertices, 12u);
    size_t at = 0;
    for (const std::string& line : lines) {
        at = result.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << result.output;
    }
}

} // namespace player_navigation_tests
