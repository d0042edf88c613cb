// A second display through the program on the OpenGL core device without a window: with a second monitor given to
// the run, a script activates display 1 and draws it with a camera of its own; display 1's frame holds that
// camera's colour and display 0's frame stays the frame test's.
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kDisplayProbeObject = 23470;
constexpr int64_t kDisplayProbeTransform = 23471;
constexpr int64_t kDisplayProbeScript = 23472;
constexpr int64_t kDisplayProbeBehaviour = 23473;

class PlayerDisplayTest : public PlayerSceneTest
{
protected:
    // The sample with one more object whose script (SecondDisplay, of the frame scripts) opens display 1.
    void MakeGame()
    {
        CopySampleData();
        fs::copy_file(ORBEL_PLAYER_FRAME_SCRIPTS,
                      m_Folder / "orbel-player_Data" / "Managed" / "PlayerFrameScripts.dll");
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        ASSERT_FALSE(managers.HasParseError());
        for (rapidjson::Value& object : managers["objects"].GetArray())
            if (std::string(object["class"].GetString()) == "MonoManager")
                object["fields"]["m_AssemblyNames"].PushBack("PlayerFrameScripts.dll", managers.GetAllocator());
        WriteDataFile("globalgamemanagers", managers);
        ASSERT_FALSE(HasFatalFailure());

        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        rapidjson::Value scriptType(rapidjson::kObjectType);
        scriptType.AddMember("file", 0, allocator);
        scriptType.AddMember("localID", kDisplayProbeScript, allocator);
        const int scriptTypeIndex = static_cast<int>(scene["scriptTypes"].Size());
        scene["scriptTypes"].PushBack(scriptType, allocator);
        AddGameObject(scene, kDisplayProbeObject, "Display Probe",
                      {{4, kDisplayProbeTransform}, {114, kDisplayProbeBehaviour}});
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, kDisplayProbeObject), allocator);
        AddEntry(scene, kDisplayProbeTransform, "Transform", std::move(transform));
        rapidjson::Value script(rapidjson::kObjectType);
        script.AddMember("m_Name", "SecondDisplay", allocator);
        script.AddMember("m_ClassName", "SecondDisplay", allocator);
        script.AddMember("m_Namespace", "PlayerFrameTests", allocator);
        script.AddMember("m_AssemblyName", "PlayerFrameScripts.dll", allocator);
        AddEntry(scene, kDisplayProbeScript, "MonoScript", std::move(script));
        rapidjson::Value behaviour(rapidjson::kObjectType);
        behaviour.AddMember("m_GameObject", Reference(scene, kDisplayProbeObject), allocator);
        behaviour.AddMember("m_Enabled", 1, allocator);
        behaviour.AddMember("m_Script", Reference(scene, kDisplayProbeScript), allocator);
        behaviour.AddMember("m_Name", "", allocator);
        AddEntry(scene, kDisplayProbeBehaviour, "MonoBehaviour", std::move(behaviour));
        scene["objects"][scene["objects"].Size() - 1].AddMember("scriptType", scriptTypeIndex, allocator);
        WriteDataFile("level0", scene);
    }

    // The photographer's shot of frame 75 is display 0's frame.
    RunResult RunWithMonitors(const std::string& monitors)
    {
        return RunUntilLine("-nolog -force-glcore -courtyard-shot shot.png", "Photographer asked for", "TERM", "0.5",
                            "ORBEL_MONITORS=" + Quoted(monitors));
    }

    void ExpectDisplayZeroIsTheFrameTests(const RunResult& result)
    {
        sample_frame::Picture shot;
        ASSERT_TRUE(sample_frame::ReadPng(m_Folder / "orbel-player_Data" / "shot.png", shot)) << result.output;
        sample_frame::Picture reference;
        ASSERT_TRUE(sample_frame::ReadPng(ORBEL_SAMPLE_FRAME_REFERENCE, reference));
        sample_frame::ExpectTheReference(shot, reference);
    }
};
} // namespace

TEST_F(PlayerDisplayTest, ASecondMonitorsDisplayHoldsItsCamerasColourAndDisplayZeroStaysAsItWas)
{
    MakeGame();
    ASSERT_FALSE(HasFatalFailure());
    // The second monitor is right of the first, its output 160 x 120.
    const RunResult result = RunWithMonitors("0,0,1024,768;1024,0,160,120");
    EXPECT_NE(result.output.find("Second display: 2 displays at start"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Second display read 160 x 120: 19200 blue"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Photographer asked for shot.png in frame 75"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Failed to"), std::string::npos) << result.output;
    ExpectDisplayZeroIsTheFrameTests(result);

    // With one monitor there is no display 1: nothing opens, and the frame is the same.
    fs::remove(m_Folder / "orbel-player_Data" / "shot.png");
    const RunResult single = RunWithMonitors("0,0,1024,768");
    EXPECT_NE(single.output.find("Second display: 1 displays at start"), std::string::npos) << single.output;
    EXPECT_EQ(single.output.find("Second display read"), std::string::npos) << single.output;
    ExpectDisplayZeroIsTheFrameTests(single);
    // A list that is no list is reported and the driver's own monitor counts.
    const RunResult broken = RunWithMonitors("0,0,1024");
    EXPECT_NE(broken.output.find("ORBEL_MONITORS is not a list"), std::string::npos) << broken.output;
    EXPECT_NE(broken.output.find("Second display: 1 displays at start"), std::string::npos) << broken.output;
}
