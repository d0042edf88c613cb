#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <thread>
#include <vector>

namespace {
class LifecycleTest : public ScriptBehaviourTest
{
protected:
    void StartLifecycle()
    {
        Start(ORBEL_LIFECYCLE_SCRIPTS_ASSEMBLY, "LifecycleScripts.dll");
        g_MonoEntryPoints.mono_add_internal_call("ScriptTests.Native::Destroy",
                                                 reinterpret_cast<const void*>(&DestroyBinding));
        g_MonoEntryPoints.mono_add_internal_call("ScriptTests.Native::DestroyImmediate",
                                                 reinterpret_cast<const void*>(&DestroyImmediateBinding));
    }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }
};
} // namespace

TEST_F(LifecycleTest, EnabledBehaviourRunsAwakeOnEnableStartThenFramesInLoopOrder)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = LoadBehaviour(*gameObject, Script("Lifecycle", "Recorder"));
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(behaviour->GetInstance()), behaviour);
    EXPECT_EQ(Calls(), "Awake;OnEnable;");

    RunFrame();
    EXPECT_EQ(Calls(), "Main;Start;FixedUpdate;Update;LateUpdate;");
    RunFrame();
    EXPECT_EQ(Calls(), "FixedUpdate;Update;LateUpdate;");
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);

    behaviour->SetEnabled(false);
    EXPECT_EQ(Calls(), "OnDisable;");
    RunFrame();
    EXPECT_EQ(Calls(), "");
    DestroyObjectWithChecks(behaviour);
    EXPECT_EQ(Calls(), "OnDestroy;");
}

TEST_F(LifecycleTest, DisabledAtLoadGetsAwakeOnlyAndStartOnceAfterEnabling)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = LoadBehaviour(*gameObject, Script("Lifecycle", "Recorder"), false);
    RunFrame();
    EXPECT_EQ(Calls(), "Awake;");

    behaviour->SetEnabled(true);
    EXPECT_EQ(Calls(), "OnEnable;");
    RunFrame();
    EXPECT_EQ(Calls(), "Main;Start;FixedUpdate;Update;LateUpdate;");

    // Disabling before the delayed start cancels it; the start still runs exactly once overall.
    GameObject* second = MakeGameObject("Second");
    MonoBehaviour* late = LoadBehaviour(*second, Script("Lifecycle", "Recorder"));
    EXPECT_EQ(Calls(), "Awake;OnEnable;");
    late->SetEnabled(false);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
    late->SetEnabled(true);
    EXPECT_EQ(m_Calls->GetCallCount(), 1u);
    late->SetEnabled(false);
    late->SetEnabled(true);
    EXPECT_EQ(Calls(), "OnDisable;OnEnable;OnDisable;OnEnable;");
    m_Calls->Update(kDelayedCallBeforeFixedSteps);
    EXPECT_EQ(Calls(), "Main;Start;");
    RunFrame();
    EXPECT_EQ(Calls(), "FixedUpdate;FixedUpdate;Update;Update;LateUpdate;LateUpdate;");
    EXPECT_TRUE(behaviour->WasStartCalled());
}

TEST_F(LifecycleTest, AwakeThatThrowsOrDestroysTheBehaviourPreventsOnEnable)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Player");
    ReportCapture capture;
    MonoBehaviour* throwing = LoadBehaviour(*gameObject, Script("Lifecycle", "ThrowingAwake"));
    const std::string log = capture.Finish();
    EXPECT_TRUE(Contains(log, "awake failed")) << log;
    EXPECT_FALSE(throwing->GetEnabled());
    EXPECT_EQ(Calls(), "Awake;");

    const int destroyedID = LoadBehaviour(*gameObject, Script("Lifecycle", "DestroyedInAwake"))->GetInstanceID();
    EXPECT_EQ(Calls(), "Awake;");
    RunFrame();
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(FindObjectInInstanceIDMap(destroyedID), nullptr);
}

TEST_F(LifecycleTest, DestroyImmediateFromOnDestroyIsRefusedWithTheBehavioursMessage)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = LoadBehaviour(*gameObject, Script("Lifecycle", "DestroyedAgain"));
    const int instanceID = behaviour->GetInstanceID();
    ReportCapture capture;
    DestroyObjectWithChecks(behaviour);
    const std::string log = capture.Finish();
    EXPECT_EQ(Calls(), "OnDestroy;");
    EXPECT_TRUE(Contains(log, "DestroyImmediate should not be called on the same game object when destroying a "
                              "MonoBehaviour"))
        << log;
    EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 1u);
}

TEST_F(LifecycleTest, MissingAndAbstractScriptsAreReportedAndNeverRun)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Hero");
    MonoScript* missing = Script("Lifecycle", "NoSuchClass");
    ReportCapture capture;
    MonoBehaviour* behaviour = LoadBehaviour(*gameObject, missing);
    behaviour->SetScript(PPtr<MonoScript>(missing));
    MonoBehaviour* abstractOne = LoadBehaviour(*gameObject, Script("Lifecycle", "AbstractScript"));
    const std::string log = capture.Finish();
    EXPECT_TRUE(Contains(log, "The referenced script on this Behaviour is missing!")) << log;
    EXPECT_TRUE(Contains(log, "The referenced script on this Behaviour (Game Object 'Hero') is missing!")) << log;
    EXPECT_TRUE(Contains(log, "The class named 'Lifecycle.AbstractScript' is abstract. The script class can't be "
                              "abstract!"))
        << log;
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(abstractOne->GetInstance(), nullptr);
    EXPECT_EQ(abstractOne->GetScriptType(), kScriptTypeAbstract);
    RunFrame();
    EXPECT_EQ(Calls(), "");
}

TEST_F(LifecycleTest, SampleStyleScriptLogsMovesItsObjectAndAsksToQuit)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Mover");
    MonoBehaviour* behaviour = LoadBehaviour(*gameObject, Script("Lifecycle", "Logger"));
    ReportCapture capture;
    RunFrame();
    RunFrame();
    const std::string log = capture.Finish();
    EXPECT_TRUE(Contains(log, "started")) << log;
    EXPECT_TRUE(m_Input->GetShouldQuit());
    const Vector3f position = gameObject->QueryTransform()->GetPosition();
    EXPECT_EQ(position.x, 2.0f);
    EXPECT_EQ(position.y, 4.0f);
    EXPECT_EQ(position.z, 6.0f);
    EXPECT_NE(behaviour->GetInstance(), nullptr);
}

// The sample game's own script, driven frame by frame as the player loop drives it: after its frame count it asks
// for the quit in batch mode, and rests in a window, where the person who closes it decides.
TEST_F(ScriptBehaviourTest, SampleMoverLogsMovesThenQuitsInBatchModeOrRestsInAWindow)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_SAMPLE_SCRIPTS_ASSEMBLY, "SampleScripts.dll");
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "batch mode" : "window");
        TestCommandLine commandLine;
        commandLine.Use(batch ? std::vector<const char*>{"-batchmode"} : std::vector<const char*>{});
        m_Input->SetShouldQuit(false);
        GameObject* gameObject = MakeGameObject("Mover");
        LoadBehaviour(*gameObject, Script("Sample", "Mover"));
        ReportCapture capture;
        int frames = 0;
        while (!m_Input->GetShouldQuit() && frames < 200) {
            RunFrame();
            ++frames;
        }
        const std::string log = capture.Finish();
        EXPECT_EQ(frames, batch ? 120 : 200);
        EXPECT_TRUE(Contains(log, "Mover started on (0.0, 0.0, 0.0)")) << log;
        EXPECT_TRUE(Contains(log, "Mover frame 30 at (3.0, 0.0, 1.5)")) << log;
        EXPECT_EQ(Contains(log, "Mover quits after 120 frames"), batch) << log;
        EXPECT_EQ(Contains(log, "Mover rests after 120 frames; close the window to quit"), !batch) << log;
        EXPECT_NEAR(gameObject->QueryTransform()->GetPosition().x, 12.0f, 1e-3f);
    }
}

TEST_F(LifecycleTest, BindingOnTheLoadingThreadConstructsThereOnlyWhenAttached)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* script = Script("Lifecycle", "Recorder");
    MonoBehaviour* attached = Produce<MonoBehaviour>();
    MonoBehaviour* unattached = Produce<MonoBehaviour>();
    std::thread loading([&] {
        AttachThreadToScripting();
        attached->SetScript(PPtr<MonoScript>(script));
        DetachThreadFromScripting();
    });
    loading.join();
    ASSERT_NE(attached->GetInstance(), nullptr);
    MonoClassField* field = g_MonoEntryPoints.mono_class_get_field_from_name(script->GetClass(), "constructed");
    int32_t constructed = 0;
    g_MonoEntryPoints.mono_field_get_value(attached->GetInstance(), field, &constructed);
    EXPECT_EQ(constructed, 1);

    ReportCapture capture;
    std::thread stranger([&] { unattached->SetScript(PPtr<MonoScript>(script)); });
    stranger.join();
    EXPECT_TRUE(capture.Contains("Thread is not attached to scripting runtime"));
    EXPECT_EQ(unattached->GetInstance(), nullptr);
    EXPECT_EQ(unattached->GetScriptCache(), script->GetScriptCache());
}

TEST_F(LifecycleTest, AReloadReleasesScriptInstancesAndCaches)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* script = Script("Lifecycle", "Recorder");
    MonoBehaviour* behaviour = LoadBehaviour(*MakeGameObject("Player"), script);
    MonoObject* instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    Calls();
    ReportCapture capture;
    m_Manager->ReloadAssemblies();
    EXPECT_TRUE(capture.Contains("Reload Assembly may not be called multiple times in the player"));
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(behaviour->GetScriptCache(), nullptr);
    EXPECT_FALSE(IsScriptingObjectAlive(instance));
    RunFrame();
    EXPECT_EQ(Calls(), "");
}
