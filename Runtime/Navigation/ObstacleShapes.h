#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

// Obstacles are capsules or boxes of any orientation; agents are upright cylinders moving over x and z. These turn
// an obstacle into world-aligned half-sizes, its horizontal cross-section within an agent's vertical span and an
// agent's penetration into it. Two-dimensional points are Vector3f with y 0 (the x and z components count).

// Where an obstacle stands, its extents and its orientation.
struct OrientedObstacle
{
    Vector3f center;
    Vector3f extents;
    Vector3f axisX = Vector3f(1, 0, 0);
    Vector3f axisY = Vector3f(0, 1, 0);
    Vector3f axisZ = Vector3f(0, 0, 1);
};

// A capsule's extents: radius max(x, z), half-height y; its segment runs along the up axis (axisY).
struct ObstacleCapsule : OrientedObstacle
{
};

// A box's extents are its half-sizes along its three axes.
struct ObstacleBox : OrientedObstacle
{
};

struct ObstacleCrossSection
{
    enum Kind
    {
        kNone = 0,
        kDisc = 1,
        kCapsule = 2,
    };
    Kind kind = kNone;
    // A disc's centre is start; a capsule runs from start to end.
    Vector3f start;
    Vector3f end;
    float radius = 0.0f;
};

// An outline edge moved outwards by a radius.
struct OffsetEdge
{
    Vector3f start;
    Vector3f end;
};

// Most points a box's cross-section can give: its corners and two crossings per edge.
constexpr int kMaxBoxSectionPoints = 8 + 2 * 12;

// Radius: extents.z when larger than extents.x, else extents.x; half length of the segment: extents.y - radius,
// at least 0.
void CapsuleRadiusAndHalfLength(const Vector3f& extents, float& radius, float& halfLength);
Vector3f CapsuleBounds(const ObstacleCapsule& capsule);
Vector3f BoxBounds(const ObstacleBox& box);
void BoxCorners(const ObstacleBox& box, Vector3f corners[8]);

ObstacleCrossSection CapsuleCrossSection(const ObstacleCapsule& capsule, float yMin, float yMax);
// Unsorted points, at most kMaxBoxSectionPoints: corners strictly inside the span, then the edges' crossings of
// yMax and yMin strictly between their ends' heights.
int BoxCrossSection(const Vector3f corners[8], float yMin, float yMax, Vector3f* points);
// The hull of count points into hull (room for count), starting at the lowest x (then z) and turning clockwise seen
// from above; collinear points are left out.
int ConvexHull2D(const Vector3f* points, int count, Vector3f* hull);
// The hull of the box's cross-section and its edges moved outwards by radius; 0 when it has fewer than 3 points.
// hull and edges hold kMaxBoxSectionPoints.
int BoxOutline(const Vector3f corners[8], float yMin, float yMax, float radius, Vector3f* hull, OffsetEdge* edges);

// True with the penetration when the agent's circle over [yMin, yMax] overlaps the obstacle.
bool CapsuleOverlap(const ObstacleCapsule& capsule, const Vector3f& agentPosition, float agentRadius, float yMin,
                    float yMax, float& penetration);
bool BoxOverlap(const Vector3f corners[8], const Vector3f& agentPosition, float agentRadius, float yMin, float yMax,
                float& penetration);
// A circle centred inside the polygon is pushed by its distance to the crossed edge plus its radius.
bool CirclePolygonPenetration(const Vector3f* polygon, int count, const Vector3f& point, float radius,
                              float& penetration);
