#include "Runtime/Animation/Scripting/AnimatorScriptBindings.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/Scripting/AnimatorScriptConversions.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cstddef>
#include <cstring>

// Scripts receive these records by value: the managed structs mirror them field for field.
static_assert(sizeof(AnimatorStateInfo) == 9 * sizeof(int32_t), "AnimatorStateInfo is nine 32-bit fields");
static_assert(offsetof(AnimatorStateInfo, loop) == 8 * sizeof(int32_t), "loop is the last field");
static_assert(sizeof(AnimatorTransitionInfo) == 6 * sizeof(int32_t), "a padded boolean between five 32-bit fields");
static_assert(offsetof(AnimatorTransitionInfo, anyState) == 4 * sizeof(int32_t) &&
                  offsetof(AnimatorTransitionInfo, transitionType) == 5 * sizeof(int32_t),
              "transition record layout");
static_assert(sizeof(MatchTargetWeightMask) == 4 * sizeof(float) &&
                  offsetof(MatchTargetWeightMask, rotationWeight) == 3 * sizeof(float),
              "the managed weight mask: three position weights and the rotation weight");
static_assert(sizeof(AnimatorClipInfo) == 2 * sizeof(int32_t) && offsetof(AnimatorClipInfo, weight) == 4,
              "clip record: instance ID, weight");

namespace {
// The native object of a managed argument when it is of class T; null otherwise.
template <typename T> T* NativeArgument(MonoObject* object)
{
    Object* native = ScriptingObjectGetCachedPtr(object);
    return native && IsDerivedFrom(*native, T::kClassID) ? static_cast<T*>(native) : nullptr;
}

// A parameter access by name or by hash. A result other than done (or the one the caller expects) is reported
// with the name, or "Hash %d" for the hash forms.
template <typename Access> int32_t AccessByName(Animator& animator, MonoString* name, Access access,
                                                 int32_t accepted = kParameterDone)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    const int32_t result = access(static_cast<uint32_t>(Animator::StringToHash(text.c_str())));
    if (result != kParameterDone && result != accepted)
        animator.ReportParameterResult(result, text.c_str());
    return result;
}

template <typename Access> int32_t AccessByHash(Animator& animator, int32_t id, Access access,
                                                 int32_t accepted = kParameterDone)
{
    const int32_t result = access(static_cast<uint32_t>(id));
    if (result != kParameterDone && result != accepted)
        animator.ReportParameterResult(result, FormatString("Hash %d", id).c_str());
    return result;
}

// Parameters.

void Animator_SetFloatString(MonoObject* self, MonoString* name, float value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByName(animator, name, [&](uint32_t id) { return animator.SetFloat(id, value); });
}

void Animator_SetFloatID(MonoObject* self, int32_t id, float value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.SetFloat(hash, value); });
}

float Animator_GetFloatString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    float value = 0.0f;
    AccessByName(animator, name, [&](uint32_t id) { return animator.GetFloat(id, value); });
    return value;
}

float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingThis<Animator>(self);
    float value = 0.0f;
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.GetFloat(hash, value); });
    return value;
}

void Animator_SetBoolString(MonoObject* self, MonoString* name, int32_t value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByName(animator, name, [&](uint32_t id) { return animator.SetBool(id, ScriptingBoolArg(value)); });
}

void Animator_SetBoolID(MonoObject* self, int32_t id, int32_t value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.SetBool(hash, ScriptingBoolArg(value)); });
}

int32_t Animator_GetBoolString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    bool value = false;
    AccessByName(animator, name, [&](uint32_t id) { return animator.GetBool(id, value); });
    return ScriptingBool(value);
}

int32_t Animator_GetBoolID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingThis<Animator>(self);
    bool value = false;
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.GetBool(hash, value); });
    return ScriptingBool(value);
}

void Animator_SetIntegerString(MonoObject* self, MonoString* name, int32_t value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByName(animator, name, [&](uint32_t id) { return animator.SetInteger(id, value); });
}

void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.SetInteger(hash, value); });
}

int32_t Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    int32_t value = 0;
    AccessByName(animator, name, [&](uint32_t id) { return animator.GetInteger(id, value); });
    return value;
}

int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingThis<Animator>(self);
    int32_t value = 0;
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.GetInteger(hash, value); });
    return value;
}

void Animator_SetTriggerString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByName(animator, name, [&](uint32_t id) { return animator.SetTrigger(id); });
}

void Animator_SetTriggerID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.SetTrigger(hash); });
}

void Animator_ResetTriggerString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByName(animator, name, [&](uint32_t id) { return animator.ResetTrigger(id); });
}

void Animator_ResetTriggerID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.ResetTrigger(hash); });
}

void Animator_SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByName(animator, name,
                 [&](uint32_t id) { return animator.SetFloatDamp(id, value, dampTime, deltaTime); });
}

void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AccessByHash(animator, id, [&](uint32_t hash) { return animator.SetFloatDamp(hash, value, dampTime, deltaTime); });
}

int32_t Animator_IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    return ScriptingBool(AccessByName(
                             animator, name, [&](uint32_t id) { return animator.IsParameterControlledByCurve(id); },
                             kParameterControlledByCurve) == kParameterControlledByCurve);
}

int32_t Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingThis<Animator>(self);
    return ScriptingBool(AccessByHash(
                             animator, id, [&](uint32_t hash) { return animator.IsParameterControlledByCurve(hash); },
                             kParameterControlledByCurve) == kParameterControlledByCurve);
}

MonoArray* Animator_get_parameters(MonoObject* self)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AnimatorControllerParameterList parameters;
    animator.GetParameters(parameters);
    return ScriptingParameterArray(parameters);
}

int32_t Animator_get_parameterCount(MonoObject* self)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AnimatorControllerParameterList parameters;
    animator.GetParameters(parameters);
    return static_cast<int32_t>(parameters.size());
}

MonoString* Animator_ResolveHash(MonoObject* self, int32_t hash)
{
    return ScriptingStringOf(ScriptingThis<Animator>(self).ResolveHash(static_cast<uint32_t>(hash)));
}

// Layers and states.

int32_t Animator_get_layerCount(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetLayerCount();
}

MonoString* Animator_GetLayerName(MonoObject* self, int32_t layer)
{
    return ScriptingStringOf(ScriptingThis<Animator>(self).GetLayerName(layer));
}

int32_t Animator_GetLayerIndex(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingThis<Animator>(self);
    return animator.GetLayerIndex(ScriptingStringArg(name).ToUTF8().c_str());
}

float Animator_GetLayerWeight(MonoObject* self, int32_t layer)
{
    return ScriptingThis<Animator>(self).GetLayerWeight(layer);
}

void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    ScriptingThis<Animator>(self).SetLayerWeight(layer, weight);
}

AnimatorStateInfo StateInfo(MonoObject* self, int32_t layer, int32_t which)
{
    Animator& animator = ScriptingThis<Animator>(self);
    // Zero until the controller answers.
    AnimatorStateInfo info{};
    animator.GetAnimatorStateInfo(layer, which, info);
    return info;
}

AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    return StateInfo(self, layer, 0);
}

AnimatorStateInfo Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    return StateInfo(self, layer, 1);
}

AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AnimatorTransitionInfo info{};
    animator.GetAnimatorTransitionInfo(layer, info);
    return info;
}

MonoArray* ClipInfoArray(MonoObject* self, int32_t layer, bool current)
{
    Animator& animator = ScriptingThis<Animator>(self);
    AnimatorClipInfoList clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    return ScriptingClipInfoArray(clips);
}

MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfoArray(self, layer, true);
}

MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfoArray(self, layer, false);
}

// Scripts type the answer as a clip: an object of another class under that ID answers null.
MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    return ScriptingWrapperFor(PPtr<AnimationClip>(instanceID).Resolve());
}

int32_t Animator_IsInTransition(MonoObject* self, int32_t layer)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsInTransition(layer));
}

int32_t Animator_HasState(MonoObject* self, int32_t layer, int32_t stateID)
{
    return ScriptingBool(ScriptingThis<Animator>(self).HasState(layer, static_cast<uint32_t>(stateID)));
}

void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t stateHash, float duration, int32_t layer,
                                   float fixedTime)
{
    ScriptingThis<Animator>(self).GotoStateFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime, duration,
                                                     0.0f);
}

void Animator_CrossFade(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float normalizedTime)
{
    ScriptingThis<Animator>(self).GotoStateNormalizedTime(layer, static_cast<uint32_t>(stateHash), normalizedTime,
                                                          duration, 0.0f);
}

void Animator_PlayInFixedTime(MonoObject* self, int32_t stateHash, int32_t layer, float fixedTime)
{
    ScriptingThis<Animator>(self).GotoStateFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime, 0.0f, 0.0f);
}

void Animator_Play(MonoObject* self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    ScriptingThis<Animator>(self).GotoStateNormalizedTime(layer, static_cast<uint32_t>(stateHash), normalizedTime,
                                                          0.0f, 0.0f);
}

MonoObject* Animator_GetBehaviour(MonoObject* self, MonoObject* type)
{
    Animator& animator = ScriptingThis<Animator>(self);
    RaiseNullExceptionIfNull(type);
    return ScriptingWrapperFor(animator.GetBehaviour(ScriptingClassFromSystemType(type)));
}

// The behaviours' objects in a new array of their class; false when one does not resolve (the caller raises once
// this frame's memory is gone).
bool FillBehaviourArray(Animator& animator, MonoClass* klass, MonoArray*& array)
{
    const dynamic_array<int32_t> behaviours = animator.GetBehaviours(klass);
    MonoEntryPoints& mono = Mono();
    array = mono.mono_array_new(mono.mono_domain_get(), klass, behaviours.size());
    if (!array)
        return true;
    for (size_t i = 0; i < behaviours.size(); ++i) {
        MonoObject* behaviour = InstanceIDToScriptingObject(behaviours[i], 0);
        if (!behaviour)
            return false;
        mono.mono_gc_wbarrier_generic_store(mono.mono_array_addr_with_size(array, sizeof(MonoObject*), i), behaviour);
    }
    return true;
}

MonoArray* Animator_GetBehaviours(MonoObject* self, MonoObject* type)
{
    Animator& animator = ScriptingThis<Animator>(self);
    RaiseNullExceptionIfNull(type);
    MonoClass* klass = ScriptingClassFromSystemType(type);
    if (!klass)
        RaiseArgumentException("GetBehaviours needs a class type.");
    MonoArray* array = nullptr;
    if (!FillBehaviourArray(animator, klass, array))
        RaiseNullExceptionIfNull(nullptr);
    return array;
}

// Root motion and targets; vectors and rotations pass through pointers.

// A rotation that cannot be normalised would put no numbers into the transform or the pose.
void RequireUsableRotation(const Quaternionf& value, const char* member)
{
    const float lengthSquared = value.x * value.x + value.y * value.y + value.z * value.z + value.w * value.w;
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
        RaiseArgumentException("Animator.%s needs a rotation of finite, non-zero length.", member);
}

void Animator_INTERNAL_get_deltaPosition(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetDeltaPosition();
}

void Animator_INTERNAL_get_deltaRotation(MonoObject* self, Quaternionf* value)
{
    *value = ScriptingThis<Animator>(self).GetDeltaRotation();
}

void Animator_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetVelocity();
}

void Animator_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetAngularVelocity();
}

void Animator_INTERNAL_get_rootPosition(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetRootPosition();
}

void Animator_INTERNAL_set_rootPosition(MonoObject* self, const Vector3f* value)
{
    ScriptingThis<Animator>(self).SetRootPosition(*value);
}

void Animator_INTERNAL_get_rootRotation(MonoObject* self, Quaternionf* value)
{
    *value = ScriptingThis<Animator>(self).GetRootRotation();
}

void Animator_INTERNAL_set_rootRotation(MonoObject* self, const Quaternionf* value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    RequireUsableRotation(*value, "rootRotation");
    animator.SetRootRotation(*value);
}

int32_t Animator_get_isRootPositionOrRotationControlledByCurves(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsRootPositionOrRotationControlledByCurves());
}

float Animator_get_gravityWeight(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetGravityWeight();
}

void Animator_ApplyBuiltinRootMotion(MonoObject* self)
{
    ScriptingThis<Animator>(self).ApplyBuiltinRootMotion();
}

void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* matchPosition,
                                        const Quaternionf* matchRotation, int32_t target,
                                        const MatchTargetWeightMask* weightMask, float startNormalizedTime,
                                        float targetNormalizedTime)
{
    ScriptingThis<Animator>(self).MatchTarget(*matchPosition, *matchRotation, target, *weightMask,
                                              startNormalizedTime, targetNormalizedTime);
}

void Animator_InterruptMatchTarget(MonoObject* self, int32_t completeMatch)
{
    ScriptingThis<Animator>(self).InterruptMatchTarget(ScriptingBoolArg(completeMatch));
}

int32_t Animator_get_isMatchingTarget(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsMatchingTarget());
}

void Animator_SetTarget(MonoObject* self, int32_t target, float normalizedTime)
{
    ScriptingThis<Animator>(self).SetTarget(target, normalizedTime);
}

void Animator_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetTargetPosition();
}

void Animator_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value)
{
    *value = ScriptingThis<Animator>(self).GetTargetRotation();
}

float Animator_get_pivotWeight(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetPivotWeight();
}

void Animator_INTERNAL_get_pivotPosition(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetPivotPosition();
}

float Animator_get_feetPivotActive(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetFeetPivotActive();
}

void Animator_set_feetPivotActive(MonoObject* self, float value)
{
    ScriptingThis<Animator>(self).SetFeetPivotActive(value);
}

int32_t Animator_get_stabilizeFeet(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetStabilizeFeet());
}

void Animator_set_stabilizeFeet(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetStabilizeFeet(ScriptingBoolArg(value));
}

int32_t Animator_get_layersAffectMassCenter(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetLayersAffectMassCenter());
}

void Animator_set_layersAffectMassCenter(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetLayersAffectMassCenter(ScriptingBoolArg(value));
}

float Animator_get_leftFeetBottomHeight(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetLeftFeetBottomHeight();
}

float Animator_get_rightFeetBottomHeight(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetRightFeetBottomHeight();
}

// The body, IK goals, hints, look-at and bones.

void Animator_INTERNAL_get_bodyPosition(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetBodyPosition();
}

void Animator_INTERNAL_set_bodyPosition(MonoObject* self, const Vector3f* value)
{
    ScriptingThis<Animator>(self).SetBodyPosition(*value);
}

void Animator_INTERNAL_get_bodyRotation(MonoObject* self, Quaternionf* value)
{
    *value = ScriptingThis<Animator>(self).GetBodyRotation();
}

void Animator_INTERNAL_set_bodyRotation(MonoObject* self, const Quaternionf* value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    RequireUsableRotation(*value, "bodyRotation");
    animator.SetBodyRotation(*value);
}

void Animator_INTERNAL_CALL_GetIKPositionInternal(MonoObject* self, int32_t goal, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetIKPosition(goal);
}

void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int32_t goal, const Vector3f* value)
{
    ScriptingThis<Animator>(self).SetIKPosition(goal, *value);
}

void Animator_INTERNAL_CALL_GetIKRotationInternal(MonoObject* self, int32_t goal, Quaternionf* value)
{
    *value = ScriptingThis<Animator>(self).GetIKRotation(goal);
}

void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int32_t goal, const Quaternionf* value)
{
    Animator& animator = ScriptingThis<Animator>(self);
    RequireUsableRotation(*value, "SetIKRotation");
    animator.SetIKRotation(goal, *value);
}

float Animator_GetIKPositionWeightInternal(MonoObject* self, int32_t goal)
{
    return ScriptingThis<Animator>(self).GetIKPositionWeight(goal);
}

void Animator_SetIKPositionWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    ScriptingThis<Animator>(self).SetIKPositionWeight(goal, weight);
}

float Animator_GetIKRotationWeightInternal(MonoObject* self, int32_t goal)
{
    return ScriptingThis<Animator>(self).GetIKRotationWeight(goal);
}

void Animator_SetIKRotationWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    ScriptingThis<Animator>(self).SetIKRotationWeight(goal, weight);
}

void Animator_INTERNAL_CALL_GetIKHintPositionInternal(MonoObject* self, int32_t hint, Vector3f* value)
{
    *value = ScriptingThis<Animator>(self).GetIKHintPosition(hint);
}

void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int32_t hint, const Vector3f* value)
{
    ScriptingThis<Animator>(self).SetIKHintPosition(hint, *value);
}

float Animator_GetHintWeightPositionInternal(MonoObject* self, int32_t hint)
{
    return ScriptingThis<Animator>(self).GetIKHintPositionWeight(hint);
}

void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int32_t hint, float weight)
{
    ScriptingThis<Animator>(self).SetIKHintPositionWeight(hint, weight);
}

void Animator_INTERNAL_CALL_SetLookAtPositionInternal(MonoObject* self, const Vector3f* position)
{
    ScriptingThis<Animator>(self).SetLookAtPosition(*position);
}

void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float bodyWeight, float headWeight,
                                      float eyesWeight, float clampWeight)
{
    ScriptingThis<Animator>(self).SetLookAtWeight(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
}

void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int32_t humanBoneId,
                                                         const Quaternionf* rotation)
{
    Animator& animator = ScriptingThis<Animator>(self);
    RequireUsableRotation(*rotation, "SetBoneLocalRotation");
    animator.SetBoneLocalRotation(humanBoneId, *rotation);
}

int32_t Animator_CheckIfInIKPassInternal(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsInIKPass());
}

// Avatar, controller and set-up.

int32_t Animator_get_isOptimizable(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsOptimizable());
}

int32_t Animator_get_isHuman(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsHuman());
}

int32_t Animator_get_hasRootMotion(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).HasRootMotion());
}

float Animator_get_humanScale(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetHumanScale();
}

int32_t Animator_get_isInitialized(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).IsInitialized());
}

MonoObject* Animator_get_avatarRoot(MonoObject* self)
{
    Animator& animator = ScriptingThis<Animator>(self);
    // A detached Animator has no hierarchy to root anything in.
    if (!animator.GetGameObjectPtr())
        return nullptr;
    return ScriptingWrapperFor(&animator.GetAvatarRoot());
}

int32_t Animator_IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    Animator& animator = ScriptingThis<Animator>(self);
    return ScriptingBool(animator.IsBoneTransform(NativeArgument<Transform>(transform)));
}

MonoObject* Animator_GetBoneTransform(MonoObject* self, int32_t humanBoneId)
{
    return ScriptingWrapperFor(ScriptingThis<Animator>(self).GetBoneTransform(humanBoneId));
}

MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Animator>(self).GetRuntimeAnimatorController());
}

void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    ScriptingThis<Animator>(self).SetRuntimeAnimatorController(NativeArgument<RuntimeAnimatorController>(controller));
}

MonoObject* Animator_get_avatar(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Animator>(self).GetAvatar());
}

void Animator_set_avatar(MonoObject* self, MonoObject* avatar)
{
    ScriptingThis<Animator>(self).SetAvatar(NativeArgument<Avatar>(avatar));
}

int32_t Animator_get_applyRootMotion(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetApplyRootMotion());
}

void Animator_set_applyRootMotion(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetApplyRootMotion(ScriptingBoolArg(value));
}

int32_t Animator_get_linearVelocityBlending(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetLinearVelocityBlending());
}

void Animator_set_linearVelocityBlending(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetLinearVelocityBlending(ScriptingBoolArg(value));
}

int32_t Animator_get_updateMode(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetUpdateMode();
}

void Animator_set_updateMode(MonoObject* self, int32_t mode)
{
    ScriptingThis<Animator>(self).SetUpdateMode(mode);
}

int32_t Animator_get_cullingMode(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetCullingMode();
}

void Animator_set_cullingMode(MonoObject* self, int32_t mode)
{
    ScriptingThis<Animator>(self).SetCullingMode(mode);
}

float Animator_get_speed(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetSpeed();
}

void Animator_set_speed(MonoObject* self, float speed)
{
    ScriptingThis<Animator>(self).SetSpeed(speed);
}

int32_t Animator_get_hasTransformHierarchy(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetHasTransformHierarchy());
}

int32_t Animator_get_allowConstantClipSamplingOptimization(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetAllowConstantClipSamplingOptimization());
}

void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetAllowConstantClipSamplingOptimization(ScriptingBoolArg(value));
}

int32_t Animator_get_logWarnings(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetLogWarnings());
}

void Animator_set_logWarnings(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetLogWarnings(ScriptingBoolArg(value));
}

int32_t Animator_get_fireEvents(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Animator>(self).GetFireEvents());
}

void Animator_set_fireEvents(MonoObject* self, int32_t value)
{
    ScriptingThis<Animator>(self).SetFireEvents(ScriptingBoolArg(value));
}

void Animator_Rebind(MonoObject* self)
{
    ScriptingThis<Animator>(self).Rebind();
}

void Animator_Update(MonoObject* self, float deltaTime)
{
    Animator& animator = ScriptingThis<Animator>(self);
    // A step that is no number would stay in the state machines' times for good.
    if (!std::isfinite(deltaTime))
        RaiseArgumentException("Animator.Update needs a finite time step, not %f.", double(deltaTime));
    animator.Update(deltaTime);
}

MonoString* Animator_GetStats(MonoObject* self)
{
    return ScriptingStringOf(ScriptingThis<Animator>(self).GetStats());
}

// Nothing else drives an Animator's transforms here.
int32_t Animator_IsControlled(MonoObject* self, MonoObject*)
{
    ScriptingThis<Animator>(self);
    return 0;
}

void Animator_StartPlayback(MonoObject* self)
{
    ScriptingThis<Animator>(self).StartPlayback();
}

void Animator_StopPlayback(MonoObject* self)
{
    ScriptingThis<Animator>(self).StopPlayback();
}

float Animator_get_playbackTime(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetPlaybackTime();
}

void Animator_set_playbackTime(MonoObject* self, float time)
{
    ScriptingThis<Animator>(self).SetPlaybackTimeChecked(time);
}

void Animator_StartRecording(MonoObject* self, int32_t frameCount)
{
    ScriptingThis<Animator>(self).StartRecording(frameCount);
}

void Animator_StopRecording(MonoObject* self)
{
    ScriptingThis<Animator>(self).StopRecording();
}

float Animator_get_recorderStartTime(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetRecorderStartTime();
}

// The recorded range is the recorder's: the setters only check the Animator.
void Animator_set_recorderStartTime(MonoObject* self, float)
{
    ScriptingThis<Animator>(self);
}

float Animator_get_recorderStopTime(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetRecorderStopTime();
}

void Animator_set_recorderStopTime(MonoObject* self, float)
{
    ScriptingThis<Animator>(self);
}

int32_t Animator_get_recorderMode(MonoObject* self)
{
    return ScriptingThis<Animator>(self).GetRecorderMode();
}

const char* const kAnimatorScriptNames[] = {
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
    nullptr,
};

const void* const kAnimatorScriptFunctions[] = {
    InternalCallEntry(&ScriptingStringToHash),
    InternalCallEntry(&Animator_SetFloatString),
    InternalCallEntry(&Animator_SetFloatID),
    InternalCallEntry(&Animator_GetFloatString),
    InternalCallEntry(&Animator_GetFloatID),
    InternalCallEntry(&Animator_SetBoolString),
    InternalCallEntry(&Animator_SetBoolID),
    InternalCallEntry(&Animator_GetBoolString),
    InternalCallEntry(&Animator_GetBoolID),
    InternalCallEntry(&Animator_SetIntegerString),
    InternalCallEntry(&Animator_SetIntegerID),
    InternalCallEntry(&Animator_GetIntegerString),
    InternalCallEntry(&Animator_GetIntegerID),
    InternalCallEntry(&Animator_SetTriggerString),
    InternalCallEntry(&Animator_SetTriggerID),
    InternalCallEntry(&Animator_ResetTriggerString),
    InternalCallEntry(&Animator_ResetTriggerID),
    InternalCallEntry(&Animator_SetFloatStringDamp),
    InternalCallEntry(&Animator_SetFloatIDDamp),
    InternalCallEntry(&Animator_IsParameterControlledByCurveString),
    InternalCallEntry(&Animator_IsParameterControlledByCurveID),
    InternalCallEntry(&Animator_get_parameters),
    InternalCallEntry(&Animator_get_parameterCount),
    InternalCallEntry(&Animator_ResolveHash),
    InternalCallEntry(&Animator_get_layerCount),
    InternalCallEntry(&Animator_GetLayerName),
    InternalCallEntry(&Animator_GetLayerIndex),
    InternalCallEntry(&Animator_GetLayerWeight),
    InternalCallEntry(&Animator_SetLayerWeight),
    InternalCallEntry(&Animator_GetCurrentAnimatorStateInfo),
    InternalCallEntry(&Animator_GetNextAnimatorStateInfo),
    InternalCallEntry(&Animator_GetAnimatorTransitionInfo),
    InternalCallEntry(&Animator_GetCurrentAnimatorClipInfo),
    InternalCallEntry(&Animator_GetNextAnimatorClipInfo),
    InternalCallEntry(&AnimatorClipInfo_ClipInstanceToScriptingObject),
    InternalCallEntry(&Animator_IsInTransition),
    InternalCallEntry(&Animator_HasState),
    InternalCallEntry(&Animator_CrossFadeInFixedTime),
    InternalCallEntry(&Animator_CrossFade),
    InternalCallEntry(&Animator_PlayInFixedTime),
    InternalCallEntry(&Animator_Play),
    InternalCallEntry(&Animator_GetBehaviour),
    InternalCallEntry(&Animator_GetBehaviours),
    InternalCallEntry(&Animator_INTERNAL_get_deltaPosition),
    InternalCallEntry(&Animator_INTERNAL_get_deltaRotation),
    InternalCallEntry(&Animator_INTERNAL_get_velocity),
    InternalCallEntry(&Animator_INTERNAL_get_angularVelocity),
    InternalCallEntry(&Animator_INTERNAL_get_rootPosition),
    InternalCallEntry(&Animator_INTERNAL_set_rootPosition),
    InternalCallEntry(&Animator_INTERNAL_get_rootRotation),
    InternalCallEntry(&Animator_INTERNAL_set_rootRotation),
    InternalCallEntry(&Animator_INTERNAL_get_bodyPosition),
    InternalCallEntry(&Animator_INTERNAL_set_bodyPosition),
    InternalCallEntry(&Animator_INTERNAL_get_bodyRotation),
    InternalCallEntry(&Animator_INTERNAL_set_bodyRotation),
    InternalCallEntry(&Animator_get_isRootPositionOrRotationControlledByCurves),
    InternalCallEntry(&Animator_get_gravityWeight),
    InternalCallEntry(&Animator_ApplyBuiltinRootMotion),
    InternalCallEntry(&Animator_INTERNAL_CALL_MatchTarget),
    InternalCallEntry(&Animator_InterruptMatchTarget),
    InternalCallEntry(&Animator_get_isMatchingTarget),
    InternalCallEntry(&Animator_SetTarget),
    InternalCallEntry(&Animator_INTERNAL_get_targetPosition),
    InternalCallEntry(&Animator_INTERNAL_get_targetRotation),
    InternalCallEntry(&Animator_get_pivotWeight),
    InternalCallEntry(&Animator_INTERNAL_get_pivotPosition),
    InternalCallEntry(&Animator_get_feetPivotActive),
    InternalCallEntry(&Animator_set_feetPivotActive),
    InternalCallEntry(&Animator_get_stabilizeFeet),
    InternalCallEntry(&Animator_set_stabilizeFeet),
    InternalCallEntry(&Animator_get_layersAffectMassCenter),
    InternalCallEntry(&Animator_set_layersAffectMassCenter),
    InternalCallEntry(&Animator_get_leftFeetBottomHeight),
    InternalCallEntry(&Animator_get_rightFeetBottomHeight),
    InternalCallEntry(&Animator_INTERNAL_CALL_GetIKPositionInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_SetIKPositionInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_GetIKRotationInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_SetIKRotationInternal),
    InternalCallEntry(&Animator_GetIKPositionWeightInternal),
    InternalCallEntry(&Animator_SetIKPositionWeightInternal),
    InternalCallEntry(&Animator_GetIKRotationWeightInternal),
    InternalCallEntry(&Animator_SetIKRotationWeightInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_GetIKHintPositionInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_SetIKHintPositionInternal),
    InternalCallEntry(&Animator_GetHintWeightPositionInternal),
    InternalCallEntry(&Animator_SetIKHintPositionWeightInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_SetLookAtPositionInternal),
    InternalCallEntry(&Animator_SetLookAtWeightInternal),
    InternalCallEntry(&Animator_INTERNAL_CALL_SetBoneLocalRotationInternal),
    InternalCallEntry(&Animator_CheckIfInIKPassInternal),
    InternalCallEntry(&Animator_get_isOptimizable),
    InternalCallEntry(&Animator_get_isHuman),
    InternalCallEntry(&Animator_get_hasRootMotion),
    InternalCallEntry(&Animator_get_humanScale),
    InternalCallEntry(&Animator_get_isInitialized),
    InternalCallEntry(&Animator_get_avatarRoot),
    InternalCallEntry(&Animator_IsBoneTransform),
    InternalCallEntry(&Animator_GetBoneTransform),
    InternalCallEntry(&Animator_get_runtimeAnimatorController),
    InternalCallEntry(&Animator_set_runtimeAnimatorController),
    InternalCallEntry(&Animator_get_avatar),
    InternalCallEntry(&Animator_set_avatar),
    InternalCallEntry(&Animator_get_applyRootMotion),
    InternalCallEntry(&Animator_set_applyRootMotion),
    InternalCallEntry(&Animator_get_linearVelocityBlending),
    InternalCallEntry(&Animator_set_linearVelocityBlending),
    InternalCallEntry(&Animator_get_updateMode),
    InternalCallEntry(&Animator_set_updateMode),
    InternalCallEntry(&Animator_get_cullingMode),
    InternalCallEntry(&Animator_set_cullingMode),
    InternalCallEntry(&Animator_get_speed),
    InternalCallEntry(&Animator_set_speed),
    InternalCallEntry(&Animator_get_hasTransformHierarchy),
    InternalCallEntry(&Animator_get_allowConstantClipSamplingOptimization),
    InternalCallEntry(&Animator_set_allowConstantClipSamplingOptimization),
    InternalCallEntry(&Animator_get_logWarnings),
    InternalCallEntry(&Animator_set_logWarnings),
    InternalCallEntry(&Animator_get_fireEvents),
    InternalCallEntry(&Animator_set_fireEvents),
    InternalCallEntry(&Animator_Rebind),
    InternalCallEntry(&Animator_Update),
    InternalCallEntry(&Animator_GetStats),
    InternalCallEntry(&Animator_IsControlled),
    InternalCallEntry(&Animator_StartPlayback),
    InternalCallEntry(&Animator_StopPlayback),
    InternalCallEntry(&Animator_get_playbackTime),
    InternalCallEntry(&Animator_set_playbackTime),
    InternalCallEntry(&Animator_StartRecording),
    InternalCallEntry(&Animator_StopRecording),
    InternalCallEntry(&Animator_get_recorderStartTime),
    InternalCallEntry(&Animator_get_recorderStopTime),
    InternalCallEntry(&Animator_set_recorderStartTime),
    InternalCallEntry(&Animator_set_recorderStopTime),
    InternalCallEntry(&Animator_get_recorderMode),
};
static_assert(sizeof(kAnimatorScriptNames) / sizeof(kAnimatorScriptNames[0]) ==
                  sizeof(kAnimatorScriptFunctions) / sizeof(kAnimatorScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterAnimatorScriptBindings()
{
    RegisterInternalCallFamily(kAnimatorScriptNames, kAnimatorScriptFunctions);
}
