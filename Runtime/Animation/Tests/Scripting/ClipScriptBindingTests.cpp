#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"

#include <string>
#include <vector>

namespace {
// Every "OnDidModifyMotion" and every legacy-user call a clip makes while the test watches.
std::vector<std::string> g_ScriptedClipLog;

void RecordClipMessage(Component*, int, MessageData&)
{
    g_ScriptedClipLog.push_back("OnDidModifyMotion");
}

void RecordLegacyClipCall(AnimationClip*, LegacyClipUserList&)
{
    g_ScriptedClipLog.push_back("legacy users");
}

// An asset that uses a clip, as a controller does: its user list hears the clip's messages.
class ScriptedClipUser : public NamedObject
{
public:
    static constexpr int kClassID = 322; // unused by the engine
    ScriptedClipUser(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<ScriptedClipUser, NamedObject>("ScriptedClipUser", false); }
    static void InitializeClass() { RegisterMessageCallback(kClassID, kOnDidModifyMotion, &RecordClipMessage, 0); }

    UserList m_Users;
};

// A motion that is no clip, with an answer of its own for every query; scripts see it as a Motion.
class DistinctMotion : public Motion
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    DistinctMotion(int label, ObjectCreationMode mode) : Motion(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<DistinctMotion, Motion>("DistinctMotion", false); }

    float GetAverageDuration() override { return 2.5f; }
    float GetAverageAngularSpeed() override { return 0.75f; }
    Vector3f GetAverageSpeed() override { return Vector3f(1.0f, -2.0f, 3.0f); }
    float GetApparentSpeed() override { return 4.25f; }
    bool IsHumanMotion() override { return true; }
    bool IsLooping() override { return true; }
    bool IsLegacy() override { return true; }
};

// The runtime with the animation module's calls and the clip scripts; clips made in memory.
class ClipScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(ScriptedClipUser::kClassID, &ScriptedClipUser::RegisterClass,
                               &ScriptedClipUser::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(DistinctMotion::kClassID, &DistinctMotion::RegisterClass, nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        AnimationClip::SetLegacyClipChanged(nullptr);
        ScriptBehaviourTest::TearDown();
    }

    // The module's registration adds its binding groups, as at engine start.
    void StartClipScripts()
    {
        ModuleCallbacks::RunInitialize();
        human::InitializeMuscleCurveTables();
        Start(ORBEL_CLIP_SCRIPTS, "ClipScripts.dll");
    }

    // A clip whose only curve moves a transform from key `start` to key `stop`.
    AnimationClip* MakeClip(const char* name, float start, float stop)
    {
        AnimationClip* clip = Produce<AnimationClip>();
        clip->SetName(name);
        Vector3Curve record;
        record.path = "Gate";
        record.curve.AddKey(Keyframe<Vector3f>(start, Vector3f(0, 0, 0)));
        record.curve.AddKey(Keyframe<Vector3f>(stop, Vector3f(0, 2, 0)));
        clip->GetPositionCurves().push_back(record);
        clip->ClipWasModified();
        return clip;
    }

    // A static method of ClipTests.ClipCalls with the wrapper first and the further arguments the adder gives.
    template <typename Adder> std::string Call(const char* method, MonoObject* wrapper, Adder add)
    {
        ManagedCall call(GetScriptingMethod("ClipScripts.dll", "ClipTests", "ClipCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        call.AddObject(wrapper);
        add(call);
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    template <typename Adder> std::string Call(const char* method, Object* target, Adder add)
    {
        return Call(method, ScriptingWrapperFor(target), add);
    }
    std::string Call(const char* method, Object* target)
    {
        return Call(method, target, [](ManagedCall&) {});
    }
};

#define START_CLIP_SCRIPTS()                                                                                           \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartClipScripts();                                                                                                \
    if (HasFatalFailure())                                                                                             \
    return
} // namespace

TEST_F(ClipScriptBindingTest, ScriptsReadTheClipsLengthRangeAndRateThroughItsOwnClass)
{
    START_CLIP_SCRIPTS();
    struct Case
    {
        const char* name;
        float start, stop;
        const char* described;
    };
    const Case cases[] = {
        {"GateRaise", 0.0f, 1.0f, "GateRaise length=1.000 start=0.000 stop=1.000 rate=60.000 legacy=False human=False"},
        {"LateSwing", 0.5f, 2.0f, "LateSwing length=1.500 start=0.500 stop=2.000 rate=60.000 legacy=False human=False"},
    };
    for (const Case& c : cases) {
        AnimationClip* clip = MakeClip(c.name, c.start, c.stop);
        EXPECT_EQ(Call("WrapperClass", clip), "OrbelEngine.AnimationClip");
        EXPECT_EQ(Call("DescribeClip", clip), c.described);
    }
    EXPECT_EQ(Call("Summary", MakeClip("GateRaise", 0.0f, 1.0f)), "Gate clip GateRaise lasts 1.000 s at 60.000 fps");
}

TEST_F(ClipScriptBindingTest, FrameRateRefusesZeroOrLessWithALogLineAndTakesTheRest)
{
    START_CLIP_SCRIPTS();
    struct Case
    {
        float rate;
        const char* read;
        bool refused;
    };
    const Case cases[] = {
        {0.0f, "60.000", true},
        {-24.0f, "60.000", true},
        {0.000001f, "60.000", true},
        {0.00001f, "0.000", false},
        {30.0f, "30.000", false},
    };
    for (const Case& c : cases) {
        AnimationClip* clip = MakeClip("GateRaise", 0.0f, 1.0f);
        ReportCapture capture;
        const std::string read = Call("SetFrameRate", clip, [&c](ManagedCall& call) { call.AddFloat(c.rate); });
        EXPECT_EQ(read, c.read) << c.rate;
        EXPECT_EQ(capture.Contains("Framerate of 0 or less is not allowed"), c.refused) << c.rate;
        EXPECT_FLOAT_EQ(clip->GetSampleRate(), c.refused ? 60.0f : c.rate);
    }
}

TEST_F(ClipScriptBindingTest, WrapModeBoundsAndLegacyAreStoredWithoutTellingAnyone)
{
    START_CLIP_SCRIPTS();
    AnimationClip* clip = MakeClip("GateRaise", 0.0f, 1.0f);
    ScriptedClipUser* user = Produce<ScriptedClipUser>();
    ASSERT_TRUE(clip->AddUser(user->m_Users));
    LegacyClipUser legacyState;
    clip->GetLegacyUsers().PushBack(legacyState);
    AnimationClip::SetLegacyClipChanged(&RecordLegacyClipCall);
    ASSERT_FLOAT_EQ(clip->GetLength(), 1.0f);
    g_ScriptedClipLog.clear();

    EXPECT_EQ(Call("RoundTripWrapModes", clip), "Once;Loop;PingPong;ClampForever;Default;");
    EXPECT_EQ(clip->GetWrapMode(), 0);
    EXPECT_EQ(Call("RoundTripBounds", clip), "(1.500 -2.000 3.250) (0.500 4.000 6.125)");
    EXPECT_EQ(clip->GetBounds().m_Center, Vector3f(1.5f, -2.0f, 3.25f));
    EXPECT_EQ(clip->GetBounds().m_Extent, Vector3f(0.5f, 4.0f, 6.125f));
    EXPECT_EQ(Call("SetLegacy", clip, [](ManagedCall& call) { call.AddBoolean(true); }), "True/True");
    EXPECT_TRUE(clip->IsLegacy());
    EXPECT_EQ(Call("SetLegacy", clip, [](ManagedCall& call) { call.AddBoolean(false); }), "False/False");
    EXPECT_EQ(Call("SetFrameRate", clip, [](ManagedCall& call) { call.AddFloat(24.0f); }), "24.000");

    EXPECT_EQ(g_ScriptedClipLog, std::vector<std::string>{});
    EXPECT_TRUE(clip->HasCachedRange());
    // The watch itself works: a real change is heard.
    clip->ClearCurves();
    EXPECT_EQ(g_ScriptedClipLog, (std::vector<std::string>{"OnDidModifyMotion", "legacy users"}));
    legacyState.Unlink();
}

TEST_F(ClipScriptBindingTest, MotionPropertiesAnswerTheMotionsOwnQueries)
{
    START_CLIP_SCRIPTS();
    // A clip without a muscle clip answers neutrally, but its curves can make it a human motion.
    AnimationClip* clip = MakeClip("GateRaise", 0.0f, 1.0f);
    EXPECT_EQ(Call("DescribeMotion", clip), "duration=0.000 angular=0.000 speed=(0.000 0.000 0.000) apparent=0.000 "
                                            "looping=False legacy=False human=False animator=False retargetable=False");
    FloatCurve muscle;
    muscle.attribute = human::MuscleCurveName(human::kMuscleCurveFirst);
    muscle.classID = 95;
    clip->GetFloatCurves().push_back(muscle);
    clip->SetLegacy(true);
    EXPECT_EQ(Call("DescribeMotion", clip), "duration=0.000 angular=0.000 speed=(0.000 0.000 0.000) apparent=0.000 "
                                            "looping=False legacy=True human=True animator=False retargetable=False");
    EXPECT_EQ(Call("DescribeClip", clip), "GateRaise length=1.000 start=0.000 stop=1.000 rate=60.000 legacy=True human=True");

    // Each property asks its own query: a motion with a distinct answer for every one.
    DistinctMotion* motion = Produce<DistinctMotion>();
    EXPECT_EQ(Call("WrapperClass", motion), "OrbelEngine.Motion");
    EXPECT_EQ(Call("DescribeMotion", motion), "duration=2.500 angular=0.750 speed=(1.000 -2.000 3.000) apparent=4.250 "
                                              "looping=True legacy=True human=True animator=False retargetable=False");
}

TEST_F(ClipScriptBindingTest, DestroyedClipRaisesNullReferenceButTheConstantQueriesStillAnswer)
{
    START_CLIP_SCRIPTS();
    AnimationClip* clip = MakeClip("GateRaise", 0.0f, 1.0f);
    MonoObject* wrapper = ScriptingWrapperFor(clip);
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectWithChecks(clip);
    ASSERT_EQ(ScriptingObjectGetCachedPtr(wrapper), nullptr);

    const auto touch = [this, wrapper](const char* member) {
        return Call("Touch", wrapper, [member](ManagedCall& call) { call.AddString(member); });
    };
    for (const char* member :
         {"length", "startTime", "stopTime", "frameRate", "frameRate=", "wrapMode", "wrapMode=", "localBounds",
          "localBounds=", "legacy", "legacy=", "humanMotion", "averageDuration", "averageAngularSpeed",
          "averageSpeed", "apparentSpeed", "isLooping", "Motion.legacy", "isHumanMotion"})
        EXPECT_EQ(touch(member), "NullReferenceException:") << member;
    EXPECT_EQ(touch("isAnimatorMotion"), "False");
    EXPECT_EQ(touch("ValidateIfRetargetable"), "False");
}

TEST_F(ClipScriptBindingTest, ControllerClipListIsFullLengthWithNullForMissingClipsAndRaisesOnceDestroyed)
{
    START_CLIP_SCRIPTS();
    AnimationClip* raise = MakeClip("GateRaise", 0.0f, 1.0f);
    AnimationClip* swing = MakeClip("LateSwing", 0.5f, 2.0f);
    AnimatorController* controller = Produce<AnimatorController>();
    AnimationClipReferences clips(kMemDynamicArray);
    for (int id : {raise->GetInstanceID(), swing->GetInstanceID() + 1000, 0, swing->GetInstanceID()})
        clips.push_back(PPtr<AnimationClip>(id));
    controller->SetAnimationClips(clips);

    EXPECT_EQ(Call("WrapperClass", controller), "OrbelEngine.AnimatorController");
    EXPECT_EQ(Call("ControllerClips", controller), "4: GateRaise,null,null,LateSwing");

    MonoObject* wrapper = ScriptingWrapperFor(controller);
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectWithChecks(controller);
    EXPECT_EQ(Call("ControllerClips", wrapper, [](ManagedCall&) {}), "NullReferenceException:");
}

// The legacy Animation's script calls on a component made in memory.
TEST_F(ClipScriptBindingTest, LegacyAnimationCallsPlayQueueAndKeepOneObjectPerState)
{
    START_CLIP_SCRIPTS();
    AnimationClip* clip = MakeClip("Walk", 0.0f, 1.0f);
    clip->SetLegacy(true);
    GameObject* object = MakeGameObject("Walker");
    Animation* animation = static_cast<Animation*>(AddComponent(*object, Animation::kClassID, nullptr));
    ASSERT_NE(animation, nullptr);
    animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
    EXPECT_EQ(Call("PlayAndReport", animation), "True True True 1 True");
    EXPECT_EQ(Call("SameStateTwice", animation), "True True");
    EXPECT_EQ(Call("QueueAndStop", animation), "Walk - Queued Clone 2 False");
    EXPECT_EQ(Call("Keep", animation), "Walk 25");
    MonoObject* wrapper = ScriptingWrapperFor(animation);
    DestroyObjectWithChecks(object);
    const auto none = [](ManagedCall&) {};
    EXPECT_EQ(Call("TouchKept", wrapper, none), "NullReferenceException:GetRef");
    EXPECT_EQ(Call("TouchComponent", wrapper, none), "NullReferenceException:");
}

TEST_F(ClipScriptBindingTest, LegacyStateIndicesClipEditsSamplingAndFlagsAsScriptsSeeThem)
{
    START_CLIP_SCRIPTS();
    constexpr const char* kOutOfBounds = "OrbelException:Animation State out of bounds!";
    GameObject* empty = MakeGameObject("Empty");
    Animation* none = static_cast<Animation*>(AddComponent(*empty, Animation::kClassID, nullptr));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Call("StatesAtTheEnds", none), std::string(kOutOfBounds) + "|" + kOutOfBounds + "|" + kOutOfBounds);
    EXPECT_EQ(Call("AddNullClip", none), "NullReferenceException:");
    EXPECT_EQ(Call("BoundsAndCulling", none), "(0.000 0.000 0.000) (0.000 0.000 0.000) True 0");
    EXPECT_EQ(none->m_CullingType, 0);

    AnimationClip* clip = MakeClip("Walk", 0.0f, 1.0f);
    clip->SetLegacy(true);
    GameObject* object = MakeGameObject("Walker");
    GameObject* gate = MakeGameObject("Gate");
    gate->QueryTransform()->SetParent(object->QueryTransform());
    Animation* animation = static_cast<Animation*>(AddComponent(*object, Animation::kClassID, nullptr));
    ASSERT_NE(animation, nullptr);
    animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
    EXPECT_EQ(Call("StatesAtTheEnds", animation), std::string(kOutOfBounds) + "|" + kOutOfBounds + "|Walk");

    EXPECT_EQ(
        Call("AddHalfAndSample", animation, [clip](ManagedCall& call) { call.AddObject(ScriptingWrapperFor(clip)); }),
        "2 Half False 0.500 0.500");
    EXPECT_NEAR(gate->QueryTransform()->GetLocalPosition().y, 1.0f, 1e-5f);
    EXPECT_EQ(std::string(clip->GetName()), "Walk");

    EXPECT_EQ(
        Call("RemoveKeptClip", animation, [clip](ManagedCall& call) { call.AddObject(ScriptingWrapperFor(clip)); }),
        "1 NullReferenceException:GetRef");
}
