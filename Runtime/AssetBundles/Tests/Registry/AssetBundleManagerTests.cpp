#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"
#include "Runtime/Objects/SceneManager.h"

namespace {
std::string SceneBundle(const char* name, std::initializer_list<const char*> scenes)
{
    std::string json = std::string("{\"name\": \"") + name + "\", \"scenes\": [";
    const char* separator = "";
    for (const char* scene : scenes) {
        json += std::string(separator) + "{\"name\": \"" + scene + "\", \"path\": \"assets/" + scene +
                ".orbel\", \"file\": {\"objects\": []}}";
        separator = ", ";
    }
    return json + "]}";
}

// A bundle whose asset 2 references asset 2 of the other bundle: each depends on the other.
std::string CrossBundle(const char* name, const char* other)
{
    const std::string otherFile = BundleFileNameFor(other);
    return std::string("{\"name\": \"") + name + "\", \"dependencies\": [\"" + other +
           "\"], \"externals\": [{\"path\": \"archive:/" + otherFile + "/" + otherFile +
           "\", \"guid\": [0, 0, 0, 0], \"type\": 0}], \"container\": [{\"path\": \"assets/" + name +
           ".txt\", \"pathID\": 2}], \"objects\": [{\"pathID\": 2, \"class\": \"LinkAsset\", \"fields\": "
           "{\"m_Target\": {\"m_FileID\": 1, \"m_PathID\": 2}}}]}";
}
} // namespace

class AssetBundleManagerTest : public BundleTest
{
};

TEST_F(AssetBundleManagerTest, AClashingSceneKeepsTheFirstBundleAndWarnsOnce)
{
    AssetBundle* first = WriteAndMount(SceneBundle("one", {"s"}), "one.bundle");
    AssetBundle* second = WriteAndMount(SceneBundle("two", {"t", "s"}), "two.bundle");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.Register(*first);
    ReportCapture capture;
    manager.Register(*second);
    const std::string& text = capture.Finish();
    const std::string warning = "Level 's' is already registered with another AssetBundle";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("Level 't'"), std::string::npos);

    EXPECT_EQ(manager.GetLevelPath(EngineString("s")), "archive:/BuildPlayer-s/BuildPlayer-s");
    EXPECT_EQ(manager.GetLevelPath(EngineString("t")), "archive:/BuildPlayer-t/BuildPlayer-t");
    EXPECT_EQ(manager.GetLevelPath(EngineString("u")), "");
    EXPECT_EQ(manager.FindBundleByName("two"), second);
    // The scene's file is there to be opened.
    EXPECT_TRUE(m_Manager->IsStreamFile(manager.GetLevelPath(EngineString("s"))));
    // The scene manager asks through the seam the program installs.
    SceneManager::SetAssetBundleScenePathSource(
        [](const EngineString& name) { return GetAssetBundleManager().GetLevelPath(name); });
    EXPECT_TRUE(SceneManager::IsSceneInLoadedAssetBundle(EngineString("t")));
    EXPECT_FALSE(SceneManager::IsSceneInLoadedAssetBundle(EngineString("u")));
    SceneManager::SetAssetBundleScenePathSource(nullptr);
    EXPECT_FALSE(SceneManager::IsSceneInLoadedAssetBundle(EngineString("t")));

    // Dropping the second leaves the first's scene alone.
    manager.Unregister(*second);
    EXPECT_EQ(manager.GetLevelPath(EngineString("s")), "archive:/BuildPlayer-s/BuildPlayer-s");
    EXPECT_EQ(manager.GetLevelPath(EngineString("t")), "");
    EXPECT_EQ(manager.FindBundleByName("two"), nullptr);
    manager.Unregister(*first);
    EXPECT_EQ(manager.GetLevelPath(EngineString("s")), "");
    // A bundle without storage has no level path.
    manager.Register(*first);
    first->SetArchiveStorage(nullptr);
    EXPECT_EQ(manager.GetLevelPath(EngineString("s")), "");
}

TEST_F(AssetBundleManagerTest, ASceneInAFolderHasItsFileInTheArchive)
{
    AssetBundle* bundle = WriteAndMount(R"({"name": "levels", "scenes": [
      {"path": "assets/scenes/level1.orbel", "file": {"objects": []}},
      {"name": "level2", "path": "assets/scenes/level2.unity", "file": {"objects": []}}]})");
    ASSERT_NE(bundle, nullptr);
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.Register(*bundle);
    const EngineString path = manager.GetLevelPath(EngineString("level2"));
    EXPECT_EQ(path, "archive:/BuildPlayer-level1/BuildPlayer-level2");
    EXPECT_TRUE(m_Manager->IsStreamFile(path)) << path.c_str();
    EXPECT_TRUE(m_Manager->IsStreamFile(manager.GetLevelPath(EngineString("level1"))));
    manager.Unregister(*bundle);
}

TEST_F(AssetBundleManagerTest, RangesThatEachSpanTheTableLoadEachObjectOnce)
{
    constexpr int kRing = 40;
    AssetBundle* ring = WriteAndMount(RingBundleJson("ring", kRing, R"(["elsewhere"])"));
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->GetPreloadTable().size(), size_t(kRing * kRing));
    std::vector<int> expected;
    for (int index = 0; index < kRing; ++index)
        expected.push_back(BundleID(index + 2));
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.Register(*ring);

    // Every entry's range, through the bundle's dependency walk: each object once, in path order.
    dynamic_array<int> ids;
    for (const PPtr<Object>& object : ring->GetPreloadTable())
        ids.push_back(object.GetInstanceID());
    manager.BuildLoadList(ring, ring->GetDependencies(), false, ids);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), expected);

    std::vector<Object*> found;
    ring->LoadAssetsOfType(EngineString(), MakeNativeTypeFilter(LinkAsset::kClassID), found);
    ASSERT_EQ(found.size(), size_t(kRing));
    for (int index = 0; index < kRing; ++index)
        EXPECT_TRUE(IsLive(index + 2)) << index;
    manager.Unregister(*ring);
}

TEST_F(AssetBundleManagerTest, LoadListsPutScriptsFirstThenFileAndPathOrder)
{
    AssetBundle* a = WriteAndMount(R"({"name": "a", "objects": [)" + LinkAssetJson(5, 5) + "," + LinkAssetJson(3, 3) +
                                       R"(, {"pathID": 9, "class": "MonoScript"}]})",
                                   "a.bundle");
    ASSERT_NE(a, nullptr);
    const int a3 = BundleID(3), a5 = BundleID(5), a9 = BundleID(9);
    AssetBundle* b = WriteAndMount(R"({"name": "b", "objects": [)" + LinkAssetJson(2, 2) + "]}", "b.bundle");
    ASSERT_NE(b, nullptr);
    const int b2 = BundleID(2);
    AssetBundleManager& manager = GetAssetBundleManager();

    dynamic_array<int> ids;
    for (int id : {b2, a5, a9, a3})
        ids.push_back(id);
    manager.BuildLoadList(nullptr, {}, false, ids);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{a9, a3, a5, b2}));
    manager.BuildLoadList(nullptr, {}, true, ids);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{a9}));
    ids.clear();
    manager.BuildLoadList(nullptr, {}, true, ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(AssetBundleManagerTest, DependencyCyclesBetweenBundlesEnd)
{
    AssetBundle* a = WriteAndMount(CrossBundle("a", "b"), "a.bundle");
    ASSERT_NE(a, nullptr);
    const int a2 = BundleID(2);
    AssetBundle* b = WriteAndMount(CrossBundle("b", "a"), "b.bundle");
    ASSERT_NE(b, nullptr);
    const int b2 = BundleID(2);
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.Register(*a);
    manager.Register(*b);

    dynamic_array<int> preload;
    EXPECT_EQ(manager.FindBundleContaining(b2, a, a->GetDependencies(), preload), b);
    EXPECT_EQ(std::vector<int>(preload.begin(), preload.end()), (std::vector<int>{b2, a2}));

    dynamic_array<int> ids;
    ids.push_back(a2);
    manager.BuildLoadList(a, a->GetDependencies(), false, ids);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{a2, b2}));
    EXPECT_EQ(GetAssetBundleFromInstanceID(a->GetInstanceID()), a);
    EXPECT_EQ(GetAssetBundleFromInstanceID(a2), nullptr);
}
