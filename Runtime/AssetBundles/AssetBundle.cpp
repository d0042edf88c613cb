#include "Runtime/AssetBundles/AssetBundle.h"

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ObjectPersistence.h"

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
const char* LastComponent(const EngineString& path)
{
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == EngineString::npos ? 0 : slash + 1);
}

// The last component without its extension.
EngineString ShortName(const EngineString& path)
{
    const EngineString last(LastComponent(path));
    const size_t dot = last.rfind('.');
    return dot == EngineString::npos ? last : last.substr(0, dot);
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
    std::stable_sort(m_Container.entries.begin(), m_Container.entries.end(), &EntryLess);
}

void AssetBundle::RebuildLookup()
{
    m_NameIndex.clear();
    m_AssetLookup.clear();
    m_NameIndex.reserve(m_Container.entries.size());
    for (const AssetBundleEntry& entry : m_Container.entries) {
        m_NameIndex.push_back({ShortName(entry.first), entry.second});
        m_AssetLookup.emplace(entry.second.asset.GetInstanceID(), &entry.second);
    }
    // Stable: equal short names keep container order.
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(), &EntryLess);
}

AssetBundle::Range AssetBundle::GetPathRange(const EngineString& name) const
{
    const EngineString path = NormalizeAssetBundlePath(name);
    const Range exact = EqualRange(m_Container.entries, path);
    if (exact.first != exact.second || path.find('/') != EngineString::npos)
        return exact;
    const size_t dot = path.rfind('.');
    if (dot == EngineString::npos || dot + 1 == path.size())
        return EqualRange(m_NameIndex, path);
    for (const AssetBundleEntry& entry : m_Container.entries)
        if (path == LastComponent(entry.first))
            return EqualRange(m_Container.entries, entry.first);
    return {m_Container.entries.end(), m_Container.entries.end()};
}

const AssetInfo* AssetBundle::FindAssetInfo(int instanceID) const
{
    const auto found = m_AssetLookup.find(instanceID);
    return found == m_AssetLookup.end() ? nullptr : found->second;
}

void AssetBundle::AppendPreloadRange(int32_t start, int32_t count, dynamic_array<int>& out) const
{
    if (count == 0)
        return;
    const int64_t end = static_cast<int64_t>(start) + count;
    if (start < 0 || count < 0 || end > static_cast<int64_t>(m_PreloadTable.size())) {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "The AssetBundle '%s' has a preload range (%d, %d) outside its preload table of %zu entries.",
                      m_AssetBundleName.c_str(), start, count, m_PreloadTable.size());
        ORBEL_ERROR(message);
        return;
    }
    for (int64_t index = start; index < end; ++index)
        out.push_back(m_PreloadTable[static_cast<size_t>(index)].GetInstanceID());
}

void AssetBundle::PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly)
{
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    AppendPreloadRange(info.preloadIndex, info.preloadSize, instanceIDs);
    GetAssetBundleManager().BuildLoadList(this, m_Dependencies, scriptsOnly, instanceIDs);
    for (int instanceID : instanceIDs)
        if (instanceID != 0 && !LiveObject(instanceID))
            LoadObjectByInstanceID(instanceID);
}

void AssetBundle::CollectAssetsOfType(Range range, const AssetTypeFilter& filter, std::vector<Object*>& out,
                                      bool firstOnly)
{
    for (auto entry = range.first; entry != range.second; ++entry) {
        // Copied: loading may not touch the container, but the entry is read after calls that load.
        const AssetInfo info = entry->second;
        PreloadAssetInfo(info, true);
        Object* object = LiveOrLoaded(info.asset.GetInstanceID());
        if (!object || !filter.Matches(*object))
            continue;
        PreloadAssetInfo(info, false);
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
    PreloadAssetInfo(m_MainAsset, true);
    if (mainID == 0)
        return nullptr;
    dynamic_array<int> preload(kMemTempAlloc);
    AppendPreloadRange(m_MainAsset.preloadIndex, m_MainAsset.preloadSize, preload);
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
        out.push_back(ShortName(entry.first));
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
