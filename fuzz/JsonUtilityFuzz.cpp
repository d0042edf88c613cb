// Reads arbitrary text as JSON into a script object (the first byte picks the class from a table of classes that
// hold every field kind: numbers, strings, engine values, arrays and lists, nested classes, references, enums and
// serialization callbacks), then writes the object back out as JSON. The managed runtime starts once over the
// engine assembly and the JSON tests' scripts.
#include "FuzzScriptRuntime.h"
#include "FuzzSupport.h"
#include "Runtime/JSONSerialize/JsonUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstring>
#include <iterator>

namespace {

// Append only: the kept seeds hold these indices in their first byte.
constexpr const char* kClassNames[] = {"Primitives", "EngineValues", "Containers", "Outer",
                                       "Logged",     "Referrer",     "Enums",      "MaskHolder"};
constexpr size_t kClassCount = std::size(kClassNames);

struct Session
{
    MonoObject* instances[kClassCount] = {};
};

Session* Start()
{
    MonoManager* manager = StartFuzzScriptRuntime("/tmp/orbel-json-fuzz-XXXXXX", {ORBEL_JSON_SCRIPTS_ASSEMBLY});
    if (!manager)
        return nullptr;
    Session* session = new Session();
    for (size_t index = 0; index < kClassCount; ++index) {
        MonoClass* klass = manager->GetScriptClass(kClassNames[index], "JsonTests", "JsonUtilityScripts.dll");
        if (!klass)
            return nullptr;
        MonoObject* instance = g_MonoEntryPoints.mono_object_new(g_MonoEntryPoints.mono_domain_get(), klass);
        if (!instance)
            return nullptr;
        RunDefaultConstructorLogged(instance);
        g_MonoEntryPoints.mono_gchandle_new(instance, true);
        session->instances[index] = instance;
    }
    return session;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = Start();
    if (!session)
        __builtin_trap();
    if (size < 1)
        return 0;
    MonoObject* instance = session->instances[data[0] % kClassCount];
    // The text whole, as a managed string holds it: zero bytes inside too.
    EngineString text(reinterpret_cast<const char*>(data + 1), size - 1);
    EngineString error;
    JsonReadIntoScriptObject(text.data(), text.size(), instance, error);
    // What was read is used: written out again.
    EngineString written;
    JsonWriteScriptObject(instance, written, (data[0] & 0x80) != 0);
    return 0;
}
