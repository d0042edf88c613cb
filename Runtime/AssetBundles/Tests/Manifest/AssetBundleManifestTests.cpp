#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"

namespace {
// Bundles a -> b -> c and c -> a, "a/b" with a variant, "d" named but without a record; stored out of order.
const char* const kManifestBundle = R"({
  "name": "streamingassets",
  "container": [{"path": "assetbundlemanifest", "pathID": 2}],
  "objects": [{"pathID": 2, "class": "AssetBundleManifest", "fields": {
    "m_Name": "AssetBundleManifest",
    "AssetBundleNames": [{"first": 3, "second": "a/b"}, {"first": 0, "second": "c"},
                         {"first": 1, "second": "b"}, {"first": 2, "second": "a"}, {"first": 4, "second": "d"},
                         {"first": 5, "second": "Upper"}],
    "AssetBundlesWithVariant": [3, 1],
    "AssetBundleInfos": [
      {"first": 2, "second": {"AssetBundleHash": {"bytes[0]": 171, "bytes[15]": 205}, "AssetBundleDependencies": [1]}},
      {"first": 1, "second": {"AssetBundleDependencies": [0]}},
      {"first": 0, "second": {"AssetBundleDependencies": [2]}},
      {"first": 3, "second": {"AssetBundleDependencies": [4, 0]}}
    ]}}]
})";

using Names = std::vector<EngineString>;
} // namespace

class AssetBundleManifestTest : public BundleTest
{
protected:
    AssetBundleManifest* LoadManifest()
    {
        AssetBundle* bundle = WriteAndMount(kManifestBundle);
        if (!bundle)
            return nullptr;
        Object* object = bundle->LoadAssetOfType(EngineString("AssetBundleManifest"),
                                                 MakeNativeTypeFilter(AssetBundleManifest::kClassID));
        return static_cast<AssetBundleManifest*>(object);
    }
};

TEST_F(AssetBundleManifestTest, DependenciesFollowCyclesOnceAndSort)
{
    AssetBundleManifest* manifest = LoadManifest();
    ASSERT_NE(manifest, nullptr);
    Names names{"stale"};
    manifest->GetAllDependencies(EngineString("a"), names);
    EXPECT_EQ(names, (Names{"b", "c"}));
    manifest->GetAllDependencies(EngineString("c"), names);
    EXPECT_EQ(names, (Names{"a", "b"}));
    manifest->GetDirectDependencies(EngineString("a"), names);
    EXPECT_EQ(names, (Names{"b"}));
    // "d" has a name and no record: no dependencies, zero hash; the query adds nothing.
    manifest->GetAllDependencies(EngineString("A\\B"), names);
    EXPECT_EQ(names, (Names{"a", "b", "c", "d"}));
    manifest->GetDirectDependencies(EngineString("d"), names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(manifest->GetAssetBundleHash(EngineString("d")).IsValid());
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(names, (Names{"Upper", "a", "a/b", "b", "c", "d"}));
    manifest->GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ(names, (Names{"a/b", "b"}));
}

TEST_F(AssetBundleManifestTest, NamesAreAskedForInLowerCaseWithSlashes)
{
    AssetBundleManifest* manifest = LoadManifest();
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->GetBundleIndex(EngineString("A\\B")), 3);
    EXPECT_EQ(manifest->GetBundleIndex(EngineString("a/b")), 3);
    // A stored name with upper-case letters is never found.
    EXPECT_EQ(manifest->GetBundleIndex(EngineString("Upper")), -1);
    const Hash128 hash = manifest->GetAssetBundleHash(EngineString("A"));
    EXPECT_EQ(hash.hashData.bytes[0], 171);
    EXPECT_EQ(hash.hashData.bytes[15], 205);
}

TEST_F(AssetBundleManifestTest, AnUnknownNameWarnsOnEveryHashQueryOnly)
{
    AssetBundleManifest* manifest = LoadManifest();
    ASSERT_NE(manifest, nullptr);
    ReportCapture capture;
    Names names{"stale"};
    manifest->GetAllDependencies(EngineString("zz"), names);
    EXPECT_TRUE(names.empty());
    manifest->GetDirectDependencies(EngineString("zz"), names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(manifest->GetAssetBundleHash(EngineString("zz")).IsValid());
    EXPECT_FALSE(manifest->GetAssetBundleHash(EngineString("zz")).IsValid());
    const std::string& text = capture.Finish();
    const std::string warning = "AssetBundle with name \"zz\" doesn't exist in the AssetBundleManifest.";
    const size_t first = text.find(warning);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(warning, first + warning.size()), std::string::npos) << text;
}
