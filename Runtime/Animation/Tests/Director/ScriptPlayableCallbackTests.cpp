#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Animation/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {
std::vector<Playable*> g_AnnouncedPlayables;

void AnnounceToTest(Playable* node)
{
    g_AnnouncedPlayables.push_back(node);
}

// The scripting runtime with the playable fixtures, and the hooks the director's manager installs.
class ScriptPlayableTest : public ScriptBehaviourTest
{
protected:
    void StartPlayables()
    {
        Start(ORBEL_PLAYABLE_SCRIPTS, "PlayableScripts.dll");
        m_Hooks = PlayableManagerHooks{&m_Cache, &AnnounceToTest};
        SetPlayableManagerHooks(&m_Hooks);
    }

    void TearDown() override
    {
        for (auto& node : m_Nodes) {
            node->ReleaseResources();
            EXPECT_EQ(node->GetManagedHandle(), 0u);
        }
        m_Nodes.clear();
        g_AnnouncedPlayables.clear();
        SetPlayableManagerHooks(nullptr);
        m_Cache.Clear();
        ScriptBehaviourTest::TearDown();
    }

    MonoClass* PlayableClass(const char* name)
    {
        MonoClass* klass = GameClass("PlayableTests", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }

    // A script construction, as the managed Playable's creation does it.
    Playable* MakeScripted(const char* className)
    {
        MonoObject* managed = Mono().mono_object_new(Mono().mono_domain_get(), PlayableClass(className));
        m_Nodes.push_back(std::make_unique<Playable>(managed));
        return m_Nodes.back().get();
    }

    PlayableManagerHooks m_Hooks{};
    ScriptPlayableCallbackCache m_Cache;
    std::vector<std::unique_ptr<Playable>> m_Nodes;
};

#define START_PLAYABLES()                                                                                              \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartPlayables();                                                                                                  \
    if (HasFatalFailure())                                                                                             \
    return
} // namespace

TEST_F(ScriptPlayableTest, TheCacheCountsOnlyCallbacksDeclaredBelowTheEnginesPlayable)
{
    START_PLAYABLES();
    ReportCapture capture;
    const int16_t scripted = m_Cache.GetScriptCallbackIndex(PlayableClass("Scripted"));
    EXPECT_EQ(scripted, 1);
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(PlayableClass("Silent")), -1);
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(PlayableClass("Derived")), 2);
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(PlayableClass("TimeOnly")), 3);
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(PlayableClass("WrongParameters")), -1);
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(GetCommonScriptingClasses().playable), -1);
    // Looked up once per class.
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(PlayableClass("Scripted")), scripted);
    EXPECT_EQ(m_Cache.GetScriptCallbackIndex(nullptr), -1);
    EXPECT_TRUE(capture.Contains("Script error")) << capture.Finish();

    const ScriptPlayableCallbacks* timeOnly = m_Cache.GetScriptCallbacks(3);
    ASSERT_NE(timeOnly, nullptr);
    EXPECT_TRUE(timeOnly->onSetTime && !timeOnly->prepareFrame && !timeOnly->processFrame && !timeOnly->onSetPlayState);
    EXPECT_EQ(m_Cache.GetScriptCallbacks(0), nullptr);
    EXPECT_EQ(m_Cache.GetScriptCallbacks(4), nullptr);
    EXPECT_EQ(m_Cache.GetScriptCallbacks(-1), nullptr);
}

TEST_F(ScriptPlayableTest, ScriptNodesAreCalledWithTheFrameDataAndTellTheirInputs)
{
    START_PLAYABLES();
    Playable* root = MakeScripted("Scripted");
    Playable* silent = MakeScripted("Silent");
    Playable* child = MakeScripted("Derived");
    Playable* wrong = MakeScripted("WrongParameters");
    EXPECT_EQ(g_AnnouncedPlayables, (std::vector<Playable*>{root, silent, child, wrong}));
    EXPECT_NE(root->GetManagedHandle(), 0u);
    EXPECT_FALSE(root->CanPrepareOffMainThread());
    EXPECT_TRUE(silent->CanPrepareOffMainThread());
    EXPECT_TRUE(wrong->CanPrepareOffMainThread());
    ASSERT_TRUE(ConnectPlayables(silent, root, -1, -1));
    ASSERT_TRUE(ConnectPlayables(child, silent, -1, -1));
    ASSERT_TRUE(ConnectPlayables(wrong, root, -1, -1));
    EXPECT_EQ(GetPlayableManagedObject(child), child->GetManagedObject());

    FrameData frame;
    frame.updateId = 3;
    frame.currentTime.time = 1.5;
    frame.previousTime.time = 1.25;
    frame.timeScale = 0.5f;
    uint8_t allNative = 1;
    ComputePreparePass(frame, root, &allNative);
    EXPECT_EQ(allNative, 0);
    EXPECT_EQ(CallStaticString("ScriptTests", "Record", "Take"), "prepare 3 1500 1250 500;prepare 3 1500 1250 500;");

    ComputeProcessPass(frame, root, 0, nullptr);
    EXPECT_EQ(CallStaticString("ScriptTests", "Record", "Take"), "process 3 null;process 3 null;");

    root->SetTime(2.0);
    root->SetPlayState(kPlayablePaused);
    EXPECT_EQ(child->GetPlayState(), kPlayablePaused);
    EXPECT_EQ(CallStaticString("ScriptTests", "Record", "Take"), "time 2000;time 2000;state Paused;state Paused;");
}
