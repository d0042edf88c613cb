#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <map>

class Object;
class TypeTree;

// The layouts the legacy curve binding resolves field paths in, one per class, generated from the first object
// of the class met and kept until shutdown. Main thread only.
class LegacyTypeTreeCache
{
public:
    LegacyTypeTreeCache() = default;
    ~LegacyTypeTreeCache();
    LegacyTypeTreeCache(const LegacyTypeTreeCache&) = delete;
    LegacyTypeTreeCache& operator=(const LegacyTypeTreeCache&) = delete;

    // The tree of the object's own class. Keyed by that class, not by the class a curve names: two classes
    // derived from one base lay their own fields out differently. Scripts are not cached (each script has its
    // own fields); null for them.
    const TypeTree* GetTypeTree(Object& object);
    size_t GetCachedCount() const { return m_Trees.size(); }

private:
    using TreeMap = std::map<int32_t, TypeTree*, std::less<int32_t>,
                             stl_allocator<std::pair<const int32_t, TypeTree*>, kMemTypeTree>>;
    TreeMap m_Trees;
};

// The process-wide cache; null before start-up and after shutdown.
LegacyTypeTreeCache* GetLegacyTypeTreeCache();
// What the start-up registration runs; tests call them directly. Creating twice keeps the first cache.
void CreateLegacyTypeTreeCache();
void DestroyLegacyTypeTreeCache();
