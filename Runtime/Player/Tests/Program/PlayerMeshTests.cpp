// Meshes built by a script through the real program: the sample game with one more behaviour, from an assembly
// the global managers add, that builds a quad in its Start and then asks for what a mesh refuses (3 coordinates
// for 4 vertices, an index past the vertices, 7 triangle indices, a list whose count overstates its storage, an
// object shaped like a list and a list of another element type).
// Each refusal is logged and the run goes on to the sample's own end. And the sample's own tent: its script reads
// the scene's strip mesh, which stores no normals, recalculates them and names its blend shape.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kBuilderObject = 9001;
constexpr int64_t kBuilderTransform = 9002;
constexpr int64_t kBuilderScript = 9003;
constexpr int64_t kBuilder = 9004;
} // namespace

class PlayerMeshTest : public PlayerSceneTest
{
protected:
    void MakeGameWithMeshBuilder()
    {
        CopySampleData();
        fs::copy_file(ORBEL_PLAYER_MESH_SCRIPTS, m_Folder / "orbel-player_Data" / "Managed" / "PlayerMeshScripts.dll");

        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        ASSERT_FALSE(managers.HasParseError());
        for (rapidjson::Value& object : managers["objects"].GetArray())
            if (std::string(object["class"].GetString()) == "MonoManager")
                object["fields"]["m_AssemblyNames"].PushBack("PlayerMeshScripts.dll", managers.GetAllocator());
        WriteDataFile("globalgamemanagers", managers);

        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        AddGameObject(scene, kBuilderObject, "Mesh Builder", {{4, kBuilderTransform}, {114, kBuilder}});
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, kBuilderObject), allocator);
        AddEntry(scene, kBuilderTransform, "Transform", std::move(transform));
        rapidjson::Value script(rapidjson::kObjectType);
        script.AddMember("m_Name", "MeshBuilder", allocator);
        script.AddMember("m_ClassName", "MeshBuilder", allocator);
        script.AddMember("m_Namespace", "PlayerMeshTests", allocator);
        script.AddMember("m_AssemblyName", "PlayerMeshScripts.dll", allocator);
        AddEntry(scene, kBuilderScript, "MonoScript", std::move(script));
        rapidjson::Value scriptType(rapidjson::kObjectType);
        scriptType.AddMember("file", 0, allocator);
        scriptType.AddMember("localID", kBuilderScript, allocator);
        const int typeIndex = static_cast<int>(scene["scriptTypes"].Size());
        scene["scriptTypes"].PushBack(scriptType, allocator);
        rapidjson::Value behaviour(rapidjson::kObjectType);
        behaviour.AddMember("m_GameObject", Reference(scene, kBuilderObject), allocator);
        behaviour.AddMember("m_Enabled", 1, allocator);
        behaviour.AddMember("m_Script", Reference(scene, kBuilderScript), allocator);
        behaviour.AddMember("m_Name", "", allocator);
        AddEntry(scene, kBuilder, "MonoBehaviour", std::move(behaviour));
        scene["objects"][scene["objects"].Size() - 1].AddMember("scriptType", typeIndex, allocator);
        WriteDataFile("level0", scene);
    }
};

TEST_F(PlayerMeshTest, ScriptsBuildMeshesAndEveryRefusalIsLoggedWhileTheGameRunsOn)
{
    MakeGameWithMeshBuilder();
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const std::string& output = result.output;
    const size_t built = output.find("Mesh built from a script");
    ASSERT_NE(built, std::string::npos) << output;
    for (const char* line :
         {"Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
          "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
          "VertexCount: 4",
          "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
          "Damaged list refused: The list's count (16777216) does not fit its storage",
          "Fake list refused: The argument is not a List",
          "String list refused: The list's elements are not of type Vector2", "Mesh script done"})
        EXPECT_NE(output.find(line, built), std::string::npos) << line << "\n" << output;
    // Nothing before the refusals was refused.
    EXPECT_EQ(output.substr(0, built).find("Mesh."), std::string::npos) << output;
    EXPECT_EQ(output.substr(0, built).find("Failed setting"), std::string::npos) << output;
}

TEST_F(PlayerMeshTest, TheTentReadsItsStripMeshAndItsRecalculatedApexNormal)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Four sides round the apex, in one strip of nine indices whose windows with a repeated apex give nothing; the
    // sides' normals cancel sideways at the apex.
    EXPECT_NE(result.output.find("Tent mesh 5 vertices, 4 triangles from its strip, apex normal (0.00, 1.00, 0.00), "
                                 "blend shape Open\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Not allowed to"), std::string::npos) << result.output;
}
