#include "Runtime/GI/Enlighten/AtlasTextures.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/OrbelGPUTexture.h"
#include "Runtime/GI/Enlighten/OrbelGPUTextureUpdater.h"
#include "Runtime/GI/Enlighten/Tests/Support/EnlightenRuntimeFixture.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"

// The real-time lightmap atlases: records, addresses, the normal slot's copy, dirty flags, upload, publication and
// release.
namespace enlighten_runtime_tests {

class EnlightenAtlasTest : public EnlightenRuntimeTest
{
protected:
    AtlasTextures* OnlyRecord()
    {
        const auto& records = manager->GetAtlasTextures();
        return records.size() == 1 ? records.begin()->second : nullptr;
    }
    static uint8_t* PixelsOf(int instanceID)
    {
        auto* texture = dynamic_cast<Texture2D*>(FindObjectInInstanceIDMap(instanceID));
        TextureImageView view;
        return texture && texture->GetWritableImage(0, 0, view) ? view.data : nullptr;
    }
    static int BlackID()
    {
        const Texture2D* black = GetBlackTexture();
        return black ? black->GetDeviceTextureId() : 0;
    }
    // Gives every use back, so that the records and their textures go without an error.
    void ForgetRecords()
    {
        for (const auto& [hash, record] : manager->GetAtlasTextures())
            record->useCount = 0;
        manager->ReleaseUnusedAtlases();
    }
};

TEST_F(EnlightenAtlasTest, AddressesFollowTheAtlasSizeTheTexelSizeAndTheOffsets)
{
    struct Case
    {
        int atlasSize, x, y, kind, height;
        ptrdiff_t offset;
    };
    const Case cases[] = {
        {256, 16, 32, 0, 2, 32 * 1024 + 16 * 4}, // 32832: rows of 256 texels of 4 bytes
        {4, 2, 0, 0, 2, 2 * 4},
        {4, 0, 3, 0, 1, 3 * 16},
        {4, 2, 2, 5, 2, 2 * 16 + 2 * 4}, // kind 5 is served as the lightmap
    };
    for (const Case& c : cases) {
        MapSystems(c.atlasSize, {{c.x, c.y}, {0, 0}});
        AtlasTextures* record = nullptr;
        const auto* address = static_cast<uint8_t*>(manager->AcquireSystemOutput(Guid(0), record, c.kind, 2, c.height));
        ASSERT_NE(record, nullptr) << c.atlasSize;
        ASSERT_EQ(record, OnlyRecord());
        EXPECT_NE(record->textureIDs[0], 0);
        EXPECT_EQ(record->textureIDs[1], 0);
        EXPECT_EQ(record->textureIDs[2], 0);
        EXPECT_TRUE(record->dirty[0]);
        EXPECT_EQ(address - PixelsOf(record->textureIDs[0]), c.offset) << c.atlasSize << " " << c.x << " " << c.y;
        EXPECT_EQ(manager->GetAtlasRowPitch(Guid(0), 0), c.atlasSize * 4);
        const int texture = record->textureIDs[0];
        ForgetRecords();
        EXPECT_EQ(FindObjectInInstanceIDMap(texture), nullptr) << "released with its unused record";
    }

    // A GUID the mapping does not know has no atlas: no pitch, no address, no record.
    const Hash128 unknown = HashOf({9, 9, 9});
    AtlasTextures* record = reinterpret_cast<AtlasTextures*>(1);
    EXPECT_EQ(manager->GetAtlasRowPitch(unknown, 0), 0);
    EXPECT_EQ(manager->AcquireSystemOutput(unknown, record, 0, 2, 2), nullptr);
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(manager->GetAtlasTextures().empty());
}

TEST_F(EnlightenAtlasTest, ARectangleOutsideItsAtlasIsRefusedWithoutARecord)
{
    struct Case
    {
        int atlasSize, x, y, width, height;
    };
    const Case cases[] = {{4, 3, 0, 2, 2},          {4, 0, 3, 2, 2}, {4, -1, 0, 2, 2},
                          {4, 0x7fffffff, 0, 2, 2}, {0, 0, 0, 2, 2}, {4, 0, 0, 5, 1}};
    for (const Case& c : cases) {
        MapSystems(c.atlasSize, {{c.x, c.y}, {0, 0}});
        AtlasTextures* record = nullptr;
        ReportCapture capture;
        EXPECT_EQ(manager->AcquireSystemOutput(Guid(0), record, 0, c.width, c.height), nullptr) << c.x << " " << c.y;
        EXPECT_TRUE(capture.Contains("GI output for inputsystem: " + Digits(Guid(0)) + " lies outside its"));
        EXPECT_EQ(record, nullptr);
        EXPECT_TRUE(manager->GetAtlasTextures().empty());
    }
}

TEST_F(EnlightenAtlasTest, TwoSystemsShareOneRecordAndOneTextureThatFramesUploadAndReleaseWhenUnused)
{
    LoadScene();
    AtlasTextures* record = OnlyRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->useCount, 2);
    EXPECT_EQ(record->writerCount, 0);
    const int lightmapID = record->textureIDs[0];
    ASSERT_NE(lightmapID, 0);
    EXPECT_EQ(record->textureIDs[1], 0) << "the kit asks for the lightmap only";
    AtlasedSystem* first = manager->FindKitSystem(Guid(0));
    AtlasedSystem* second = manager->FindKitSystem(Guid(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetAtlasTextures(), record);
    EXPECT_EQ(second->GetAtlasTextures(), record);
    Enlighten::IGpuTextureUpdater* updater = first->GetOutputTexture(0)->GetUpdater();
    Enlighten::IGpuTextureUpdater* other = second->GetOutputTexture(0)->GetUpdater();
    EXPECT_EQ(updater->GetRowPitch(), kAtlasSize * 4);
    EXPECT_EQ(static_cast<uint8_t*>(other->GetTexelMemory(0)) - static_cast<uint8_t*>(updater->GetTexelMemory(0)), 8);
    EXPECT_TRUE(updater->IsFormatSupported(Enlighten::kOutputFormatRgbm8));
    EXPECT_FALSE(updater->IsFormatSupported(Enlighten::kOutputFormatRgbm8 + 1));

    // Published at the scene change: the lightmap, black for the two slots no system asked for.
    auto* lightmap = dynamic_cast<Texture2D*>(FindObjectInInstanceIDMap(lightmapID));
    ASSERT_NE(lightmap, nullptr);
    EXPECT_EQ(lightmap->GetName(), std::string("Orbel GI SystemTex RGBM"));
    ASSERT_EQ(settings->GetRealtimeLightmapTextures().size(), 1u);
    EXPECT_EQ(settings->GetRealtimeLightmapTextures()[0].lightmap, lightmap->GetDeviceTextureId());
    EXPECT_EQ(settings->GetRealtimeLightmapTextures()[0].directionality, BlackID());
    EXPECT_EQ(settings->GetRealtimeLightmapTextures()[0].normal, BlackID());

    // A solved frame writes both windows and uploads the texture once.
    manager->SetSynchronousMode(true);
    manager->Update();
    EXPECT_EQ(manager->GetTextureUploadCount(), 1u);
    EXPECT_FALSE(record->dirty[0]);
    EXPECT_GT(Output(0)[3], 0);
    EXPECT_GT(Output(1)[3], 0);

    // With every system gone the record stays until the next frame's release, which takes the texture too.
    settings->GetEnlightenSceneMapping().SetRecords(
        dynamic_array<EnlightenRendererInformation>(), dynamic_array<EnlightenSystemInformation>(),
        dynamic_array<Hash128>(), dynamic_array<EnlightenSystemAtlasInformation>(),
        dynamic_array<EnlightenTerrainChunksInformation>());
    manager->UpdateScene("");
    EXPECT_EQ(record->useCount, 0);
    EXPECT_EQ(manager->GetAtlasTextures().size(), 1u);
    manager->Update();
    EXPECT_TRUE(manager->GetAtlasTextures().empty());
    EXPECT_EQ(FindObjectInInstanceIDMap(lightmapID), nullptr);
}

TEST_F(EnlightenAtlasTest, DirectionalityRequestsCopyTheRGBXTexelsIntoTheNormalSlotEveryTime)
{
    LoadScene();
    const Geo::GeoRGBXTexture* rgbx = manager->GetDataStore().FindSystemData(HashOf(systems[1].hash))->m_RGBXTexture;
    ASSERT_NE(rgbx, nullptr);
    ASSERT_EQ(rgbx->GetWidth(), 2) << "one albedo texel per cluster";
    ASSERT_EQ(rgbx->GetHeight(), 1);
    for (int request = 0; request < 2; ++request) {
        AtlasTextures* record = nullptr;
        ASSERT_NE(manager->AcquireSystemOutput(Guid(1), record, 1, 2, 2), nullptr);
        ASSERT_EQ(record, OnlyRecord());
        EXPECT_EQ(record->useCount, 3 + request);
        EXPECT_TRUE(record->dirty[1]);
        EXPECT_TRUE(record->dirty[2]);
        auto* normal = dynamic_cast<Texture2D*>(FindObjectInInstanceIDMap(record->textureIDs[2]));
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(normal->GetName(), std::string("Orbel GI SystemTex Directionality"));
        // System 1 sits at (2, 0): its two texels are the third and fourth of the first row.
        uint8_t* pixels = PixelsOf(record->textureIDs[2]);
        EXPECT_NE(rgbx->GetTexels()[0], 0u);
        EXPECT_EQ(std::memcmp(pixels + 8, rgbx->GetTexels(), 8), 0) << "request " << request;
        EXPECT_EQ(pixels[0] | pixels[16 + 8], 0) << "nothing outside the system's texels";
        std::memset(pixels + 8, 0, 8);
        record->dirty[2] = false;
    }

    // RGBX texels that would pass the atlas's edge refuse the output; the request took its use all the same.
    MapSystems(kAtlasSize, {{0, 0}, {3, 0}});
    AtlasTextures* record = nullptr;
    EXPECT_EQ(manager->AcquireSystemOutput(Guid(1), record, 1, 1, 1), nullptr);
    EXPECT_EQ(record, OnlyRecord());
    EXPECT_EQ(record->useCount, 5);
    record->useCount -= 3; // the systems keep theirs
}

TEST_F(EnlightenAtlasTest, WrittenOutputsDirtyTheirTextureAndDestroyedSystemsGiveTheirUsesBack)
{
    LoadScene();
    AtlasTextures* record = OnlyRecord();
    AtlasedSystem* system = manager->FindKitSystem(Guid(0));
    ASSERT_TRUE(record && system);
    struct Case
    {
        int output, dirtied;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{4, 0}}) {
        for (auto& dirty : record->dirty)
            dirty = false;
        system->SetOutputUpdated(c.output, true);
        system->OnOutputsUpdated();
        EXPECT_FALSE(system->IsOutputUpdated(c.output));
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(record->dirty[slot].load(), slot == c.dirtied) << "output " << c.output << " slot " << slot;
    }

    const Geo::GeoGuid guid = KitGuidOf(Guid(0));
    delete new AtlasedSystem(manager.get(), guid, 2, 2);
    EXPECT_EQ(record->useCount, 2) << "a system without outputs holds no use";
    auto* extra = new AtlasedSystem(manager.get(), guid, 2, 2);
    ASSERT_NE(extra->CreateOutputTexture(nullptr, 0, Enlighten::kOutputFormatRgbm8), nullptr);
    EXPECT_EQ(extra->CreateOutputTexture(nullptr, 5, Enlighten::kOutputFormatRgbm8), nullptr) << "no slot 5";
    EXPECT_EQ(record->useCount, 3);
    delete extra;
    EXPECT_EQ(record->useCount, 2);

    // A record in use keeps its textures.
    ReportCapture capture;
    manager->ReleaseAtlasTextures(*record);
    EXPECT_TRUE(capture.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
    EXPECT_NE(FindObjectInInstanceIDMap(record->textureIDs[0]), nullptr);
}

TEST_F(EnlightenAtlasTest, AMissingOutputAtPublicationWarnsAndBindsBlack)
{
    // System 1 has an atlas of its own, which it does not fit into.
    dynamic_array<EnlightenSystemInformation> records;
    for (int i = 0; i < 2; ++i) {
        EnlightenSystemInformation record;
        record.inputSystemHash = Guid(i);
        record.radiositySystemHash = HashOf(systems[size_t(i)].hash);
        record.atlasIndex = i;
        record.atlasOffsetX = 3 * i;
        records.push_back(record);
    }
    dynamic_array<EnlightenSystemAtlasInformation> atlases(2, EnlightenSystemAtlasInformation());
    atlases[0].atlasSize = atlases[1].atlasSize = kAtlasSize;
    atlases[0].atlasHash = HashOf({1});
    atlases[1].atlasHash = HashOf({2});
    atlases[1].firstSystemId = 1;
    settings->GetEnlightenSceneMapping().SetRecords(dynamic_array<EnlightenRendererInformation>(), records,
                                                    dynamic_array<Hash128>(), atlases,
                                                    dynamic_array<EnlightenTerrainChunksInformation>());
    ReportCapture capture;
    manager->UpdateScene(folder.Path().c_str());
    EXPECT_TRUE(capture.Contains("GI output for inputsystem: " + Digits(Guid(1)) + " (" +
                                 Digits(HashOf(systems[1].hash)) + ") is missing."));
    EXPECT_FALSE(capture.Contains("GI output for inputsystem: " + Digits(Guid(0)) + " ("));
    EXPECT_EQ(manager->GetActiveSystems().size(), 2u) << "the system solves all the same";
    const dynamic_array<RealtimeLightmapTextures>& published = settings->GetRealtimeLightmapTextures();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_NE(published[0].lightmap, BlackID());
    EXPECT_EQ(published[1].lightmap, BlackID());
    EXPECT_EQ(published[1].normal, BlackID());
}

TEST_F(EnlightenAtlasTest, TheGpuTextureAllocatorHandsTheKitNothingAndKeepsNoCubemap)
{
    GIGpuTextureAllocator& allocator = manager->GetGpuTextureAllocator();
    ObjectPtrArray before;
    FindObjectsOfClass(Cubemap::kClassID, before, false);
    ReportCapture capture;
    EXPECT_EQ(allocator.CreateCubemap(8, 0), nullptr);
    EXPECT_EQ(allocator.CreateTexture2D(8, 8, 0), nullptr);
    EXPECT_EQ(capture.Finish().find("Error allocating"), std::string::npos);
    ObjectPtrArray after;
    FindObjectsOfClass(Cubemap::kClassID, after, false);
    EXPECT_EQ(after.size(), before.size()) << "the cube map it made is freed";

    ReportCapture failure;
    EXPECT_EQ(allocator.CreateCubemap(0, 0), nullptr);
    EXPECT_TRUE(failure.Contains("Error allocating texture for dynamic cubemap."));
}
} // namespace enlighten_runtime_tests
