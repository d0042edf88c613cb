#include "Runtime/Occlusion/OcclusionGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
TEST(OcclusionGeometry, SplitRangeAndJobGrid)
{
    struct Case
    {
        int32_t alignment, parts, items;
        int32_t starts[4], counts[4];
    };
    const Case cases[] = {
        {1, 4, 10, {0, 3, 6, 8}, {3, 3, 2, 2}},
        {2, 4, 9, {0, 2, 4, 6}, {2, 2, 2, 3}},
        // Too few items for every part: the parts past the last used one get nothing.
        {4, 4, 10, {0, 4, 10, 10}, {4, 6, 0, 0}},
        {1, 4, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int32_t part = 0; part < 4; ++part) {
            int32_t start = -1, count = -1;
            SplitRange(c.alignment, c.parts, part, c.items, start, count);
            EXPECT_EQ(start, c.starts[part]) << c.alignment << " " << c.items << " part " << part;
            EXPECT_EQ(count, c.counts[part]) << c.alignment << " " << c.items << " part " << part;
        }
    const int32_t grids[][3] = {{7, 4, 2}, {1, 1, 1}, {6, 3, 2}, {16, 4, 4}, {40, 1, 1}, {3, 3, 1}};
    for (const auto& grid : grids) {
        int32_t columns = 0, rows = 0;
        FactorJobGrid(grid[0], columns, rows);
        EXPECT_EQ(columns, grid[1]) << grid[0];
        EXPECT_EQ(rows, grid[2]) << grid[0];
    }
}

TEST(OcclusionGeometry, MatricesInvertMultiplyAndSpanBases)
{
    const float translation[16] = {1, 0, 0, 3.5f, 0, 1, 0, -2.25f, 0, 0, 1, 7, 0, 0, 0, 1};
    float inverse[16];
    Inverse4(inverse, translation);
    const float expected[16] = {1, 0, 0, -3.5f, 0, 1, 0, 2.25f, 0, 0, 1, -7, 0, 0, 0, 1};
    for (int at = 0; at < 16; ++at)
        EXPECT_EQ(inverse[at], expected[at]) << at;

    // Random affine and projective matrices: m . inverse(m) is the identity.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-2, 2);
    for (int round = 0; round < 20; ++round) {
        float m[16];
        for (float& element : m)
            element = value(random);
        if (round % 2 == 0)
            m[12] = m[13] = m[14] = 0, m[15] = 1;
        if (std::fabs(Determinant4(m)) < 0.05f)
            continue;
        float product[16];
        Inverse4(inverse, m);
        Multiply4(product, m, inverse);
        for (int at = 0; at < 16; ++at)
            EXPECT_NEAR(product[at], at % 5 == 0 ? 1.0f : 0.0f, 1e-3f) << round << " " << at;
    }
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5};
    EXPECT_EQ(Determinant4(scale), 120.0f);

    const float directions[][3] = {{0, 0, 1}, {1, 0, 0}, {0, -3, 0}, {1, 2, 3}, {-5, 0.5f, 0.1f}};
    for (const auto& d : directions) {
        float basis[16];
        OrthonormalBasis(basis, d);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(basis[4 * i + 2], d[i] / length, 1e-6f);
            for (int j = 0; j < 3; ++j) {
                const float dot = basis[i] * basis[j] + basis[4 + i] * basis[4 + j] + basis[8 + i] * basis[8 + j];
                EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f);
            }
        }
        EXPECT_EQ(basis[15], 1.0f);
        EXPECT_EQ(basis[3], 0.0f);
    }
}

TEST(OcclusionGeometry, BoxesTransformAndDequantize)
{
    // A quarter turn about z and a move: x' = -y + 10, y' = x, z' = 2 z.
    const float rows[12] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 2, 0};
    OcclusionBox moved;
    TransformBox(moved, rows, {{1, 2, 3}, {4, 5, 6}});
    const OcclusionBox expected{{5, 1, 6}, {8, 4, 12}};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(moved.min[axis], expected.min[axis]);
        EXPECT_EQ(moved.max[axis], expected.max[axis]);
    }
    const uint16_t quantized[6] = {0, 65535, 32768, 65535, 0, 65535};
    OcclusionBox unpacked;
    DequantizeBox(unpacked, quantized, {{-10, 0, 100}, {10, 8, 200}});
    EXPECT_EQ(unpacked.min[0], -10.0f);
    EXPECT_EQ(unpacked.min[1], 8.0f);
    EXPECT_NEAR(unpacked.min[2], 150.0f, 0.01f);
    EXPECT_EQ(unpacked.max[0], 10.0f);
    EXPECT_EQ(unpacked.max[1], 0.0f);
    EXPECT_EQ(unpacked.max[2], 200.0f);
}

TEST(OcclusionGeometry, SegmentsAndQuadsAgainstBoxes)
{
    const OcclusionBox box{{0, 0, 0}, {1, 1, 1}};
    struct Segment
    {
        float from[3], to[3];
        bool overlaps;
    };
    const Segment segments[] = {
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true}, // zero length, inside
        {{2, 2, 2}, {2, 2, 2}, false},                  // zero length, outside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},      // through
        {{-1, 3.5f, 0.5f}, {3.5f, -1, 0.5f}, false},    // passes the corner diagonally (cross axis separates)
        {{-1, 1.5f, 0.5f}, {1.5f, -1, 0.5f}, true},     // cuts the corner
        {{1.5f, 0, 0}, {3, 0, 0}, false},
    };
    for (const Segment& s : segments)
        EXPECT_EQ(SegmentOverlapsBox(box, s.from, s.to), s.overlaps) << s.from[0] << " " << s.from[1];

    // The box sits in the quad's interior: no corner inside, no edge touching; the diagonal decides.
    const float around[4][3] = {{-10, -10, 0.5f}, {10, -10, 0.5f}, {10, 10, 0.5f}, {-10, 10, 0.5f}};
    EXPECT_TRUE(BoxOverlapsQuad(box, around));
    const float above[4][3] = {{-10, -10, 1.5f}, {10, -10, 1.5f}, {10, 10, 1.5f}, {-10, 10, 1.5f}};
    EXPECT_FALSE(BoxOverlapsQuad(box, above));
    // Beside the box in its plane: the diagonal crosses the plane but not inside the edges.
    const float beside[4][3] = {{2, 2, 0.5f}, {3, 2, 0.5f}, {3, 3, 0.5f}, {2, 3, 0.5f}};
    EXPECT_FALSE(BoxOverlapsQuad(box, beside));
    const float cornerInside[4][3] = {{0.5f, 0.5f, 0.5f}, {5, 0, 9}, {5, 5, 9}, {0, 5, 9}};
    EXPECT_TRUE(BoxOverlapsQuad(box, cornerInside));
    // An edge passing through the box with every corner outside.
    const float edgeThrough[4][3] = {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 5, 5}, {-1, 5, 5}};
    EXPECT_TRUE(BoxOverlapsQuad(box, edgeThrough));

    const float from[3] = {0, 0, -1}, to[3] = {0, 0, 1}, away[3] = {20, 0, 1};
    EXPECT_TRUE(SegmentCrossesQuad(from, to, around));
    EXPECT_FALSE(SegmentCrossesQuad(from, from, around));
    EXPECT_FALSE(SegmentCrossesQuad(away, away, around));
}

TEST(OcclusionGeometry, PointTriangleDistances)
{
    const float triangle[3][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    struct Case
    {
        float point[3];
        float distance2;
    };
    const Case cases[] = {
        {{1, 1, 0}, 0},   {{0, 0, 0}, 0},  {{1, 1, 3}, 9},  // interior and above it
        {{-1, -1, 0}, 2}, {{6, -1, 0}, 5}, {{-2, 5, 0}, 5}, // beyond each corner
        {{2, -3, 0}, 9},  {{-3, 2, 0}, 9}, {{3, 3, 0}, 2},  // beyond each edge
        {{5, 1, 0}, 2},   {{1, 5, 0}, 2},                   // beyond the long edge near its ends
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointTriangleDistance2(c.point, triangle), c.distance2, 1e-5f) << c.point[0] << " " << c.point[1];
    const float degenerate[3][3] = {{1, 1, 1}, {1, 1, 1}, {5, 0, 2}};
    const float on[3] = {1, 1, 1};
    EXPECT_EQ(PointTriangleDistance2(on, degenerate), 3.4028235e38f);
    const float nan[3][3] = {{0, 0, 0}, {NAN, 0, 0}, {0, 4, 0}};
    EXPECT_EQ(PointTriangleDistance2(on, nan), 3.4028235e38f);
}

TEST(OcclusionGeometry, RayConeBoxGrowsByTheSpreadAtTheFarCorner)
{
    const float inf = INFINITY;
    OcclusionRay ray{{0, 0, 0}, {1, 0, 0}, {1, inf, inf}, 1, {0.1f, 0.1f, 0.1f}};
    // The box lies 1 beside the ray; at its far corner (t = 20) the cone has grown by 2.
    const OcclusionBox box{{10, 1, -1}, {20, 3, 1}};
    float entry = 0, exit = 0;
    EXPECT_TRUE(RayConeBox(ray, box, entry, exit));
    EXPECT_EQ(entry, 8.0f);
    EXPECT_EQ(exit, 22.0f);
    // The given entry holds when it is later.
    entry = 9.5f;
    EXPECT_TRUE(RayConeBox(ray, box, entry, exit));
    EXPECT_EQ(entry, 9.5f);
    // Without spread the box is missed.
    ray.spread[0] = ray.spread[1] = ray.spread[2] = 0;
    entry = 0;
    EXPECT_FALSE(RayConeBox(ray, box, entry, exit));
    // A box behind the eye grows by nothing (t_far < 0) and is missed.
    ray.spread[0] = ray.spread[1] = ray.spread[2] = 0.1f;
    entry = 0;
    EXPECT_FALSE(RayConeBox(ray, {{-20, 0.5f, -1}, {-10, 3, 1}}, entry, exit));
}
} // namespace
