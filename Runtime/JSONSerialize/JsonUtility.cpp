// Internal calls of OrbelEngine.JsonUtility and the module's registration.
#include "Runtime/JSONSerialize/JsonUtility.h"

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/JSONSerialize/JsonScriptTransfer.h"
#include "Runtime/JSONSerialize/JsonTransferReader.h"
#include "Runtime/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kMonoBehaviourClassID = 114;
// Error texts are short; a longer one is cut rather than kept alive across a raise.
constexpr size_t kErrorCapacity = 512;

// Engine objects other than scripts (script behaviours and scriptable objects have the behaviour's class ID).
bool IsEngineTypeOtherThanScript(MonoClass* klass)
{
    return IsEngineObjectClass(klass, GetCommonScriptingClasses()) &&
           GetClassIDForScriptingClass(klass) != kMonoBehaviourClassID;
}

// Only classes and structs can be made as new instances: strings, arrays, pointers and open generic types have no
// instance the runtime can make without arguments.
bool CanMakeNewInstance(MonoClass* klass)
{
    if (Mono().mono_orbel_class_is_abstract(klass) || Mono().mono_orbel_class_is_interface(klass) ||
        Mono().mono_class_is_generic(klass))
        return false;
    const int code = Mono().mono_type_get_type(Mono().mono_class_get_type(klass));
    return (code >= kScriptTypeBoolean && code <= kScriptTypeR8) || code == kScriptTypeValueType ||
           code == kScriptTypeClass || code == kScriptTypeGenericInstance;
}

// Parses a copy of the managed text and reads into the target or a new object; the error text is copied out
// before every engine string is released, since a raise skips destructors.
MonoObject* JsonUtilityFromJsonCommon(MonoString* json, MonoObject* target, MonoClass* klass)
{
    char error[kErrorCapacity] = {};
    MonoObject* result = nullptr;
    {
        // The whole text: a zero code unit inside is part of it.
        EngineString text = ScriptingStringToStdString(json);
        EngineString errorText;
        if (target)
            JsonReadIntoScriptObject(text.data(), text.size(), target, errorText);
        else
            result = JsonReadNewScriptObject(text.data(), text.size(), klass, errorText);
        std::snprintf(error, sizeof(error), "%s", errorText.c_str());
    }
    if (error[0])
        RaiseArgumentException("%s", error);
    return result;
}

MonoString* JsonUtility_ToJson(MonoObject* object, int32_t prettyPrint)
{
    if (!object)
        return ScriptingStringFromUTF8WithLength("", 0);
    if (IsEngineTypeOtherThanScript(Mono().mono_object_get_class(object)))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    MonoString* result;
    {
        EngineString text;
        JsonWriteScriptObject(object, text, ScriptingBoolArg(prettyPrint));
        result = ScriptingStringFromUTF8WithLength(text.data(), text.size());
    }
    return result;
}

MonoObject* JsonUtility_FromJson(MonoString* json, MonoObject* type)
{
    if (!json || ScriptingStringLength(json) == 0)
        return nullptr;
    if (!type)
        RaiseArgumentNullException("type");
    MonoClass* klass = ScriptingClassFromSystemType(type);
    if (!klass)
        RaiseArgumentNullException("type");
    if (!CanMakeNewInstance(klass) || IsEngineObjectClass(klass, GetCommonScriptingClasses())) {
        char message[kErrorCapacity];
        std::snprintf(message, sizeof(message), "Cannot deserialize JSON to new instances of type '%s.'",
                      Mono().mono_class_get_name(klass));
        RaiseArgumentException("%s", message);
    }
    return JsonUtilityFromJsonCommon(json, nullptr, klass);
}

void JsonUtility_FromJsonOverwrite(MonoString* json, MonoObject* objectToOverwrite)
{
    if (!json || ScriptingStringLength(json) == 0)
        return;
    if (!objectToOverwrite)
        RaiseArgumentNullException("objectToOverwrite");
    MonoClass* klass = Mono().mono_object_get_class(objectToOverwrite);
    if (IsEngineTypeOtherThanScript(klass))
        RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    JsonUtilityFromJsonCommon(json, objectToOverwrite, klass);
}

const char* const kJsonUtilityNames[] = {
    "OrbelEngine.JsonUtility::ToJson",
    "OrbelEngine.JsonUtility::FromJson",
    "OrbelEngine.JsonUtility::FromJsonOverwrite",
    nullptr,
};

const void* const kJsonUtilityFunctions[] = {
    reinterpret_cast<const void*>(&JsonUtility_ToJson),
    reinterpret_cast<const void*>(&JsonUtility_FromJson),
    reinterpret_cast<const void*>(&JsonUtility_FromJsonOverwrite),
};
static_assert(sizeof(kJsonUtilityNames) / sizeof(kJsonUtilityNames[0]) ==
                  sizeof(kJsonUtilityFunctions) / sizeof(kJsonUtilityFunctions[0]) + 1,
              "one function per name");

void RegisterJsonUtilityBindings()
{
    RegisterInternalCallFamily(kJsonUtilityNames, kJsonUtilityFunctions);
}

void AddJsonCommandBuilders()
{
    RegisterSerializationCommandBuilder(&JsonReadCommandBuilder);
    RegisterSerializationCommandBuilder(&JsonWriteCommandBuilder);
}

void RemoveJsonCommandBuilders()
{
    UnregisterSerializationCommandBuilder(&JsonReadCommandBuilder);
    UnregisterSerializationCommandBuilder(&JsonWriteCommandBuilder);
}

} // namespace

void JsonWriteScriptObject(MonoObject* object, EngineString& text, bool pretty)
{
    JsonTransferWriter writer(kJsonUtilityTransferFlags);
    TransferScriptObjectToJson(writer, object, Mono().mono_object_get_class(object));
    text = writer.PrintDocument(pretty);
}

MonoObject* JsonReadNewScriptObject(char* text, size_t length, MonoClass* klass, EngineString& error)
{
    std::unique_ptr<JsonTransferReader> reader = ParseJsonDocument(text, length, error);
    if (!reader)
        return nullptr;
    MonoObject* object = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    if (!object)
        return nullptr;
    RunDefaultConstructorLogged(object);
    TransferScriptObjectFromJson(*reader, object, klass);
    return object;
}

bool JsonReadIntoScriptObject(char* text, size_t length, MonoObject* object, EngineString& error)
{
    std::unique_ptr<JsonTransferReader> reader = ParseJsonDocument(text, length, error);
    if (!reader)
        return false;
    TransferScriptObjectFromJson(*reader, object, Mono().mono_object_get_class(object));
    return true;
}

namespace {
// The three internal calls, and the command-list builders while the engine runs.
void RegisterJsonModuleCallbacks()
{
    AppendModuleCallbacks({&AddJsonCommandBuilders, nullptr, &RegisterJsonUtilityBindings, &RemoveJsonCommandBuilders});
}
} // namespace

// Named by the area's link options, so that every program linking the area registers the module.
extern ModuleCallbackRegistrar g_OrbelJsonModule;
ModuleCallbackRegistrar g_OrbelJsonModule(kModuleJSON, &RegisterJsonModuleCallbacks);
