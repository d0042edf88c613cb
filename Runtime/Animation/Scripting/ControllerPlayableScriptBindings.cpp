#include "Runtime/Animation/Scripting/ControllerPlayableScriptBindings.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Components/AnimationUtility.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Scripting/AnimatorScriptConversions.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"

#include <cstdint>
#include <vector>

namespace controller_playable_bindings {
// Script-made controller playables live in the blob region, as every playable's blocks must.
BlobAllocator& ScriptPlayableAllocator()
{
    static BlobRegionAllocator allocator;
    return allocator;
}

// The native playable of the managed one (its first field), or NullReferenceException "GetRef".
AnimatorControllerPlayable& ThisPlayable(MonoObject* self)
{
    return ScriptingHandleRef(self ? GetWrappedNative<AnimatorControllerPlayable>(self) : nullptr);
}

template <typename T> T* NativeOf(MonoObject* object)
{
    return dynamic_cast<T*>(ScriptingObjectGetCachedPtr(object));
}

EngineString TextOf(MonoString* text)
{
    return ScriptingStringArg(text).ToUTF8();
}

// A parameter access by name or by hash; a result other than done (or the one the caller expects) is reported by
// the playable. The name and the playable are checked before anything is asked.
template <typename Access>
int32_t AccessByName(MonoObject* self, MonoString* name, Access access, int32_t accepted = kParameterDone)
{
    const EngineString text = TextOf(name);
    AnimatorControllerPlayable& playable = ThisPlayable(self);
    const int32_t result = access(playable, static_cast<uint32_t>(Animator::StringToHash(text.c_str())));
    if (result != kParameterDone && result != accepted)
        ThisPlayable(self).ReportParameterResult(result, text.c_str());
    return result;
}

template <typename Access>
int32_t AccessByHash(MonoObject* self, int32_t id, Access access, int32_t accepted = kParameterDone)
{
    AnimatorControllerPlayable& playable = ThisPlayable(self);
    const int32_t result = access(playable, static_cast<uint32_t>(id));
    if (result != kParameterDone && result != accepted)
        ThisPlayable(self).ReportParameterResultForHash(result, static_cast<uint32_t>(id));
    return result;
}

void InstantiateEnginePlayable(MonoObject* self, MonoObject* controller)
{
    RuntimeAnimatorController* native = NativeOf<RuntimeAnimatorController>(controller);
    if (!self)
        RaiseNullExceptionWithMessage("GetRef");
    auto* playable = GetWrappedNative<AnimatorControllerPlayable>(self);
    if (!playable) {
        playable = NewAnimationPlayable<AnimatorControllerPlayable>(ScriptPlayableAllocator());
        if (!playable)
            return;
        SetWrappedNativePointer(self, playable);
    }
    playable->SetController(native);
}

MonoObject* get_animatorController(MonoObject* self)
{
    return ScriptingWrapperFor(ThisPlayable(self).GetController());
}

int32_t get_layerCount(MonoObject* self)
{
    return ThisPlayable(self).GetLayerCount();
}

MonoString* GetLayerName(MonoObject* self, int32_t layer)
{
    return ScriptingStringOf(ThisPlayable(self).GetLayerName(layer));
}

int32_t GetLayerIndex(MonoObject* self, MonoString* name)
{
    const EngineString text = TextOf(name);
    return ThisPlayable(self).GetLayerIndex(text.c_str());
}

float GetLayerWeight(MonoObject* self, int32_t layer)
{
    return ThisPlayable(self).GetLayerWeight(layer);
}

void SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    ThisPlayable(self).SetLayerWeight(layer, weight);
}

AnimatorStateInfo StateInfo(MonoObject* self, int32_t layer, int32_t which)
{
    AnimatorStateInfo info{};
    ThisPlayable(self).GetAnimatorStateInfo(layer, which, info);
    return info;
}

AnimatorStateInfo GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    return StateInfo(self, layer, 0);
}

AnimatorStateInfo GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    return StateInfo(self, layer, 1);
}

AnimatorTransitionInfo GetAnimatorTransitionInfo(MonoObject* self, int32_t layer)
{
    AnimatorTransitionInfo info{};
    ThisPlayable(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}

MonoArray* ClipInfo(MonoObject* self, int32_t layer, bool current)
{
    AnimatorClipInfoList clips(kMemTempAlloc);
    ThisPlayable(self).GetAnimatorClipInfo(layer, current, clips);
    return ScriptingClipInfoArray(clips);
}

MonoArray* GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfo(self, layer, true);
}

MonoArray* GetNextAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfo(self, layer, false);
}

MonoString* ResolveHash(MonoObject* self, int32_t hash)
{
    return ScriptingStringOf(ThisPlayable(self).ResolveHash(static_cast<uint32_t>(hash)));
}

int32_t IsInTransition(MonoObject* self, int32_t layer)
{
    return ScriptingBool(ThisPlayable(self).IsInTransition(layer));
}

int32_t HasState(MonoObject* self, int32_t layer, int32_t stateID)
{
    return ScriptingBool(ThisPlayable(self).HasState(layer, static_cast<uint32_t>(stateID)));
}

void CrossFadeInFixedTime(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float fixedTime)
{
    ThisPlayable(self).GotoStateFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime, duration, 0.0f);
}

void CrossFade(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float normalizedTime)
{
    ThisPlayable(self).GotoStateNormalizedTime(layer, static_cast<uint32_t>(stateHash), normalizedTime, duration, 0.0f);
}

void PlayInFixedTime(MonoObject* self, int32_t stateHash, int32_t layer, float fixedTime)
{
    ThisPlayable(self).GotoStateFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime, 0.0f, 0.0f);
}

void Play(MonoObject* self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    ThisPlayable(self).GotoStateNormalizedTime(layer, static_cast<uint32_t>(stateHash), normalizedTime, 0.0f, 0.0f);
}

void SetFloatString(MonoObject* self, MonoString* name, float value)
{
    AccessByName(self, name, [value](AnimatorControllerPlayable& p, uint32_t id) { return p.SetFloat(id, value); });
}

void SetFloatID(MonoObject* self, int32_t id, float value)
{
    AccessByHash(self, id, [value](AnimatorControllerPlayable& p, uint32_t hash) { return p.SetFloat(hash, value); });
}

float GetFloatString(MonoObject* self, MonoString* name)
{
    float value = 0.0f;
    AccessByName(self, name, [&value](AnimatorControllerPlayable& p, uint32_t id) { return p.GetFloat(id, value); });
    return value;
}

float GetFloatID(MonoObject* self, int32_t id)
{
    float value = 0.0f;
    AccessByHash(self, id, [&value](AnimatorControllerPlayable& p, uint32_t hash) { return p.GetFloat(hash, value); });
    return value;
}

void SetBoolString(MonoObject* self, MonoString* name, int32_t value)
{
    const bool flag = ScriptingBoolArg(value);
    AccessByName(self, name, [flag](AnimatorControllerPlayable& p, uint32_t id) { return p.SetBool(id, flag); });
}

void SetBoolID(MonoObject* self, int32_t id, int32_t value)
{
    const bool flag = ScriptingBoolArg(value);
    AccessByHash(self, id, [flag](AnimatorControllerPlayable& p, uint32_t hash) { return p.SetBool(hash, flag); });
}

int32_t GetBoolString(MonoObject* self, MonoString* name)
{
    bool value = false;
    AccessByName(self, name, [&value](AnimatorControllerPlayable& p, uint32_t id) { return p.GetBool(id, value); });
    return ScriptingBool(value);
}

int32_t GetBoolID(MonoObject* self, int32_t id)
{
    bool value = false;
    AccessByHash(self, id, [&value](AnimatorControllerPlayable& p, uint32_t hash) { return p.GetBool(hash, value); });
    return ScriptingBool(value);
}

void SetIntegerString(MonoObject* self, MonoString* name, int32_t value)
{
    AccessByName(self, name, [value](AnimatorControllerPlayable& p, uint32_t id) { return p.SetInteger(id, value); });
}

void SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    AccessByHash(self, id, [value](AnimatorControllerPlayable& p, uint32_t hash) { return p.SetInteger(hash, value); });
}

int32_t GetIntegerString(MonoObject* self, MonoString* name)
{
    int32_t value = 0;
    AccessByName(self, name, [&value](AnimatorControllerPlayable& p, uint32_t id) { return p.GetInteger(id, value); });
    return value;
}

int32_t GetIntegerID(MonoObject* self, int32_t id)
{
    int32_t value = 0;
    AccessByHash(self, id,
                 [&value](AnimatorControllerPlayable& p, uint32_t hash) { return p.GetInteger(hash, value); });
    return value;
}

void SetTriggerString(MonoObject* self, MonoString* name)
{
    AccessByName(self, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); });
}

void SetTriggerID(MonoObject* self, int32_t id)
{
    AccessByHash(self, id, [](AnimatorControllerPlayable& p, uint32_t hash) { return p.SetTrigger(hash); });
}

void ResetTriggerString(MonoObject* self, MonoString* name)
{
    AccessByName(self, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.ResetTrigger(id); });
}

void ResetTriggerID(MonoObject* self, int32_t id)
{
    AccessByHash(self, id, [](AnimatorControllerPlayable& p, uint32_t hash) { return p.ResetTrigger(hash); });
}

// True for a curve-driven parameter, false for a plain one; any other answer is reported and gives false.
int32_t IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    return ScriptingBool(
        AccessByName(
            self, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.IsParameterControlledByCurve(id); },
            kParameterControlledByCurve) == kParameterControlledByCurve);
}

int32_t IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    return ScriptingBool(
        AccessByHash(
            self, id, [](AnimatorControllerPlayable& p, uint32_t hash) { return p.IsParameterControlledByCurve(hash); },
            kParameterControlledByCurve) == kParameterControlledByCurve);
}

int32_t get_parameterCount(MonoObject* self)
{
    AnimatorControllerParameterList parameters;
    ThisPlayable(self).GetParameters(parameters);
    return static_cast<int32_t>(parameters.size());
}

MonoArray* get_parameters(MonoObject* self)
{
    AnimatorControllerParameterList parameters;
    ThisPlayable(self).GetParameters(parameters);
    return ScriptingParameterArray(parameters);
}

// ---- The hierarchy optimizer ----

GameObject& ThisGameObject(MonoObject* go)
{
    GameObject* gameObject = NativeOf<GameObject>(go);
    if (!gameObject)
        RaiseNullException();
    return *gameObject;
}

void OptimizeTransformHierarchyBinding(MonoObject* go, MonoArray* exposedNames)
{
    std::vector<EngineString> names;
    const size_t count = exposedNames ? ScriptingArrayLength(exposedNames) : 0;
    for (size_t i = 0; i < count; ++i)
        names.push_back(TextOf(reinterpret_cast<MonoString**>(ScriptingArrayElements(exposedNames))[i]));
    GameObject& gameObject = ThisGameObject(go);
    OptimizeTransformHierarchy(gameObject, names.empty() ? nullptr : names.data(), names.size());
}

void DeoptimizeTransformHierarchyBinding(MonoObject* go)
{
    DeoptimizeTransformHierarchy(ThisGameObject(go));
}

#define PLAYABLE_CALL(name) "OrbelEngine.Experimental.Director.AnimatorControllerPlayable::" #name

const char* const kControllerPlayableNames[] = {
    PLAYABLE_CALL(InstantiateEnginePlayable),
    PLAYABLE_CALL(get_animatorController),
    PLAYABLE_CALL(StringToHash),
    PLAYABLE_CALL(get_layerCount),
    PLAYABLE_CALL(GetLayerName),
    PLAYABLE_CALL(GetLayerIndex),
    PLAYABLE_CALL(GetLayerWeight),
    PLAYABLE_CALL(SetLayerWeight),
    PLAYABLE_CALL(GetCurrentAnimatorStateInfo),
    PLAYABLE_CALL(GetNextAnimatorStateInfo),
    PLAYABLE_CALL(GetAnimatorTransitionInfo),
    PLAYABLE_CALL(GetCurrentAnimatorClipInfo),
    PLAYABLE_CALL(GetNextAnimatorClipInfo),
    PLAYABLE_CALL(ResolveHash),
    PLAYABLE_CALL(IsInTransition),
    PLAYABLE_CALL(HasState),
    PLAYABLE_CALL(CrossFadeInFixedTime),
    PLAYABLE_CALL(CrossFade),
    PLAYABLE_CALL(PlayInFixedTime),
    PLAYABLE_CALL(Play),
    PLAYABLE_CALL(SetFloatString),
    PLAYABLE_CALL(SetFloatID),
    PLAYABLE_CALL(GetFloatString),
    PLAYABLE_CALL(GetFloatID),
    PLAYABLE_CALL(SetBoolString),
    PLAYABLE_CALL(SetBoolID),
    PLAYABLE_CALL(GetBoolString),
    PLAYABLE_CALL(GetBoolID),
    PLAYABLE_CALL(SetIntegerString),
    PLAYABLE_CALL(SetIntegerID),
    PLAYABLE_CALL(GetIntegerString),
    PLAYABLE_CALL(GetIntegerID),
    PLAYABLE_CALL(SetTriggerString),
    PLAYABLE_CALL(SetTriggerID),
    PLAYABLE_CALL(ResetTriggerString),
    PLAYABLE_CALL(ResetTriggerID),
    PLAYABLE_CALL(IsParameterControlledByCurveString),
    PLAYABLE_CALL(IsParameterControlledByCurveID),
    PLAYABLE_CALL(get_parameterCount),
    PLAYABLE_CALL(get_parameters),
    nullptr,
};
#undef PLAYABLE_CALL

const void* const kControllerPlayableFunctions[] = {
    InternalCallEntry(&InstantiateEnginePlayable),
    InternalCallEntry(&get_animatorController),
    InternalCallEntry(&ScriptingStringToHash),
    InternalCallEntry(&get_layerCount),
    InternalCallEntry(&GetLayerName),
    InternalCallEntry(&GetLayerIndex),
    InternalCallEntry(&GetLayerWeight),
    InternalCallEntry(&SetLayerWeight),
    InternalCallEntry(&GetCurrentAnimatorStateInfo),
    InternalCallEntry(&GetNextAnimatorStateInfo),
    InternalCallEntry(&GetAnimatorTransitionInfo),
    InternalCallEntry(&GetCurrentAnimatorClipInfo),
    InternalCallEntry(&GetNextAnimatorClipInfo),
    InternalCallEntry(&ResolveHash),
    InternalCallEntry(&IsInTransition),
    InternalCallEntry(&HasState),
    InternalCallEntry(&CrossFadeInFixedTime),
    InternalCallEntry(&CrossFade),
    InternalCallEntry(&PlayInFixedTime),
    InternalCallEntry(&Play),
    InternalCallEntry(&SetFloatString),
    InternalCallEntry(&SetFloatID),
    InternalCallEntry(&GetFloatString),
    InternalCallEntry(&GetFloatID),
    InternalCallEntry(&SetBoolString),
    InternalCallEntry(&SetBoolID),
    InternalCallEntry(&GetBoolString),
    InternalCallEntry(&GetBoolID),
    InternalCallEntry(&SetIntegerString),
    InternalCallEntry(&SetIntegerID),
    InternalCallEntry(&GetIntegerString),
    InternalCallEntry(&GetIntegerID),
    InternalCallEntry(&SetTriggerString),
    InternalCallEntry(&SetTriggerID),
    InternalCallEntry(&ResetTriggerString),
    InternalCallEntry(&ResetTriggerID),
    InternalCallEntry(&IsParameterControlledByCurveString),
    InternalCallEntry(&IsParameterControlledByCurveID),
    InternalCallEntry(&get_parameterCount),
    InternalCallEntry(&get_parameters),
};
static_assert(sizeof(kControllerPlayableNames) / sizeof(kControllerPlayableNames[0]) ==
                  sizeof(kControllerPlayableFunctions) / sizeof(kControllerPlayableFunctions[0]) + 1,
              "one function per name");

const char* const kAnimatorUtilityNames[] = {
    "OrbelEngine.AnimatorUtility::OptimizeTransformHierarchy",
    "OrbelEngine.AnimatorUtility::DeoptimizeTransformHierarchy",
    nullptr,
};

const void* const kAnimatorUtilityFunctions[] = {
    InternalCallEntry(&OptimizeTransformHierarchyBinding),
    InternalCallEntry(&DeoptimizeTransformHierarchyBinding),
};
static_assert(sizeof(kAnimatorUtilityNames) / sizeof(kAnimatorUtilityNames[0]) ==
                  sizeof(kAnimatorUtilityFunctions) / sizeof(kAnimatorUtilityFunctions[0]) + 1,
              "one function per name");
} // namespace controller_playable_bindings

using namespace controller_playable_bindings;

void RegisterAnimatorUtilityScriptBindings()
{
    RegisterInternalCallFamily(kAnimatorUtilityNames, kAnimatorUtilityFunctions);
}

void RegisterControllerPlayableScriptBindings()
{
    RegisterInternalCallFamily(kControllerPlayableNames, kControllerPlayableFunctions);
}
