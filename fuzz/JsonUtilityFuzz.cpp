// Reads arbitrary text as JSON into a script object (the first byte picks the class from a table of classes that
// hold every field kind: numbers, strings, engine values, arrays and lists, nested classes, references, enums and
// serialization callbacks), then writes the object back out as JSON. The managed runtime starts once over the
// engine assembly and the JSON tests' scripts.
#include "FuzzSupport.h"
#include "Runtime/JSONSerialize/JsonUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Append only: the kept seeds hold these indices in their first byte.
constexpr const char* kClassNames[] = {"Primitives", "EngineValues", "Containers", "Outer",
                                       "Logged",     "Referrer",     "Enums",      "MaskHolder"};
constexpr size_t kClassCount = std::size(kClassNames);

struct Session
{
    fs::path folder;
    MonoObject* instances[kClassCount] = {};
};

Session* g_Session = nullptr;

void RemoveFolder()
{
    if (g_Session)
        fs::remove_all(g_Session->folder);
}

Session* Start()
{
    Session* session = new Session();
    char pattern[] = "/tmp/orbel-json-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        return nullptr;
    session->folder = pattern;
    fs::create_directories(session->folder / "Managed");
    fs::copy_file(ORBEL_ENGINE_ASSEMBLY, session->folder / "Managed" / "OrbelEngine.dll");
    fs::copy_file(ORBEL_JSON_SCRIPTS_ASSEMBLY, session->folder / "Managed" / "JsonUtilityScripts.dll");
    if (chdir(session->folder.c_str()) != 0)
        return nullptr;

    InitializeObjectRegistry();
    EventManager::StaticInitialize();
    RegisterAllClassCallbacks();
    RegisterAllClasses();
    ManagerContext::InitializeClassIDsEntry();
    const EngineString folders[] = {EngineString((session->folder / "Managed").c_str())};
    if (!LoadMono(folders, 1, EngineString((session->folder / "Mono" / "etc").c_str()),
                  EngineString((session->folder / "Mono" / "mono.dll").c_str()), nullptr, false))
        return nullptr;
    MonoManager* manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
    for (const char* name : {"OrbelEngine.dll", "", "JsonUtilityScripts.dll"})
        manager->GetAssemblyNames().emplace_back(name);
    if (manager->ReloadAssemblies() != 0)
        return nullptr;
    g_Session = session;
    std::atexit(&RemoveFolder);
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
    // The text as a managed string would end it: at its first zero byte.
    EngineString text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(std::strlen(text.c_str()));
    EngineString error;
    JsonReadIntoScriptObject(text.data(), instance, error);
    // What was read is used: written out again.
    EngineString written;
    JsonWriteScriptObject(instance, written, (data[0] & 0x80) != 0);
    return 0;
}
