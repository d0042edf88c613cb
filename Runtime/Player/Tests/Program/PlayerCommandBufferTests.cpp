// Command buffers and variant collections through the real program: the sample's marker warms the stored
// collection (the lit shader's forward base variant) and records its buffer on the main camera. The frame test
// shows the buffer's cube drawn.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_command_buffer_tests {

class PlayerCommandBufferTest : public PlayerSceneTest
{
};

TEST_F(PlayerCommandBufferTest, TheMarkerWarmsItsCollectionAndRecordsItsBuffer)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // One stored variant; batch mode's null device draws nothing but the collection counts as warmed. The buffer
    // holds one mesh draw: its code word and 80 bytes of record, no property sheet.
    EXPECT_NE(result.output.find("Marker: 1 variant warmed True, buffer Marker 84 bytes\n"), std::string::npos)
        << result.output;
    // Its own copy of the stone keeps the stone's passes (forward base and add, shadow caster, light pre-pass base and
    // final; the null device keeps no deferred pass); the camera hands back the one buffer.
    EXPECT_NE(result.output.find("Marker: field of view 60, 1 camera, 5 passes, 1 buffer(s) after forward opaque\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Marker has nothing to draw"), std::string::npos) << result.output;
    // The camera follows the player settings, but the null device renders forward whatever they store; the graphics
    // settings keep the deferred shader built in and the other two records off.
    EXPECT_NE(result.output.find(std::string(kMarkerPathLine) + "\n"), std::string::npos) << result.output;
}

// Without its collection the marker records nothing and says so.
TEST_F(PlayerCommandBufferTest, AMarkerWithoutItsCollectionDrawsNothing)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    constexpr int64_t kMarker = 9201;
    SetField(scene, kMarker, "variants", Reference(scene, 0));
    WriteDataFile("level0", scene);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Marker has nothing to draw"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Marker: "), std::string::npos) << result.output;
}

} // namespace player_command_buffer_tests
