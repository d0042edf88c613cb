#include "Runtime/Animation/Assets/AnimationEventFiring.h"

#include "Runtime/Animation/Components/AnimatorClipInfo.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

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

// What an event method's one parameter takes from the event; kUncallable for a method that cannot be called.
enum class EventArgument : uint8_t
{
    kNone,
    kFloat,
    kInt,
    kString,
    kEvent,
    kObject,
    kEnum,
    kUncallable,
};

// An event method of a script class: found by name once, its parameter sorted once. The direct entry point calls
// a method that returns nothing and takes its one argument in a register without the generic invoke.
struct EventMethod
{
    ScriptingMethod method; // none: the class and its bases have no method of the name
    EventArgument argument = EventArgument::kUncallable;
    MonoClass* parameterClass = nullptr; // of an object parameter
    void* thunk = nullptr;
};

EventArgument SortParameter(MonoType* parameter, MonoClass*& klass)
{
    const MonoEntryPoints& mono = Mono();
    const int code = mono.mono_type_get_type(parameter);
    klass = mono.mono_class_from_mono_type(parameter);
    // Tested in this order: float, int, string, the event class, engine objects, enums.
    if (code == MONO_TYPE_R4)
        return EventArgument::kFloat;
    if (code == MONO_TYPE_I4)
        return EventArgument::kInt;
    if (code == MONO_TYPE_STRING)
        return EventArgument::kString;
    if (klass && klass == GetAnimationScriptingClasses().animationEvent)
        return EventArgument::kEvent;
    MonoClass* engineObject = GetCommonScriptingClasses().object;
    if (klass && engineObject && code == MONO_TYPE_CLASS && mono.mono_class_is_subclass_of(klass, engineObject, 0))
        return EventArgument::kObject;
    if (klass && mono.mono_class_is_enum(klass))
        return EventArgument::kEnum;
    return EventArgument::kUncallable;
}

EventMethod LookUpEventMethod(MonoClass* klass, const char* name)
{
    EventMethod found;
    found.method = FindMethodInClass(klass, name, -1, kFindInstanceOnly);
    if (!found.method)
        return found;
    const MonoEntryPoints& mono = Mono();
    MonoMethodSignature* signature = mono.mono_method_signature(found.method.method);
    const int count = signature ? static_cast<int>(mono.mono_signature_get_param_count(signature)) : 0;
    MonoType* parameter = nullptr;
    if (count == 0) {
        found.argument = EventArgument::kNone;
    } else if (count == 1) {
        void* iterator = nullptr;
        parameter = mono.mono_signature_get_params(signature, &iterator);
        if (parameter)
            found.argument = SortParameter(parameter, found.parameterClass);
    }
    MonoType* returned = signature ? mono.mono_signature_get_return_type(signature) : nullptr;
    const bool returnsNothing = returned && mono.mono_type_get_type(returned) == MONO_TYPE_VOID;
    const bool inRegister = found.argument != EventArgument::kEnum && found.argument != EventArgument::kUncallable &&
                            !(parameter && mono.mono_type_is_byref(parameter));
    if (returnsNothing && inRegister)
        found.thunk = GetMonoMethodUnmanagedThunk(found.method.method);
    return found;
}

// The event methods of the script classes looked up so far, kept until the script domain goes (class handles die
// with it). Names come from game data: a few thousand pairs at most are kept, the others looked up on each
// delivery.
class EventMethodCache
{
public:
    static constexpr size_t kMaxEntries = 4096;

    EventMethod Find(MonoClass* klass, const EngineString& name)
    {
        const auto found = m_Methods.find(KeyView{klass, name});
        if (found != m_Methods.end())
            return found->second;
        const EventMethod method = LookUpEventMethod(klass, name.c_str());
        if (m_Methods.size() < kMaxEntries)
            m_Methods.emplace(Key{klass, name}, method);
        return method;
    }

private:
    struct Key
    {
        MonoClass* klass;
        EngineString name;
    };
    struct KeyView
    {
        MonoClass* klass;
        std::string_view name;
    };
    static KeyView View(const Key& key) { return KeyView{key.klass, key.name}; }
    static KeyView View(const KeyView& key) { return key; }
    struct KeyHash
    {
        using is_transparent = void;
        template <typename K> size_t operator()(const K& key) const
        {
            const KeyView view = View(key);
            return std::hash<std::string_view>()(view.name) ^ (std::hash<const void*>()(view.klass) << 1);
        }
    };
    struct KeyEqual
    {
        using is_transparent = void;
        template <typename A, typename B> bool operator()(const A& a, const B& b) const
        {
            return View(a).klass == View(b).klass && View(a).name == View(b).name;
        }
    };

    std::unordered_map<Key, EventMethod, KeyHash, KeyEqual,
                       stl_allocator<std::pair<const Key, EventMethod>, kMemScriptManager>>
        m_Methods;
};

EventMethodCache* g_EventMethods = nullptr;

void ClearEventMethods()
{
    if (g_EventMethods)
        DeleteWithLabel(g_EventMethods, kMemScriptManager);
    g_EventMethods = nullptr;
}

void NoEventMethodsToFill()
{
}

EventMethodCache& EventMethods()
{
    static bool registered = false;
    if (!registered) {
        RegisterScriptingCache(&NoEventMethodsToFill, &ClearEventMethods);
        registered = true;
    }
    if (!g_EventMethods)
        g_EventMethods = NewWithLabel<EventMethodCache>(kMemScriptManager);
    return *g_EventMethods;
}

// The object an object parameter gets: null for no reference, else the referenced object when it is of the
// parameter's class. False for an object of another class.
bool ReferencedObjectFor(const AnimationEvent& event, MonoClass* parameterClass, MonoObject*& managed)
{
    managed = nullptr;
    Object* referenced = event.objectReferenceParameter.Resolve();
    if (!referenced)
        return true;
    managed = ManagedObjectOf(*referenced);
    return managed && Mono().mono_class_is_subclass_of(Mono().mono_object_get_class(managed), parameterClass, 0);
}

// The call with its argument: through the direct entry point when there is one.
void InvokeEventMethod(const EventMethod& method, MonoObject* instance, const AnimationEvent& event,
                       MonoObject* reference, int32_t logObject, MonoObject** exception)
{
    using NoArgument = void (*)(MonoObject*, MonoObject**);
    using FloatArgument = void (*)(MonoObject*, float, MonoObject**);
    using IntArgument = void (*)(MonoObject*, int32_t, MonoObject**);
    using ReferenceArgument = void (*)(MonoObject*, MonoObject*, MonoObject**);
    if (method.thunk) {
        switch (method.argument) {
        case EventArgument::kNone:
            reinterpret_cast<NoArgument>(method.thunk)(instance, exception);
            return;
        case EventArgument::kFloat:
            reinterpret_cast<FloatArgument>(method.thunk)(instance, event.floatParameter, exception);
            return;
        case EventArgument::kInt:
            reinterpret_cast<IntArgument>(method.thunk)(instance, event.intParameter, exception);
            return;
        default:
            reinterpret_cast<ReferenceArgument>(method.thunk)(instance, reference, exception);
            return;
        }
    }
    ManagedCall call(method.method);
    call.SetTarget(instance);
    call.SetLogObject(logObject);
    call.SetLogExceptions(false);
    switch (method.argument) {
    case EventArgument::kFloat:
        call.AddFloat(event.floatParameter);
        break;
    case EventArgument::kInt:
        call.AddInt(event.intParameter);
        break;
    case EventArgument::kEnum:
        call.AddEnum(event.intParameter);
        break;
    case EventArgument::kString:
    case EventArgument::kEvent:
    case EventArgument::kObject:
        call.AddObject(reference);
        break;
    default:
        break;
    }
    call.Invoke(exception);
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
    MonoClass* klass = behaviour.GetClass();
    if (!instance || !klass)
        return false;
    const EventMethod method = EventMethods().Find(klass, event.functionName);
    if (!method.method)
        return false;
    event.stateSender = stateSender;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;

    MonoObject* reference = nullptr;
    bool callable = method.argument != EventArgument::kUncallable;
    if (method.argument == EventArgument::kObject)
        callable = ReferencedObjectFor(event, method.parameterClass, reference);
    else if (method.argument == EventArgument::kEvent)
        reference = AnimationEventToScript(event);
    else if (method.argument == EventArgument::kString)
        reference = reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(event.data.c_str()));
    if (!callable) {
        ReportUncallable(event, behaviour);
    } else {
        const bool forbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        MonoObject* exception = nullptr;
        InvokeEventMethod(method, instance, event, reference, behaviour.GetInstanceID(), &exception);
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
