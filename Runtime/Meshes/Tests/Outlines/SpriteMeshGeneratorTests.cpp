#include "Runtime/Meshes/SpriteMeshGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {
// w x h RGBA pixels, opaque where the predicate holds.
std::vector<uint8_t> OpaqueImage(int w, int h, const std::function<bool(int, int)>& opaque)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba[(size_t(x) + size_t(y) * w) * 4 + 3] = opaque(x, y) ? 255 : 0;
    return rgba;
}

// A square ring: opaque except a centred square hole of the given side.
std::vector<uint8_t> Ring(int side, int hole)
{
    const int from = (side - hole) / 2, to = from + hole;
    return OpaqueImage(side, side, [=](int x, int y) { return x < from || x >= to || y < from || y >= to; });
}

float SignedArea(const std::vector<Vector2f>& p)
{
    float area = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2f& a = p[i];
        const Vector2f& b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5f;
}

std::vector<int> Kinds(const SpriteMeshGenerator& generator)
{
    std::vector<int> kinds;
    for (const OutlinePath& path : generator.GetPaths())
        kinds.push_back(path.kind);
    return kinds;
}

OutlinePath PathOf(const std::vector<Vector2f>& points, int w, int h)
{
    OutlinePath path;
    for (const Vector2f& p : points) {
        OutlineVertex v;
        v.position = p;
        path.vertices.push_back(v);
    }
    path.SetSizeAndBounds(w, h);
    return path;
}
} // namespace

TEST(SpriteMeshGenerator, OpaqueRectangleGivesItsFourCornersInPositiveOrder)
{
    for (auto [w, h] : {std::pair{32, 32}, {5, 9}, {64, 17}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const std::vector<uint8_t> rgba = OpaqueImage(w, h, [](int, int) { return true; });
        SpriteMeshGenerator generator;
        generator.MakeShape(rgba.data(), w, h, 0.5f, 0, true, 1, 1.0f, 1);
        ASSERT_EQ(Kinds(generator), std::vector<int>{'+'});
        std::vector<Vector2f> path = generator.GetPath(0);
        ASSERT_EQ(path.size(), 4u);
        std::rotate(path.begin(),
                    std::min_element(path.begin(), path.end(), [](auto& a, auto& b) { return a.x + a.y < b.x + b.y; }),
                    path.end());
        const std::vector<Vector2f> expected{{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
        EXPECT_EQ(path, expected);
        EXPECT_GT(SignedArea(path), 0.0f);
        Rectf bounds;
        ASSERT_TRUE(generator.GetBounds(bounds));
        EXPECT_EQ(bounds, Rectf(0, 0, float(w), float(h)));
    }
}

TEST(SpriteMeshGenerator, HolesAreKeptDroppedOrLeftOutAsAsked)
{
    struct Case
    {
        int hole;
        float amount;
        bool holes;
        std::vector<int> kinds;
    } cases[] = {
        {20, 0.5f, true, {'+', '-'}},
        {20, 0.5f, false, {'+'}},
        // The automatic amount drops a hole smaller than a quarter of the image.
        {20, -1.0f, true, {'+'}},
        {48, -1.0f, true, {'+', '-'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hole " << c.hole << " amount " << c.amount << " holes " << c.holes);
        const std::vector<uint8_t> rgba = Ring(64, c.hole);
        SpriteMeshGenerator generator;
        generator.MakeShape(rgba.data(), 64, 64, c.amount, 0, c.holes, 1, 1.0f, 1);
        EXPECT_EQ(Kinds(generator), c.kinds);
        for (size_t k = 0; k < generator.GetPathCount(); ++k) {
            const float area = SignedArea(generator.GetPath(k));
            EXPECT_EQ(area > 0.0f, generator.GetPaths()[k].kind == '+') << "path " << k << " area " << area;
        }
    }
}

TEST(SpriteMeshGenerator, TransparentOrEmptyImageGivesNothing)
{
    const std::vector<uint8_t> clear = OpaqueImage(16, 16, [](int, int) { return false; });
    // A single pixel traces a contour below the area threshold.
    const std::vector<uint8_t> dot = OpaqueImage(16, 16, [](int x, int y) { return x == 3 && y == 3; });
    for (const std::vector<uint8_t>* rgba : {&clear, &dot}) {
        SpriteMeshGenerator generator;
        generator.MakeShape(rgba->data(), 16, 16, -1.0f, 0, true, 1, 1.0f, 1);
        if (rgba == &dot) {
            ASSERT_EQ(generator.GetPathCount(), 1u) << "a dilated pixel still covers 3 x 3";
            continue;
        }
        EXPECT_EQ(generator.GetPathCount(), 0u);
        Rectf bounds(1, 2, 3, 4);
        EXPECT_FALSE(generator.GetBounds(bounds));
        EXPECT_EQ(bounds, Rectf(1, 2, 3, 4));
        std::vector<Vector2f> vertices{{7, 7}};
        std::vector<uint16_t> indices{9};
        generator.Triangulate(vertices, indices, true);
        EXPECT_EQ(vertices.size(), 1u);
        EXPECT_EQ(indices, std::vector<uint16_t>{9});
    }
    SpriteMeshGenerator zero;
    zero.MakeShape(clear.data(), 0, 16, -1.0f, 0, true, 1, 1.0f, 1);
    EXPECT_EQ(zero.GetPathCount(), 0u);
}

TEST(SpriteMeshGenerator, SimplificationAmountSetsHowManyVerticesGo)
{
    // A square dented inward in the middle of each side: every dent may go, which only adds area.
    const std::vector<Vector2f> dented{{0, 0}, {15, 3}, {30, 0}, {27, 15}, {30, 30}, {15, 27}, {0, 30}, {3, 15}};
    ASSERT_GT(SignedArea(dented), 0.0f);
    struct Case
    {
        float amount;
        size_t left;
    } cases[] = {{1.0f, 4}, {0.0f, 7}, {-3.0f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        OutlinePath path = PathOf(dented, 64, 64);
        path.SaveVertices();
        path.Simplify(c.amount);
        EXPECT_EQ(path.vertices.size(), c.left);
    }
    OutlinePath small = PathOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 4, 4);
    small.SaveVertices();
    small.Simplify(1.0f);
    EXPECT_EQ(small.vertices.size(), 4u);
}

TEST(SpriteMeshGenerator, TessellationCoversTheOutlineAndLeavesHolesEmpty)
{
    const std::vector<uint8_t> ring = Ring(64, 30);
    const std::vector<uint8_t> disc = OpaqueImage(
        64, 64, [](int x, int y) { return (x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f) < 600.0f; });
    for (const std::vector<uint8_t>* rgba : {&ring, &disc}) {
        SpriteMeshGenerator generator;
        generator.MakeShape(rgba->data(), 64, 64, 0.5f, 0, true, 1, 1.0f, 1);
        ASSERT_GT(generator.GetPathCount(), 0u);
        float outline = 0.0f;
        for (size_t k = 0; k < generator.GetPathCount(); ++k)
            outline += SignedArea(generator.GetPath(k));
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        ASSERT_TRUE(generator.Triangulate(vertices, indices, true));
        ASSERT_EQ(indices.size() % 3, 0u);
        ASSERT_FALSE(indices.empty());
        float triangles = 0.0f;
        for (size_t i = 0; i < indices.size(); i += 3) {
            ASSERT_LT(*std::max_element(&indices[i], &indices[i] + 3), vertices.size());
            triangles +=
                std::fabs(SignedArea({vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]}));
        }
        EXPECT_NEAR(triangles, outline, outline * 1e-5f);
    }
}

TEST(SpriteMeshGenerator, PathsSharingAPointShareItsVertex)
{
    SpriteMeshGenerator generator;
    generator.GetPaths().push_back(PathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 20, 20));
    generator.GetPaths().push_back(PathOf({{10, 10.000004f}, {20, 10}, {20, 20}, {10, 20}}, 20, 20));
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(generator.Triangulate(vertices, indices, false));
    EXPECT_EQ(vertices.size(), 7u);
    EXPECT_EQ(indices.size(), 12u);

    // A staircase of 20 unit squares, each touching the last at a corner moved by less than the tolerance, except
    // the tenth, moved by more: long enough an output for the welding to go by cells, and moved both ways so that
    // matches lie in neighbouring cells.
    SpriteMeshGenerator stairs;
    for (int k = 0; k < 20; ++k) {
        const float shift = k == 10 ? 3e-5f : k == 0 ? 0.0f : k % 2 ? 4e-6f : -4e-6f;
        // Moved down, a square moves right too, so that it never overlaps the last one.
        const float x = float(k) + (shift < 0.0f ? -shift : 0.0f), y = float(k) + shift;
        stairs.GetPaths().push_back(PathOf({{x, y}, {x + 1, y}, {x + 1, float(k + 1)}, {x, float(k + 1)}}, 40, 40));
    }
    ASSERT_TRUE(stairs.Triangulate(vertices, indices, false));
    EXPECT_EQ(vertices.size(), 4u * 20 - 18);
    EXPECT_EQ(indices.size(), 6u * 20);
    for (size_t i = 0; i < vertices.size(); ++i)
        for (size_t j = i + 1; j < vertices.size(); ++j)
            EXPECT_FALSE(std::fabs(vertices[i].x - vertices[j].x) <= 1e-5f &&
                         std::fabs(vertices[i].y - vertices[j].y) <= 1e-5f)
                << i << " " << j;
}

TEST(SpriteMeshGenerator, UlpComparison)
{
    struct Case
    {
        float a, b;
        int ulps;
        bool equal;
    } cases[] = {
        {0.0f, -0.0f, 0, true},
        {1.0f, std::nextafter(1.0f, 2.0f), 1, true},
        {1.0f, std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), 1, false},
        {-1.0f, std::nextafter(-1.0f, -2.0f), 1, true},
        {1e-45f, -1e-45f, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareApproximatelyUlps(c.a, c.b, c.ulps), c.equal) << c.a << " " << c.b;
}
