#include "Runtime/Navigation/ObstacleShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace obstacle_shapes_tests {

constexpr float kTolerance = 1e-5f;

std::vector<Vector3f> Hull(const std::vector<Vector3f>& points)
{
    std::vector<Vector3f> hull(points.size());
    hull.resize(ConvexHull2D(points.data(), int(points.size()), hull.data()));
    return hull;
}

void ExpectPoints(const std::vector<Vector3f>& actual, const std::vector<Vector3f>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, kTolerance) << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, kTolerance) << i;
        EXPECT_EQ(actual[i].y, 0.0f) << i;
    }
}

// A box of half-size 1 whose corners lie at heights 0 and 2.
ObstacleBox UnitBox()
{
    ObstacleBox box;
    box.center = Vector3f(0, 1, 0);
    box.extents = Vector3f(1, 1, 1);
    return box;
}

std::vector<Vector3f> Section(const ObstacleBox& box, float yMin, float yMax)
{
    Vector3f corners[8];
    BoxCorners(box, corners);
    std::vector<Vector3f> points(kMaxBoxSectionPoints);
    points.resize(BoxCrossSection(corners, yMin, yMax, points.data()));
    return points;
}

TEST(ObstacleShapesTest, TheHullStartsAtTheLowestPointAndTurnsClockwise)
{
    ExpectPoints(Hull({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1)}),
                 {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
    // Inner, repeated and collinear points are left out; heights are dropped.
    ExpectPoints(Hull({Vector3f(2, 5, 2), Vector3f(0, 1, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 0), Vector3f(1, 0, 0),
                       Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 1)}),
                 {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 2), Vector3f(2, 0, 0)});
    EXPECT_TRUE(Hull({}).empty());
    ExpectPoints(Hull({Vector3f(3, 0, 1)}), {Vector3f(3, 0, 1)});
    ExpectPoints(Hull({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)}),
                 {Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
}

TEST(ObstacleShapesTest, ABoxCutAtACornersHeightLeavesThatCornerOut)
{
    // The span starts at the lower corners' height: only the vertical edges' crossings of yMax count.
    ExpectPoints(Hull(Section(UnitBox(), 0.0f, 1.0f)),
                 {Vector3f(-1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, -1)});
    EXPECT_EQ(Section(UnitBox(), 0.0f, 1.0f).size(), 4u);
    // A span enclosing the lower corners takes them and the crossings of yMax.
    EXPECT_EQ(Section(UnitBox(), -0.5f, 1.0f).size(), 8u);
    EXPECT_TRUE(Section(UnitBox(), 2.0f, 3.0f).empty());
}

TEST(ObstacleShapesTest, ABoxWithEveryCornerOutsideTheSpanGivesTheEdgeCrossings)
{
    // Tilted by 45 degrees about z: its corners lie at 1 +- 1.41 and 1; the span (0.5, 0.9) holds none of them.
    ObstacleBox box = UnitBox();
    const float s = std::sqrt(0.5f);
    box.axisX = Vector3f(s, s, 0);
    box.axisY = Vector3f(-s, s, 0);
    Vector3f corners[8];
    BoxCorners(box, corners);
    for (const Vector3f& corner : corners)
        ASSERT_FALSE(corner.y > 0.5f && corner.y < 0.9f);
    const std::vector<Vector3f> points = Section(box, 0.5f, 0.9f);
    EXPECT_EQ(points.size(), 8u);
    const std::vector<Vector3f> hull = Hull(points);
    ASSERT_EQ(hull.size(), 4u);
    // A band of the lower wedge, whose sides rise at 45 degrees from the bottom edge at 1 - 1.41: widest at the top
    // of the span, over the box's depth.
    const float top = 0.9f - (1.0f - std::sqrt(2.0f));
    for (const Vector3f& p : hull) {
        EXPECT_NEAR(std::fabs(p.z), 1.0f, kTolerance);
        EXPECT_NEAR(std::fabs(p.x), top, 1e-4f);
    }

    Vector3f outline[kMaxBoxSectionPoints];
    OffsetEdge edges[kMaxBoxSectionPoints];
    ASSERT_EQ(BoxOutline(corners, 0.5f, 0.9f, 0.25f, outline, edges), 4);
    // Every edge moved by the radius, square to itself and away from the middle.
    for (int i = 0; i < 4; ++i) {
        const Vector3f along = outline[(i + 1) % 4] - outline[i];
        const Vector3f offset = edges[i].start - outline[i];
        EXPECT_NEAR(std::hypot(offset.x, offset.z), 0.25f, kTolerance) << i;
        EXPECT_NEAR(offset.x * along.x + offset.z * along.z, 0.0f, kTolerance) << i;
        EXPECT_GT(offset.x * outline[i].x + offset.z * outline[i].z, 0.0f) << i;
        EXPECT_NEAR(edges[i].end.x - edges[i].start.x, along.x, kTolerance) << i;
    }
    EXPECT_EQ(BoxOutline(corners, 5.0f, 6.0f, 0.25f, outline, edges), 0);
}

TEST(ObstacleShapesTest, ACapReachingIntoTheSpanFromAboveGivesADiscWhenUprightAndAShortCapsuleWhenTilted)
{
    // Radius 0.5, segment from height 2 to 4; the span ends 0.2 below the segment.
    ObstacleCapsule capsule;
    capsule.center = Vector3f(1, 3, 0);
    capsule.extents = Vector3f(0.5f, 1.5f, 0.5f);
    ObstacleCrossSection section = CapsuleCrossSection(capsule, 0.0f, 1.8f);
    EXPECT_EQ(section.kind, ObstacleCrossSection::kDisc);
    EXPECT_NEAR(section.radius, std::sqrt(0.25f - 0.04f), kTolerance);
    EXPECT_NEAR(section.start.x, 1.0f, kTolerance);

    // Tilted (a = 0.894): the segment's bottom at 2.106, the cap's section runs a fifth of the way up.
    const float a = 2.0f / std::sqrt(5.0f);
    capsule.axisY = Vector3f(-1, -2, 0) / std::sqrt(5.0f); // flipped upwards
    section = CapsuleCrossSection(capsule, 0.0f, 1.8f);
    ASSERT_EQ(section.kind, ObstacleCrossSection::kCapsule);
    const float bottom = 3.0f - a;
    const float g = bottom - 1.8f;
    EXPECT_NEAR(section.radius, std::sqrt(0.25f - g * g), kTolerance);
    EXPECT_NEAR(section.start.x, 1.0f - 0.5f * a, kTolerance);
    const float t = ((1.0f - a) * 0.5f + g) / (2.0f * a);
    EXPECT_NEAR(section.end.x, 1.0f - 0.5f * a + t * a, kTolerance);
    EXPECT_GT(t, 0.15f);
    EXPECT_LT(t, 0.25f);

    // More than a radius away: nothing; the whole segment inside: the full capsule.
    EXPECT_EQ(CapsuleCrossSection(capsule, 0.0f, 1.0f).kind, ObstacleCrossSection::kNone);
    capsule.axisY = Vector3f(0, 1, 0);
    section = CapsuleCrossSection(capsule, 0.0f, 10.0f);
    EXPECT_EQ(section.kind, ObstacleCrossSection::kCapsule);
    EXPECT_EQ(section.radius, 0.5f);
}

TEST(ObstacleShapesTest, ACylinderInsideABoxIsPushedByItsDistanceToTheCrossedEdgePlusItsRadius)
{
    ObstacleBox box;
    box.center = Vector3f(0, 0.5f, 0);
    box.extents = Vector3f(2, 1, 2);
    Vector3f corners[8];
    BoxCorners(box, corners);
    struct Case
    {
        Vector3f position;
        bool overlaps;
        float penetration;
    };
    const Case cases[] = {
        {Vector3f(1.5f, 0, 0.2f), true, 0.5f + 0.3f},
        {Vector3f(-0.2f, 0, -1.9f), true, 0.1f + 0.3f},
        {Vector3f(2.1f, 0, 0), true, 0.3f - 0.1f},
        {Vector3f(2.4f, 0, 0), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.z);
        float penetration = -1;
        EXPECT_EQ(BoxOverlap(corners, c.position, 0.3f, 0.0f, 1.0f, penetration), c.overlaps);
        if (c.overlaps) {
            EXPECT_NEAR(penetration, c.penetration, kTolerance);
        }
    }
    float penetration;
    EXPECT_FALSE(BoxOverlap(corners, Vector3f(), 0.3f, 2.0f, 3.0f, penetration));
}

TEST(ObstacleShapesTest, ACapsuleOverlapsByItsSectionsRadiusPlusTheAgentsLessTheDistance)
{
    ObstacleCapsule capsule;
    capsule.center = Vector3f(0, 1, 0);
    capsule.extents = Vector3f(0.5f, 2, 0.25f);
    float penetration = -1;
    EXPECT_TRUE(CapsuleOverlap(capsule, Vector3f(0.6f, 0, 0), 0.3f, 0.0f, 2.0f, penetration));
    EXPECT_NEAR(penetration, 0.2f, kTolerance);
    EXPECT_FALSE(CapsuleOverlap(capsule, Vector3f(0.9f, 0, 0), 0.3f, 0.0f, 2.0f, penetration));
    // Far below the capsule: no section at all.
    EXPECT_FALSE(CapsuleOverlap(capsule, Vector3f(), 0.3f, -10.0f, -9.0f, penetration));
}

TEST(ObstacleShapesTest, BoundsAreWorldAlignedHalfSizes)
{
    float radius, halfLength;
    CapsuleRadiusAndHalfLength(Vector3f(0.5f, 0.25f, 0.75f), radius, halfLength);
    EXPECT_EQ(radius, 0.75f);
    EXPECT_EQ(halfLength, 0.0f);

    ObstacleCapsule capsule;
    capsule.extents = Vector3f(0.5f, 2, 0.5f);
    capsule.axisY = Vector3f(0, 0, -1);
    const Vector3f capsuleBounds = CapsuleBounds(capsule);
    EXPECT_EQ(capsuleBounds.x, 0.5f);
    EXPECT_EQ(capsuleBounds.y, 0.5f);
    EXPECT_EQ(capsuleBounds.z, 2.0f);

    // A quarter turn about y swaps the box's x and z sizes.
    ObstacleBox box;
    box.extents = Vector3f(1, 2, 3);
    box.axisX = Vector3f(0, 0, -1);
    box.axisZ = Vector3f(1, 0, 0);
    const Vector3f boxBounds = BoxBounds(box);
    EXPECT_EQ(boxBounds.x, 3.0f);
    EXPECT_EQ(boxBounds.y, 2.0f);
    EXPECT_EQ(boxBounds.z, 1.0f);
}

} // namespace obstacle_shapes_tests
