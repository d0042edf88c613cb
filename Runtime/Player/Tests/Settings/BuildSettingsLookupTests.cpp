#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

namespace {
Hash128 HashWithByte(size_t index, uint8_t value)
{
    Hash128 hash;
    hash.hashData.bytes[index] = value;
    return hash;
}
} // namespace

class BuildSettingsLookupTest : public PlayerObjectTest
{
protected:
    BuildSettings* MakeBuild()
    {
        BuildSettings* build = Produce<BuildSettings>();
        build->scenes.push_back({"Assets/Main.ext"});
        build->scenes.push_back({"Assets/Sub/Main.ext"});
        build->scenes.push_back({"Top.v1.ext"});
        build->AwakeAfterLoad(2);
        return build;
    }
};

TEST_F(BuildSettingsLookupTest, ScenesAreFoundByBareNameOrShortPath)
{
    BuildSettings* build = MakeBuild();
    const struct
    {
        const char* name;
        int index;
    } cases[] = {
        {"main", 0},     {"MAIN", 0},       {"Sub/Main", 1}, {"sub/main", 1},     {"Assets/Sub/Main", -1},
        {"Main.ext", -1}, {"Top.v1", 2},    {"Sub", -1},     {"Assets/Main", -1}, {"Other", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build->GetSceneIndexByName(c.name), c.index) << c.name;
    EXPECT_EQ(build->GetLevelName(1), "level1");
    EXPECT_EQ(build->GetLevelName(3), "");
    EXPECT_EQ(build->GetLevelName(-1), "");

    // The scene manager resolves names through the settings once they are awake.
    SceneToLoad scene;
    ASSERT_TRUE(FindSceneToLoad("Sub/Main", -1, scene));
    EXPECT_EQ(scene.buildIndex, 1);
    EXPECT_EQ(scene.scenePath, "Assets/Sub/Main.ext");
    EXPECT_EQ(scene.levelFilePath, "level1");
    EXPECT_EQ(scene.sharedAssetsPath, "sharedassets1.assets");
    DeleteObjectKeepFileRecord(build);
    EXPECT_EQ(GetBuildSettingsQuery(), nullptr);
}

TEST_F(BuildSettingsLookupTest, HashesAreFoundInUnsortedStoredMaps)
{
    BuildSettings* build = Produce<BuildSettings>();
    EXPECT_EQ(build->GetRuntimeClassHash(1), Hash128()) << "an empty map";
    for (int32_t classID : {114, -5, 1, 28}) {
        HashMapEntry<int32_t> entry;
        entry.first = classID;
        entry.second = HashWithByte(0, static_cast<uint8_t>(classID));
        build->runtimeClassHashes.entries.push_back(entry);
    }
    // Keys order as two little-endian 64-bit halves: byte 8 outweighs byte 0 of the second half only.
    for (auto [keyByte, value] : {std::pair<size_t, uint8_t>{8, 1}, {7, 2}, {0, 3}}) {
        HashMapEntry<Hash128> entry;
        entry.first = HashWithByte(keyByte, 1);
        entry.second = HashWithByte(15, value);
        build->scriptHashes.entries.push_back(entry);
    }
    build->AwakeAfterLoad(2);
    for (int32_t classID : {114, -5, 1, 28})
        EXPECT_EQ(build->GetRuntimeClassHash(classID), HashWithByte(0, static_cast<uint8_t>(classID))) << classID;
    EXPECT_EQ(build->GetRuntimeClassHash(2), Hash128());
    EXPECT_EQ(build->GetScriptHash(HashWithByte(8, 1)), HashWithByte(15, 1));
    EXPECT_EQ(build->GetScriptHash(HashWithByte(7, 1)), HashWithByte(15, 2));
    EXPECT_EQ(build->GetScriptHash(HashWithByte(0, 1)), HashWithByte(15, 3));
    EXPECT_EQ(build->GetScriptHash(HashWithByte(1, 1)), Hash128());
}
