#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/CloneObject.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {
// Counts the runtime's string conversions, so a test can tell the fast narrowing from the converter.
int g_ConverterCalls = 0;
decltype(MonoEntryPoints::mono_string_to_utf8) g_RealConverter = nullptr;
char* CountingConverter(MonoString* string)
{
    ++g_ConverterCalls;
    return g_RealConverter(string);
}

class FixedClock : public TimeManagerView
{
public:
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int GetFrameCount() const override { return 0; }
};

// The runtime on a data folder with the engine assembly and the binding scripts, the object model with game
// objects, tags and delayed calls.
class ObjectBindingTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        SetTimeManagerView(&m_Clock);
        m_Delayed = Produce<DelayedCallManager>();
        ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, m_Delayed);
        m_Tags = Produce<TagManager>();
        m_Tags->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kTagManager, m_Tags);
    }

    void TearDown() override
    {
        if (g_RealConverter)
            Mono().mono_string_to_utf8 = g_RealConverter;
        SetTimeManagerView(nullptr);
        if (m_Manager)
            DeleteWithLabel(m_Manager, kMemBaseObject);
        GameObjectTest::TearDown();
    }

    void Start()
    {
        m_Data = std::make_unique<TestDataFolder>();
        fs::copy_file(ORBEL_BINDING_SCRIPTS_ASSEMBLY, m_Data->Managed() / "ObjectBindingScripts.dll");
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const char* name : {"OrbelEngine.dll", "", "ObjectBindingScripts.dll"})
            m_Manager->GetAssemblyNames().emplace_back(name);
        ReportCapture capture;
        ASSERT_EQ(m_Manager->ReloadAssemblies(), 0);
        capture.Finish();
    }

    // A static script method called with the arguments the adder gives.
    template <typename Adder> MonoObject* Call(const char* className, const char* method, Adder add)
    {
        ManagedCall call(GetScriptingMethod("ObjectBindingScripts.dll", "BindingTests", className, method));
        EXPECT_TRUE(call.HasMethod()) << className << "." << method;
        add(call);
        return call.Invoke(nullptr);
    }
    MonoObject* CallWith(const char* className, const char* method, Object* target)
    {
        return Call(className, method, [&](ManagedCall& call) { call.AddObject(ScriptingWrapperFor(target)); });
    }
    // A null text is passed as a null reference.
    MonoObject* CallWithText(const char* className, const char* method, Object* target, const char* text)
    {
        return Call(className, method, [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(target));
            call.AddObject(text ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)) : nullptr);
        });
    }
    static std::string Text(MonoObject* string)
    {
        return string ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str() : "<null>";
    }
    static bool Bool(MonoObject* boxed) { return boxed && *static_cast<uint8_t*>(Mono().mono_object_unbox(boxed)); }
    static int Int(MonoObject* boxed) { return boxed ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -99; }

    Object* Native(MonoObject* wrapper) { return ScriptingObjectGetCachedPtr(wrapper); }

    FixedClock m_Clock;
    DelayedCallManager* m_Delayed = nullptr;
    TagManager* m_Tags = nullptr;
    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
};
} // namespace

TEST_F(ObjectBindingTest, NamesHideFlagsAndTextsFollowTheConventions)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    GameObject* cube = CreateGameObject("Cube");
    Transform* transform = cube->QueryTransform();

    EXPECT_EQ(Text(CallWith("ObjectCalls", "GetName", transform)), "Cube");
    EXPECT_EQ(Text(CallWith("ObjectCalls", "Text", transform)), "Cube (OrbelEngine.Transform)");

    // Strings: a zero unit ends the text; short ASCII is narrowed here, anything else goes through the runtime.
    g_RealConverter = Mono().mono_string_to_utf8;
    Mono().mono_string_to_utf8 = &CountingConverter;
    const std::string zeroInside("ab\0c", 4);
    MonoString* withZero = ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(u"ab\0c"), 4);
    EXPECT_EQ(Text(Call("ObjectCalls", "SetName",
                        [&](ManagedCall& call) {
                            call.AddObject(ScriptingWrapperFor(cube));
                            call.AddObject(reinterpret_cast<MonoObject*>(withZero));
                        })),
              "ab");
    const struct
    {
        std::string text;
        int conversions;
    } cases[] = {{std::string(256, 'a'), 0}, {std::string(257, 'a'), 1}, {"\xC3\xA9t\xC3\xA9", 1}};
    for (const auto& c : cases) {
        g_ConverterCalls = 0;
        MonoString* managed = ScriptingStringFromUTF8(c.text.c_str());
        EXPECT_EQ(ScriptingStringArg(managed).ToUTF8().c_str(), c.text) << c.text.size();
        EXPECT_EQ(g_ConverterCalls, c.conversions) << c.text.size();
    }
    EXPECT_EQ(ScriptingStringArg(nullptr).ToUTF8(), "");
    Mono().mono_string_to_utf8 = g_RealConverter;

    // A result text the runtime rejects arrives empty, never null.
    MonoString* invalid = ScriptingStringFromUTF8WithLength("\xFF\xFE", 2);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(ScriptingStringLength(invalid), 0);

    EXPECT_FALSE(ScriptingBoolArg(0x100));
    EXPECT_FALSE(ScriptingBoolArg(static_cast<int32_t>(0xFFFFFF00u)));
    EXPECT_TRUE(ScriptingBoolArg(0x101));

    for (int flags : {0, 5, 63})
        EXPECT_EQ(Int(Call("ObjectCalls", "RoundTripHideFlags",
                           [&](ManagedCall& call) {
                               call.AddObject(ScriptingWrapperFor(cube));
                               call.AddInt(flags);
                           })),
                  flags);
    EXPECT_EQ(Int(Call("ObjectCalls", "RoundTripHideFlags",
                       [&](ManagedCall& call) {
                           call.AddObject(ScriptingWrapperFor(cube));
                           call.AddInt(64 + 2);
                       })),
              2);

    // A destroyed object: instance calls raise with an empty message, ToString gives "null".
    MonoObject* wrapper = ScriptingWrapperFor(transform);
    DestroyObjectWithChecks(cube);
    EXPECT_EQ(Text(Call("ObjectCalls", "GetName", [&](ManagedCall& call) { call.AddObject(wrapper); })),
              "NullReferenceException:");
    EXPECT_EQ(Text(Call("ObjectCalls", "Text", [&](ManagedCall& call) { call.AddObject(wrapper); })), "null");
    EXPECT_EQ(Text(Call("ComponentCalls", "FastPathOnDestroyed", [&](ManagedCall& call) { call.AddObject(wrapper); })),
              "NullReferenceException:");
}

TEST_F(ObjectBindingTest, DestroyWaitsForDelayedCallsAndExistenceIsAnswered)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    ScriptingMethod exists =
        GetScriptingMethod("OrbelEngine.dll", "OrbelEngine", "Object", "DoesObjectWithInstanceIDExist");
    auto doesExist = [&](int instanceID) {
        ManagedCall call(exists);
        call.AddInt(instanceID);
        return Bool(call.Invoke(nullptr));
    };

    GameObject* doomed = CreateGameObject("Doomed");
    const int doomedID = doomed->GetInstanceID();
    EXPECT_TRUE(doesExist(doomedID));
    EXPECT_FALSE(doesExist(0));
    EXPECT_TRUE(Bool(Call("ObjectCalls", "AliveAfterDestroy", [&](ManagedCall& call) {
        call.AddObject(ScriptingWrapperFor(doomed));
        call.AddFloat(0.0f);
    })));
    EXPECT_EQ(FindObjectInInstanceIDMap(doomedID), doomed);
    m_Delayed->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(FindObjectInInstanceIDMap(doomedID), nullptr);
    EXPECT_FALSE(doesExist(doomedID));

    // A stored object counts without being loaded.
    m_Persistence.AddStoredObject("stored", 1, GameObject::kClassID);
    const int storedID = m_Persistence.InstanceIDFor("stored", 1);
    EXPECT_TRUE(doesExist(storedID));
    EXPECT_EQ(FindObjectInInstanceIDMap(storedID), nullptr);

    for (bool allow : {false, true}) {
        GameObject* gone = CreateGameObject("Gone");
        const int goneID = gone->GetInstanceID();
        EXPECT_FALSE(Bool(Call("ObjectCalls", "AliveAfterDestroyImmediate", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(gone));
            call.AddBoolean(allow);
        })));
        EXPECT_EQ(FindObjectInInstanceIDMap(goneID), nullptr);
    }

    CreateGameObject("Seen");
    CreateGameObject("Hidden", nullptr, false);
    EXPECT_EQ(Int(Call("ObjectCalls", "CountSceneTransforms", [](ManagedCall&) {})), 1);
    ReportCapture capture;
    EXPECT_TRUE(Bool(Call("ObjectCalls", "FindWithNullTypeIsNull", [](ManagedCall&) {})));
    EXPECT_NE(capture.Finish().find("FindAllObjectsOfType: Invalid Type"), std::string::npos);
}

TEST_F(ObjectBindingTest, InstantiateClonesTheHierarchyAndReturnsTheSameWrapperAgain)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    GameObject* root = CreateGameObject("A");
    GameObject* child = CreateGameObject("B", root);
    Transform* childTransform = child->QueryTransform();

    MonoObject* clone = CallWith("ObjectCalls", "Clone", childTransform);
    ASSERT_NE(clone, nullptr);
    Transform* cloneTransform = static_cast<Transform*>(Native(clone));
    ASSERT_NE(cloneTransform, nullptr);
    EXPECT_NE(cloneTransform, childTransform);
    EXPECT_STREQ(cloneTransform->GetName(), "B(Clone)");
    EXPECT_EQ(cloneTransform->GetParent(), nullptr);
    EXPECT_EQ(ScriptingWrapperFor(cloneTransform), clone);

    MonoObject* placed = Call("ObjectCalls", "CloneAt", [&](ManagedCall& call) {
        call.AddObject(ScriptingWrapperFor(root));
        call.AddFloat(1.0f);
        call.AddFloat(2.0f);
        call.AddFloat(3.0f);
    });
    GameObject* placedRoot = static_cast<GameObject*>(Native(placed));
    ASSERT_NE(placedRoot, nullptr);
    EXPECT_STREQ(placedRoot->GetName(), "A(Clone)");
    EXPECT_EQ(placedRoot->QueryTransform()->GetPosition().y, 2.0f);
    EXPECT_EQ(placedRoot->QueryTransform()->GetChildrenCount(), 1u);
}

// A clone that cannot get its memory is reported and raises the out-of-memory exception in the script; the next
// clone works (nothing stays locked).
TEST_F(ObjectBindingTest, InstantiateOutOfMemoryRaisesOutOfMemoryExceptionInTheScript)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    GameObject* root = CreateGameObject("A");
    CreateGameObject("B", root);

    std::string outcomes;
    {
        ReportCapture capture;
        SetCloneAllocationFailsForTests(true);
        outcomes = Text(CallWith("ObjectCalls", "CloneOutcomes", root));
        SetCloneAllocationFailsForTests(false);
        EXPECT_TRUE(capture.Contains("Out of memory while cloning an object")) << capture.Finish();
    }
    const std::string raised = "OutOfMemoryException:Out of memory while cloning an object";
    EXPECT_EQ(outcomes, raised + "|" + raised);

    // Another thread can take the object-creation lock (a leaked hold would block it for ever).
    auto locked = std::make_shared<std::atomic<bool>>(false);
    std::thread([locked] {
        LockObjectCreation();
        UnlockObjectCreation();
        *locked = true;
    }).detach();
    for (int attempt = 0; attempt < 100 && !*locked; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(*locked);
    EXPECT_EQ(Text(CallWith("ObjectCalls", "CloneOutcomes", root)), "cloned|cloned");
}

TEST_F(ObjectBindingTest, ComponentMembersReachTheirGameObjectOrRaise)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    GameObject* player = CreateGameObject("Player");
    player->SetTag(static_cast<uint16_t>(m_Tags->StringToTag(EngineString("Player"))));
    Transform* transform = player->QueryTransform();
    TestMeshRenderer* renderer = AddComponent<TestMeshRenderer>(player);

    EXPECT_EQ(Text(CallWith("ComponentCalls", "TransformName", renderer)), "Player");
    EXPECT_TRUE(Bool(CallWith("ComponentCalls", "SameWrapperTwice", renderer)));
    EXPECT_EQ(Text(CallWith("ComponentCalls", "FirstTransformName", renderer)), "Player");
    EXPECT_EQ(Int(CallWith("ComponentCalls", "CountComponents", renderer)), 2);
    EXPECT_EQ(Text(CallWithText("ComponentCalls", "ComponentByName", renderer, "Transform")), "Transform");
    EXPECT_EQ(Text(CallWithText("ComponentCalls", "ComponentByName", renderer, "Camera")), "none");
    EXPECT_EQ(Text(CallWith("ComponentCalls", "SendToNobody", renderer)), "returned");

    EXPECT_EQ(Text(CallWithText("ComponentCalls", "CompareTag", transform, "Player")), "true");
    EXPECT_EQ(Text(CallWithText("ComponentCalls", "CompareTag", transform, "MainCamera")), "false");
    EXPECT_EQ(Text(CallWithText("ComponentCalls", "CompareTag", transform, nullptr)),
              "NullReferenceException:Tag: tag name is null.");
    EXPECT_EQ(Text(CallWithText("ComponentCalls", "CompareTag", transform, "Nope")),
              "OrbelException:Tag: Nope is not defined.");

    // Detached: the transform raises the engine exception, the game object is null.
    const size_t index = static_cast<size_t>(player->GetComponentIndex(renderer));
    player->RemoveComponentAtIndex(index);
    ASSERT_EQ(renderer->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(Text(CallWith("ComponentCalls", "TransformName", renderer)),
              "OrbelException:The component is not attached to any game object!");
    EXPECT_TRUE(Bool(CallWith("ComponentCalls", "GameObjectIsNull", renderer)));
    EXPECT_EQ(Text(CallWith("ComponentCalls", "FastPathOnDestroyed", renderer)),
              "OrbelException:The component is not attached to any game object!");
    EXPECT_EQ(Text(CallWithText("ComponentCalls", "CompareTag", renderer, "Player")),
              "OrbelException:The component is not attached to any game object!");
    DestroyObjectWithChecks(renderer);
}

TEST_F(ObjectBindingTest, ScriptsCreateGameObjectsAndAddOnlyEngineComponents)
{
    REQUIRE_FRESH_RUNTIME();
    Start();
    MonoObject* created = Call("GameObjectCalls", "Create", [](ManagedCall& call) { call.AddObject(nullptr); });
    GameObject* gameObject = static_cast<GameObject*>(Native(created));
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "New Game Object");
    ASSERT_EQ(gameObject->GetComponentCount(), 1u);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), Transform::kClassID);
    EXPECT_EQ(gameObject->GetManagedObject(), created);

    ReportCapture capture;
    EXPECT_EQ(CallWith("GameObjectCalls", "AddNotAnEngineType", gameObject), nullptr);
    const std::string output = capture.Finish();
    EXPECT_NE(output.find("AddComponent asking for \"NotAnEngineType\" which is not a Orbel engine type."),
              std::string::npos)
        << output;
    EXPECT_EQ(gameObject->GetComponentCount(), 1u);

    ReportCapture refused;
    EXPECT_EQ(CallWith("GameObjectCalls", "AddTransformByType", gameObject), nullptr);
    EXPECT_NE(refused.Finish().find("Can't add component"), std::string::npos);

    ReportCapture invalid;
    EXPECT_EQ(CallWith("GameObjectCalls", "AddNullType", gameObject), nullptr);
    EXPECT_NE(invalid.Finish().find("AddComponent asking for invalid type"), std::string::npos);

    // By name: a failure is logged naming the game object and answers null; an engine class is added.
    ManagedCall byName(GetScriptingMethod("OrbelEngine.dll", "OrbelEngine", "GameObject", "AddComponentInternal"));
    byName.SetTarget(created);
    byName.AddString("NoSuchClass");
    ReportCapture missing;
    EXPECT_EQ(byName.Invoke(nullptr), nullptr);
    EXPECT_NE(missing.Finish().find("Can't add component because class 'NoSuchClass' doesn't exist!"),
              std::string::npos);
    ManagedCall renderer(GetScriptingMethod("OrbelEngine.dll", "OrbelEngine", "GameObject", "AddComponentInternal"));
    renderer.SetTarget(created);
    renderer.AddString("OrbelEngine.MeshRenderer");
    MonoObject* added = renderer.Invoke(nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Native(added), gameObject->FindComponentExactClass(TestMeshRenderer::kClassID));

    EXPECT_EQ(Call("GameObjectCalls", "Primitive", [](ManagedCall& call) { call.AddInt(6); }), nullptr);
    ReportCapture primitive;
    GameObject* cube = static_cast<GameObject*>(
        Native(Call("GameObjectCalls", "Primitive", [](ManagedCall& call) { call.AddInt(3); })));
    primitive.Finish();
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Cube");
}
