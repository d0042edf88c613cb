#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// Carving describes every obstacle as a convex volume, the points whose signed distance is at most 0 for every
// plane of a list. Coordinates are relative to the centre of the tile being carved; 2D points hold (x, z).
// Polygons turn so that TriArea2D is positive at convex corners, like navigation polygons.

// An obstacle's carved volume in world space. Kinds: 0 capsule, 1 box; any other cuts nothing.
struct CarveShape
{
    int32_t kind;
    Vector3f center;
    // Box: half sizes along its axes; capsule: radius in x and z, half height from the centre to a tip in y.
    Vector3f extents;
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
    MinMaxBounds bounds;
};

constexpr int32_t kCarveShapeCapsule = 0;
constexpr int32_t kCarveShapeBox = 1;

using CarvePlanes = dynamic_array<Plane>;
using CarvePolygon = dynamic_array<Vector3f>;
using CarvePolygon2D = dynamic_array<Vector2f>;

// -1: every vertex inside, out untouched; 1: every vertex outside; 0: out holds the inside part.
int ClipPolygonByPlane(const CarvePolygon& polygon, const Plane& plane, CarvePolygon& out);
// Clips by each plane in order; empty as soon as one leaves nothing.
void ClipPolygonByPlanes(CarvePolygon& polygon, const CarvePlanes& planes, CarvePolygon& scratch);

// The vertical plane through the edge p-q; its normal points out of a polygon of carving's winding, and is zero
// (holding every point) for an edge not longer than 1e-5.
Plane MakeVerticalEdgePlane(const Vector2f& p, const Vector2f& q);
void AppendVerticalPlanes(const CarvePolygon2D& polygon, CarvePlanes& planes);
void MakeEdgePlanes(const CarvePolygon& polygon, CarvePlanes& planes);

// The 2D hull of the (x, z) of the points, in carving's winding.
void ConvexHullXZ(const Vector3f* points, int count, CarvePolygon2D& hull);
// Drops vertices closer than distance to the segment between their neighbours.
void SimplifyPolygon2D(CarvePolygon2D& polygon, float distance);
// Moves every edge outwards by distance: a mitre vertex per corner, a bevel of two at corners sharper than a
// right angle.
void OffsetPolygon2D(const CarvePolygon2D& polygon, float distance, CarvePolygon2D& out);

// The shape's volume grown by the agents' radius sideways and their height below; false when no volume results.
bool BuildBoxCarvePlanes(CarvePlanes& planes, const CarveShape& shape, const Vector3f& tileCenter, float walkableHeight,
                         float walkableRadius);
bool BuildCapsuleCarvePlanes(CarvePlanes& planes, const CarveShape& shape, const Vector3f& tileCenter,
                             float walkableHeight, float walkableRadius);
bool BuildCarvePlanes(CarvePlanes& planes, const CarveShape& shape, const Vector3f& tileCenter, float walkableHeight,
                      float walkableRadius, const Vector3f* points, int count);

// A coordinate's welding cell: truncated toward zero, clamped to the 64-bit range (a value that is no number
// gives 0), so that no stored coordinate makes the conversion undefined.
int64_t CarveCell(float value, float cellSize);

// The first vertex closer than the tolerance to p, over the cells of ten tolerances around it (z, then y, then x, each
// bucket's chain newest first); -1 for none. bucket(cx, cy, cz) names a cell's chain head.
template <typename Bucket>
int FindWeldedVertex(const Vector3f& p, float tolerance, const dynamic_array<Vector3f>& vertices, const int32_t* heads,
                     const dynamic_array<int32_t>& next, Bucket&& bucket)
{
    const float cellSize = tolerance * 10.0f;
    // A cell of ten tolerances: the search spans at most three cells per axis.
    auto span = [&](float v, int64_t& lo, int64_t& hi) {
        lo = CarveCell(v - tolerance, cellSize);
        hi = CarveCell(v + tolerance, cellSize);
        hi = hi < lo + 2 ? hi : lo + 2;
    };
    int64_t z0, z1, y0, y1, x0, x1;
    span(p.z, z0, z1);
    span(p.y, y0, y1);
    span(p.x, x0, x1);
    for (int64_t cz = z0; cz <= z1; ++cz)
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx)
                for (int32_t i = heads[bucket(cx, cy, cz)]; i != -1; i = next[size_t(i)])
                    if (SqrMagnitude(vertices[size_t(i)] - p) < tolerance * tolerance)
                        return i;
    return -1;
}

// Finds a vertex within the tolerance or appends one, over 64 hashed buckets of ten tolerances a cell.
class CarveVertexWelder
{
public:
    void Reset(float tolerance, dynamic_array<Vector3f>& vertices);
    int FindOrAdd(const Vector3f& point);

private:
    float m_Tolerance = 0.0f;
    dynamic_array<Vector3f>* m_Vertices = nullptr;
    dynamic_array<int32_t> m_Next{kMemAI};
    int32_t m_Heads[64];
};
