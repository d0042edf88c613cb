// The audio settings through the real program: the sample's global managers carry an audio manager, which starts
// the kit on the null output in batch mode; at debug level 1 the kit prints its start and close lines. Stored
// settings out of range are kept within their ranges, and settings that turn audio off start nothing.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <regex>

class PlayerAudioTest : public PlayerSceneTest
{
protected:
    static constexpr int64_t kAudioManager = 4;

    RunResult RunWithAudioFields(rapidjson::Value& fields, const char* options)
    {
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        EXPECT_FALSE(managers.HasParseError());
        bool found = false;
        for (rapidjson::Value& object : managers["objects"].GetArray())
            if (object["pathID"].GetInt64() == kAudioManager) {
                object.AddMember("fields", fields, managers.GetAllocator());
                found = true;
            }
        EXPECT_TRUE(found) << "the sample has no audio manager";
        if (!m_Copied)
            CopySampleData();
        m_Copied = true;
        WriteDataFile("globalgamemanagers", managers);
        return RunWithTimeLimit(options, kTimeLimitSeconds);
    }

    bool m_Copied = false;
};

TEST_F(PlayerAudioTest, TheSampleStartsTheKitOnTheNullOutputAndClosesItAtQuit)
{
    rapidjson::Value none(rapidjson::kObjectType);
    const RunResult result = RunWithAudioFields(none, "-batchmode -nolog -fmoddebuglevel 1");
    ExpectCleanRun(result);
    const std::string& output = result.output;
    const size_t start = output.find("AudioKit: output null, 48000 Hz, 2 channels\n");
    EXPECT_NE(start, std::string::npos) << output;
    std::smatch close;
    ASSERT_TRUE(std::regex_search(output, close, std::regex("AudioKit: ([0-9]+) blocks mixed, peak [0-9]+\\.[0-9]{2}\n")))
        << output;
    EXPECT_GT(std::stoull(close[1].str()), 0u) << output;
    EXPECT_GT(static_cast<size_t>(close.position(0)), start);
    EXPECT_EQ(output.find("FMOD failed"), std::string::npos) << output;

    // Without the option the kit keeps quiet.
    const RunResult quiet = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(quiet);
    EXPECT_EQ(quiet.output.find("AudioKit:"), std::string::npos) << quiet.output;
}

TEST_F(PlayerAudioTest, StoredSettingsAreKeptWithinRangeOrTurnAudioOff)
{
    rapidjson::Document holder;
    auto& allocator = holder.GetAllocator();
    rapidjson::Value wild(rapidjson::kObjectType);
    wild.AddMember("Default Speaker Mode", 0, allocator);
    wild.AddMember("m_SampleRate", 100000, allocator);
    wild.AddMember("m_DSPBufferSize", 256, allocator);
    wild.AddMember("m_RealVoiceCount", 256, allocator);
    wild.AddMember("m_VirtualVoiceCount", 5000, allocator);
    const RunResult clamped = RunWithAudioFields(wild, "-batchmode -nolog -fmoddebuglevel 1");
    ExpectCleanRun(clamped);
    EXPECT_NE(clamped.output.find("AudioKit: output null, 96000 Hz, 1 channels\n"), std::string::npos)
        << clamped.output;

    rapidjson::Value off(rapidjson::kObjectType);
    off.AddMember("m_DisableAudio", true, allocator);
    const RunResult disabled = RunWithAudioFields(off, "-batchmode -nolog -fmoddebuglevel 1");
    ExpectCleanRun(disabled);
    EXPECT_EQ(disabled.output.find("AudioKit:"), std::string::npos) << disabled.output;
}

TEST_F(PlayerAudioTest, ListenersOfASceneRegisterWithTheKitRunning)
{
    // The sample's camera carries a listener; a second game object has one enabled and one switched off.
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    constexpr int64_t kEars = 9100;
    AddGameObject(scene, kEars, "Ears", {{4, kEars + 1}, {81, kEars + 2}, {81, kEars + 3}});
    rapidjson::Value transform(rapidjson::kObjectType);
    transform.AddMember("m_GameObject", Reference(scene, kEars), allocator);
    AddEntry(scene, kEars + 1, "Transform", std::move(transform));
    for (int enabled : {1, 0}) {
        rapidjson::Value listener(rapidjson::kObjectType);
        listener.AddMember("m_GameObject", Reference(scene, kEars), allocator);
        listener.AddMember("m_Enabled", enabled, allocator);
        AddEntry(scene, kEars + 3 - enabled, "AudioListener", std::move(listener));
    }
    WriteDataFile("level0", scene);
    ASSERT_FALSE(HasFatalFailure());
    const RunResult result = RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("AudioKit: output null, 48000 Hz, 2 channels\n"), std::string::npos)
        << result.output;
    for (const char* complaint : {"Error executing", "FMOD failed", "AudioListener"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << complaint << "\n" << result.output;
}
