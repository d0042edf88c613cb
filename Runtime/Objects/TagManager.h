#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

struct SortingLayerEntry;
using SortingLayerArray = std::vector<SortingLayerEntry, stl_allocator<SortingLayerEntry, kMemBaseObject>>;

// One sorting layer: renderers and canvases keep its unique ID; the array order is the drawing order.
struct SortingLayerEntry
{
    EngineString name;
    uint32_t uniqueID = 0;

    // An empty name (int32 length) and the ID.
    static constexpr size_t kMinimumStoredSize = sizeof(int32_t) + sizeof(uint32_t);
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// A name in one of the tag manager's stored lists: a "string" padded to 4 bytes after its characters.
struct TagManagerStoredName
{
    EngineString text;

    static constexpr size_t kMinimumStoredSize = sizeof(int32_t);
    static const char* GetTypeString() { return "string"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// The game's vocabularies (class ID 78, manager slot 2): tags as 16-bit numbers (built-in 0-7, the game's
// own from 20000), 32 layers (0-7 built in) and the ordered sorting layers, whose unique ID 0 is "Default".
// Main thread only.
class TagManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 78;
    static constexpr int kStoredVersion = 2;
    static constexpr uint32_t kLayerCount = 32;
    static constexpr uint32_t kFirstUserLayer = 8;
    static constexpr int kFirstGameTag = 20000;
    static constexpr int kLastStoredGameTag = 30000;
    static constexpr uint32_t kDefaultSortingLayerID = 0;
    static constexpr uint32_t kStoredListMetaFlags = 0x800;

    TagManager(int label, ObjectCreationMode mode);

    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }

    // Layers.
    EngineString LayerToName(uint32_t layer) const;
    int NameToLayer(const EngineString& name) const;

    // Tags.
    EngineString TagToString(int tag) const;
    int StringToTag(const EngineString& name) const;

    // Sorting layers. A layer's value is its array index minus the default layer's.
    size_t GetSortingLayerCount() const { return m_SortingLayers.size(); }
    // Reachable from scripts: an index outside the array reports and gives 0.
    uint32_t GetSortingLayerUniqueID(int index) const;
    int GetSortingLayerIndexFromUniqueID(uint32_t uniqueID) const;
    int GetSortingLayerIndexFromName(const EngineString& name) const;
    uint32_t GetSortingLayerUniqueIDFromName(const EngineString& name) const;
    EngineString GetSortingLayerNameFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const SortingLayerArray& GetSortingLayers() const { return m_SortingLayers; }

    // Duplicates keep the first registration and are logged.
    void RegisterDefaultTag(int tag, const EngineString& name);
    void RegisterDefaultLayer(uint32_t layer, const EngineString& name);
    // Puts ("Default", 0) in front when no entry has ID 0, then finds the default layer's index.
    void EnsureDefaultSortingLayer();

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form, version 2: "tags" (the game's tags in number order), "layers" (32 names),
    // "m_SortingLayers". Every read starts from the reset state; version 1 stored the layers as 32 single
    // fields. The manager holds no references, so the remap transfer visits nothing.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <typename T> using PermanentAllocator = stl_allocator<T, kMemPermanent>;
    using NumberToName =
        std::map<int, EngineString, std::less<int>, PermanentAllocator<std::pair<const int, EngineString>>>;
    using NameToNumber =
        std::map<EngineString, int, std::less<EngineString>, PermanentAllocator<std::pair<const EngineString, int>>>;
    using StoredNameList = std::vector<TagManagerStoredName, stl_allocator<TagManagerStoredName, kMemTempAlloc>>;

    template <typename TransferFunction> void ReadStoredForm(TransferFunction& transfer);
    template <typename TransferFunction> void WriteStoredForm(TransferFunction& transfer);
    template <typename TransferFunction> void ReadLayers(TransferFunction& transfer);
    void RegisterStoredTags(const StoredNameList& tags);
    void Clear();
    // Array position of the first entry with the ID or name; -1 when none.
    int FindSortingLayer(uint32_t uniqueID) const;
    int FindSortingLayer(const EngineString& name) const;

    NumberToName m_TagNames;
    NameToNumber m_TagNumbers;
    EngineString m_LayerNames[kLayerCount];
    NameToNumber m_LayerNumbers;
    SortingLayerArray m_SortingLayers;
    int m_DefaultSortingLayerIndex = 0;
};

// The manager in slot 2, or null.
TagManager* GetTagManager();
// A sorting layer's name by unique ID and the ID of a name, through the game's manager; without one only the
// default layer (ID 0, "Default") is known.
EngineString SortingLayerNameOfID(int32_t uniqueID);
int32_t SortingLayerIDOfName(const EngineString& name);

template <typename TransferFunction> void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(uniqueID, "uniqueID");
    transfer.Align();
}

template <typename TransferFunction> void TagManagerStoredName::Transfer(TransferFunction& transfer)
{
    transfer.TransferString(text, kNoTransferMetaFlags);
    // Marks the characters' array as padded; a flag given to the array itself would pad every character.
    transfer.Align();
}

template <typename TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    if constexpr (TransferFunction::kIsReading)
        ReadStoredForm(transfer);
    else if constexpr (!std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        WriteStoredForm(transfer);
}

template <typename TransferFunction> void TagManager::ReadStoredForm(TransferFunction& transfer)
{
    Reset();
    StoredNameList tags;
    transfer.Transfer(tags, "tags", kStoredListMetaFlags);
    RegisterStoredTags(tags);
    ReadLayers(transfer);
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    EnsureDefaultSortingLayer();
}

template <typename TransferFunction> void TagManager::ReadLayers(TransferFunction& transfer)
{
    StoredNameList layers(kLayerCount);
    for (uint32_t layer = 0; layer < kLayerCount; ++layer)
        layers[layer].text = m_LayerNames[layer];
    bool stored[kLayerCount];
    for (bool& present : stored)
        present = true;

    if (transfer.IsStoredVersionAtMost(1)) {
        for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
            char name[32];
            std::snprintf(name, sizeof(name), layer < kFirstUserLayer ? "Builtin Layer %u" : "User Layer %u", layer);
            transfer.Transfer(layers[layer].text, name);
            if constexpr (requires { transfer.DidReadLastField(); })
                stored[layer] = transfer.DidReadLastField();
        }
    } else {
        transfer.Transfer(layers, "layers", kStoredListMetaFlags);
    }

    const size_t count = layers.size() < kLayerCount ? layers.size() : kLayerCount;
    for (size_t layer = kFirstUserLayer; layer < count; ++layer)
        if (stored[layer])
            RegisterDefaultLayer(static_cast<uint32_t>(layer), layers[layer].text);
}

template <typename TransferFunction> void TagManager::WriteStoredForm(TransferFunction& transfer)
{
    StoredNameList tags;
    for (auto entry = m_TagNames.lower_bound(kFirstGameTag);
         entry != m_TagNames.end() && entry->first <= kLastStoredGameTag; ++entry)
        tags.push_back(TagManagerStoredName{entry->second});
    transfer.Transfer(tags, "tags", kStoredListMetaFlags);

    StoredNameList layers;
    for (const EngineString& name : m_LayerNames)
        layers.push_back(TagManagerStoredName{name});
    transfer.Transfer(layers, "layers", kStoredListMetaFlags);

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}
