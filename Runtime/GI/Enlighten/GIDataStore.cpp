#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"

namespace {
// The player's platform code for every GI file.
constexpr int kPlatform = -1;

void ReleaseField(Enlighten::InputWorkspace* object)
{
    Enlighten::DeletePrecomputedObject(object);
}
void ReleaseField(Enlighten::RadSystemCore* object)
{
    Enlighten::DeletePrecomputedObject(object);
}
void ReleaseField(Enlighten::ClusterAlbedoWorkspaceMaterialData* object)
{
    Enlighten::DeletePrecomputedObject(object);
}
void ReleaseField(Enlighten::RadProbeSetCore* object)
{
    Enlighten::DeletePrecomputedObject(object);
}
void ReleaseField(VisibilityData* object)
{
    DestroyVisibilityData(object);
}
void ReleaseField(Geo::GeoRGBXTexture* object)
{
    if (object)
        object->Release();
}
void ReleaseField(GIValueGrid* object)
{
    GIValueGrid::Destroy(object);
}
void ReleaseField(ProbeSetPositions* object)
{
    if (object)
        DeleteWithLabel(object, kMemGI);
}

// The object a loader made, or null.
template <typename T, typename Load> T* LoadFresh(Load load)
{
    T* loaded = nullptr;
    return load(loaded) ? loaded : nullptr;
}

// Stores a loaded object in its field, releasing what the field held; false for no object.
template <typename T> bool StoreLoaded(T*& field, T* loaded)
{
    if (!loaded)
        return false;
    ReleaseField(field);
    field = loaded;
    return true;
}

void RemoveFromBoth(GIDataStore::HashSet& a, GIDataStore::HashSet& b, const Hash128& hash)
{
    a.Remove(hash);
    b.Remove(hash);
}

void MoveAll(GIDataStore::HashSet& from, GIDataStore::HashSet& to)
{
    for (const Hash128& hash : from.GetSorted())
        to.push_back(hash);
    from.ClearAndFree();
}
} // namespace

GIDataStore::~GIDataStore()
{
    for (auto& [hash, data] : m_Systems)
        data.Release();
    for (auto& [hash, data] : m_ProbeSets)
        data.Release();
}

bool GIDataStore::LoadSystemInputWorkspace(const char* folder, const Hash128& hash)
{
    auto* loaded = LoadFresh<Enlighten::InputWorkspace>(
        [&](auto*& out) { return LoadInputWorkspace(out, folder, hash, kPlatform, false); });
    return loaded && StoreLoaded(EntryOf(hash).m_InputWorkspace, loaded);
}

bool GIDataStore::LoadSystemVisibility(const char* folder, const Hash128& hash)
{
    auto* loaded = LoadFresh<VisibilityData>([&](auto*& out) { return LoadVisibilityData(out, folder, hash, false); });
    return loaded && StoreLoaded(EntryOf(hash).m_Visibility, loaded);
}

bool GIDataStore::LoadSystemMaterialData(const char* folder, const Hash128& hash)
{
    auto* loaded = LoadFresh<Enlighten::ClusterAlbedoWorkspaceMaterialData>(
        [&](auto*& out) { return LoadAlbedoMaterialData(out, folder, hash, false); });
    return loaded && StoreLoaded(EntryOf(hash).m_AlbedoMaterialData, loaded);
}

bool GIDataStore::LoadSystemCore(const char* folder, const Hash128& hash)
{
    auto* core = LoadFresh<Enlighten::RadSystemCore>(
        [&](auto*& out) { return LoadRadSystemCore(out, folder, hash, kPlatform, false); });
    if (!core)
        return false;
    RadiosityData& data = EntryOf(hash);
    StoreLoaded(data.m_RadiosityCore, core);
    const bool rest =
        StoreLoaded(data.m_RGBXTexture, LoadFresh<Geo::GeoRGBXTexture>(
                                            [&](auto*& out) { return LoadRGBXTexture(out, folder, hash, false); })) &&
        StoreLoaded(data.m_ValueGrid,
                    LoadFresh<GIValueGrid>([&](auto*& out) { return LoadGIValueGrid(out, folder, hash, false); }));
    if (!rest) {
        RemoveSystemData(hash);
        return false;
    }
    m_NewlyLoadedSystems.push_back(hash);
    return true;
}

bool GIDataStore::LoadProbeSetData(const char* folder, const Hash128& hash)
{
    auto* core = LoadFresh<Enlighten::RadProbeSetCore>(
        [&](auto*& out) { return LoadRadProbeSetCore(out, folder, hash, kPlatform, false); });
    if (!core)
        return false;
    ProbeSetData& data = m_ProbeSets[hash];
    StoreLoaded(data.m_ProbeSetCore, core);
    if (!StoreLoaded(data.m_Positions, LoadFresh<ProbeSetPositions>([&](auto*& out) {
                         return LoadProbeSetPositions(out, folder, hash, false);
                     }))) {
        RemoveProbeSetData(hash);
        return false;
    }
    m_NewlyLoadedProbeSets.push_back(hash);
    return true;
}

RadiosityData* GIDataStore::FindSystemData(const Hash128& hash)
{
    auto found = m_Systems.find(hash);
    return found != m_Systems.end() ? &found->second : nullptr;
}

ProbeSetData* GIDataStore::FindProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    return found != m_ProbeSets.end() ? &found->second : nullptr;
}

void GIDataStore::RemoveSystemData(const Hash128& hash)
{
    auto found = m_Systems.find(hash);
    if (found != m_Systems.end()) {
        found->second.Release();
        m_Systems.erase(found);
    }
    RemoveFromBoth(m_LoadedSystems, m_NewlyLoadedSystems, hash);
}

void GIDataStore::RemoveProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    if (found != m_ProbeSets.end()) {
        found->second.Release();
        m_ProbeSets.erase(found);
    }
    RemoveFromBoth(m_LoadedProbeSets, m_NewlyLoadedProbeSets, hash);
}

void GIDataStore::CommitLoaded()
{
    MoveAll(m_NewlyLoadedSystems, m_LoadedSystems);
    MoveAll(m_NewlyLoadedProbeSets, m_LoadedProbeSets);
}

void GIDataStore::UnloadSystemsNotIn(HashSet& keep)
{
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    DiffHashSets(m_LoadedSystems, keep, added, removed);
    for (const Hash128& hash : removed)
        RemoveSystemData(hash);
}

void GIDataStore::UnloadProbeSetsNotIn(HashSet& keep)
{
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    DiffHashSets(m_LoadedProbeSets, keep, added, removed);
    for (const Hash128& hash : removed)
        RemoveProbeSetData(hash);
}

void GIDataStore::ReleaseAllRadiosityBuffers()
{
    for (auto& [hash, data] : m_Systems)
        data.FreeBuffers();
}
