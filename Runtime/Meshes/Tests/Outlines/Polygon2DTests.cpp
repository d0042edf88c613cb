#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<Vector2f> Points(const Polygon2D::Path& path)
{
    return std::vector<Vector2f>(path.begin(), path.end());
}

std::vector<std::vector<Vector2f>> AllPoints(const Polygon2D& polygon)
{
    std::vector<std::vector<Vector2f>> paths;
    for (size_t k = 0; k < polygon.GetPathCount(); ++k)
        paths.push_back(Points(polygon.GetPath(k)));
    return paths;
}

dynamic_array<uint8_t> Stored(Polygon2D& polygon, bool swapped)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer(swapped ? uint32_t(kSwapByteOrder) : 0u);
    writer.SetCacheWriter(cache);
    writer.Transfer(polygon, "m_Points");
    EXPECT_TRUE(writer.CompleteWriting());
    return bytes;
}

// False when the reader ran past the bytes.
bool ReadStored(Polygon2D& polygon, const dynamic_array<uint8_t>& bytes, bool swapped)
{
    MemoryCacheReader cache(bytes);
    auto read = [&](auto& reader) {
        reader.GetCache().InitRead(cache, 0, bytes.size());
        reader.Transfer(polygon, "m_Points");
        return !reader.GetCache().IsOutOfBounds();
    };
    if (swapped) {
        SwappedBinaryStreamReader reader(kSwapByteOrder);
        return read(reader);
    }
    BinaryStreamReader reader(0);
    return read(reader);
}

// A square, an empty path and a triangle.
Polygon2D ThreePaths()
{
    const std::vector<Vector2f> triangle{{0, 0}, {2.5f, 0}, {0, -3}};
    Polygon2D polygon;
    polygon.SetPathCount(3);
    polygon.SetPath(2, triangle.data(), triangle.size());
    return polygon;
}
} // namespace

TEST(Polygon2D, NewContainerHoldsTheUnitSquare)
{
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(Points(polygon.GetPath(0)), (std::vector<Vector2f>{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}));
}

TEST(Polygon2D, EditingPaths)
{
    const std::vector<Vector2f> triangle{{0, 0}, {1, 0}, {0, 1}};
    {
        Polygon2D polygon;
        ReportCapture log;
        polygon.SetPath(1, triangle.data(), triangle.size());
        polygon.SetPath(-1, triangle.data(), triangle.size());
        EXPECT_TRUE(log.Contains("Failed setting path. Index is out of bounds.")) << log.Finish();
        ASSERT_EQ(polygon.GetPathCount(), 1u);
        EXPECT_EQ(polygon.GetPath(0).size(), 4u);
    }
    {
        Polygon2D polygon;
        polygon.SetPathCount(0);
        polygon.SetPathCount(2);
        ASSERT_EQ(polygon.GetPathCount(), 2u);
        EXPECT_TRUE(polygon.GetPath(0).empty());
        EXPECT_TRUE(polygon.GetPath(1).empty());
        polygon.SetPathCount(0);
        polygon.SetPath(0, triangle.data(), triangle.size());
        ASSERT_EQ(polygon.GetPathCount(), 1u);
        EXPECT_EQ(Points(polygon.GetPath(0)), triangle);
        // A path set from itself stays as it is.
        polygon.SetPath(0, polygon.GetPath(0).data(), polygon.GetPath(0).size());
        EXPECT_EQ(Points(polygon.GetPath(0)), triangle);
    }
    {
        Polygon2D polygon;
        polygon.SetPathCount(3);
        polygon.SetPoints(triangle.data(), triangle.size());
        ASSERT_EQ(polygon.GetPathCount(), 1u);
        EXPECT_EQ(Points(polygon.GetPath(0)), triangle);
    }
}

TEST(Polygon2D, PrimitiveStartsAtTheTopAndGoesClockwise)
{
    Polygon2D polygon;
    polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const std::vector<Vector2f> expected{{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(polygon.GetPath(0)[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(polygon.GetPath(0)[i].y, expected[i].y, 1e-6f) << i;
    }
    // Accumulated in single precision: the last angle is not exactly 3/2 pi.
    EXPECT_NE(polygon.GetPath(0)[3].y, 0.0f);
    polygon.CreatePrimitive(5, Vector2f(2, 3), Vector2f(10, 20));
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(10, 23));
}

TEST(Polygon2D, SetPointsFromOneOfItsOwnPaths)
{
    Polygon2D polygon = ThreePaths();
    const std::vector<Vector2f> triangle = Points(polygon.GetPath(2));
    // The path the points come from is dropped by the call.
    polygon.SetPoints(polygon.GetPath(2).data(), polygon.GetPath(2).size());
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(Points(polygon.GetPath(0)), triangle);
}

TEST(Polygon2DStoredForm, PathsRoundTripInBothByteOrders)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "other byte order" : "own byte order");
        Polygon2D polygon = ThreePaths();
        const dynamic_array<uint8_t> bytes = Stored(polygon, swapped);
        // Path count, then each path's point count and its points.
        ASSERT_EQ(bytes.size(), 4 + (4 + 4 * sizeof(Vector2f)) + 4 + (4 + 3 * sizeof(Vector2f)));
        const uint8_t three[4] = {0, 0, 0, 3};
        const uint8_t threeLittle[4] = {3, 0, 0, 0};
        EXPECT_EQ(std::memcmp(bytes.data(), swapped ? three : threeLittle, 4), 0);
        Polygon2D read;
        read.SetPathCount(5);
        ASSERT_TRUE(ReadStored(read, bytes, swapped));
        EXPECT_EQ(AllPoints(read), AllPoints(polygon));
    }
    Polygon2D polygon;
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(polygon, "m_Points");
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "Polygon2D");
    TypeTreeIterator paths = root.FindChildByPath("m_Paths");
    EXPECT_STREQ(paths.Type(), "vector");
    TypeTreeIterator path = paths.FindChildByPath("Array").FindChildByPath("data");
    EXPECT_STREQ(path.Type(), "vector");
    EXPECT_STREQ(path.FindChildByPath("Array").FindChildByPath("data").Type(), "Vector2f");
}

TEST(Polygon2DStoredForm, CountsPastTheBytesAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> words;
    } cases[] = {
        {"path count past the bytes", {1 << 30}},
        {"point count past the bytes", {1, 1 << 28, 0, 0}},
        {"negative point count", {2, 0, -1}},
        {"cut inside a point", {1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes;
        bytes.resize_uninitialized(c.words.size() * 4);
        std::memcpy(bytes.data(), c.words.data(), bytes.size());
        Polygon2D polygon;
        ReportCapture log;
        EXPECT_FALSE(ReadStored(polygon, bytes, false));
        // Whatever was read stays a container of whole paths.
        EXPECT_LE(polygon.GetPathCount(), 2u);
        for (size_t k = 0; k < polygon.GetPathCount(); ++k)
            EXPECT_LE(polygon.GetPath(k).size(), 4u);
        EXPECT_TRUE(log.Contains("corrupted")) << log.Finish();
    }
}

TEST(Polygon2DStoredForm, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    // The fuzz program takes three two-byte figures (a path index, a path count, a side count) before the paths.
    Polygon2D square;
    Polygon2D three = ThreePaths();
    Polygon2D primitive;
    primitive.CreatePrimitive(7, Vector2f(2, 0.5f), Vector2f(-1, 4));
    const struct
    {
        const char* name;
        Polygon2D* polygon;
        uint8_t figures[6];
    } seeds[] = {{"square", &square, {0, 8, 0, 2, 0, 5}},
                 {"three-paths", &three, {0, 10, 0, 0, 0, 3}},
                 {"primitive", &primitive, {0, 0, 0, 4, 0, 64}}};
    for (const auto& seed : seeds)
        for (bool swapped : {false, true}) {
            const dynamic_array<uint8_t> stored = Stored(*seed.polygon, swapped);
            std::vector<uint8_t> bytes(std::begin(seed.figures), std::end(seed.figures));
            bytes.insert(bytes.end(), stored.begin(), stored.end());
            WriteFuzzSeed(folder, (std::string(seed.name) + (swapped ? "-big" : "-little")).c_str(), bytes);
        }
}
