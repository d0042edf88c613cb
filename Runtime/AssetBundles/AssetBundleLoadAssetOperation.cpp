#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Serialize/ClassIDs.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <algorithm>
#include <unordered_set>

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(AssetBundle& bundle, const EngineString& name,
                                                             const AssetTypeFilter& filter)
    : m_Bundle(&bundle), m_Name(name), m_Filter(filter)
{
}

AssetBundleLoadAssetOperation* AssetBundleLoadAssetOperation::Create(AssetBundle& bundle, const EngineString& name,
                                                                     const AssetTypeFilter& filter, bool all)
{
    auto* operation = new AssetBundleLoadAssetOperation(bundle, name, filter);
    const AssetBundle::Entries& container = bundle.GetContainer();
    const AssetBundle::Range range =
        name.empty() ? AssetBundle::Range{container.begin(), container.end()} : bundle.GetPathRange(name);
    AssetFileManager* files = GetAssetFileManager();
    dynamic_array<int>& toLoad = operation->GetInstanceIDs();
    // Each ID joins once: stored ranges may overlap or each span the whole table.
    std::unordered_set<int> seen;
    for (auto entry = range.first; entry != range.second; ++entry) {
        const int assetID = entry->second.asset.GetInstanceID();
        const int classID = files ? files->ClassIDOfInstance(assetID) : -1;
        if (classID == -1)
            continue;
        const bool derives = filter.MatchesClassID(classID);
        // A script component's class is only known once loaded: compared when results are collected.
        if (derives || classID == kMonoBehaviourClassID) {
            operation->m_Matches.push_back(*entry);
            if (!FindObjectInInstanceIDMap(assetID))
                bundle.AppendUnseenPreloadRange(entry->second.preloadIndex, entry->second.preloadSize, seen, toLoad);
        }
        if (derives && !all)
            break;
    }
    std::sort(toLoad.begin(), toLoad.end());
    if (toLoad.empty())
        operation->CompleteWithoutQueue();
    else
        GetLoadOperationQueue().Add(*operation);
    return operation;
}

void AssetBundleLoadAssetOperation::RunOnLoadingThread()
{
    GetAssetBundleManager().BuildLoadList(m_Bundle, m_Bundle->GetDependencies(), false, m_InstanceIDs);
    ObjectBatchLoadOperation::RunOnLoadingThread();
}

void AssetBundleLoadAssetOperation::CollectLoadedAssets(std::vector<Object*>& out, bool firstOnly) const
{
    out.clear();
    if (!IsDone())
        return;
    for (const AssetBundleEntry& match : m_Matches) {
        const int assetID = match.second.asset.GetInstanceID();
        Object* object = FindObjectInInstanceIDMap(assetID);
        if (!object && assetID != 0)
            object = LoadObjectByInstanceID(assetID);
        if (!object || !m_Filter.Matches(*object))
            continue;
        out.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundleLoadAssetOperation::GetAsset() const
{
    std::vector<Object*> found;
    CollectLoadedAssets(found, true);
    return found.empty() ? nullptr : found.front();
}
