#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Tests/Support/TerrainSceneFixture.h"

#include <cfloat>

namespace terrain_renderer_tests {

class TerrainRendererTest : public TerrainSceneTest
{
protected:
    // The drawn patch covering the node's area: the node itself or its nearest drawn ancestor; null when none is.
    static const QuadTreeNode* DrawnCover(TerrainRenderer& renderer, const QuadTreeNode& node)
    {
        int x = node.x, z = node.z;
        for (int level = node.level; level <= renderer.GetLevels(); ++level, x /= 2, z /= 2) {
            const QuadTreeNode& at = renderer.GetNode(renderer.GetNodeIndex(x, z, level));
            if (at.state == kQuadTreeNodeDrawn)
                return &at;
        }
        return nullptr;
    }

    // For every drawn patch and edge, the drawn patch across it is at most one level coarser.
    static void ExpectLevelsWithinOne(TerrainRenderer& renderer)
    {
        for (const QuadTreeNode& node : renderer.GetNodes()) {
            if (node.state != kQuadTreeNodeDrawn)
                continue;
            for (int edge = 0; edge < kTerrainNeighborCount; ++edge) {
                TerrainRenderer* owner = nullptr;
                QuadTreeNode* across = renderer.FindSameLevelNeighbor(node, edge, &owner);
                if (!across || across->state != kQuadTreeNodeNone)
                    continue;
                const QuadTreeNode* cover = DrawnCover(*owner, *across);
                ASSERT_NE(cover, nullptr);
                EXPECT_LE(cover->level - node.level, 1)
                    << "patch " << node.x << "," << node.z << " level " << node.level << " edge " << edge;
            }
        }
    }
};

TEST_F(TerrainRendererTest, TheTreeHoldsEveryPatchOfEveryLevelWithTheRootLast)
{
    TerrainData* data = MakeData(129, 128.0f, true);
    TerrainRenderer renderer(data, Vector3f(10.0f, 0.0f, 0.0f));
    ASSERT_EQ(renderer.GetLevels(), 3);
    ASSERT_EQ(renderer.GetNodes().size(), size_t(data->GetHeightmap().GetPatchCount()));
    const QuadTreeNode& root = renderer.GetNodes()[renderer.GetNodes().size() - 1];
    EXPECT_EQ(root.level, 3);
    const QuadTreeNode& node = renderer.GetNode(renderer.GetNodeIndex(3, 2, 1));
    EXPECT_EQ(node.x, 3);
    EXPECT_EQ(node.z, 2);
    EXPECT_EQ(node.level, 1);
    EXPECT_EQ(node.error, data->GetHeightmap().GetPrecomputedError(3, 2, 1));
    EXPECT_FLOAT_EQ(node.worldBounds.m_Center.x, data->GetHeightmap().GetPatchBounds(3, 2, 1).m_Center.x + 10.0f);
}

TEST_F(TerrainRendererTest, TheMaximumLODClampsTheFinestLevelDrawn)
{
    TerrainData* data = MakeData(129, 128.0f, true);
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    // Above the level count: only the root.
    renderer.UpdateLOD(Vector3f(64.0f, 4.0f, 64.0f), 1e9f, 5, 1000.0f);
    std::vector<const QuadTreeNode*> drawn = Drawn(renderer);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->level, 3);

    // A camera inside the bounds splits down to the clamp level wherever errors are large.
    struct Case
    {
        int maximumLOD;
        int finest;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.maximumLOD);
        renderer.UpdateLOD(Vector3f(64.0f, 4.0f, 64.0f), 1e9f, c.maximumLOD, 1000.0f);
        drawn = Drawn(renderer);
        const size_t side = size_t(1) << (3 - c.finest);
        EXPECT_EQ(drawn.size(), side * side);
        for (const QuadTreeNode* node : drawn)
            EXPECT_EQ(node->level, c.finest);
    }

    // Far away with a small factor the root suffices.
    renderer.UpdateLOD(Vector3f(5000.0f, 0.0f, 5000.0f), 1.0f, 0, 1000.0f);
    drawn = Drawn(renderer);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->flags & kQuadTreeNodeNear, 0) << "beyond the base-map distance";
}

TEST_F(TerrainRendererTest, TheLargestBaseMapDistanceMakesEveryPatchNear)
{
    TerrainData* data = MakeData(129, 128.0f, true);
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    renderer.UpdateLOD(Vector3f(1e6f, 0.0f, 1e6f), 1e9f, 0, FLT_MAX);
    for (const QuadTreeNode* node : Drawn(renderer))
        EXPECT_NE(node->flags & kQuadTreeNodeNear, 0);
    renderer.UpdateLOD(Vector3f(1e6f, 0.0f, 1e6f), 1e9f, 0, 1000.0f);
    for (const QuadTreeNode* node : Drawn(renderer))
        EXPECT_EQ(node->flags & kQuadTreeNodeNear, 0);
}

TEST_F(TerrainRendererTest, RandomCamerasOverTwoNeighboursKeepSharedEdgesWithinOneLevel)
{
    TerrainData* leftData = MakeData(129, 128.0f, true, 3);
    TerrainData* rightData = MakeData(129, 128.0f, true, 4);
    TerrainRenderer left(leftData, Vector3f(0.0f, 0.0f, 0.0f));
    TerrainRenderer right(rightData, Vector3f(128.0f, 0.0f, 0.0f));
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-40.0f, 300.0f), z(-40.0f, 170.0f), y(0.0f, 30.0f), factor(1.0f, 400.0f);
    for (int round = 0; round < 200; ++round) {
        const Vector3f camera(x(random), y(random), z(random));
        const float lodFactor = factor(random);
        SCOPED_TRACE(testing::Message() << "round " << round);
        left.UpdateLOD(camera, lodFactor, 0, 1000.0f);
        right.UpdateLOD(camera, lodFactor, 0, 1000.0f);
        left.EnforceNeighbourLevels();
        right.EnforceNeighbourLevels();
        ExpectLevelsWithinOne(left);
        ExpectLevelsWithinOne(right);
        if (HasFailure())
            return;
    }
}

TEST_F(TerrainRendererTest, AFinerPatchStitchesTowardsACoarserOneAndANeighbourWithFewerLevelsStaysFull)
{
    TerrainData* data = MakeData(129, 128.0f, true);
    TerrainData* small = MakeData(33, 128.0f, true);
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    TerrainRenderer coarse(small, Vector3f(128.0f, 0.0f, 0.0f));
    ASSERT_EQ(coarse.GetLevels(), 1);
    renderer.SetNeighbors(nullptr, nullptr, &coarse, nullptr);
    coarse.SetNeighbors(&renderer, nullptr, nullptr, nullptr);
    // Near the shared border everything splits to the finest level on both sides.
    renderer.UpdateLOD(Vector3f(127.0f, 4.0f, 64.0f), 1e9f, 0, 1000.0f);
    coarse.UpdateLOD(Vector3f(127.0f, 4.0f, 64.0f), 1e9f, 0, 1000.0f);
    renderer.EnforceNeighbourLevels();
    coarse.EnforceNeighbourLevels();
    CollectingPatchSink sink;
    TerrainPatchSettings settings;
    renderer.Render(sink, settings);
    coarse.Render(sink, settings);
    // Along the shared border the neighbour's lookups fail at levels above its own 1: those edges stay full.
    int borderPatches = 0;
    for (const QuadTreeNode& node : renderer.GetNodes()) {
        if (node.state != kQuadTreeNodeDrawn || node.x != (1 << (3 - node.level)) - 1)
            continue;
        ++borderPatches;
        if (node.level > 1) {
            EXPECT_EQ(renderer.FindSameLevelNeighbor(node, kTerrainNeighborRight, nullptr), nullptr);
            EXPECT_NE(node.edgeMask & 2, 0) << "level " << node.level;
        }
    }
    EXPECT_GT(borderPatches, 0);

    // One terrain, camera in a corner: farther patches are coarser and the finer side of each step is stitched.
    int stitched = 0;
    for (float factor : {0.5f, 1.0f, 2.0f, 4.0f}) {
        TerrainRenderer alone(data, Vector3f(0.0f, 0.0f, 0.0f));
        alone.UpdateLOD(Vector3f(0.0f, 4.0f, 0.0f), factor, 0, 1000.0f);
        alone.EnforceNeighbourLevels();
        sink.Clear();
        alone.Render(sink, settings);
        for (const QuadTreeNode& node : alone.GetNodes()) {
            if (node.state != kQuadTreeNodeDrawn)
                continue;
            for (int edge = 0; edge < 4; ++edge) {
                const QuadTreeNode* across = alone.FindSameLevelNeighbor(node, edge, nullptr);
                const bool coarser = across && across->state == kQuadTreeNodeNone;
                EXPECT_EQ((node.edgeMask & (1 << edge)) == 0, coarser);
                stitched += coarser ? 1 : 0;
            }
        }
    }
    EXPECT_GT(stitched, 0) << "the case shows a level step";
}

TEST_F(TerrainRendererTest, PatchesGoToTheSinkOncePerSplatPassNearAndOnceWithTheBaseMapFar)
{
    TerrainData* data = MakeData(33, 32.0f, true);
    TerrainRenderer renderer(data, Vector3f(5.0f, 0.0f, 0.0f));
    renderer.SetLightmapIndices(0x00030002u);
    const PPtr<Material> passes[2] = {PPtr<Material>(41), PPtr<Material>(42)};
    TerrainPatchSettings settings;
    settings.layer = 40;
    settings.splatMaterials = passes;
    settings.splatMaterialCount = 2;
    settings.baseMapMaterial = PPtr<Material>(43);
    CollectingPatchSink sink;
    renderer.UpdateLOD(Vector3f(10.0f, 4.0f, 10.0f), 1e9f, 0, 1000.0f);
    renderer.Render(sink, settings);
    ASSERT_EQ(sink.patches.size(), 2u * 4u);
    EXPECT_EQ(sink.patches[0]->GetMaterialInstanceID(0), 41);
    EXPECT_EQ(sink.patches[1]->GetMaterialInstanceID(0), 42);
    EXPECT_EQ(sink.patches[0]->GetLayer(), 0) << "a layer outside 0..31 becomes 0";
    EXPECT_EQ(sink.patches[0]->m_LightmapIndex, 2);
    EXPECT_EQ(sink.patches[0]->m_LightmapIndexDynamic, 3);
    EXPECT_EQ(sink.patches[0]->m_WorldMatrix.GetPosition().x, 5.0f);
    EXPECT_EQ(QuadTreeNodeRenderer::GetLiveCount(), 8u);
    sink.Clear();
    EXPECT_EQ(QuadTreeNodeRenderer::GetLiveCount(), 0u) << "deleting hands the blocks back";

    renderer.UpdateLOD(Vector3f(5000.0f, 4.0f, 10.0f), 1.0f, 0, 1000.0f);
    renderer.Render(sink, settings);
    ASSERT_EQ(sink.patches.size(), 1u);
    EXPECT_EQ(sink.patches[0]->GetMaterialInstanceID(0), 43);
}

TEST_F(TerrainRendererTest, APatchFillsItsVerticesOnceAndAgainAfterTheBuffersAreReleased)
{
    TerrainData* data = MakeData(33, 32.0f, true);
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    CollectingPatchSink sink;
    TerrainPatchSettings settings;
    renderer.UpdateLOD(Vector3f(5000.0f, 4.0f, 10.0f), 1.0f, 0, 1000.0f);
    renderer.Render(sink, settings);
    ASSERT_EQ(sink.patches.size(), 1u);
    ShaderChannelMap channels;
    ShaderPassContext context;
    m_Device.TakeCalls();
    m_Device.draws.clear();
    sink.patches[0]->Render(0, &channels, context);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const RecordingGfxDevice::DrawRecord& draw = m_Device.draws[0];
    ASSERT_EQ(draw.streams.size(), 1u);
    EXPECT_EQ(draw.streams[0].stride, 32u);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].vertexCount, 289u);
    EXPECT_EQ(draw.ranges[0].indexCount, 512u * 3u);
    auto* vertices = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer);
    ASSERT_EQ(vertices->bytes.size(), 289u * 32u);
    // Vertex (16, 1) of the root patch is sample (32, 2): uv X / (width - 1).
    float uv[2];
    std::memcpy(uv, vertices->bytes.data() + (16 * 17 + 1) * 32 + 24, sizeof(uv));
    EXPECT_EQ(uv[0], 32.0f / 32.0f);
    EXPECT_EQ(uv[1], 2.0f / 32.0f);

    // Drawn again: no refill.
    const std::vector<std::string> first = m_Device.TakeCalls();
    sink.patches[0]->Render(0, &channels, context);
    const auto countUpdates = [](const std::vector<std::string>& calls) {
        int updates = 0;
        for (const std::string& call : calls)
            updates += call.rfind("UpdateBuffer", 0) == 0 ? 1 : 0;
        return updates;
    };
    EXPECT_EQ(countUpdates(first), 2) << "vertices and the index list";
    EXPECT_EQ(countUpdates(m_Device.TakeCalls()), 0);

    renderer.ReleaseGpuBuffers();
    sink.patches[0]->Render(0, &channels, context);
    EXPECT_EQ(countUpdates(m_Device.TakeCalls()), 2) << "both made again on the next draw";
    EXPECT_EQ(m_Device.draws.size(), 3u);
}

TEST_F(TerrainRendererTest, PatchNormalsReadTheNeighboursHeightsAcrossTheBorders)
{
    TerrainData* middleData = MakeData(33, 32.0f, true, 7);
    TerrainData* rightData = MakeData(33, 32.0f, true, 8);
    TerrainData* topData = MakeData(33, 32.0f, true, 9);
    TerrainRenderer middle(middleData, Vector3f(0.0f, 0.0f, 0.0f));
    TerrainRenderer right(rightData, Vector3f(32.0f, 0.0f, 0.0f));
    TerrainRenderer top(topData, Vector3f(0.0f, 0.0f, 32.0f));
    middle.SetNeighbors(nullptr, &top, &right, nullptr);
    const Heightmap& heightmap = middleData->GetHeightmap();
    // Past the right border the neighbour's column 1 is read; past the top its row 1.
    EXPECT_EQ(heightmap.GetHeightRespectingNeighbors(33, 5, &middle), rightData->GetHeightmap().GetHeight(1, 5));
    EXPECT_EQ(heightmap.GetHeightRespectingNeighbors(5, 33, &middle), topData->GetHeightmap().GetHeight(5, 1));
    // Without a neighbour there the border is clamped.
    EXPECT_EQ(heightmap.GetHeightRespectingNeighbors(-1, 5, &middle), heightmap.GetHeight(0, 5));

    struct Vertex
    {
        Vector3f position, normal;
        Vector2f uv;
    };
    std::vector<Vertex> alone(289), joined(289);
    heightmap.FillPatchVertices(&alone[0].position, 32, &alone[0].normal, 32, &alone[0].uv, 32, 1, 1, 0);
    heightmap.FillPatchVertices(&joined[0].position, 32, &joined[0].normal, 32, &joined[0].uv, 32, 1, 1, 0, &middle);
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j) {
            const int x = 16 + i, y = 16 + j;
            const Vertex& a = alone[size_t(i * 17 + j)];
            const Vertex& b = joined[size_t(i * 17 + j)];
            EXPECT_EQ(a.position, b.position);
            EXPECT_EQ(a.normal, heightmap.ComputeSampleNormal(x, y)) << x << ", " << y;
            EXPECT_EQ(b.normal, heightmap.ComputeNormalRespectingNeighbors(x, y, &middle)) << x << ", " << y;
            if (x < 32 && y < 32) {
                EXPECT_EQ(a.normal, b.normal) << "inside, both read this heightmap";
            }
        }
    EXPECT_NE(alone[16 * 17 + 5].normal, joined[16 * 17 + 5].normal) << "the right border reads the neighbour";
}

TEST_F(TerrainRendererTest, AHeightmapResizedUnderTheTreeIsReadOnlyAfterTheRebuild)
{
    TerrainData* data = MakeData(33, 32.0f, true);
    TerrainRenderer renderer(data, Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(renderer.GetLevels(), 1);
    const float rootError = renderer.GetNodes()[renderer.GetNodes().size() - 1].error;
    data->GetHeightmap().SetResolution(129);
    // The old tree's coordinates would read past the new tables' patches of level 1 and beyond: nothing is read.
    renderer.RefreshErrors();
    renderer.RefreshBounds();
    EXPECT_EQ(renderer.GetNodes()[renderer.GetNodes().size() - 1].error, rootError);
    renderer.Rebuild();
    EXPECT_EQ(renderer.GetLevels(), 3);
    EXPECT_EQ(renderer.GetNodes().size(), size_t(data->GetHeightmap().GetPatchCount()));
    // A shrunk one likewise.
    data->GetHeightmap().SetResolution(33);
    renderer.RefreshErrors();
    renderer.RefreshBounds();
    CollectingPatchSink sink;
    // Far patches, one base-map patch each.
    renderer.UpdateLOD(Vector3f(16.0f, 4.0f, 16.0f), 1e9f, 0, 0.0f);
    renderer.Render(sink, TerrainPatchSettings());
    EXPECT_FALSE(sink.patches.empty()) << "the old tree still draws from the bounds it had";
}

} // namespace terrain_renderer_tests
