#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Mono/ScriptTimeSource.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerScriptSource.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {
double g_Now = 0.0;
// Every reading moves the clock on a little, so two reads in one call differ.
double AdvancingClock()
{
    g_Now += 0.001;
    return g_Now;
}

// The GameObject, Transform, MonoBehaviour and Time bindings driven from scripts: behaviours bound to the API
// scripts, the player's tag manager and a real time manager as the scripts' clock and the delayed calls' clock.
class EngineApiBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
        RegisterCameraClassCallbacks();
    }

    void TearDown() override
    {
        SetScriptTimeSource(nullptr);
        SetTimeManagerView(nullptr);
        TimeManager::SetClock(nullptr);
        ScriptBehaviourTest::TearDown();
    }

    void StartApi()
    {
        g_Now = 100.0;
        TimeManager::SetClock(&AdvancingClock);
        Start(ORBEL_ENGINE_API_SCRIPTS_ASSEMBLY, "EngineApiScripts.dll");
        m_Tags = Produce<TagManager>();
        m_Tags->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kTagManager, m_Tags);
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        SetTimeManagerView(m_Time);
        SetScriptTimeSource(&m_TimeSource);
    }

    // The next frame: the clock moves on by the step, the time manager updates, then the loop's passes.
    void NextFrame(double step = 0.02)
    {
        g_Now += step;
        m_Time->Update();
        RunFrame();
    }

    template <typename Adder> MonoObject* Call(const char* className, const char* method, Adder add)
    {
        ManagedCall call(GetScriptingMethod(m_AssemblyName.c_str(), "ApiTests", className, method));
        EXPECT_TRUE(call.HasMethod()) << className << "." << method;
        add(call);
        return call.Invoke(nullptr);
    }
    MonoObject* With(const char* className, const char* method, Object* target)
    {
        return Call(className, method, [&](ManagedCall& call) { call.AddObject(ScriptingWrapperFor(target)); });
    }
    // A null text is passed as a null reference.
    MonoObject* WithText(const char* className, const char* method, Object* target, const char* text)
    {
        return Call(className, method, [&](ManagedCall& call) {
            if (target)
                call.AddObject(ScriptingWrapperFor(target));
            call.AddObject(text ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)) : nullptr);
        });
    }
    static std::string Text(MonoObject* string)
    {
        return string ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(string)).c_str() : "<null>";
    }
    static int Int(MonoObject* boxed) { return boxed ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -99; }
    static float Float(MonoObject* boxed)
    {
        return boxed ? *static_cast<float*>(Mono().mono_object_unbox(boxed)) : -99.0f;
    }
    static bool Bool(MonoObject* boxed) { return boxed && *static_cast<uint8_t*>(Mono().mono_object_unbox(boxed)); }

    std::string Log() { return CallStaticString("ApiTests", "Record", "Take"); }

    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = MakeGameObject(name);
        child->QueryTransform()->SetParent(parent->QueryTransform(), kParentKeepLocalPose);
        return child;
    }
    MonoBehaviour* Attach(GameObject& gameObject, const char* className)
    {
        return LoadBehaviour(gameObject, Script("ApiTests", className));
    }
    int Tag(const char* name) { return m_Tags->StringToTag(EngineString(name)); }

    // A camera as a load makes it, on a new game object with the tag.
    Camera* TaggedCamera(const char* name, const char* tag, bool enabled)
    {
        GameObject* gameObject = MakeGameObject(name);
        gameObject->SetTag(static_cast<uint16_t>(Tag(tag)));
        Camera* camera = Produce<Camera>();
        camera->Reset();
        camera->SetEnabled(enabled);
        gameObject->AddComponentInternal(camera);
        camera->AwakeAfterLoad(kAwakeActivation);
        return camera;
    }
    std::string BehaviourState(const char* method, Object* target, std::optional<bool> value = std::nullopt)
    {
        return Text(Call("BehaviourStateApi", method, [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(target));
            if (value)
                call.AddBoolean(*value);
        }));
    }

    float ReadTime(const char* name)
    {
        return Float(WithText("TimeApi", "Read", nullptr, name));
    }
    void WriteTime(const char* name, float value)
    {
        Call("TimeApi", "Write", [&](ManagedCall& call) {
            call.AddString(name);
            call.AddFloat(value);
        });
    }

    TagManager* m_Tags = nullptr;
    TimeManager* m_Time = nullptr;
    TimeManagerScriptSource m_TimeSource;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr const char* kLayerError =
    "A game object can only be in one layer. The layer needs to be in the range [0...31]";

bool Near(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(a - b) < 1e-4f;
}
// Either sign of a quaternion is the same rotation.
bool SameRotation(const Quaternionf& a, const Quaternionf& b)
{
    return std::fabs(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0f) < 1e-4f;
}
} // namespace

TEST_F(EngineApiBindingTest, GameObjectLayersTagsAndSearches)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* hero = MakeGameObject("Hero");
    MakeGameObject("Plain");

    // Layers: out of range is logged and changes nothing.
    EXPECT_EQ(Int(Call("GameObjectApi", "SetLayer", [&](ManagedCall& call) {
                  call.AddObject(ScriptingWrapperFor(hero));
                  call.AddInt(31);
              })),
              31);
    for (int layer : {32, -1}) {
        ReportCapture capture;
        EXPECT_EQ(Int(Call("GameObjectApi", "SetLayer", [&](ManagedCall& call) {
                      call.AddObject(ScriptingWrapperFor(hero));
                      call.AddInt(layer);
                  })),
                  31)
            << layer;
        EXPECT_TRUE(capture.Contains(kLayerError)) << layer;
    }

    // Tags.
    const struct
    {
        const char* tag;
        const char* set;
        const char* compare;
    } tags[] = {
        {"Player", "Player", "true"},
        {nullptr, "NullReferenceException:Tag: tag name is null.", "NullReferenceException:Tag: tag name is null."},
        {"Nope", "OrbelException:Tag: Nope is not defined.", "OrbelException:Tag: Nope is not defined."},
    };
    for (const auto& c : tags) {
        EXPECT_EQ(Text(WithText("GameObjectApi", "SetTag", hero, c.tag)), c.set) << (c.tag ? c.tag : "null");
        EXPECT_EQ(Text(WithText("GameObjectApi", "CompareTag", hero, c.tag)), c.compare) << (c.tag ? c.tag : "null");
    }
    EXPECT_EQ(hero->GetTag(), Tag("Player"));
    hero->SetTag(12345);
    EXPECT_EQ(Text(With("GameObjectApi", "Tag", hero)), "OrbelException:GameObject has undefined tag!");
    hero->SetTag(static_cast<uint16_t>(Tag("Player")));

    // Tag searches walk only tagged objects: the untagged tag finds nothing although untagged objects exist.
    GameObject* second = MakeGameObject("Second");
    second->SetTag(static_cast<uint16_t>(Tag("Player")));
    EXPECT_EQ(Text(WithText("GameObjectApi", "FindWithTag", nullptr, "Player")), "Hero");
    EXPECT_EQ(Text(WithText("GameObjectApi", "FindAllWithTag", nullptr, "Player")), "GameObject:Hero,Second,");
    EXPECT_EQ(Text(WithText("GameObjectApi", "FindWithTag", nullptr, "Untagged")), "null");
    EXPECT_EQ(Text(WithText("GameObjectApi", "FindAllWithTag", nullptr, "Untagged")), "GameObject:");
    EXPECT_EQ(Text(WithText("GameObjectApi", "FindWithTag", nullptr, "Nope")), "OrbelException:Tag: Nope is not defined.");

    // Paths below active game objects.
    GameObject* arm = Child("Arm", hero);
    Child("Hand", arm);
    EXPECT_EQ(Text(WithText("GameObjectApi", "Find", nullptr, "Hero/Arm/Hand")), "Hand");
    EXPECT_EQ(Text(WithText("GameObjectApi", "Find", nullptr, "/Arm")), "null");
    arm->SetActive(false);
    EXPECT_EQ(Text(WithText("GameObjectApi", "Find", nullptr, "Hero/Arm")), "null");
}

TEST_F(EngineApiBindingTest, GameObjectQueriesActiveStateMessagesAndDestroyedObjects)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* a = MakeGameObject("A");
    GameObject* b = Child("B", a);
    GameObject* c = Child("C", b);

    // Reverse searches the parents; an inactive parent counts only when asked for.
    auto parents = [&](bool includeInactive) {
        return Text(Call("GameObjectApi", "TransformsInParents", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(c));
            call.AddBoolean(includeInactive);
        }));
    };
    EXPECT_EQ(parents(false), "C,B,A,");
    // With a result list the list is filled and nothing is returned.
    EXPECT_EQ(Text(With("GameObjectApi", "QueryIntoList", c)), "null:C,B,A,");

    auto states = [&](bool value) {
        return Text(Call("GameObjectApi", "ActiveStates", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(b));
            call.AddObject(ScriptingWrapperFor(c));
            call.AddBoolean(value);
        }));
    };
    EXPECT_EQ(states(false), "False,True,False");
    // The in-parent search starts from an inactive object only when asked to include inactive ones.
    EXPECT_EQ(parents(false), "A,");
    EXPECT_EQ(parents(true), "C,B,A,");
    EXPECT_EQ(states(true), "True,True,True");
    EXPECT_FALSE(Bool(With("GameObjectApi", "StaticAfterSet", a)));

    // Messages reach the receivers of an active object only.
    Attach(*c, "Target");
    EXPECT_EQ(Text(WithText("GameObjectApi", "Send", c, "Ping")), "Ping:C;");
    b->SetActive(false);
    EXPECT_EQ(Text(WithText("GameObjectApi", "Send", c, "Ping")), "");
    b->SetActive(true);

    // Every instance member of a destroyed game object raises NullReferenceException without a message.
    MonoObject* wrapper = ScriptingWrapperFor(a);
    DestroyObjectWithChecks(a);
    std::string expected;
    for (int member = 0; member < 10; ++member)
        expected += "NullReferenceException:|";
    EXPECT_EQ(Text(Call("GameObjectApi", "OnDestroyed", [&](ManagedCall& call) { call.AddObject(wrapper); })),
              expected);
}

TEST_F(EngineApiBindingTest, TransformParentingLookAtSiblingsChildrenAndPaths)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* parentObject = MakeGameObject("P");
    Transform& parent = *parentObject->QueryTransform();
    parent.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    parent.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 1.0f, 0.0f)));
    parent.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    GameObject* childObject = MakeGameObject("C");
    Transform& child = *childObject->QueryTransform();
    child.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    child.SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0.0f, 0.0f)));
    auto reparent = [&](Transform* to, bool stays) {
        Call("TransformApi", "Reparent", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(&child));
            call.AddObject(ScriptingWrapperFor(to));
            call.AddBoolean(stays);
        });
    };

    // worldPositionStays true keeps the world pose, false the local position, rotation and scale.
    const Vector3f worldPosition = child.GetPosition();
    const Quaternionf worldRotation = child.GetRotation();
    reparent(&parent, true);
    ASSERT_EQ(child.GetParent(), &parent);
    EXPECT_TRUE(Near(child.GetPosition(), worldPosition));
    EXPECT_TRUE(SameRotation(child.GetRotation(), worldRotation));
    reparent(nullptr, true);
    const Vector3f localPosition = child.GetLocalPosition();
    const Quaternionf localRotation = child.GetLocalRotation();
    const Vector3f localScale = child.GetLocalScale();
    reparent(&parent, false);
    EXPECT_TRUE(Near(child.GetLocalPosition(), localPosition));
    EXPECT_TRUE(SameRotation(child.GetLocalRotation(), localRotation));
    EXPECT_TRUE(Near(child.GetLocalScale(), localScale));
    EXPECT_FALSE(Near(child.GetPosition(), localPosition));

    // LookAt: at its own position nothing changes; with up along the direction, the shortest arc from +Z.
    GameObject* eyeObject = MakeGameObject("Eye");
    Transform& eye = *eyeObject->QueryTransform();
    eye.SetLocalPosition(Vector3f(1.0f, 1.0f, 1.0f));
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)));
    auto lookAt = [&](Vector3f target, Vector3f up) {
        Call("TransformApi", "LookAt", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(&eye));
            for (float value : {target.x, target.y, target.z, up.x, up.y, up.z})
                call.AddFloat(value);
        });
    };
    const Quaternionf before = eye.GetRotation();
    lookAt(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(SameRotation(eye.GetRotation(), before));
    lookAt(Vector3f(1.0f, 5.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(SameRotation(eye.GetRotation(), FromToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f))));
    lookAt(Vector3f(4.0f, 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Near(eye.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)), Vector3f(1.0f, 0.0f, 0.0f)));

    // Siblings: negative means last, a root stays at 0.
    GameObject* first = Child("First", parentObject);
    Child("Second", parentObject);
    auto moveTo = [&](Object* target, int index) {
        return Int(Call("TransformApi", "MoveToSibling", [&](ManagedCall& call) {
            call.AddObject(ScriptingWrapperFor(target));
            call.AddInt(index);
        }));
    };
    EXPECT_EQ(child.GetSiblingIndex(), 0);
    EXPECT_EQ(moveTo(&child, -1), 2);
    EXPECT_EQ(moveTo(&child, 0), 0);
    EXPECT_EQ(moveTo(&eye, 5), 0);
    EXPECT_EQ(moveTo(&eye, -1), 0);

    // Children by index.
    const struct
    {
        int index;
        const char* answer;
    } children[] = {{0, "C"}, {2, "Second"}, {3, "OrbelException:Transform child out of bounds"},
                    {-1, "OrbelException:Transform child out of bounds"}};
    for (const auto& c : children)
        EXPECT_EQ(Text(Call("TransformApi", "Child",
                            [&](ManagedCall& call) {
                                call.AddObject(ScriptingWrapperFor(&parent));
                                call.AddInt(c.index);
                            })),
                  c.answer)
            << c.index;
    EXPECT_EQ(Text(With("TransformApi", "ChildOfItself", &child)), "True,P");

    // Paths: ".." is the parent, inactive children count, "/" starts at the scene roots.
    first->SetActive(false);
    Child("Deep", first);
    const struct
    {
        const char* path;
        const char* found;
    } paths[] = {{"..", "P"}, {"../First/Deep", "Deep"}, {"/Eye", "Eye"}, {"/C", "null"}, {"Nowhere", "null"}};
    for (const auto& p : paths)
        EXPECT_EQ(Text(WithText("TransformApi", "Find", &child, p.path)), p.found) << p.path;
    EXPECT_EQ(Text(WithText("TransformApi", "Find", &parent, "First")), "First");

    EXPECT_EQ(Text(Call("TransformApi", "Move",
                        [&](ManagedCall& call) {
                            call.AddObject(ScriptingWrapperFor(&eye));
                            for (float value : {1.0f, 0.0f, -1.0f})
                                call.AddFloat(value);
                        })),
              "(2.0, 1.0, 0.0)|(2.0, 1.0, 0.0)");
}

// Detaching from a child's OnDisable while the parent deactivates is refused once, and the walk ends there. (Enabling
// runs after the activation pass, so OnEnable sees no activation in progress.)
TEST_F(EngineApiBindingTest, DetachChildrenStopsAtTheFirstRefusal)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* parent = MakeGameObject("Parent");
    GameObject* first = Child("First", parent);
    Child("Second", parent);
    Attach(*first, "Detacher");

    ReportCapture capture;
    parent->SetActive(false);
    const std::string output = capture.Finish();
    EXPECT_EQ(Log(), "OnDisable:First;");
    const std::string refusal = "Cannot change GameObject hierarchy while activating or deactivating the parent.";
    const size_t at = output.find(refusal);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(refusal, at + 1), std::string::npos) << output;
    EXPECT_EQ(parent->QueryTransform()->GetChildrenCount(), 2u);
}

TEST_F(EngineApiBindingTest, InvokesRunCancelAndRefuseBadRates)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* hero = MakeGameObject("Hero");
    MonoBehaviour* target = Attach(*hero, "Target");
    auto repeat = [&](const char* method, float time, float rate) {
        return Text(Call("BehaviourApi", "Repeat", [&](ManagedCall& call) {
            call.AddObject(target->GetInstance());
            call.AddString(method);
            call.AddFloat(time);
            call.AddFloat(rate);
        }));
    };
    const std::string rateError = "OrbelException:Invoke repeat rate has to be larger than 0.00001F)";
    const struct
    {
        float rate;
        std::string answer;
    } rates[] = {{0.000001f, rateError}, {-1.0f, rateError}, {kNaN, rateError}};
    for (const auto& r : rates)
        EXPECT_EQ(repeat("Ping", 1.0f, r.rate), r.answer) << r.rate;

    // Rate 0 calls once.
    NextFrame();
    EXPECT_EQ(repeat("Ping", 1.0f, 0.0f), "scheduled");
    for (int frame = 0; frame < 10; ++frame)
        NextFrame(0.25);
    EXPECT_EQ(Log(), "Ping:Hero;");

    // Cancelling by name is exact and case-sensitive.
    for (const char* method : {"a", "b", "A"})
        Call("BehaviourApi", "Later", [&](ManagedCall& call) {
            call.AddObject(target->GetInstance());
            call.AddString(method);
            call.AddFloat(1.0f);
        });
    auto cancel = [&](const char* method) {
        Call("BehaviourApi", "Cancel", [&](ManagedCall& call) {
            call.AddObject(target->GetInstance());
            call.AddObject(method ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(method)) : nullptr);
        });
    };
    auto pending = [&] { return Text(Call("BehaviourApi", "Pending", [&](ManagedCall& call) { call.AddObject(target->GetInstance()); })); };
    EXPECT_EQ(pending(), "True,True,True,True");
    cancel("a");
    EXPECT_EQ(pending(), "False,True,True,True");
    for (int frame = 0; frame < 6; ++frame)
        NextFrame(0.25);
    EXPECT_EQ(Log(), "b;A;");
    Call("BehaviourApi", "Later", [&](ManagedCall& call) {
        call.AddObject(target->GetInstance());
        call.AddString("b");
        call.AddFloat(1.0f);
    });
    cancel(nullptr);
    EXPECT_EQ(pending(), "False,False,False,False");

    // An invoke whose behaviour lost its script instance is skipped when due.
    EXPECT_EQ(repeat("Ping", 0.5f, 0.0f), "scheduled");
    target->ReleaseScriptInstance();
    ASSERT_TRUE(m_Calls->HasDelayedCall(target->GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr));
    for (int frame = 0; frame < 4; ++frame)
        NextFrame(0.25);
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(m_Calls->HasDelayedCall(target->GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr));
}

TEST_F(EngineApiBindingTest, CoroutinesStartFromScriptsAndTheirObjectsAreFinalized)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* hero = MakeGameObject("Hero");
    MonoBehaviour* target = Attach(*hero, "Target");
    MonoObject* instance = target->GetInstance();
    auto call = [&](const char* method, const char* text = nullptr) {
        return Text(Call("BehaviourApi", method, [&](ManagedCall& c) {
            c.AddObject(instance);
            if (text)
                c.AddString(text);
        }));
    };

    EXPECT_EQ(call("StartNull"), "NullReferenceException:(null)");
    EXPECT_EQ(call("StartByName", "Run"), "coroutine");
    EXPECT_EQ(Log(), "Run;");
    NextFrame();
    EXPECT_EQ(Log(), "Run resumed;");
    {
        ReportCapture capture;
        EXPECT_EQ(call("StartByName", "Missing"), "null");
        EXPECT_TRUE(capture.Contains("Coroutine 'Missing' couldn't be started!"));
    }
    hero->SetActive(false);
    {
        ReportCapture capture;
        EXPECT_EQ(call("StartByName", "Run"), "null");
        EXPECT_TRUE(capture.Contains("Coroutine 'Run' couldn't be started because the the game object 'Hero' is inactive!"))
            << capture.Finish();
    }
    hero->SetActive(true);
    EXPECT_EQ(call("GuiLayout"), "False");

    // A dropped Coroutine object is finalized through the engine, which then frees the finished record.
    ASSERT_TRUE(Bool(Call("BehaviourApi", "StartAndDrop", [&](ManagedCall& c) { c.AddObject(instance); })));
    NextFrame();
    EXPECT_EQ(Log(), "Steps done;");
    EXPECT_GT(GetLiveCoroutineCount(), 0);
    ReportCapture capture;
    Call("BehaviourApi", "CollectGarbage", [](ManagedCall&) {});
    MainThreadCallQueue::Process();
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    const std::string output = capture.Finish();
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
}

TEST_F(EngineApiBindingTest, TimeReadsAndWritesTheTimeManager)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    NextFrame();
    NextFrame();

    // Time scale: out of range (NaN too) is logged and keeps the scale; the ends are accepted.
    WriteTime("timeScale", 2.0f);
    for (float scale : {101.0f, -1.0f, kNaN}) {
        ReportCapture capture;
        WriteTime("timeScale", scale);
        EXPECT_TRUE(capture.Contains("Time.timeScale is out of range. Needs to be between 0 and 100.")) << scale;
        EXPECT_EQ(ReadTime("timeScale"), 2.0f) << scale;
    }
    for (float scale : {0.0f, 100.0f, 1.0f}) {
        WriteTime("timeScale", scale);
        EXPECT_EQ(ReadTime("timeScale"), scale);
    }

    // Fixed step: clamped, and the maximum step follows it up.
    const struct
    {
        float written;
        float stored;
    } steps[] = {{0.0f, 0.0001f}, {20.0f, 10.0f}, {0.02f, 0.02f}};
    for (const auto& s : steps) {
        WriteTime("fixedDeltaTime", s.written);
        EXPECT_EQ(ReadTime("fixedDeltaTime"), s.stored) << s.written;
    }
    WriteTime("maximumDeltaTime", 0.333f);
    EXPECT_EQ(ReadTime("maximumDeltaTime"), 0.333f);
    WriteTime("fixedDeltaTime", 0.5f);
    EXPECT_EQ(ReadTime("maximumDeltaTime"), 0.5f);
    WriteTime("maximumDeltaTime", 0.0f);
    EXPECT_EQ(ReadTime("maximumDeltaTime"), 0.5f);
    WriteTime("fixedDeltaTime", 0.02f);

    // The real clock is read at the call; the unscaled time only at the frame's start.
    EXPECT_EQ(CallStaticString("ApiTests", "TimeApi", "TwoReads"), "True,False");
    EXPECT_EQ(ReadTime("frameCount"), static_cast<float>(m_Time->GetFrameCount()));

    // Inside a fixed step the frame values are the fixed step's.
    g_Now += 0.05;
    m_Time->Update();
    int fixedSteps = 0;
    while (m_Time->StepFixed()) {
        ++fixedSteps;
        EXPECT_EQ(ReadTime("deltaTime"), ReadTime("fixedDeltaTime"));
        EXPECT_EQ(ReadTime("time"), ReadTime("fixedTime"));
    }
    EXPECT_GT(fixedSteps, 0);

    // A capture frame rate advances the time by a fixed amount per frame, whatever the clock did.
    WriteTime("captureFramerate", 25.0f);
    EXPECT_EQ(ReadTime("captureFramerate"), 25.0f);
    NextFrame(0.5);
    const float start = ReadTime("time");
    NextFrame(0.001);
    EXPECT_NEAR(ReadTime("time") - start, 0.04f, 1e-4f);
    NextFrame(3.0);
    EXPECT_NEAR(ReadTime("time") - start, 0.08f, 1e-4f);
}

// enabled takes a behaviour out of its update lists and puts it back; isActiveAndEnabled is being in them.
TEST_F(EngineApiBindingTest, BehaviourEnabledLeavesAndRejoinsTheUpdateLists)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    GameObject* hero = MakeGameObject("Hero");
    MonoBehaviour* counter = Attach(*hero, "Counter");
    RunFrame();
    EXPECT_EQ(Log(), "Update:Hero;");

    EXPECT_EQ(BehaviourState("Set", counter, false), "False,False");
    EXPECT_FALSE(counter->GetEnabled());
    EXPECT_FALSE(counter->IsAddedToManager());
    RunFrame();
    RunFrame();
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(BehaviourState("Set", counter, true), "True,True");
    EXPECT_TRUE(counter->IsAddedToManager());
    RunFrame();
    EXPECT_EQ(Log(), "Update:Hero;");

    // Under an inactive parent the behaviour stays enabled but is out of its lists until the parent wakes.
    GameObject* kid = Child("Kid", hero);
    MonoBehaviour* kidCounter = Attach(*kid, "Counter");
    EXPECT_EQ(BehaviourState("Read", kidCounter), "True,True");
    hero->SetActive(false);
    EXPECT_EQ(BehaviourState("Read", kidCounter), "True,False");
    // Disabling and enabling it there does not put it in its lists.
    EXPECT_EQ(BehaviourState("Set", kidCounter, false), "False,False");
    EXPECT_EQ(BehaviourState("Set", kidCounter, true), "True,False");
    RunFrame();
    EXPECT_EQ(Log(), "");
    hero->SetActive(true);
    EXPECT_EQ(BehaviourState("Read", kidCounter), "True,True");

    // Each member on a destroyed behaviour raises NullReferenceException without a message and changes nothing.
    MonoObject* wrapper = counter->GetInstance();
    DestroyObjectWithChecks(counter);
    EXPECT_EQ(Text(Call("BehaviourStateApi", "OnDestroyed", [&](ManagedCall& call) { call.AddObject(wrapper); })),
              "NullReferenceException:|NullReferenceException:|NullReferenceException:|");
    RunFrame();
    EXPECT_EQ(Log(), "Update:Kid;");
}

TEST_F(EngineApiBindingTest, MainCameraIsTheFirstEnabledTaggedCamera)
{
    REQUIRE_FRESH_RUNTIME();
    StartApi();
    auto mainCamera = [&] { return CallStaticString("ApiTests", "BehaviourStateApi", "MainCamera"); };
    EXPECT_EQ(mainCamera(), "null");
    // Only a disabled one, and an enabled one without the tag.
    Camera* off = TaggedCamera("Off", "MainCamera", false);
    TaggedCamera("Untagged", "Untagged", true);
    EXPECT_EQ(mainCamera(), "null");

    Camera* first = TaggedCamera("First", "MainCamera", true);
    TaggedCamera("Second", "MainCamera", true);
    EXPECT_EQ(mainCamera(), "Camera:First");
    // The script gets the camera's one wrapper.
    EXPECT_EQ(Call("BehaviourStateApi", "Main", [](ManagedCall&) {}), ScriptingWrapperFor(first));

    // Disabling the first from a script hands the role to the second; enabling the disabled one, in tag order.
    EXPECT_EQ(BehaviourState("Set", first, false), "False,False");
    EXPECT_EQ(mainCamera(), "Camera:Second");
    EXPECT_EQ(BehaviourState("Set", off, true), "True,True");
    EXPECT_EQ(mainCamera(), "Camera:Off");

    EXPECT_EQ(Int(Call("BehaviourStateApi", "PreviewCullingLayer", [](ManagedCall&) {})), 31);
}
