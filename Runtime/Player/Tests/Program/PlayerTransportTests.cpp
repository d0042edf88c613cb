// The courtyard's signal post: the player's scripts open transport hosts on 127.0.0.1, connect two of them, see a
// third with another channel list refused, send ordered and fragmented messages, disconnect and shut the transport
// down before the game ends.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_transport_tests {

using PlayerTransportTest = PlayerSceneTest;

TEST_F(PlayerTransportTest, TheSignalPostConnectsIsRefusedSignalsAndDisconnects)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t at = 0;
    // In this order: the refusal is asked for once both hosts saw the connection, the signals after the refusal, the
    // disconnect once the post heard them all.
    for (const char* line :
         {"Signal Post connected: 1 and 1\n", "Signal Post refused a client with other channels (error 10)\n"}) {
        at = result.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << result.output;
    }
    const size_t closed = result.output.find("Signal Post disconnected (error 0)\n", at);
    ASSERT_NE(closed, std::string::npos) << result.output;
    for (const char* line :
         {"Signal Post received 100 of 100 in order\n", "Signal Post reassembled 2000 bytes from 4 fragments\n"}) {
        const size_t heard = result.output.find(line, at);
        ASSERT_NE(heard, std::string::npos) << line << "\n" << result.output;
        EXPECT_LT(heard, closed) << line;
    }
    EXPECT_EQ(result.output.find("Signal Post gave up waiting"), std::string::npos) << result.output;
    // Its reads start with no error set.
    EXPECT_EQ(result.output.find("Before call Receive function"), std::string::npos) << result.output;
}

} // namespace player_transport_tests
