#pragma once

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/LoadOperations.h"

#include <vector>

// Loads the assets of a name (every entry for "") out of a loaded bundle: the candidates and the objects to read
// are picked on the main thread, the loading thread reads them in dependency order, and once done the matching
// objects resolve. The operation does not hold the bundle.
class AssetBundleLoadAssetOperation : public ObjectBatchLoadOperation
{
public:
    // Queued, or done at once when nothing needs reading. One reference for the caller. With all false the
    // search stops at the first candidate whose class matches.
    static AssetBundleLoadAssetOperation* Create(AssetBundle& bundle, const EngineString& name,
                                                 const AssetTypeFilter& filter, bool all);

    void RunOnLoadingThread() override;
    // Nothing until done; then the matching objects in path order (the first only, with firstOnly).
    void CollectLoadedAssets(std::vector<Object*>& out, bool firstOnly) const;
    Object* GetAsset() const;

    const std::vector<AssetBundleEntry>& GetMatches() const { return m_Matches; }

private:
    AssetBundleLoadAssetOperation(AssetBundle& bundle, const EngineString& name, const AssetTypeFilter& filter);

    AssetBundle* m_Bundle;
    EngineString m_Name;
    AssetTypeFilter m_Filter;
    std::vector<AssetBundleEntry> m_Matches;
};
