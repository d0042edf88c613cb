#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Tests/Support/TerrainSceneFixture.h"

namespace terrain_component_tests {

class TerrainComponentTest : public TerrainSceneTest
{
};

TEST_F(TerrainComponentTest, ANewTerrainHasItsDefaultsAndJoinsTheManagerWhileEnabled)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Terrain* terrain = MakeTerrain(data);
    EXPECT_EQ(terrain->m_HeightmapPixelError, 5.0f);
    EXPECT_EQ(terrain->m_SplatMapDistance, 1000.0f);
    EXPECT_EQ(terrain->GetLightmapIndex(0), 0xFFFF);
    EXPECT_EQ(terrain->GetLegacySpecular().ToRGBA(), 0x7F7F7FFFu);
    EXPECT_EQ(terrain->GetDrawFlags(), 7);
    EXPECT_TRUE(terrain->IsAddedToManager());
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), terrain);
    EXPECT_TRUE(data->HasUser(terrain->GetGameObjectPtr()));
    ASSERT_NE(terrain->GetMaterials(), nullptr);

    terrain->SetEnabled(false);
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), nullptr);
    EXPECT_FALSE(data->HasUser(terrain->GetGameObjectPtr()));
    EXPECT_EQ(terrain->GetMaterials(), nullptr);
}

TEST_F(TerrainComponentTest, TheActiveTerrainIsTheEarliestStillEnabled)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Terrain* first = MakeTerrain(data);
    Terrain* second = MakeTerrain(data);
    Terrain* third = MakeTerrain(data);
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), first);
    first->SetEnabled(false);
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), second);
    first->SetEnabled(true);
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), second) << "re-enabled terrains join at the end";
    GetTerrainManager()->AddTerrain(third);
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrains().size(), 3u) << "adding twice keeps one entry";
}

TEST_F(TerrainComponentTest, RendererSetsUnusedForMoreThanAHundredFramesGoAtTheNextCull)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Terrain* terrain = MakeTerrain(data);
    Camera* kept = MakeCamera("Kept");
    Camera* dropped = MakeCamera("Dropped");
    clock.frameCount = 10;
    ASSERT_NE(terrain->GetRenderers(*dropped, true), nullptr);
    clock.frameCount = 11;
    ASSERT_NE(terrain->GetRenderers(*kept, true), nullptr);
    clock.frameCount = 111;
    terrain->CollectGarbage();
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    EXPECT_EQ(terrain->GetRendererSets()[0].cameraInstanceID, kept->GetInstanceID());
    // A set of a destroyed camera goes as well.
    DestroyGameObjectHierarchy(kept->GetGameObject());
    terrain->CollectGarbage();
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    // The same data again keeps the sets; new data drops them.
    ASSERT_NE(terrain->GetRenderers(*dropped, true), nullptr);
    terrain->SetTerrainData(data);
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
    terrain->SetTerrainData(MakeData(33, 32.0f, false));
    EXPECT_TRUE(terrain->GetRendererSets().empty());
}

TEST_F(TerrainComponentTest, MovingTheTransformDropsEverySetAtTheNextCull)
{
    Terrain* terrain = MakeTerrain(MakeData(33, 32.0f, false));
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    terrain->CheckPositionChanged();
    terrain->GetRenderers(*a, true);
    terrain->GetRenderers(*b, true);
    terrain->CheckPositionChanged();
    EXPECT_EQ(terrain->GetRendererSets().size(), 2u) << "unmoved";
    terrain->GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 0.5f, 0.0f));
    terrain->CheckPositionChanged();
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    TerrainRendererSet* set = terrain->GetRenderers(*a, true);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->terrainRenderer->GetPosition().y, 0.5f) << "rebuilt at the new position";
}

// A script called between the cull and the draw (a renderer's will-render call) may disable the terrain, which
// frees its renderers: its patches then draw nothing.
TEST_F(TerrainComponentTest, PatchesOfATerrainDisabledAfterTheCullDrawNothing)
{
    Terrain* terrain = MakeTerrain(MakeData(33, 32.0f, true));
    Camera* camera = MakeCamera();
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    IntermediateRendererList& list = camera->GetIntermediateRenderers();
    ASSERT_GT(list.GetCount(), 0);
    ShaderChannelMap channels;
    ShaderPassContext context;
    m_Device.draws.clear();
    list.nodes[0].source->Render(0, &channels, context);
    EXPECT_EQ(m_Device.draws.size(), 1u);
    terrain->SetEnabled(false);
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(static_cast<QuadTreeNodeRenderer*>(list.nodes[size_t(i)].source)->GetTerrainRenderer(), nullptr);
        list.nodes[size_t(i)].source->Render(0, &channels, context);
    }
    EXPECT_EQ(m_Device.draws.size(), 1u);
    list.Clear();
}

TEST_F(TerrainComponentTest, NeighboursPassByName)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Terrain* terrain = MakeTerrain(data);
    Terrain* left = MakeTerrain(data);
    Terrain* top = MakeTerrain(data);
    Terrain* right = MakeTerrain(data);
    Terrain* bottom = MakeTerrain(data);
    terrain->SetNeighbors(left, top, right, bottom);
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborLeft), left->GetInstanceID());
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborTop), top->GetInstanceID());
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborRight), right->GetInstanceID());
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborBottom), bottom->GetInstanceID());
    terrain->SetNeighbors(nullptr, top, nullptr, nullptr);
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborLeft), 0);
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborTop), top->GetInstanceID());
    terrain->Reset();
    EXPECT_EQ(terrain->GetNeighborID(kTerrainNeighborTop), 0) << "reset clears them";
}

TEST_F(TerrainComponentTest, LightmapIndicesFollowTheRenderersRule)
{
    Terrain* terrain = MakeTerrain(MakeData(33, 32.0f, false));
    Camera* camera = MakeCamera();
    TerrainRendererSet* set = terrain->GetRenderers(*camera, true);
    ASSERT_NE(set, nullptr);
    terrain->SetLightmapIndex(4, 0);
    terrain->SetLightmapIndex(9, 1);
    EXPECT_EQ(terrain->GetPackedLightmapIndices(), 0x00090004u);
    {
        ReportCapture capture;
        terrain->SetLightmapIndex(70000, 0);
        EXPECT_TRUE(capture.Contains("Lightmap index must be less than 65535"));
    }
    EXPECT_EQ(terrain->GetLightmapIndex(0), 0xFFFF);
    terrain->SetLightmapIndex(-1, 1);
    EXPECT_EQ(terrain->GetLightmapIndex(1), 0xFFFF);
    // The composed real-time scale-offset: the dynamic UV transform first.
    terrain->m_DynamicUVST = Vector4f(2.0f, 3.0f, 0.5f, 0.25f);
    terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), 1);
    const Vector4f composed = terrain->GetEffectiveRealtimeScaleOffset();
    EXPECT_FLOAT_EQ(composed.x, 1.0f);
    EXPECT_FLOAT_EQ(composed.y, 0.75f);
    EXPECT_FLOAT_EQ(composed.z, 0.5f * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(composed.w, 0.25f * 0.25f + 0.2f);
}

TEST_F(TerrainComponentTest, SampleHeightAndBoundsWithoutDataOrSize)
{
    Terrain* terrain = MakeTerrain(nullptr);
    terrain->GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    {
        ReportCapture capture;
        EXPECT_EQ(terrain->SampleHeight(Vector3f(0.0f, 0.0f, 0.0f)), 0.0f);
        EXPECT_TRUE(capture.Contains("Terrain has no valid TerrainData!"));
    }
    AABB bounds = terrain->GetWorldBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));

    // A zero-sized terrain answers 0 and an empty box, not NaN.
    TerrainData* flat = MakeData(33, 32.0f, false);
    flat->GetHeightmap().SetSize(Vector3f(0.0f, 8.0f, 32.0f));
    terrain->SetTerrainData(flat);
    EXPECT_EQ(terrain->SampleHeight(Vector3f(1.0f, 0.0f, 3.0f)), 0.0f);
    bounds = terrain->GetWorldBounds();
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));

    TerrainData* hill = MakeData(33, 32.0f, true);
    terrain->SetTerrainData(hill);
    const float height = terrain->SampleHeight(Vector3f(1.0f + 16.0f, 0.0f, 3.0f + 8.0f));
    EXPECT_FLOAT_EQ(height, hill->GetHeightmap().GetInterpolatedHeight(0.5f, 0.25f));
    bounds = terrain->GetWorldBounds();
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 17.0f);
}

TEST_F(TerrainComponentTest, TheManagersHeightQueryAcceptsTheBordersAndRefusesJustOutside)
{
    TerrainData* data = MakeData(33, 32.0f, true);
    TerrainManager& manager = *GetTerrainManager();
    const Vector3f position(10.0f, 1.0f, 20.0f);
    float height = -1.0f;
    struct Case
    {
        float x, z;
        bool inside;
    };
    const Case cases[] = {{10.0f, 20.0f, true}, {42.0f, 52.0f, true}, {9.99f, 30.0f, false}, {20.0f, 52.01f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_EQ(manager.SampleHeight(data, position, Vector3f(c.x, 0.0f, c.z), height), c.inside);
    }
    ASSERT_TRUE(manager.SampleHeight(data, position, Vector3f(42.0f, 0.0f, 52.0f), height));
    EXPECT_FLOAT_EQ(height, data->GetHeightmap().GetHeight(32, 32) + 1.0f);
    Camera* notData = MakeCamera();
    EXPECT_FALSE(manager.SampleHeight(notData, position, position, height));
    data->GetHeightmap().SetSize(Vector3f(0.0f, 8.0f, 0.0f));
    EXPECT_FALSE(manager.SampleHeight(data, position, position, height)) << "a zero size covers nothing";
}

TEST_F(TerrainComponentTest, TheStoredFormRoundTripsInBothByteOrdersAndOldLayoutsDeriveTheMaterialType)
{
    Terrain* terrain = MakeTerrain(nullptr);
    terrain->m_HeightmapPixelError = 7.5f;
    terrain->SetMaterialType(2);
    terrain->SetLegacySpecular(PackedColor32(1, 2, 3, 4));
    terrain->m_DrawTreesAndFoliage = false;
    terrain->SetLightmapIndex(5, 1);
    terrain->m_ChunkDynamicUVST = Vector4f(4.0f, 3.0f, 2.0f, 1.0f);
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        SCOPED_TRACE(flags);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*terrain, bytes, flags));
        Terrain* read =
            static_cast<Terrain*>(ProduceObject(Terrain::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ASSERT_TRUE(flags ? ReadSwappedObjectFromBuffer(*read, bytes) : ReadObjectFromBuffer(*read, bytes));
        EXPECT_EQ(read->m_HeightmapPixelError, 7.5f);
        EXPECT_EQ(read->GetMaterialType(), 2);
        EXPECT_EQ(read->GetLegacySpecular().ToRGBA(), 0x01020304u);
        EXPECT_FALSE(read->m_DrawTreesAndFoliage);
        EXPECT_EQ(read->GetLightmapIndex(1), 5);
        EXPECT_EQ(read->m_ChunkDynamicUVST.x, 4.0f);
        DeleteObject(read);
    }

    TypeTree tree;
    GenerateTypeTree(*terrain, tree);
    EXPECT_EQ(tree.Nodes()[0].m_Version, Terrain::kLayoutVersion);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*terrain, bytes));
    struct Case
    {
        int16_t version;
        int expected;
    };
    for (const Case& c : {Case{3, 2}, Case{2, 1}}) {
        SCOPED_TRACE(c.version);
        TypeTree stored = tree;
        stored.Nodes()[0].m_Version = c.version;
        Terrain* read =
            static_cast<Terrain*>(ProduceObject(Terrain::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, stored, bytes));
        EXPECT_EQ(read->GetMaterialType(), c.expected);
        DeleteObject(read);
    }
}

TEST_F(TerrainComponentTest, CullingPreparesTerrainsInTheMaskAndStitchesOnlyToNeighboursWithASet)
{
    TerrainData* leftData = MakeData(65, 64.0f, true, 5);
    TerrainData* rightData = MakeData(65, 64.0f, true, 6);
    Terrain* left = MakeTerrain(leftData, Vector3f(0.0f, 0.0f, 0.0f));
    Terrain* right = MakeTerrain(rightData, Vector3f(64.0f, 0.0f, 0.0f));
    left->SetNeighbors(nullptr, nullptr, right, nullptr);
    right->SetNeighbors(left, nullptr, nullptr, nullptr);
    right->GetGameObject().SetLayer(3);
    Camera* camera = MakeCamera();
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(63.0f, 2.0f, 32.0f));
    camera->SetCullingMask(~(1u << 3));
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    EXPECT_EQ(left->GetRendererSets().size(), 1u);
    EXPECT_TRUE(right->GetRendererSets().empty()) << "outside the mask";
    TerrainRenderer* renderer = left->GetRendererSets()[0].terrainRenderer;
    EXPECT_EQ(renderer->GetNeighbor(kTerrainNeighborRight), nullptr) << "no set of the neighbour, no stitching";
    EXPECT_GT(camera->GetIntermediateRenderers().GetCount(), 0);
    camera->GetIntermediateRenderers().Clear();

    camera->SetCullingMask(~0u);
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    ASSERT_EQ(right->GetRendererSets().size(), 1u);
    // Neighbours are handed out after every terrain has its set for the frame.
    EXPECT_EQ(renderer->GetNeighbor(kTerrainNeighborRight), right->GetRendererSets()[0].terrainRenderer);
    camera->GetIntermediateRenderers().Clear();

    // A base-map distance of 0 makes every patch far; draw flags of exactly 1 make every patch near.
    const auto nearCount = [renderer](bool nearWanted) {
        int count = 0, drawn = 0;
        for (const QuadTreeNode& node : renderer->GetNodes())
            if (node.state == kQuadTreeNodeDrawn) {
                ++drawn;
                count += ((node.flags & kQuadTreeNodeNear) != 0) == nearWanted ? 1 : 0;
            }
        return std::make_pair(count, drawn);
    };
    left->m_SplatMapDistance = 0.0f;
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    camera->GetIntermediateRenderers().Clear();
    auto [far, drawn] = nearCount(false);
    EXPECT_EQ(far, drawn);
    EXPECT_GT(drawn, 0);
    left->SetDrawFlags(kTerrainDrawHeightmap);
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    camera->GetIntermediateRenderers().Clear();
    auto [nearOnes, drawnAgain] = nearCount(true);
    EXPECT_EQ(nearOnes, drawnAgain);
    left->SetDrawFlags(kTerrainDrawTrees);
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    IntermediateRendererList& list = camera->GetIntermediateRenderers();
    ASSERT_GT(list.GetCount(), 0) << "the right terrain still draws";
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_NE(static_cast<QuadTreeNodeRenderer*>(list.nodes[size_t(i)].source)->GetTerrainRenderer(), renderer)
            << "without the heightmap flag the left terrain draws nothing";
    camera->GetIntermediateRenderers().Clear();
}

// The terrain fuzz program's seeds: a default terrain and one with a custom template, stored heightmap limits and
// lightmap indices, in both byte orders.
TEST_F(TerrainComponentTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    Terrain* plain = MakeTerrain(nullptr);
    Terrain* custom = MakeTerrain(nullptr);
    custom->SetMaterialType(3);
    custom->m_HeightmapMaximumLOD = 1;
    custom->m_HeightmapPixelError = 1.0f;
    custom->m_SplatMapDistance = 20.0f;
    custom->SetLightmapIndex(2, 0);
    custom->SetLightmapIndex(7, 1);
    struct Seed
    {
        const char* name;
        Terrain* terrain;
        uint32_t flags;
    };
    for (const Seed& seed :
         {Seed{"default", plain, 0u}, Seed{"default-big-endian", plain, uint32_t(kSwapByteOrder)},
          Seed{"custom-lod-1", custom, 0u}, Seed{"custom-lod-1-big-endian", custom, uint32_t(kSwapByteOrder)}}) {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*seed.terrain, bytes, seed.flags));
        WriteFuzzSeed(folder, seed.name, bytes);
    }
}

} // namespace terrain_component_tests
