#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/StateSyncFixture.h"

#include <gtest/gtest.h>

namespace network_view_tests {

using ViewLists = StateSyncTest;

TEST_F(ViewLists, ViewsSitInTheListOfTheirModeWhileEnabledAndAreFoundByID)
{
    NetworkManager* manager = MakeManager();
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, manager);
    NetworkView* off = View(manager, NetworkView::kSyncOff, NetworkViewID::SceneID(1, 0));
    NetworkView* reliable = View(manager, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(2, 0));
    const auto count = [](const NetworkViewList& list) {
        int n = 0;
        list.ForEach([&](NetworkView&) { ++n; });
        return n;
    };
    EXPECT_EQ(count(manager->GetSynchronisedViews()), 1);
    EXPECT_EQ(count(manager->GetUnsynchronisedViews()), 1);
    EXPECT_EQ(count(manager->GetAllViews()), 2);
    EXPECT_EQ(manager->FindNetworkView(NetworkViewID::SceneID(1, 0)), off);
    EXPECT_EQ(manager->FindNetworkView(NetworkViewID::SceneID(2, 0)), reliable);
    // Switching the mode later does not move the view; disabling takes it out of both look-up lists.
    off->SetStateSynchronization(NetworkView::kUnreliable);
    EXPECT_EQ(count(manager->GetSynchronisedViews()), 1);
    reliable->SetEnabled(false);
    ReportCapture capture;
    EXPECT_EQ(manager->FindNetworkView(NetworkViewID::SceneID(2, 0)), nullptr);
    EXPECT_TRUE(capture.Contains("View ID SceneID: 2 Level Prefix: 0 not found during lookup. Strange behaviour may "
                                 "occur"));
    EXPECT_EQ(count(manager->GetAllViews()), 2);
}

TEST_F(ViewLists, SceneIDsThatAreZeroOrTakenAreFixedToTheNextFreeOne)
{
    NetworkManager* manager = MakeManager();
    View(manager, NetworkView::kSyncOff, NetworkViewID::SceneID(5, 0));
    ReportCapture capture;
    NetworkView* duplicate = View(manager, NetworkView::kSyncOff, NetworkViewID::SceneID(5, 0));
    NetworkView* zero = View(manager, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(0, 0));
    NetworkView* fine = View(manager, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(3, 0));
    EXPECT_EQ(duplicate->GetViewID(), NetworkViewID::SceneID(6, 0));
    EXPECT_EQ(zero->GetViewID(), NetworkViewID::SceneID(7, 0));
    EXPECT_EQ(fine->GetViewID(), NetworkViewID::SceneID(3, 0));
    EXPECT_TRUE(capture.Contains("Fixing invalid scene view ID SceneID: 5 Level Prefix: 0"));
    EXPECT_TRUE(capture.Contains("Fixing invalid scene view ID SceneID: 0 Level Prefix: 0"));
    // A view loaded from a file takes the level prefix it is loaded under.
    manager->SetLevelPrefix(4);
    NetworkView* loaded = View(manager, NetworkView::kSyncOff, NetworkViewID::SceneID(9, 0));
    loaded->AwakeAfterLoad(3);
    EXPECT_EQ(loaded->GetViewID(), NetworkViewID::SceneID(9, 4));
}

TEST_F(ViewLists, GroupsOutsideZeroToThirtyOneAreRefusedAndTheOldGroupStays)
{
    NetworkView* view = View(MakeManager(), NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    struct Case
    {
        int32_t group;
        int32_t expected;
        bool refused;
    };
    for (const Case& c : {Case{31, 31, false}, Case{32, 31, true}, Case{-1, 31, true}, Case{0, 0, false}}) {
        ReportCapture capture;
        view->SetGroup(c.group);
        EXPECT_EQ(view->GetGroup(), c.expected) << c.group;
        EXPECT_EQ(capture.Contains("Groups must be between 0 and 31."), c.refused) << c.group;
    }
}

TEST_F(ViewLists, ScopeOfAnUnknownPlayerIsRefusedAndSlotsGrowOnDemand)
{
    StartPair();
    NetworkView* view = View(server, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    ReportCapture capture;
    EXPECT_FALSE(view->SetScope(7, false));
    EXPECT_TRUE(capture.Contains("Player index 7 not found when setting scope in network view SceneID: 1 Level "
                                 "Prefix: 0"));
    EXPECT_TRUE(view->SetScope(1, false));
    EXPECT_FALSE(view->IsInScope(0));
    // Beyond the bits a player counts as in scope.
    EXPECT_TRUE(view->IsInScope(40));
    view->SetScopeSlot(40, false);
    EXPECT_FALSE(view->IsInScope(40));
    // Slots the growth passed over stay clear until a player takes them.
    EXPECT_FALSE(view->IsInScope(39));
}

// ---- sending and receiving ----

using StateSync = StateSyncTest;

TEST_F(StateSync, ReliableViewsSendDeltasOnlyWhenSomethingChangedUnreliableOnesEveryTick)
{
    StartPair();
    NetworkView* reliable = View(server, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    NetworkView* unreliable = View(server, NetworkView::kUnreliable, NetworkViewID::SceneID(2, 0));
    View(server, NetworkView::kSyncOff, NetworkViewID::SceneID(3, 0));
    NetworkView* reliableThere = View(client, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    NetworkView* unreliableThere = View(client, NetworkView::kUnreliable, NetworkViewID::SceneID(2, 0));
    SentStates(*server);
    // First tick: initial states (reliable ordered) for both synchronised views, nothing for the third.
    server->SendStateUpdates();
    EXPECT_EQ(SentStates(*server), (std::vector<std::string>{"3", "3"}));
    // Nothing changed: only the unreliable view sends, unreliable and sequenced.
    server->SendStateUpdates();
    EXPECT_EQ(SentStates(*server), (std::vector<std::string>{"1"}));
    TransformOf(*reliable).SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(*unreliable).SetLocalPosition(Vector3f(4, 5, 6));
    server->SendStateUpdates();
    EXPECT_EQ(SentStates(*server), (std::vector<std::string>{"3", "1"}));
    Deliver([&] {
        return TransformOf(*reliableThere).GetLocalPosition() == Vector3f(1, 2, 3) &&
               TransformOf(*unreliableThere).GetLocalPosition() == Vector3f(4, 5, 6);
    });
    EXPECT_EQ(TransformOf(*reliableThere).GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(TransformOf(*unreliableThere).GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_TRUE(reliableThere->HasReceivedInitialState());
    // A change below the tolerance is no change.
    TransformOf(*reliable).SetLocalPosition(Vector3f(1, 2, 3.000001f));
    TransformOf(*unreliable).SetLocalPosition(Vector3f(4, 5, 6));
    server->SendStateUpdates();
    EXPECT_EQ(SentStates(*server), (std::vector<std::string>{"1"}));
}

TEST_F(StateSync, TheSendRateGovernsTheFrameAndZeroNeverSends)
{
    StartPair();
    View(server, NetworkView::kUnreliable, NetworkViewID::SceneID(1, 0));
    for (const float rate : {0.0f, 1.0e9f}) {
        server->SetSendRate(rate);
        SentStates(*server);
        for (int i = 0; i < 3; ++i)
            server->Update();
        EXPECT_EQ(SentStates(*server).empty(), rate == 0.0f) << rate;
    }
}

TEST_F(StateSync, NewPlayersStartWithTheInitialStateAndAReusedScopeIndexStartsAfresh)
{
    StartPair();
    NetworkView* view = View(server, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    NetworkView* there = View(client, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    const int first = server->GetPlayerList()[0].scopeIndex;
    server->SendStateUpdates();
    Deliver([&] { return there->HasReceivedInitialState(); });
    EXPECT_TRUE(view->WasInitialStateSent(first));
    EXPECT_TRUE(there->HasReceivedInitialState());
    TransformOf(*view).SetLocalPosition(Vector3f(0, 7, 0));
    server->SendStateUpdates();
    Deliver([&] { return TransformOf(*there).GetLocalPosition() == Vector3f(0, 7, 0); });
    EXPECT_EQ(TransformOf(*there).GetLocalPosition(), Vector3f(0, 7, 0));

    // The client leaves; the next one takes its scope index and gets a full state first.
    client->Disconnect(0);
    RunFrames({server}, [&] { return server->GetPlayerList().empty(); });
    ASSERT_TRUE(server->GetPlayerList().empty());
    EXPECT_TRUE(view->WasInitialStateSent(first));
    NetworkManager* second = JoinedClient(server);
    ASSERT_EQ(second->GetPeerType(), NetworkManager::kClient);
    EXPECT_EQ(server->GetPlayerList()[0].scopeIndex, first);
    EXPECT_FALSE(view->WasInitialStateSent(first));
    client = second;
    NetworkView* late = View(second, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    ReportCapture capture;
    server->SendStateUpdates();
    Deliver([&] { return late->HasReceivedInitialState(); });
    EXPECT_FALSE(capture.Contains("no initial state"));
    EXPECT_TRUE(late->HasReceivedInitialState());
    EXPECT_EQ(TransformOf(*late).GetLocalPosition(), Vector3f(0, 7, 0));
}

TEST_F(StateSync, AClientRefusesStateItMustNotTake)
{
    StartPair();
    const SystemAddress serverAddress = client->GetPlayerList()[0].address;
    NetworkView* scene = View(client, NetworkView::kReliableDeltaCompressed, NetworkViewID::SceneID(1, 0));
    // An allocated ID of the client's own batch: the client owns that view.
    const NetworkViewID ownID =
        NetworkViewID::AllocatedID(static_cast<uint32_t>(client->GetViewIDAllocator().GetBatchSize() * 1 + 1));
    ASSERT_TRUE(client->IsViewIDMine(ownID));
    NetworkView* owned = View(client, NetworkView::kUnreliable, ownID);
    SystemAddress stranger = serverAddress;
    stranger.port = static_cast<unsigned short>(stranger.port + 1);
    const auto move = [](BitStream& s) { FullTransform(s, Vector3f(9, 9, 9), true); };
    const auto plainMove = [](BitStream& s) { FullTransform(s, Vector3f(9, 9, 9), false); };
    client->SetDebugLevel(1);
    struct Case
    {
        const char* what;
        SystemAddress from;
        std::vector<uint8_t> message;
        std::string report;
        NetworkView* untouched;
    };
    const std::vector<Case> cases = {
        {"update before any initial state", serverAddress,
         StateMessage(NET_STATE_CHANGE, scene->GetViewID(), [](BitStream& s) { s.WriteBit(true); }),
         "Received state update for view ID SceneID: 1 Level Prefix: 0 but no initial state has ever been sent. "
         "Ignoring message.\n",
         scene},
        {"state of a view the client owns", serverAddress, StateMessage(NET_STATE_FULL, ownID, plainMove),
         "State update for an object this players owns has been received. Packet was ignored.", owned},
        {"state from someone other than the server", stranger, StateMessage(NET_STATE_FULL, scene->GetViewID(), move),
         "Received state update for view 'SceneID: 1 Level Prefix: 0' and ignored it because the channel 0 is "
         "disabled.",
         scene},
        {"state of a view that does not exist", serverAddress,
         StateMessage(NET_STATE_FULL, NetworkViewID::SceneID(77, 0), move),
         "Received state update for view id' SceneID: 77 Level Prefix: 0' but the NetworkView doesn't exist", scene},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        Inject(*client, c.from, c.message);
        EXPECT_TRUE(capture.Contains(c.report)) << c.what << "\n" << capture.Finish();
        EXPECT_EQ(TransformOf(*c.untouched).GetLocalPosition(), Vector3f(0, 0, 0)) << c.what;
    }
    // The same initial state from the server is taken.
    Inject(*client, serverAddress, StateMessage(NET_STATE_FULL, scene->GetViewID(), move));
    EXPECT_EQ(TransformOf(*scene).GetLocalPosition(), Vector3f(9, 9, 9));
}

TEST_F(StateSync, AnUnsupportedObservedClassIsReportedAndSendsNothing)
{
    StartPair();
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, server);
    GameObject* holder = CreateGameObject("Holder");
    TestEngineBehaviour* other = AddComponent<TestEngineBehaviour>(holder);
    View(server, NetworkView::kUnreliable, NetworkViewID::SceneID(1, 0), other);
    SentStates(*server);
    ReportCapture capture;
    server->SendStateUpdates();
    EXPECT_TRUE(capture.Contains("Network View synchronization of  ConstantForce is not supported. Pack the state "
                                 "manually from a script."));
    EXPECT_TRUE(SentStates(*server).empty());
}

TEST_F(StateSync, RigidbodiesCarryTheirThirteenFloatsThroughThePhysicsModule)
{
    StateKeepingPhysics physics;
    SetPhysicsModuleInterface(&physics);
    StartPair();
    const auto [body, remoteBody] = ObservedPair<TestRigidbody>();
    std::vector<float> state(13);
    for (int i = 0; i < 13; ++i)
        state[static_cast<size_t>(i)] = 0.5f + static_cast<float>(i);
    physics.states[body] = state;
    server->SendStateUpdates();
    Deliver([&, remote = remoteBody] { return physics.states[remote] == state; });
    EXPECT_EQ(physics.states[remoteBody], state);
    // A delta carries only the changed float; the others come from the reference.
    state[11] = -3.0f;
    physics.states[body] = state;
    server->SendStateUpdates();
    Deliver([&, remote = remoteBody] { return physics.states[remote] == state; });
    EXPECT_EQ(physics.states[remoteBody], state);
}

TEST_F(StateSync, AnimationStatesComeFromTheProviderByTheReceiversOwnCount)
{
    StateKeepingAnimations animations;
    SetAnimationStateSyncProvider(&animations);
    StartPair();
    const auto [animation, remoteAnimation] = ObservedPair<TestAnimation>();
    // 166 states: past the stack buffer, so the records come from temporary memory.
    std::vector<AnimationStateSyncRecord> states(166);
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = AnimationStateSyncRecord{static_cast<uint8_t>(i % 2), 0.25f * static_cast<float>(i), 1.0f};
    animations.states[animation] = states;
    animations.states[remoteAnimation].resize(166);
    server->SendStateUpdates();
    Deliver([&, remote = remoteAnimation] { return animations.states[remote].back().time == states.back().time; });
    const std::vector<AnimationStateSyncRecord>& got = animations.states[remoteAnimation];
    ASSERT_EQ(got.size(), 166u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].enabled, states[i].enabled) << i;
        EXPECT_EQ(got[i].time, states[i].time) << i;
        EXPECT_EQ(got[i].weight, states[i].weight) << i;
    }
    EXPECT_TRUE(ScratchSyncRecords(165).IsOnStack());
    EXPECT_FALSE(ScratchSyncRecords(166).IsOnStack());
    // Without the provider nothing is packed and nothing is applied.
    SetAnimationStateSyncProvider(nullptr);
    const int writes = animations.writes;
    server->SendStateUpdates();
    Deliver();
    EXPECT_EQ(animations.writes, writes);
}

} // namespace network_view_tests
