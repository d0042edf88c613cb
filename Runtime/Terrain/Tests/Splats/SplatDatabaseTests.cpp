#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/Tests/Support/TerrainFixture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace splat_database_tests {

class SplatDatabaseTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        SetGfxDevice(&m_Device);
    }

    void TearDown() override
    {
        SetColorSpaceSources(ColorSpaceSources());
        DeleteAllObjects();
        SetGfxDevice(nullptr);
        TerrainTest::TearDown();
    }

    // A terrain of 16 x 16 world units with small maps, so that one base-map texel covers one alphamap texel.
    TerrainData* MakeData(int alphamap = 16, int baseMap = 16)
    {
        TerrainData* data = MakeTerrainData();
        data->GetHeightmap().SetSize(Vector3f(16.0f, 8.0f, 16.0f));
        data->GetSplatDatabase().SetAlphamapResolution(alphamap);
        data->GetSplatDatabase().SetBaseMapResolution(baseMap);
        return data;
    }

    // A texture of one colour per mip level (the last colour repeats for the remaining levels).
    Texture2D* MakeTexture(int width, int height, int format, std::vector<PackedColor32> levels, bool mips = false)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kMipmapMask : 0));
        for (int mip = 0; mip < texture->GetMipmapCount(); ++mip) {
            const int w = std::max(1, width >> mip), h = std::max(1, height >> mip);
            std::vector<PackedColor32> pixels(size_t(w) * size_t(h), levels[std::min<size_t>(mip, levels.size() - 1)]);
            EXPECT_TRUE(texture->SetPixels32Block(0, 0, w, h, mip, pixels.data()));
        }
        return texture;
    }

    static SplatPrototype Layer(Texture2D* texture, float tile = 16.0f)
    {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(texture ? texture->GetInstanceID() : 0);
        layer.tileSize = Vector2f(tile, tile);
        return layer;
    }

    static void SetLayers(TerrainData& data, std::vector<SplatPrototype> layers)
    {
        dynamic_array<SplatPrototype> list(kMemTempAlloc);
        list.assign(layers.data(), layers.data() + layers.size());
        data.GetSplatDatabase().SetSplatPrototypes(list);
    }

    // Writes the same byte weights into every texel of alphamap 0.
    static void SetWeights(TerrainData& data, PackedColor32 weights)
    {
        Texture2D* alphamap = data.GetSplatDatabase().GetAlphaTexture(0);
        ASSERT_NE(alphamap, nullptr);
        const int side = alphamap->GetDataWidth();
        std::vector<PackedColor32> pixels(size_t(side) * size_t(side), weights);
        ASSERT_TRUE(alphamap->SetPixels32Block(0, 0, side, side, 0, pixels.data()));
    }

    static PackedColor32 Texel(Texture2D* texture, int x = 0, int y = 0)
    {
        PackedColor32 pixel;
        EXPECT_NE(texture, nullptr);
        if (texture) {
            EXPECT_TRUE(texture->GetPixels32Block(x, y, 1, 1, 0, &pixel));
        }
        return pixel;
    }

    static std::vector<float> Weights(TerrainData& data, int x, int y)
    {
        std::vector<float> out(size_t(data.GetSplatDatabase().GetAlphamapLayers()));
        data.GetSplatDatabase().GetAlphamaps(x, y, 1, 1, out.data());
        return out;
    }

    RecordingGfxDevice m_Device;
};

std::vector<int> Rgba(const PackedColor32& c)
{
    return {c.r, c.g, c.b, c.a};
}

#define EXPECT_COLOR(actual, R, G, B, A) EXPECT_EQ(Rgba(actual), (std::vector<int>{R, G, B, A}))

// ---- Layers and alphamaps ----

TEST_F(SplatDatabaseTest, AlphamapsFollowTheLayersFourToATexture)
{
    TerrainData* data = MakeData();
    SplatDatabase& splats = data->GetSplatDatabase();
    Texture2D* grass = MakeTexture(4, 4, kTexFormatRGBA32, {PackedColor32(0, 255, 0, 255)});
    SetLayers(*data, {Layer(grass), Layer(grass), Layer(grass), Layer(grass), Layer(grass)});

    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    EXPECT_STREQ(splats.GetAlphaTexture(0)->GetName(), "SplatAlpha 0");
    EXPECT_STREQ(splats.GetAlphaTexture(1)->GetName(), "SplatAlpha 1");
    EXPECT_EQ(splats.GetAlphaTexture(1)->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(splats.GetAlphaTexture(1)->GetWrapMode(), kTexWrapClamp);
    EXPECT_EQ(splats.GetAlphaTexture(2), nullptr) << "past the list";
    EXPECT_EQ(splats.GetAlphaTexture(-1), nullptr);
    EXPECT_EQ(Weights(*data, 3, 5), (std::vector<float>{1, 0, 0, 0, 0})) << "fresh layers: layer 0 everywhere";

    // Layer 4 is the second texture's red.
    std::vector<float> weights = {0, 0, 0, 0, 1};
    splats.SetAlphamaps(2, 3, 1, 1, weights.data());
    EXPECT_COLOR(Texel(splats.GetAlphaTexture(1), 2, 3), 255, 0, 0, 0);
    EXPECT_COLOR(Texel(splats.GetAlphaTexture(0), 2, 3), 0, 0, 0, 0);
    EXPECT_EQ(Weights(*data, 2, 3), weights);
    EXPECT_TRUE(splats.IsBasemapDirty()) << "an edit leaves regeneration to the next cull";

    // Resizing resets every weight to layer 0.
    splats.SetAlphamapResolution(32);
    EXPECT_EQ(splats.GetAlphaTexture(1)->GetDataWidth(), 32);
    EXPECT_EQ(Weights(*data, 2, 3), (std::vector<float>{1, 0, 0, 0, 0}));

    // Back to four layers: the second texture goes.
    const int second = splats.GetAlphaTexture(1)->GetInstanceID();
    SetLayers(*data, {Layer(grass), Layer(grass), Layer(grass), Layer(grass)});
    EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
    EXPECT_EQ(FindObjectInInstanceIDMap(second), nullptr);
}

TEST_F(SplatDatabaseTest, TheRepairMendsAShortOrBrokenListAndMarksTheBaseMapDirty)
{
    TerrainData* data = MakeData();
    SplatDatabase& splats = data->GetSplatDatabase();
    Texture2D* kept = MakeTexture(16, 16, kTexFormatARGB32, {PackedColor32(0, 255, 0, 0)});
    for (int i = 0; i < 9; ++i)
        splats.m_Splats.push_back(Layer(nullptr));
    splats.m_AlphaTextures.push_back(PPtr<Texture2D>(kept->GetInstanceID()));
    splats.m_AlphaTextures.push_back(PPtr<Texture2D>(123456)); // names nothing
    splats.SetBasemapDirty(false);
    splats.RepairAlphaTextures();
    ASSERT_EQ(splats.GetAlphaTextureCount(), 3);
    EXPECT_EQ(splats.GetAlphaTexture(0), kept);
    for (int i : {1, 2}) {
        ASSERT_NE(splats.GetAlphaTexture(i), nullptr);
        EXPECT_COLOR(Texel(splats.GetAlphaTexture(i)), 0, 0, 0, 0);
    }
    EXPECT_TRUE(splats.IsBasemapDirty());
}

// ---- Generated maps ----

TEST_F(SplatDatabaseTest, TheMetallicMapIsAQuarterOfTheBaseMapAtMostTheAlphamap)
{
    struct Case
    {
        int baseMap, alphamap, metallic;
    };
    for (const Case& c : {Case{512, 1024, 128}, Case{16, 2, 2}, Case{64, 512, 16}}) {
        SCOPED_TRACE(c.baseMap);
        TerrainData* data = MakeData(c.alphamap, c.baseMap);
        SetLayers(*data, {Layer(MakeTexture(4, 4, kTexFormatRGBA32, {PackedColor32(1, 2, 3, 4)}))});
        Texture2D* metallic = data->GetSplatDatabase().GetMetallicMap();
        ASSERT_NE(metallic, nullptr);
        EXPECT_EQ(metallic->GetDataWidth(), c.metallic);
        EXPECT_EQ(data->GetSplatDatabase().GetBasemap()->GetDataWidth(), c.baseMap);
        DeleteObject(data);
    }
}

TEST_F(SplatDatabaseTest, NoLayersGiveAWhiteBaseMapAndATransparentBlackMetallicMap)
{
    TerrainData* data = MakeData(16, 32);
    data->GetSplatDatabase().AwakeAfterLoad();
    SplatDatabase& splats = data->GetSplatDatabase();
    ASSERT_NE(splats.GetBasemap(), nullptr);
    EXPECT_COLOR(Texel(splats.GetBasemap(), 31, 31), 255, 255, 255, 255);
    EXPECT_COLOR(Texel(splats.GetMetallicMap(), 7, 7), 0, 0, 0, 0);
    for (Texture2D* map : {splats.GetBasemap(), splats.GetMetallicMap()}) {
        EXPECT_EQ(map->GetHideFlags(), kTerrainOwnObjectHideFlags);
        EXPECT_EQ(map->GetWrapMode(), kTexWrapClamp);
        EXPECT_EQ(map->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_TRUE(map->HasMipLevels());
    }
    // Deleting the data deletes both maps.
    const int baseMap = splats.GetBasemap()->GetInstanceID();
    const int metallic = splats.GetMetallicMap()->GetInstanceID();
    DeleteObject(data);
    EXPECT_EQ(FindObjectInInstanceIDMap(baseMap), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(metallic), nullptr);
}

TEST_F(SplatDatabaseTest, ALayerWithoutAlphaBlendsItsSmoothnessAsAlpha)
{
    TerrainData* data = MakeData();
    SplatPrototype layer = Layer(MakeTexture(4, 4, kTexFormatRGB24, {PackedColor32(255, 255, 255, 255)}));
    layer.smoothness = 0.5f;
    SetLayers(*data, {layer});
    // Alpha 127 (0.5 x 255 truncated) weighed by 255: (127 x 255) >> 8.
    EXPECT_COLOR(Texel(data->GetSplatDatabase().GetBasemap(), 5, 5), 254, 254, 254, 126);
    data->GetSplatDatabase().SetMaterialRequiresSmoothness(false);
    EXPECT_TRUE(data->GetSplatDatabase().IsBasemapDirty());
    data->GetSplatDatabase().RecalculateBasemapIfDirty();
    EXPECT_COLOR(Texel(data->GetSplatDatabase().GetBasemap(), 5, 5), 254, 254, 254, 254);
}

TEST_F(SplatDatabaseTest, TwoLayersBlendAsPackedGammaSumsOrRoundedLinearRoots)
{
    struct Case
    {
        bool linear;
        PackedColor32 first, second, weights;
        PackedColor32 expected;
    };
    const Case cases[] = {
        {false, {200, 100, 50, 255}, {10, 20, 30, 40}, {128, 127, 0, 0}, {104, 59, 39, 146}},
        // No per-channel saturation: 254 + 254 carries into green.
        {false, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 255, 0, 0}, {252, 1, 0, 0}},
        {false, {17, 34, 51, 68}, {90, 90, 90, 90}, {255, 0, 0, 0}, {16, 33, 50, 67}},
        {true, {200, 100, 50, 255}, {10, 20, 30, 40}, {128, 127, 0, 0}, {142, 72, 41, 183}},
        {true, {255, 0, 0, 0}, {255, 0, 0, 0}, {128, 127, 0, 0}, {255, 0, 0, 0}},
        {true, {17, 34, 51, 68}, {90, 90, 90, 90}, {255, 0, 0, 0}, {17, 34, 51, 68}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linear << " " << int(c.expected.r));
        ColorSpaceSources sources;
        sources.getSettingsColorSpace = c.linear ? +[]() { return 1; } : +[]() { return 0; };
        sources.supportsLinearColorSpace = []() { return true; };
        SetColorSpaceSources(sources);
        TerrainData* data = MakeData();
        SetLayers(*data, {Layer(MakeTexture(2, 2, kTexFormatRGBA32, {c.first})),
                          Layer(MakeTexture(2, 2, kTexFormatRGBA32, {c.second}))});
        SetWeights(*data, c.weights);
        data->GetSplatDatabase().GenerateBasemap(false);
        const PackedColor32 got = Texel(data->GetSplatDatabase().GetBasemap(), 7, 9);
        EXPECT_COLOR(got, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        EXPECT_EQ(data->GetSplatDatabase().GetBasemap()->GetStoredColorSpace(), 1) << "the layers carry one";
        DeleteObject(data);
    }
}

TEST_F(SplatDatabaseTest, TheMetallicMapBlendsEachLayersMetallicOrSpecularColour)
{
    TerrainData* data = MakeData();
    SplatPrototype first = Layer(MakeTexture(2, 2, kTexFormatRGBA32, {PackedColor32()}));
    first.specularMetallic = Vector4f(1.0f, 0.5f, 0.0f, 0.2f);
    SplatPrototype second = first;
    second.specularMetallic = Vector4f(0.0f, 2.0f, -1.0f, 1.0f); // clamped into 0..1
    SetLayers(*data, {first, second});
    SetWeights(*data, PackedColor32(255, 0, 0, 0));
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.GenerateBasemap(false);
    EXPECT_COLOR(Texel(splats.GetMetallicMap(), 3, 3), 50, 50, 50, 254) << "metallic 0.2 -> 51";
    SetWeights(*data, PackedColor32(0, 255, 0, 0));
    splats.SetMaterialRequiresMetallic(false);
    splats.RecalculateBasemapIfDirty();
    EXPECT_COLOR(Texel(splats.GetMetallicMap(), 3, 3), 0, 254, 0, 254) << "the second layer's specular colour";
}

TEST_F(SplatDatabaseTest, TheBaseMapSamplesTheMipClosestToItsTexelDensity)
{
    // 16 texels across one tile of the base map: 256 base texels a tile.
    struct Case
    {
        int width, height, mip;
    };
    const std::vector<PackedColor32> levels = {PackedColor32(255, 0, 0, 255), PackedColor32(0, 255, 0, 255),
                                               PackedColor32(0, 0, 255, 255)};
    for (const Case& c : {Case{64, 64, 2}, Case{64, 60, 1}, Case{16, 16, 0}}) {
        SCOPED_TRACE(c.width * c.height / 256);
        TerrainData* data = MakeData();
        SetLayers(*data, {Layer(MakeTexture(c.width, c.height, kTexFormatRGBA32, levels, true))});
        const PackedColor32 level = levels[size_t(c.mip)];
        EXPECT_COLOR(Texel(data->GetSplatDatabase().GetBasemap(), 8, 8), level.r ? 254 : 0, level.g ? 254 : 0,
                     level.b ? 254 : 0, 254);
        DeleteObject(data);
    }
}

TEST_F(SplatDatabaseTest, OnlyADirtyBaseMapIsRegenerated)
{
    TerrainData* data = MakeData();
    Texture2D* texture = MakeTexture(2, 2, kTexFormatRGBA32, {PackedColor32(255, 0, 0, 255)});
    SetLayers(*data, {Layer(texture)});
    SplatDatabase& splats = data->GetSplatDatabase();
    EXPECT_FALSE(splats.IsBasemapDirty());
    std::vector<PackedColor32> blue(4, PackedColor32(0, 0, 255, 255));
    texture->SetPixels32Block(0, 0, 2, 2, 0, blue.data());
    splats.RecalculateBasemapIfDirty();
    EXPECT_COLOR(Texel(splats.GetBasemap()), 254, 0, 0, 254) << "clean: kept";
    splats.SetBasemapDirty(true);
    splats.RecalculateBasemapIfDirty();
    EXPECT_COLOR(Texel(splats.GetBasemap()), 0, 0, 254, 254);
    EXPECT_FALSE(splats.IsBasemapDirty());
}

// ---- Weights and their faults ----

TEST_F(SplatDatabaseTest, WeightBytesReportMismatchedAlphamapsAndAdoptTheFirstOnesSize)
{
    TerrainData* data = MakeData();
    SplatDatabase& splats = data->GetSplatDatabase();
    Texture2D* texture = MakeTexture(2, 2, kTexFormatRGBA32, {PackedColor32(9, 9, 9, 9)});
    SetLayers(*data, {Layer(texture), Layer(texture), Layer(texture), Layer(texture), Layer(texture)});
    std::vector<float> all(5 * 16 * 16, 0.0f);
    for (size_t p = 0; p < 16 * 16; ++p)
        all[p * 5 + 4] = 1.0f;
    splats.SetAlphamaps(0, 0, 16, 16, all.data());

    // A later alphamap of another size reads as zeros.
    splats.GetAlphaTexture(1)->Resize(8, 8, kTexFormatARGB32, true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        ReportCapture capture;
        splats.GetSplatMapsAsBytes(bytes, true);
        EXPECT_TRUE(
            capture.Contains("splatdatabase alphamap 1 texture size doesn't match to other alphamap textures."));
        EXPECT_TRUE(capture.Contains("splatdatabase alphamap 1 is invalid"));
    }
    ASSERT_EQ(bytes.size(), 5u * 16 * 16);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[0], 0) << "layer 0 was set to 0 everywhere";

    // A first alphamap of another size gives the resolution.
    splats.GetAlphaTexture(0)->Resize(32, 32, kTexFormatARGB32, true);
    {
        ReportCapture capture;
        splats.GetSplatMapsAsBytes(bytes, true);
        EXPECT_TRUE(capture.Contains("splatdatabase alphamap 0 texture size doesn't match alphamap resolution "
                                     "setting: please resave the terrain asset."));
    }
    EXPECT_EQ(splats.GetAlphamapResolution(), 32);
    EXPECT_EQ(bytes.size(), 5u * 32 * 32);
}

TEST_F(SplatDatabaseTest, AMissingLayerTextureSamplesWhiteAndAMissingAlphamapWeighsNothing)
{
    TerrainData* data = MakeData();
    SplatDatabase& splats = data->GetSplatDatabase();
    {
        ReportCapture capture;
        SetLayers(*data, {Layer(nullptr)});
        EXPECT_TRUE(capture.Contains("TerrainData is missing splat texture 0."));
    }
    EXPECT_COLOR(Texel(splats.GetBasemap(), 4, 4), 254, 254, 254, 254);
    DeleteObject(splats.GetAlphaTexture(0));
    {
        ReportCapture capture;
        splats.GenerateBasemap(false);
        EXPECT_TRUE(capture.Contains("splatdatabase alphamap 0 is null"));
    }
    EXPECT_COLOR(Texel(splats.GetBasemap(), 4, 4), 0, 0, 0, 0);
}

TEST_F(SplatDatabaseTest, StoredResolutionsAreClampedBeforeTheySizeAnything)
{
    TerrainData* stored = MakeData();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (const int resolution : {0, -5, 1 << 20}) {
        SCOPED_TRACE(resolution);
        TerrainData* data = MakeData();
        // The stored fields edited as a file could hold them.
        ASSERT_TRUE(WriteObjectToBuffer(*stored, bytes, 0));
        // Both resolutions follow the name (4 bytes) and the two empty arrays (4 bytes each).
        const int32_t value = resolution;
        std::memcpy(bytes.data() + 4 + 8, &value, 4);
        std::memcpy(bytes.data() + 4 + 12, &value, 4);
        ASSERT_TRUE(ReadObjectFromBuffer(*data, bytes));
        const int expected = resolution <= 0 ? SplatDatabase::kMinStoredResolution : SplatDatabase::kMaxResolution;
        EXPECT_EQ(data->GetSplatDatabase().GetAlphamapResolution(), expected);
        EXPECT_EQ(data->GetSplatDatabase().GetBaseMapResolution(), expected);
        DeleteObject(data);
    }
}

// ---- Loading ----

// Found by fuzzing: the loading thread's generation asks for the terrain size before the consistency step mends
// stored sides, and the smallest int less one overflowed.
TEST_F(SplatDatabaseTest, TheLoadingThreadSizesATerrainWhoseStoredSidesAreTheSmallestInt)
{
    TerrainData* original = MakeData();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, bytes, 0));
    // The stored sides (33, 33) come right before the thickness (1.0).
    const uint8_t sides[] = {33, 0, 0, 0, 33, 0, 0, 0, 0, 0, 0x80, 0x3F};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(sides), std::end(sides));
    ASSERT_NE(at, bytes.end());
    const int32_t smallest = INT32_MIN;
    std::memcpy(&*at, &smallest, 4);
    std::memcpy(&*at + 4, &smallest, 4);
    TerrainData* loaded = Produce<TerrainData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes));
    EXPECT_LT(loaded->GetHeightmap().GetSize().x, 0.0f) << "not wrapped round to the largest int";
    loaded->AwakeAfterLoadInBackground();
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetHeightmap().GetWidth(), 33);
}

TEST_F(SplatDatabaseTest, TheLoadingThreadMakesBothMapsUnregisteredAndTheAwakeCompletesThem)
{
    TerrainData* original = MakeData(16, 32);
    SetLayers(*original, {Layer(MakeTexture(2, 2, kTexFormatRGBA32, {PackedColor32(0, 0, 255, 255)}))});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, bytes, 0));
    TerrainData* loaded = Produce<TerrainData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes));

    m_Device.ClearCalls();
    loaded->AwakeAfterLoadInBackground();
    SplatDatabase& splats = loaded->GetSplatDatabase();
    ASSERT_NE(splats.GetBaseMapTexture(), nullptr);
    ASSERT_NE(splats.GetMetallicMapTexture(), nullptr);
    EXPECT_EQ(splats.GetBaseMapTexture()->GetInstanceID(), 0);
    EXPECT_EQ(splats.GetMetallicMapTexture()->GetInstanceID(), 0);
    EXPECT_EQ(splats.GetBasemap(), nullptr) << "not given out before it is complete";
    EXPECT_EQ(m_Device.GetCalls(), std::vector<std::string>{});
    EXPECT_COLOR(Texel(splats.GetBaseMapTexture(), 3, 3), 0, 0, 254, 254);

    Texture2D* made = splats.GetBaseMapTexture();
    loaded->AwakeAfterLoad(0);
    EXPECT_EQ(splats.GetBaseMapTexture(), made) << "completed, not made again";
    for (Texture2D* map : {splats.GetBasemap(), splats.GetMetallicMap()}) {
        ASSERT_NE(map, nullptr);
        EXPECT_NE(map->GetInstanceID(), 0);
        EXPECT_EQ(map->GetHideFlags(), kTerrainOwnObjectHideFlags);
        EXPECT_EQ(map->GetWrapMode(), kTexWrapClamp);
    }
    EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 3) << "the two maps and the detail atlas";
}

TEST_F(SplatDatabaseTest, TheLoadingThreadWaitsForTexturesThatAreNotLoaded)
{
    TerrainData* data = MakeTerrainData();
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.m_Splats.push_back(Layer(nullptr));
    splats.m_Splats.back().texture = PPtr<Texture2D>(424242); // not loaded
    splats.GenerateBasemapDeferred();
    EXPECT_EQ(splats.GetBaseMapTexture(), nullptr);
    DeleteObject(data); // an unfinished load leaves nothing behind
}

// Seeds of the terrain data fuzz program: 64 bytes that choose the splat and alphamap textures, then the stored data.
TEST_F(SplatDatabaseTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them";
    TerrainData* data = MakeData(16, 32);
    Texture2D* texture = MakeTexture(2, 2, kTexFormatRGBA32, {PackedColor32(1, 2, 3, 4)});
    SetLayers(*data, {Layer(texture), Layer(texture), Layer(texture), Layer(texture), Layer(texture)});
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*data, stored, 0));
    for (const uint8_t pattern : {uint8_t(0), uint8_t(2), uint8_t(3), uint8_t(0x5D)}) {
        std::vector<uint8_t> seed(64, pattern);
        seed.insert(seed.end(), stored.begin(), stored.end());
        WriteFuzzSeed(folder, ("splats-5-layers-" + std::to_string(pattern)).c_str(), seed);
    }
}

} // namespace splat_database_tests
