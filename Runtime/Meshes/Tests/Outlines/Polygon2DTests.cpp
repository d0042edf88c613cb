#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Polygon2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<Vector2f> Points(const Polygon2D::Path& path)
{
    return std::vector<Vector2f>(path.begin(), path.end());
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
