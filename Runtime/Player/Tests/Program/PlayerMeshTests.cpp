// Meshes built by a script through the real program: the sample game with one more behaviour, from an assembly
// the global managers add, that builds a quad in its Start and then asks for what a mesh refuses (3 coordinates
// for 4 vertices, an index past the vertices, 7 triangle indices, a list whose count overstates its storage, an
// object shaped like a list and a list of another element type).
// Each refusal is logged and the run goes on to the sample's own end. A second behaviour, beside a mesh filter and
// renderer showing the sample's cube, reads and sets the filter's meshes and combines into the filter's own mesh.
// And the sample's own tent: its script reads the scene's strip mesh, which stores no normals, recalculates them
// and names its blend shape, then shows it combined with its mirrored copy.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kBuilderObject = 9001;
constexpr int64_t kBuilderTransform = 9002;
constexpr int64_t kBuilderScript = 9003;
constexpr int64_t kBuilder = 9004;
constexpr int64_t kProbeFilter = 9005;
constexpr int64_t kProbeRenderer = 9006;
// The sample's stone material; the probe shows the sample's cube (kCubeMesh) in it.
constexpr int64_t kProbeMaterial = 5101;
} // namespace

class PlayerMeshTest : public PlayerSceneTest
{
protected:
    // The sample with the test scripts' assembly and one more game object carrying the named behaviour; with a
    // filter, the object also carries a mesh filter of the cube and a mesh renderer in stone.
    void MakeGameWithBehaviour(const char* className, bool withFilter)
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
        if (withFilter)
            AddGameObject(scene, kBuilderObject, className,
                          {{4, kBuilderTransform}, {33, kProbeFilter}, {23, kProbeRenderer}, {114, kBuilder}});
        else
            AddGameObject(scene, kBuilderObject, className, {{4, kBuilderTransform}, {114, kBuilder}});
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, kBuilderObject), allocator);
        AddEntry(scene, kBuilderTransform, "Transform", std::move(transform));
        if (withFilter) {
            rapidjson::Value filter(rapidjson::kObjectType);
            filter.AddMember("m_GameObject", Reference(scene, kBuilderObject), allocator);
            filter.AddMember("m_Mesh", Reference(scene, kCubeMesh), allocator);
            AddEntry(scene, kProbeFilter, "MeshFilter", std::move(filter));
            rapidjson::Value renderer(rapidjson::kObjectType);
            renderer.AddMember("m_GameObject", Reference(scene, kBuilderObject), allocator);
            rapidjson::Value materials(rapidjson::kArrayType);
            materials.PushBack(Reference(scene, kProbeMaterial), allocator);
            renderer.AddMember("m_Materials", materials, allocator);
            AddEntry(scene, kProbeRenderer, "MeshRenderer", std::move(renderer));
        }
        rapidjson::Value script(rapidjson::kObjectType);
        script.AddMember("m_Name", rapidjson::Value(className, allocator), allocator);
        script.AddMember("m_ClassName", rapidjson::Value(className, allocator), allocator);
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
    MakeGameWithBehaviour("MeshBuilder", false);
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

TEST_F(PlayerMeshTest, AFiltersMeshesAreReadAndSetAndCombiningRefusesWhatItCannotCombine)
{
    MakeGameWithBehaviour("FilterProbe", true);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const std::string& output = result.output;
    size_t at = 0;
    // In this order; the refusals of the first two combinations come before the line after them.
    for (const char* line :
         {"Filter own mesh Cube Instance, again the same True, now shared True, source kept Cube\n",
          "Filter mesh set to null: shared none\n", "Filter mesh set back: shared Cube\n",
          "Combine instance names Cube, an empty one none\n",
          "Cannot combine into a mesh that is also in the CombineInstances input: Cube Instance",
          "Combining into an input refused: 24 vertices kept\n", "Combine mesh instance 0 is null.",
          "Submesh index 7 is invalid for mesh Cube.", "Nothing to combine: 0 vertices\n",
          // The cube twice, a sub-mesh each.
          "Combined apart: 48 vertices, 72 indices\n", "Combine without instances refused: combine\n"}) {
        const size_t found = output.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << output;
        if (found != std::string::npos)
            at = found;
    }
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
    // Its mesh and the mirrored copy: 5 vertices and the strip's 4 triangles each.
    EXPECT_NE(result.output.find("Tent combined 2 instances: 10 vertices, 24 indices\n"), std::string::npos)
        << result.output;
    // No mesh access was refused (the sign's refused sprite override says "on sprite").
    EXPECT_EQ(result.output.find(" on mesh '"), std::string::npos) << result.output;
}
