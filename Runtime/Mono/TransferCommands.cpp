#include "Runtime/Mono/TransferCommands.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>

namespace {
std::atomic<size_t> g_ManagedObjectHeaderSize{0};
std::atomic<int> g_CacheBuildCount{0};

// Function pointers have no built-in order; std::less gives the total order of their addresses.
using BuilderSet = std::set<SerializationCommandBuilder, std::less<SerializationCommandBuilder>>;

Mutex g_BuildersMutex;
SerializationCommandBuilderRecord g_SerializationCommandBuilders{nullptr, kMemSerialization, 16, "", ""};
StartupRegistrar g_SerializationCommandBuildersEntry(&InitializeSerializationCommandBuilders,
                                                     &CleanupSerializationCommandBuilders, 0,
                                                     &g_SerializationCommandBuilders);

// Called with the lock held.
BuilderSet& MakeBuilderSet(SerializationCommandBuilderRecord& record)
{
    if (!record.instance) {
        void* memory = AllocateWithLabel(sizeof(BuilderSet), record.label, record.alignment, __FILE__, __LINE__);
        record.instance = new (memory) BuilderSet();
    }
    return *static_cast<BuilderSet*>(record.instance);
}

// The built-in cached lists, in the order they are built.
constexpr TransferListKey kCachedListKeys[] = {kBinaryReadListKey, kBinaryWriteListKey, kTypeTreeBuildListKey,
                                               kRemapListKey, kTypeTreeReadListKey};
} // namespace

TransferCommandList::TransferCommandList() : commands(kMemDynamicArray)
{
}

TransferCommandCache::TransferCommandCache()
{
    for (Entry& entry : entries)
        entry.commands.set_memory_label(kMemDynamicArray);
}

size_t GetManagedObjectHeaderSize()
{
    size_t size = g_ManagedObjectHeaderSize.load(std::memory_order_relaxed);
    if (size == 0 && Mono().mono_class_instance_size && Mono().mono_get_object_class) {
        // An instance of System.Object is nothing but the header.
        size = static_cast<size_t>(Mono().mono_class_instance_size(Mono().mono_get_object_class()));
        g_ManagedObjectHeaderSize.store(size, std::memory_order_relaxed);
    }
    return size;
}

bool AddTransferCommandCacheEntry(TransferCommandCache& cache, TransferListKey key,
                                  const dynamic_array<TransferCommand>& commands)
{
    if (cache.count >= TransferCommandCache::kMaxLists) {
        ORBEL_ERROR(("Transfer command cache is full: list " + std::to_string(key) + " is not kept").c_str());
        return false;
    }
    TransferCommandCache::Entry& entry = cache.entries[cache.count];
    entry.key = key;
    entry.commands.clear_dealloc();
    entry.commands.reserve(commands.size());
    entry.commands.assign(commands.begin(), commands.end());
    ++cache.count;
    return true;
}

TransferCommandCache* BuildTransferCommandCache(MonoClass* klass, bool& depthLimitReported)
{
    g_CacheBuildCount.fetch_add(1, std::memory_order_relaxed);
    TransferCommandCache* cache = static_cast<TransferCommandCache*>(
        AllocateWithLabel(sizeof(TransferCommandCache), kMemMono, 16, __FILE__, __LINE__));
    new (cache) TransferCommandCache();
    for (TransferListKey key : kCachedListKeys) {
        TransferCommandList list;
        list.depthLimitReported = depthLimitReported;
        BuildTransferCommandListForKey(klass, key, list);
        AddTransferCommandCacheEntry(*cache, key, list.commands);
        depthLimitReported = depthLimitReported || list.depthLimitReported;
    }
    MutexLock lock(g_BuildersMutex);
    if (const auto* builders = static_cast<const BuilderSet*>(g_SerializationCommandBuilders.instance))
        for (SerializationCommandBuilder builder : *builders)
            builder(klass, *cache, depthLimitReported);
    return cache;
}

void DestroyTransferCommandCache(TransferCommandCache* cache)
{
    if (!cache)
        return;
    cache->~TransferCommandCache();
    FreeWithLabel(cache, kMemMono);
}

int GetTransferCommandCacheBuildCount()
{
    return g_CacheBuildCount.load(std::memory_order_relaxed);
}

const dynamic_array<TransferCommand>* GetTransferCommandList(TransferCommandCacheSlot* slot, MonoClass* klass,
                                                             TransferListKey key, bool& depthLimitReported)
{
    if (!slot)
        return nullptr;
    TransferCommandCache* cache = slot->load(std::memory_order_acquire);
    while (!cache) {
        TransferCommandCache* built = BuildTransferCommandCache(klass, depthLimitReported);
        TransferCommandCache* expected = nullptr;
        if (slot->compare_exchange_strong(expected, built, std::memory_order_acq_rel, std::memory_order_acquire)) {
            cache = built;
        } else {
            DestroyTransferCommandCache(built);
            cache = expected;
        }
    }
    for (int index = 0; index < cache->count; ++index)
        if (cache->entries[index].key == key)
            return &cache->entries[index].commands;
    return nullptr;
}

void RegisterSerializationCommandBuilder(SerializationCommandBuilder builder)
{
    MutexLock lock(g_BuildersMutex);
    BuilderSet& builders = MakeBuilderSet(g_SerializationCommandBuilders);
    if (builders.count(builder))
        return;
    if (static_cast<int>(builders.size()) >= kMaxSerializationCommandBuilders) {
        ORBEL_ERROR("Too many serialization command builders: the command cache has room for four");
        return;
    }
    builders.insert(builder);
}

void UnregisterSerializationCommandBuilder(SerializationCommandBuilder builder)
{
    MutexLock lock(g_BuildersMutex);
    MakeBuilderSet(g_SerializationCommandBuilders).erase(builder);
}

SerializationCommandBuilderRecord& GetSerializationCommandBuilderRecord()
{
    return g_SerializationCommandBuilders;
}

void InitializeSerializationCommandBuilders(void* record)
{
    MutexLock lock(g_BuildersMutex);
    MakeBuilderSet(*static_cast<SerializationCommandBuilderRecord*>(record));
}

void CleanupSerializationCommandBuilders(void* record)
{
    MutexLock lock(g_BuildersMutex);
    auto& owner = *static_cast<SerializationCommandBuilderRecord*>(record);
    if (auto* builders = static_cast<BuilderSet*>(owner.instance)) {
        builders->~BuilderSet();
        FreeWithLabel(builders, owner.label);
    }
    owner.instance = nullptr;
}

std::vector<SerializationCommandBuilder> GetSerializationCommandBuilders()
{
    MutexLock lock(g_BuildersMutex);
    const auto* builders = static_cast<const BuilderSet*>(g_SerializationCommandBuilders.instance);
    return builders ? std::vector<SerializationCommandBuilder>(builders->begin(), builders->end())
                    : std::vector<SerializationCommandBuilder>();
}

void RunTransferCommands(TransferCommandCursor& cursor, void* transfer, const ScriptInstanceView& view)
{
    TransferRunState state{view, cursor, transfer};
    while (state.cursor.next != state.cursor.end) {
        const TransferCommand* command = state.cursor.next++;
        state.cursor.remaining = static_cast<int32_t>(state.cursor.end - state.cursor.next);
        command->executor(command->data, state);
    }
    cursor = state.cursor;
}

void AppendSerializationCallbackCommand(MonoClass* interfaceClass, MonoClass* klass, const ScriptingMethod& method,
                                        TransferCommandList& list, bool afterDeserialize, bool beforeSerialize,
                                        TransferCommandExecutor executor)
{
    if (!interfaceClass || !klass || !method || !Mono().mono_class_is_subclass_of(klass, interfaceClass, true))
        return;
    // The implementation is resolved on a fresh instance; no constructor runs.
    MonoObject* probe = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    MonoMethod* implementation = probe ? Mono().mono_object_get_virtual_method(probe, method.method) : nullptr;
    if (!implementation)
        return;
    TransferCommand command = {};
    command.executor = executor;
    command.data.callbackMethod = MakeScriptingMethod(implementation);
    command.data.afterDeserialize = afterDeserialize;
    command.data.beforeSerialize = beforeSerialize;
    list.commands.push_back(command);
}

void InvokeSerializationCallback(const TransferCommandData& data, const ScriptInstanceView& view)
{
    // Raw value data would need boxing, and no value-type list carries callbacks yet.
    if (!view.hasObjectHeader || !view.data)
        return;
    ManagedCall call(data.callbackMethod);
    call.SetTarget(static_cast<MonoObject*>(view.data));
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}
