#include "Platform/PeerLayer/Tests/Support/HostilePeer.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/StateSyncFixture.h"

#include <gtest/gtest.h>

namespace hostile_state_tests {

// A server over UDP with a hostile client (player 1) that sends state messages of its own making.
class HostileState : public StateSyncTest
{
protected:
    void SetUp() override
    {
        StateSyncTest::SetUp();
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
        server = MakeManager();
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, server);
        ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        const std::vector<uint8_t> join{NET_JOIN_REQUEST, 0, 0, 0, kNetworkProtocolVersion};
        ASSERT_TRUE(hostile.Join(PortOf(*server), join, NET_WELCOME, [&] { server->Update(); }));
        ASSERT_EQ(server->GetConnectionIDs(), (std::vector<int>{1}));
        // The first ID of the batch the server gave player 1, and one of the server's own.
        const uint32_t batch = static_cast<uint32_t>(server->GetViewIDAllocator().GetBatchSize());
        owned = View(server, NetworkView::kReliableDeltaCompressed, NetworkViewID::AllocatedID(batch));
        ASSERT_EQ(server->GetViewIDOwner(owned->GetViewID()), 1);
        marker = View(server, NetworkView::kUnreliable, NetworkViewID::AllocatedID(batch + 1));
        serverOwned = View(server, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    }

    // Sends the message, then a full state for the marker view; once the marker moved, the server had handled the
    // message before it.
    void SendThenMark(const std::vector<uint8_t>& message)
    {
        ASSERT_TRUE(hostile.Send(message));
        const Vector3f mark(static_cast<float>(++marks), 0, 0);
        ASSERT_TRUE(hostile.Send(
            StateMessage(NET_STATE_FULL, marker->GetViewID(), [&](BitStream& s) { FullTransform(s, mark, false); })));
        ASSERT_TRUE(hostile.WaitFor([&] { return TransformOf(*marker).GetLocalPosition() == mark; },
                                    [&] { server->Update(); }));
    }

    HostilePeer hostile;
    NetworkView* owned = nullptr;
    NetworkView* marker = nullptr;
    NetworkView* serverOwned = nullptr;
    int marks = 0;
};

TEST_F(HostileState, StateForViewsThePeerDoesNotOwnOrThatAreMissingOrCutShortIsRefused)
{
    const auto far = [](BitStream& s) { FullTransform(s, Vector3f(66, 66, 66), true); };
    // A full state cut inside its scale.
    std::vector<uint8_t> cut = StateMessage(NET_STATE_FULL, owned->GetViewID(), far);
    cut.resize(cut.size() - 6);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"a view the server owns", StateMessage(NET_STATE_FULL, serverOwned->GetViewID(), far),
         "State update for view ID SceneID: 1 Level Prefix: 0 from player 1, who does not own it, was refused"},
        {"an update of a view the server owns", StateMessage(NET_STATE_CHANGE, serverOwned->GetViewID(), far),
         "who does not own it, was refused"},
        {"a missing view", StateMessage(NET_STATE_FULL, NetworkViewID::AllocatedID(49999), far),
         "Received state update for view id' AllocatedID: 49999' but the NetworkView doesn't exist"},
        {"a cut full state of its own view", cut, ""},
        {"no view ID at all", std::vector<uint8_t>{ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, NET_STATE_FULL},
         "doesn't exist"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        SendThenMark(c.message);
        if (!c.report.empty()) {
            EXPECT_TRUE(capture.Contains(c.report)) << c.what << "\n" << capture.Finish();
        }
        EXPECT_EQ(TransformOf(*serverOwned).GetLocalPosition(), Vector3f(0, 0, 0)) << c.what;
        EXPECT_EQ(TransformOf(*owned).GetLocalPosition(), Vector3f(0, 0, 0)) << c.what;
        EXPECT_EQ(server->GetPeerType(), NetworkManager::kServer) << c.what;
    }
    // The owner's whole state is taken.
    SendThenMark(StateMessage(NET_STATE_FULL, owned->GetViewID(), far));
    EXPECT_EQ(TransformOf(*owned).GetLocalPosition(), Vector3f(66, 66, 66));
}

} // namespace hostile_state_tests
