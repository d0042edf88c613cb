#include "Runtime/Physics2D/PolygonDecomposition2D.h"

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/Tessellator.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {
constexpr float kPathWeldDistanceSquared = 0.00000625f;
// 1e12 as a float: the squared reach of a transformed point.
constexpr float kMaxPathDistanceSquared = 999999995904.0f;
// Paths up to this many points are transformed in stack space.
constexpr size_t kStackPathPoints = 248;

double CornerCross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

uint64_t EdgeKey(int from, int to)
{
    return (uint64_t(uint32_t(from)) << 32) | uint32_t(to);
}

struct MergePolygon
{
    int vertices[ConvexPiece2D::kMaxVertices];
    int count = 0;
    bool alive = true;
};

bool IsConvex(const std::vector<Vector2f>& points, const int* indices, int count)
{
    for (int i = 0; i < count; ++i) {
        const Vector2f& prev = points[size_t(indices[(i + count - 1) % count])];
        const Vector2f& cur = points[size_t(indices[i])];
        const Vector2f& next = points[size_t(indices[(i + 1) % count])];
        if (CornerCross(prev, cur, next) < 0.0)
            return false;
    }
    return true;
}

// P's edge a -> b at position i meets Q's edge b -> a at position j: P from b round to a, then Q's vertices
// strictly between a and b.
bool TryMerge(const std::vector<Vector2f>& points, const MergePolygon& p, int i, const MergePolygon& q, int j,
              MergePolygon& merged)
{
    const int count = p.count + q.count - 2;
    if (count > ConvexPiece2D::kMaxVertices)
        return false;
    merged.count = 0;
    for (int k = 0; k < p.count; ++k)
        merged.vertices[merged.count++] = p.vertices[(i + 1 + k) % p.count];
    for (int k = 0; k < q.count - 2; ++k)
        merged.vertices[merged.count++] = q.vertices[(j + 2 + k) % q.count];
    return IsConvex(points, merged.vertices, merged.count);
}
} // namespace

size_t TransformPathPoints(const Vector2f* points, size_t count, const Matrix4x4f& matrix, const Vector2f& offset,
                           Vector2f* out)
{
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const Vector3f q = matrix.MultiplyPoint3(Vector3f(points[i].x + offset.x, points[i].y + offset.y, 0.0f));
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
            q.x * q.x + q.y * q.y + q.z * q.z > kMaxPathDistanceSquared)
            return 0;
        const Vector2f point(q.x, q.y);
        if (kept > 0) {
            const Vector2f d = point - out[kept - 1];
            if (Dot(d, d) <= kPathWeldDistanceSquared)
                continue;
        }
        out[kept++] = point;
    }
    return kept;
}

void MergeTrianglesIntoConvexPolygons(const std::vector<Vector2f>& vertices, const std::vector<int>& triangles,
                                      std::vector<int>& polygons)
{
    std::vector<MergePolygon> merging;
    merging.reserve(triangles.size() / 3);
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        MergePolygon triangle;
        triangle.count = 3;
        for (int k = 0; k < 3; ++k) {
            const int index = triangles[t + size_t(k)];
            if (index < 0 || size_t(index) >= vertices.size())
                return;
            triangle.vertices[k] = index;
        }
        const double turn = CornerCross(vertices[size_t(triangle.vertices[0])], vertices[size_t(triangle.vertices[1])],
                                        vertices[size_t(triangle.vertices[2])]);
        // The tessellator emits triangles of three collinear points along straight runs of an outline: they cover
        // nothing and are no piece the outline lost.
        if (turn == 0.0)
            continue;
        if (turn < 0.0)
            std::swap(triangle.vertices[1], triangle.vertices[2]);
        merging.push_back(triangle);
    }
    std::unordered_map<uint64_t, int> owners;
    owners.reserve(merging.size() * 3);
    for (size_t p = 0; p < merging.size(); ++p)
        for (int k = 0; k < 3; ++k)
            owners[EdgeKey(merging[p].vertices[k], merging[p].vertices[(k + 1) % 3])] = int(p);

    for (size_t p = 0; p < merging.size(); ++p) {
        bool changed = true;
        while (changed && merging[p].alive) {
            changed = false;
            MergePolygon& self = merging[p];
            for (int i = 0; i < self.count && !changed; ++i) {
                const int a = self.vertices[i], b = self.vertices[(i + 1) % self.count];
                const auto found = owners.find(EdgeKey(b, a));
                if (found == owners.end() || found->second == int(p) || !merging[size_t(found->second)].alive)
                    continue;
                const int otherIndex = found->second;
                MergePolygon& other = merging[size_t(otherIndex)];
                int j = 0;
                while (j < other.count && !(other.vertices[j] == b && other.vertices[(j + 1) % other.count] == a))
                    ++j;
                MergePolygon merged;
                if (j == other.count || !TryMerge(vertices, self, i, other, j, merged))
                    continue;
                owners.erase(EdgeKey(a, b));
                owners.erase(found);
                for (int k = 0; k < other.count; ++k) {
                    const auto edge = owners.find(EdgeKey(other.vertices[k], other.vertices[(k + 1) % other.count]));
                    if (edge != owners.end() && edge->second == otherIndex)
                        edge->second = int(p);
                }
                other.alive = false;
                self = merged;
                changed = true;
            }
        }
    }
    for (const MergePolygon& polygon : merging) {
        if (!polygon.alive)
            continue;
        polygons.insert(polygons.end(), polygon.vertices, polygon.vertices + polygon.count);
        polygons.push_back(-1);
    }
}

bool DecomposePolygon2D(const Polygon2D& polygon, const Matrix4x4f& matrix, const Vector2f& offset,
                        PolygonDecomposition2D& result)
{
    result.pieces.clear();
    result.piecesDropped = false;
    size_t total = 0;
    for (size_t k = 0; k < polygon.GetPathCount(); ++k)
        total += polygon.GetPath(k).size();
    if (total > kMaxDecompositionPoints)
        return false;

    Tessellator tessellator;
    bool anyContour = false;
    Vector2f stackPoints[kStackPathPoints];
    std::vector<Vector2f> heapPoints;
    for (size_t k = 0; k < polygon.GetPathCount(); ++k) {
        const Polygon2D::Path& path = polygon.GetPath(k);
        if (path.size() < 3)
            continue;
        Vector2f* scratch = stackPoints;
        if (path.size() > kStackPathPoints) {
            heapPoints.resize(path.size());
            scratch = heapPoints.data();
        }
        const size_t kept = TransformPathPoints(path.data(), path.size(), matrix, offset, scratch);
        if (kept < 3)
            continue;
        tessellator.AddContour(scratch, kept);
        anyContour = true;
    }
    if (!anyContour || !tessellator.Tessellate(TessellationWinding::Odd) || tessellator.GetIndices().empty())
        return false;

    std::vector<int> polygons;
    MergeTrianglesIntoConvexPolygons(tessellator.GetVertices(), tessellator.GetIndices(), polygons);
    const std::vector<Vector2f>& vertices = tessellator.GetVertices();
    ConvexPiece2D piece;
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (polygons[i] >= 0) {
            const Vector2f& point = vertices[size_t(polygons[i])];
            if (piece.count > 0) {
                const Vector2f d = point - piece.vertices[piece.count - 1];
                if (Dot(d, d) <= kPathWeldDistanceSquared)
                    continue;
            }
            piece.vertices[piece.count++] = point;
            continue;
        }
        if (piece.count >= 3 && IsValidConvexPolygon2D(piece.vertices, piece.count))
            result.pieces.push_back(piece);
        else
            result.piecesDropped = true;
        piece.count = 0;
    }
    return !result.pieces.empty();
}
