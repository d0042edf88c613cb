#include "Runtime/Foundation/Math/NormalizedToWord.h"
#include "Runtime/GI/Enlighten/Tests/Support/EnlightenRuntimeFixture.h"
#include "Runtime/Objects/ObjectRegistry.h"

// The GI debug textures of a system: sizes, the lit debug points and terrain grids put together from their chunks.
namespace enlighten_runtime_tests {

class EnlightenDebugTextureTest : public EnlightenRuntimeTest
{
protected:
    // Owned by the caller: freed here.
    struct OwnedTexture
    {
        Texture2D* texture;
        ~OwnedTexture() { DeleteObject(texture); }
    };
};

TEST_F(EnlightenDebugTextureTest, LitPointsAreOnePixelEachInTheirSizeWithTheRestZero)
{
    // System 0 with ten clusters, so ten debug points: 3 x 4 pixels.
    systems[0].clusters.resize(10, systems[0].clusters[0]);
    for (size_t i = 0; i < 10; ++i)
        systems[0].clusters[i].position = {float(i), 0, 0};
    Write(gidata::WriteSystemFiles(systems[0]));
    LoadScene();
    manager->SetSynchronousMode(true);
    manager->Update();
    struct Case
    {
        int system, type;
        bool known;
        int width, height;
    };
    const Case cases[] = {{0, 7, true, 3, 4},  {1, 7, true, 1, 3}, {0, 3, true, 2, 2}, {0, 0, true, 2, 2},
                          {0, 5, false, 0, 0}, {0, 1, false, 0, 0} /* no albedo texture data made yet */};
    for (const Case& c : cases) {
        int width = -1, height = -1;
        EXPECT_EQ(manager->GetDebugTextureSize(Guid(c.system), c.type, width, height), c.known) << c.type;
        if (c.known) {
            EXPECT_EQ(width, c.width) << c.system << " type " << c.type;
            EXPECT_EQ(height, c.height) << c.system << " type " << c.type;
        }
    }

    // Each point's lit value is its cluster's irradiance: what the solver bounced, over albedo and bounce scale.
    std::vector<GIDebugPoint> points;
    ASSERT_TRUE(manager->GetInputLightingDebugPoints(Guid(0), points));
    ASSERT_EQ(points.size(), 10u);
    const float scale = manager->GetSolverSettings().bounceScale * 0.5f; // the clusters' albedo
    for (int32_t i = 0; i < 10; ++i) {
        float bounce[3];
        ASSERT_TRUE(manager->GetUpdateManager()->GetClusterBounce(KitGuidOf(Guid(0)), i, bounce));
        EXPECT_GT(points[size_t(i)].lit[0], 0);
        EXPECT_NEAR(points[size_t(i)].lit[0] * scale, bounce[0], 1e-5f) << i;
        EXPECT_EQ(points[size_t(i)].lit[3], 1.0f);
        EXPECT_EQ(points[size_t(i)].position[0], float(i));
    }
    std::vector<PackedColor32> pixels;
    ASSERT_TRUE(manager->GetDebugTextureData(Guid(0), 7, pixels));
    ASSERT_EQ(pixels.size(), 12u);
    EXPECT_EQ(pixels[0], PackedColor32(NormalizedFloatToByte(points[0].lit[0]), NormalizedFloatToByte(points[0].lit[1]),
                                       NormalizedFloatToByte(points[0].lit[2]), 255));
    EXPECT_EQ(pixels[10], PackedColor32());
    EXPECT_EQ(pixels[11], PackedColor32());

    OwnedTexture lit{manager->MakeDebugTexture(Guid(0), 7)};
    ASSERT_NE(lit.texture, nullptr);
    EXPECT_EQ(lit.texture->GetName(), std::string("Orbel GI textype:7 (3x4)"));
    std::vector<PackedColor32> read(12);
    ASSERT_TRUE(lit.texture->GetPixels32(0, read.data(), 12));
    EXPECT_EQ(read, pixels);
    EXPECT_EQ(manager->MakeDebugTexture(Guid(0), 0), nullptr) << "type 0 makes no texture";
    EXPECT_EQ(manager->MakeDebugTexture(Guid(0), 5), nullptr);
    EXPECT_EQ(manager->MakeDebugTexture(HashOf({7, 7}), 7), nullptr) << "an unknown system";
}

TEST_F(EnlightenDebugTextureTest, ATerrainGridIsPutTogetherFromItsChunks)
{
    // 2 x 2 chunk systems of 16 x 16 output texels and 16 x 16 albedo texels (one cluster each, in a plane).
    gidata::System chunks[4];
    dynamic_array<EnlightenSystemInformation> records;
    for (uint8_t j = 0; j < 4; ++j) {
        chunks[j].hash = {uint8_t(0xd0 + j), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        chunks[j].guid = {0x500u + j, 2, 3, 4};
        chunks[j].outputWidth = chunks[j].outputHeight = 16;
        chunks[j].albedoWidth = 16;
        for (int t = 0; t < 256; ++t) {
            gidata::Cluster cluster;
            cluster.position = {float(t % 16), 0, float(t / 16)};
            cluster.outputRect = {t % 16, t / 16, 1, 1};
            chunks[j].clusters.push_back(cluster);
        }
        Write(gidata::WriteSystemFiles(chunks[j]));
        EnlightenSystemInformation record;
        std::memcpy(record.inputSystemHash.hashData.bytes, chunks[j].guid.data(), 16);
        record.radiositySystemHash = HashOf(chunks[j].hash);
        record.atlasOffsetX = 16 * (j % 2);
        record.atlasOffsetY = 16 * (j / 2);
        records.push_back(record);
    }
    records[0].rendererSize = 1;
    EnlightenRendererInformation terrain;
    terrain.renderer = PPtr<Object>(MakeRenderer(0xFFFF, 0));
    dynamic_array<EnlightenRendererInformation> renderers;
    renderers.push_back(terrain);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(1, EnlightenSystemAtlasInformation());
    atlases[0].atlasSize = 32;
    dynamic_array<EnlightenTerrainChunksInformation> grid(1, EnlightenTerrainChunksInformation());
    grid[0].numChunksInX = grid[0].numChunksInY = 2;
    settings->GetEnlightenSceneMapping().SetRecords(renderers, records, dynamic_array<Hash128>(), atlases, grid);
    LoadScene();
    ASSERT_EQ(manager->GetActiveSystems().size(), 4u);
    const Hash128 first = records[0].inputSystemHash;

    // The lightmap of the grid: chunks share their edge texels.
    OwnedTexture lightmap{manager->MakeDebugTexture(first, 3)};
    ASSERT_NE(lightmap.texture, nullptr);
    EXPECT_EQ(lightmap.texture->GetWidth(), 31);
    EXPECT_EQ(lightmap.texture->GetHeight(), 31);
    EXPECT_EQ(lightmap.texture->GetName(), std::string("Orbel GI textype:3 (31x31)"));
    OwnedTexture single{manager->MakeDebugTexture(records[3].inputSystemHash, 3)};
    ASSERT_NE(single.texture, nullptr);
    EXPECT_EQ(single.texture->GetWidth(), 16) << "a later chunk is a system of its own";

    // The albedo of the grid: each chunk's 16 x 16 texels at its column and row.
    for (uint8_t j = 0; j < 4; ++j) {
        uint8_t* albedo = manager->GetDataStore().FindSystemData(HashOf(chunks[j].hash))->GetAlbedoTextureData();
        ASSERT_NE(albedo, nullptr);
        std::memset(albedo, 0x10 * (j + 1), 16 * 16 * 4);
    }
    OwnedTexture albedo{manager->MakeDebugTexture(first, 1)};
    ASSERT_NE(albedo.texture, nullptr);
    ASSERT_EQ(albedo.texture->GetWidth(), 32);
    ASSERT_EQ(albedo.texture->GetHeight(), 32);
    EXPECT_EQ(albedo.texture->GetName(), std::string("Orbel GI textype:1 (32x32)"));
    std::vector<PackedColor32> pixels(32 * 32);
    ASSERT_TRUE(albedo.texture->GetPixels32(0, pixels.data(), 32 * 32));
    for (int j = 0; j < 4; ++j) {
        const uint8_t value = uint8_t(0x10 * (j + 1));
        for (int corner : {0, 15 * 32 + 15}) {
            const size_t at = size_t((j / 2) * 16 * 32 + (j % 2) * 16 + corner);
            EXPECT_EQ(pixels[at], PackedColor32(value, value, value, value)) << "chunk " << j << " texel " << corner;
        }
    }

    // Stored chunk counts that pass the systems or the texture limit make nothing.
    for (int count : {3, 100000}) {
        grid[0].numChunksInX = count;
        settings->GetEnlightenSceneMapping().SetRecords(renderers, records, dynamic_array<Hash128>(), atlases, grid);
        EXPECT_EQ(manager->MakeDebugTexture(first, 1), nullptr) << count;
        EXPECT_EQ(manager->MakeDebugTexture(first, 3), nullptr) << count;
    }
}
} // namespace enlighten_runtime_tests
