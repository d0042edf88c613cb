#include "Runtime/Foundation/Strings/FastPropertyName.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <functional>
#include <map>

namespace {
struct PendingPropertyName
{
    FastPropertyName* value;
    const char* name;
};

using PropertyNameIndices =
    std::map<EngineString, int, std::less<>, stl_allocator<std::pair<const EngineString, int>, kMemShader>>;

struct PropertyNameTable
{
    PropertyNameIndices indices;
    // Texts by index; they point at the map's keys, which never move.
    dynamic_array<const char*> names{kMemShader};
};

// Both are constant-initialised, so static values of any file may queue before this file's initialisers ran.
constinit PropertyNameTable* g_Table = nullptr;
constinit dynamic_array<PendingPropertyName>* g_Pending = nullptr;

Mutex& TableLock()
{
    static Mutex s_Lock;
    return s_Lock;
}

int InternLocked(const char* name)
{
    auto found = g_Table->indices.find(name);
    if (found != g_Table->indices.end())
        return found->second;
    const int index = static_cast<int>(g_Table->names.size());
    auto inserted = g_Table->indices.emplace(EngineString(name), index).first;
    g_Table->names.push_back(inserted->first.c_str());
    return index;
}

void CreatePropertyNameTableEntry(void*)
{
    InitializePropertyNameTable();
}

void DestroyPropertyNameTableEntry(void*)
{
    CleanupPropertyNameTable();
}

StartupRegistrar g_PropertyNameTableRegistrar(CreatePropertyNameTableEntry, DestroyPropertyNameTableEntry, 0, nullptr);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (!name)
        return;
    MutexLock lock(TableLock());
    if (g_Table) {
        m_Index = InternLocked(name);
        return;
    }
    m_Index = kNotSet;
    if (!g_Pending)
        g_Pending = NewWithLabel<dynamic_array<PendingPropertyName>>(kMemShader, kMemShader);
    if (g_Pending)
        g_Pending->push_back(PendingPropertyName{this, name});
}

const char* FastPropertyName::GetName() const
{
    MutexLock lock(TableLock());
    if (!g_Table || m_Index < 0 || static_cast<size_t>(m_Index) >= g_Table->names.size())
        return nullptr;
    return g_Table->names[m_Index];
}

void InitializePropertyNameTable()
{
    MutexLock lock(TableLock());
    if (g_Table)
        return;
    g_Table = NewWithLabel<PropertyNameTable>(kMemShader);
    if (!g_Table || !g_Pending)
        return;
    for (const PendingPropertyName& pending : *g_Pending)
        pending.value->m_Index = InternLocked(pending.name);
    DeleteWithLabel(g_Pending, kMemShader);
    g_Pending = nullptr;
}

void CleanupPropertyNameTable()
{
    MutexLock lock(TableLock());
    DeleteWithLabel(g_Table, kMemShader);
    g_Table = nullptr;
}

bool HasPropertyNameTable()
{
    MutexLock lock(TableLock());
    return g_Table != nullptr;
}
