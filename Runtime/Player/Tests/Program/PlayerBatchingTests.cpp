// Dynamic batching through the real program on the OpenGL core device, headless: the sample scene with a row of
// small cubes more. "-frameStats" logs the first frame's statistics, which count the objects drawn in dynamic
// batches; the build settings' enableDynamicBatching turns batching off.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

namespace {
constexpr int64_t kStoneMaterial = 5101;
constexpr int64_t kBarrowRenderer = 23503;
constexpr int64_t kBuildSettings = 11;
constexpr int kExtraCubes = 6;
// The sample tent's mesh renderer.
constexpr int64_t kTentRenderer = 17506;
// The stone cubes of the wall at the far end: the wall, its door and the three sheds behind it.
constexpr int64_t kWallCubeRenderers[] = {23313, 23317, 23324, 23328, 23332};

struct BatchFigures
{
    bool found = false;
    int drawCalls = 0;
    int batchedObjects = 0;
    int batches = 0;
};

BatchFigures ReadFrameStatistics(const std::string& output)
{
    static const std::regex line("Frame statistics: ([0-9]+) draw calls, ([0-9]+) objects in ([0-9]+) dynamic batches");
    std::smatch match;
    BatchFigures figures;
    if (!std::regex_search(output, match, line))
        return figures;
    figures.found = true;
    figures.drawCalls = std::stoi(match[1]);
    figures.batchedObjects = std::stoi(match[2]);
    figures.batches = std::stoi(match[3]);
    return figures;
}

class PlayerBatchingTest : public PlayerSceneTest
{
protected:
    // A cube at (x, 0.5, 6) with the sample's stone material, its objects from firstPathID on.
    static void AddCube(rapidjson::Document& scene, int64_t firstPathID, double x, int64_t mesh)
    {
        auto& allocator = scene.GetAllocator();
        AddGameObject(scene, firstPathID, "Small Cube",
                      {{4, firstPathID + 1}, {33, firstPathID + 2}, {23, firstPathID + 3}});
        rapidjson::Value position(rapidjson::kObjectType);
        position.AddMember("x", x, allocator);
        position.AddMember("y", 0.5, allocator);
        position.AddMember("z", 6.0, allocator);
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, firstPathID), allocator);
        transform.AddMember("m_LocalPosition", position, allocator);
        AddEntry(scene, firstPathID + 1, "Transform", std::move(transform));
        rapidjson::Value filter(rapidjson::kObjectType);
        filter.AddMember("m_GameObject", Reference(scene, firstPathID), allocator);
        filter.AddMember("m_Mesh", Reference(scene, mesh), allocator);
        AddEntry(scene, firstPathID + 2, "MeshFilter", std::move(filter));
        rapidjson::Value renderer(rapidjson::kObjectType);
        renderer.AddMember("m_GameObject", Reference(scene, firstPathID), allocator);
        rapidjson::Value materials(rapidjson::kArrayType);
        materials.PushBack(Reference(scene, kStoneMaterial), allocator);
        renderer.AddMember("m_Materials", materials, allocator);
        AddEntry(scene, firstPathID + 3, "MeshRenderer", std::move(renderer));
    }

    // The sample's level with the row of cubes drawing the mesh with that path ID.
    void WriteSceneWithCubes(int64_t mesh)
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        for (int i = 0; i < kExtraCubes; ++i)
            AddCube(scene, 9000 + 10 * i, -4.0 + 1.5 * i, mesh);
        WriteDataFile("level0", scene);
    }

    void WriteDynamicBatchingSetting(bool enabled)
    {
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        SetField(managers, kBuildSettings, "enableDynamicBatching", rapidjson::Value(enabled));
        WriteDataFile("globalgamemanagers", managers);
    }

    BatchFigures RunOnGLCore(const std::string& moreOptions = "")
    {
        const RunResult result = RunUntilLine("-nolog -force-glcore -frameStats " + moreOptions, kRestsInWindow);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
        const BatchFigures figures = ReadFrameStatistics(result.output);
        EXPECT_TRUE(figures.found) << result.output;
        return figures;
    }
};

TEST_F(PlayerBatchingTest, SmallCubesAreDrawnInDynamicBatchesUnlessTheBuildTurnsThemOff)
{
    CopySampleData();
    WriteSceneWithCubes(kCubeMesh);
    if (HasFatalFailure())
        return;
    const BatchFigures on = RunOnGLCore();
    // The sample's three blocks, the gate's bar, the crate and the row share one material: at least the shadow
    // casters of the row merge.
    EXPECT_GE(on.batchedObjects, kExtraCubes);
    EXPECT_GE(on.batches, 1);
    EXPECT_GT(on.batchedObjects, on.batches);

    WriteDynamicBatchingSetting(false);
    if (HasFatalFailure())
        return;
    const BatchFigures off = RunOnGLCore();
    EXPECT_EQ(off.batchedObjects, 0);
    EXPECT_EQ(off.batches, 0);
    // Each merged object is a draw of its own without batching.
    EXPECT_EQ(off.drawCalls, on.drawCalls + on.batchedObjects - on.batches);
}

// The first frame is drawn on the quality level the preferences hold when the run starts, and a run keeps the
// level it started on stored for the next (the sample's keeper puts back the level it found). Those preferences are
// the test's own: shared with other copies of the sample, a copy started while one of them had another level
// stored for a moment drew fewer shadow casters, and the figures above differed from run to run.
TEST_F(PlayerBatchingTest, TheFirstFrameFollowsTheQualityLevelStoredInTheTestsOwnPreferences)
{
    CopySampleData();
    const BatchFigures startLevel = RunOnGLCore();
    // Level 2 ("Simple") gives the sun's map one cascade where the start level gives it four: the casters that
    // merge in every cascade merge once.
    const BatchFigures simple = RunOnGLCore("-screen-quality 2");
    EXPECT_LT(simple.batches, startLevel.batches);
    EXPECT_LT(simple.drawCalls, startLevel.drawCalls);
    const BatchFigures next = RunOnGLCore();
    EXPECT_EQ(next.drawCalls, simple.drawCalls);
    EXPECT_EQ(next.batches, simple.batches);
    EXPECT_TRUE(fs::exists(ConfigHome() / "Orbel/Registry/orbel samples/courtyard.reg"));
}

// A copy of the cube whose sub-mesh claims fewer vertices than its indices reach: merged, those indices would
// address a neighbour's vertices, so the cubes are drawn one by one and the run stays clean.
TEST_F(PlayerBatchingTest, MeshesWhoseIndicesLeaveTheirSubMeshAreNeverMerged)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    constexpr int64_t kBadCube = 8800;
    for (const rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kCubeMesh) {
            rapidjson::Value fields(object["fields"], scene.GetAllocator());
            fields["m_SubMeshes"][0]["vertexCount"] = 12;
            AddEntry(scene, kBadCube, "Mesh", std::move(fields));
            break;
        }
    for (int i = 0; i < kExtraCubes; ++i)
        AddCube(scene, 9000 + 10 * i, -4.0 + 1.5 * i, kBadCube);
    // The tent, the wall's cubes and the barrow, drawn in stone too, would change which runs merge: their renderers
    // are off here, and without the scene's occlusion data the blocks are not put ahead of the other renderers.
    SetField(scene, kTentRenderer, "m_Enabled", rapidjson::Value(false));
    SetField(scene, kBarrowRenderer, "m_Enabled", rapidjson::Value(false));
    for (int64_t renderer : kWallCubeRenderers)
        SetField(scene, renderer, "m_Enabled", rapidjson::Value(false));
    RemoveFirstObjectOfClass(scene, "SceneSettings");
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const BatchFigures figures = RunOnGLCore();
    // Only the sample's own cubes (three blocks, the gate's bar and the crate) still merge, in each pass that merged
    // them with the row.
    constexpr int kSampleCubes = 5;
    EXPECT_GE(figures.batches, 1);
    EXPECT_EQ(figures.batchedObjects, kSampleCubes * figures.batches);
}
} // namespace
