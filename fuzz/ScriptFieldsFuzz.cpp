// Reads arbitrary bytes as the serialized fields of a script class, in the binary, swapped and type-tree modes
// (the first byte picks the mode, the second the class), and writes what was read back out. The managed runtime
// starts once over the engine assembly and the test script classes.
#include "FuzzScriptRuntime.h"
#include "FuzzSupport.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/Tests/Support/TestStyleGUI.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "ScriptFieldsFuzzClasses.h"


namespace {
// One class of the table, with the instance read into and the tree of its fields.
struct Script
{
    MonoClass* klass = nullptr;
    MonoObject* instance = nullptr;
    TransferCommandCacheSlot cache{nullptr};
    TypeTree tree;
};

struct Session
{
    Script scripts[kScriptFieldsFuzzClassCount];
};

Script* g_Script = nullptr; // the one the current input picked

template <typename TransferFunction> void TransferFields(TransferFunction& transfer)
{
    TransferScriptFields(transfer, g_Script->instance, g_Script->klass, &g_Script->cache);
}

Session* Start()
{
    MonoManager* manager = StartFuzzScriptRuntime("/tmp/orbel-script-fields-fuzz-XXXXXX",
                                                  {ORBEL_SCRIPT_FIELDS_ASSEMBLY, ORBEL_WRITTEN_SCRIPTS_ASSEMBLY});
    if (!manager)
        return nullptr;
    // Style fields get their commands only while the GUI module names its style class.
    BindTestStyleCalls();
    MonoClass* styleClass = manager->GetScriptClass("TestStyle", "Game", "ScriptFields.dll");
    if (!styleClass)
        return nullptr;
    static StyleOnlyGUI gui(styleClass);
    SetIMGUIModuleInterface(&gui);
    RegisterAllConverters();
    Session* session = new Session();
    for (size_t index = 0; index < kScriptFieldsFuzzClassCount; ++index) {
        const ScriptFieldsFuzzClass& wanted = kScriptFieldsFuzzClasses[index];
        Script& script = session->scripts[index];
        script.klass = manager->GetScriptClass(wanted.className, wanted.nameSpace, wanted.assemblyName);
        if (!script.klass)
            return nullptr;
        script.instance = g_MonoEntryPoints.mono_object_new(g_MonoEntryPoints.mono_domain_get(), script.klass);
        g_MonoEntryPoints.mono_gchandle_new(script.instance, true);
        g_Script = &script;
        TypeTreeBuilder builder(script.tree);
        builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferFields(builder);
        builder.EndTransfer();
    }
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
    reader.Setup(TypeTreeIterator(&g_Script->tree, 0), 0, data.size());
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
    if (size < 2)
        return 0;
    g_Script = &session->scripts[data[1] % kScriptFieldsFuzzClassCount];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 2, data + size);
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
