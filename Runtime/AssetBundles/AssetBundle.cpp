#include "Runtime/AssetBundles/AssetBundle.h"

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
bool EntryLess(const AssetBundleEntry& left, const AssetBundleEntry& right)
{
    return left.first < right.first;
}

AssetBundle::Range EqualRange(const AssetBundle::Entries& entries, const EngineString& key)
{
    const AssetBundleEntry probe{key, AssetInfo()};
    return std::equal_range(entries.begin(), entries.end(), probe, &EntryLess);
}

// The path's last component.
std::string_view LastComponent(const EngineString& path)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == EngineString::npos ? 0 : slash + 1;
    return std::string_view(path.data() + start, path.size() - start);
}

Object* LiveObject(int instanceID)
{
    return instanceID != 0 ? FindObjectInInstanceIDMap(instanceID) : nullptr;
}

Object* LiveOrLoaded(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = LiveObject(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}
} // namespace

AssetTypeFilter MakeNativeTypeFilter(const int& classID)
{
    AssetTypeFilter filter;
    filter.data = &classID;
    filter.matchesClassID = [](int stored, const void* wanted) {
        return IsDerivedFromClassID(stored, *static_cast<const int*>(wanted));
    };
    filter.matchesObject = [](Object& object, const void* wanted) {
        return IsDerivedFrom(object, *static_cast<const int*>(wanted));
    };
    return filter;
}

EngineString AssetBundleShortName(const EngineString& path)
{
    const EngineString last(LastComponent(path));
    const size_t dot = last.rfind('.');
    return dot == EngineString::npos ? last : last.substr(0, dot);
}

EngineString NormalizeAssetBundlePath(const EngineString& name)
{
    EngineString path = ToLowerAsciiCopy(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

AssetBundle::AssetBundle(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(kHideFlags);
}

void AssetBundle::RegisterClass()
{
    RegisterDerivedClass<AssetBundle, NamedObject>("AssetBundle", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AssetBundle)

void RegisterAssetBundleClassCallbacks()
{
    RegisterClassCallbacks(AssetBundle::kClassID, &AssetBundle::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AssetBundleManifest::kClassID, &AssetBundleManifest::RegisterClass, nullptr, nullptr,
                           nullptr);
}

void AssetBundle::SortAfterRead()
{
    // Built bundles store their container in order: checking costs a compare per entry, sorting a copy of each.
    if (!std::is_sorted(m_Container.entries.begin(), m_Container.entries.end(), &EntryLess))
        std::stable_sort(m_Container.entries.begin(), m_Container.entries.end(), &EntryLess);
}

void AssetBundle::SetStoredData(std::vector<AssetBundleEntry> container,
                                const dynamic_array<PPtr<Object>>& preloadTable)
{
    m_Container.entries = std::move(container);
    m_PreloadTable = preloadTable;
    SortAfterRead();
    RebuildLookup();
}

void AssetBundle::RebuildLookup()
{
    // Views into the container and entry numbers only: a bundle's load pays no string or node per entry here. The
    // short-name index, which holds names of its own, is made on the first lookup that needs it.
    const Entries& entries = m_Container.entries;
    {
        MutexLock lock(m_NameIndexLock);
        m_NameIndex.clear();
        m_NameIndexBuilt.store(false, std::memory_order_release);
    }
    {
        MutexLock lock(m_AssetLookupLock);
        m_AssetLookup.clear();
        m_AssetLookupBuilt.store(false, std::memory_order_release);
    }
    m_FileNameIndex.clear();
    m_HasPathWithoutSlash = false;
    m_FileNameIndex.reserve(entries.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        const AssetBundleEntry& entry = entries[index];
        m_HasPathWithoutSlash = m_HasPathWithoutSlash || entry.first.find('/') == EngineString::npos;
        // Equal paths are neighbours: one slot per path, covering all of them.
        if (index > 0 && entries[index - 1].first == entry.first) {
            m_FileNameIndex.back().last = static_cast<uint32_t>(index + 1);
            continue;
        }
        const size_t slash = entry.first.rfind('/');
        m_FileNameIndex.push_back({static_cast<uint32_t>(index), static_cast<uint32_t>(index + 1),
                                   static_cast<uint32_t>(slash == EngineString::npos ? 0 : slash + 1)});
    }
    // Stable: equal names keep container order, so the first of them is the first path that ends so. A folder's
    // files come in order already.
    const auto byName = [this](const FileNameSlot& a, const FileNameSlot& b) { return FileNameOf(a) < FileNameOf(b); };
    if (!std::is_sorted(m_FileNameIndex.begin(), m_FileNameIndex.end(), byName))
        std::stable_sort(m_FileNameIndex.begin(), m_FileNameIndex.end(), byName);
}

const std::vector<AssetBundle::AssetSlot>& AssetBundle::GetAssetLookup() const
{
    if (m_AssetLookupBuilt.load(std::memory_order_acquire))
        return m_AssetLookup;
    MutexLock lock(m_AssetLookupLock);
    if (!m_AssetLookupBuilt.load(std::memory_order_relaxed)) {
        const Entries& entries = m_Container.entries;
        m_AssetLookup.reserve(entries.size());
        for (size_t index = 0; index < entries.size(); ++index)
            m_AssetLookup.push_back({entries[index].second.asset.GetInstanceID(), static_cast<uint32_t>(index)});
        // Stable: the first entry of an asset wins.
        const auto byID = [](const AssetSlot& a, const AssetSlot& b) { return a.instanceID < b.instanceID; };
        if (!std::is_sorted(m_AssetLookup.begin(), m_AssetLookup.end(), byID))
            std::stable_sort(m_AssetLookup.begin(), m_AssetLookup.end(), byID);
        m_AssetLookupBuilt.store(true, std::memory_order_release);
    }
    return m_AssetLookup;
}

std::string_view AssetBundle::FileNameOf(const FileNameSlot& slot) const
{
    const EngineString& path = m_Container.entries[slot.first].first;
    return std::string_view(path.data() + slot.nameStart, path.size() - slot.nameStart);
}

const AssetBundle::Entries& AssetBundle::GetNameIndex() const
{
    if (m_NameIndexBuilt.load(std::memory_order_acquire))
        return m_NameIndex;
    MutexLock lock(m_NameIndexLock);
    if (!m_NameIndexBuilt.load(std::memory_order_relaxed)) {
        m_NameIndex.reserve(m_Container.entries.size());
        for (const AssetBundleEntry& entry : m_Container.entries)
            m_NameIndex.push_back({AssetBundleShortName(entry.first), entry.second});
        if (!std::is_sorted(m_NameIndex.begin(), m_NameIndex.end(), &EntryLess))
            std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(), &EntryLess);
        m_NameIndexBuilt.store(true, std::memory_order_release);
    }
    return m_NameIndex;
}

AssetBundle::Range AssetBundle::GetPathRange(const EngineString& name) const
{
    const EngineString path = NormalizeAssetBundlePath(name);
    const bool hasSlash = path.find('/') != EngineString::npos;
    if (hasSlash || m_HasPathWithoutSlash) {
        const Range exact = EqualRange(m_Container.entries, path);
        if (exact.first != exact.second || hasSlash)
            return exact;
    }
    const size_t dot = path.rfind('.');
    if (dot == EngineString::npos || dot + 1 == path.size())
        return EqualRange(GetNameIndex(), path);
    const std::string_view wanted(path.data(), path.size());
    const auto slot =
        std::lower_bound(m_FileNameIndex.begin(), m_FileNameIndex.end(), wanted,
                         [this](const FileNameSlot& a, std::string_view file) { return FileNameOf(a) < file; });
    if (slot == m_FileNameIndex.end() || FileNameOf(*slot) != wanted)
        return {m_Container.entries.end(), m_Container.entries.end()};
    return {m_Container.entries.begin() + slot->first, m_Container.entries.begin() + slot->last};
}

const AssetInfo* AssetBundle::FindAssetInfo(int instanceID) const
{
    const std::vector<AssetSlot>& lookup = GetAssetLookup();
    const auto found = std::lower_bound(lookup.begin(), lookup.end(), instanceID,
                                        [](const AssetSlot& slot, int wanted) { return slot.instanceID < wanted; });
    if (found == lookup.end() || found->instanceID != instanceID)
        return nullptr;
    return &m_Container.entries[found->entry].second;
}

bool AssetBundle::IsPreloadRangeInTable(int32_t start, int32_t count) const
{
    const int64_t end = static_cast<int64_t>(start) + count;
    if (start >= 0 && count >= 0 && end <= static_cast<int64_t>(m_PreloadTable.size()))
        return true;
    char message[512];
    std::snprintf(message, sizeof(message),
                  "The AssetBundle '%s' has a preload range (%d, %d) outside its preload table of %zu entries.",
                  m_AssetBundleName.c_str(), start, count, m_PreloadTable.size());
    ORBEL_ERROR(message);
    return false;
}

void AssetBundle::AppendPreloadRange(int32_t start, int32_t count, dynamic_array<int>& out) const
{
    if (count == 0 || !IsPreloadRangeInTable(start, count))
        return;
    for (int32_t index = 0; index < count; ++index)
        out.push_back(m_PreloadTable[static_cast<size_t>(start) + index].GetInstanceID());
}

void AssetBundle::AppendUnseenPreloadRange(int32_t start, int32_t count, std::unordered_set<int>& seen,
                                           dynamic_array<int>& out) const
{
    if (count == 0 || !IsPreloadRangeInTable(start, count))
        return;
    for (int32_t index = 0; index < count; ++index) {
        const int instanceID = m_PreloadTable[static_cast<size_t>(start) + index].GetInstanceID();
        if (seen.insert(instanceID).second)
            out.push_back(instanceID);
    }
}

void AssetBundle::LoadPreloadObjects(const dynamic_array<int>& preload, bool scriptsOnly)
{
    // The registry replaces the list with its load order; the caller's range stays as it was. Objects loaded
    // already are left out first: the registry would neither load them nor walk on from them, and a range that is
    // all in (an asset's, once it is loaded) then costs no walk at all.
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    for (int instanceID : preload)
        if (instanceID != 0 && !LiveObject(instanceID))
            instanceIDs.push_back(instanceID);
    if (instanceIDs.empty())
        return;
    GetAssetBundleManager().BuildLoadList(this, m_Dependencies, scriptsOnly, instanceIDs);
    for (int instanceID : instanceIDs)
        if (instanceID != 0 && !LiveObject(instanceID))
            LoadObjectByInstanceID(instanceID);
}

void AssetBundle::PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly)
{
    dynamic_array<int> preload(kMemTempAlloc);
    AppendPreloadRange(info.preloadIndex, info.preloadSize, preload);
    LoadPreloadObjects(preload, scriptsOnly);
}

void AssetBundle::PrefetchRange(Range range)
{
    // Silent here: a range outside the table is reported once, by the walk that follows.
    const auto appendInTable = [this](const AssetInfo& info, dynamic_array<int>& out) {
        const int64_t end = static_cast<int64_t>(info.preloadIndex) + info.preloadSize;
        if (info.preloadIndex < 0 || info.preloadSize <= 0 || end > static_cast<int64_t>(m_PreloadTable.size()))
            return;
        for (int64_t index = info.preloadIndex; index < end; ++index)
            if (const int instanceID = m_PreloadTable[static_cast<size_t>(index)].GetInstanceID();
                instanceID != 0 && !LiveObject(instanceID))
                out.push_back(instanceID);
    };
    dynamic_array<int> scripts(kMemTempAlloc);
    dynamic_array<int> assets(kMemTempAlloc);
    for (auto entry = range.first; entry != range.second; ++entry) {
        appendInTable(entry->second, scripts);
        if (const int instanceID = entry->second.asset.GetInstanceID(); instanceID != 0 && !LiveObject(instanceID))
            assets.push_back(instanceID);
    }
    if (!scripts.empty())
        GetAssetBundleManager().BuildLoadList(this, m_Dependencies, true, scripts);
    if (!scripts.empty())
        LoadObjectsByInstanceIDs(scripts.data(), static_cast<int>(scripts.size()));
    // Container order is path order: read so, the assets would jump between the file's blocks at every entry.
    GetAssetBundleManager().SortIntoLoadingOrder(false, assets);
    if (!assets.empty())
        LoadObjectsByInstanceIDs(assets.data(), static_cast<int>(assets.size()));
}

void AssetBundle::CollectAssetsOfType(Range range, const AssetTypeFilter& filter, std::vector<Object*>& out,
                                      bool firstOnly)
{
    // Every entry's scripts and asset are loaded whatever its type: read as two batches, instead of one read (and
    // one walk of the activation table) per object. A search for the first match stops early and reads as it goes.
    if (!firstOnly && range.second - range.first > 1)
        PrefetchRange(range);
    dynamic_array<int> preload(kMemTempAlloc);
    for (auto entry = range.first; entry != range.second; ++entry) {
        // Copied: loading may not touch the container, but the entry is read after calls that load.
        const AssetInfo info = entry->second;
        // Read once for both steps, so that a range outside the table reports once.
        preload.clear();
        AppendPreloadRange(info.preloadIndex, info.preloadSize, preload);
        LoadPreloadObjects(preload, true);
        Object* object = LiveOrLoaded(info.asset.GetInstanceID());
        if (!object || !filter.Matches(*object))
            continue;
        LoadPreloadObjects(preload, false);
        out.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundle::LoadAssetOfType(const EngineString& name, const AssetTypeFilter& filter)
{
    std::vector<Object*> found;
    CollectAssetsOfType(GetPathRange(name), filter, found, true);
    return found.empty() ? nullptr : found.front();
}

void AssetBundle::LoadAssetsOfType(const EngineString& name, const AssetTypeFilter& filter, std::vector<Object*>& out)
{
    const Range range =
        name.empty() ? Range{m_Container.entries.begin(), m_Container.entries.end()} : GetPathRange(name);
    CollectAssetsOfType(range, filter, out, false);
}

Object* AssetBundle::GetMainAsset()
{
    const int mainID = m_MainAsset.asset.GetInstanceID();
    if (Object* live = LiveObject(mainID))
        return live;
    // Read once for both steps, so that a range outside the table reports once.
    dynamic_array<int> preload(kMemTempAlloc);
    AppendPreloadRange(m_MainAsset.preloadIndex, m_MainAsset.preloadSize, preload);
    LoadPreloadObjects(preload, true);
    if (mainID == 0)
        return nullptr;
    for (int instanceID : preload)
        PPtr<Object>::ResolveNullable(instanceID);
    return PPtr<Object>::ResolveNullable(mainID);
}

void AssetBundle::GetAllAssetNames(std::vector<EngineString>& out) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    const EngineString* last = nullptr;
    for (const AssetBundleEntry& entry : m_Container.entries) {
        if (last && *last == entry.first)
            continue;
        out.push_back(entry.first);
        last = &entry.first;
    }
}

void AssetBundle::GetAllScenePaths(std::vector<EngineString>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const AssetBundleEntry& entry : m_Container.entries)
        out.push_back(entry.first);
}

void AssetBundle::GetSceneNames(std::vector<EngineString>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const AssetBundleEntry& entry : m_Container.entries)
        out.push_back(AssetBundleShortName(entry.first));
}

bool CheckAssetBundleRuntimeCompatibility(const AssetBundle& bundle, const char* bundleName, EngineString& error)
{
    error.clear();
    if (bundle.GetRuntimeCompatibility() >= 1)
        return true;
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of "
                  "the Orbel runtime. Rebuild the AssetBundle to fix this error.",
                  bundleName);
    error = message;
    return false;
}

bool CheckAssetBundleTypeHashes(const EngineString& serializedFilePath, const char* bundleName, EngineString& error)
{
    error.clear();
    AssetFileManager* files = GetAssetFileManager();
    AssetFile* file = files ? files->FileForPath(serializedFilePath) : nullptr;
    if (!file || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettings();
    for (const auto& [typeID, type] : file->GetTypes()) {
        const bool script = typeID < 0;
        const Hash128 expected = !settings ? Hash128()
                                 : script  ? settings->GetScriptHash(type.scriptID)
                                           : settings->GetRuntimeClassHash(type.classID);
        if (type.typeHash == expected)
            continue;
        error = FormatString(script ? "The AssetBundle '%s' could not be loaded because it references scripts that are "
                                      "not compatible with the currently loaded ones. Rebuild the AssetBundle to fix "
                                      "this error."
                                    : "The AssetBundle '%s' could not be loaded because it contains run-time classes "
                                      "of incompatible version. Rebuild the AssetBundle to fix this error.",
                             bundleName);
        return false;
    }
    return true;
}
