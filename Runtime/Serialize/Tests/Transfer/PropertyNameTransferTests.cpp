#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/PropertyNameSerializeTraits.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
class PropertyNameAsset : public NamedObject
{
public:
    static constexpr int kClassID = 313;
    PropertyNameAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Property, "m_Property");
        transfer.Transfer(m_Count, "m_Count");
    }

    static void RegisterClass() { RegisterDerivedClass<PropertyNameAsset, NamedObject>("PropertyNameAsset", false); }

    FastPropertyName m_Property;
    int32_t m_Count = 0;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(PropertyNameAsset)

// An older layout of the field: a number where the text is now.
struct NumberedPropertyName
{
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(id, "id"); }
    int32_t id = 0;
};

class PropertyNameTransfer : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(PropertyNameAsset::kClassID, &PropertyNameAsset::RegisterClass, nullptr, nullptr,
                               nullptr);
        SerializeTest::SetUp();
        InitializeFastPropertyNames();
    }
    void TearDown() override
    {
        CleanupFastPropertyNames();
        SerializeTest::TearDown();
    }
};

TEST_F(PropertyNameTransfer, TheTextIsStoredAndInternedWhenRead)
{
    PropertyNameAsset* original = Produce<PropertyNameAsset>();
    original->m_Property = FastPropertyName("_EmissionMap");
    original->m_Count = 3;
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    const std::vector<std::string> nodes = DescribeNodes(tree);
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), "1 m_Property FastPropertyName"), nodes.end());
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), "2 name string"), nodes.end());

    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*original, buffer));
    // Another process interns in another order: the stored text, not the index, carries the name.
    CleanupFastPropertyNames();
    InitializeFastPropertyNames();
    FastPropertyName first("_First");
    PropertyNameAsset* read = Produce<PropertyNameAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, buffer));
    EXPECT_STREQ(read->m_Property.GetName(), "_EmissionMap");
    EXPECT_EQ(read->m_Property.GetIndex(), first.GetIndex() + 1);
    EXPECT_EQ(read->m_Count, 3);

    PropertyNameAsset* viaTree = Produce<PropertyNameAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*viaTree, tree, buffer));
    EXPECT_EQ(viaTree->m_Property, read->m_Property);

    // Built-in names keep their flagged index through the canonical text.
    original->m_Property = FastPropertyName("glstate_light0_diffuse");
    ASSERT_TRUE(WriteObjectToBuffer(*original, buffer));
    ASSERT_TRUE(ReadObjectFromBuffer(*read, buffer));
    EXPECT_EQ(read->m_Property, original->m_Property);
}

TEST_F(PropertyNameTransfer, AStoredLayoutWithoutTheNameKeepsTheValue)
{
    const TypeTree stored = StoredTree("PropertyNameAsset", [](TypeTreeBuilder& b) {
        EngineString name;
        b.Transfer(name, "m_Name");
        b.Align();
        NumberedPropertyName property;
        b.Transfer(property, "m_Property");
        int32_t count = 0;
        b.Transfer(count, "m_Count");
    });
    ByteBuilder bytes;
    bytes.Put(int32_t(2)).Text("ab", false).Pad().Put(int32_t(77)).Put(int32_t(9));
    PropertyNameAsset* asset = Produce<PropertyNameAsset>();
    asset->m_Property = FastPropertyName("_Kept");
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, bytes.Array()));
    EXPECT_EQ(asset->m_Count, 9);
    EXPECT_STREQ(asset->m_Property.GetName(), "_Kept");
}
} // namespace
