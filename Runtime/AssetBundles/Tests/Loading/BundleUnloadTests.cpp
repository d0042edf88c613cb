// Unloading loaded bundles: their objects kept or destroyed, their files, archive and data given back; and failed
// integrations leaving nothing behind.
#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/AssetBundles/Tests/Support/BundleLoadFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

class BundleUnloadTest : public BundleLoadTest
{
protected:
    // The bundle's greeting asset, loaded.
    static Object* LoadGreeting(AssetBundle& bundle)
    {
        const int textAsset = TextAsset::kClassID;
        return bundle.LoadAssetOfType(EngineString("greeting"), MakeNativeTypeFilter(textAsset));
    }
};

TEST_F(BundleUnloadTest, UnloadingKeepsOrDestroysTheLoadedObjects)
{
    const std::string path = WriteGreeting("keep", "lz4");
    AssetBundle* bundle = LoadFile(path);
    ASSERT_NE(bundle, nullptr);
    Object* kept = LoadGreeting(*bundle);
    ASSERT_NE(kept, nullptr);
    const int keptID = kept->GetInstanceID();
    const int bundleID = bundle->GetInstanceID();
    UnloadAssetBundleFiles(bundle, false);
    EXPECT_EQ(FindObjectInInstanceIDMap(keptID), kept);
    EXPECT_EQ(FindObjectInInstanceIDMap(bundleID), nullptr);
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("keep"), nullptr);

    // The kept object belongs to no file now: the same bundle loaded again makes a new one.
    AssetBundle* again = LoadFile(path);
    ASSERT_NE(again, nullptr);
    Object* fresh = LoadGreeting(*again);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, kept);
    const int freshID = fresh->GetInstanceID();
    UnloadAssetBundleFiles(again, true);
    EXPECT_EQ(FindObjectInInstanceIDMap(freshID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(keptID), kept);
}

TEST_F(BundleUnloadTest, ASecondUnloadIsReportedAndChangesNothing)
{
    AssetBundle* bundle = LoadFile(WriteGreeting("twice-unloaded", "lz4"));
    ASSERT_NE(bundle, nullptr);
    const int bundleID = bundle->GetInstanceID();
    UnloadAssetBundleFiles(bundle, true);
    ReportCapture capture;
    UnloadAssetBundleFiles(GetAssetBundleFromInstanceID(bundleID), true);
    EXPECT_TRUE(capture.Contains("Resource file has already been unloaded.")) << capture.Finish();
}

TEST_F(BundleUnloadTest, TheArchiveFoldersLeaveTheStackWithTheLastBundle)
{
    AssetBundle* first = LoadFile(WriteGreeting("one", "lz4", "One"));
    AssetBundle* second = LoadFile(WriteGreeting("two", "lzma-streamed", "Two"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("one"), first);
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("two"), second);
    const EngineString firstFile =
        EngineString("archive:/") + BundleFileNameFor("one").c_str() + "/" + BundleFileNameFor("one").c_str();
    EXPECT_TRUE(m_Manager->IsFileOpen(firstFile));

    UnloadAssetBundleFiles(first, true);
    EXPECT_FALSE(m_Manager->IsFileOpen(firstFile));
    EXPECT_TRUE(GetArchiveRedirectHandler().IsMounted());
    EXPECT_EQ(Greeting(*second), "Two");
    UnloadAssetBundleFiles(second, false);
    EXPECT_FALSE(GetArchiveRedirectHandler().IsMounted());
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("two"), nullptr);
}

TEST_F(BundleUnloadTest, ABundleOfAnOlderRuntimeLeavesNothingOpenOrMounted)
{
    const std::string json = std::string(R"({"name": "old", "layoutVersion": 1, "container": [
        {"path": "assets/greeting.txt", "pathID": 2}], "objects": [
        {"pathID": 2, "class": "TextAsset", "fields": {"m_Name": "greeting", "m_Script": "Old"}}]})");
    const std::string path = Write(json, "old.bundle");
    ReportCapture capture;
    AssetBundleFileLoadOperation* operation = LoadFileAsync(path);
    EXPECT_EQ(operation->GetError(), kBundleLoadIncompatible);
    EXPECT_NE(std::string(operation->GetErrorMessage().c_str()).find("is not compatible with this newer version"),
              std::string::npos)
        << operation->GetErrorMessage().c_str();
    EXPECT_EQ(operation->GetBundle(), nullptr);
    operation->Release();
    EXPECT_TRUE(capture.Contains("The AssetBundle '" + path + "' could not be loaded")) << capture.Finish();
    const EngineString file =
        EngineString("archive:/") + BundleFileNameFor("old").c_str() + "/" + BundleFileNameFor("old").c_str();
    EXPECT_FALSE(m_Manager->IsFileOpen(file));
    EXPECT_FALSE(GetArchiveRedirectHandler().IsMounted());

    // Without the checks it loads.
    AssetBundleFileLoadOperation* unchecked = LoadAssetBundleFromFileAsync(EngineString(path.c_str()), 0, 0);
    unchecked->DisableCompatibilityChecks();
    ASSERT_TRUE(RunFramesUntilDone(*unchecked));
    ASSERT_NE(Remember(unchecked->GetBundle()), nullptr);
    EXPECT_EQ(Greeting(*unchecked->GetBundle()), "Old");
    unchecked->Release();
}
