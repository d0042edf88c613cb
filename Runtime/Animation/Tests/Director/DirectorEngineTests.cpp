#include "Runtime/Animation/Tests/Director/DirectorTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Tests/Engine/EngineFixture.h"

#include <map>
#include <set>

namespace {
// The director's slots as the player loop finds them, each wrapped to say that it runs.
struct SlotWrap
{
    const char* name;
    PlayerLoopCallbacks::Hook PlayerLoopCallbacks::*slot;
    PlayerLoopCallbacks::Hook original;
};

SlotWrap g_Slots[] = {
    {"DirectorPreFixedUpdate", &PlayerLoopCallbacks::DirectorPreFixedUpdate, nullptr},
    {"DirectorFixedUpdate", &PlayerLoopCallbacks::DirectorFixedUpdate, nullptr},
    {"DirectorAfterFixedBehaviours", &PlayerLoopCallbacks::DirectorAfterFixedBehaviours, nullptr},
    {"DirectorPostFixedUpdate", &PlayerLoopCallbacks::DirectorPostFixedUpdate, nullptr},
    {"DirectorUpdate", &PlayerLoopCallbacks::DirectorUpdate, nullptr},
    {"DirectorAnimationPreUpdate", &PlayerLoopCallbacks::DirectorAnimationPreUpdate, nullptr},
    {"DirectorAnimationPostUpdate", &PlayerLoopCallbacks::DirectorAnimationPostUpdate, nullptr},
    {"DirectorLateUpdate", &PlayerLoopCallbacks::DirectorLateUpdate, nullptr},
    {"DirectorPreRender", &PlayerLoopCallbacks::DirectorPreRender, nullptr},
};

template <int Index> void LoggingSlot()
{
    g_DirectorTestLog.Add(std::string("slot ") + g_Slots[Index].name);
    g_Slots[Index].original();
}

template <int... Indices> void WrapSlots(std::integer_sequence<int, Indices...>)
{
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    ((g_Slots[Indices].original = callbacks.*(g_Slots[Indices].slot),
      callbacks.*(g_Slots[Indices].slot) = &LoggingSlot<Indices>),
     ...);
}
} // namespace

// The sample game started in this process, with the director's test players registered.
class DirectorEngineTest : public PlayerEngineTest
{
protected:
    void SetUp() override
    {
        PlayerEngineTest::SetUp();
        RecordingPlayable::s_MainThread = std::this_thread::get_id();
        g_DirectorTestLog.Take();
        PlayerEngineHooks hooks;
        hooks.registerClassCallbacks = &RegisterDirectorTestClasses;
        SetPlayerEngineHooks(hooks);
    }

    void TearDown() override
    {
        for (RecordingPlayable* node : m_Nodes)
            DeleteWithLabel(node, kMemDirector);
        PlayerEngineTest::TearDown();
    }

    RecordingPlayable* LoggingNode(const char* name)
    {
        m_Nodes.push_back(RecordingPlayable::Make(name));
        m_Nodes.back()->logPasses = true;
        return m_Nodes.back();
    }

    std::vector<RecordingPlayable*> m_Nodes;
};

TEST_F(DirectorEngineTest, ThePlayerLoopRunsEachPassInTheSlotOfItsPhase)
{
    ASSERT_TRUE(StartEngine());
    ASSERT_NE(DirectorManager::Get(), nullptr);
    for (const SlotWrap& wrap : g_Slots)
        ASSERT_NE(GetPlayerLoopCallbacks().*(wrap.slot), nullptr) << wrap.name;
    WrapSlots(std::make_integer_sequence<int, std::size(g_Slots)>());

    auto* normal = static_cast<TestDirectorPlayer*>(
        ProduceObject(TestDirectorPlayer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    auto* physics = static_cast<TestDirectorPlayer*>(
        ProduceObject(TestDirectorPlayer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    physics->phase = 0;
    normal->Play(LoggingNode("normal"), nullptr);
    physics->Play(LoggingNode("physics"), nullptr);
    g_DirectorTestLog.Take();

    for (int frame = 0; frame < 8; ++frame)
        PlayerLoop(true);

    // Which slot ran each pass: the last slot named before it.
    std::map<std::string, std::set<std::string>> slotsOf;
    std::string slot;
    for (const std::string& entry : g_DirectorTestLog.Take()) {
        if (entry.rfind("slot ", 0) == 0)
            slot = entry.substr(5);
        else
            slotsOf[entry].insert(slot);
    }
    using Slots = std::set<std::string>;
    EXPECT_EQ(slotsOf["prepare normal"], Slots{"DirectorUpdate"});
    EXPECT_EQ(slotsOf["process normal"], Slots{"DirectorUpdate"});
    // The phase-0 player is prepared in the fixed steps and, like every player, processed by phase 2's job.
    EXPECT_EQ(slotsOf["prepare physics"], Slots{"DirectorAfterFixedBehaviours"});
    EXPECT_EQ(slotsOf["process physics"], Slots{"DirectorUpdate"});

    // Eight frames advance the normal player eight times; the physics player once per fixed step it prepared in.
    EXPECT_EQ(normal->GetPlaybackState()->GetFrameData().updateId, 8);
    EXPECT_EQ(m_Nodes[1]->lastUpdateId.load(), physics->GetPlaybackState()->GetFrameData().updateId);
}
