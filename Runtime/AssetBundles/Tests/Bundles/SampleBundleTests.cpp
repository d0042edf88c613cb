#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"
#include "Runtime/Mono/TextAsset.h"

// The sample game's StreamingAssets: its bundle (LZMA-streamed) holds the greeting, its manifest bundle lists it.
class SampleBundleTest : public BundleTest
{
};

TEST_F(SampleBundleTest, TheCourtyardBundleHoldsTheGreetingAndTheManifestListsIt)
{
    AssetBundle* bundle = MountFile(ORBEL_SAMPLE_STREAMING_ASSETS "/courtyard.bundle");
    ASSERT_NE(bundle, nullptr);
    ASSERT_FALSE(m_Readers.back()->GetBlocks().empty());
    EXPECT_TRUE(m_Readers.back()->GetBlocks()[0].IsStreamed());
    const int textAsset = TextAsset::kClassID;
    auto* greeting = static_cast<TextAsset*>(
        bundle->LoadAssetOfType(EngineString("Assets/Greeting.txt"), MakeNativeTypeFilter(textAsset)));
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->GetScriptText(), "Hello from the bundle");
    EXPECT_EQ(bundle->GetMainAsset(), greeting);

    AssetBundle* manifestBundle = MountFile(ORBEL_SAMPLE_STREAMING_ASSETS "/StreamingAssets");
    ASSERT_NE(manifestBundle, nullptr);
    auto* manifest = static_cast<AssetBundleManifest*>(manifestBundle->LoadAssetOfType(
        EngineString("AssetBundleManifest"), MakeNativeTypeFilter(AssetBundleManifest::kClassID)));
    ASSERT_NE(manifest, nullptr);
    std::vector<EngineString> names;
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(names, std::vector<EngineString>{"courtyard.bundle"});
    EXPECT_EQ(manifest->GetBundleIndex(bundle->GetAssetBundleName().c_str()), 0);
}
