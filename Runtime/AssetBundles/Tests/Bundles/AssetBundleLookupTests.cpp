#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"

#include <algorithm>

namespace {
// Stone assets under several paths, one path stored twice; 2 references 7, which references 8.
const std::string kStoneBundle = R"({
  "name": "stones",
  "dependencies": ["shared"],
  "container": [
    {"path": "assets/textures/stone.png", "pathID": 2},
    {"path": "assets/models/stone.fbx", "pathID": 3},
    {"path": "assets/models/stone.png", "pathID": 4},
    {"path": "assets/dup.txt", "pathID": 5},
    {"path": "assets/dup.txt", "pathID": 5}
  ],
  "mainAsset": 3,
  "objects": [)" + LinkAssetJson(2, 2, 7) +
                                 "," + LinkAssetJson(3, 3) + "," + LinkAssetJson(4, 4) + "," + LinkAssetJson(5, 5) +
                                 "," + LinkAssetJson(7, 7, 8) + "," + LinkAssetJson(8, 8) + "]}";

const int kLinkAssetClassID = LinkAsset::kClassID;
} // namespace

class AssetBundleLookup : public BundleTest
{
protected:
    std::vector<int> Lookup(AssetBundle& bundle, const char* name)
    {
        std::vector<int> found;
        const AssetBundle::Range range = bundle.GetPathRange(EngineString(name));
        for (auto entry = range.first; entry != range.second; ++entry)
            found.push_back(entry->second.asset.GetInstanceID());
        return found;
    }
    std::vector<int> IDs(std::initializer_list<int64_t> pathIDs)
    {
        std::vector<int> ids;
        for (int64_t pathID : pathIDs)
            ids.push_back(BundleID(pathID));
        return ids;
    }
};

TEST_F(AssetBundleLookup, NamesFindPathsShortNamesAndFileNames)
{
    AssetBundle* bundle = WriteAndMount(kStoneBundle);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetAssetBundleName().c_str(), std::string("stones"));
    ASSERT_EQ(bundle->GetDependencies().size(), 1u);
    EXPECT_STREQ(bundle->GetDependencies()[0].c_str(), "shared");
    const struct
    {
        const char* name;
        std::vector<int64_t> pathIDs;
    } cases[] = {
        {"Assets\\Textures\\Stone.PNG", {2}},
        // Every short name "stone", in container order.
        {"stone", {3, 4, 2}},
        // The first container path whose last component is the name.
        {"stone.png", {4}},
        {"textures/stone", {}},
        {"assets/dup.txt", {5, 5}},
        {"missing", {}},
        {"missing.png", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> expected;
        for (int64_t pathID : c.pathIDs)
            expected.push_back(BundleID(pathID));
        EXPECT_EQ(Lookup(*bundle, c.name), expected) << c.name;
        EXPECT_EQ(bundle->Contains(EngineString(c.name)), !c.pathIDs.empty()) << c.name;
    }
}

// The container runs in path order, not ID order; an asset under two paths gives its first entry. New stored data
// replaces what an earlier lookup found.
TEST_F(AssetBundleLookup, AssetInfoFollowsTheFirstEntryOfEachAssetAndTheDataStoredLast)
{
    AssetBundle* bundle = WriteAndMount(kStoneBundle);
    ASSERT_NE(bundle, nullptr);
    for (int64_t pathID : {2, 3, 4, 5}) {
        const AssetInfo* info = bundle->FindAssetInfo(BundleID(pathID));
        ASSERT_NE(info, nullptr) << pathID;
        EXPECT_EQ(info->asset.GetInstanceID(), BundleID(pathID));
        const auto first = std::find_if(
            bundle->GetContainer().begin(), bundle->GetContainer().end(),
            [&](const AssetBundleEntry& entry) { return entry.second.asset.GetInstanceID() == BundleID(pathID); });
        EXPECT_EQ(info, &first->second) << pathID;
    }
    EXPECT_EQ(bundle->FindAssetInfo(BundleID(7)), nullptr);
    EXPECT_EQ(bundle->FindAssetInfo(0), nullptr);

    std::vector<AssetBundleEntry> container = {{"assets/only.txt", {0, 1, PPtr<Object>(BundleID(7))}}};
    dynamic_array<PPtr<Object>> preload;
    preload.push_back(PPtr<Object>(BundleID(7)));
    bundle->SetStoredData(std::move(container), preload);
    EXPECT_EQ(bundle->FindAssetInfo(BundleID(2)), nullptr);
    const AssetInfo* only = bundle->FindAssetInfo(BundleID(7));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->preloadSize, 1);
}

TEST_F(AssetBundleLookup, LoadingAnAssetLoadsItsPreloadRangeAndRepeatsStoredPaths)
{
    AssetBundle* bundle = WriteAndMount(kStoneBundle);
    ASSERT_NE(bundle, nullptr);
    const AssetTypeFilter filter = MakeNativeTypeFilter(kLinkAssetClassID);
    EXPECT_FALSE(IsLive(7));
    Object* stone = bundle->LoadAssetOfType(EngineString("assets/textures/stone.png"), filter);
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetInstanceID(), BundleID(2));
    // Its range holds what it references, transitively.
    EXPECT_TRUE(IsLive(7));
    EXPECT_TRUE(IsLive(8));
    EXPECT_FALSE(IsLive(4));

    std::vector<Object*> found;
    bundle->LoadAssetsOfType(EngineString("assets/dup.txt"), filter, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], found[1]);
    found.clear();
    bundle->LoadAssetsOfType(EngineString(), filter, found);
    EXPECT_EQ(found.size(), 5u);
    // Another class matches nothing.
    const int textAsset = 49;
    EXPECT_EQ(bundle->LoadAssetOfType(EngineString("stone"), MakeNativeTypeFilter(textAsset)), nullptr);

    std::vector<EngineString> names;
    bundle->GetAllAssetNames(names);
    EXPECT_EQ(names, (std::vector<EngineString>{"assets/dup.txt", "assets/models/stone.fbx", "assets/models/stone.png",
                                                "assets/textures/stone.png"}));
    std::vector<EngineString> scenes;
    bundle->GetAllScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());
    EXPECT_FALSE(bundle->IsStreamedSceneAssetBundle());
}

TEST_F(AssetBundleLookup, MainAssetLoadsWithItsRange)
{
    AssetBundle* bundle = WriteAndMount(kStoneBundle);
    ASSERT_NE(bundle, nullptr);
    Object* main = bundle->GetMainAsset();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetInstanceID(), BundleID(3));
    EXPECT_EQ(bundle->GetMainAsset(), main);
}

TEST_F(AssetBundleLookup, ANullMainAssetLoadsOnlyItsScripts)
{
    AssetBundle* bundle = WriteAndMount(R"({
      "name": "scripted",
      "mainAsset": {"pathID": 0, "preload": [8, 9]},
      "objects": [{"pathID": 8, "class": "MonoScript"}, )" +
                                        LinkAssetJson(9, 9) + "]}");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetMainAsset(), nullptr);
    EXPECT_TRUE(IsLive(8));
    EXPECT_FALSE(IsLive(9));
}

TEST_F(AssetBundleLookup, SceneBundlesListOnlyScenePaths)
{
    AssetBundle* bundle = WriteAndMount(R"({
      "name": "levels",
      "scenes": [
        {"path": "assets/scenes/level1.orbel", "file": {"objects": []}},
        {"name": "level2", "path": "assets/scenes/level2.orbel", "file": {"objects": []}}
      ]
    })");
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->IsStreamedSceneAssetBundle());
    EXPECT_EQ(m_FirstFile, "archive:/BuildPlayer-level1/BuildPlayer-level1.sharedAssets");
    std::vector<EngineString> names;
    bundle->GetAllAssetNames(names);
    EXPECT_TRUE(names.empty());
    bundle->GetAllScenePaths(names);
    EXPECT_EQ(names, (std::vector<EngineString>{"assets/scenes/level1.orbel", "assets/scenes/level2.orbel"}));
    names.clear();
    bundle->GetSceneNames(names);
    EXPECT_EQ(names, (std::vector<EngineString>{"level1", "level2"}));
}

TEST_F(AssetBundleLookup, CompatibilityFollowsTheStoredValue)
{
    AssetBundle* current = WriteAndMount(kStoneBundle);
    ASSERT_NE(current, nullptr);
    EngineString error("stale");
    EXPECT_TRUE(CheckAssetBundleRuntimeCompatibility(*current, "stones", error));
    EXPECT_EQ(error, "");

    AssetBundle* old = WriteAndMount(R"({"name": "old", "runtimeCompatibility": 0, "objects": []})", "old.bundle");
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(CheckAssetBundleRuntimeCompatibility(*old, "old", error));
    EXPECT_EQ(error, "The AssetBundle 'old' could not be loaded because it is not compatible with this newer version "
                     "of the Orbel runtime. Rebuild the AssetBundle to fix this error.");
}

TEST_F(AssetBundleLookup, APreloadRangeOutsideTheTableIsEmptyWithAnError)
{
    AssetBundle* bundle = WriteAndMount(R"({"name": "broken", "mainAsset": {"pathID": 0, "preload": [2]},
      "objects": [)" + LinkAssetJson(2, 2) +
                                        "]}");
    ASSERT_NE(bundle, nullptr);
    dynamic_array<int> ids;
    ReportCapture capture;
    bundle->AppendPreloadRange(0, 5, ids);
    bundle->AppendPreloadRange(-1, 1, ids);
    bundle->AppendPreloadRange(0x7fffffff, 2, ids);
    EXPECT_TRUE(ids.empty());
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("The AssetBundle 'broken' has a preload range (0, 5) outside its preload table of 1 entries."),
              std::string::npos);
    bundle->AppendPreloadRange(0, 1, ids);
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(AssetBundleLookup, AStoredRangeOutsideTheTableReportsOncePerLookup)
{
    // Asset 2's entry and the main asset (2) store ranges past the one-entry table that asset 3's range fills.
    AssetBundle* bundle = WriteAndMount(R"({"name": "broken", "dependencies": ["shared"],
      "container": [{"path": "assets/bad.txt", "pathID": 2, "preloadRange": [0, 99]},
                    {"path": "assets/good.txt", "pathID": 3}],
      "mainAsset": {"pathID": 2, "preloadRange": [5, 7]},
      "objects": [)" + LinkAssetJson(2, 2) +
                                        "," + LinkAssetJson(3, 3) + "]}");
    ASSERT_NE(bundle, nullptr);
    ASSERT_EQ(bundle->GetPreloadTable().size(), 1u);
    const std::string mainRange = "The AssetBundle 'broken' has a preload range (5, 7) outside its preload table";
    const std::string entryRange = "The AssetBundle 'broken' has a preload range (0, 99) outside its preload table";
    {
        ReportCapture capture;
        Object* main = bundle->GetMainAsset();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->GetInstanceID(), BundleID(2));
        EXPECT_EQ(CountOccurrences(capture.Finish(), mainRange), 1u) << capture.Finish();
    }
    const AssetTypeFilter filter = MakeNativeTypeFilter(kLinkAssetClassID);
    {
        ReportCapture capture;
        std::vector<Object*> found;
        bundle->LoadAssetsOfType(EngineString("assets/bad.txt"), filter, found);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(CountOccurrences(capture.Finish(), entryRange), 1u) << capture.Finish();
    }
    {
        ReportCapture capture;
        std::vector<Object*> found;
        bundle->LoadAssetsOfType(EngineString(), filter, found);
        EXPECT_EQ(found.size(), 2u);
        EXPECT_EQ(CountOccurrences(capture.Finish(), entryRange), 1u) << capture.Finish();
    }
}

TEST_F(AssetBundleLookup, TheWriterRefusesBadDescriptionsWithTheirReason)
{
    const struct
    {
        std::string json;
        const char* error;
    } cases[] = {
        {R"({"objects": []})", "a bundle description is an object with a \"name\""},
        {R"({"name": "x", "objects": [{"pathID": 1, "class": "LinkAsset"}]})",
         "path ID 1 is the bundle's AssetBundle object"},
        {R"({"name": "x", "container": [{"path": "Assets/A.png", "pathID": 2}], "objects": [)" + LinkAssetJson(2, 2) +
             "]}",
         "container path \"Assets/A.png\" must be lower case with \"/\" separators"},
        {R"({"name": "x", "container": [{"path": "assets/a.png", "pathID": 3}], "objects": []})",
         "container path \"assets/a.png\" names a path ID the file lacks"},
        {R"({"name": "x", "mainAsset": 4, "objects": []})", "\"mainAsset\" must name a path ID of the file"},
        {R"({"name": "x", "scenes": []})", "\"scenes\" must be a non-empty array"},
        {R"({"name": "x", "compression": "zip"})", "\"compression\" must be one of its named values"},
        {R"({"name": "x", "container": [{"path": "assets/a.png", "pathID": 2, "preloadRange": [1]}], "objects": [)" +
             LinkAssetJson(2, 2) + "]}",
         "a container entry's \"preloadRange\" is [index, size]"},
        {R"({"name": "x", "mainAsset": {"pathID": 2}, "objects": []})",
         "\"mainAsset\" as an object is { \"pathID\": number, \"preload\": [path IDs] } or { \"pathID\": number, "
         "\"preloadRange\": [index, size] }"},
        {R"({"name": "x", "layoutVersion": 2, "objects": []})",
         "\"layoutVersion\" is 1 (the first layout) or 3 (the current one)"},
        {R"({"name": "x", "layoutVersion": 1, "dependencies": ["y"], "objects": []})",
         "the first layout stores neither scenes nor dependencies"},
        // A scene is found by its path's short name, so its file is named so.
        {R"({"name": "x", "scenes": [{"name": "Level1", "path": "assets/level1.orbel", "file": {"objects": []}}]})",
         "scene \"Level1\" is named after its path: \"level1\""},
        {R"({"name": "x", "scenes": [{"path": "assets/Level1.orbel", "file": {"objects": []}}]})",
         "container path \"assets/Level1.orbel\" must be lower case with \"/\" separators"},
        {R"({"name": "x", "scenes": [{"path": "assets/.orbel", "file": {"objects": []}}]})",
         "scene path \"assets/.orbel\" has no file name"},
        {R"({"name": "x", "scenes": [{"path": "a/level1.orbel", "file": {"objects": []}},
                                     {"path": "b/level1.orbel", "file": {"objects": []}}]})",
         "two scenes are named \"level1\""},
        // Every member is the writer's own or a serialized file's: a misspelt one is refused, not ignored.
        {R"({"name": "x", "containr": [], "objects": []})", "the bundle: unknown member \"containr\""},
        {R"({"name": "x", "kind": "web", "objects": []})", "the bundle: unknown member \"kind\""},
        {R"({"name": "x", "container": [{"path": "assets/a.png", "pathID": 2, "preload": [2]}], "objects": [)" +
             LinkAssetJson(2, 2) + "]}",
         "a container entry: unknown member \"preload\""},
        {R"({"name": "x", "mainAsset": {"pathID": 2, "preload": [2], "range": 1}, "objects": [)" + LinkAssetJson(2, 2) +
             "]}",
         "\"mainAsset\": unknown member \"range\""},
        {R"({"name": "x", "scenes": [{"path": "assets/level1.orbel", "file": {"objects": []}, "flie": {}}]})",
         "a scene: unknown member \"flie\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteBundle(c.json, "bad.bundle", error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

// A bundle's "version" is its serialized file's format version (the description is a serialized file's with the
// bundle's members besides); the container keeps its own format, which the reader takes.
TEST_F(AssetBundleLookup, TheDescribedVersionIsTheSerializedFilesNotTheContainers)
{
    for (int version : {9, 14}) {
        SCOPED_TRACE(version);
        const std::string name = "v" + std::to_string(version);
        AssetBundle* bundle = WriteAndMount(R"({"name": ")" + name + R"(", "version": )" + std::to_string(version) +
                                                R"(, "container": [{"path": "assets/a.asset", "pathID": 2}],
                                                "objects": [)" + LinkAssetJson(2, 5) + "]}",
                                            name + ".bundle");
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(m_Readers.back()->GetHeader().formatVersion, kArchiveFormatVersion);
        EXPECT_EQ(Lookup(*bundle, "assets/a.asset"), IDs({2}));
    }
}
