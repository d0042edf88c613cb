#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"

namespace {
// "stone" under two paths; a model with a sub-asset under one path; a script component and an asset under one
// path; 2 references 8.
const std::string kRequestBundle = R"({
  "name": "requests",
  "container": [
    {"path": "assets/textures/stone.png", "pathID": 2},
    {"path": "assets/models/stone.fbx", "pathID": 3},
    {"path": "assets/models/stone.fbx", "pathID": 4},
    {"path": "assets/thing.asset", "pathID": 6},
    {"path": "assets/thing.asset", "pathID": 7}
  ],
  "objects": [)" + LinkAssetJson(2, 2, 8) +
                                   "," + LinkAssetJson(3, 3) + "," + LinkAssetJson(4, 4) +
                                   R"(, {"pathID": 6, "class": "MonoBehaviour"}, )" + LinkAssetJson(7, 7) + "," +
                                   LinkAssetJson(8, 8) + "]}";

const int kLinkAssetClassID = LinkAsset::kClassID;
} // namespace

class AssetBundleRequestTest : public BundleTest
{
protected:
    std::vector<int> Collect(const AssetBundleLoadAssetOperation& operation, bool firstOnly)
    {
        std::vector<Object*> objects;
        operation.CollectLoadedAssets(objects, firstOnly);
        std::vector<int> ids;
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    AssetTypeFilter m_Filter = MakeNativeTypeFilter(kLinkAssetClassID);
};

TEST_F(AssetBundleRequestTest, ANameMatchingNothingIsDoneAtOnce)
{
    AssetBundle* bundle = WriteAndMount(kRequestBundle);
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*bundle, EngineString("missing"), m_Filter, false);
    EXPECT_TRUE(request->IsDone());
    EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
    EXPECT_FALSE(GetLoadOperationQueue().IsBusy());
    EXPECT_EQ(request->GetAsset(), nullptr);
    request->Release();
}

TEST_F(AssetBundleRequestTest, SubAssetsLoadOnTheQueueAndComeInPathOrder)
{
    AssetBundle* bundle = WriteAndMount(kRequestBundle);
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*bundle, EngineString("stone"), m_Filter, true);
    EXPECT_FALSE(request->IsDone());
    // Until done nothing resolves.
    EXPECT_TRUE(Collect(*request, false).empty());
    EXPECT_EQ(request->GetAsset(), nullptr);
    GetLoadOperationQueue().CompleteAll();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(Collect(*request, false), (std::vector<int>{BundleID(3), BundleID(4), BundleID(2)}));
    EXPECT_EQ(Collect(*request, true), (std::vector<int>{BundleID(3)}));
    // Read on the loading thread with what they reference.
    EXPECT_TRUE(IsLive(8));
    request->Release();
}

TEST_F(AssetBundleRequestTest, LoadedEntriesQueueNothingYetResolve)
{
    AssetBundle* bundle = WriteAndMount(kRequestBundle);
    ASSERT_NE(bundle, nullptr);
    Object* stone = bundle->LoadAssetOfType(EngineString("assets/textures/stone.png"), m_Filter);
    ASSERT_NE(stone, nullptr);
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*bundle, EngineString("Assets/Textures/Stone.png"), m_Filter, false);
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(GetLoadOperationQueue().IsBusy());
    EXPECT_EQ(request->GetAsset(), stone);
    request->Release();
}

TEST_F(AssetBundleRequestTest, AScriptComponentStaysACandidateWithoutEndingTheSearch)
{
    AssetBundle* bundle = WriteAndMount(kRequestBundle);
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*bundle, EngineString("assets/thing.asset"), m_Filter, false);
    ASSERT_EQ(request->GetMatches().size(), 2u);
    EXPECT_EQ(request->GetMatches()[0].second.asset.GetInstanceID(), BundleID(6));
    ReportCapture capture; // the stored component names no script
    GetLoadOperationQueue().CompleteAll();
    EXPECT_NE(capture.Finish().find("The referenced script on this Behaviour"), std::string::npos);
    // Its class is compared once loaded: only the asset resolves.
    EXPECT_EQ(Collect(*request, false), (std::vector<int>{BundleID(7)}));
    request->Release();
}

TEST_F(AssetBundleRequestTest, RangesThatEachSpanTheTableLoadEveryObject)
{
    constexpr int kRing = 40;
    AssetBundle* ring = WriteAndMount(RingBundleJson("ring", kRing));
    ASSERT_NE(ring, nullptr);
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::Create(*ring, EngineString(), m_Filter, true);
    GetLoadOperationQueue().CompleteAll();
    ASSERT_TRUE(request->IsDone());
    // Read by the loading thread from the request's list, before anything is collected.
    for (int index = 0; index < kRing; ++index)
        EXPECT_TRUE(IsLive(index + 2)) << index;
    EXPECT_EQ(Collect(*request, false).size(), size_t(kRing));
    request->Release();
}
