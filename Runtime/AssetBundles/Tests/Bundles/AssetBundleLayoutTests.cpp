#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"

class AssetBundleLayout : public BundleTest
{
};

TEST_F(AssetBundleLayout, TheFirstLayoutReadsPathsWithoutPreloadAndIsIncompatible)
{
    // Written in the first layout in either byte order: paths with bare references, a bare main asset.
    for (const char* byteOrder : {"false", "true"}) {
        SCOPED_TRACE(std::string("big-endian ") + byteOrder);
        // Named apart: each bundle's file is named after it, and both stay mounted.
        const std::string name = std::string("old-") + byteOrder;
        AssetBundle* bundle = WriteAndMount(R"({"name": ")" + name + R"(", "layoutVersion": 1, "bigEndian": )" +
                                                byteOrder + R"(, "mainAsset": 3,
          "container": [{"path": "assets/b.txt", "pathID": 3}, {"path": "assets/a.txt", "pathID": 2}],
          "objects": [)" + LinkAssetJson(2, 2) + "," +
                                                LinkAssetJson(3, 3, 2) + "]}",
                                            name + ".bundle");
        ASSERT_NE(bundle, nullptr);
        ASSERT_EQ(bundle->GetContainer().size(), 2u);
        EXPECT_EQ(bundle->GetContainer()[0].first, "assets/a.txt");
        EXPECT_EQ(bundle->GetContainer()[0].second.asset.GetInstanceID(), BundleID(2));
        EXPECT_EQ(bundle->GetContainer()[1].second.asset.GetInstanceID(), BundleID(3));
        // No preload ranges, no name of its own.
        EXPECT_EQ(bundle->GetContainer()[1].second.preloadSize, 0);
        EXPECT_TRUE(bundle->GetPreloadTable().empty());
        EXPECT_STREQ(bundle->GetAssetBundleName().c_str(), "");
        EXPECT_TRUE(bundle->Contains(EngineString("b")));
        Object* main = bundle->GetMainAsset();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->GetInstanceID(), BundleID(3));
        EngineString error;
        EXPECT_FALSE(CheckAssetBundleRuntimeCompatibility(*bundle, "old", error));
        EXPECT_EQ(error, "The AssetBundle 'old' could not be loaded because it is not compatible with this newer "
                         "version of the Orbel runtime. Rebuild the AssetBundle to fix this error.");
    }
}
