#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/Tests/Support/TerrainFixture.h"

#include <cstring>

namespace terrain_data_tests {

class TerrainDataTest : public TerrainTest
{
};

// ---- Users ----

TEST_F(TerrainDataTest, UsersStaySortedWithoutDuplicatesAndRemovingAnAbsentOneChangesNothing)
{
    TerrainData* data = MakeTerrainData();
    GameObject* a = Produce<GameObject>();
    GameObject* b = Produce<GameObject>();
    GameObject* c = Produce<GameObject>();
    for (GameObject* user : std::initializer_list<GameObject*>{c, a, b, a, nullptr})
        data->AddUser(user);
    std::vector<int> expected = {0, a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<int>(data->GetUsers().begin(), data->GetUsers().end()), expected);
    EXPECT_TRUE(data->RemoveUser(b));
    EXPECT_FALSE(data->RemoveUser(b));
    EXPECT_FALSE(data->HasUser(b));
    EXPECT_TRUE(data->HasUser(nullptr));
    EXPECT_EQ(data->GetUsers().size(), 3u);
}

TEST_F(TerrainDataTest, NotificationsReachEveryUserAndSkipWhatIsGone)
{
    TerrainData* data = MakeTerrainData();
    data->NotifyUsers(1); // nobody listens: nothing happens
    TestTerrainUser* first = MakeUser(*data);
    TestTerrainUser* second = MakeUser(*data);
    GameObject* gone = Produce<GameObject>();
    data->AddUser(gone);
    DeleteObject(gone);
    data->NotifyUsers(16);
    data->NotifyTreeInstanceChanged(3);
    EXPECT_EQ(first->received, (std::vector<std::string>{"16 1089", "2 1089"}));
    EXPECT_EQ(second->received, first->received);
    EXPECT_EQ(data->GetUsers().size(), 3u) << "a lost user stays listed";
}

TEST_F(TerrainDataTest, DeletionShowsEveryUserTheFlagWhileTheDataIsIntact)
{
    TerrainData* data = MakeTerrainData();
    TestTerrainUser* first = MakeUser(*data);
    TestTerrainUser* second = MakeUser(*data);
    DeleteObject(data);
    EXPECT_EQ(first->received, std::vector<std::string>{"256 1089"});
    EXPECT_EQ(second->received, std::vector<std::string>{"256 1089"});
}

TEST_F(TerrainDataTest, TheFinalCleanUpDestroysEveryTerrainDataBeforeTheObjects)
{
    TerrainData::InitializeClass();
    TerrainData* data = MakeTerrainData();
    TestTerrainUser* user = MakeUser(*data);
    const int id = data->GetInstanceID();
    EngineEventCallbacks::Get().beforeCleanupObjects.Invoke();
    TerrainData::CleanupClass();
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    EXPECT_EQ(user->received, std::vector<std::string>{"256 1089"});
}

// ---- Stored form ----

class TerrainDataStoredFormTest : public TerrainDataTest
{
protected:
    // A script-made asset with one of each record.
    TerrainData* MakeStored()
    {
        TerrainData* data = MakeTerrainData();
        const float peak = 0.5f;
        data->GetHeightmap().SetHeights(16, 16, 1, 1, &peak, false);
        data->GetHeightmap().SetSize(Vector3f(32.0f, 8.0f, 32.0f));
        SplatPrototype splat;
        splat.smoothness = 0.25f;
        data->GetSplatDatabase().m_Splats.push_back(splat);
        DetailPrototype detail;
        detail.prototype = Produce<GameObject>();
        detail.usePrototypeMesh = 0;
        data->GetDetailDatabase().m_DetailPrototypes.push_back(detail);
        DetailPatch patch;
        patch.layerIndices.resize_initialized(3, uint8_t(0));
        const size_t samples = size_t(data->GetDetailDatabase().m_PatchSamples);
        patch.numberOfObjects.resize_initialized(3 * samples * samples, uint8_t(1));
        data->GetDetailDatabase().m_Patches.push_back(patch);
        TreeInstance tree;
        tree.color = PackedColor32::FromWord(0x80FF0102u);
        tree.lightmapColor = PackedColor32::FromWord(0xDEADBEEFu);
        data->GetTreeDatabase().m_TreeInstances.push_back(tree);
        return data;
    }

    TerrainData* ReadBack(TerrainData& original, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(WriteObjectToBuffer(original, bytes, flags));
        TerrainData* read = Produce<TerrainData>();
        EXPECT_TRUE(flags ? ReadSwappedObjectFromBuffer(*read, bytes) : ReadObjectFromBuffer(*read, bytes));
        return read;
    }

    static std::vector<std::string> ChildNames(TypeTreeIterator node)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            names.push_back(std::string(child.Type()) + " " + child.Name());
        return names;
    }
};

TEST_F(TerrainDataStoredFormTest, AScriptMadeAssetWritesItsSamplesThenTwoPadBytesInBothByteOrders)
{
    TerrainData* data = MakeTerrainData();
    for (const uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*data, bytes, flags));
        const auto word = [&](size_t at) {
            uint32_t value;
            std::memcpy(&value, bytes.data() + at, 4);
            return flags ? __builtin_bswap32(value) : value;
        };
        // The empty name; the splat database (two counts, three ints, two bools and their padding); the detail
        // database (five counts and ints, the tint, three floats, three counts).
        const size_t heights = 4 + (2 * 4 + 3 * 4 + 4) + (5 * 4 + 16 + 3 * 4 + 3 * 4);
        ASSERT_EQ(word(heights), 1089u);
        const size_t afterSamples = heights + 4 + 1089 * 2;
        EXPECT_EQ(bytes[afterSamples], 0);
        EXPECT_EQ(bytes[afterSamples + 1], 0);
        EXPECT_EQ(word(afterSamples + 2), 5u) << "the error table's count";
        EXPECT_EQ(bytes.size(), afterSamples + 2 + 4 + 5 * 4 + 4 + 10 * 4 + 4 * 4 + 12);
        EXPECT_EQ(word(bytes.size() - 12 - 4), 1u) << "the levels, after the thickness";
        EXPECT_EQ(word(bytes.size() - 12 - 8), 0x3F800000u) << "thickness 1";
    }
}

TEST_F(TerrainDataStoredFormTest, FieldsFollowTheStoredOrderAndNames)
{
    TerrainData* data = MakeTerrainData();
    TypeTree tree;
    GenerateTypeTree(*data, tree);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "TerrainData");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"string m_Name", "SplatDatabase m_SplatDatabase",
                                                          "DetailDatabase m_DetailDatabase", "Heightmap m_Heightmap"}));
    EXPECT_EQ(ChildNames(root.FindChildByPath("m_SplatDatabase")),
              (std::vector<std::string>{"vector m_Splats", "vector m_AlphaTextures", "int m_AlphamapResolution",
                                        "int m_BaseMapResolution", "int m_ColorSpace",
                                        "bool m_MaterialRequiresMetallic", "bool m_MaterialRequiresSmoothness"}));
    EXPECT_EQ(ChildNames(root.FindChildByPath("m_SplatDatabase.m_Splats.Array.data")),
              (std::vector<std::string>{"PPtr<Texture2D> texture", "PPtr<Texture2D> normalMap", "Vector2f tileSize",
                                        "Vector2f tileOffset", "Vector4f specularMetallic", "float smoothness"}));
    const TypeTreeIterator detail = root.FindChildByPath("m_DetailDatabase");
    EXPECT_EQ(detail.Node().m_Version, 2);
    EXPECT_EQ(ChildNames(detail),
              (std::vector<std::string>{"vector m_Patches", "vector m_DetailPrototypes", "int m_PatchCount",
                                        "int m_PatchSamples", "vector m_RandomRotations", "ColorRGBA WavingGrassTint",
                                        "float m_WavingGrassStrength", "float m_WavingGrassAmount",
                                        "float m_WavingGrassSpeed", "vector m_TreeInstances", "vector m_TreePrototypes",
                                        "vector m_PreloadTextureAtlasData"}));
    EXPECT_EQ(ChildNames(detail.FindChildByPath("m_Patches.Array.data")),
              (std::vector<std::string>{"AABB bounds", "vector layerIndices", "vector numberOfObjects"}));
    const TypeTreeIterator prototype = detail.FindChildByPath("m_DetailPrototypes.Array.data");
    EXPECT_EQ(prototype.Node().m_Version, 2);
    EXPECT_EQ(
        ChildNames(prototype),
        (std::vector<std::string>{"PPtr<GameObject> prototype", "PPtr<Texture2D> prototypeTexture", "float minWidth",
                                  "float maxWidth", "float minHeight", "float maxHeight", "float noiseSpread",
                                  "float bendFactor", "ColorRGBA healthyColor", "ColorRGBA dryColor",
                                  "float lightmapFactor", "int renderMode", "int usePrototypeMesh"}));
    EXPECT_EQ(ChildNames(detail.FindChildByPath("m_TreeInstances.Array.data")),
              (std::vector<std::string>{"Vector3f position", "float widthScale", "float heightScale", "float rotation",
                                        "ColorRGBA color", "ColorRGBA lightmapColor", "int index"}));
    EXPECT_EQ(ChildNames(detail.FindChildByPath("m_TreeInstances.Array.data.color")),
              std::vector<std::string>{"unsigned int rgba"});
    EXPECT_EQ(ChildNames(detail.FindChildByPath("m_TreePrototypes.Array.data")),
              (std::vector<std::string>{"PPtr<GameObject> prefab", "float bendFactor"}));
    const TypeTreeIterator heightmap = root.FindChildByPath("m_Heightmap");
    EXPECT_EQ(ChildNames(heightmap),
              (std::vector<std::string>{"vector m_Heights", "vector m_PrecomputedError", "vector m_MinMaxPatchHeights",
                                        "int m_Width", "int m_Height", "float m_Thickness", "int m_Levels",
                                        "Vector3f m_Scale"}));
    EXPECT_NE(heightmap.FindChildByPath("m_Heights").Node().m_MetaFlag & kAlignBytesFlag, 0u);
    EXPECT_NE(root.FindChildByPath("m_SplatDatabase.m_MaterialRequiresSmoothness").Node().m_MetaFlag & kAlignBytesFlag,
              0u);
}

TEST_F(TerrainDataStoredFormTest, EveryRecordRoundTripsInBothByteOrdersAndTreeColoursBitForBit)
{
    TerrainData* original = MakeStored();
    for (const uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        TerrainData* read = ReadBack(*original, flags);
        const Heightmap& heightmap = read->GetHeightmap();
        EXPECT_EQ(heightmap.GetWidth(), 33);
        EXPECT_EQ(heightmap.GetRawHeights()[16 * 33 + 16], 16383);
        EXPECT_EQ(heightmap.GetScale().y, 8.0f);
        ASSERT_EQ(read->GetSplatDatabase().m_Splats.size(), 1u);
        EXPECT_EQ(read->GetSplatDatabase().m_Splats[0].smoothness, 0.25f);
        ASSERT_EQ(read->GetDetailDatabase().m_DetailPrototypes.size(), 1u);
        EXPECT_EQ(read->GetDetailDatabase().m_DetailPrototypes[0].prototype.GetInstanceID(),
                  original->GetDetailDatabase().m_DetailPrototypes[0].prototype.GetInstanceID());
        ASSERT_EQ(read->GetDetailDatabase().m_Patches.size(), 1u);
        EXPECT_EQ(read->GetDetailDatabase().m_Patches[0].layerIndices.size(), 3u);
        ASSERT_EQ(read->GetTreeDatabase().m_TreeInstances.size(), 1u);
        EXPECT_EQ(read->GetTreeDatabase().m_TreeInstances[0].color.ToWord(), 0x80FF0102u) << flags;
        EXPECT_EQ(read->GetTreeDatabase().m_TreeInstances[0].lightmapColor.ToWord(), 0xDEADBEEFu) << flags;
        EXPECT_FALSE(read->GetTreeDatabase().needsScaleUpgrade);
    }
}

TEST_F(TerrainDataStoredFormTest, OlderDetailLayoutsAreUpgraded)
{
    TerrainData* original = MakeStored();
    TerrainData* withoutPrototype = MakeStored();
    withoutPrototype->GetDetailDatabase().m_DetailPrototypes[0].prototype = nullptr;
    withoutPrototype->GetDetailDatabase().m_DetailPrototypes[0].usePrototypeMesh = 1;
    for (const auto& [data, expected] : {std::pair{original, 1}, std::pair{withoutPrototype, 0}}) {
        TypeTree tree;
        GenerateTypeTree(*data, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*data, bytes));
        TypeTreeIterator root(&tree, 0);
        tree.Nodes()[root.FindChildByPath("m_DetailDatabase.m_DetailPrototypes.Array.data").Index()].m_Version = 1;
        tree.Nodes()[root.FindChildByPath("m_DetailDatabase").Index()].m_Version = 1;
        TerrainData* read = Produce<TerrainData>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes));
        EXPECT_EQ(read->GetDetailDatabase().m_DetailPrototypes[0].usePrototypeMesh, expected);
        EXPECT_TRUE(read->GetTreeDatabase().needsScaleUpgrade);
    }
}

TEST_F(TerrainDataStoredFormTest, RightSizedTablesAreKeptAndWrongSizedOnesRecomputed)
{
    TerrainData* original = MakeStored();
    // Marked tables: kept as loaded when their sizes are right.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, bytes));
    const size_t errorsAt = bytes.size() - (12 + 4 * 4 + 4 + 10 * 4 + 5 * 4);
    const float marker = 1234.5f;
    std::memcpy(bytes.data() + errorsAt, &marker, 4);
    TerrainData* kept = Produce<TerrainData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*kept, bytes));
    kept->CheckConsistency();
    EXPECT_EQ(kept->GetHeightmap().GetPrecomputedErrors()[0], marker);

    // One error fewer: both tables are computed again from the samples.
    TerrainData* cut = MakeStored();
    const_cast<dynamic_array<float>&>(cut->GetHeightmap().GetPrecomputedErrors()).pop_back();
    TerrainData* recomputed = ReadBack(*cut, 0);
    recomputed->CheckConsistency();
    EXPECT_EQ(recomputed->GetHeightmap().GetPrecomputedErrors().size(), 5u);
    EXPECT_EQ(std::memcmp(recomputed->GetHeightmap().GetPrecomputedErrors().data(),
                          original->GetHeightmap().GetPrecomputedErrors().data(), 5 * sizeof(float)),
              0);
    EXPECT_EQ(std::memcmp(recomputed->GetHeightmap().GetMinMaxPatchHeights().data(),
                          original->GetHeightmap().GetMinMaxPatchHeights().data(), 10 * sizeof(float)),
              0);
}

TEST_F(TerrainDataStoredFormTest, ImpossibleLevelsAreRefusedWithAFlatHeightmapAndShortSamplesReplaced)
{
    TerrainData* original = MakeStored();
    original->SetName("Hill");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, bytes));
    const size_t levelsAt = bytes.size() - 12 - 4;
    for (const int32_t levels : {30, 12, -1}) {
        std::memcpy(bytes.data() + levelsAt, &levels, 4);
        TerrainData* read = Produce<TerrainData>();
        ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes));
        ReportCapture capture;
        read->CheckConsistency();
        EXPECT_TRUE(capture.Contains("Terrain data 'Hill' has " + std::to_string(levels) + " heightmap levels"))
            << capture.Finish();
        EXPECT_EQ(read->GetHeightmap().GetWidth(), 33);
        EXPECT_EQ(read->GetHeightmap().GetLevels(), 1);
        EXPECT_EQ(read->GetHeightmap().GetRawHeights().size(), 1089u);
        EXPECT_EQ(read->GetHeightmap().GetRawHeights()[16 * 33 + 16], 0);
        EXPECT_EQ(read->GetHeightmap().GetPrecomputedErrors().size(), 5u);
    }
    // Levels 2 with the samples of levels 1: the samples are replaced by zeros of the right count.
    const int32_t two = 2;
    std::memcpy(bytes.data() + levelsAt, &two, 4);
    TerrainData* grown = Produce<TerrainData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*grown, bytes));
    grown->CheckConsistency();
    EXPECT_EQ(grown->GetHeightmap().GetWidth(), 65);
    EXPECT_EQ(grown->GetHeightmap().GetRawHeights().size(), size_t(65 * 65));
    EXPECT_EQ(grown->GetHeightmap().GetPrecomputedErrors().size(), 21u);
}

TEST_F(TerrainDataStoredFormTest, DetailPatchesWhoseArraysDisagreeAreEmptiedAtLoad)
{
    TerrainData* original = MakeStored();
    DetailPatch& patch = original->GetDetailDatabase().m_Patches[0];
    DetailPatch good = patch;
    patch.numberOfObjects.pop_back();
    original->GetDetailDatabase().m_Patches.push_back(good);
    TerrainData* read = ReadBack(*original, 0);
    read->AwakeAfterLoadInBackground();
    ASSERT_EQ(read->GetDetailDatabase().m_Patches.size(), 2u);
    EXPECT_TRUE(read->GetDetailDatabase().m_Patches[0].layerIndices.empty());
    EXPECT_TRUE(read->GetDetailDatabase().m_Patches[0].numberOfObjects.empty());
    EXPECT_EQ(read->GetDetailDatabase().m_Patches[1].layerIndices.size(), 3u);
}

TEST_F(TerrainDataStoredFormTest, AZeroHeightScaleStoresZeroBounds)
{
    TerrainData* data = MakeStored();
    data->GetHeightmap().SetSize(Vector3f(32.0f, 0.0f, 32.0f));
    for (float bound : data->GetHeightmap().GetMinMaxPatchHeights())
        ASSERT_EQ(bound, 0.0f);
}

} // namespace terrain_data_tests
