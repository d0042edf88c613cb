#include "Runtime/Mono/MonoBehaviourCalls.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

#include <cmath>
#include <cstring>

namespace {
ScriptCollisionConverter g_Collision3D = nullptr;
ScriptCollisionConverter g_Collision2D = nullptr;

void ReportForBehaviour(const EngineString& text, const MonoBehaviour& behaviour)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportError, behaviour.GetInstanceID());
}

int TypeCodeOfClass(MonoClass* klass)
{
    return klass ? Mono().mono_type_get_type(Mono().mono_class_get_type(klass)) : 0;
}

MonoObject* Box(MonoClass* klass, void* value)
{
    return Mono().mono_value_box(Mono().mono_domain_get(), klass, value);
}

struct MessageBit
{
    const ComponentMessage* message;
    uint32_t bit;
};

const MessageBit kSupportedMessageBits[] = {
    {&kOnCollisionStay, 0x1},      {&kOnCollisionEnter, 0x2},    {&kOnCollisionExit, 0x2},
    {&kOnWillRenderObject, 0x10},  {&kOnAnimatorMove, 0x40},     {&kOnAnimatorIK, 0x80},
    {&kOnCollisionEnter2D, 0x100}, {&kOnCollisionExit2D, 0x100}, {&kOnCollisionStay2D, 0x100},
    {&kOnTriggerStay, 0x200},
};
} // namespace

namespace {
ScriptCameraHooks g_CameraHooks;
} // namespace

void SetScriptCameraHooks(const ScriptCameraHooks& hooks)
{
    g_CameraHooks = hooks;
}

const ScriptCameraHooks& GetScriptCameraHooks()
{
    return g_CameraHooks;
}

void MonoBehaviour::RenderObject()
{
    if (!GetInstance() || IsInertTemplate())
        return;
    CallStartIfNeeded();
    if (IsScriptingObjectAlive(GetInstance()))
        CallUpdateMethod(kSlotRenderObject);
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    if (!GetInstance() || IsInertTemplate())
        return;
    CallStartIfNeeded();
    if (!IsScriptingObjectAlive(GetInstance()) || !HasMethod(kSlotRenderImage))
        return;
    ManagedCall call(m_Methods[kSlotRenderImage]);
    call.SetTarget(GetInstance());
    call.SetLogObject(GetInstanceID());
    call.AddObject(ScriptingWrapperFor(source));
    call.AddObject(ScriptingWrapperFor(destination));
    call.Invoke(nullptr);
}

void MonoBehaviour::AddToCameraHooks()
{
    if (HasMethod(kSlotRenderObject) && g_CameraHooks.addRenderObject)
        g_CameraHooks.addRenderObject(*this);
    if (!HasMethod(kSlotRenderImage) || !g_CameraHooks.addImageFilter)
        return;
    MonoMethod* method = m_Methods[kSlotRenderImage].method;
    const CommonScriptingClasses* common = HasCommonScriptingClasses() ? &GetCommonScriptingClasses() : nullptr;
    const auto marked = [method](MonoClass* attribute) {
        MonoCustomAttrInfo* attributes = attribute ? Mono().mono_custom_attrs_from_method(method) : nullptr;
        if (!attributes)
            return false;
        const bool found = Mono().mono_custom_attrs_has_attr(attributes, attribute) != 0;
        Mono().mono_custom_attrs_free(attributes);
        return found;
    };
    g_CameraHooks.addImageFilter(*this, common && marked(common->imageEffectTransformsToLDR),
                                 common && marked(common->imageEffectOpaque));
}

void MonoBehaviour::RemoveFromCameraHooks()
{
    if (g_CameraHooks.removeRenderObject)
        g_CameraHooks.removeRenderObject(*this);
    if (g_CameraHooks.removeImageFilter)
        g_CameraHooks.removeImageFilter(*this);
}

void SetScriptCollisionConverters(ScriptCollisionConverter collision3D, ScriptCollisionConverter collision2D)
{
    g_Collision3D = collision3D;
    g_Collision2D = collision2D;
}

ScriptCollisionConverter GetScriptCollisionConverter3D()
{
    return g_Collision3D;
}

ScriptCollisionConverter GetScriptCollisionConverter2D()
{
    return g_Collision2D;
}

MonoObject* ConvertBoxedPrimitive(MonoObject* boxed, int wantedTypeCode)
{
    if (!boxed)
        return nullptr;
    const int code = TypeCodeOfClass(Mono().mono_object_get_class(boxed));
    if (code == wantedTypeCode)
        return boxed;
    const void* data = Mono().mono_object_unbox(boxed);
    double value = 0.0;
    switch (code) {
    case MONO_TYPE_I4:
        value = *static_cast<const int32_t*>(data);
        break;
    case MONO_TYPE_R4:
        value = *static_cast<const float*>(data);
        break;
    case MONO_TYPE_R8:
        value = *static_cast<const double*>(data);
        break;
    default:
        return nullptr;
    }
    if (wantedTypeCode == MONO_TYPE_I4 && (code == MONO_TYPE_R4 || code == MONO_TYPE_R8)) {
        // Out-of-range values have no int form; the conversion gives up rather than invoke undefined behaviour.
        if (!(std::fabs(value) < 2147483648.0))
            return nullptr;
        int32_t converted = static_cast<int32_t>(value);
        return Box(Mono().mono_get_int32_class(), &converted);
    }
    if (wantedTypeCode == MONO_TYPE_R4 && (code == MONO_TYPE_I4 || code == MONO_TYPE_R8)) {
        float converted = static_cast<float>(value);
        return Box(Mono().mono_get_single_class(), &converted);
    }
    if (wantedTypeCode == MONO_TYPE_R8 && (code == MONO_TYPE_I4 || code == MONO_TYPE_R4))
        return Box(Mono().mono_get_double_class(), &value);
    return nullptr;
}

ScriptingMethod MonoBehaviour::FindMethod(const char* name) const
{
    if (!GetInstance() || !name)
        return ScriptingMethod();
    return FindMethodInClass(GetClass(), name, -1, kFindInstanceOnly);
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    if (!GetInstance() || !name)
        return false;
    const ScriptingMethod method = FindMethodInClass(GetClass(), name, -1, kFindParameterless);
    if (!method)
        return false;
    InvokeMethodOrCoroutineChecked(method, nullptr);
    return true;
}

MonoObject* MonoBehaviour::InvokeMethodWithArgument(ScriptingMethod method, MonoObject* argument,
                                                    MonoObject** exception)
{
    ManagedCall call(method);
    call.SetTarget(method.isInstance ? GetInstance() : nullptr);
    call.SetLogObject(GetInstanceID());
    call.SetLogExceptions(false);
    const char* methodName = Mono().mono_method_get_name(method.method);
    const int parameterCount = GetMethodParameterCount(method.method);
    if (parameterCount == 0)
        return call.Invoke(exception);
    if (!argument || parameterCount > 1) {
        const EngineString text = FormatString(
            "Failed to call function %s of class %s\nCalling function %s with %s but the function requires %d.",
            methodName, GetScriptClassName().c_str(), methodName, argument ? "1 parameter" : "no parameters",
            parameterCount);
        ReportForBehaviour(text, *this);
        return nullptr;
    }
    void* iterator = nullptr;
    MonoType* parameter = Mono().mono_signature_get_params(Mono().mono_method_signature(method.method), &iterator);
    MonoClass* parameterClass = parameter ? Mono().mono_class_from_mono_type(parameter) : nullptr;
    MonoClass* argumentClass = Mono().mono_object_get_class(argument);
    const int code = parameter ? Mono().mono_type_get_type(parameter) : 0;
    bool added = true;
    if (code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8) {
        MonoObject* converted = ConvertBoxedPrimitive(argument, code);
        if (converted)
            call.AddStruct(Mono().mono_object_unbox(converted));
        added = converted != nullptr;
        // Keep the converted box reachable for the call.
        argument = converted ? converted : argument;
    } else if (code == MONO_TYPE_VALUETYPE && argumentClass == parameterClass) {
        call.AddStruct(Mono().mono_object_unbox(argument));
    } else if (code == MONO_TYPE_CLASS && parameterClass &&
               Mono().mono_class_is_subclass_of(argumentClass, parameterClass, 1)) {
        call.AddObject(argument);
    } else if (code == MONO_TYPE_STRING && argumentClass == Mono().mono_get_string_class()) {
        call.AddObject(argument);
    } else if (code == MONO_TYPE_OBJECT) {
        call.AddObject(argument);
    } else {
        added = false;
    }
    if (added)
        return call.Invoke(exception);
    ManagedCall byReflection(GetCommonScriptingClasses().invokeMember);
    byReflection.SetLogObject(GetInstanceID());
    byReflection.SetLogExceptions(false);
    byReflection.AddObject(GetInstance());
    byReflection.AddString(methodName);
    byReflection.AddObject(argument);
    return byReflection.Invoke(exception);
}

Coroutine* MonoBehaviour::InvokeMethodOrCoroutineChecked(ScriptingMethod method, MonoObject* argument)
{
    if (!method || !GetInstance())
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = InvokeMethodWithArgument(method, argument, &exception);
    if (exception) {
        LogScriptingException(exception, GetInstanceID(), "");
        return nullptr;
    }
    return result ? StartCoroutineIfEnumerator(method, result) : nullptr;
}

// ---- Component messages ----

void MonoBehaviour::HandleNotifyMessage(Component* component, int messageID, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
    MonoObject* instance = behaviour.GetInstance();
    const int slot = kScriptMethodSlotCount + messageID;
    if (!instance || behaviour.IsInertTemplate() || messageID < 0 || !behaviour.HasMethod(slot))
        return;
    MessageHandler* handler = GetMessageHandler();
    ComponentMessage message{};
    if (!behaviour.GetEnabled() && handler && handler->GetMessage(messageID, message) &&
        (message.options & kMessageSkipsDisabledScript))
        return;
    const ScriptingMethod& method = behaviour.m_Methods[slot];
    ManagedCall call(method);
    call.SetTarget(instance);
    call.SetLogObject(behaviour.GetInstanceID());
    switch (data.parameterType) {
    case kMessageParameterNone:
        break;
    case kMessageParameterInt:
        call.AddInt(data.GetInt());
        break;
    case kMessageParameterBool:
        call.AddBoolean(data.GetBool());
        break;
    case kMessageParameterFloat: {
        float value = 0.0f;
        static_assert(sizeof(float) <= sizeof(intptr_t));
        std::memcpy(&value, &data.value, sizeof(value));
        call.AddFloat(value);
        break;
    }
    case kMessageParameterScriptArgument: {
        MonoObject* argument = reinterpret_cast<MonoObject*>(data.scriptArgument);
        void* iterator = nullptr;
        MonoType* parameter =
            GetMethodParameterCount(method.method) > 0
                ? Mono().mono_signature_get_params(Mono().mono_method_signature(method.method), &iterator)
                : nullptr;
        MonoClass* parameterClass = parameter ? Mono().mono_class_from_mono_type(parameter) : nullptr;
        if (argument && parameterClass &&
            !Mono().mono_class_is_subclass_of(Mono().mono_object_get_class(argument), parameterClass, 1)) {
            const EngineString text =
                FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                             Mono().mono_method_get_name(method.method), Mono().mono_class_get_name(parameterClass),
                             Mono().mono_class_get_name(Mono().mono_object_get_class(argument)));
            ReportForBehaviour(text, behaviour);
            return;
        }
        call.AddObject(argument);
        break;
    }
    case kMessageParameterCollision:
    case kMessageParameterCollision2D: {
        ScriptCollisionConverter convert =
            data.parameterType == kMessageParameterCollision ? g_Collision3D : g_Collision2D;
        if (!convert)
            return;
        call.AddObject(convert(data.value));
        break;
    }
    case kMessageParameterVelocityChange:
    case kMessageParameterAnimatorMove:
        // These carry plain values (a vector, animation state), not engine objects: no wrapper can be made.
        break;
    default:
        call.AddObject(ScriptingWrapperFor(data.GetObject<Object>()));
        break;
    }
    call.AdjustArgumentCountToMethod();
    if (!call.Check())
        return;
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    if (!exception && result)
        behaviour.StartCoroutineIfEnumerator(method, result);
}

bool MonoBehaviour::CanHandleNotifyMessage(Component* component, int messageID, MessageData&)
{
    const MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
    return behaviour.GetInstance() && messageID >= 0 && behaviour.HasMethod(kScriptMethodSlotCount + messageID);
}

uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (!GetInstance())
        return 0;
    uint32_t bits = 0;
    for (const MessageBit& entry : kSupportedMessageBits)
        if (entry.message->messageID >= 0 && HasMethod(kScriptMethodSlotCount + entry.message->messageID))
            bits |= entry.bit;
    return bits;
}
