#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/Tests/Support/LightmapFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

namespace lightmap_settings_tests {

// Linear colour space while it lives.
struct LinearColorSpace
{
    static int Settings() { return kLinearColorSpace; }
    static bool Supported() { return true; }
    LinearColorSpace() { SetColorSpaceSources({&Settings, &Supported}); }
    ~LinearColorSpace() { SetColorSpaceSources(ColorSpaceSources()); }
    LinearColorSpace(const LinearColorSpace&) = delete;
    LinearColorSpace& operator=(const LinearColorSpace&) = delete;
};

class LightmapSettingsTest : public LightmapTest
{
protected:
    // A scene of `count` lightmaps and `systems` GI systems (one renderer and one atlas each), merged into the
    // active settings by an additive load.
    LightmapSettings* LoadAdditive(int handle, int lightmapCount, int systems, const std::vector<Object*>& objects,
                                   int mode = 1)
    {
        LightmapSettings* loaded = MakeSettings(mode);
        loaded->SetLightmaps(LightmapsOfCount(size_t(lightmapCount)));
        SetSystems(*loaded, systems);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        Scene& scene = MakeScene(handle, *loaded, objects, queue);
        LightmapSettingsSceneLoaded(&scene, &queue, 1);
        return loaded;
    }

    static void SetSystems(LightmapSettings& settings, int count)
    {
        dynamic_array<EnlightenRendererInformation> renderers;
        dynamic_array<EnlightenSystemInformation> systems;
        dynamic_array<EnlightenSystemAtlasInformation> atlases;
        for (int index = 0; index < count; ++index) {
            EnlightenRendererInformation renderer;
            renderer.systemId = index;
            renderers.push_back(renderer);
            EnlightenSystemInformation system;
            system.rendererIndex = uint32_t(index);
            system.rendererSize = 1;
            system.atlasIndex = index;
            systems.push_back(system);
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = index;
            atlases.push_back(atlas);
        }
        settings.GetEnlightenSceneMapping().SetRecords(renderers, systems, dynamic_array<Hash128>(), atlases,
                                                       dynamic_array<EnlightenTerrainChunksInformation>());
    }

    // The active scene's settings, made current the way a single load makes them.
    LightmapSettings* LoadFirst(int handle, int lightmapCount, int systems, const std::vector<Object*>& objects)
    {
        LightmapSettings* settings = MakeSettings();
        settings->SetLightmaps(LightmapsOfCount(size_t(lightmapCount)));
        SetSystems(*settings, systems);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        Scene& scene = MakeScene(handle, *settings, objects, queue);
        MakeActive(settings);
        LightmapSettingsSceneLoaded(&scene, &queue, 0);
        return settings;
    }

    Scene& SceneWithHandle(int handle)
    {
        for (auto& scene : m_Scenes)
            if (scene->GetHandle() == handle)
                return *scene;
        return *m_Scenes.front();
    }
};

TEST_F(LightmapSettingsTest, AnAppendPastTheLimitIsRefusedWithItsMessageAndOneThatJustFitsSucceeds)
{
    LightmapSettings* settings = MakeSettings();
    settings->SetLightmaps(LightmapsOfCount(65524));
    {
        ReportCapture capture;
        EXPECT_FALSE(settings->AppendLightmaps(7, LightmapsOfCount(10)));
        EXPECT_TRUE(capture.Contains("Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    }
    EXPECT_EQ(settings->GetLightmaps().size(), 65524u);
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    EXPECT_EQ(settings->GetLightmapTextures().size(), 65524u);

    EXPECT_TRUE(settings->AppendLightmaps(7, LightmapsOfCount(9)));
    EXPECT_EQ(settings->GetLightmaps().size(), 65533u);
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].sceneHandle, 7);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].firstIndex, 65524);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].count, 9);
    EXPECT_EQ(settings->GetLightmapTextures().size(), 65533u);
}

TEST_F(LightmapSettingsTest, UnloadingTheMiddleOfThreeMergedScenesRenumbersTheLaterOnes)
{
    RecordingTerrainModule terrains;
    SetTerrainModuleInterface(&terrains);
    MeshRenderer* first = MakeRenderer(1, 0);
    LightmapSettings* active = LoadFirst(1, 2, 1, {first});
    MeshRenderer* middle = MakeRenderer(0, 0);
    LoadAdditive(2, 3, 2, {middle});
    MeshRenderer* last = MakeRenderer(1, 1);
    MeshRenderer* reserved = MakeRenderer(0xFFFE, 0xFFFF);
    MeshRenderer* none = MakeRenderer(0xFFFF, 0xFFFE);
    LoadAdditive(3, 2, 1, {last, reserved, none});

    // The loads offset the loaded renderers by what was there before them.
    EXPECT_EQ(middle->m_LightmapIndex, 2);
    EXPECT_EQ(middle->m_LightmapIndexDynamic, 1);
    EXPECT_EQ(last->m_LightmapIndex, 6);
    EXPECT_EQ(last->m_LightmapIndexDynamic, 4);
    ASSERT_EQ(active->GetLightmaps().size(), 7u);
    ASSERT_EQ(active->GetEnlightenSceneMapping().GetSystemCount(), 4);

    LightmapSettingsSceneUnloading(&SceneWithHandle(2));
    EXPECT_EQ(first->m_LightmapIndex, 1);
    EXPECT_EQ(first->m_LightmapIndexDynamic, 0);
    EXPECT_EQ(last->m_LightmapIndex, 3) << "moved down by the middle scene's three lightmaps";
    EXPECT_EQ(last->m_LightmapIndexDynamic, 2) << "moved down by its two atlases";
    EXPECT_EQ(reserved->m_LightmapIndex, 0xFFFE);
    EXPECT_EQ(reserved->m_LightmapIndexDynamic, 0xFFFF);
    EXPECT_EQ(none->m_LightmapIndex, 0xFFFF);
    EXPECT_EQ(none->m_LightmapIndexDynamic, 0xFFFE);
    EXPECT_EQ(active->GetLightmaps().size(), 4u);
    ASSERT_EQ(terrains.shifts.size(), 1u);
    EXPECT_EQ(terrains.shifts[0].firstBaked, 5);
    EXPECT_EQ(terrains.shifts[0].bakedDelta, -3);
    EXPECT_EQ(terrains.shifts[0].firstRealtime, 3);
    EXPECT_EQ(terrains.shifts[0].realtimeDelta, -2);

    // The last scene's removal moves nothing: nothing comes after it.
    LightmapSettingsSceneUnloading(&SceneWithHandle(3));
    EXPECT_EQ(first->m_LightmapIndex, 1);
    EXPECT_EQ(active->GetLightmaps().size(), 2u);
    EXPECT_EQ(active->RemoveSceneLightmaps(3).first, -1);
    EXPECT_EQ(terrains.shifts.size(), 1u) << "both deltas 0: no renumbering";
}

TEST_F(LightmapSettingsTest, ARenumberingThatWouldReachTheReservedValuesGivesNone)
{
    struct Case
    {
        int index, delta, expected;
    };
    const Case cases[] = {{3, -3, 0},           {3, -4, 0xFFFF},      {65533, 1, 0xFFFF},  {65533, -1, 65532},
                          {0xFFFE, -5, 0xFFFE}, {0xFFFF, -5, 0xFFFF}, {100, 65500, 0xFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(ShiftedLightmapIndex(uint16_t(c.index), c.delta), c.expected) << c.index << " " << c.delta;
}

TEST_F(LightmapSettingsTest, AnAdditiveSceneOfAnotherModeWarnsAndKeepsTheActiveMode)
{
    LightmapSettings* active = LoadFirst(1, 1, 0, {});
    MeshRenderer* loadedRenderer = MakeRenderer(0, 0xFFFF);
    ReportCapture capture;
    LoadAdditive(2, 1, 0, {loadedRenderer}, 2);
    EXPECT_TRUE(capture.Contains("The loaded level has a different lightmaps mode than the current one. Current: 1. "
                                 "Loaded: 2. Will use: 1."));
    EXPECT_EQ(active->GetLightmapsMode(), 1);
    EXPECT_EQ(loadedRenderer->m_LightmapIndex, 1);
    EXPECT_EQ(active->GetLightmaps().size(), 2u);
}

TEST_F(LightmapSettingsTest, AnAdditiveSceneWithoutLightmapsOrSystemsChangesNothing)
{
    LightmapSettings* active = LoadFirst(1, 2, 1, {});
    MeshRenderer* loadedRenderer = MakeRenderer(0, 0);
    ReportCapture capture;
    LoadAdditive(2, 0, 0, {loadedRenderer}, 2);
    EXPECT_FALSE(capture.Contains("different lightmaps mode"));
    EXPECT_EQ(loadedRenderer->m_LightmapIndex, 0);
    EXPECT_EQ(active->GetLightmaps().size(), 2u);
    EXPECT_EQ(active->GetLightmapSceneRanges().size(), 1u);
}

TEST_F(LightmapSettingsTest, ANewActiveSceneHoldsCopiesOfTheMergedState)
{
    Texture2D* texture = MakeTexture();
    LightmapSettings* active = LoadFirst(1, 0, 1, {});
    active->AppendLightmaps(1, Lightmaps({texture}));
    active->SetLightProbesInstanceID(77);
    LightmapSettings* second = LoadAdditive(2, 2, 2, {});
    RealtimeLightmapTextures realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    active->SetRealtimeLightmapTextureIDs(realtime, 2);

    LightmapSettingsActiveSceneChanged(&SceneWithHandle(1), &SceneWithHandle(2));
    EXPECT_EQ(second->GetLightProbesInstanceID(), 77);
    ASSERT_EQ(second->GetLightmaps().size(), 3u);
    EXPECT_EQ(second->GetLightmaps()[0].m_Lightmap.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(second->GetLightmapTextures()[0].m_Lightmap, texture->GetDeviceTextureId());
    EXPECT_EQ(second->GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(second->GetEnlightenSceneMapping().GetSystemCount(), 3);
    EXPECT_EQ(second->GetEnlightenSceneMapping().FindSceneRange(2), 1);
    ASSERT_EQ(second->GetRealtimeLightmapTextures().size(), 2u);
    EXPECT_EQ(second->GetRealtimeLightmapTextures()[1].normal, 6);
    // Copies: the old settings changing afterwards leave the new ones as they were.
    active->RemoveSceneLightmaps(1);
    EXPECT_EQ(second->GetLightmaps().size(), 3u);
}

TEST_F(LightmapSettingsTest, DynamicDecodeValuesFollowTheColourSpace)
{
    LightmapSettings* settings = MakeSettings();
    const Vector4f gamma = settings->GetDynamicLightmapDecodeValues();
    EXPECT_FLOAT_EQ(gamma.x, 5.0f);
    EXPECT_NEAR(gamma.y, 0.454545f, 1e-6f);
    EXPECT_EQ(gamma.z, 0.0f);
    EXPECT_EQ(gamma.w, 0.0f);
    LinearColorSpace linear;
    const Vector4f inLinear = settings->GetDynamicLightmapDecodeValues();
    EXPECT_FLOAT_EQ(inLinear.x, 5.0f);
    EXPECT_FLOAT_EQ(inLinear.y, 1.0f);
}

TEST_F(LightmapSettingsTest, BakedIndicesBindTheirLightmapAndPastTheCountTheFallbackPair)
{
    Texture2D* texture = MakeTexture();
    LightmapSettings* settings = MakeSettings();
    settings->SetLightmaps(Lightmaps({texture, nullptr}));
    MakeActive(settings);
    const LightmapBindingSource* source = GetLightmapBindingSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->lightmapsMode, 1);
    EXPECT_EQ(source->GetLightmap(0).m_Lightmap, texture->GetDeviceTextureId());
    EXPECT_NE(texture->GetDeviceTextureId(), 0);
    EXPECT_EQ(source->GetLightmap(1).m_Lightmap, 0) << "unset: the black texture, none made here";
    EXPECT_EQ(source->GetLightmap(2).m_Lightmap, 0);
    EXPECT_EQ(source->GetLightmap(2).m_IndirectLightmap, 0);
    MakeActive(nullptr);
    EXPECT_EQ(GetLightmapBindingSource(), nullptr);
}

// ---- Stored form ----

class LightmapSettingsStoredFormTest : public LightmapTest
{
protected:
    LightmapSettings* MakeStored()
    {
        LightmapSettings* settings = MakeSettings(2);
        settings->GetGISettings().m_EnvironmentLightingMode = 1;
        settings->GetGISettings().m_EnableRealtimeLightmaps = true;
        settings->GetGISettings().m_BounceScale = 2.5f;
        settings->SetLightmaps(Lightmaps({MakeTexture()}));
        settings->SetLightProbesInstanceID(0);
        return settings;
    }

    // The settings read back through their own tree with one node's version lowered.
    LightmapSettings* ReadWithVersion(LightmapSettings& original, const char* path, int version)
    {
        TypeTree tree;
        GenerateTypeTree(original, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(WriteObjectToBuffer(original, bytes));
        TypeTreeIterator root(&tree, 0);
        const size_t node = path ? root.FindChildByPath(path).Index() : 0;
        tree.Nodes()[node].m_Version = static_cast<int16_t>(version);
        LightmapSettings* read = MakeSettings();
        EXPECT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes));
        return read;
    }
};

TEST_F(LightmapSettingsStoredFormTest, ARoundTripInBothByteOrdersPutsTheMappingFirstAndPadsTheSettingsBools)
{
    LightmapSettings* original = MakeStored();
    for (const uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*original, bytes, flags));
        // Five empty arrays of the mapping, then the probe reference, one lightmap (two references), the mode,
        // four floats, the lighting mode, two bools with two pad bytes, and the processor share.
        const size_t reference = 4 + 8;
        const size_t expected = 5 * 4 + reference + 4 + 2 * reference + 4 + 4 * 4 + 4 + 2 + 2 + 4;
        ASSERT_EQ(bytes.size(), expected) << flags;
        for (size_t index = 0; index < 20; ++index)
            EXPECT_EQ(bytes[index], 0) << index;
        const size_t bools = expected - 4 - 4;
        EXPECT_EQ(bytes[bools], 1) << "baked lightmaps on";
        EXPECT_EQ(bytes[bools + 1], 1) << "real-time lightmaps on";
        EXPECT_EQ(bytes[bools + 2], 0);
        EXPECT_EQ(bytes[bools + 3], 0);

        LightmapSettings* read = MakeSettings();
        ASSERT_TRUE(flags ? ReadSwappedObjectFromBuffer(*read, bytes) : ReadObjectFromBuffer(*read, bytes));
        EXPECT_EQ(read->GetLightmapsMode(), 2);
        EXPECT_EQ(read->GetGISettings().m_EnvironmentLightingMode, 1u);
        EXPECT_EQ(read->GetGISettings().m_BounceScale, 2.5f);
        EXPECT_EQ(read->GetRuntimeCPUUsage(), 25);
        ASSERT_EQ(read->GetLightmaps().size(), 1u);
        EXPECT_EQ(read->GetLightmaps()[0].m_Lightmap.GetInstanceID(),
                  original->GetLightmaps()[0].m_Lightmap.GetInstanceID());
    }
}

TEST_F(LightmapSettingsStoredFormTest, OlderLayoutsAreUpgraded)
{
    LightmapSettings* original = MakeStored();
    original->GetGISettings().m_EnableBakedLightmaps = false;
    LightmapSettings* v3 = ReadWithVersion(*original, nullptr, 3);
    EXPECT_EQ(v3->GetLightmapsMode(), 1);
    EXPECT_FALSE(v3->GetGISettings().m_EnableBakedLightmaps) << "only layouts up to 1 reset the flags";

    LightmapSettings* v1 = ReadWithVersion(*original, nullptr, 1);
    EXPECT_EQ(v1->GetLightmapsMode(), 1);
    EXPECT_TRUE(v1->GetGISettings().m_EnableBakedLightmaps);
    EXPECT_FALSE(v1->GetGISettings().m_EnableRealtimeLightmaps);

    // The first settings layout without "m_DynamicEnv": the environment counted as dynamic.
    LightmapSettings* oldSettings = ReadWithVersion(*original, "m_GISettings", 1);
    EXPECT_EQ(oldSettings->GetGISettings().m_EnvironmentLightingMode, 0u);
    EXPECT_EQ(oldSettings->GetLightmapsMode(), 2);
}

} // namespace lightmap_settings_tests
