#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

using PreloadDataStoredForm = AssetFileManagerTest;

TEST_F(PreloadDataStoredForm, ListsAndBundleNamesSurviveTheBinaryForm)
{
    PreloadData* stored = Make<PreloadData>();
    stored->SetName("preload");
    stored->m_Assets.push_back(PPtr<Object>(6));
    stored->m_Assets.push_back(PPtr<Object>(-14));
    stored->m_Dependencies.resize(2);
    stored->m_Dependencies[0].Set("bundle-a", kMemString);
    stored->m_Dependencies[1].Set("b", kMemString);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(bytes, *stored, 0));

    PreloadData* read = Make<PreloadData>();
    ASSERT_TRUE(ReadObjectFromMemory(*read, bytes, 0));
    InstanceIDArray assets;
    read->GetAssets(assets);
    EXPECT_EQ(AsVector(assets), (std::vector<int>{6, -14}));
    ASSERT_EQ(read->m_Dependencies.size(), 2u);
    EXPECT_STREQ(read->m_Dependencies[0].c_str(), "bundle-a");
    EXPECT_STREQ(read->m_Dependencies[1].c_str(), "b");
}

TEST_F(PreloadDataStoredForm, AStoredLayoutWithoutBundleNamesReadsAnEmptyNameList)
{
    // An older layout: the name and an empty asset list, no "m_Dependencies".
    const TypeTree tree = StoredTree("PreloadData", [](TypeTreeBuilder& builder) {
        EngineString name;
        dynamic_array<PPtr<Object>> assets;
        builder.Transfer(name, "m_Name");
        builder.Align();
        builder.Transfer(assets, "m_Assets");
    });
    ByteBuilder data;
    data.Put<int32_t>(3).Text("old", false).Pad().Put<int32_t>(0);

    PreloadData* read = Make<PreloadData>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, data.Array()));
    EXPECT_STREQ(read->GetName(), "old");
    InstanceIDArray assets;
    read->GetAssets(assets);
    EXPECT_TRUE(assets.empty());
    EXPECT_TRUE(read->m_Dependencies.empty());
}
