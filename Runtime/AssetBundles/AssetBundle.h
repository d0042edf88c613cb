#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"

#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <string_view>
#include <unordered_set>
#include <vector>

class ArchiveStorageReader;

// Where an asset sits in the bundle and which preload-table entries load with it.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// One container path (or short name) and its asset.
struct AssetBundleEntry
{
    EngineString first;
    AssetInfo second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The path-to-asset multimap: pairs sorted by path as unsigned bytes, equal paths in stored order.
struct AssetBundleContainer
{
    std::vector<AssetBundleEntry> entries;
};

template <> struct SerializeTraits<AssetBundleContainer>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(AssetBundleContainer& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// Decides whether an asset is of the asked type: by its stored class ID before it is loaded (a request picks its
// candidates so), and once loaded by the object itself. The scripting layer compares managed classes; a null
// function accepts everything.
struct AssetTypeFilter
{
    bool (*matchesClassID)(int classID, const void* data) = nullptr;
    bool (*matchesObject)(Object& object, const void* data) = nullptr;
    const void* data = nullptr;

    bool MatchesClassID(int classID) const { return !matchesClassID || matchesClassID(classID, data); }
    bool Matches(Object& object) const { return !matchesObject || matchesObject(object, data); }
};

// Engine objects of the class (or derived from it); the class ID must outlive the filter.
AssetTypeFilter MakeNativeTypeFilter(const int& classID);

// A bundle's table of contents (class 142): its assets by path, what loads with each, its main asset, its own
// name and the bundles it needs. The name index and the asset lookup are rebuilt from the container after
// every transfer and never changed otherwise.
class AssetBundle : public NamedObject
{
public:
    static constexpr int kClassID = 142;
    static constexpr int kHideFlags = 61;
    static constexpr int kLayoutVersion = 3;
    using Entries = std::vector<AssetBundleEntry>;
    using Range = std::pair<Entries::const_iterator, Entries::const_iterator>;

    AssetBundle(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void RebuildLookup();
    // Full path, else (no "/") short name, else the first entry whose last component is the name.
    Range GetPathRange(const EngineString& name) const;
    bool Contains(const EngineString& name) const { return GetPathRange(name).first != GetPathRange(name).second; }
    Object* LoadAssetOfType(const EngineString& name, const AssetTypeFilter& filter);
    void LoadAssetsOfType(const EngineString& name, const AssetTypeFilter& filter, std::vector<Object*>& out);
    Object* GetMainAsset();
    void PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly);
    void GetAllAssetNames(std::vector<EngineString>& out) const;
    void GetAllScenePaths(std::vector<EngineString>& out) const;
    void GetSceneNames(std::vector<EngineString>& out) const;
    // The entry of an asset's instance ID (its first one), or null.
    const AssetInfo* FindAssetInfo(int instanceID) const;
    // Appends preload-table entries [start, start + count) that lie inside the table; a range outside it adds
    // nothing and reports once with the bundle's name.
    void AppendPreloadRange(int32_t start, int32_t count, dynamic_array<int>& out) const;
    // The same, but only the IDs not yet in seen, which they join: walks that meet many overlapping ranges keep
    // each ID once instead of a copy of every range.
    void AppendUnseenPreloadRange(int32_t start, int32_t count, std::unordered_set<int>& seen,
                                  dynamic_array<int>& out) const;

    const Entries& GetContainer() const { return m_Container.entries; }
    // Made on first use (the lookups by short name need it), under a lock of its own.
    const Entries& GetNameIndex() const;
    // Stored data, for the data writer's checks and benchmarks: sorted by path and indexed as after a read.
    void SetStoredData(std::vector<AssetBundleEntry> container, const dynamic_array<PPtr<Object>>& preloadTable);
    const dynamic_array<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }
    const AssetInfo& GetMainAssetInfo() const { return m_MainAsset; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    const RefCountedString& GetAssetBundleName() const { return m_AssetBundleName; }
    const std::vector<RefCountedString>& GetDependencies() const { return m_Dependencies; }
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }

    // Run-time fields the load operation fills in.
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    void SetArchiveStorage(ArchiveStorageReader* storage) { m_ArchiveStorage = storage; }
    const EngineString& GetCleanupPath() const { return m_CleanupPath; }
    bool IsCleanupPathCacheFolder() const { return m_CleanupPathIsCacheFolder; }
    void SetCleanupPath(const EngineString& path, bool cacheFolder)
    {
        m_CleanupPath = path;
        m_CleanupPathIsCacheFolder = cacheFolder;
    }

private:
    // False, reporting once with the bundle's name, when the range does not lie inside m_PreloadTable.
    bool IsPreloadRangeInTable(int32_t start, int32_t count) const;
    // Loads the objects of a preload range (as AppendPreloadRange gave it) in the registry's order.
    void LoadPreloadObjects(const dynamic_array<int>& preload, bool scriptsOnly);
    void CollectAssetsOfType(Range range, const AssetTypeFilter& filter, std::vector<Object*>& out, bool firstOnly);
    // Loads the scripts of the entries' preload ranges, then their assets, each as one batch in loading order.
    void PrefetchRange(Range range);
    // Stored maps may come unsorted; the lookups bisect.
    void SortAfterRead();

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetBundleContainer m_Container;
    // The short names and their entries' asset information; see GetNameIndex.
    mutable Entries m_NameIndex;
    mutable std::atomic<bool> m_NameIndexBuilt{false};
    mutable Mutex m_NameIndexLock;
    // Last path component (of the path at first) to the container range of the first path that ends so: a bare
    // file name is found without walking the container.
    struct FileNameSlot
    {
        uint32_t first;
        uint32_t last;
        uint32_t nameStart; // where the last component starts in the path
    };
    std::string_view FileNameOf(const FileNameSlot& slot) const;
    std::vector<FileNameSlot> m_FileNameIndex;
    // A name without "/" can equal a stored path only when some path has none; built bundles' paths all have one.
    bool m_HasPathWithoutSlash = false;
    // Asset instance IDs in ascending order with their first container entry; made on the first FindAssetInfo,
    // as a load of every asset never asks for it.
    struct AssetSlot
    {
        int32_t instanceID;
        uint32_t entry;
    };
    const std::vector<AssetSlot>& GetAssetLookup() const;
    mutable std::vector<AssetSlot> m_AssetLookup;
    mutable std::atomic<bool> m_AssetLookupBuilt{false};
    mutable Mutex m_AssetLookupLock;
    ArchiveStorageReader* m_ArchiveStorage = nullptr;
    EngineString m_CleanupPath;
    bool m_CleanupPathIsCacheFolder = false;
    RefCountedString m_AssetBundleName;
    std::vector<RefCountedString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
};

template <typename TransferFunction> void AssetBundle::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    if constexpr (TransferFunction::kIsReading)
        m_RuntimeCompatibility = 0;
    if (transfer.IsStoredVersion(1)) {
        // The first layout: a container of bare references and a bare main asset, nothing else.
        ResourceContainer old;
        PPtr<Object> mainAsset;
        transfer.Transfer(old, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.entries.clear();
        for (const ResourceContainerEntry& entry : old.entries)
            m_Container.entries.push_back({entry.first, AssetInfo{0, 0, entry.second}});
        m_MainAsset = AssetInfo{0, 0, mainAsset};
    } else {
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        if (!transfer.IsStoredVersion(2))
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
    if constexpr (TransferFunction::kIsReading)
        SortAfterRead();
    RebuildLookup();
}

// Empties the error text; false with the message when the bundle was built for an older runtime.
bool CheckAssetBundleRuntimeCompatibility(const AssetBundle& bundle, const char* bundleName, EngineString& error);

// Empties the error text; false with the message when a file stored without type trees declares a class or a script
// whose layout hash is not the one the build settings give (none there counts as the zero hash).
bool CheckAssetBundleTypeHashes(const EngineString& serializedFilePath, const char* bundleName, EngineString& error);

// Lower-cases ASCII letters and turns "\\" into "/": how bundle and asset names are asked for.
EngineString NormalizeAssetBundlePath(const EngineString& name);

// A container path's last component without its extension: its key in the name index, and for a scene bundle the
// scene's name, under which the registry finds the scene's file ("BuildPlayer-" + that name).
EngineString AssetBundleShortName(const EngineString& path);

// Records the bundle classes (AssetBundle, AssetBundleManifest) for the next RegisterAllClasses.
void RegisterAssetBundleClassCallbacks();
