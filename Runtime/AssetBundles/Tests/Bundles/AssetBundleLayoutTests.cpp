#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"
#include "Runtime/Objects/TransferUtility.h"

namespace {
// The first stored layout of the bundle object: a container of bare references and a bare main asset.
class FirstBundleLayout : public NamedObject
{
public:
    static constexpr int kClassID = 325;
    FirstBundleLayout(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass() { RegisterDerivedClass<FirstBundleLayout, NamedObject>("FirstBundleLayout", false); }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }

    ResourceContainer m_Container;
    PPtr<Object> m_MainAsset;
};
} // namespace
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(, FirstBundleLayout)

class AssetBundleLayout : public BundleTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        BundleTest::RecordMoreClassCallbacks();
        RegisterClassCallbacks(FirstBundleLayout::kClassID, &FirstBundleLayout::RegisterClass, nullptr, nullptr,
                               nullptr);
    }
};

TEST_F(AssetBundleLayout, TheFirstLayoutReadsPathsWithoutPreloadAndIsIncompatible)
{
    FirstBundleLayout* old = Make<FirstBundleLayout>();
    old->m_Container.entries = {{"assets/b.txt", PPtr<Object>()}, {"assets/a.txt", PPtr<Object>()}};
    TypeTree layout;
    GenerateTypeTree(*old, layout);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*old, bytes));

    AssetBundle* bundle = Make<AssetBundle>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*bundle, layout, bytes));
    // Sorted on reading; no preload ranges.
    ASSERT_EQ(bundle->GetContainer().size(), 2u);
    EXPECT_EQ(bundle->GetContainer()[0].first, "assets/a.txt");
    EXPECT_EQ(bundle->GetContainer()[0].second.preloadSize, 0);
    EXPECT_TRUE(bundle->GetPreloadTable().empty());
    EXPECT_TRUE(bundle->Contains(EngineString("b")));
    EngineString error;
    EXPECT_FALSE(CheckAssetBundleRuntimeCompatibility(*bundle, "old", error));
    EXPECT_EQ(error, "The AssetBundle 'old' could not be loaded because it is not compatible with this newer version "
                     "of the Orbel runtime. Rebuild the AssetBundle to fix this error.");

    // The current layout round-trips its fields.
    TypeTree current;
    GenerateTypeTree(*bundle, current);
    EXPECT_EQ(current.Nodes()[0].m_Version, 3);
}
