#include "Runtime/AssetBundles/AssetBundleManager.h"

#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_set>

namespace {
constexpr int kMonoScriptClassID = 115;

AssetBundleManager* g_AssetBundleManager = nullptr;
StartupRegistrar g_AssetBundleManagerEntry(&CreateAssetBundleManager, &DestroyAssetBundleManager);

// One object to load: scripts (flag -1) first, then by file index and path ID.
struct LoadListRecord
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localIdentifier;
    int32_t scriptFlag;

    bool operator<(const LoadListRecord& other) const
    {
        return std::tie(scriptFlag, fileIndex, localIdentifier) <
               std::tie(other.scriptFlag, other.fileIndex, other.localIdentifier);
    }
};

bool NameLess(const std::pair<const char*, AssetBundle*>& slot, const char* name)
{
    return std::strcmp(slot.first, name) < 0;
}

bool IsLoaded(int instanceID)
{
    LockObjectCreation();
    const bool loaded = FindObjectInInstanceIDMap(instanceID) != nullptr;
    UnlockObjectCreation();
    return loaded;
}
} // namespace

AssetBundleManager& GetAssetBundleManager()
{
    return *g_AssetBundleManager;
}

void CreateAssetBundleManager(void*)
{
    if (!g_AssetBundleManager)
        g_AssetBundleManager = new AssetBundleManager();
}

void DestroyAssetBundleManager(void*)
{
    delete g_AssetBundleManager;
    g_AssetBundleManager = nullptr;
}

AssetBundle* GetAssetBundleFromInstanceID(int instanceID)
{
    Object* object = PPtr<Object>::ResolveNullable(instanceID);
    return object && IsDerivedFrom(*object, AssetBundle::kClassID) ? static_cast<AssetBundle*>(object) : nullptr;
}

AssetBundleManager::NameSlot AssetBundleManager::FindNameSlot(const char* name)
{
    const auto slot = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name, &NameLess);
    return {slot, slot != m_BundlesByName.end() && std::strcmp(slot->first, name) == 0};
}

AssetBundle* AssetBundleManager::FindBundleByNameLocked(const char* name)
{
    const NameSlot slot = FindNameSlot(name);
    return slot.found ? slot.at->second : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name)
{
    MutexLock lock(m_Lock);
    return FindBundleByNameLocked(name);
}

void AssetBundleManager::Register(AssetBundle& bundle)
{
    std::vector<EngineString> scenes;
    bundle.GetSceneNames(scenes);
    MutexLock lock(m_Lock);
    const char* name = bundle.GetAssetBundleName().c_str();
    if (*name) {
        const NameSlot slot = FindNameSlot(name);
        if (slot.found)
            *slot.at = {name, &bundle};
        else
            m_BundlesByName.insert(slot.at, {name, &bundle});
    }
    for (const EngineString& scene : scenes) {
        if (!m_BundlesByScene.emplace(scene, &bundle).second) {
            const EngineString message =
                EngineString("Level '") + scene + "' is already registered with another AssetBundle";
            ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning);
        }
    }
}

void AssetBundleManager::Unregister(AssetBundle& bundle)
{
    std::vector<EngineString> scenes;
    bundle.GetSceneNames(scenes);
    MutexLock lock(m_Lock);
    const char* name = bundle.GetAssetBundleName().c_str();
    if (const NameSlot slot = FindNameSlot(name); *name && slot.found)
        m_BundlesByName.erase(slot.at);
    for (const EngineString& scene : scenes) {
        const auto found = m_BundlesByScene.find(scene);
        if (found != m_BundlesByScene.end() && found->second == &bundle)
            m_BundlesByScene.erase(found);
    }
}

EngineString AssetBundleManager::GetLevelPath(const EngineString& sceneName)
{
    EngineString firstFile;
    {
        MutexLock lock(m_Lock);
        const auto found = m_BundlesByScene.find(sceneName);
        ArchiveStorageReader* storage = found == m_BundlesByScene.end() ? nullptr : found->second->GetArchiveStorage();
        if (!storage || !storage->IsDirectoryReady() || storage->GetNodes().empty())
            return EngineString();
        firstFile = storage->GetNodes()[0].path;
    }
    return AppendPathName(GetAssetBundleArchivePath(firstFile), "BuildPlayer-" + sceneName);
}

AssetBundleManager::Holder AssetBundleManager::FindHolderLocked(int instanceID, AssetBundle* bundle,
                                                                const DependencyNames& names)
{
    if (bundle)
        if (const AssetInfo* info = bundle->FindAssetInfo(instanceID))
            return {bundle, info};
    for (const RefCountedString& name : names) {
        AssetBundle* named = FindBundleByNameLocked(name.c_str());
        if (const AssetInfo* info = named ? named->FindAssetInfo(instanceID) : nullptr)
            return {named, info};
    }
    return {nullptr, nullptr};
}

AssetBundle* AssetBundleManager::FindBundleContaining(int instanceID, AssetBundle* bundle, const DependencyNames& names,
                                                      dynamic_array<int>& preload)
{
    MutexLock lock(m_Lock);
    const Holder holder = FindHolderLocked(instanceID, bundle, names);
    if (holder.bundle)
        holder.bundle->AppendPreloadRange(holder.info->preloadIndex, holder.info->preloadSize, preload);
    return holder.bundle;
}

void AssetBundleManager::CollectPreloadSet(AssetBundle* bundle, const DependencyNames& names,
                                           const dynamic_array<int>& instanceIDs, std::vector<int>& visited)
{
    struct Pending
    {
        AssetBundle* bundle;
        const DependencyNames* names;
        dynamic_array<int> instanceIDs;
    };
    // An ID joins the set when first met, so the work list holds it once: stored ranges may each span the whole
    // table, and queueing every range whole would keep their product.
    std::unordered_set<int> seen;
    std::vector<Pending> work;
    work.push_back({bundle, &names, dynamic_array<int>(kMemTempAlloc)});
    for (int instanceID : instanceIDs)
        if (seen.insert(instanceID).second)
            work.back().instanceIDs.push_back(instanceID);
    visited.insert(visited.end(), work.back().instanceIDs.begin(), work.back().instanceIDs.end());
    while (!work.empty()) {
        Pending next = std::move(work.back());
        work.pop_back();
        for (int instanceID : next.instanceIDs) {
            if (IsLoaded(instanceID))
                continue;
            Pending reached{nullptr, nullptr, dynamic_array<int>(kMemTempAlloc)};
            {
                MutexLock lock(m_Lock);
                const Holder holder = FindHolderLocked(instanceID, next.bundle, *next.names);
                if (!holder.bundle)
                    continue;
                holder.bundle->AppendUnseenPreloadRange(holder.info->preloadIndex, holder.info->preloadSize, seen,
                                                        reached.instanceIDs);
                reached.bundle = holder.bundle;
                reached.names = &holder.bundle->GetDependencies();
            }
            if (reached.instanceIDs.empty())
                continue;
            visited.insert(visited.end(), reached.instanceIDs.begin(), reached.instanceIDs.end());
            work.push_back(std::move(reached));
        }
    }
}

void AssetBundleManager::BuildLoadList(AssetBundle* bundle, const DependencyNames& names, bool onlyScripts,
                                       dynamic_array<int>& instanceIDs)
{
    if (!instanceIDs.empty() && !names.empty()) {
        std::vector<int> candidates;
        CollectPreloadSet(bundle, names, instanceIDs, candidates);
        instanceIDs.assign(candidates.data(), candidates.data() + candidates.size());
    }
    SortIntoLoadingOrder(onlyScripts, instanceIDs);
}

void AssetBundleManager::SortIntoLoadingOrder(bool onlyScripts, dynamic_array<int>& instanceIDs)
{
    if (instanceIDs.empty())
        return;
    AssetFileManager* files = GetAssetFileManager();
    std::vector<AssetFileManager::InstanceDescription> descriptions(instanceIDs.size());
    if (files)
        files->DescribeInstances(instanceIDs.data(), instanceIDs.size(), descriptions.data());
    std::vector<LoadListRecord> records;
    records.reserve(instanceIDs.size());
    for (size_t index = 0; index < instanceIDs.size(); ++index) {
        const AssetFileManager::InstanceDescription& description = descriptions[index];
        const bool script = description.classID == kMonoScriptClassID;
        if (onlyScripts && !script)
            continue;
        const StoredObjectKey key = description.stored ? description.key : StoredObjectKey{0, 0};
        records.push_back({instanceIDs[index], key.serializedFileIndex, key.pathID, script ? -1 : 0});
    }
    std::sort(records.begin(), records.end());
    instanceIDs.clear();
    for (const LoadListRecord& record : records)
        instanceIDs.push_back(record.instanceID);
}
