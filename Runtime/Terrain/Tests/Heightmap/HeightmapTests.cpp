#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Terrain/Tests/Support/TerrainFixture.h"

#include <cmath>
#include <limits>

namespace heightmap_tests {

class HeightmapTest : public TerrainTest
{
protected:
    // The heightmap of a fresh flat 33 x 33 data asset (size 32 x 1 x 32).
    Heightmap& Flat()
    {
        m_Data = MakeTerrainData();
        return m_Data->GetHeightmap();
    }
    void SetSample(Heightmap& heightmap, int x, int y, float value) { heightmap.SetHeights(x, y, 1, 1, &value, false); }
    TerrainData* m_Data = nullptr;
};

TEST_F(HeightmapTest, TheResolutionRuleGivesTheSidesAndLevelsOfPowersOfTwoPatches)
{
    struct Case
    {
        int requested, side, levels;
    };
    const Case cases[] = {{0, 33, 1},
                          {17, 33, 1},
                          {33, 33, 1},
                          {34, 33, 1},
                          {65, 65, 2},
                          {257, 257, 4},
                          {500, 513, 5},
                          {513, 513, 5},
                          {1000, 1025, 6},
                          {4096, 4097, 8},
                          {4097, 4097, 8},
                          {-40, 33, 1},
                          {std::numeric_limits<int>::max(), 32769, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(Heightmap::GetAdjustedSize(c.requested), c.side) << c.requested;
        EXPECT_EQ(Heightmap::GetAdjustedLevels(c.requested), c.levels) << c.requested;
    }
    Heightmap& heightmap = Flat();
    heightmap.SetResolution(65);
    EXPECT_EQ(heightmap.GetWidth(), 65);
    EXPECT_EQ(heightmap.GetHeight(), 65);
    EXPECT_EQ(heightmap.GetLevels(), 2);
}

TEST_F(HeightmapTest, AResolutionChangeLeavesZeroSamplesErrorsAndBoundsForEveryPatch)
{
    Heightmap& heightmap = Flat();
    for (const auto& [requested, patches] : {std::pair{33, 5}, std::pair{513, 1365}}) {
        SetSample(heightmap, 3, 3, 0.5f);
        heightmap.SetResolution(requested);
        EXPECT_EQ(heightmap.GetPatchCount(), patches);
        EXPECT_EQ(heightmap.GetPrecomputedErrors().size(), size_t(patches));
        EXPECT_EQ(heightmap.GetMinMaxPatchHeights().size(), size_t(2 * patches));
        for (float error : heightmap.GetPrecomputedErrors())
            ASSERT_EQ(error, 0.0f);
        for (float bound : heightmap.GetMinMaxPatchHeights())
            ASSERT_EQ(bound, 0.0f);
        for (int16_t sample : heightmap.GetRawHeights())
            ASSERT_EQ(sample, 0);
    }
}

TEST_F(HeightmapTest, WrittenHeightsAreRoundedAndClampedToTheSampleRange)
{
    Heightmap& heightmap = Flat();
    struct Case
    {
        float written;
        int16_t stored;
    };
    const Case cases[] = {{1.0f, 32766}, {1.5f, 32766}, {-0.2f, 0}, {0.5f, 16383},
                          {0.25f, 8192}, {1e-5f, 0},    {2e-5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0},
                          {-1e30f, 0},   {1e30f, 32766}};
    for (const Case& c : cases) {
        SetSample(heightmap, 4, 7, c.written);
        EXPECT_EQ(heightmap.GetRawHeights()[4 * 33 + 7], c.stored) << c.written;
        EXPECT_FLOAT_EQ(heightmap.GetHeight(4, 7), float(c.stored) / 32766.0f) << c.written;
    }
}

TEST_F(HeightmapTest, ARectangleIsWrittenColumnsOfTheInputAlongXAndReadBackTheSameWay)
{
    Heightmap& heightmap = Flat();
    const float in[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}; // 3 wide, 2 high
    heightmap.SetHeights(30, 5, 3, 2, in, false);
    EXPECT_EQ(heightmap.GetRawHeights()[31 * 33 + 6], int16_t(std::floor(0.5f * 32766.0f + 0.5f)));
    float out[6] = {};
    heightmap.GetHeights(30, 5, 3, 2, out);
    for (int index = 0; index < 6; ++index)
        EXPECT_NEAR(out[index], in[index], 0.5f / 32766.0f) << index;
    // Past the last sample everything reads the last sample.
    SetSample(heightmap, 32, 32, 0.75f);
    float past[2] = {};
    heightmap.GetHeights(32, 32, 2, 1, past);
    EXPECT_FLOAT_EQ(past[1], past[0]);
}

TEST_F(HeightmapTest, HeightsAreClampedIntegersAndInterpolatedOverTheDiagonalSplit)
{
    Heightmap& heightmap = Flat();
    heightmap.SetSize(Vector3f(32.0f, 32766.0f, 32.0f));
    SetSample(heightmap, 0, 32, 100.0f / 32766.0f);
    EXPECT_FLOAT_EQ(heightmap.GetHeight(-5, 100000), 100.0f) << "sample (0, H - 1)";

    // h00 0, h10 1, h01 0, h11 1 in the cell at (10, 20).
    SetSample(heightmap, 11, 20, 1.0f / 32766.0f);
    SetSample(heightmap, 11, 21, 1.0f / 32766.0f);
    const auto at = [&](float tx, float ty) {
        return heightmap.GetInterpolatedHeight((10.0f + tx) / 32.0f, (20.0f + ty) / 32.0f);
    };
    EXPECT_NEAR(at(0.75f, 0.25f), 0.75f, 1e-4f);
    EXPECT_NEAR(at(0.25f, 0.75f), 0.25f, 1e-4f);
    // Outside the heightmap the border samples are used.
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(-3.0f, 100.0f), 100.0f);
    // Far-off and NaN coordinates from scripts still read border samples.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(0.0f, 1e30f), 100.0f);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(0.0f, std::numeric_limits<float>::infinity()), 100.0f);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(0.0f, -1e30f), 0.0f);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(0.0f, nan), 0.0f);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedNormal(nan, 1e30f).y, 1.0f);
}

TEST_F(HeightmapTest, AFlatHeightmapHasUpNormalsNoSteepnessNoErrorAndThinBounds)
{
    Heightmap& heightmap = Flat();
    heightmap.SetSize(Vector3f(64.0f, 10.0f, 32.0f));
    for (float u : {0.0f, 0.3f, 1.0f}) {
        const Vector3f normal = heightmap.GetInterpolatedNormal(u, 0.6f);
        EXPECT_FLOAT_EQ(normal.x, 0.0f);
        EXPECT_FLOAT_EQ(normal.y, 1.0f);
        EXPECT_FLOAT_EQ(normal.z, 0.0f);
        EXPECT_FLOAT_EQ(heightmap.GetSteepness(u, 0.6f), 0.0f);
    }
    for (int level = 0; level <= heightmap.GetLevels(); ++level)
        EXPECT_EQ(heightmap.GetPrecomputedError(0, 0, level), 0.0f);
    const AABB bounds = heightmap.GetPatchBounds(1, 0, 0);
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 0.0001f);
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 48.0f);
    EXPECT_FLOAT_EQ(bounds.m_Center.z, 8.0f);
    EXPECT_FLOAT_EQ(heightmap.GetBounds().m_Extent.x, 32.0f);
}

TEST_F(HeightmapTest, ASlopeTiltsTheNormalAndOnePeakGivesCoarseLevelsAnError)
{
    Heightmap& heightmap = Flat();
    heightmap.SetSize(Vector3f(32.0f, 32766.0f, 32.0f));
    // Heights rising by 1 per sample along x: dx = 8 per sample, n = (-8, 8, 0) normalised.
    dynamic_array<float> ramp(size_t(33 * 33), 0.0f);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            ramp[size_t(y * 33 + x)] = float(x) / 32766.0f;
    heightmap.SetHeights(0, 0, 33, 33, ramp.data(), false);
    const Vector3f normal = heightmap.GetInterpolatedNormal(0.5f, 0.5f);
    EXPECT_NEAR(normal.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(normal.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(heightmap.GetSteepness(0.5f, 0.5f), 45.0f, 1e-3f);
    EXPECT_EQ(heightmap.GetPrecomputedError(0, 0, 1), 0.0f) << "a plane is exact at every level";

    SetSample(heightmap, 1, 1, 1.0f);
    // At level 1 sample (1, 1) lies between coarse samples: the coarse patch misses it.
    EXPECT_GT(heightmap.GetPrecomputedError(0, 0, 1), 30000.0f);
    EXPECT_EQ(heightmap.GetPrecomputedError(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(heightmap.GetMinMaxPatchHeights()[2 * heightmap.GetPatchIndex(0, 0, 0) + 1], 1.0f);
}

TEST_F(HeightmapTest, PatchVerticesStepByTheLevelAndAdvanceByTheirOwnStrides)
{
    Heightmap& heightmap = Flat();
    heightmap.SetSize(Vector3f(64.0f, 32766.0f, 32.0f));
    SetSample(heightmap, 2, 4, 7.0f / 32766.0f);
    struct Vertex
    {
        Vector3f position;
        float pad;
        Vector3f normal;
    };
    std::vector<Vertex> vertices(17 * 17);
    std::vector<Vector2f> uvs(17 * 17);
    heightmap.FillPatchVertices(&vertices[0].position, sizeof(Vertex), &vertices[0].normal, sizeof(Vertex), uvs.data(),
                                sizeof(Vector2f), 0, 0, 1);
    // Vertex 1 x 17 + 2 is sample (2, 4) at level 1.
    const Vertex& vertex = vertices[17 + 2];
    EXPECT_FLOAT_EQ(vertex.position.x, 4.0f);
    EXPECT_FLOAT_EQ(vertex.position.y, 7.0f);
    EXPECT_FLOAT_EQ(vertex.position.z, 4.0f);
    EXPECT_FLOAT_EQ(uvs[17 + 2].x, 2.0f / 32.0f);
    EXPECT_FLOAT_EQ(uvs[17 + 2].y, 4.0f / 32.0f);
    EXPECT_FLOAT_EQ(vertices[0].normal.y, 1.0f);
    EXPECT_FLOAT_EQ(vertices[16 * 17 + 16].position.x, 64.0f) << "the last vertex is the far corner";
}

TEST_F(HeightmapTest, ADelayedWriteLeavesUnknownErrorsWithExactBoundsUntilResolved)
{
    Heightmap& heightmap = Flat();
    heightmap.SetSize(Vector3f(32.0f, 2.0f, 32.0f));
    const float peak = 1.0f;
    heightmap.SetHeights(3, 3, 1, 1, &peak, true);
    const float infinity = std::numeric_limits<float>::infinity();
    // Patches within reach of (3, 3): level-0 patch (0, 0) and the level-1 patch.
    const std::vector<int> touched = {heightmap.GetPatchIndex(0, 0, 0), heightmap.GetPatchIndex(0, 0, 1)};
    for (int index = 0; index < heightmap.GetPatchCount(); ++index) {
        const bool isTouched = std::find(touched.begin(), touched.end(), index) != touched.end();
        EXPECT_EQ(heightmap.GetPrecomputedErrors()[size_t(index)] == infinity, isTouched) << index;
    }
    EXPECT_FLOAT_EQ(heightmap.GetPatchBounds(0, 0, 0).m_Extent.y, 1.0f) << "maximum 2, minimum 0";

    dynamic_array<int> changed;
    changed.push_back(99);
    heightmap.ResolveDelayedPatches(changed);
    EXPECT_EQ(std::vector<int>(changed.begin(), changed.end()), touched);
    EXPECT_EQ(heightmap.GetPrecomputedError(0, 0, 0), 0.0f);
    EXPECT_GT(heightmap.GetPrecomputedError(0, 0, 1), 1.0f);
    heightmap.ResolveDelayedPatches(changed);
    EXPECT_TRUE(changed.empty());
}

TEST_F(HeightmapTest, EveryChangeTellsTheUsersAndTheLinkedColliders)
{
    Heightmap& heightmap = Flat();
    TestTerrainUser* user = MakeUser(*m_Data);
    int rebuilds = 0;
    TerrainColliderLink link;
    link.rebuild = [](void* count) { ++*static_cast<int*>(count); };
    link.collider = &rebuilds;
    heightmap.LinkCollider(link);

    const float value = 0.5f;
    heightmap.SetHeights(0, 0, 1, 1, &value, false);
    heightmap.SetHeights(0, 0, 1, 1, &value, true);
    heightmap.SetSize(Vector3f(10, 10, 10));
    heightmap.SetThickness(1.0f); // unchanged: nothing
    heightmap.SetThickness(3.0f);
    heightmap.SetResolution(65);
    EXPECT_EQ(user->received, (std::vector<std::string>{"1 1089", "4 1089", "1 1089", "1 1089", "1 4225"}));
    EXPECT_EQ(rebuilds, 3) << "height writes tell colliders only when a height field exists";
    EXPECT_TRUE(link.node.IsLinked());
}

TEST_F(HeightmapTest, ThePhysicsHeightFieldCarriesTheSamplesAndAnEditModifiesItsRectangleOnce)
{
    RecordingHeightFieldModule physics;
    SetPhysicsModuleInterface(&physics);
    ResetPhysicsKitStandIn();
    Heightmap& heightmap = Flat();
    heightmap.SetThickness(2.5f);
    SetSample(heightmap, 0, 0, 0.5f);
    EXPECT_TRUE(physics.descriptions.empty()) << "made on first request";
    PxHeightField* field = heightmap.GetHeightField();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(physics.descriptions.size(), 1u);
    const PxHeightFieldDesc& desc = physics.descriptions[0];
    EXPECT_EQ(desc.nbRows, PxU32(heightmap.GetWidth()));
    EXPECT_EQ(desc.nbColumns, PxU32(heightmap.GetHeight()));
    EXPECT_EQ(desc.thickness, -2.5f);
    EXPECT_EQ(desc.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(desc.format, PxHeightFieldFormat::eS16_TM);
    EXPECT_EQ(desc.flags, 0u);
    EXPECT_EQ(desc.samples.stride, 4u);
    EXPECT_EQ(physics.firstSamples[0].height, 16383);
    EXPECT_EQ(physics.firstSamples[0].materialIndex0, 0x80);
    EXPECT_EQ(physics.firstSamples[0].materialIndex1, 0);

    ClearPhysicsKitCallLog();
    const float values[6] = {1, 1, 1, 1, 1, 1};
    heightmap.SetHeights(5, 9, 3, 2, values, false);
    EXPECT_EQ(FindPhysicsKitCalls("PxHeightField::modifySamples"),
              std::vector<std::string>{"PxHeightField::modifySamples 9 5 3 2"});
    EXPECT_EQ(field->getSample(7, 10).height, 32766);
    EXPECT_EQ(field->getSample(7, 10).materialIndex0, 0x80);
    EXPECT_EQ(physics.descriptions.size(), 1u) << "an edit keeps the height field";
    heightmap.SetThickness(1.0f);
    EXPECT_EQ(physics.descriptions.size(), 2u) << "a thickness change rebuilds it";
    EXPECT_EQ(physics.descriptions[1].thickness, -1.0f);
}

TEST_F(HeightmapTest, AHeightmapNotSizedYetMakesNoHeightFieldAndReadsZero)
{
    RecordingHeightFieldModule physics;
    SetPhysicsModuleInterface(&physics);
    TerrainData* data = Produce<TerrainData>();
    Heightmap& heightmap = data->GetHeightmap();
    ReportCapture capture;
    data->AwakeAfterLoad(0);
    EXPECT_EQ(heightmap.GetHeightField(), nullptr);
    EXPECT_TRUE(physics.descriptions.empty());
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(heightmap.GetHeight(3, 3), 0.0f);
    EXPECT_EQ(heightmap.GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
}

TEST_F(HeightmapTest, WithoutPhysicsNoHeightFieldIsMade)
{
    Heightmap& heightmap = Flat();
    EXPECT_EQ(heightmap.GetHeightField(), nullptr);
    heightmap.UpdateHeightFieldAndColliders();
    EXPECT_EQ(heightmap.GetHeightField(), nullptr);
}

} // namespace heightmap_tests
