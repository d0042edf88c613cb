// The audio bindings through the real program: the camera's ear script reads the fountain's source and asks for
// the microphone (a batch run has nobody to allow it, so no device is listed); a fountain whose clip reference
// leads nowhere reads as having none (its script filters keep it playing), and the run stays clean.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kEarFountain = 13;
constexpr const char* kEarOptions = "-batchmode -nolog";
constexpr const char* kMicrophoneLine = "Microphone devices: 0, authorized False\n";
} // namespace

class PlayerAudioBindingTest : public PlayerSceneTest
{
};

TEST_F(PlayerAudioBindingTest, TheEarReadsTheFountainsSourceAndFindsNoMicrophoneWithoutPermission)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit(kEarOptions, kTimeLimitSeconds);
    ExpectCleanRun(result);
    const char* lines[] = {"Fountain source: playing True, clip Chime, volume 1.00\n", kMicrophoneLine};
    ExpectLinesOnceInOrder(result.output, lines);
}

TEST_F(PlayerAudioBindingTest, AFountainClipReferenceToNothingReadsAsNoClip)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    rapidjson::Value& clip = FieldsOf(scene, kEarFountain)["m_audioClip"];
    clip["m_FileID"] = 1;
    clip["m_PathID"] = 987654;
    FieldsOf(scene, kEarFountain).AddMember("m_Volume", 0.5, scene.GetAllocator());
    WriteDataFile("level0", scene);
    const RunResult result = RunWithTimeLimit(kEarOptions, kTimeLimitSeconds);
    ExpectCleanRun(result);
    const char* lines[] = {"Fountain source: playing True, clip none, volume 0.50\n", kMicrophoneLine};
    ExpectLinesOnceInOrder(result.output, lines);
}
