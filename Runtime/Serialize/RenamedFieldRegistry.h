#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <functional>
#include <map>
#include <set>
#include <utility>

// Old serialized names of fields, keyed by (type name, current field name): a stored field under an old name
// is read as the current field. One registry exists for the engine's classes; classes register their renames
// while they are registered.
class RenamedFieldRegistry
{
public:
    using NameSet = std::set<EngineString, std::less<>, stl_allocator<EngineString, kMemSerialization>>;

    void Add(const char* typeName, const char* currentName, const char* oldName)
    {
        m_Renames[Key(typeName, currentName)].insert(EngineString(oldName));
    }

    const NameSet* FindOldNames(const char* typeName, const char* currentName) const
    {
        if (m_Renames.empty() || !typeName)
            return nullptr;
        auto found = m_Renames.find(Key(typeName, currentName));
        return found == m_Renames.end() ? nullptr : &found->second;
    }

    void Clear() { m_Renames.clear(); }

private:
    using KeyType = std::pair<EngineString, EngineString>;
    static KeyType Key(const char* typeName, const char* currentName)
    {
        return KeyType(EngineString(typeName), EngineString(currentName));
    }

    std::map<KeyType, NameSet, std::less<>, stl_allocator<std::pair<const KeyType, NameSet>, kMemSerialization>>
        m_Renames;
};

// The engine's registry; header-only so that readers instantiated in any area reach the same one.
inline RenamedFieldRegistry& GetRenamedFieldRegistry()
{
    static RenamedFieldRegistry registry;
    return registry;
}

// In stored data of the type, a field named oldName is read as currentName.
inline void RegisterRenamedField(const char* typeName, const char* currentName, const char* oldName)
{
    GetRenamedFieldRegistry().Add(typeName, currentName, oldName);
}
