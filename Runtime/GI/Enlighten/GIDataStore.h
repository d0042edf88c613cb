#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"

#include <functional>
#include <map>

// The precomputed data of the loaded radiosity systems and probe sets, keyed by their radiosity hash, kept while
// a scene needs it. A system is newly loaded from a successful LoadSystemCore until CommitLoaded, then loaded
// until removed; an entry whose core failed stays outside both sets until it is removed, loaded again or the
// store goes.
class GIDataStore
{
public:
    using HashSet = SortedHashSet<Hash128>;
    template <typename Value>
    using HashMap =
        std::map<Hash128, Value, std::less<Hash128>, stl_allocator<std::pair<const Hash128, Value>, kMemDefault>>;

    GIDataStore() = default;
    GIDataStore(const GIDataStore&) = delete;
    GIDataStore& operator=(const GIDataStore&) = delete;
    // Releases what the entries still hold.
    ~GIDataStore();

    // One file each into the system's entry (made when missing); false, and nothing made, when the file does not
    // load. A field loaded before is released first.
    bool LoadSystemInputWorkspace(const char* folder, const Hash128& hash);
    bool LoadSystemVisibility(const char* folder, const Hash128& hash);
    bool LoadSystemMaterialData(const char* folder, const Hash128& hash);
    // The core, then the RGBX texture and the value grid: a failed core leaves the rest alone, a failed texture
    // or grid removes the whole entry. Success makes the hash newly loaded.
    bool LoadSystemCore(const char* folder, const Hash128& hash);
    // The probe-set core, then its positions; a failure of the positions removes the entry.
    bool LoadProbeSetData(const char* folder, const Hash128& hash);

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);
    void RemoveSystemData(const Hash128& hash);
    void RemoveProbeSetData(const Hash128& hash);

    // The newly loaded hashes join the loaded ones.
    void CommitLoaded();
    void UnloadSystemsNotIn(HashSet& keep);
    void UnloadProbeSetsNotIn(HashSet& keep);
    void ReleaseAllRadiosityBuffers();

    HashSet& GetLoadedSystems() { return m_LoadedSystems; }
    HashSet& GetNewlyLoadedSystems() { return m_NewlyLoadedSystems; }
    HashSet& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    HashSet& GetNewlyLoadedProbeSets() { return m_NewlyLoadedProbeSets; }
    size_t GetSystemEntryCount() const { return m_Systems.size(); }
    size_t GetProbeSetEntryCount() const { return m_ProbeSets.size(); }

private:
    RadiosityData& EntryOf(const Hash128& hash) { return m_Systems[hash]; }

    HashSet m_LoadedSystems{kMemDefault};
    HashSet m_NewlyLoadedSystems{kMemDefault};
    HashMap<RadiosityData> m_Systems;
    HashSet m_LoadedProbeSets{kMemDefault};
    HashSet m_NewlyLoadedProbeSets{kMemDefault};
    HashMap<ProbeSetData> m_ProbeSets;
};
