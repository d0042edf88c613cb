#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/AvatarBuilder.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/Scripting/AnimatorScriptBindings.h"
#include "Runtime/Animation/Scripting/ClipScriptBindings.h"
#include "Runtime/Animation/Scripting/ControllerPlayableScriptBindings.h"
#include "Runtime/Animation/Tests/Playables/ControllerPlayableTestSupport.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

// Scripts drive an Animator through its managed members: the checks every binding makes, the neutral answers
// of an Animator without controller, the set-up properties, name hashes and the animation class cache.
namespace {
class AnimatorScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterAnimationClasses(); }

    void StartAnimatorScripts()
    {
        ModuleCallbacks::RunInitialize();
        Start(ORBEL_ANIMATOR_SCRIPTS, "AnimatorScripts.dll");
    }

    Animator* MakeAnimator()
    {
        GameObject* gameObject = MakeGameObject("Gate");
        Animator* animator = Produce<Animator>();
        animator->Reset();
        gameObject->AddComponentInternal(animator);
        animator->AwakeAfterLoad(kAwakeCreatedByCode);
        return animator;
    }

    // The courtyard controller (parameters "Speed", "Count", "Open", "Jump", "Lift") over two one-curve clips.
    AnimatorController* NewCourtyardController()
    {
        AnimatorController* controller = Produce<AnimatorController>();
        for (const char* name : {"Speed", "Count", "Open", "Jump", "Lift", "Base", "Synced"})
            controller->SetString(controllerplayabletests::Hash(name), name);
        AnimationClipReferences references(kMemDynamicArray);
        for (int i = 0; i < 2; ++i) {
            AnimationClip* clip = Produce<AnimationClip>();
            PlayableClipTiming timing;
            EXPECT_TRUE(clip->BuildMuscleClip(&BuildTimedOneCurveClip, &timing));
            references.push_back(PPtr<AnimationClip>(clip));
        }
        controller->SetAnimationClips(references);
        bool syncedTiming = false;
        EXPECT_TRUE(controller->BuildController(&controllerplayabletests::BuildCourtyardController, &syncedTiming));
        controller->AwakeAfterLoad(0);
        return controller;
    }

    void BindCourtyardController(Animator& animator)
    {
        animator.SetRuntimeAnimatorController(NewCourtyardController());
        animator.Rebind();
    }

    ManagedCall Prepare(const char* method, const char* klass = "AnimatorCalls")
    {
        ManagedCall call(GetScriptingMethod("AnimatorScripts.dll", "AnimatorTests", klass, method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    // A static method of AnimatorTests.PlayableCalls with the objects as its arguments.
    std::string CallPlayables(const char* method, std::initializer_list<MonoObject*> arguments)
    {
        ManagedCall call = Prepare(method, "PlayableCalls");
        for (MonoObject* argument : arguments)
            call.AddObject(argument);
        return Text(call.Invoke(nullptr));
    }

    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    // A static method of AnimatorTests.AnimatorCalls with the wrapper first and the further arguments the adder
    // gives.
    template <typename Adder> std::string Call(const char* method, MonoObject* wrapper, Adder add)
    {
        ManagedCall call = Prepare(method);
        call.AddObject(wrapper);
        add(call);
        return Text(call.Invoke(nullptr));
    }
    std::string Call(const char* method, Object* target)
    {
        return Call(method, ScriptingWrapperFor(target), [](ManagedCall&) {});
    }
    std::string Touch(MonoObject* wrapper, const char* member)
    {
        return Call("Touch", wrapper, [member](ManagedCall& call) { call.AddString(member); });
    }
};

#define START_ANIMATOR_SCRIPTS()                                                                                       \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartAnimatorScripts();                                                                                            \
    if (HasFatalFailure())                                                                                             \
    return

const char* const kMembersOfEveryTable[] = {
    "SetFloat",
    "GetFloatID",
    "SetFloatDamp",
    "SetBool",
    "GetInteger",
    "SetTriggerID",
    "IsParameterControlledByCurve",
    "parameters",
    "parameterCount",
    "layerCount",
    "GetLayerName",
    "SetLayerWeight",
    "GetCurrentAnimatorStateInfo",
    "GetAnimatorTransitionInfo",
    "GetCurrentAnimatorClipInfo",
    "IsInTransition",
    "HasState",
    "Play",
    "CrossFadeInFixedTime",
    "GetBehaviours",
    "leftFeetBottomHeight",
    "isHuman",
    "avatarRoot",
    "GetBoneTransform",
    "runtimeAnimatorController=",
    "speed=",
    "avatar=",
    "cullingMode",
    "logWarnings=",
    "Rebind",
    "isInitialized",
    "deltaPosition",
    "rootRotation=",
    "isRootPositionOrRotationControlledByCurves",
    "ApplyBuiltinRootMotion",
    "MatchTarget",
    "SetTarget",
    "targetRotation",
    "stabilizeFeet=",
    "Update",
    "bodyPosition",
    "bodyRotation=",
    "GetIKPosition",
    "SetIKRotation",
    "GetIKHintPositionWeight",
    "SetLookAtWeight",
    "SetBoneLocalRotation",
    "StartRecording",
    "StopRecording",
    "StartPlayback",
    "StopPlayback",
    "playbackTime",
    "playbackTime=",
    "recorderStartTime",
    "recorderStartTime=",
    "recorderStopTime",
    "recorderStopTime=",
    "recorderMode",
};

// The group's calls in the order they are registered.
const char* const kAnimatorGroupNames[] = {
    "OrbelEngine.Animator::StringToHash",
    "OrbelEngine.Animator::SetFloatString",
    "OrbelEngine.Animator::SetFloatID",
    "OrbelEngine.Animator::GetFloatString",
    "OrbelEngine.Animator::GetFloatID",
    "OrbelEngine.Animator::SetBoolString",
    "OrbelEngine.Animator::SetBoolID",
    "OrbelEngine.Animator::GetBoolString",
    "OrbelEngine.Animator::GetBoolID",
    "OrbelEngine.Animator::SetIntegerString",
    "OrbelEngine.Animator::SetIntegerID",
    "OrbelEngine.Animator::GetIntegerString",
    "OrbelEngine.Animator::GetIntegerID",
    "OrbelEngine.Animator::SetTriggerString",
    "OrbelEngine.Animator::SetTriggerID",
    "OrbelEngine.Animator::ResetTriggerString",
    "OrbelEngine.Animator::ResetTriggerID",
    "OrbelEngine.Animator::SetFloatStringDamp",
    "OrbelEngine.Animator::SetFloatIDDamp",
    "OrbelEngine.Animator::IsParameterControlledByCurveString",
    "OrbelEngine.Animator::IsParameterControlledByCurveID",
    "OrbelEngine.Animator::get_parameters",
    "OrbelEngine.Animator::get_parameterCount",
    "OrbelEngine.Animator::ResolveHash",
    "OrbelEngine.Animator::get_layerCount",
    "OrbelEngine.Animator::GetLayerName",
    "OrbelEngine.Animator::GetLayerIndex",
    "OrbelEngine.Animator::GetLayerWeight",
    "OrbelEngine.Animator::SetLayerWeight",
    "OrbelEngine.Animator::GetCurrentAnimatorStateInfo",
    "OrbelEngine.Animator::GetNextAnimatorStateInfo",
    "OrbelEngine.Animator::GetAnimatorTransitionInfo",
    "OrbelEngine.Animator::GetCurrentAnimatorClipInfo",
    "OrbelEngine.Animator::GetNextAnimatorClipInfo",
    "OrbelEngine.AnimatorClipInfo::ClipInstanceToScriptingObject",
    "OrbelEngine.Animator::IsInTransition",
    "OrbelEngine.Animator::HasState",
    "OrbelEngine.Animator::CrossFadeInFixedTime",
    "OrbelEngine.Animator::CrossFade",
    "OrbelEngine.Animator::PlayInFixedTime",
    "OrbelEngine.Animator::Play",
    "OrbelEngine.Animator::GetBehaviour",
    "OrbelEngine.Animator::GetBehaviours",
    "OrbelEngine.Animator::INTERNAL_get_deltaPosition",
    "OrbelEngine.Animator::INTERNAL_get_deltaRotation",
    "OrbelEngine.Animator::INTERNAL_get_velocity",
    "OrbelEngine.Animator::INTERNAL_get_angularVelocity",
    "OrbelEngine.Animator::INTERNAL_get_rootPosition",
    "OrbelEngine.Animator::INTERNAL_set_rootPosition",
    "OrbelEngine.Animator::INTERNAL_get_rootRotation",
    "OrbelEngine.Animator::INTERNAL_set_rootRotation",
    "OrbelEngine.Animator::INTERNAL_get_bodyPosition",
    "OrbelEngine.Animator::INTERNAL_set_bodyPosition",
    "OrbelEngine.Animator::INTERNAL_get_bodyRotation",
    "OrbelEngine.Animator::INTERNAL_set_bodyRotation",
    "OrbelEngine.Animator::get_isRootPositionOrRotationControlledByCurves",
    "OrbelEngine.Animator::get_gravityWeight",
    "OrbelEngine.Animator::ApplyBuiltinRootMotion",
    "OrbelEngine.Animator::INTERNAL_CALL_MatchTarget",
    "OrbelEngine.Animator::InterruptMatchTarget",
    "OrbelEngine.Animator::get_isMatchingTarget",
    "OrbelEngine.Animator::SetTarget",
    "OrbelEngine.Animator::INTERNAL_get_targetPosition",
    "OrbelEngine.Animator::INTERNAL_get_targetRotation",
    "OrbelEngine.Animator::get_pivotWeight",
    "OrbelEngine.Animator::INTERNAL_get_pivotPosition",
    "OrbelEngine.Animator::get_feetPivotActive",
    "OrbelEngine.Animator::set_feetPivotActive",
    "OrbelEngine.Animator::get_stabilizeFeet",
    "OrbelEngine.Animator::set_stabilizeFeet",
    "OrbelEngine.Animator::get_layersAffectMassCenter",
    "OrbelEngine.Animator::set_layersAffectMassCenter",
    "OrbelEngine.Animator::get_leftFeetBottomHeight",
    "OrbelEngine.Animator::get_rightFeetBottomHeight",
    "OrbelEngine.Animator::INTERNAL_CALL_GetIKPositionInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_SetIKPositionInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_GetIKRotationInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_SetIKRotationInternal",
    "OrbelEngine.Animator::GetIKPositionWeightInternal",
    "OrbelEngine.Animator::SetIKPositionWeightInternal",
    "OrbelEngine.Animator::GetIKRotationWeightInternal",
    "OrbelEngine.Animator::SetIKRotationWeightInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_GetIKHintPositionInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_SetIKHintPositionInternal",
    "OrbelEngine.Animator::GetHintWeightPositionInternal",
    "OrbelEngine.Animator::SetIKHintPositionWeightInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_SetLookAtPositionInternal",
    "OrbelEngine.Animator::SetLookAtWeightInternal",
    "OrbelEngine.Animator::INTERNAL_CALL_SetBoneLocalRotationInternal",
    "OrbelEngine.Animator::CheckIfInIKPassInternal",
    "OrbelEngine.Animator::get_isOptimizable",
    "OrbelEngine.Animator::get_isHuman",
    "OrbelEngine.Animator::get_hasRootMotion",
    "OrbelEngine.Animator::get_humanScale",
    "OrbelEngine.Animator::get_isInitialized",
    "OrbelEngine.Animator::get_avatarRoot",
    "OrbelEngine.Animator::IsBoneTransform",
    "OrbelEngine.Animator::GetBoneTransform",
    "OrbelEngine.Animator::get_runtimeAnimatorController",
    "OrbelEngine.Animator::set_runtimeAnimatorController",
    "OrbelEngine.Animator::get_avatar",
    "OrbelEngine.Animator::set_avatar",
    "OrbelEngine.Animator::get_applyRootMotion",
    "OrbelEngine.Animator::set_applyRootMotion",
    "OrbelEngine.Animator::get_linearVelocityBlending",
    "OrbelEngine.Animator::set_linearVelocityBlending",
    "OrbelEngine.Animator::get_updateMode",
    "OrbelEngine.Animator::set_updateMode",
    "OrbelEngine.Animator::get_cullingMode",
    "OrbelEngine.Animator::set_cullingMode",
    "OrbelEngine.Animator::get_speed",
    "OrbelEngine.Animator::set_speed",
    "OrbelEngine.Animator::get_hasTransformHierarchy",
    "OrbelEngine.Animator::get_allowConstantClipSamplingOptimization",
    "OrbelEngine.Animator::set_allowConstantClipSamplingOptimization",
    "OrbelEngine.Animator::get_logWarnings",
    "OrbelEngine.Animator::set_logWarnings",
    "OrbelEngine.Animator::get_fireEvents",
    "OrbelEngine.Animator::set_fireEvents",
    "OrbelEngine.Animator::Rebind",
    "OrbelEngine.Animator::Update",
    "OrbelEngine.Animator::GetStats",
    "OrbelEngine.Animator::IsControlled",
    "OrbelEngine.Animator::StartPlayback",
    "OrbelEngine.Animator::StopPlayback",
    "OrbelEngine.Animator::get_playbackTime",
    "OrbelEngine.Animator::set_playbackTime",
    "OrbelEngine.Animator::StartRecording",
    "OrbelEngine.Animator::StopRecording",
    "OrbelEngine.Animator::get_recorderStartTime",
    "OrbelEngine.Animator::get_recorderStopTime",
    "OrbelEngine.Animator::set_recorderStartTime",
    "OrbelEngine.Animator::set_recorderStopTime",
    "OrbelEngine.Animator::get_recorderMode",
};

const char* const kAnimatorUtilityGroupNames[] = {
    "OrbelEngine.AnimatorUtility::OptimizeTransformHierarchy",
    "OrbelEngine.AnimatorUtility::DeoptimizeTransformHierarchy",
};

#define PLAYABLE_CALL(name) "OrbelEngine.Experimental.Director.AnimatorControllerPlayable::" name
const char* const kControllerPlayableGroupNames[] = {
    PLAYABLE_CALL("InstantiateEnginePlayable"),
    PLAYABLE_CALL("get_animatorController"),
    PLAYABLE_CALL("StringToHash"),
    PLAYABLE_CALL("get_layerCount"),
    PLAYABLE_CALL("GetLayerName"),
    PLAYABLE_CALL("GetLayerIndex"),
    PLAYABLE_CALL("GetLayerWeight"),
    PLAYABLE_CALL("SetLayerWeight"),
    PLAYABLE_CALL("GetCurrentAnimatorStateInfo"),
    PLAYABLE_CALL("GetNextAnimatorStateInfo"),
    PLAYABLE_CALL("GetAnimatorTransitionInfo"),
    PLAYABLE_CALL("GetCurrentAnimatorClipInfo"),
    PLAYABLE_CALL("GetNextAnimatorClipInfo"),
    PLAYABLE_CALL("ResolveHash"),
    PLAYABLE_CALL("IsInTransition"),
    PLAYABLE_CALL("HasState"),
    PLAYABLE_CALL("CrossFadeInFixedTime"),
    PLAYABLE_CALL("CrossFade"),
    PLAYABLE_CALL("PlayInFixedTime"),
    PLAYABLE_CALL("Play"),
    PLAYABLE_CALL("SetFloatString"),
    PLAYABLE_CALL("SetFloatID"),
    PLAYABLE_CALL("GetFloatString"),
    PLAYABLE_CALL("GetFloatID"),
    PLAYABLE_CALL("SetBoolString"),
    PLAYABLE_CALL("SetBoolID"),
    PLAYABLE_CALL("GetBoolString"),
    PLAYABLE_CALL("GetBoolID"),
    PLAYABLE_CALL("SetIntegerString"),
    PLAYABLE_CALL("SetIntegerID"),
    PLAYABLE_CALL("GetIntegerString"),
    PLAYABLE_CALL("GetIntegerID"),
    PLAYABLE_CALL("SetTriggerString"),
    PLAYABLE_CALL("SetTriggerID"),
    PLAYABLE_CALL("ResetTriggerString"),
    PLAYABLE_CALL("ResetTriggerID"),
    PLAYABLE_CALL("IsParameterControlledByCurveString"),
    PLAYABLE_CALL("IsParameterControlledByCurveID"),
    PLAYABLE_CALL("get_parameterCount"),
    PLAYABLE_CALL("get_parameters"),
};
#undef PLAYABLE_CALL

std::vector<std::string> g_RegisteredAnimatorCalls;
void RecordAnimatorCall(const char* name, const void* function)
{
    g_RegisteredAnimatorCalls.push_back(function ? name : "<no function>");
}
} // namespace

TEST(AnimatorScriptRegistration, RegistersEveryCallOnceInItsOrderWithAFunctionEach)
{
    const auto add = g_MonoEntryPoints.mono_add_internal_call;
    g_MonoEntryPoints.mono_add_internal_call = &RecordAnimatorCall;
    g_RegisteredAnimatorCalls.clear();
    RegisterAnimatorScriptBindings();
    g_MonoEntryPoints.mono_add_internal_call = add;
    const std::vector<std::string> expected(std::begin(kAnimatorGroupNames), std::end(kAnimatorGroupNames));
    EXPECT_EQ(g_RegisteredAnimatorCalls.size(), 134u);
    EXPECT_EQ(g_RegisteredAnimatorCalls, expected);
}

// The optimizer's group, the controller playable's and the clip's first call, each registered in its order.
TEST(AnimatorScriptRegistration, UtilityAndControllerPlayableGroupsRegisterInTheirOrder)
{
    const auto registered = [](void (*registration)()) {
        const auto add = g_MonoEntryPoints.mono_add_internal_call;
        g_MonoEntryPoints.mono_add_internal_call = &RecordAnimatorCall;
        g_RegisteredAnimatorCalls.clear();
        registration();
        g_MonoEntryPoints.mono_add_internal_call = add;
        return g_RegisteredAnimatorCalls;
    };
    EXPECT_EQ(registered(&RegisterAnimatorUtilityScriptBindings),
              std::vector<std::string>(std::begin(kAnimatorUtilityGroupNames), std::end(kAnimatorUtilityGroupNames)));
    const std::vector<std::string> playable = registered(&RegisterControllerPlayableScriptBindings);
    EXPECT_EQ(playable.size(), 40u);
    EXPECT_EQ(playable, std::vector<std::string>(std::begin(kControllerPlayableGroupNames),
                                                 std::end(kControllerPlayableGroupNames)));
    const std::vector<std::string> clip = registered(&RegisterClipScriptBindings);
    ASSERT_GE(clip.size(), 2u);
    EXPECT_EQ(clip[0], "OrbelEngine.AnimationClip::SampleAnimation");
    EXPECT_EQ(clip[1], "OrbelEngine.AnimationClip::get_length");
}

TEST_F(AnimatorScriptBindingTest, UnboundOrDestroyedAnimatorRaisesNullReferenceWithAnEmptyMessageBeforeAnyEffect)
{
    START_ANIMATOR_SCRIPTS();
    MonoObject* unbound = Prepare("Unbound").Invoke(nullptr);
    ASSERT_NE(unbound, nullptr);
    Animator* animator = MakeAnimator();
    MonoObject* destroyed = ScriptingWrapperFor(animator);
    ASSERT_NE(destroyed, nullptr);
    // The wrapper is the managed Animator: its members reach the component.
    EXPECT_EQ(Touch(destroyed, "isInitialized"), "False");
    EXPECT_EQ(Touch(destroyed, "cullingMode"), "AlwaysAnimate");
    DestroyObjectWithChecks(animator);
    ASSERT_EQ(ScriptingObjectGetCachedPtr(destroyed), nullptr);

    for (MonoObject* wrapper : {unbound, destroyed})
        for (const char* member : kMembersOfEveryTable)
            EXPECT_EQ(Touch(wrapper, member), "NullReferenceException:") << member;
}

TEST_F(AnimatorScriptBindingTest, NullTypeForBehavioursRaisesNullReferenceNamingNull)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    EXPECT_EQ(Call("BehavioursOfNullType", animator), "NullReferenceException:(null)");
    EXPECT_EQ(Touch(ScriptingWrapperFor(animator), "GetBehaviours"), "array");
}

TEST_F(AnimatorScriptBindingTest, WithoutControllerScriptsSeeNeutralAnswersEmptyArraysAndZeroedRecords)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    ReportCapture capture;
    EXPECT_EQ(Call("DescribeUnbound", animator),
              "float=0.00 bool=False int=0 curve=False parameters=0/0 layers=0 name='' index=-1 weight=-1.00 "
              "state=0,0,0.00,0 next=0 transition=0,False clips=0/0 inTransition=False hasState=False behaviours=0 "
              "behaviour=null");
    EXPECT_EQ(Call("DescribeSetUp", animator), "optimizable=False human=False rootMotion=False scale=1.00 "
                                               "feet=0.00/0.00 initialized=False root=True bone=null isBone=False "
                                               "hierarchy=True stats='Not initialized'");
    // Nothing to act on is no failure worth a warning.
    EXPECT_EQ(capture.Finish().find("Parameter"), std::string::npos) << capture.Finish();
}

TEST_F(AnimatorScriptBindingTest, SetUpPropertiesRoundTripAndNegativeSpeedBecomesZero)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetName("GateController");
    Avatar* avatar = Produce<Avatar>();
    avatar->SetName("GateAvatar");
    EXPECT_EQ(Call("RoundTripSetUp", ScriptingWrapperFor(animator),
                   [controller, avatar](ManagedCall& call) {
                       call.AddObject(ScriptingWrapperFor(controller));
                       call.AddObject(ScriptingWrapperFor(avatar));
                   }),
              "speed=0.00,1.50 modes=CullCompletely/UnscaledTime flags=True/True/False logs=False/False "
              "controller=GateController,null avatar=GateAvatar");
    EXPECT_EQ(animator->GetAvatar(), avatar);
    EXPECT_EQ(animator->GetSpeed(), 1.5f);
    EXPECT_EQ(animator->GetCullingMode(), kCullEverything);
    EXPECT_EQ(animator->GetUpdateMode(), kUpdateUnscaledTime);
    EXPECT_TRUE(animator->GetApplyRootMotion());
    EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(animator->GetLogWarnings());
    EXPECT_FALSE(animator->GetFireEvents());
}

TEST_F(AnimatorScriptBindingTest, ScriptHashesAreTheCrcOfTheUtf8BytesForAnyText)
{
    START_ANIMATOR_SCRIPTS();
    const auto hash = [this](const char* text) {
        ManagedCall call = Prepare("Hash");
        if (text)
            call.AddString(text);
        else
            call.AddObject(nullptr);
        MonoObject* boxed = call.Invoke(nullptr);
        return boxed ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -1;
    };
    EXPECT_EQ(hash(nullptr), 0);
    EXPECT_EQ(static_cast<uint32_t>(hash("abc")), 0x352441C2u);
    // Characters above 127 go over their UTF-8 bytes, as the engine hashes its names.
    for (const char* text : {"Raise", "Gr\xC3\xB6\xC3\x9F" "e", "\xE9\x96\x80 gate"})
        EXPECT_EQ(hash(text), Animator::StringToHash(text)) << text;
}

TEST_F(AnimatorScriptBindingTest, ClipInfoResolvesItsClipByInstanceId)
{
    START_ANIMATOR_SCRIPTS();
    AnimatorController* named = Produce<AnimatorController>();
    named->SetName("NotAClip");
    const auto clipOf = [this](int32_t instanceID) {
        ManagedCall call = Prepare("ClipOf");
        call.AddInt(instanceID);
        return Text(call.Invoke(nullptr));
    };
    AnimationClip* clip = Produce<AnimationClip>();
    clip->SetName("GateRaise");
    EXPECT_EQ(clipOf(clip->GetInstanceID()), "null/GateRaise");
    EXPECT_EQ(clipOf(0), "null/null");
    // An object of another class is no clip for the script.
    EXPECT_EQ(clipOf(named->GetInstanceID()), "null/null");
    EXPECT_EQ(clipOf(named->GetInstanceID() + 1000), "null/null");
}

TEST_F(AnimatorScriptBindingTest, BoundControllerReachesScriptsAndAMissingParameterWarnsWhileLogWarningsIsOn)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    BindCourtyardController(*animator);
    ASSERT_TRUE(animator->IsInitialized());
    const auto missing = [this, animator](bool logWarnings) {
        ReportCapture capture;
        EXPECT_EQ(Call("MissingParameter", ScriptingWrapperFor(animator),
                       [logWarnings](ManagedCall& call) { call.AddBoolean(logWarnings); }),
                  "True");
        return capture.Contains("Parameter 'Nope' does not exist.");
    };
    EXPECT_TRUE(missing(true));
    EXPECT_FALSE(missing(false));
    EXPECT_EQ(Call("DescribeBound", animator), "5 Speed:Float Jump:Trigger 2.00 3 Base");
}

TEST_F(AnimatorScriptBindingTest, RootMotionAndTargetMembersReachTheBoundAnimator)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    BindCourtyardController(*animator);
    ASSERT_TRUE(animator->IsInitialized());
    // The rotation comes back normalized; the body target's rotation is the stored one; a target above 5 is
    // ignored while the root target starts matching; the built-in motion does nothing outside the frame's move.
    EXPECT_EQ(Call("RootMotionRoundTrip", animator),
              "2.00 1.00 0.25 True True | 1.00 0.00 | False True False | 0.00 1.00 0.00 0.00 0.00 0.50 0.00 False");
    EXPECT_EQ(animator->GetAvatarSet().input->m_TargetIndex, 0);
    EXPECT_FLOAT_EQ(animator->GetAvatarSet().input->m_TargetTime, 0.75f);
}

TEST_F(AnimatorScriptBindingTest, IKMembersOutsideAnIKPassKeepNothingAndAnswerNeutralValues)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    BindCourtyardController(*animator);
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_EQ(Call("DescribeIKOutsideThePass", animator),
              "position=0.00 weights=0.00/0.00 hint=0.00/0.00 rotation=1.00 body=0.00/1.00 "
              "ArgumentException:Animator.SetIKRotation needs a rotation of finite, non-zero length.");
}

TEST_F(AnimatorScriptBindingTest, AnimationClassCacheIsBuiltOnceWithEveryRequiredClass)
{
    START_ANIMATOR_SCRIPTS();
    ReportCapture capture;
    const AnimationScriptingClasses* first = &GetAnimationScriptingClasses();
    const AnimationScriptingClasses* second = &GetAnimationScriptingClasses();
    EXPECT_EQ(capture.Finish().find("Unable to find"), std::string::npos) << capture.Finish();
    EXPECT_EQ(first, second);
    for (MonoClass* required : {first->animationEvent, first->animatorStateInfo, first->animatorTransitionInfo,
                                first->humanBone, first->skeletonBone, first->animatorClipInfo, first->animator,
                                first->animatorControllerPlayable})
        EXPECT_NE(required, nullptr);
    EXPECT_EQ(first->animatorClipInfo, GetScriptingClass("OrbelEngine.dll", "OrbelEngine", "AnimatorClipInfo"));
    EXPECT_EQ(first->animatorControllerPlayable,
              GetScriptingClass("OrbelEngine.dll", "OrbelEngine.Experimental.Director", "AnimatorControllerPlayable"));
    // The domain's clear drops the record; the next use builds a new one.
    MonoClass* stateInfo = first->animatorStateInfo;
    ClearAnimationScriptingClasses();
    EXPECT_EQ(GetAnimationScriptingClasses().animatorStateInfo, stateInfo);
}

TEST_F(AnimatorScriptBindingTest, AnimationClassCacheReportsARequiredClassTheEngineAssemblyLacks)
{
    REQUIRE_FRESH_RUNTIME();
    ModuleCallbacks::RunInitialize();
    // An engine assembly without the animation classes, and no game assembly.
    m_Data = std::make_unique<TestDataFolder>(ORBEL_MINIMAL_ENGINE_ASSEMBLY);
    ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
    ASSERT_TRUE(m_Data->Load());
    m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
    m_Manager->GetAssemblyNames().emplace_back("OrbelEngine.dll");
    {
        ReportCapture start;
        ASSERT_EQ(m_Manager->ReloadAssemblies(), 0) << start.Finish();
    }
    ReportCapture capture;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const std::string output = capture.Finish();
    EXPECT_NE(output.find("Unable to find type [OrbelEngine.dll]OrbelEngine.SkeletonBone"), std::string::npos)
        << output;
    EXPECT_EQ(classes.skeletonBone, nullptr);
    // Optional classes are missing in silence.
    EXPECT_EQ(classes.animator, nullptr);
    for (const char* optional : {"AnimationState", "AnimatorClipInfo", "AnimatorControllerPlayable"})
        EXPECT_EQ(output.find(optional), std::string::npos) << optional;
}

TEST_F(AnimatorScriptBindingTest, ScriptsRecordPlayBackAndCannotMoveTheRecordedRange)
{
    START_ANIMATOR_SCRIPTS();
    Animator* animator = MakeAnimator();
    BindCourtyardController(*animator);
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_EQ(Call("RecorderSteps", animator),
              "Offline -1.00 | Record 0.00-0.25 | 0.00-0.25 | Playback 0.10 | Offline -1.00");
    EXPECT_EQ(animator->GetRecorder().GetFrameCount(), 2u);
}

TEST_F(AnimatorScriptBindingTest, ScriptControllerPlayablesDriveTheirControllerAndWarnAboutWhatTheyLack)
{
    START_ANIMATOR_SCRIPTS();
    AnimatorController* controller = NewCourtyardController();
    controller->SetName("Courtyard");
    ReportCapture capture;
    EXPECT_EQ(CallPlayables("Drive", {ScriptingWrapperFor(controller)}),
              "0.00 2.50 2.50 3 5 Speed Synced 2 False False True Courtyard");
    for (const char* warning : {"Parameter 'Foo' does not exist.", "Parameter 'Hash 123' does not exist.",
                                "Invalid Layer Index '5'", "Calling Animator.GotoState on Synchronize layer"})
        EXPECT_TRUE(capture.Contains(warning)) << warning;
    EXPECT_FALSE(capture.Contains("Parameter 'Speed'")) << capture.Finish();
}

TEST_F(AnimatorScriptBindingTest, AReleasedOrMissingPlayableRaisesGetRefAndOneWithoutControllerIsUninitialized)
{
    START_ANIMATOR_SCRIPTS();
    AnimatorController* controller = NewCourtyardController();
    std::string expected;
    for (int i = 0; i < 7; ++i)
        expected += std::string(i ? " " : "") + "NullReferenceException:GetRef";
    EXPECT_EQ(CallPlayables("Released", {ScriptingWrapperFor(controller)}), expected);

    ReportCapture capture;
    EXPECT_EQ(CallPlayables("WithoutController", {}), "null 0 0");
    EXPECT_TRUE(capture.Contains("Animator has not been initialized.")) << capture.Finish();
}

TEST_F(AnimatorScriptBindingTest, UtilityCallsOnANullGameObjectRaiseNullReferenceWithAnEmptyMessage)
{
    START_ANIMATOR_SCRIPTS();
    AnimationClip* clip = Produce<AnimationClip>();
    EXPECT_EQ(CallPlayables("NullGameObjects", {ScriptingWrapperFor(clip)}),
              "NullReferenceException: NullReferenceException: NullReferenceException:");
}

// Scripts optimize a rig whose hand is a skeleton node with one component: only an exposed name keeps it, and the
// way back brings it home under the hips.
TEST_F(AnimatorScriptBindingTest, ScriptsOptimizeAndRestoreAHierarchyThroughTheUtility)
{
    START_ANIMATOR_SCRIPTS();
    struct Case
    {
        const char* exposed;
        bool handKept;
    };
    for (const Case c : {Case{nullptr, false}, Case{"Hips/Hand", true}}) {
        SCOPED_TRACE(c.exposed ? c.exposed : "null array");
        GameObject* rig = CreateGameObjectWithComponents("Rig", "Transform", "Animator", nullptr);
        GameObject* hips = CreateGameObjectWithComponents("Hips", "Transform", nullptr);
        GameObject* hand = CreateGameObjectWithComponents("Hand", "Transform", nullptr);
        hips->QueryTransform()->SetParent(rig->QueryTransform());
        hand->QueryTransform()->SetParent(hips->QueryTransform());
        Avatar* avatar = Produce<Avatar>();
        ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *rig, HumanDescription(), AvatarBuildKind::kGeneric,
                                             kAvatarBuildNoOptions),
                  "");
        auto* animator = static_cast<Animator*>(rig->FindComponentExactClass(Animator::kClassID));
        animator->SetAvatar(avatar);
        ManagedCall optimize = Prepare("Optimize", "PlayableCalls");
        optimize.AddObject(ScriptingWrapperFor(rig));
        if (c.exposed)
            optimize.AddString(c.exposed);
        else
            optimize.AddObject(nullptr);
        EXPECT_EQ(Text(optimize.Invoke(nullptr)), "set");
        EXPECT_FALSE(animator->GetHasTransformHierarchy());
        EXPECT_EQ(rig->QueryTransform()->FindByPath("Hand") != nullptr, c.handKept);
        EXPECT_EQ(rig->QueryTransform()->FindByPath("Hips"), nullptr);
        EXPECT_EQ(CallPlayables("Deoptimize", {ScriptingWrapperFor(rig)}), "set");
        EXPECT_TRUE(animator->GetHasTransformHierarchy());
        EXPECT_NE(rig->QueryTransform()->FindByPath("Hips/Hand"), nullptr);
        DestroyObjectWithChecks(rig);
    }
}
