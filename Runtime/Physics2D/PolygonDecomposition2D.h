#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstddef>
#include <vector>

class Polygon2D;

// One convex piece of a decomposed outline, in body space.
struct ConvexPiece2D
{
    static constexpr int kMaxVertices = 8;
    Vector2f vertices[kMaxVertices];
    int count = 0;
};

// What a decomposition produced: the pieces that passed the library's checks and whether any were dropped.
struct PolygonDecomposition2D
{
    std::vector<ConvexPiece2D> pieces;
    bool piecesDropped = false;
};

// Stored outlines are outside data: beyond this many points in all paths a rebuild would stall the frame.
inline constexpr size_t kMaxDecompositionPoints = 16384;

// Maps a path's points (moved by offset) through the matrix's x, y and z rows, skipping each point within 0.0025
// of the last one kept. A non-finite point or one beyond 1e6 units rejects the whole path: 0 points.
size_t TransformPathPoints(const Vector2f* points, size_t count, const Matrix4x4f& matrix, const Vector2f& offset,
                           Vector2f* out);

// Merges triangles that share edges (vertex indices, three per triangle) into convex polygons of at most
// kMaxVertices vertices, greedily, each edge tried once per change; every polygon is counter-clockwise and its
// indices are appended to `polygons` followed by -1.
void MergeTrianglesIntoConvexPolygons(const std::vector<Vector2f>& vertices, const std::vector<int>& triangles,
                                      std::vector<int>& polygons);

// Transforms every path of at least 3 points, tessellates them under the odd rule (a path inside another is a
// hole) and merges the triangles into convex pieces the library accepts; pieces that weld to fewer than 3
// vertices or fail the convexity check are dropped. False when no contour or no piece came out, or the paths hold
// more than kMaxDecompositionPoints points.
bool DecomposePolygon2D(const Polygon2D& polygon, const Matrix4x4f& matrix, const Vector2f& offset,
                        PolygonDecomposition2D& result);
