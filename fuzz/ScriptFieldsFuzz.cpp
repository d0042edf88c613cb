// Reads arbitrary bytes as the serialized fields of a script class, in the binary, swapped and type-tree modes
// (the first byte picks the mode), and writes what was read back out. The managed runtime starts once over the
// engine assembly and the test script classes.
#include "FuzzSupport.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

struct Session
{
    fs::path folder;
    MonoClass* klass = nullptr;
    MonoObject* instance = nullptr;
    TransferCommandCacheSlot cache{nullptr};
    TypeTree tree;
};

Session* g_Session = nullptr;

void RemoveFolder()
{
    if (g_Session)
        fs::remove_all(g_Session->folder);
}

template <typename TransferFunction> void TransferFields(TransferFunction& transfer)
{
    TransferScriptFields(transfer, g_Session->instance, g_Session->klass, &g_Session->cache);
}

Session* Start()
{
    Session* session = new Session();
    char pattern[] = "/tmp/orbel-script-fields-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        return nullptr;
    session->folder = pattern;
    fs::create_directories(session->folder / "Managed");
    fs::copy_file(ORBEL_ENGINE_ASSEMBLY, session->folder / "Managed" / "OrbelEngine.dll");
    fs::copy_file(ORBEL_SCRIPT_FIELDS_ASSEMBLY, session->folder / "Managed" / "ScriptFields.dll");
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
    for (const char* name : {"OrbelEngine.dll", "", "ScriptFields.dll"})
        manager->GetAssemblyNames().emplace_back(name);
    if (manager->ReloadAssemblies() != 0)
        return nullptr;
    RegisterAllConverters();
    session->klass = manager->GetScriptClass("Mutated", "Game", "ScriptFields.dll");
    if (!session->klass)
        return nullptr;
    session->instance = g_MonoEntryPoints.mono_object_new(g_MonoEntryPoints.mono_domain_get(), session->klass);
    g_MonoEntryPoints.mono_gchandle_new(session->instance, true);
    g_Session = session;
    TypeTreeBuilder builder(session->tree);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferFields(builder);
    builder.EndTransfer();
    std::atexit(&RemoveFolder);
    return session;
}

template <typename Reader> void ReadStream(const dynamic_array<uint8_t>& data, uint32_t flags)
{
    MemoryCacheReader cache(data);
    Reader reader(flags, kMemTempAlloc);
    reader.GetCache().InitRead(cache, 0, data.size());
    TransferFields(reader);
    reader.GetCache().End();
}

void ReadWithTree(const dynamic_array<uint8_t>& data, uint32_t flags)
{
    MemoryCacheReader cache(data);
    TypeTreeReader reader(flags, kMemTempAlloc);
    reader.Setup(TypeTreeIterator(&g_Session->tree, 0), 0, data.size());
    reader.GetCache().InitRead(cache, 0, data.size());
    if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReader::kNotStored) {
        TransferFields(reader);
        reader.EndTransfer();
    }
    reader.GetCache().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = Start();
    if (!session)
        __builtin_trap();
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    switch (data[0] % 4) {
    case 0:
        ReadStream<BinaryStreamReader>(bytes, 0);
        break;
    case 1:
        ReadStream<SwappedBinaryStreamReader>(bytes, kSwapByteOrder);
        break;
    case 2:
        ReadWithTree(bytes, 0);
        break;
    default:
        ReadWithTree(bytes, kSwapByteOrder);
        break;
    }
    // What was read is used: written out again.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter cache(written);
    BinaryStreamWriter writer(0, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    TransferFields(writer);
    writer.CompleteWriting();
    return 0;
}
