#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Terrain/PatchIndexLists.h"

#include <gtest/gtest.h>

#include <bitset>
#include <vector>

namespace patch_index_list_tests {

struct GridPoint
{
    double i, j;
};

GridPoint At(uint16_t vertex)
{
    return {double(vertex / kPatchVertexSide), double(vertex % kPatchVertexSide)};
}

// Twice the signed area in (i, j): the winding's sign.
double Cross(const GridPoint& a, const GridPoint& b, const GridPoint& c)
{
    return (b.i - a.i) * (c.j - a.j) - (b.j - a.j) * (c.i - a.i);
}

bool Inside(const GridPoint& p, const GridPoint& a, const GridPoint& b, const GridPoint& c)
{
    const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
    return (d1 < 0 && d2 < 0 && d3 < 0) || (d1 > 0 && d2 > 0 && d3 > 0);
}

int StitchedEdges(int mask)
{
    return 4 - int(std::bitset<4>(unsigned(mask)).count());
}

// Every sample point off the triangle edges lies in exactly one triangle, and every triangle turns the same way.
void ExpectCoversPatchOnceWithOneWinding(const dynamic_array<uint16_t>& list)
{
    for (size_t t = 0; t < list.size(); t += 3)
        ASSERT_LT(Cross(At(list[t]), At(list[t + 1]), At(list[t + 2])), 0.0) << "triangle " << t / 3;
    for (int si = 0; si < 64; ++si)
        for (int sj = 0; sj < 64; ++sj) {
            const GridPoint p = {(si + 0.37) / 4.0, (sj + 0.61) / 4.0};
            int covering = 0;
            for (size_t t = 0; t < list.size(); t += 3)
                covering += Inside(p, At(list[t]), At(list[t + 1]), At(list[t + 2])) ? 1 : 0;
            ASSERT_EQ(covering, 1) << "point " << p.i << ", " << p.j;
        }
}

TEST(PatchIndexListTests, EachMaskHasTheTriangleCountItsStitchingGives)
{
    // Each stitched edge gives up 8 of the 512 triangles of the full grid.
    const int expected[kPatchEdgeMaskCount] = {480, 488, 488, 496, 488, 496, 496, 504,
                                               488, 496, 496, 504, 496, 504, 504, 512};
    for (int mask = 0; mask < kPatchEdgeMaskCount; ++mask) {
        SCOPED_TRACE(mask);
        dynamic_array<uint16_t> list;
        BuildPatchTriangleList(mask, list);
        EXPECT_EQ(int(list.size() / 3), expected[mask]);
        EXPECT_EQ(expected[mask], 512 - 8 * StitchedEdges(mask));
        const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(mask);
        ASSERT_FALSE(strip.empty());
        dynamic_array<uint16_t> back;
        AppendStripTriangles(strip.data(), strip.size(), back);
        EXPECT_EQ(int(back.size() / 3), expected[mask]) << "the cached strip keeps every triangle";
    }
    EXPECT_TRUE(GetPatchIndexStrip(16).empty());
    EXPECT_TRUE(GetPatchIndexStrip(-1).empty());
}

TEST(PatchIndexListTests, EveryListCoversThePatchOnceWithOneWindingAlsoAfterTheStrip)
{
    for (int mask = 0; mask < kPatchEdgeMaskCount; ++mask) {
        SCOPED_TRACE(mask);
        dynamic_array<uint16_t> list;
        BuildPatchTriangleList(mask, list);
        ExpectCoversPatchOnceWithOneWinding(list);
        const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(mask);
        dynamic_array<uint16_t> back;
        AppendStripTriangles(strip.data(), strip.size(), back);
        ExpectCoversPatchOnceWithOneWinding(back);
    }
}

TEST(PatchIndexListTests, AStitchedEdgeUsesOnlyItsEvenVertices)
{
    for (int mask = 0; mask < kPatchEdgeMaskCount; ++mask) {
        SCOPED_TRACE(mask);
        dynamic_array<uint16_t> list;
        BuildPatchTriangleList(mask, list);
        std::vector<int> oddOnEdge(4, 0), onEdge(4, 0);
        for (uint16_t vertex : list) {
            const int i = vertex / kPatchVertexSide, j = vertex % kPatchVertexSide;
            const bool edges[4] = {i == 0, i == 16, j == 16, j == 0};
            const int along[4] = {j, j, i, i};
            for (int edge = 0; edge < 4; ++edge)
                if (edges[edge]) {
                    ++onEdge[edge];
                    oddOnEdge[edge] += along[edge] % 2;
                }
        }
        for (int edge = 0; edge < 4; ++edge) {
            EXPECT_GT(onEdge[edge], 0);
            if (mask & (1 << edge))
                EXPECT_GT(oddOnEdge[edge], 0) << "a full edge uses its odd vertices, edge " << edge;
            else
                EXPECT_EQ(oddOnEdge[edge], 0) << "edge " << edge;
        }
    }
}

} // namespace patch_index_list_tests
