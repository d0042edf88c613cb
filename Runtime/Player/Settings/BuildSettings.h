#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/BuildSettingsQuery.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// One entry of a stored "map": a "pair" of "first" and "second".
template <typename Key> struct HashMapEntry
{
    Key first{};
    Hash128 second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Entries sorted by key (stored data that is not is sorted after reading); lookups are binary searches.
template <typename Key> struct SortedHashMap
{
    dynamic_array<HashMapEntry<Key>> entries;

    void Sort()
    {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const HashMapEntry<Key>& a, const HashMapEntry<Key>& b) { return a.first < b.first; });
    }
    // The zero hash when the key has no entry.
    Hash128 Find(const Key& key) const
    {
        auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                      [](const HashMapEntry<Key>& entry, const Key& k) { return entry.first < k; });
        return found != entries.end() && !(key < found->first) ? found->second : Hash128();
    }
};

template <typename Key> struct SerializeTraits<SortedHashMap<Key>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(SortedHashMap<Key>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// A string element padded to 4 bytes after its characters.
struct PaddedString
{
    EngineString text;

    static const char* GetTypeString() { return "string"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferString(text, kNoTransferMetaFlags);
        transfer.Align();
    }
};
using PaddedStringArray = std::vector<PaddedString, stl_allocator<PaddedString, kMemBaseObject>>;

// What the build contains (class ID 141, manager slot 10): scenes in build order, preloaded plug-ins, capability
// flags, the engine version of the data, the type hashes of classes and scripts and the graphics APIs to try.
// Once awake it answers the scene manager's questions about the scene list.
class BuildSettings : public GlobalGameManager, public BuildSettingsQuery
{
public:
    static constexpr int kClassID = 141;
    static constexpr int kStoredVersion = 2;

    BuildSettings(int label, ObjectCreationMode mode);
    ~BuildSettings() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // Names the levels "level0", "level1", ... recomputes the version number, sorts the hash maps and installs
    // itself as the scene manager's build settings.
    void AwakeAfterLoad(int mode) override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Empty for an index outside the scene list.
    EngineString GetLevelName(int index) const;
    // The first scene whose bare file name, or path without extension and first folder, equals the name
    // (ASCII case ignored); -1.
    int GetSceneIndexByName(const EngineString& name) const;
    Hash128 GetRuntimeClassHash(int32_t classID) const { return runtimeClassHashes.Find(classID); }
    Hash128 GetScriptHash(const Hash128& key) const { return scriptHashes.Find(key); }

    int GetSceneCount() const override { return static_cast<int>(scenes.size()); }
    EngineString GetScenePath(int index) const override { return scenes[static_cast<size_t>(index)].text; }
    EngineString GetLevelFileName(int index) const override { return GetLevelName(index); }
    int FindSceneIndex(const EngineString& name) const override { return GetSceneIndexByName(name); }
    uint32_t GetVersionNumber() const { return m_VersionNumber; }

    static void RegisterClass();

    PaddedStringArray scenes;
    PaddedStringArray preloadedPlugins;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    EngineString m_Version = "1.6.0";
    SortedHashMap<int32_t> runtimeClassHashes;
    SortedHashMap<Hash128> scriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    PaddedStringArray m_LevelNames;
    uint32_t m_VersionNumber = 0;
};

BuildSettings* GetBuildSettings();

template <typename TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}
