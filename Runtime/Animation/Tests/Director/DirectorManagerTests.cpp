#include "Runtime/Animation/Tests/Director/DirectorTestSupport.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {
double g_DirectorNow = 50.0;

double DirectorTestClock()
{
    return g_DirectorNow;
}

size_t CountRecordsOf(const dynamic_array<PlayableBindingRecord>& records, const PlaybackState* state)
{
    return static_cast<size_t>(std::count_if(
        records.begin(), records.end(), [&](const PlayableBindingRecord& record) { return record.state == state; }));
}

bool Contains(const dynamic_array<PlaybackState*>& states, const PlaybackState* state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}
} // namespace

// The object model with the player's time manager, a job system of three workers and the director's manager.
class DirectorTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        RecordingPlayable::s_MainThread = std::this_thread::get_id();
        g_DirectorTestLog.Take();
        TimeManager::SetClock(&DirectorTestClock);
        PlayerObjectTest::SetUp();
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        CreateJobSystem(3);
        CreateDirectorManager();
        m_Manager = DirectorManager::Get();
        ASSERT_NE(m_Manager, nullptr);
    }

    void TearDown() override
    {
        // Players first (their states go to the removal queue), then the nodes, then the manager, which frees
        // what is queued and the pooled port blocks.
        PlayerObjectTest::TearDown();
        for (RecordingPlayable* node : m_Nodes)
            DeleteWithLabel(node, kMemDirector);
        DestroyDirectorManager();
        DestroyJobSystem();
        TimeManager::SetClock(nullptr);
    }

    void RegisterMoreClassCallbacks() override { RegisterDirectorTestClasses(); }

    RecordingPlayable* Node(const char* name, bool offMainThread = true)
    {
        m_Nodes.push_back(RecordingPlayable::Make(name, offMainThread));
        return m_Nodes.back();
    }

    TestDirectorPlayer* Player(int32_t phase = 2, int32_t timeMode = 1)
    {
        auto* player = Produce<TestDirectorPlayer>();
        player->phase = phase;
        player->timeMode = timeMode;
        return player;
    }

    // One frame as the player loop runs it: the clock moves, the frame-time update, the fixed steps with phases 0
    // and 1, then phases 2 to 6.
    void Frame(double seconds)
    {
        g_DirectorNow += seconds;
        m_Time->Update();
        m_Manager->UpdateFrameTime();
        while (m_Time->StepFixed()) {
            m_Manager->UpdateFixedTime();
            m_Manager->UpdatePhase(0);
            m_Manager->UpdatePhase(1);
        }
        for (int phase = 2; phase < kDirectorPhaseCount; ++phase)
            m_Manager->UpdatePhase(phase);
    }

    TimeManager* m_Time = nullptr;
    DirectorManager* m_Manager = nullptr;
    std::vector<RecordingPlayable*> m_Nodes;
};

TEST_F(DirectorTest, PlayingTwiceQueuesTheFirstStatesRemovalAndSchedulesTheNewOne)
{
    TestDirectorPlayer* player = Player();
    player->Stop();
    EXPECT_EQ(player->GetTime(), 0.0);
    EXPECT_EQ(player->GetPlaybackState(), nullptr);

    RecordingPlayable* root = Node("root");
    player->Play(root, nullptr);
    PlaybackState* first = player->GetPlaybackState();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(root->GetOutput(0), PlayerOutputSentinel);
    EXPECT_EQ(root->prepared.load(), 1); // the bind's own prepare pass
    EXPECT_EQ(CountRecordsOf(m_Manager->GetParallelPrepareList(2), first), 1u);
    ASSERT_EQ(m_Manager->GetJobs(2).size(), 1u);
    EXPECT_EQ(m_Manager->GetJobs(2)[0].function, &DirectorPlayerProcessJob);

    player->Play(root, nullptr);
    PlaybackState* second = player->GetPlaybackState();
    // The first state is unscheduled at the next drain, not before.
    EXPECT_TRUE(Contains(m_Manager->GetFrameTimeStates(), first));
    m_Manager->UpdatePhase(5);
    EXPECT_FALSE(Contains(m_Manager->GetFrameTimeStates(), first));
    EXPECT_TRUE(Contains(m_Manager->GetFrameTimeStates(), second));
    EXPECT_EQ(m_Manager->GetParallelPrepareList(2).size(), 1u);
    EXPECT_EQ(CountRecordsOf(m_Manager->GetParallelPrepareList(2), second), 1u);
    ASSERT_EQ(m_Manager->GetJobs(2)[0].records.size(), 1u);
    EXPECT_EQ(m_Manager->GetJobs(2)[0].records[0].state, second);
}

TEST_F(DirectorTest, DeletingAPlayerUnschedulesItsStateAtOnce)
{
    TestDirectorPlayer* player = Player();
    player->Play(Node("root"), nullptr);
    PlaybackState* state = player->GetPlaybackState();
    DeleteObject(player);
    EXPECT_FALSE(Contains(m_Manager->GetFrameTimeStates(), state));
    EXPECT_TRUE(m_Manager->GetParallelPrepareList(2).empty());
    EXPECT_TRUE(m_Manager->GetJobs(2)[0].records.empty());
    m_Manager->UpdatePhase(2); // frees the state
}

TEST_F(DirectorTest, APhaseZeroStateAdvancesByTheFixedDeltaInEveryFixedStepWhateverItsMode)
{
    TestDirectorPlayer* player = Player(0, 2);
    player->Play(Node("root"), nullptr);
    PlaybackState* state = player->GetPlaybackState();
    EXPECT_TRUE(Contains(m_Manager->GetFixedTimeStates(), state));
    EXPECT_FALSE(Contains(m_Manager->GetFrameTimeStates(), state));

    m_Time->SetFixedDeltaTime(0.02f);
    m_Manager->UpdateFrameTime(); // not this state's clock
    EXPECT_EQ(state->GetFrameData().updateId, 0);
    for (int step = 0; step < 3; ++step)
        m_Manager->UpdateFixedTime();
    EXPECT_EQ(state->GetFrameData().updateId, 3);
    EXPECT_DOUBLE_EQ(state->GetFrameData().currentTime.time, 3.0 * double(0.02f));
    EXPECT_DOUBLE_EQ(state->GetFrameData().previousTime.time, 2.0 * double(0.02f));
}

TEST_F(DirectorTest, AtTimeScaleZeroTheScaledModesStopAndTheUnscaledModeGoesOn)
{
    TestDirectorPlayer* players[4] = {Player(2, 0), Player(2, 1), Player(2, 2), Player(2, 3)};
    for (TestDirectorPlayer* player : players)
        player->Play(Node("root"), nullptr);
    // The manual mode is never scheduled.
    EXPECT_FALSE(Contains(m_Manager->GetFrameTimeStates(), players[3]->GetPlaybackState()));

    m_Time->SetTimeScale(0.0f);
    Frame(0.05); // the time manager's first frame takes its reset step
    double before[4];
    for (int mode = 0; mode < 4; ++mode)
        before[mode] = players[mode]->GetPlaybackState()->GetFrameData().currentTime.time;
    Frame(0.05);
    Frame(0.05);
    const double advanced[4] = {0.0, 0.0, 2 * 0.05, 0.0};
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        const FrameData& data = players[mode]->GetPlaybackState()->GetFrameData();
        EXPECT_NEAR(data.currentTime.time - before[mode], advanced[mode], 1e-6);
        EXPECT_EQ(data.updateId, mode == 3 ? 0 : 3);
        EXPECT_EQ(data.timeScale, 0.0f);
    }
}

TEST_F(DirectorTest, BindingANullRootReportsAndSchedulesAnEmptyState)
{
    TestDirectorPlayer* player = Player();
    ReportCapture capture;
    player->Play(nullptr, nullptr);
    EXPECT_TRUE(capture.Contains("The playable you are trying to bind is null."));
    PlaybackState* state = player->GetPlaybackState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->IsStarted());
    EXPECT_EQ(state->GetBindingCount(), 0u);
    EXPECT_TRUE(Contains(m_Manager->GetFrameTimeStates(), state));
    EXPECT_TRUE(m_Manager->GetParallelPrepareList(2).empty());
    EXPECT_TRUE(m_Manager->GetMainThreadPrepareList(2).empty());
    Frame(0.02); // an empty state advances and prepares nothing
    EXPECT_EQ(state->GetFrameData().updateId, 1);
}

TEST_F(DirectorTest, ANodeConnectedUnderABoundRootIsReportedOnceAndTheNextAdvanceClearsTheFlag)
{
    TestDirectorPlayer* player = Player();
    RecordingPlayable* root = Node("root");
    player->Play(root, nullptr);
    const FrameData& data = player->GetPlaybackState()->GetFrameData();
    m_Manager->UpdatePhase(2);
    EXPECT_EQ(player->topologyChanges.load(), 0);
    EXPECT_EQ(data.flags, 0);

    RecordingPlayable* child = Node("child");
    ASSERT_TRUE(ConnectPlayables(child, root, -1, -1));
    m_Manager->UpdatePhase(2);
    EXPECT_EQ(player->topologyChanges.load(), 1);
    EXPECT_EQ(data.flags & kFrameDataTopologyChanged, kFrameDataTopologyChanged);
    EXPECT_EQ(child->prepared.load(), 1);
    m_Manager->UpdatePhase(2);
    EXPECT_EQ(player->topologyChanges.load(), 1);

    m_Manager->UpdateFrameTime();
    EXPECT_EQ(data.flags, 0);
}

TEST_F(DirectorTest, SetTimeThenAnAdvanceMakesThePreviousTimeTheValueSet)
{
    TestDirectorPlayer* player = Player();
    player->Play(Node("root"), nullptr);
    Frame(0.02);
    const FrameData& data = player->GetPlaybackState()->GetFrameData();
    const int32_t updateId = data.updateId;
    player->SetTime(4.5);
    EXPECT_EQ(player->GetTime(), 4.5);
    EXPECT_EQ(data.updateId, updateId);
    EXPECT_NE(data.previousTime.time, 4.5);

    Frame(0.02);
    EXPECT_EQ(data.previousTime.time, 4.5);
    EXPECT_DOUBLE_EQ(data.currentTime.time, 4.5 + double(m_Time->GetDeltaTime()));
    EXPECT_EQ(data.updateId, updateId + 1);
}

TEST_F(DirectorTest, APlayFromACallbackDuringAPhaseUpdateIsScheduledAtTheNextOne)
{
    TestDirectorPlayer* caller = Player();
    TestDirectorPlayer* late = Player();
    RecordingPlayable* lateRoot = Node("late");
    // Prepared on the main thread, as a script node is.
    RecordingPlayable* scriptRoot = Node("script", false);
    scriptRoot->onPrepare = [&] {
        if (!late->GetPlaybackState())
            late->Play(lateRoot, nullptr);
    };
    caller->Play(scriptRoot, nullptr); // the bind's pass already plays the second player, outside an update
    late->Stop();
    m_Manager->UpdatePhase(2); // drains the stopped state; the callback plays again, inside the update
    PlaybackState* state = late->GetPlaybackState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(Contains(m_Manager->GetFrameTimeStates(), state));
    EXPECT_EQ(lateRoot->prepared.load(), 2); // the two binds

    m_Manager->UpdatePhase(6);
    EXPECT_TRUE(Contains(m_Manager->GetFrameTimeStates(), state));
    EXPECT_EQ(CountRecordsOf(m_Manager->GetParallelPrepareList(2), state), 1u);
    m_Manager->UpdatePhase(2);
    EXPECT_EQ(lateRoot->prepared.load(), 3);
}

TEST_F(DirectorTest, UniqueIdentifiersCountFromOne)
{
    EXPECT_EQ(m_Manager->GenerateUniqueId(), 1);
    EXPECT_EQ(m_Manager->GenerateUniqueId(), 2);
    EXPECT_EQ(m_Manager->GenerateUniqueId(), 3);
}

TEST_F(DirectorTest, AReleasedNodeUnderABoundRootLeavesAnEmptyPortAndTheWalkRunsClean)
{
    TestDirectorPlayer* player = Player();
    RecordingPlayable* root = Node("root");
    auto* middle = RecordingPlayable::Make("middle"); // released below: the manager frees it
    RecordingPlayable* leaf = Node("leaf");
    ASSERT_TRUE(ConnectPlayables(middle, root, -1, -1));
    ASSERT_TRUE(ConnectPlayables(leaf, middle, -1, -1));
    player->Play(root, nullptr);
    EXPECT_EQ(leaf->prepared.load(), 1);

    m_Manager->QueuePlayableDestroy(middle);
    m_Manager->UpdatePhase(2);
    ASSERT_EQ(root->GetInputCount(), 1u);
    EXPECT_EQ(root->GetInput(0), nullptr);
    EXPECT_EQ(leaf->GetOutput(0), nullptr);
    EXPECT_EQ(root->prepared.load(), 2);
    EXPECT_EQ(leaf->prepared.load(), 1);
    EXPECT_EQ(player->topologyChanges.load(), 1);
    EXPECT_EQ(root->processed.load(), 1);
}

TEST_F(DirectorTest, AReleasedBoundRootLeavesEveryListBeforeItIsFreed)
{
    TestDirectorPlayer* player = Player();
    auto* root = RecordingPlayable::Make("root"); // released below: the manager frees it
    player->Play(root, nullptr);
    m_Manager->QueuePlayableDestroy(root);
    m_Manager->UpdatePhase(2);
    EXPECT_TRUE(m_Manager->GetParallelPrepareList(2).empty());
    EXPECT_TRUE(m_Manager->GetJobs(2)[0].records.empty());
    Frame(0.02); // walks nothing
}

TEST_F(DirectorTest, ANodeThatMustRunOnTheMainThreadMovesItsBindingOffTheWorkers)
{
    TestDirectorPlayer* player = Player();
    RecordingPlayable* root = Node("root");
    RecordingPlayable* first = Node("first");
    ASSERT_TRUE(ConnectPlayables(first, root, -1, -1));
    player->Play(root, nullptr);
    PlaybackState* state = player->GetPlaybackState();
    EXPECT_TRUE(state->GetFrameData().allNative);
    EXPECT_EQ(CountRecordsOf(m_Manager->GetParallelPrepareList(2), state), 1u);

    // A script node under the first input, and a native node after it in walk order.
    RecordingPlayable* script = Node("script", false);
    RecordingPlayable* after = Node("after");
    ASSERT_TRUE(ConnectPlayables(script, first, -1, -1));
    ASSERT_TRUE(ConnectPlayables(after, root, -1, -1));
    m_Manager->UpdatePhase(2);
    // Every node once, the script node on the main thread.
    EXPECT_EQ(root->prepared.load(), 2);
    EXPECT_EQ(first->prepared.load(), 2);
    EXPECT_EQ(script->prepared.load(), 1);
    EXPECT_EQ(after->prepared.load(), 1);
    EXPECT_TRUE(script->preparedOnMainThread.load());
    EXPECT_EQ(player->topologyChanges.load(), 1);
    EXPECT_EQ(CountRecordsOf(m_Manager->GetParallelPrepareList(2), state), 0u);
    EXPECT_EQ(CountRecordsOf(m_Manager->GetMainThreadPrepareList(2), state), 1u);
    EXPECT_FALSE(state->GetFrameData().allNative);

    m_Manager->UpdatePhase(2);
    EXPECT_EQ(root->prepared.load(), 3);
    EXPECT_TRUE(root->preparedOnMainThread.load());
    EXPECT_EQ(script->prepared.load(), 2);
    EXPECT_EQ(player->topologyChanges.load(), 1);
}

TEST_F(DirectorTest, SeveralRecordsStoppedInOnePassAreFinishedOnceAndAllMoveToTheMainThread)
{
    std::vector<RecordingPlayable*> roots;
    std::vector<PlaybackState*> states;
    for (int i = 0; i < 40; ++i) {
        roots.push_back(Node("root"));
        TestDirectorPlayer* player = Player();
        player->Play(roots.back(), nullptr);
        states.push_back(player->GetPlaybackState());
    }
    // Script nodes under every third root, so the moves swap records that stopped and records that did not.
    std::vector<RecordingPlayable*> scripts;
    for (size_t i = 0; i < roots.size(); i += 3) {
        scripts.push_back(Node("script", false));
        ASSERT_TRUE(ConnectPlayables(scripts.back(), roots[i], -1, -1));
    }
    m_Manager->UpdatePhase(2);
    for (RecordingPlayable* root : roots)
        EXPECT_EQ(root->prepared.load(), 2);
    for (RecordingPlayable* script : scripts) {
        EXPECT_EQ(script->prepared.load(), 1);
        EXPECT_TRUE(script->preparedOnMainThread.load());
    }
    for (size_t i = 0; i < states.size(); ++i) {
        const bool stopped = i % 3 == 0;
        EXPECT_EQ(CountRecordsOf(m_Manager->GetParallelPrepareList(2), states[i]), stopped ? 0u : 1u) << i;
        EXPECT_EQ(CountRecordsOf(m_Manager->GetMainThreadPrepareList(2), states[i]), stopped ? 1u : 0u) << i;
    }
}

TEST_F(DirectorTest, MoreStatesThanOneThreadAdvancesAreAllAdvancedByTheirMode)
{
    const size_t count = DirectorManager::kInlineAdvanceLimit + 3;
    std::vector<PlaybackState*> states;
    for (size_t i = 0; i < count; ++i) {
        TestDirectorPlayer* player = Player(2, i % 2 == 0 ? 1 : 2);
        player->Play(Node("root"), nullptr);
        states.push_back(player->GetPlaybackState());
    }
    m_Time->SetTimeScale(0.0f);
    Frame(0.05); // the time manager's first frame takes its reset step
    std::vector<double> before;
    for (PlaybackState* state : states)
        before.push_back(state->GetFrameData().currentTime.time);
    Frame(0.25);
    for (size_t i = 0; i < count; ++i) {
        const FrameData& frame = states[i]->GetFrameData();
        ASSERT_EQ(frame.updateId, 2) << i;
        ASSERT_NEAR(frame.currentTime.time - before[i], i % 2 == 0 ? 0.0 : 0.25, 1e-6) << i;
        ASSERT_EQ(frame.previousTime.time, before[i]) << i;
        ASSERT_EQ(frame.timeScale, 0.0f) << i;
    }
}

TEST_F(DirectorTest, ManyBindingsArePreparedAndProcessedOnceInTheirPhaseOnly)
{
    std::vector<RecordingPlayable*> roots;
    for (int i = 0; i < 64; ++i) {
        roots.push_back(Node("root"));
        Player()->Play(roots.back(), nullptr);
    }
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        m_Manager->UpdatePhase(phase);
    for (RecordingPlayable* root : roots) {
        EXPECT_EQ(root->prepared.load(), 2);
        EXPECT_EQ(root->processed.load(), 1);
    }
}

// The main-thread prepare goes along a list of each graph's nodes made ahead. It must visit what the walk by the
// pointers visits, in its order, with the weights and play states of the moment, and hash the same nodes: a hash
// of its own would report a topology change whenever one walk takes over from the other.
TEST_F(DirectorTest, TheMainThreadPrepareListWalksAsThePointersDo)
{
    // Each binding: a script root with inputs a (1) -> a1, b (0, playing) -> b1, c (0, paused) -> c1, d (0.5) ->
    // d1, where d1 has one empty port.
    struct Binding
    {
        TestDirectorPlayer* player;
        std::map<std::string, RecordingPlayable*> nodes;
    };
    std::vector<Binding> bindings(2);
    for (size_t index = 0; index < bindings.size(); ++index) {
        Binding& binding = bindings[index];
        const std::string prefix = std::to_string(index + 1);
        auto node = [&](const std::string& name, bool offMainThread = true) {
            RecordingPlayable* made = Node((prefix + name).c_str(), offMainThread);
            made->logPasses = true;
            return binding.nodes[name] = made;
        };
        RecordingPlayable* root = node("root", false);
        for (const char* name : {"a", "b", "c", "d"}) {
            ASSERT_TRUE(ConnectPlayables(node(name), root, -1, -1));
            ASSERT_TRUE(ConnectPlayables(node(std::string(name) + "1"), binding.nodes[name], -1, -1));
        }
        SetInputWeight(root, 1, 0.0f);
        SetInputWeight(root, 2, 0.0f);
        binding.nodes["c"]->SetPlayState(kPlayablePaused);
        SetInputWeight(root, 3, 0.5f);
        binding.nodes["d1"]->SetInputConnection(nullptr, -1);
        binding.player = Player();
        binding.player->Play(root, nullptr);
        ASSERT_EQ(CountRecordsOf(m_Manager->GetMainThreadPrepareList(2), binding.player->GetPlaybackState()), 1u);
    }
    const std::vector<std::string> steady = {"prepare 1root", "prepare 1a", "prepare 1a1", "prepare 1d", "prepare 1d1",
                                             "prepare 2root", "prepare 2a", "prepare 2a1", "prepare 2d", "prepare 2d1"};
    auto prepares = [] {
        std::vector<std::string> entries = g_DirectorTestLog.Take();
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::string& entry) { return entry.rfind("prepare ", 0) != 0; }),
                      entries.end());
        return entries;
    };
    auto changes = [&] {
        return std::vector<int>{bindings[0].player->topologyChanges.load(), bindings[1].player->topologyChanges.load()};
    };
    g_DirectorTestLog.Take();
    m_Manager->UpdatePhase(2);
    EXPECT_EQ(prepares(), steady);
    EXPECT_EQ(changes(), (std::vector<int>{0, 0}));

    // The last node of the first binding changes a shape but no version: the first binding's walk ends by the
    // pointers, the second walks by them all the way, and the next pass goes along new lists. No hash moves.
    int emptyings = 1;
    bindings[0].nodes["d1"]->onPrepare = [&] {
        if (emptyings-- > 0)
            DisconnectPlayableInput(bindings[0].nodes["d1"], 0);
    };
    for (int pass = 0; pass < 2; ++pass) {
        m_Manager->UpdatePhase(2);
        EXPECT_EQ(prepares(), steady);
        EXPECT_EQ(changes(), (std::vector<int>{0, 0}));
    }

    // A node connected under the root while a is prepared is walked in the same pass, after the root's inputs
    // that were there; only that binding's hash moves, once.
    RecordingPlayable* late = Node("1late");
    late->logPasses = true;
    int connections = 1;
    bindings[0].nodes["a"]->onPrepare = [&] {
        if (connections-- > 0)
            ConnectPlayables(late, bindings[0].nodes["root"], -1, -1);
    };
    std::vector<std::string> grown = steady;
    grown.insert(grown.begin() + 5, "prepare 1late");
    for (int pass = 0; pass < 2; ++pass) {
        m_Manager->UpdatePhase(2);
        EXPECT_EQ(prepares(), grown);
        EXPECT_EQ(changes(), (std::vector<int>{1, 0}));
    }

    // Weights and play states are read as the walk goes: a paused at weight 0 leaves the walk with a1, then c
    // playing at a positive weight joins it.
    SetInputWeight(bindings[1].nodes["root"], 0, 0.0f);
    bindings[1].nodes["a"]->SetPlayState(kPlayablePaused);
    m_Manager->UpdatePhase(2);
    std::vector<std::string> expected = grown;
    expected.erase(expected.begin() + 7, expected.begin() + 9);
    EXPECT_EQ(prepares(), expected);
    EXPECT_EQ(changes(), (std::vector<int>{1, 1}));

    SetInputWeight(bindings[1].nodes["root"], 2, 0.25f);
    bindings[1].nodes["c"]->SetPlayState(kPlayablePlaying);
    m_Manager->UpdatePhase(2);
    expected.insert(expected.begin() + 7, {"prepare 2c", "prepare 2c1"});
    EXPECT_EQ(prepares(), expected);
    EXPECT_EQ(changes(), (std::vector<int>{1, 2}));
}

TEST(DirectorPlayerClass, IsAnAbstractBehaviourNamedDirectorPlayer)
{
    CreateClassRegistry();
    DirectorPlayer::RegisterClass();
    EXPECT_STREQ(ClassIDToName(DirectorPlayer::kClassID), "DirectorPlayer");
    EXPECT_EQ(GetSuperClassID(DirectorPlayer::kClassID), Behaviour::kClassID);
    EXPECT_EQ(ProduceObject(DirectorPlayer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default), nullptr);
    DestroyClassRegistry();
}
