#include "Runtime/Foundation/Strings/FastPropertyName.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

namespace {
constexpr const char* kNoName = "<noninit>";
constexpr uint32_t kBuiltinKindMask = 0xC0000000u;

struct PendingPropertyName
{
    FastPropertyName* value;
    const char* name;
};

// Keys are the table's copies of the names (their texts stay put while the map lives), in byte order.
using PropertyNameIndices =
    std::map<std::string_view, int, std::less<>, stl_allocator<std::pair<const std::string_view, int>, kMemShader>>;

// Texts of ordinary names by index, in chunks that never move, so that GetName reads them without the lock
// while other threads intern. A slot is published (release) only after its text is complete.
constexpr int kNameChunkBits = 10;
constexpr int kNameChunkSize = 1 << kNameChunkBits;
constexpr int kMaxNameChunks = 16384;
using NameChunk = std::atomic<const char*>[kNameChunkSize];

// All constant-initialised, so static values of any file may queue before this file's initialisers ran.
constinit PropertyNameIndices* g_Indices = nullptr;
constinit std::atomic<NameChunk*> g_NameChunks[kMaxNameChunks] = {};
constinit std::atomic<bool> g_HasTable{false};
constinit int g_NextOrdinaryIndex = 0;
constinit PendingPropertyName g_Pending[kMaxPendingPropertyNames] = {};
constinit int g_PendingCount = 0;
// Read without the lock by GetName.
constinit std::atomic<const BuiltinPropertyNameTables*> g_Builtins{nullptr};

Mutex& TableLock()
{
    static Mutex s_Lock;
    return s_Lock;
}

const char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(AllocateWithLabel(length + 1, kMemShader, 16, "", __LINE__));
    if (copy)
        std::memcpy(copy, name, length + 1);
    return copy;
}

bool PublishOrdinaryName(int index, const char* text)
{
    const int chunkIndex = index >> kNameChunkBits;
    if (chunkIndex >= kMaxNameChunks)
        return false;
    NameChunk* chunk = g_NameChunks[chunkIndex].load(std::memory_order_acquire);
    if (!chunk) {
        chunk = static_cast<NameChunk*>(AllocateWithLabel(sizeof(NameChunk), kMemShader, 16, "", __LINE__));
        if (!chunk)
            return false;
        for (std::atomic<const char*>& slot : *chunk)
            slot.store(nullptr, std::memory_order_relaxed);
        g_NameChunks[chunkIndex].store(chunk, std::memory_order_release);
    }
    (*chunk)[index & (kNameChunkSize - 1)].store(text, std::memory_order_release);
    return true;
}

// The index of name; the table exists and the lock is held.
int InternLocked(const char* name)
{
    auto found = g_Indices->find(std::string_view(name));
    if (found != g_Indices->end())
        return found->second;
    const char* copy = CopyName(name);
    if (!copy)
        return FastPropertyName::kNotSet;
    const BuiltinPropertyNameTables* builtins = g_Builtins.load(std::memory_order_acquire);
    int index = builtins && builtins->find ? builtins->find(copy) : -1;
    if (index == -1) {
        index = g_NextOrdinaryIndex;
        if (!PublishOrdinaryName(index, copy)) {
            FreeWithLabel(const_cast<char*>(copy), kMemShader);
            return FastPropertyName::kNotSet;
        }
        ++g_NextOrdinaryIndex;
    }
    g_Indices->emplace(std::string_view(copy), index);
    return index;
}

void CreatePropertyNameTableEntry(void*)
{
    InitializeFastPropertyNames();
}

void DestroyPropertyNameTableEntry(void*)
{
    CleanupFastPropertyNames();
}

StartupRegistrar g_PropertyNameTableRegistrar(CreatePropertyNameTableEntry, DestroyPropertyNameTableEntry, 0, nullptr);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (!name)
        return;
    MutexLock lock(TableLock());
    if (!g_Indices) {
        // A full queue leaves the value unset: the program declares more static names than the queue holds.
        if (g_PendingCount < kMaxPendingPropertyNames)
            g_Pending[g_PendingCount++] = PendingPropertyName{this, name};
        return;
    }
    m_Index = InternLocked(name);
}

void FastPropertyName::InitFromHash(uint32_t hash)
{
    m_Index = kNotSet;
    MutexLock lock(TableLock());
    if (!g_Indices)
        return;
    for (const auto& entry : *g_Indices)
        if (ComputePropertyNameHash(entry.first.data()) == hash)
            m_Index = entry.second;
}

const char* FastPropertyName::GetName() const
{
    if (m_Index == kNotSet)
        return kNoName;
    const uint32_t index = static_cast<uint32_t>(m_Index);
    if (index & kBuiltinKindMask) {
        const BuiltinPropertyNameTables* builtins = g_Builtins.load(std::memory_order_acquire);
        const char* text = builtins && builtins->getName ? builtins->getName(m_Index) : nullptr;
        return text ? text : kNoName;
    }
    const uint32_t chunkIndex = index >> kNameChunkBits;
    if (chunkIndex >= static_cast<uint32_t>(kMaxNameChunks))
        return kNoName;
    NameChunk* chunk = g_NameChunks[chunkIndex].load(std::memory_order_acquire);
    if (!chunk)
        return kNoName;
    const char* text = (*chunk)[index & (kNameChunkSize - 1)].load(std::memory_order_acquire);
    return text ? text : kNoName;
}

int GetFastPropertyIndex(const char* name)
{
    if (!name)
        return FastPropertyName::kNotSet;
    MutexLock lock(TableLock());
    if (!g_Indices)
        return FastPropertyName::kNotSet;
    return InternLocked(name);
}

uint32_t ComputePropertyNameHash(const char* name)
{
    return CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

void SetBuiltinPropertyNameTables(const BuiltinPropertyNameTables* tables)
{
    MutexLock lock(TableLock());
    g_Builtins.store(tables, std::memory_order_release);
}

void InitializeFastPropertyNames()
{
    MutexLock lock(TableLock());
    if (g_Indices)
        return;
    const BuiltinPropertyNameTables* builtins = g_Builtins.load(std::memory_order_acquire);
    if (builtins && builtins->initialize)
        builtins->initialize();
    g_Indices = NewWithLabel<PropertyNameIndices>(kMemShader);
    if (!g_Indices)
        return;
    g_HasTable.store(true, std::memory_order_release);
    for (int i = 0; i < g_PendingCount; ++i)
        g_Pending[i].value->m_Index = InternLocked(g_Pending[i].name);
}

void CleanupFastPropertyNames()
{
    MutexLock lock(TableLock());
    if (!g_Indices)
        return;
    g_HasTable.store(false, std::memory_order_release);
    for (std::atomic<NameChunk*>& slot : g_NameChunks) {
        NameChunk* chunk = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (chunk)
            FreeWithLabel(chunk, kMemShader);
    }
    for (const auto& entry : *g_Indices)
        FreeWithLabel(const_cast<char*>(entry.first.data()), kMemShader);
    DeleteWithLabel(g_Indices, kMemShader);
    g_Indices = nullptr;
    const BuiltinPropertyNameTables* builtins = g_Builtins.load(std::memory_order_acquire);
    if (builtins && builtins->cleanup)
        builtins->cleanup();
}

bool HasPropertyNameTable()
{
    return g_HasTable.load(std::memory_order_acquire);
}
