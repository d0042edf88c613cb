#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The serialized fields of a script class are transferred by a small interpreter: for each class and transfer
// mode a list of commands (one per serialized field, plus the serialization callbacks) is compiled once and run
// over every instance.

// Names a list: the low byte is the mode, the high byte the references-only flag.
using TransferListKey = uint16_t;
enum : TransferListKey
{
    kBinaryReadListKey = 1,
    kSwappedReadListKey = 2,
    kBinaryWriteListKey = 3,
    kTypeTreeReadListKey = 5,
    kTypeTreeBuildListKey = 6,
    kRemapListKey = 0x107,
    kJsonWriteListKey = 8,
    kJsonReadListKey = 9,
    kReferencesOnlyListFlag = 0x100,
};

struct TransferCommandData;
struct TransferRunState;
struct ScriptingArraySlot;
using TransferCommandExecutor = void (*)(const TransferCommandData& data, TransferRunState& state);

// What a command's executor needs. A field command fills the field part; a serialization-callback command only
// the method and exactly one of the two flags. Unset members stay zero.
struct TransferCommandData
{
    MonoClassField* field;
    const char* fieldName;
    // The field type's class name without namespace ("Int32", "Vector3").
    const char* typeName;
    MonoClass* valueClass;
    int32_t typeCode;
    // As the runtime gives it: counts the managed object header.
    int32_t fieldOffset;
    uint32_t metaFlags;
    MonoClass* elementClass;
    int32_t elementTypeCode;
    const char* elementTypeName;
    TransferCommandExecutor elementExecutor;
    int32_t nestedCommandCount;
    // The stored value kind of a value field (ScriptValueKind).
    int32_t valueKind;
    ScriptingMethod callbackMethod;
    bool beforeSerialize;
    bool afterDeserialize;
};

// Sized from its members: on 64-bit the data holds several pointers.
struct TransferCommand
{
    TransferCommandExecutor executor;
    TransferCommandData data;
};

struct TransferCommandList
{
    TransferCommandList();
    dynamic_array<TransferCommand> commands;
    // Keeps the depth-limit message to one per build.
    bool depthLimitReported = false;
};

// What executors know about the data: a managed object (with its header) or raw value data.
struct ScriptInstanceView
{
    bool hasObjectHeader;
    void* data;
    MonoClass* klass;
};

struct TransferCommandCursor
{
    const TransferCommand* first;
    const TransferCommand* next;
    const TransferCommand* end;
    // Commands left after the current one.
    int32_t remaining;
};

// Handed to every executor: the view, the cursor and the transfer object of the mode.
struct TransferRunState
{
    ScriptInstanceView view;
    TransferCommandCursor cursor;
    void* transfer;
    // The managed array an element-array executor works on; null for other executors.
    ScriptingArraySlot* arraySlot = nullptr;
};

// The size of the header every managed object starts with, asked of the runtime once (two pointers on 64-bit).
size_t GetManagedObjectHeaderSize();

// Where a command's field lives: data + offset, less the object header for raw value data.
inline uint8_t* ScriptFieldAddress(const ScriptInstanceView& view, int32_t fieldOffset)
{
    const size_t offset = static_cast<size_t>(fieldOffset) - (view.hasObjectHeader ? 0 : GetManagedObjectHeaderSize());
    return static_cast<uint8_t*>(view.data) + offset;
}

// The lists of one script class: at most nine, in the order they were built.
struct TransferCommandCache
{
    static constexpr int kMaxLists = 9;
    struct Entry
    {
        TransferListKey key = 0;
        dynamic_array<TransferCommand> commands;
    };
    TransferCommandCache();
    int32_t count = 0;
    Entry entries[kMaxLists];
};

// The slot a script class's shared cache keeps its lists in; null until the first transfer.
using TransferCommandCacheSlot = std::atomic<TransferCommandCache*>;

// Stores a copy of the commands under the key; a tenth list is refused (reported, false).
bool AddTransferCommandCacheEntry(TransferCommandCache& cache, TransferListKey key,
                                  const dynamic_array<TransferCommand>& commands);

// The cached list of that key, building and installing the class's cache on first use (one compare-and-exchange:
// a thread that loses the race destroys its copy). Null without a slot, or when the cache holds no such list.
const dynamic_array<TransferCommand>* GetTransferCommandList(TransferCommandCacheSlot* slot, MonoClass* klass,
                                                             TransferListKey key, bool& depthLimitReported);
// Builds the lists of keys 1, 3, 6, 0x107 and 5, then runs every registered extra builder.
TransferCommandCache* BuildTransferCommandCache(MonoClass* klass, bool& depthLimitReported);
void DestroyTransferCommandCache(TransferCommandCache* cache);
// How many caches were built (installed or not); tests watch it.
int GetTransferCommandCacheBuildCount();

// Builders of extra lists (the JSON transfer's keys 8 and 9), run after the built-in lists in the order of their
// function pointers. A builder adds at most one list under a key of its own and may set the flag, never clear it.
// The set changes on the main thread at engine start and clean-up; a lock still keeps a build on another thread
// from seeing it half changed.
using SerializationCommandBuilder = void (*)(MonoClass* klass, TransferCommandCache& cache, bool& depthLimitReported);
// Nine lists less the five built-in ones: a fifth builder is refused (reported).
constexpr int kMaxSerializationCommandBuilders = TransferCommandCache::kMaxLists - 5;
// A builder already present stays once; removing an absent one changes nothing. Both make the set when it is
// missing.
void RegisterSerializationCommandBuilder(SerializationCommandBuilder builder);
void UnregisterSerializationCommandBuilder(SerializationCommandBuilder builder);

// The start-up record that owns the set: instance null until the set is made and again after it is destroyed.
struct SerializationCommandBuilderRecord
{
    void* instance = nullptr;
    int label = 0;
    size_t alignment = 0;
    const char* areaName = "";
    const char* objectName = "";
};
// The process's record, entered into the start-up table (order 0) before the player main runs.
SerializationCommandBuilderRecord& GetSerializationCommandBuilderRecord();
// Its create callback makes the set when there is none; its destroy callback frees the set and nulls the instance.
void InitializeSerializationCommandBuilders(void* record);
void CleanupSerializationCommandBuilders(void* record);
// The builders in the order a cache build runs them (empty without a set; never makes one).
std::vector<SerializationCommandBuilder> GetSerializationCommandBuilders();

void RunTransferCommands(TransferCommandCursor& cursor, void* transfer, const ScriptInstanceView& view);

// Appends a callback command when the class implements the callback interface and the runtime resolves its
// implementation of the method.
void AppendSerializationCallbackCommand(MonoClass* interfaceClass, MonoClass* klass, const ScriptingMethod& method,
                                        TransferCommandList& list, bool afterDeserialize, bool beforeSerialize,
                                        TransferCommandExecutor executor);
// Calls the command's callback on the view's data; an exception is logged and the transfer goes on.
void InvokeSerializationCallback(const TransferCommandData& data, const ScriptInstanceView& view);
