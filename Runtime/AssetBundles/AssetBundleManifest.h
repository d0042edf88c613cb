#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TransferSlots.h"

#include <vector>

// A bundle's content hash and the indices of the bundles it needs directly (a sorted "set").
struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    std::vector<int32_t> AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(AssetBundleHash, "AssetBundleHash");
        TransferIndexSet(transfer, AssetBundleDependencies, "AssetBundleDependencies");
    }

    // "set" of "int": stored as an array.
    template <typename TransferFunction>
    static void TransferIndexSet(TransferFunction& transfer, std::vector<int32_t>& values, const char* name);
};

struct AssetBundleIndexSet
{
    std::vector<int32_t> values;
};

template <> struct SerializeTraits<AssetBundleIndexSet>
{
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(AssetBundleIndexSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.values, kNoTransferMetaFlags);
    }
};

template <typename TransferFunction>
void AssetBundleInfo::TransferIndexSet(TransferFunction& transfer, std::vector<int32_t>& values, const char* name)
{
    AssetBundleIndexSet set{values};
    transfer.Transfer(set, name);
    values = std::move(set.values);
}

template <typename Value> struct AssetBundleIndexPair
{
    int32_t first = 0;
    Value second{};

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// An index-keyed map kept as pairs sorted by index.
template <typename Value> struct AssetBundleIndexMap
{
    std::vector<AssetBundleIndexPair<Value>> pairs;
};

template <typename Value> struct SerializeTraits<AssetBundleIndexMap<Value>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction>
    static void Transfer(AssetBundleIndexMap<Value>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.pairs, kNoTransferMetaFlags);
    }
};

// The names, variants, hashes and dependencies of a set of bundles (class 290). Queries never add records.
class AssetBundleManifest : public NamedObject
{
public:
    static constexpr int kClassID = 290;

    AssetBundleManifest(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Names, "AssetBundleNames");
        AssetBundleInfo::TransferIndexSet(transfer, m_WithVariant, "AssetBundlesWithVariant");
        transfer.Transfer(m_Infos, "AssetBundleInfos");
        if constexpr (TransferFunction::kIsReading)
            SortAfterRead();
    }

    // -1 when no stored name equals the name lower-cased with "/" separators.
    int GetBundleIndex(const EngineString& name) const;
    void GetAllAssetBundles(std::vector<EngineString>& out) const;
    void GetAllAssetBundlesWithVariant(std::vector<EngineString>& out) const;
    // Warns and answers zero for a name the manifest does not list.
    Hash128 GetAssetBundleHash(const EngineString& name) const;
    void GetDirectDependencies(const EngineString& name, std::vector<EngineString>& out) const;
    void GetAllDependencies(const EngineString& name, std::vector<EngineString>& out) const;

    // Stored data, for the data writer and tests.
    void SetBundle(int32_t index, const char* name, const Hash128& hash, std::vector<int32_t> dependencies,
                   bool variant);

private:
    void SortAfterRead();
    const AssetBundleInfo* FindInfo(int32_t index) const;
    // "" for an index without a name.
    EngineString NameOf(int32_t index) const;

    AssetBundleIndexMap<RefCountedString> m_Names;
    std::vector<int32_t> m_WithVariant;
    AssetBundleIndexMap<AssetBundleInfo> m_Infos;
};
