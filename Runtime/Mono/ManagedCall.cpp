#include "Runtime/Mono/ManagedCall.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstring>
#include <string>

namespace {
void ReportWithMethodName(const char* format, MonoMethod* method, int instanceID)
{
    const char* name = Mono().mono_method_get_name(method);
    const int size = std::snprintf(nullptr, 0, format, name ? name : "");
    std::string message(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(message.data(), message.size() + 1, format, name ? name : "");
    ReportMessage(message.c_str(), 0, "", 0, kReportError, instanceID);
}
} // namespace

MonoObject* ManagedCallBase::InvokeWithArguments(void** arguments, MonoObject** exception)
{
    MonoObject* local = nullptr;
    MonoObject** slot = exception ? exception : &local;
    *slot = nullptr;
    m_Exception = nullptr;
    MonoObject* result = Mono().mono_runtime_invoke(m_Method.method, m_Target, arguments, slot);
    if (!*slot)
        return result;
    m_Exception = *slot;
    if (m_LogExceptions)
        LogScriptingException(m_Exception, m_LogObject, "");
    return nullptr;
}

MonoObject* ManagedCallBase::Invoke(MonoObject** exception)
{
    return InvokeWithArguments(nullptr, exception);
}

bool ManagedCallBase::Check()
{
    if (!m_Method.method) {
        ORBEL_ERROR("Failed to call function because it was null");
        return false;
    }
    const bool isInstance = Mono().mono_signature_is_instance(Mono().mono_method_signature(m_Method.method)) != 0;
    if (isInstance && !m_Target) {
        ReportWithMethodName("Failed to call instance function %s because the no object was provided",
                             m_Method.method, m_LogObject);
        return false;
    }
    if (!isInstance && m_Target) {
        ReportWithMethodName("Failed to call static function %s because an object was provided", m_Method.method,
                             m_LogObject);
        return false;
    }
    return true;
}

ManagedCall::ManagedCall(MonoObject* target, const char* methodName)
{
    m_Target = target;
    if (target)
        m_Method = FindMethodInClass(Mono().mono_object_get_class(target), methodName, -1, 0);
}

ManagedCall::ManagedCall(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
    : ManagedCallBase(GetScriptingMethod(assembly, nameSpace, className, methodName))
{
}

MonoObject* ManagedCall::Invoke(MonoObject** exception)
{
    return InvokeWithArguments(m_Arguments.pointers, exception);
}

bool ManagedCall::Check()
{
    return ManagedCallBase::Check() && ArgumentsMatchMethod();
}

bool ManagedCall::InvokeBool(MonoObject** exception)
{
    MonoObject* result = Invoke(exception);
    return result && *static_cast<const uint8_t*>(Mono().mono_object_unbox(result)) != 0;
}

int ManagedCall::InvokeInt(MonoObject** exception)
{
    MonoObject* result = Invoke(exception);
    int32_t value = 0;
    if (result)
        std::memcpy(&value, Mono().mono_object_unbox(result), sizeof(value));
    return value;
}

MonoObject* ManagedCall::InvokeDiscardException()
{
    MonoObject* exception = nullptr;
    return Invoke(&exception);
}

MonoObject* ManagedCall::InvokeChecked()
{
    return Check() ? Invoke(nullptr) : nullptr;
}

void ManagedCall::AdjustArgumentCountToMethod()
{
    if (!m_Method.method)
        return;
    const int parameters = GetMethodParameterCount(m_Method.method);
    if (m_Arguments.count > parameters)
        m_Arguments.count = parameters;
}

bool ManagedCall::ArgumentsMatchMethod() const
{
    MonoMethodSignature* signature = Mono().mono_method_signature(m_Method.method);
    if (static_cast<int>(Mono().mono_signature_get_param_count(signature)) != m_Arguments.count)
        return false;
    void* iterator = nullptr;
    for (int i = 0; i < m_Arguments.count; ++i) {
        MonoType* parameter = Mono().mono_signature_get_params(signature, &iterator);
        if (m_Arguments.kinds[i] != kObject)
            continue;
        // A null object passes: the managed side receives null for any reference parameter.
        MonoObject* argument = static_cast<MonoObject*>(m_Arguments.pointers[i]);
        if (!argument)
            continue;
        MonoClass* expected = parameter ? Mono().mono_class_from_mono_type(parameter) : nullptr;
        if (!expected || !Mono().mono_class_is_subclass_of(Mono().mono_object_get_class(argument), expected, 0))
            return false;
    }
    return true;
}

bool ManagedCall::HasRoom()
{
    if (m_Arguments.count < ManagedCallArguments::kMaxArguments)
        return true;
    ORBEL_ERROR("Too many arguments for a managed call");
    return false;
}

void ManagedCall::AddValue(int32_t kind, const void* value, size_t size)
{
    if (!HasRoom())
        return;
    const int index = m_Arguments.count++;
    m_Arguments.values[index] = 0;
    std::memcpy(&m_Arguments.values[index], value, size);
    m_Arguments.pointers[index] = &m_Arguments.values[index];
    m_Arguments.kinds[index] = kind;
}

void ManagedCall::AddReference(int32_t kind, void* reference)
{
    if (!HasRoom())
        return;
    const int index = m_Arguments.count++;
    m_Arguments.pointers[index] = reference;
    m_Arguments.kinds[index] = kind;
}

void ManagedCall::AddBoolean(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AddValue(kBoolean, &byte, sizeof(byte));
}

void ManagedCall::AddInt(int32_t value)
{
    AddValue(kInt, &value, sizeof(value));
}

void ManagedCall::AddFloat(float value)
{
    AddValue(kFloat, &value, sizeof(value));
}

void ManagedCall::AddString(const char* utf8)
{
    AddReference(kString, ScriptingStringFromUTF8(utf8));
}

void ManagedCall::AddObject(MonoObject* object)
{
    AddReference(kObject, object);
}

void ManagedCall::AddStruct(void* data)
{
    AddReference(kStruct, data);
}

void ManagedCall::AddArray(MonoArray* array)
{
    AddReference(kArray, array);
}

void ManagedCall::AddEnum(int32_t value)
{
    AddValue(kEnum, &value, sizeof(value));
}

void ManagedCall::AddIntPtr(intptr_t value)
{
    AddValue(kIntPtr, &value, sizeof(value));
}

MonoObject* CallStaticMethodWithObject(ScriptingMethod method, Object* object)
{
    ManagedCall call(method);
    call.AddObject(ScriptingWrapperFor(object));
    return call.Invoke(nullptr);
}
