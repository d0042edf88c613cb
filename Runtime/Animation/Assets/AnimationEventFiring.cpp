#include "Runtime/Animation/Assets/AnimationEventFiring.h"

#include "Runtime/Animation/Components/AnimatorClipInfo.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstring>

namespace {

constexpr int32_t kSourceNone = 0;
constexpr int32_t kSourceLegacy = 1;
constexpr int32_t kSourceAnimator = 2;

// Walks the events up from the first one, testing each with passes, and stops after the first that stop accepts.
template <typename Passes, typename Stop>
void VisitAscending(const AnimationEvents& events, Passes passes, Stop stop, void (*visit)(size_t, void*), void* data)
{
    for (size_t index = 0; index < events.size(); ++index) {
        const float time = events[index].time;
        if (passes(time))
            visit(index, data);
        if (stop(time))
            return;
    }
}

// The same from the last event down; a callback that shortens the list moves the walk to its new end.
template <typename Passes, typename Stop>
void VisitDescending(const AnimationEvents& events, Passes passes, Stop stop, void (*visit)(size_t, void*), void* data)
{
    for (size_t index = events.size(); index-- > 0;) {
        if (index >= events.size()) {
            index = events.size();
            continue;
        }
        const float time = events[index].time;
        if (passes(time))
            visit(index, data);
        if (stop(time))
            return;
    }
}

constexpr auto kNever = [](float) { return false; };

struct FireContext
{
    const AnimationEvents* events;
    Component* playing;
    AnimatorStateInfo* stateInfo;
    AnimatorClipInfo* clipInfo;
};

void FirePassedEvent(size_t index, void* data)
{
    FireContext& context = *static_cast<FireContext*>(data);
    // A copy: the delivery stores its transient pointers in it, and the callbacks may change the clip's list.
    AnimationEvent event = (*context.events)[index];
    FireEventOnGameObject(event, *context.playing, nullptr, context.stateInfo, context.clipInfo);
}

const AnimationEventFieldOffsets* CompleteEventFields()
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    return classes.animationEvent && classes.animationEventFields.IsComplete() ? &classes.animationEventFields
                                                                               : nullptr;
}

template <typename T> void StoreValue(MonoObject* object, int32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

template <typename T> T LoadValue(MonoObject* object, int32_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

void StoreReference(MonoObject* object, int32_t offset, void* reference)
{
    Mono().mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + offset,
                                          static_cast<MonoObject*>(reference));
}

MonoObject* LoadReference(MonoObject* object, int32_t offset)
{
    return LoadValue<MonoObject*>(object, offset);
}

// The managed object an object parameter refers to, as a script would see it: a script component's instance,
// another object's wrapper.
MonoObject* ManagedObjectOf(Object& object)
{
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&object))
        return behaviour->GetInstance();
    return ScriptingWrapperFor(&object);
}

// Adds the argument the method's one parameter asks for; false when the event has nothing it can take.
bool AddEventArgument(ManagedCall& call, MonoType* parameter, const AnimationEvent& event)
{
    const MonoEntryPoints& mono = Mono();
    const int code = mono.mono_type_get_type(parameter);
    MonoClass* klass = mono.mono_class_from_mono_type(parameter);
    if (code == MONO_TYPE_R4) {
        call.AddFloat(event.floatParameter);
        return true;
    }
    if (code == MONO_TYPE_I4) {
        call.AddInt(event.intParameter);
        return true;
    }
    if (code == MONO_TYPE_STRING) {
        call.AddString(event.data);
        return true;
    }
    if (klass && klass == GetAnimationScriptingClasses().animationEvent) {
        call.AddObject(AnimationEventToScript(event));
        return true;
    }
    MonoClass* engineObject = GetCommonScriptingClasses().object;
    if (klass && engineObject && code == MONO_TYPE_CLASS && mono.mono_class_is_subclass_of(klass, engineObject, 0)) {
        Object* referenced = event.objectReferenceParameter.Resolve();
        if (!referenced) {
            call.AddObject(nullptr);
            return true;
        }
        MonoObject* managed = ManagedObjectOf(*referenced);
        if (managed && mono.mono_class_is_subclass_of(mono.mono_object_get_class(managed), klass, 0)) {
            call.AddObject(managed);
            return true;
        }
    }
    if (klass && mono.mono_class_is_enum(klass)) {
        call.AddEnum(event.intParameter);
        return true;
    }
    return false;
}

void ReportUncallable(const AnimationEvent& event, const MonoBehaviour& behaviour)
{
    const EngineString text =
        FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                     "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                     event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
    ReportMessage(text.c_str(), 0, "", 0, kReportError, behaviour.GetInstanceID());
}

} // namespace

void VisitPassedEvents(const AnimationEvents& events, float from, float to, bool reverse,
                       void (*visit)(size_t index, void* data), void* data)
{
    if (from == to)
        return;
    const auto afterFrom = [from](float t) { return t > from; };
    const auto beforeFrom = [from](float t) { return t < from; };
    const auto afterTo = [to](float t) { return t > to; };
    const auto beforeTo = [to](float t) { return t < to; };
    if (!reverse && from < to) {
        const auto within = [from, to](float t) { return from < t && t <= to; };
        VisitAscending(events, within, afterTo, visit, data);
    } else if (!reverse && from > to) {
        VisitAscending(events, afterFrom, kNever, visit, data);
        VisitAscending(events, beforeTo, kNever, visit, data);
    } else if (reverse && from > to) {
        const auto within = [from, to](float t) { return to <= t && t < from; };
        const auto reachedTo = [to](float t) { return t <= to; };
        VisitDescending(events, within, reachedTo, visit, data);
    } else if (reverse && from < to) {
        VisitDescending(events, beforeFrom, kNever, visit, data);
        VisitDescending(events, afterTo, kNever, visit, data);
    }
}

void FireEvents(const AnimationEvents& events, float from, float to, Component& playing, AnimatorStateInfo* stateInfo,
                AnimatorClipInfo* clipInfo, bool reverse)
{
    FireContext context{&events, &playing, stateInfo, clipInfo};
    VisitPassedEvents(events, from, to, reverse, &FirePassedEvent, &context);
}

bool FireEventOnGameObject(AnimationEvent& event, Component& playing, AnimationState* stateSender,
                           AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = playing.GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return false;
    // A callback may add components: the list is read again at every step.
    for (size_t index = 0; index < gameObject->GetComponentCount(); ++index) {
        if (gameObject->GetComponentClassIDAtIndex(index) != MonoBehaviour::kClassID)
            continue;
        if (auto* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(index)))
            FireEventOnBehaviour(event, *behaviour, stateSender, stateInfo, clipInfo);
    }
    return true;
}

bool FireEventOnBehaviour(AnimationEvent& event, MonoBehaviour& behaviour, AnimationState* stateSender,
                          AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo)
{
    MonoObject* instance = behaviour.GetInstance();
    if (!instance)
        return false;
    const ScriptingMethod method = behaviour.FindMethod(event.functionName.c_str());
    if (!method)
        return false;
    ManagedCall call(method);
    call.SetTarget(instance);
    call.SetLogObject(behaviour.GetInstanceID());
    call.SetLogExceptions(false);
    event.stateSender = stateSender;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;

    bool callable = true;
    const int parameterCount = GetMethodParameterCount(method.method);
    if (parameterCount > 1) {
        callable = false;
    } else if (parameterCount == 1) {
        void* iterator = nullptr;
        MonoType* parameter = Mono().mono_signature_get_params(Mono().mono_method_signature(method.method), &iterator);
        callable = parameter && AddEventArgument(call, parameter, event);
    }
    if (!callable) {
        ReportUncallable(event, behaviour);
    } else {
        const bool forbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        SetImmediateDestroyForbidden(forbidden);
        if (exception)
            LogScriptingException(exception, behaviour.GetInstanceID(), "");
    }
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
    return true;
}

MonoObject* AnimationEventToScript(const AnimationEvent& event)
{
    const AnimationEventFieldOffsets* fields = CompleteEventFields();
    if (!fields)
        return nullptr;
    const MonoEntryPoints& mono = Mono();
    MonoObject* managed = mono.mono_object_new(mono.mono_domain_get(), GetAnimationScriptingClasses().animationEvent);
    if (!managed)
        return nullptr;
    StoreValue(managed, fields->time, event.time);
    StoreReference(managed, fields->functionName, ScriptingStringFromUTF8(event.functionName.c_str()));
    StoreReference(managed, fields->stringParameter, ScriptingStringFromUTF8(event.data.c_str()));
    Object* referenced = event.objectReferenceParameter.Resolve();
    StoreReference(managed, fields->objectReferenceParameter, referenced ? ManagedObjectOf(*referenced) : nullptr);
    StoreValue(managed, fields->floatParameter, event.floatParameter);
    StoreValue(managed, fields->intParameter, event.intParameter);
    StoreValue(managed, fields->messageOptions, event.messageOptions);
    const int32_t source = event.stateSender ? kSourceLegacy : event.animatorClipInfo ? kSourceAnimator : kSourceNone;
    StoreValue(managed, fields->source, source);
    // The legacy animation state has no managed side yet: a state sender stays unnamed.
    StoreReference(managed, fields->stateSender, nullptr);
    StoreValue(managed, fields->animatorStateInfo,
               event.animatorStateInfo ? *event.animatorStateInfo : AnimatorStateInfo());
    StoreValue(managed, fields->animatorClipInfo,
               event.animatorClipInfo ? *event.animatorClipInfo : AnimatorClipInfo());
    return managed;
}

AnimationEvent AnimationEventFromScript(MonoObject* managed)
{
    AnimationEvent event;
    const AnimationEventFieldOffsets* fields = managed ? CompleteEventFields() : nullptr;
    if (!fields)
        return event;
    event.time = LoadValue<float>(managed, fields->time);
    event.functionName =
        ScriptingStringToStdString(reinterpret_cast<MonoString*>(LoadReference(managed, fields->functionName)));
    event.data =
        ScriptingStringToStdString(reinterpret_cast<MonoString*>(LoadReference(managed, fields->stringParameter)));
    Object* native = ScriptingObjectGetCachedPtr(LoadReference(managed, fields->objectReferenceParameter));
    event.objectReferenceParameter = PPtr<Object>(native ? native->GetInstanceID() : 0);
    event.floatParameter = LoadValue<float>(managed, fields->floatParameter);
    event.intParameter = LoadValue<int32_t>(managed, fields->intParameter);
    event.messageOptions = LoadValue<int32_t>(managed, fields->messageOptions);
    return event;
}
