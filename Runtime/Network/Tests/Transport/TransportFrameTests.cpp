// The transport's per-frame callback with an assembly that carries the managed update.
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

namespace transport_frame_tests {

class TransportFrameTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        onet::ShutdownTransport();
        ScriptBehaviourTest::TearDown();
    }

    int Updates()
    {
        ManagedCall call(
            GetScriptingMethod("OrbelEngine.Networking.dll", "OrbelEngine.Networking", "NetworkIdentity", "Updates"));
        EXPECT_TRUE(call.HasMethod());
        return call.InvokeInt(nullptr);
    }

    // One frame of the player loop's transport slot.
    static void Frame()
    {
        if (PlayerLoopCallbacks::Hook hook = GetPlayerLoopCallbacks().TransportUpdate)
            hook();
    }
};

TEST_F(TransportFrameTest, ManagedUpdateRunsOnceAFrameWhileTheLibraryLives)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_TRANSPORT_SCRIPTS, "OrbelEngine.Networking.dll");
    Frame();
    EXPECT_EQ(Updates(), 0);

    onet::GlobalConfig polled;
    polled.InitReactorModel(2);
    onet::InitTransport(&polled);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(Updates(), 3);

    onet::ShutdownTransport();
    Frame();
    onet::TransportFrameUpdate();
    EXPECT_EQ(Updates(), 3);

    // With the network thread the frame still makes the managed call.
    onet::InitTransport(nullptr);
    Frame();
    EXPECT_EQ(Updates(), 4);
}

} // namespace transport_frame_tests
