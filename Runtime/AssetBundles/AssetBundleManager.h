#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <map>
#include <utility>
#include <vector>

class AssetBundle;
struct AssetInfo;

// The loaded bundles by name and by the scenes they carry, and the order in which an object and everything it
// needs is read. Every table access holds the lock: the loading thread asks while the main thread registers.
class AssetBundleManager
{
public:
    using DependencyNames = std::vector<RefCountedString>;

    void Register(AssetBundle& bundle);
    void Unregister(AssetBundle& bundle);
    // The scene's file inside its bundle ("archive:/<folder>/BuildPlayer-<scene>"), or "".
    EngineString GetLevelPath(const EngineString& sceneName);
    // The bundle that holds the object, appending the object's preload range to preload: the given bundle
    // first, then the named ones in order. Null when none does.
    AssetBundle* FindBundleContaining(int instanceID, AssetBundle* bundle, const DependencyNames& names,
                                      dynamic_array<int>& preload);
    // Replaces the IDs with those to load, in loading order: scripts first, then by file and path ID. With
    // dependency names, everything reachable through the bundles' preload ranges joins them.
    void BuildLoadList(AssetBundle* bundle, const DependencyNames& names, bool onlyScripts,
                       dynamic_array<int>& instanceIDs);
    // The same order for the given IDs alone (onlyScripts keeps the scripts among them): a batch read in it visits
    // each file front to back instead of jumping between its blocks.
    void SortIntoLoadingOrder(bool onlyScripts, dynamic_array<int>& instanceIDs);
    AssetBundle* FindBundleByName(const char* name);

private:
    // Every ID reachable from the given ones through the bundles that hold them; a work list, not recursion.
    // Each ID enters the list once, however many ranges name it.
    void CollectPreloadSet(AssetBundle* bundle, const DependencyNames& names, const dynamic_array<int>& instanceIDs,
                           std::vector<int>& visited);
    using NameTable = std::vector<std::pair<const char*, AssetBundle*>>;
    // Where the name is, or would go, in the sorted table.
    struct NameSlot
    {
        NameTable::iterator at;
        bool found;
    };
    NameSlot FindNameSlot(const char* name);
    // The bundle that holds the object and the object's entry there, under the lock; both null when none does.
    struct Holder
    {
        AssetBundle* bundle;
        const AssetInfo* info;
    };
    Holder FindHolderLocked(int instanceID, AssetBundle* bundle, const DependencyNames& names);
    AssetBundle* FindBundleByNameLocked(const char* name);

    NameTable m_BundlesByName;
    std::map<EngineString, AssetBundle*> m_BundlesByScene;
    Mutex m_Lock;
};

// Made and destroyed by its start-up entry; tests call the callbacks directly.
AssetBundleManager& GetAssetBundleManager();
void CreateAssetBundleManager(void* = nullptr);
void DestroyAssetBundleManager(void* = nullptr);

// The object of the instance ID when it is an AssetBundle, else null.
AssetBundle* GetAssetBundleFromInstanceID(int instanceID);
