// Lines and trails through the real program: the sample game with one more object carrying a line renderer stored
// in local space, a trail, and a behaviour (from an assembly the global managers add) that asks the line for what
// it refuses. Each refusal is logged, the stored flag is read, and the run goes on to the sample's own end, where
// the crate reports its trail.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kProbeObject = 9101;
constexpr int64_t kProbeTransform = 9102;
constexpr int64_t kProbeLine = 9103;
constexpr int64_t kProbeTrail = 9104;
constexpr int64_t kProbeScript = 9105;
constexpr int64_t kProbe = 9106;
} // namespace

class PlayerLineTrailTest : public PlayerSceneTest
{
protected:
    void MakeGameWithLineProbe()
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
        AddGameObject(scene, kProbeObject, "Line Probe",
                      {{4, kProbeTransform}, {120, kProbeLine}, {96, kProbeTrail}, {114, kProbe}});
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, kProbeObject), allocator);
        AddEntry(scene, kProbeTransform, "Transform", std::move(transform));
        rapidjson::Value line(rapidjson::kObjectType);
        line.AddMember("m_GameObject", Reference(scene, kProbeObject), allocator);
        line.AddMember("m_UseWorldSpace", false, allocator);
        AddEntry(scene, kProbeLine, "LineRenderer", std::move(line));
        rapidjson::Value trail(rapidjson::kObjectType);
        trail.AddMember("m_GameObject", Reference(scene, kProbeObject), allocator);
        AddEntry(scene, kProbeTrail, "TrailRenderer", std::move(trail));
        rapidjson::Value script(rapidjson::kObjectType);
        script.AddMember("m_Name", "LineProbe", allocator);
        script.AddMember("m_ClassName", "LineProbe", allocator);
        script.AddMember("m_Namespace", "PlayerMeshTests", allocator);
        script.AddMember("m_AssemblyName", "PlayerMeshScripts.dll", allocator);
        AddEntry(scene, kProbeScript, "MonoScript", std::move(script));
        rapidjson::Value scriptType(rapidjson::kObjectType);
        scriptType.AddMember("file", 0, allocator);
        scriptType.AddMember("localID", kProbeScript, allocator);
        const int typeIndex = static_cast<int>(scene["scriptTypes"].Size());
        scene["scriptTypes"].PushBack(scriptType, allocator);
        rapidjson::Value behaviour(rapidjson::kObjectType);
        behaviour.AddMember("m_GameObject", Reference(scene, kProbeObject), allocator);
        behaviour.AddMember("m_Enabled", 1, allocator);
        behaviour.AddMember("m_Script", Reference(scene, kProbeScript), allocator);
        behaviour.AddMember("m_Name", "", allocator);
        AddEntry(scene, kProbe, "MonoBehaviour", std::move(behaviour));
        scene["objects"][scene["objects"].Size() - 1].AddMember("scriptType", typeIndex, allocator);
        WriteDataFile("level0", scene);
    }
};

TEST_F(PlayerLineTrailTest, ScriptsDriveLinesAndTrailsAndEveryRefusalIsLoggedWhileTheGameRunsOn)
{
    MakeGameWithLineProbe();
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const std::string& output = result.output;
    std::string::size_type at = 0;
    for (const char* line :
         {"LineRenderer.SetVertexCount: Vertex count can't be set to negative value!",
          "LineRenderer.SetPosition index out of bounds!", "Null positions refused: positions is null",
          "Line world space False", "Line world space now True", "Trail time True, autodestruct True"}) {
        at = output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << output;
    }
    EXPECT_NE(output.find("Crate trail lasts 2.00 s, width 0.30 to 0.05"), std::string::npos) << output;
    EXPECT_NE(output.find("Crate landed at height 0.50"), std::string::npos) << output;
}
