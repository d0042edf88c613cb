#include "Runtime/Meshes/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace triangle_strip_tests {

using Triangle = std::array<uint32_t, 3>;

// The triangle rotated to start at its smallest index: the same triangle with the same winding compares equal.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

template <typename T> std::vector<Triangle> SortedTriangles(const T* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
        if (indices[i] != indices[i + 1] && indices[i + 1] != indices[i + 2] && indices[i] != indices[i + 2])
            triangles.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// A grid of quads, two triangles each, in one winding.
std::vector<uint32_t> Grid(int side)
{
    std::vector<uint32_t> list;
    const auto v = [side](int x, int z) { return uint32_t(x * (side + 1) + z); };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            list.insert(list.end(), {v(x, z), v(x, z + 1), v(x + 1, z + 1), v(x, z), v(x + 1, z + 1), v(x + 1, z)});
    return list;
}

std::vector<uint32_t> Destripified(const dynamic_array<uint32_t>& strip)
{
    const std::vector<uint16_t> narrow(strip.begin(), strip.end());
    dynamic_array<uint32_t> list;
    AppendStripTriangles(narrow.data(), narrow.size(), list);
    return std::vector<uint32_t>(list.begin(), list.end());
}

void ExpectRoundTrip(const std::vector<uint32_t>& list)
{
    dynamic_array<uint32_t> strip;
    ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
    const std::vector<uint32_t> back = Destripified(strip);
    EXPECT_EQ(SortedTriangles(back.data(), back.size()), SortedTriangles(list.data(), list.size()));
}

TEST(TriangleStripTests, SmallListsGiveTheStripsOfTheGreedyStripifierAndComeBackWithTheirWinding)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles; // the strip destripified, in window order
    };
    const Case cases[] = {
        // The first run is odd: its second and third indices swap so the triangle keeps its winding.
        {"one triangle", {0, 1, 2}, {2, 0, 1}, {2, 0, 1}},
        {"two triangles on one edge", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}, {3, 2, 1, 1, 2, 0}},
        // The joint leaves an odd length and 5 differs from 3: 5 is repeated.
        {"two disjoint triangles", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}, {2, 0, 1, 5, 3, 4}},
        {"an index past the last triangle", {0, 1, 2, 7}, {2, 0, 1}, {2, 0, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        dynamic_array<uint32_t> strip;
        strip.push_back(99);
        ASSERT_TRUE(Stripify(test.list.data(), test.list.size(), strip));
        EXPECT_EQ(std::vector<uint32_t>(strip.begin(), strip.end()), test.strip);
        EXPECT_EQ(strip.capacity(), strip.size());
        EXPECT_EQ(Destripified(strip), test.triangles);
    }
}

TEST(TriangleStripTests, ListsWithoutTrianglesOrWithAnEdgeOfThreeTrianglesMakeNoStrip)
{
    const std::vector<uint32_t> threeOnOneEdge = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    const std::vector<uint32_t> twoIndices = {0, 1};
    for (const std::vector<uint32_t>* list : {&threeOnOneEdge, &twoIndices}) {
        dynamic_array<uint32_t> strip;
        strip.push_back(99);
        EXPECT_FALSE(Stripify(list->data(), list->size(), strip));
        EXPECT_TRUE(strip.empty());
    }
    dynamic_array<uint32_t> strip;
    EXPECT_FALSE(Stripify(nullptr, 0, strip));
}

TEST(TriangleStripTests, StripsWriteTheirRealTrianglesInBothWidths)
{
    const uint16_t strip[] = {0, 1, 2, 3};
    uint16_t narrow[6] = {};
    uint32_t wide[6] = {};
    EXPECT_EQ(WriteStripTriangles(strip, 4, narrow), narrow + 6);
    EXPECT_EQ(WriteStripTriangles(strip, 4, wide), wide + 6);
    EXPECT_EQ(std::vector<uint16_t>(narrow, narrow + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(std::vector<uint32_t>(wide, wide + 6), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

    // Degenerate windows write nothing, and the winding follows the window's position.
    const uint16_t joined[] = {0, 0, 1, 2, 3, 3, 4};
    EXPECT_EQ(CountStripTriangles(joined, 4), 1u);
    dynamic_array<uint16_t> list;
    list.push_back(7);
    AppendStripTriangles(joined, 7, list);
    EXPECT_EQ(std::vector<uint16_t>(list.begin(), list.end()), (std::vector<uint16_t>{7, 1, 0, 2, 1, 2, 3}));
    EXPECT_EQ(CountStripTriangles(joined, 2), 0u);
}

TEST(TriangleStripTests, StripsThatSucceedKeepEveryTriangleWithItsWinding)
{
    ExpectRoundTrip(Grid(1));
    ExpectRoundTrip(Grid(16));
    // Unconnected triangles, and triangles whose shared edge runs the same way (no strip can join them).
    ExpectRoundTrip({0, 1, 2, 3, 4, 5, 6, 7, 8});
    ExpectRoundTrip({0, 1, 2, 0, 1, 3});
    // A degenerate triangle of the list stays a degenerate window.
    ExpectRoundTrip({0, 1, 2, 4, 4, 5, 2, 1, 3});

    // Soups over a few vertices: many share an edge three times and make no strip; the others come back whole.
    std::mt19937 random(7);
    int stripified = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> soup;
        const int triangles = 1 + int(random() % 12);
        for (int t = 0; t < triangles; ++t) {
            const uint32_t a = random() % 16;
            const uint32_t b = (a + 1 + random() % 15) % 16;
            uint32_t c = random() % 16;
            while (c == a || c == b)
                c = random() % 16;
            soup.insert(soup.end(), {a, b, c});
        }
        dynamic_array<uint32_t> strip;
        if (!Stripify(soup.data(), soup.size(), strip))
            continue;
        ++stripified;
        const std::vector<uint32_t> back = Destripified(strip);
        EXPECT_EQ(SortedTriangles(back.data(), back.size()), SortedTriangles(soup.data(), soup.size())) << round;
    }
    EXPECT_GT(stripified, 50);
}

TEST(TriangleStripTests, GridBecomesFewerIndicesThanItsList)
{
    const std::vector<uint32_t> list = Grid(16);
    dynamic_array<uint32_t> strip;
    ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
    EXPECT_LT(strip.size(), list.size() / 2);
}

} // namespace triangle_strip_tests
