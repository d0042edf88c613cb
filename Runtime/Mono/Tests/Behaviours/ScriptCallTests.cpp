#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"

#include <algorithm>
#include <thread>

namespace {
MonoObject* QueryBinding(MonoObject* self, MonoObject* type, MonoBoolean recursive, MonoBoolean single,
                         MonoBoolean includeInactive, int32_t direction)
{
    Component* component = static_cast<Component*>(ScriptingObjectGetCachedPtr(self));
    ComponentQuery query;
    query.gameObject = component->GetGameObjectPtr();
    query.type = type;
    query.recursive = recursive;
    query.singleResult = single;
    query.includeInactive = includeInactive;
    query.searchUpwards = direction;
    query.arrayTypedByRequest = true;
    return RunComponentQuery(query);
}

void InvokeBinding(MonoObject* self, MonoString* name, float time, float repeatRate)
{
    MonoBehaviourInvoke(*static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(self)), name, time, repeatRate);
}

// An operation the test finishes by hand.
class ManualOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// An argument of a test call: an object, or a value passed as the parameter's own type.
struct Arg
{
    Arg(MonoObject* value) : object(value) {}
    Arg(const char* text) : object(text ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)) : nullptr) {}
    Arg(int value) : kind(kInt), number(value) {}
    Arg(float value) : kind(kFloat), real(value) {}
    Arg(bool value) : kind(kBool), flag(value) {}
    enum Kind
    {
        kObject,
        kInt,
        kFloat,
        kBool,
    } kind = kObject;
    MonoObject* object = nullptr;
    int number = 0;
    float real = 0.0f;
    bool flag = false;
};

class ScriptCallTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        SetTimeManagerView(nullptr);
        ScriptBehaviourTest::TearDown();
    }

    void StartCalls()
    {
        Start(ORBEL_CALL_SCRIPTS_ASSEMBLY, "CallScripts.dll");
        SetTimeManagerView(&m_Clock);
        const std::pair<const char*, const void*> calls[] = {
            {"ScriptTests.Native::Destroy", reinterpret_cast<const void*>(&DestroyBinding)},
            {"ScriptTests.Native::DestroyImmediate", reinterpret_cast<const void*>(&DestroyImmediateBinding)},
            {"Calls.Hooks::Query", reinterpret_cast<const void*>(&QueryBinding)},
            {"Calls.Hooks::Invoke", reinterpret_cast<const void*>(&InvokeBinding)},
        };
        for (const auto& [name, function] : calls)
            g_MonoEntryPoints.mono_add_internal_call(name, function);
    }

    // The next frame: the clock moves on 20 ms, then the loop's passes up to LateUpdate.
    void NextFrame()
    {
        ++m_Clock.frameCount;
        m_Clock.SetAll(m_Clock.frameTime + 0.02);
        RunFrame();
    }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }

    MonoBehaviour* Behaviour(const char* name, const char* className, bool enabled = true)
    {
        return LoadBehaviour(*MakeGameObject(name), Script("Calls", className), enabled);
    }

    // The enumerator a coroutine method returns.
    MonoObject* Enumerator(MonoBehaviour& behaviour, const char* method, std::initializer_list<Arg> arguments = {})
    {
        return CallMethod(behaviour, method, arguments);
    }

    MonoObject* BoxInt(int32_t value)
    {
        return Mono().mono_value_box(Mono().mono_domain_get(), Mono().mono_get_int32_class(), &value);
    }
    MonoObject* BoxFloat(float value)
    {
        return Mono().mono_value_box(Mono().mono_domain_get(), Mono().mono_get_single_class(), &value);
    }
    MonoObject* String(const char* text) { return reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)); }

    MonoObject* CallMethod(MonoBehaviour& behaviour, const char* method, std::initializer_list<Arg> arguments)
    {
        ManagedCall call(behaviour.GetInstance(), method);
        for (const Arg& argument : arguments) {
            switch (argument.kind) {
            case Arg::kObject:
                call.AddObject(argument.object);
                break;
            case Arg::kInt:
                call.AddInt(argument.number);
                break;
            case Arg::kFloat:
                call.AddFloat(argument.real);
                break;
            case Arg::kBool:
                call.AddBoolean(argument.flag);
                break;
            }
        }
        return call.Invoke(nullptr);
    }

    std::string CallString(MonoBehaviour& behaviour, const char* method, std::initializer_list<Arg> arguments)
    {
        return ScriptingStringToStdString(reinterpret_cast<MonoString*>(CallMethod(behaviour, method, arguments)))
            .c_str();
    }

    TestClock m_Clock;
};
} // namespace

// ---- Coroutines ----

TEST_F(ScriptCallTest, NullAndUnknownYieldsResumeAfterTheNextFramesUpdateNeverInTheSameFrame)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* stepper = Behaviour("Stepper", "Stepper");
    NextFrame();
    EXPECT_EQ(Calls(), "Update1;");
    Coroutine* record = stepper->StartCoroutine(Enumerator(*stepper, "NullThenUnknown"), ScriptingMethod());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(stepper->GetCoroutines(), record);
    EXPECT_EQ(Calls(), "a;");
    // The rest of this frame's passes do not resume it.
    m_Calls->Update(kDelayedCallAfterUpdate | kDelayedCallFixedStep | kDelayedCallAfterRendering);
    EXPECT_EQ(Calls(), "");
    NextFrame();
    EXPECT_EQ(Calls(), "Update2;b2;");
    NextFrame();
    EXPECT_EQ(Calls(), "Update3;c3;");
    EXPECT_EQ(stepper->GetCoroutines(), nullptr);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(ScriptCallTest, EndOfFrameResumesAfterThatFramesRenderingAndNestedEnumeratorsContinueTheirParent)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* stepper = Behaviour("Stepper", "Stepper");
    NextFrame();
    Calls();
    EXPECT_NE(stepper->StartCoroutine(Enumerator(*stepper, "EndOfFrame"), ScriptingMethod()), nullptr);
    m_Calls->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(Calls(), "");
    m_Calls->Update(kDelayedCallAfterRendering);
    EXPECT_EQ(Calls(), "end1;");

    // The parent goes on in the same pass as its child's last step.
    EXPECT_NE(stepper->StartCoroutine(Enumerator(*stepper, "Parent"), ScriptingMethod()), nullptr);
    NextFrame();
    EXPECT_EQ(Calls(), "Update2;child;parent2;");
    EXPECT_EQ(GetLiveCoroutineCount(), 0);

    // Finished in its first step: synchronously, and the start gives null.
    EXPECT_EQ(stepper->StartCoroutine(Enumerator(*stepper, "DoneAtOnce"), ScriptingMethod()), nullptr);
    EXPECT_EQ(Calls(), "once;");
    EXPECT_EQ(stepper->StartCoroutineManaged(Enumerator(*stepper, "DoneAtOnce")), nullptr);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(ScriptCallTest, StopCoroutineByNameStopsOnlyTheOldestStartedByThatName)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* stepper = Behaviour("Stepper", "Stepper");
    NextFrame();
    EXPECT_NE(stepper->StartCoroutineByName("F", BoxInt(1)), nullptr);
    EXPECT_NE(stepper->StartCoroutineByName("F", BoxInt(2)), nullptr);
    EXPECT_NE(stepper->StartCoroutine(Enumerator(*stepper, "F", {3}), ScriptingMethod()), nullptr);
    EXPECT_EQ(Calls(), "Update1;F1;F2;F3;");
    stepper->StopCoroutineByName("F");
    NextFrame();
    EXPECT_EQ(Calls(), "Update2;F2+;F3+;");

    ReportCapture capture;
    EXPECT_EQ(stepper->StartCoroutineByName("Missing", nullptr), nullptr);
    EXPECT_TRUE(Contains(capture.Finish(), "Coroutine 'Missing' couldn't be started!"));

    // Stopping all stops the rest; the records go with their last holder.
    stepper->StartCoroutineByName("F", BoxInt(4));
    stepper->StartCoroutine(Enumerator(*stepper, "F", {5}), ScriptingMethod());
    Calls();
    stepper->StopAllCoroutines();
    NextFrame();
    EXPECT_EQ(Calls(), "Update3;");
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(ScriptCallTest, OnlyOneCoroutineMayWaitForAnotherAndADoneOneContinuesAtOnce)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* stepper = Behaviour("Stepper", "Stepper");
    NextFrame();
    MonoObject* awaited = stepper->StartCoroutineByNameManaged("F", BoxInt(1));
    ASSERT_NE(awaited, nullptr);
    stepper->StartCoroutine(Enumerator(*stepper, "WaitFor", {awaited, "first"}), ScriptingMethod());
    ReportCapture capture;
    stepper->StartCoroutine(Enumerator(*stepper, "WaitFor", {awaited, "second"}), ScriptingMethod());
    EXPECT_TRUE(Contains(capture.Finish(), "Another coroutine is already waiting for this coroutine!\nCurrently only "
                                           "one coroutine can wait for another coroutine!"));
    NextFrame();
    EXPECT_EQ(Calls(), "Update1;F1;Update2;F1+;first;");

    // Done now (kept for its managed object): a new waiter continues within its own step.
    Coroutine* record = CoroutineFromManaged(awaited);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->done);
    EXPECT_EQ(stepper->StartCoroutine(Enumerator(*stepper, "WaitFor", {awaited, "late"}), ScriptingMethod()), nullptr);
    EXPECT_EQ(Calls(), "late;");
    EXPECT_EQ(GetLiveCoroutineCount(), 1);

    // The finalizer thread only posts the release; the main thread frees the record when it drains the queue.
    std::thread finalizer([record] { Coroutine::ReleaseFromScript(record); });
    finalizer.join();
    EXPECT_EQ(GetLiveCoroutineCount(), 1);
    MainThreadCallQueue::Process();
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(ScriptCallTest, AnOperationResumesItsOneWaiterAndASecondWaiterGoesOnNextFrame)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* stepper = Behaviour("Stepper", "Stepper");
    NextFrame();
    Calls();
    ManualOperation* operation = new ManualOperation();
    MonoClass* klass = GetCommonScriptingClasses().asyncOperation;
    MonoObject* managed = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    AsyncOperation* pointer = operation;
    Mono().mono_field_set_value(managed, Mono().mono_class_get_field_from_name(klass, "m_Ptr"), &pointer);

    stepper->StartCoroutine(Enumerator(*stepper, "WaitForOperation", {managed, "first"}), ScriptingMethod());
    EXPECT_TRUE(operation->HasCompletionCallback());
    ReportCapture capture;
    stepper->StartCoroutine(Enumerator(*stepper, "WaitForOperation", {managed, "second"}), ScriptingMethod());
    EXPECT_TRUE(Contains(capture.Finish(), "This asynchronous operation is already being yielded from another "
                                           "coroutine. An asynchronous operation can only be yielded once."));
    NextFrame();
    EXPECT_EQ(Calls(), "Update2;second2;");
    operation->done = true;
    operation->InvokeCompletionCallback();
    EXPECT_EQ(Calls(), "first2;");
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    // The coroutine's hold on the operation is gone; ours is the last.
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
}

TEST_F(ScriptCallTest, InactiveObjectsRefuseCoroutinesAndDeactivationStopsThem)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* stepper = Behaviour("Sleeper", "Stepper");
    NextFrame();
    stepper->StartCoroutineByName("F", BoxInt(1));
    // An exception in Current ends only that coroutine.
    ReportCapture thrown;
    EXPECT_EQ(stepper->StartCoroutine(Enumerator(*stepper, "ThrowsInCurrent"), ScriptingMethod()), nullptr);
    EXPECT_TRUE(Contains(thrown.Finish(), "current failed"));
    Calls();
    stepper->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(stepper->GetCoroutines(), nullptr);
    ReportCapture capture;
    EXPECT_EQ(stepper->StartCoroutineManaged(Enumerator(*stepper, "F", {2})), nullptr);
    EXPECT_EQ(stepper->StartCoroutineByName("F", BoxInt(3)), nullptr);
    const std::string log = capture.Finish();
    EXPECT_TRUE(Contains(log, "Coroutine couldn't be started because the the game object 'Sleeper' is inactive!"))
        << log;
    EXPECT_TRUE(Contains(log, "Coroutine 'F' couldn't be started because the the game object 'Sleeper' is inactive!"))
        << log;
    stepper->GetGameObjectPtr()->SetActive(true);
    NextFrame();
    EXPECT_EQ(Calls(), "Update2;");
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

// ---- Messages ----

TEST_F(ScriptCallTest, SendMessageConvertsItsArgumentToTheParameterOrReportsWhyNot)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* receiver = Behaviour("Target", "Receiver");
    GameObject& target = *receiver->GetGameObjectPtr();
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* calls;
        const char* report;
    };
    const Case cases[] = {
        {"TakeFloat", BoxInt(3), "float 300;", nullptr},
        {"TakeInt", BoxFloat(2.75f), "int 2;", nullptr},
        {"TakeNothing", BoxInt(3), "nothing;", nullptr},
        {"TakeString", String("text"), "string text;", nullptr},
        // No conversion to a string: the call goes by reflection, whose failure is logged.
        {"TakeString", BoxInt(3), "", "MissingMethodException"},
        {"TakeInt", nullptr, "",
         "Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no parameters but the "
         "function requires 1."},
        {"TakeTwo", BoxInt(1), "",
         "Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with 1 parameter but the "
         "function requires 2."},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.method);
        ReportCapture capture;
        EXPECT_TRUE(SendMessageToScripts(target, entry.method, entry.argument));
        const std::string log = capture.Finish();
        EXPECT_EQ(Calls(), entry.calls);
        if (entry.report)
            EXPECT_TRUE(Contains(log, entry.report)) << log;
        else
            EXPECT_EQ(log, "");
    }
    EXPECT_FALSE(SendMessageToScripts(target, "NoSuchMethod", nullptr));
    // Static parameterless methods count for calls by name.
    EXPECT_TRUE(receiver->CallMethodByName("StaticPing"));
    EXPECT_EQ(Calls(), "StaticPing;");
}

TEST_F(ScriptCallTest, MessagesWalkTheHierarchyAndStopWhenAReceiverDestroysAtOnce)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* root = Behaviour("Root", "Receiver");
    MonoBehaviour* child = Behaviour("Child", "Receiver");
    MonoBehaviour* grandchild = Behaviour("Grandchild", "Receiver");
    child->GetGameObjectPtr()->QueryTransform()->SetParent(root->GetGameObjectPtr()->QueryTransform());
    grandchild->GetGameObjectPtr()->QueryTransform()->SetParent(child->GetGameObjectPtr()->QueryTransform());
    GameObject& rootObject = *root->GetGameObjectPtr();

    EXPECT_TRUE(BroadcastMessageToScripts(rootObject, "Ping", nullptr));
    EXPECT_EQ(Calls(), "Ping Root;Ping Child;Ping Grandchild;");
    EXPECT_TRUE(SendMessageUpwardsToScripts(*grandchild->GetGameObjectPtr(), "Ping", nullptr));
    EXPECT_EQ(Calls(), "Ping Grandchild;Ping Child;Ping Root;");

    // An inactive object receives nothing, but a broadcast still visits its (then inactive) children.
    rootObject.SetActive(false);
    EXPECT_FALSE(SendMessageToScripts(rootObject, "Ping", nullptr));
    EXPECT_FALSE(BroadcastMessageToScripts(rootObject, "Ping", nullptr));
    EXPECT_EQ(Calls(), "");
    rootObject.SetActive(true);

    // A queued destruction lets the later components and the walk go on; an immediate one ends it with true.
    MonoBehaviour* second = LoadBehaviour(*child->GetGameObjectPtr(), Script("Calls", "Receiver"));
    EXPECT_TRUE(SendMessageToScripts(*child->GetGameObjectPtr(), "DestroyLater", nullptr));
    EXPECT_EQ(Calls(), "DestroyLater;DestroyLater;");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(BroadcastMessageToScripts(rootObject, "DestroyNow", nullptr));
    EXPECT_EQ(Calls(), "DestroyNow;");
}

TEST_F(ScriptCallTest, ComponentMessagesReachScriptsThroughTheClassHandler)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* disabled = Behaviour("Disabled", "Receiver", false);
    GameObject& object = *disabled->GetGameObjectPtr();
    MessageData none;
    object.SendMessage(kOnBecameVisible, none);
    object.SendMessage(kOnPreRender, none);
    EXPECT_EQ(Calls(), "OnBecameVisible;");
    disabled->SetEnabled(true);
    object.SendMessage(kOnPreRender, none);
    EXPECT_EQ(Calls(), "OnPreRender;");

    // A script argument of the wrong class is reported and not passed.
    MonoBehaviour* stepper = Behaviour("Stepper", "Stepper");
    MessageData wrong(kMessageParameterScriptArgument, 0);
    wrong.scriptArgument = reinterpret_cast<intptr_t>(stepper->GetInstance());
    ReportCapture capture;
    object.SendMessage(kOnControllerColliderHit, wrong);
    EXPECT_TRUE(Contains(capture.Finish(), "OnControllerColliderHit couldn't be called because the expected "
                                           "parameter Receiver doesn't match Stepper."));
    EXPECT_EQ(Calls(), "");
    MessageData right(kMessageParameterScriptArgument, 0);
    right.scriptArgument = reinterpret_cast<intptr_t>(disabled->GetInstance());
    object.SendMessage(kOnControllerColliderHit, right);
    EXPECT_EQ(Calls(), "hit ;");

    // A message method that returns an enumerator runs as a coroutine.
    NextFrame();
    Calls();
    stepper->GetGameObjectPtr()->SendMessage(kOnBecameVisible, none);
    EXPECT_EQ(Calls(), "visible;");
    NextFrame();
    EXPECT_EQ(Calls(), "Update2;visible+2;");

    // Collision and trigger stay ask for their per-frame notifications.
    MonoBehaviour* stayer = Behaviour("Stayer", "Stayer");
    EXPECT_EQ(stayer->GetSupportedMessages(), 0x201u);
    EXPECT_EQ(disabled->GetSupportedMessages(), 0u);

    // Without the GUI module OnGUI is never called, and the player says so.
    ReportCapture gui;
    Behaviour("Gui", "GuiScript");
    EXPECT_TRUE(Contains(
        gui.Finish(), "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped."));

    // A quit handler may cancel the quit.
    m_Input->SetShouldQuit(true);
    object.SendMessage(kOnApplicationQuit, none);
    EXPECT_EQ(Calls(), "OnApplicationQuit;");
    EXPECT_FALSE(m_Input->GetShouldQuit());
}

// ---- Invoke ----

TEST_F(ScriptCallTest, InvokeRunsOnceOrRepeatsAndCancelsByExactName)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* invoker = Behaviour("Invoker", "Invoker");
    struct Case
    {
        float rate;
        const char* answer;
    };
    const Case rates[] = {
        {0.00001f, "OrbelException: Invoke repeat rate has to be larger than 0.00001F)"},
        {-1.0f, "OrbelException: Invoke repeat rate has to be larger than 0.00001F)"},
        {0.0f, "scheduled"},
    };
    for (const Case& entry : rates) {
        SCOPED_TRACE(entry.rate);
        EXPECT_EQ(CallString(*invoker, "TryInvoke", {"Ping", 0.0f, entry.rate}), entry.answer);
    }
    MonoString* ping = ScriptingStringFromUTF8("Ping");
    EXPECT_TRUE(MonoBehaviourIsInvoking(*invoker, ping));
    NextFrame();
    EXPECT_EQ(Calls(), "Ping;");
    EXPECT_FALSE(MonoBehaviourIsInvoking(*invoker, ping));
    EXPECT_FALSE(MonoBehaviourIsInvokingAny(*invoker));

    // Just above the minimum repeats; a cancel of "ping" leaves "Ping" alone.
    EXPECT_EQ(CallString(*invoker, "TryInvoke", {"Ping", 0.0f, 0.0001f}), "scheduled");
    MonoBehaviourCancelInvoke(*invoker, ScriptingStringFromUTF8("ping"));
    NextFrame();
    // A rate far below the frame time catches up within the frame.
    const std::string repeated = Calls();
    EXPECT_GE(std::count(repeated.begin(), repeated.end(), ';'), 2) << repeated;
    EXPECT_EQ(repeated.find("ping"), std::string::npos) << repeated;
    MonoBehaviourCancelInvoke(*invoker, ping);
    EXPECT_FALSE(MonoBehaviourIsInvokingAny(*invoker));
    NextFrame();
    EXPECT_EQ(Calls(), "");

    // Invokes are keyed by behaviour: cancelling all of one leaves the other's.
    MonoBehaviour* other = LoadBehaviour(*invoker->GetGameObjectPtr(), Script("Calls", "Invoker"));
    MonoBehaviourInvoke(*invoker, ping, 0.0f, 0.0f);
    MonoBehaviourInvoke(*other, ScriptingStringFromUTF8("ping"), 0.0f, 0.0f);
    MonoBehaviourCancelAllInvokes(*invoker);
    NextFrame();
    EXPECT_EQ(Calls(), "ping;");
}

// ---- Queries ----

TEST_F(ScriptCallTest, ComponentQueriesFollowTypeKindActiveStateAndDirection)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* querier = Behaviour("Top", "Querier");
    GameObject& top = *querier->GetGameObjectPtr();
    MonoBehaviour* derived = Behaviour("Middle", "DerivedScript");
    GameObject& middle = *derived->GetGameObjectPtr();
    MonoBehaviour* deep = Behaviour("Bottom", "DerivedScript");
    GameObject& bottom = *deep->GetGameObjectPtr();
    middle.QueryTransform()->SetParent(top.QueryTransform());
    bottom.QueryTransform()->SetParent(middle.QueryTransform());
    MonoBehaviour* bottomQuerier = LoadBehaviour(bottom, Script("Calls", "Querier"));

    struct Case
    {
        const char* type;
        bool recursive;
        bool single;
        bool includeInactive;
        int direction;
        const char* found;
    };
    const Case all[] = {
        {"Calls.BaseScript, CallScripts", true, false, false, 0, "[Middle:DerivedScript Bottom:DerivedScript ]"},
        {"Calls.IMarked, CallScripts", true, true, false, 0, "Middle:DerivedScript"},
        {"OrbelEngine.Behaviour", false, false, true, 0, "[Top:Querier ]"},
        {"OrbelEngine.Transform", true, false, false, 0, "[Top:Transform Middle:Transform Bottom:Transform ]"},
        {"OrbelEngine.Camera", true, true, true, 0, "null"},
        {nullptr, false, true, true, 0, "System.ArgumentException: Type cannot be null."},
    };
    for (const Case& entry : all) {
        SCOPED_TRACE(entry.type ? entry.type : "null");
        EXPECT_EQ(CallString(*querier, "RunWithType",
                             {entry.type, entry.recursive, entry.single, entry.includeInactive, entry.direction}),
                  entry.found);
    }
    // A child whose own flag is off hides its subtree, though its descendants are flagged active.
    middle.SetActive(false);
    EXPECT_EQ(CallString(*querier, "RunWithType", {"Calls.BaseScript, CallScripts", true, false, false, 0}), "[]");
    EXPECT_EQ(CallString(*querier, "RunWithType", {"Calls.BaseScript, CallScripts", true, false, true, 0}),
              "[Middle:DerivedScript Bottom:DerivedScript ]");
    // Upwards from an object inactive in the hierarchy: it and its inactive parent are skipped.
    EXPECT_EQ(CallString(*bottomQuerier, "RunWithType", {"Calls.Querier, CallScripts", true, true, false, 1}),
              "Top:Querier");
    EXPECT_EQ(CallString(*bottomQuerier, "RunWithType", {"Calls.Querier, CallScripts", true, true, true, 1}),
              "Bottom:Querier");
    // The fast path of an engine class.
    EXPECT_EQ(CallString(*querier, "FastPath", {"OrbelEngine.Transform"}), "Top:Transform");
}

// ---- Initialise-on-load ----

TEST_F(ScriptCallTest, StartUpMethodsRunInTheStoredOrdersOnlyForTheStartUpLoad)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    RuntimeInitializeOnLoadManager* methods = Produce<RuntimeInitializeOnLoadManager>();
    methods->m_AssemblyNames.push_back({"CallScripts.dll"});
    methods->m_NamespaceNames.push_back({"Calls"});
    for (const char* className : {"Startup", "Removed"}) {
        RuntimeInitializeClassInfo info;
        info.m_ClassName = className;
        methods->m_ClassInfos.push_back(info);
    }
    const std::pair<int, const char*> designated[] = {
        {0, "First"}, {0, "Second"}, {0, "EngineSide"}, {0, "Throws"}, {1, "Gone"}, {7, "OutsideTheClasses"},
    };
    for (const auto& [classIndex, name] : designated) {
        RuntimeInitializeMethodInfo method;
        method.m_ClassIndex = classIndex;
        method.m_MethodName = name;
        methods->m_ClassMethodInfos.push_back(method);
    }
    methods->m_BeforeOrbelMethodExecutionOrders.push_back(2);
    for (int32_t index : {4, 3, 0, 5, -1, 1})
        methods->m_BeforeMethodExecutionOrders.push_back(index);
    methods->m_AfterMethodExecutionOrders.push_back(1);
    ManagerContext::Get().SetManager(ManagerContext::kRuntimeInitializeOnLoadManager, methods);

    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    ReportCapture capture;
    events.sceneObjectsLoaded.Invoke(nullptr, nullptr, 2);
    const std::string log = capture.Finish();
    // A missing class is skipped silently, a throwing method logged, an index outside its lists reported once.
    EXPECT_EQ(Calls(), "EngineSide;Throws;First;Second;");
    EXPECT_TRUE(Contains(log, "startup failed")) << log;
    EXPECT_TRUE(Contains(log, "Skipping the runtime initialise method 5:")) << log;
    EXPECT_TRUE(Contains(log, "Skipping the runtime initialise method -1:")) << log;
    events.afterSceneObjectsLoaded.Invoke(nullptr, nullptr, 2);
    EXPECT_EQ(Calls(), "Second;");
    // Scene loads that scripts ask for (single, additive) run nothing.
    for (int mode : {0, 1}) {
        events.sceneObjectsLoaded.Invoke(nullptr, nullptr, mode);
        events.afterSceneObjectsLoaded.Invoke(nullptr, nullptr, mode);
    }
    EXPECT_EQ(Calls(), "");
}

// ---- Camera hooks ----

// The camera class and the camera area's script hooks, as the player installs them.
class ScriptCameraHookTest : public ScriptCallTest
{
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        GetCameraRenderList().Clear();
        InstallScriptCameraHooks();
    }
    void TearDown() override
    {
        ScriptCallTest::TearDown();
        RemoveScriptCameraHooks();
        GetCameraRenderList().Clear();
    }
    void RegisterExtraClasses() override { RegisterCameraClassCallbacks(); }

    Camera* AddCamera(GameObject& gameObject)
    {
        Camera* camera = Produce<Camera>();
        camera->Reset();
        gameObject.AddComponentInternal(camera);
        camera->AwakeAfterLoad(kAwakeCreatedByCode);
        return camera;
    }

    void SetLabel(MonoBehaviour& behaviour, const char* label)
    {
        MonoClassField* field = Mono().mono_class_get_field_from_name(behaviour.GetClass(), "label");
        ASSERT_NE(field, nullptr);
        Mono().mono_field_set_value(behaviour.GetInstance(), field, ScriptingStringFromUTF8(label));
    }
};

TEST_F(ScriptCameraHookTest, OnRenderImageIsAnImageFilterOfItsObjectsCameraWhileEnabled)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    GameObject& object = *MakeGameObject("Camera");
    Camera* camera = AddCamera(object);
    MonoBehaviour* filter = LoadBehaviour(object, Script("Calls", "ImageFilterScript"));
    MonoBehaviour* opaque = LoadBehaviour(object, Script("Calls", "OpaqueFilterScript"));
    const ImageFilters& filters = camera->GetRenderLoop().GetImageFilters();
    ASSERT_EQ(filters.GetFinalFilters().size(), 1u);
    ASSERT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);
    const ImageFilterEntry entry = filters.GetFinalFilters()[0];
    EXPECT_EQ(entry.owner, filter);
    EXPECT_FALSE(entry.transformsToLDR);
    // The method's attributes choose the stage and the conversion to LDR.
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].owner, opaque);
    EXPECT_TRUE(filters.GetAfterOpaqueFilters()[0].transformsToLDR);

    // The camera's call runs the pending Start first, then the script's filter with both textures.
    entry.callback(entry.owner, nullptr, nullptr);
    EXPECT_EQ(Calls(), "Start;OnRenderImage null null;");

    // Disabled, the script leaves the camera's filters; enabled again, it comes back once.
    filter->SetEnabled(false);
    EXPECT_TRUE(filters.GetFinalFilters().empty());
    filter->SetEnabled(true);
    EXPECT_EQ(filters.GetFinalFilters().size(), 1u);

    // Without a camera on its object a filter script joins nothing (and nothing fails).
    GameObject& plain = *MakeGameObject("Plain");
    LoadBehaviour(plain, Script("Calls", "ImageFilterScript"))->SetEnabled(false);
    EXPECT_EQ(filters.GetFinalFilters().size(), 1u);
}

TEST_F(ScriptCameraHookTest, OnRenderObjectRunsForEnabledScriptsOfActiveObjectsNewestFirst)
{
    REQUIRE_FRESH_RUNTIME();
    StartCalls();
    MonoBehaviour* first = Behaviour("First", "RenderObjectScript");
    MonoBehaviour* second = Behaviour("Second", "RenderObjectScript");
    SetLabel(*first, "first");
    SetLabel(*second, "second");
    CameraRenderList& list = GetCameraRenderList();
    EXPECT_EQ(list.GetRenderObjectBehaviourCount(), 2u);
    list.CallRenderObjectBehaviours();
    EXPECT_EQ(Calls(), "Start second;OnRenderObject second;Start first;OnRenderObject first;");

    first->SetEnabled(false);
    list.CallRenderObjectBehaviours();
    EXPECT_EQ(Calls(), "OnRenderObject second;");
    // Switching its object off takes the script out of the list too.
    second->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(list.GetRenderObjectBehaviourCount(), 0u);
    list.CallRenderObjectBehaviours();
    EXPECT_EQ(Calls(), "");
}
