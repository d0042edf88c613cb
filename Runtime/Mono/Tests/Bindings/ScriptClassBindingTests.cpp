#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObjectCreation.h"

namespace {
// Script components through the Object and Component bindings, with real behaviours bound to the binding
// scripts' classes.
class ScriptClassBindingTest : public ScriptBehaviourTest
{
protected:
    // The player makes the requirement tables at start-up; without them no class allows a second component.
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        CreateComponentRequirementTables();
    }
    void TearDown() override
    {
        ScriptBehaviourTest::TearDown();
        DestroyComponentRequirementTables();
    }

    void StartBindings() { Start(ORBEL_BINDING_SCRIPTS_ASSEMBLY, "ObjectBindingScripts.dll"); }

    MonoObject* Call(const char* className, const char* method, MonoObject* argument, const char* text = nullptr)
    {
        ManagedCall call(GetScriptingMethod(m_AssemblyName.c_str(), "BindingTests", className, method));
        EXPECT_TRUE(call.HasMethod()) << className << "." << method;
        call.AddObject(argument);
        if (text)
            call.AddString(text);
        return call.Invoke(nullptr);
    }
    GameObject* MakeChild(const char* name, GameObject* parent, bool activate = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(Produce<Transform>());
        gameObject->QueryTransform()->LinkToParent(parent->QueryTransform());
        gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
        if (activate)
            gameObject->Activate();
        return gameObject;
    }

    std::string Log() { return CallStaticString("BindingTests", "ScriptCalls", "TakeLog"); }
    static std::string Text(MonoObject* string)
    {
        return string ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str() : "<null>";
    }
    static Object* Native(MonoObject* wrapper) { return wrapper ? ScriptingObjectGetCachedPtr(wrapper) : nullptr; }
};
} // namespace

TEST_F(ScriptClassBindingTest, BehavioursComeBackAsTheirScriptInstanceOrNull)
{
    REQUIRE_FRESH_RUNTIME();
    StartBindings();
    GameObject* hero = MakeGameObject("Hero");
    ReportCapture capture;
    MonoBehaviour* missing = LoadBehaviour(*hero, Script("BindingTests", "NoSuchClass"));
    capture.Finish();
    MonoObject* transform = ScriptingWrapperFor(hero->QueryTransform());

    // Without a script instance there is no wrapper, whichever binding returns the behaviour.
    ASSERT_EQ(missing->GetInstance(), nullptr);
    EXPECT_EQ(ScriptingWrapperFor(missing), nullptr);
    EXPECT_EQ(Call("ScriptCalls", "FindByName", transform, "MonoBehaviour"), nullptr);
    EXPECT_EQ(Call("ScriptCalls", "FindCounter", transform), nullptr);

    MonoBehaviour* counter = LoadBehaviour(*hero, Script("BindingTests", "Counter"));
    EXPECT_EQ(Log(), "Awake:Hero;OnEnable:Hero;");
    MonoObject* found = Call("ScriptCalls", "FindCounter", transform);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, counter->GetInstance());
    EXPECT_EQ(ScriptingWrapperFor(counter), found);
    EXPECT_EQ(Call("ScriptCalls", "FindByName", transform, "Counter"), found);
    // By full class name too, as the script asset names it.
    EXPECT_EQ(Call("ScriptCalls", "FindByName", transform, "BindingTests.Counter"), found);

    EXPECT_EQ(Text(Call("ObjectCalls", "Text", found)), "Hero (BindingTests.Counter)");
    EXPECT_EQ(ObjectToString(counter), "Hero (BindingTests.Counter)");
}

TEST_F(ScriptClassBindingTest, AddComponentWithAScriptTypeAddsABoundBehaviour)
{
    REQUIRE_FRESH_RUNTIME();
    StartBindings();
    GameObject* hero = MakeGameObject("Hero");
    MonoObject* added = Call("ScriptCalls", "AddCounter", ScriptingWrapperFor(hero));
    ASSERT_NE(added, nullptr);
    Object* native = Native(added);
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(native->GetClassID(), MonoBehaviour::kClassID);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(native);
    EXPECT_EQ(behaviour->GetInstance(), added);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), hero);
    EXPECT_EQ(behaviour->GetClass(), GameClass("BindingTests", "Counter"));
    // The class had no script record: the add made one and bound the behaviour to it.
    MonoScript* script = behaviour->GetScript().Resolve();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script, m_Manager->FindScriptByClass(behaviour->GetClass()));
    EXPECT_STREQ(script->GetName(), "Counter");
    EXPECT_EQ(Log(), "Awake:Hero;OnEnable:Hero;");
    EXPECT_EQ(hero->GetComponentCount(), 2u);

    ReportCapture capture;
    EXPECT_EQ(Call("ScriptCalls", "AddAbstract", ScriptingWrapperFor(hero)), nullptr);
    const std::string log = capture.Finish();
    // Refused before anything is made: no component without an instance is left behind.
    EXPECT_TRUE(Contains(log, "Can't add script behaviour AbstractCounter. The script class can't be abstract!"))
        << log;
    EXPECT_EQ(hero->GetComponentCount(), 2u);
    EXPECT_EQ(Log(), "");
}

// The clone wakes like a loaded behaviour: enabled ones get OnEnable and their Start on the next frame, a
// disabled one only its Awake.
TEST_F(ScriptClassBindingTest, InstantiatedBehaviourKeepsItsScriptAndGetsItsLifecycle)
{
    REQUIRE_FRESH_RUNTIME();
    StartBindings();
    GameObject* hero = MakeGameObject("Hero");
    MonoBehaviour* counter = LoadBehaviour(*hero, Script("BindingTests", "Counter"));
    RunFrame();
    EXPECT_EQ(Log(), "Awake:Hero;OnEnable:Hero;Start:Hero;");

    MonoObject* clone = Call("ObjectCalls", "Clone", counter->GetInstance());
    ASSERT_NE(clone, nullptr);
    Object* native = Native(clone);
    ASSERT_NE(native, nullptr);
    ASSERT_NE(native, counter);
    ASSERT_EQ(native->GetClassID(), MonoBehaviour::kClassID);
    MonoBehaviour* copy = static_cast<MonoBehaviour*>(native);
    EXPECT_EQ(copy->GetInstance(), clone);
    EXPECT_EQ(copy->GetScript(), counter->GetScript());
    EXPECT_EQ(copy->GetClass(), counter->GetClass());
    ASSERT_NE(copy->GetGameObjectPtr(), nullptr);
    EXPECT_NE(copy->GetGameObjectPtr(), hero);
    EXPECT_STREQ(copy->GetGameObjectPtr()->GetName(), "Hero(Clone)");
    EXPECT_EQ(Log(), "Awake:Hero(Clone);OnEnable:Hero(Clone);");
    EXPECT_EQ(Text(Call("ObjectCalls", "Text", clone)), "Hero(Clone) (BindingTests.Counter)");
    RunFrame();
    EXPECT_EQ(Log(), "Start:Hero(Clone);");

    counter->SetEnabled(false);
    EXPECT_EQ(Log(), "");
    MonoObject* disabledClone = Call("ObjectCalls", "Clone", counter->GetInstance());
    ASSERT_NE(disabledClone, nullptr);
    EXPECT_FALSE(static_cast<MonoBehaviour*>(Native(disabledClone))->GetEnabled());
    RunFrame();
    EXPECT_EQ(Log(), "Awake:Hero(Clone);");
}

TEST_F(ScriptClassBindingTest, MessagesReachScriptComponentsThatHaveAManagedInstance)
{
    REQUIRE_FRESH_RUNTIME();
    StartBindings();
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeChild("Child", root);
    GameObject* grandchild = MakeChild("Grandchild", child);
    GameObject* sleeping = MakeChild("Sleeping", root, false);
    for (GameObject* gameObject : {root, child, grandchild, sleeping})
        LoadBehaviour(*gameObject, Script("BindingTests", "Receiver"));
    // A script component without a managed instance is passed over.
    ReportCapture capture;
    ASSERT_EQ(LoadBehaviour(*child, Script("BindingTests", "NoSuchClass"))->GetInstance(), nullptr);
    capture.Finish();

    auto send = [&](GameObject* target, const char* method, int kind) {
        ManagedCall call(GetScriptingMethod(m_AssemblyName.c_str(), "BindingTests", "ComponentCalls", "Send"));
        call.AddObject(ScriptingWrapperFor(target->QueryTransform()));
        call.AddString(method);
        call.AddObject(reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8("v")));
        call.AddInt(kind);
        return Text(call.Invoke(nullptr));
    };
    EXPECT_EQ(send(child, "OnPing", 0), "Child:v;");
    EXPECT_EQ(send(child, "Quiet", 0), "Child:quiet;");
    EXPECT_EQ(send(child, "Absent", 0), "");
    EXPECT_EQ(send(root, "OnPing", 1), "Root:v;Child:v;Grandchild:v;");
    EXPECT_EQ(send(grandchild, "OnPing", 2), "Grandchild:v;Child:v;Root:v;");
    EXPECT_EQ(send(sleeping, "OnPing", 0), "");
}
