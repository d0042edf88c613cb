#pragma once

#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A named asset with a bool, padding and an int: the smallest layout with an aligned field.
class FlagAsset : public NamedObject
{
public:
    static constexpr int kClassID = 310;
    FlagAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
    }

    static void RegisterClass() { RegisterDerivedClass<FlagAsset, NamedObject>("FlagAsset", false); }

    bool m_Enabled = false;
    int32_t m_Count = 0;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(FlagAsset)

// A nested value type with a reference inside.
struct TargetSlot
{
    static const char* GetTypeString() { return "TargetSlot"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(target, "target", kFollowReferenceMetaFlag);
    }
    bool operator==(const TargetSlot& other) const { return weight == other.weight && target == other.target; }

    float weight = 0;
    PPtr<Object> target;
};

// A named asset with a field of every kind the binary modes know.
class MixedAsset : public NamedObject
{
public:
    static constexpr int kClassID = 311;
    MixedAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Big, "m_Big");
        transfer.Transfer(m_Ratio, "m_Ratio");
        transfer.Transfer(m_Label, "m_Label");
        transfer.Align();
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Align();
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Owner, "m_Owner", kFollowReferenceMetaFlag);
        transfer.Transfer(m_Plain, "m_Plain");
        transfer.Transfer(m_Slots, "m_Slots");
    }

    static void RegisterClass() { RegisterDerivedClass<MixedAsset, NamedObject>("MixedAsset", false); }

    uint16_t m_Small = 0;
    bool m_Flag = false;
    float m_Scale = 0;
    int64_t m_Big = 0;
    double m_Ratio = 0;
    EngineString m_Label;
    dynamic_array<int32_t> m_Values;
    dynamic_array<uint8_t> m_Bytes;
    Hash128 m_Hash;
    PPtr<Object> m_Owner;
    PPtr<Object> m_Plain;
    dynamic_array<TargetSlot> m_Slots;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(MixedAsset)

// The object model's fixture plus the common-string table and the classes above.
class SerializeTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        CommonStringTable::Create();
        RegisterClassCallbacks(FlagAsset::kClassID, &FlagAsset::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MixedAsset::kClassID, &MixedAsset::RegisterClass, nullptr, nullptr, nullptr);
        ObjectModelTest::SetUp();
        RegisterAllConverters();
    }

    void TearDown() override
    {
        ClearConverters();
        ObjectModelTest::TearDown();
        CommonStringTable::Destroy();
    }
};

// "<level> <name> <type>" per node, in tree order.
inline std::vector<std::string> DescribeNodes(const TypeTree& tree)
{
    std::vector<std::string> nodes;
    for (size_t index = 0; index < tree.Nodes().size(); ++index) {
        const TypeTreeIterator node(&tree, index);
        nodes.push_back(std::to_string(node.Node().m_Level) + " " + node.Name() + " " + node.Type());
    }
    return nodes;
}

// The meta flags of the node at the path below the root; all bits set when there is none.
inline uint32_t MetaFlagsOf(const TypeTree& tree, const char* path)
{
    const TypeTreeIterator node = TypeTreeIterator(&tree, 0).FindChildByPath(path);
    return node.IsNull() ? 0xFFFFFFFFu : node.Node().m_MetaFlag;
}

// Logs every visited reference and remaps through a fixed table (unlisted IDs stay).
class TableRemap : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        visits.push_back({instanceID, metaFlags});
        auto found = table.find(instanceID);
        return found == table.end() ? instanceID : found->second;
    }
    std::map<int, int> table;
    std::vector<std::pair<int, uint32_t>> visits;
};
