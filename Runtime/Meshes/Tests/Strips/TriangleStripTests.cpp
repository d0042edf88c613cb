#include "Runtime/Meshes/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace triangle_strip_tests {

using Triangle = std::array<uint16_t, 3>;

// The triangle rotated to start at its smallest index: the same triangle with the same winding compares equal.
Triangle Canonical(uint16_t a, uint16_t b, uint16_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Triangle> SortedTriangles(const uint16_t* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
        if (indices[i] != indices[i + 1] && indices[i + 1] != indices[i + 2] && indices[i] != indices[i + 2])
            triangles.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// A grid of quads, two triangles each, in one winding.
std::vector<uint16_t> Grid(int side)
{
    std::vector<uint16_t> list;
    const auto v = [side](int x, int z) { return uint16_t(x * (side + 1) + z); };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            list.insert(list.end(), {v(x, z), v(x, z + 1), v(x + 1, z + 1), v(x, z), v(x + 1, z + 1), v(x + 1, z)});
    return list;
}

void ExpectRoundTrip(const std::vector<uint16_t>& list)
{
    dynamic_array<uint16_t> strip;
    ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
    dynamic_array<uint16_t> back;
    StripToTriangleList(strip.data(), strip.size(), back);
    EXPECT_EQ(SortedTriangles(back.data(), back.size()), SortedTriangles(list.data(), list.size()));
    EXPECT_EQ(CountStripTriangles(strip.data(), strip.size()), SortedTriangles(list.data(), list.size()).size());
}

TEST(TriangleStripTests, StripKeepsEveryTriangleWithItsWinding)
{
    ExpectRoundTrip({0, 1, 2});
    ExpectRoundTrip(Grid(1));
    ExpectRoundTrip(Grid(16));
    // Unconnected triangles, and triangles whose shared edge runs the same way (no strip can join them).
    ExpectRoundTrip({0, 1, 2, 3, 4, 5, 6, 7, 8});
    ExpectRoundTrip({0, 1, 2, 0, 1, 3});
    // Degenerate triangles of the list are dropped.
    ExpectRoundTrip({0, 1, 2, 4, 4, 5, 2, 1, 3});

    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint16_t> soup;
        const int triangles = 1 + int(random() % 60);
        for (int t = 0; t < triangles; ++t) {
            const uint16_t a = uint16_t(random() % 12);
            const uint16_t b = uint16_t((a + 1 + random() % 11) % 12);
            uint16_t c = uint16_t(random() % 12);
            while (c == a || c == b)
                c = uint16_t(random() % 12);
            soup.insert(soup.end(), {a, b, c});
        }
        ExpectRoundTrip(soup);
    }
}

TEST(TriangleStripTests, GridBecomesFewerIndicesThanItsList)
{
    const std::vector<uint16_t> list = Grid(16);
    dynamic_array<uint16_t> strip;
    ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
    EXPECT_LT(strip.size(), list.size() / 2);
}

TEST(TriangleStripTests, ListsThatMakeNoStripAreRefused)
{
    dynamic_array<uint16_t> strip;
    strip.push_back(9);
    const uint16_t list[] = {0, 1, 2, 3};
    EXPECT_FALSE(Stripify(list, 0, strip));
    EXPECT_TRUE(strip.empty());
    EXPECT_FALSE(Stripify(list, 4, strip));
    const uint16_t degenerate[] = {0, 0, 1, 2, 2, 2};
    EXPECT_FALSE(Stripify(degenerate, 6, strip));
    EXPECT_TRUE(strip.empty());
}

} // namespace triangle_strip_tests
