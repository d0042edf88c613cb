#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/Tests/Support/LightmapFixture.h"

#include <gtest/gtest.h>

namespace enlighten_scene_mapping_tests {

Hash128 HashOf(uint8_t value)
{
    Hash128 hash;
    hash.hashData.bytes[0] = value;
    return hash;
}

// A mapping written record by record: systems of consecutive renderers, each system in the atlas given.
struct MappingBuilder
{
    dynamic_array<EnlightenRendererInformation> renderers;
    dynamic_array<EnlightenSystemInformation> systems;
    dynamic_array<Hash128> probesets;
    dynamic_array<EnlightenSystemAtlasInformation> atlases;
    dynamic_array<EnlightenTerrainChunksInformation> chunks;

    // A system of the renderers (instance IDs) in the atlas; its input hash is `hash`.
    MappingBuilder& System(std::initializer_list<int> rendererIDs, int atlas, uint8_t hash)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(renderers.size());
        system.rendererSize = uint32_t(rendererIDs.size());
        system.atlasIndex = atlas;
        system.inputSystemHash = HashOf(hash);
        system.radiositySystemHash = HashOf(uint8_t(hash + 100));
        for (int id : rendererIDs) {
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>(id);
            renderer.systemId = int32_t(systems.size());
            renderer.instanceHash = HashOf(uint8_t(id));
            renderers.push_back(renderer);
        }
        systems.push_back(system);
        return *this;
    }
    MappingBuilder& Atlas(int firstSystem)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 64;
        atlas.firstSystemId = firstSystem;
        atlases.push_back(atlas);
        return *this;
    }
    MappingBuilder& Chunks(int firstSystem, int x, int y)
    {
        chunks.push_back(EnlightenTerrainChunksInformation{firstSystem, x, y});
        return *this;
    }
    EnlightenSceneMapping Build() const
    {
        EnlightenSceneMapping mapping;
        mapping.SetRecords(renderers, systems, probesets, atlases, chunks);
        return mapping;
    }
};

TEST(EnlightenSceneMappingTest, ARendererListedTwiceResolvesToItsFirstRecordAndAnUnlistedOneToNothing)
{
    MappingBuilder builder;
    builder.System({30, 10}, 0, 1).System({20, 10}, 0, 2).Atlas(0);
    EnlightenSceneMapping mapping = builder.Build();
    const EnlightenRendererInformation* found = mapping.FindRendererInformation(10);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &mapping.GetRenderers()[1]);
    EXPECT_EQ(found->systemId, 0);
    EXPECT_EQ(mapping.GetRendererInputSystemHash(20), HashOf(2));
    EXPECT_EQ(mapping.GetRendererInstanceHash(30), HashOf(30));
    EXPECT_EQ(mapping.FindRendererInformation(15), nullptr);
    EXPECT_EQ(mapping.GetRendererInstanceHash(15), Hash128());
    EXPECT_EQ(mapping.GetRendererInputSystemHash(15), Hash128());
    EXPECT_EQ(mapping.FindSystemIndex(HashOf(2)), 1);
    EXPECT_EQ(mapping.FindSystemIndex(HashOf(9)), -1);
    EXPECT_EQ(mapping.GetSystemRendererCount(1), 2);
    EXPECT_EQ(mapping.GetSystemRendererCount(2), 0);
    EXPECT_EQ(mapping.GetSystemRenderers(-1), nullptr);
}

TEST(EnlightenSceneMappingTest, ATerrainGridAnswersEachChunksScaleAndOffset)
{
    // Terrain 50 is cut into 3 x 2 systems; its first system's first renderer is the terrain itself.
    MappingBuilder builder;
    builder.System({7}, 0, 1);
    for (uint8_t chunk = 0; chunk < 6; ++chunk)
        builder.System({50}, 0, uint8_t(10 + chunk));
    builder.Atlas(0).Chunks(1, 3, 2);
    EnlightenSceneMapping mapping = builder.Build();

    Vector4f st;
    ASSERT_TRUE(mapping.GetTerrainChunkST(st, 50, HashOf(14)));
    EXPECT_FLOAT_EQ(st.x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.y, 0.5f);
    EXPECT_FLOAT_EQ(st.z, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.w, 0.5f);
    EXPECT_FALSE(mapping.GetTerrainChunkST(st, 50, HashOf(1))) << "a system outside the grid";
    EXPECT_FALSE(mapping.GetTerrainChunkST(st, 7, HashOf(1))) << "not a terrain";
    int first = 0, x = 0, y = 0;
    ASSERT_TRUE(mapping.FindTerrainChunks(50, first, x, y));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(x * 10 + y, 32);
    EXPECT_TRUE(mapping.FindTerrainChunksBySystemHash(HashOf(10), x, y));
    EXPECT_FALSE(mapping.FindTerrainChunksBySystemHash(HashOf(11), x, y));
    EXPECT_EQ(mapping.GetInstanceHash(50), HashOf(50));
}

TEST(EnlightenSceneMappingTest, AppendingAndRemovingScenesRenumbersWhatFollows)
{
    // The first scene: three systems in three atlases, a terrain of one chunk; then a scene of two atlases.
    MappingBuilder firstBuilder;
    firstBuilder.System({1}, 0, 1).System({2, 3}, 1, 2).System({4}, 2, 3).Atlas(0).Atlas(1).Atlas(2).Chunks(2, 1, 1);
    firstBuilder.probesets.push_back(HashOf(90));
    MappingBuilder secondBuilder;
    secondBuilder.System({5}, 0, 4).System({6}, 1, 5).Atlas(0).Atlas(1).Chunks(1, 1, 1);
    secondBuilder.probesets.push_back(HashOf(91));

    EnlightenSceneMapping merged = firstBuilder.Build();
    merged.ResetSceneRanges(1);
    merged.AppendScene(2, secondBuilder.Build());
    ASSERT_EQ(merged.GetSystemCount(), 5);
    EXPECT_EQ(merged.GetSystems()[3].atlasIndex, 3) << "the appended atlases start after the three";
    EXPECT_EQ(merged.GetSystems()[4].atlasIndex, 4);
    EXPECT_EQ(merged.GetSystems()[3].rendererIndex, 4u);
    EXPECT_EQ(merged.GetRenderers()[5].systemId, 4);
    EXPECT_EQ(merged.GetSystemAtlases()[4].firstSystemId, 4);
    EXPECT_EQ(merged.GetTerrainChunks()[1].firstSystemId, 4);
    EXPECT_EQ(merged.GetProbesets().size(), 1u) << "appended probe sets stay out";
    ASSERT_EQ(merged.GetSceneRanges().size(), 2u);
    EXPECT_EQ(merged.GetSceneRanges()[1].firstIndex, 3);
    EXPECT_EQ(merged.FindRendererInformation(6)->systemId, 4);
    EXPECT_TRUE(merged.IsConsistent());

    // Removing the first scene moves the second one's records down by the removed counts.
    EnlightenSceneMapping removedFirst = merged;
    const LightmapIndexShift shift = removedFirst.RemoveScene(0);
    EXPECT_EQ(shift.first, 3);
    EXPECT_EQ(shift.delta, -3);
    ASSERT_EQ(removedFirst.GetSystemCount(), 2);
    EXPECT_EQ(removedFirst.GetSystems()[0].rendererIndex, 0u);
    EXPECT_EQ(removedFirst.GetSystems()[1].atlasIndex, 1);
    EXPECT_EQ(removedFirst.GetRenderers()[1].systemId, 1);
    EXPECT_EQ(removedFirst.GetSystemAtlases()[0].firstSystemId, 0);
    ASSERT_EQ(removedFirst.GetTerrainChunks().size(), 1u) << "the first scene's terrain went with it";
    EXPECT_EQ(removedFirst.GetTerrainChunks()[0].firstSystemId, 1);
    EXPECT_EQ(removedFirst.GetSceneRanges()[0].firstIndex, 0);
    EXPECT_EQ(removedFirst.FindRendererInformation(6)->systemId, 1);
    EXPECT_EQ(removedFirst.FindRendererInformation(2), nullptr);
    EXPECT_TRUE(removedFirst.IsConsistent());

    // Removing the last one moves nothing.
    EnlightenSceneMapping removedLast = merged;
    const LightmapIndexShift none = removedLast.RemoveScene(1);
    EXPECT_EQ(none.first, -1);
    EXPECT_EQ(none.delta, 0);
    EXPECT_EQ(removedLast.GetSystemCount(), 3);
    EXPECT_TRUE(removedLast.IsConsistent());
}

TEST(EnlightenSceneMappingTest, RecordsOutsideTheirArraysAreDroppedAfterAReadWithOneError)
{
    MappingBuilder builder;
    builder.System({1}, 0, 1).System({2}, 0, 2).Atlas(0);
    builder.systems[1].rendererSize = 5; // its run passes the end
    EnlightenRendererInformation stray = builder.renderers[0];
    stray.systemId = 40;
    stray.renderer = PPtr<Object>(3);
    builder.renderers.push_back(stray);
    EnlightenSceneMapping mapping = builder.Build();
    {
        ReportCapture capture;
        mapping.ValidateAfterRead(0);
        const std::string& text = capture.Finish();
        EXPECT_NE(text.find("lists records outside its arrays; they were dropped"), std::string::npos) << text;
        EXPECT_EQ(text.find("outside its arrays", text.find("outside its arrays") + 1), std::string::npos);
    }
    EXPECT_TRUE(mapping.IsConsistent());
    EXPECT_EQ(mapping.GetSystemCount(), 1);
    EXPECT_EQ(mapping.FindRendererInformation(3), nullptr);
    EXPECT_NE(mapping.FindRendererInformation(1), nullptr);

    // A cascade that each pass only shortens by one system empties the mapping: system i holds renderer i, which
    // names system i + 1, and the last renderer names a system that does not exist.
    MappingBuilder chained;
    for (uint8_t system = 0; system < 12; ++system)
        chained.System({100 + system}, 0, system);
    chained.Atlas(0);
    for (size_t index = 0; index < chained.renderers.size(); ++index)
        chained.renderers[index].systemId = int32_t(index + 1);
    EnlightenSceneMapping broken = chained.Build();
    {
        ReportCapture capture;
        broken.ValidateAfterRead(0);
        EXPECT_TRUE(capture.Contains("it was emptied"));
    }
    EXPECT_EQ(broken.GetSystemCount(), 0);
    EXPECT_TRUE(broken.GetRenderers().empty());
    EXPECT_TRUE(broken.IsConsistent());
}

} // namespace enlighten_scene_mapping_tests
