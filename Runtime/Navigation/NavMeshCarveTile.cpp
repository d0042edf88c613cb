#include "Runtime/Navigation/NavMeshCarveTile.h"

#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <algorithm>
#include <cmath>
#include <new>

bool ReadCarveTileView(const uint8_t* data, int32_t dataSize, CarveTileView& view)
{
    if (!data || dataSize < int32_t(sizeof(NavMeshTileHeader)))
        return false;
    const auto* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic || header->version != kNavMeshVersion)
        return false;
    if (!ValidateNavMeshTileData(data, dataSize))
        return false;
    const NavMeshTileSections sections = GetNavMeshTileSections(data);
    view.header = header;
    view.verts = reinterpret_cast<const float*>(data + sections.verts);
    view.polys = reinterpret_cast<const NavMeshPoly*>(data + sections.polys);
    view.detailMeshes = reinterpret_cast<const PolyDetail*>(data + sections.detailMeshes);
    view.detailVerts = reinterpret_cast<const float*>(data + sections.detailVerts);
    view.detailTris = reinterpret_cast<const uint16_t*>(data + sections.detailTris);
    return true;
}

namespace {
Vector3f ViewVertex(const float* array, size_t index)
{
    return Vector3f(array[index * 3], array[index * 3 + 1], array[index * 3 + 2]);
}

Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

struct TreeItem
{
    Vector3f min;
    Vector3f max;
    int32_t index;
};

void Subdivide(dynamic_array<TreeItem>& items, int from, int to, dynamic_array<CarveBVNode>& nodes)
{
    const size_t self = nodes.size();
    CarveBVNode node{items[size_t(from)].min, items[size_t(from)].max, 0};
    for (int i = from + 1; i < to; ++i) {
        node.min = Min(node.min, items[size_t(i)].min);
        node.max = Max(node.max, items[size_t(i)].max);
    }
    nodes.push_back(node);
    if (to - from == 1) {
        nodes[self].index = items[size_t(from)].index;
        return;
    }
    const Vector3f size = node.max - node.min;
    int axis = size.y > size.x ? 1 : 0;
    if (size.z > (axis == 1 ? size.y : size.x))
        axis = 2;
    // Stable: a coordinate that is no number must not lead the sort outside the range.
    std::stable_sort(items.begin() + from, items.begin() + to, [axis](const TreeItem& a, const TreeItem& b) {
        return (a.min[axis] + a.max[axis]) < (b.min[axis] + b.max[axis]);
    });
    const int split = from + (to - from) / 2;
    Subdivide(items, from, split, nodes);
    Subdivide(items, split, to, nodes);
    nodes[self].index = 1 - int32_t(nodes.size() - self);
}

MinMaxBounds PolygonBounds(const CarveSourceTile& source, const CarveSourcePolygon& polygon)
{
    MinMaxBounds bounds;
    for (int i = 0; i < polygon.vertexCount; ++i)
        bounds.Encapsulate(source.vertices[size_t(polygon.firstVertex + i)]);
    return bounds;
}

bool BoxesOverlap(const MinMaxBounds& a, const MinMaxBounds& b)
{
    return a.m_Min.x <= b.m_Max.x && b.m_Min.x <= a.m_Max.x && a.m_Min.y <= b.m_Max.y && b.m_Min.y <= a.m_Max.y &&
           a.m_Min.z <= b.m_Max.z && b.m_Min.z <= a.m_Max.z;
}
} // namespace

void BuildSourceTile(CarveSourceTile& source, const CarveTileView& view, const Vector3f& tileCenter)
{
    const NavMeshTileHeader& header = *view.header;
    source.vertices.reserve(size_t(header.vertCount) + size_t(header.detailVertCount));
    source.triangles.reserve(size_t(header.detailTriCount));
    source.polygons.reserve(size_t(header.polyCount));
    size_t treeTriangles = 0;
    for (int p = 0; p < header.polyCount; ++p) {
        const NavMeshPoly& poly = view.polys[p];
        const PolyDetail& detail = view.detailMeshes[p];
        CarveSourcePolygon polygon{};
        polygon.firstVertex = int32_t(source.vertices.size());
        for (int i = 0; i < poly.vertCount; ++i)
            source.vertices.push_back(ViewVertex(view.verts, poly.verts[i]) - tileCenter);
        for (int i = 0; i < detail.vertCount; ++i)
            source.vertices.push_back(ViewVertex(view.detailVerts, size_t(detail.vertBase) + size_t(i)) - tileCenter);
        polygon.vertexCount = poly.vertCount + detail.vertCount;
        polygon.firstTriangle = int32_t(source.triangles.size());
        polygon.triangleCount = detail.triCount;
        for (int i = 0; i < detail.triCount; ++i) {
            const uint16_t* t = view.detailTris + (size_t(detail.triBase) + size_t(i)) * 4;
            source.triangles.push_back(CarveDetailTriangle{{t[0], t[1], t[2]}, t[3]});
        }
        if (detail.triCount > 6)
            treeTriangles += detail.triCount;
        source.polygons.push_back(polygon);
    }
    source.nodes.reserve(treeTriangles * 2);
    dynamic_array<TreeItem> items(kMemTempAlloc);
    for (CarveSourcePolygon& polygon : source.polygons) {
        if (polygon.triangleCount <= 6)
            continue;
        items.clear();
        for (int i = 0; i < polygon.triangleCount; ++i) {
            const Vector3f a = source.TriangleVertex(polygon, polygon.firstTriangle + i, 0);
            const Vector3f b = source.TriangleVertex(polygon, polygon.firstTriangle + i, 1);
            const Vector3f c = source.TriangleVertex(polygon, polygon.firstTriangle + i, 2);
            items.push_back(TreeItem{Min(Min(a, b), c), Max(Max(a, b), c), i});
        }
        polygon.firstNode = int32_t(source.nodes.size());
        Subdivide(items, 0, int(items.size()), source.nodes);
        polygon.nodeCount = int32_t(source.nodes.size()) - polygon.firstNode;
    }
}

bool FindCarveIslands(CarveIslandList& islands, const CarvePlanes& planes, const MinMaxBounds& searchBox,
                      const CarveSourceTile& source, const CarveTileView& view)
{
    const int polygonCount = int(source.polygons.size());
    dynamic_array<uint8_t> flagged(kMemTempAlloc);
    flagged.resize_initialized(size_t(polygonCount), 0);
    for (int p = 0; p < polygonCount; ++p)
        flagged[size_t(p)] = BoxesOverlap(PolygonBounds(source, source.polygons[size_t(p)]), searchBox) ? 1 : 0;

    const size_t firstNew = islands.size();
    dynamic_array<uint8_t> taken(kMemTempAlloc);
    taken.resize_initialized(size_t(polygonCount), 0);
    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int p = 0; p < polygonCount; ++p) {
        if (!flagged[size_t(p)] || taken[size_t(p)])
            continue;
        CarveIsland* island = new (std::nothrow) CarveIsland;
        if (!island)
            break;
        islands.push_back(island);
        taken[size_t(p)] = 1;
        stack.push_back(p);
        while (!stack.empty()) {
            const int current = stack.back();
            stack.pop_back();
            island->polygons.push_back(current);
            const NavMeshPoly& poly = view.polys[current];
            for (int e = 0; e < poly.vertCount; ++e) {
                const int link = poly.neis[e];
                if (link == 0 || (link & kNavMeshExtLink) || link - 1 >= polygonCount)
                    continue;
                if (flagged[size_t(link - 1)] && !taken[size_t(link - 1)]) {
                    taken[size_t(link - 1)] = 1;
                    stack.push_back(link - 1);
                }
            }
        }
    }
    if (islands.size() == firstNew)
        return false;

    dynamic_array<Vector3f> welded(kMemTempAlloc);
    CarveVertexWelder welder;
    CarvePolygon triangle(kMemTempAlloc), scratch(kMemTempAlloc);
    for (size_t k = firstNew; k < islands.size(); ++k) {
        CarveIsland& island = *islands[k];
        welder.Reset(0.01f, welded);
        for (size_t i = 0; i < island.polygons.size();) {
            const int p = island.polygons[i];
            const CarveSourcePolygon& polygon = source.polygons[size_t(p)];
            bool kept = false;
            QueryDetailTriangles(source, p, searchBox.m_Min, searchBox.m_Max, [&](const int* batch, int count) {
                for (int b = 0; b < count; ++b) {
                    triangle.clear();
                    for (int corner = 0; corner < 3; ++corner)
                        triangle.push_back(source.TriangleVertex(polygon, batch[b], corner));
                    ClipPolygonByPlanes(triangle, planes, scratch);
                    for (const Vector3f& v : triangle)
                        welder.FindOrAdd(v);
                    kept = kept || !triangle.empty();
                }
            });
            if (kept) {
                ++i;
            } else {
                island.polygons[i] = island.polygons.back();
                island.polygons.pop_back();
            }
        }
        CarvePolygon2D hull(kMemTempAlloc);
        if (!welded.empty()) {
            ConvexHullXZ(welded.data(), int(welded.size()), hull);
            SimplifyPolygon2D(hull, 0.01f);
        }
        if (hull.size() > 2)
            AppendVerticalPlanes(hull, island.cutter);
        else
            island.polygons.clear();
    }
    return true;
}

void DestroyCarveIslands(CarveIslandList& islands)
{
    for (CarveIsland* island : islands)
        delete island;
    islands.clear();
}

// ---- The polygon builder ----

CarvePolygonBuilder::CarvePolygonBuilder(float tolerance) : m_Tolerance(tolerance)
{
    m_Heads.resize_initialized(2048, -1);
}

namespace {
int BuilderBucket(int64_t cx, int64_t cy, int64_t cz)
{
    return int((uint64_t(cz) * 799u + uint64_t(cy) * 65u + uint64_t(cx) * 835u) & 2047u);
}
} // namespace

int CarvePolygonBuilder::Bucket(const Vector3f& p) const
{
    const float cell = m_Tolerance * 10.0f;
    return BuilderBucket(CarveCell(p.x, cell), CarveCell(p.y, cell), CarveCell(p.z, cell));
}

int CarvePolygonBuilder::AddVertex(const Vector3f& point)
{
    // Polygons name vertices with 16 bits: indices 0 to 65535.
    if (vertices.size() >= 0x10000) {
        m_Overflow = true;
        return 0;
    }
    const int index = int(vertices.size());
    const int bucket = Bucket(point);
    vertices.push_back(point);
    m_Next.push_back(m_Heads[size_t(bucket)]);
    m_Heads[size_t(bucket)] = index;
    return index;
}

int CarvePolygonBuilder::FindOrAddVertex(const Vector3f& p)
{
    const int found = FindWeldedVertex(p, m_Tolerance, vertices, m_Heads.data(), m_Next, BuilderBucket);
    return found != -1 ? found : AddVertex(p);
}

void CarvePolygonBuilder::AddPolygon(const uint16_t* polygonVertices, int sourceIndex, int vertexCount, bool changed)
{
    CarveBuilderPolygon polygon{};
    const int count = std::min(vertexCount, 6);
    for (int i = 0; i < count; ++i)
        polygon.vertices[i] = polygonVertices[i];
    polygon.vertexCount = uint8_t(count);
    polygon.changed = changed ? 1 : 0;
    polygons.push_back(polygon);
    sources.push_back(sourceIndex);
}

void CarvePolygonBuilder::LoadTile(const Vector3f& tileCenter, const CarveTileView& view)
{
    for (int i = 0; i < view.header->vertCount; ++i)
        AddVertex(ViewVertex(view.verts, size_t(i)) - tileCenter);
    for (int p = 0; p < view.header->polyCount; ++p)
        AddPolygon(view.polys[p].verts, p, view.polys[p].vertCount, false);
}

bool CarvePolygonBuilder::SubtractIslands(const CarveIslandList& islands)
{
    bool changed = false;
    CarvePolygon polygon(kMemTempAlloc), inside(kMemTempAlloc);
    dynamic_array<int32_t> tags(kMemTempAlloc);
    dynamic_array<CarvePiece> pieces(kMemTempAlloc);
    for (const CarveIsland* island : islands) {
        if (island->polygons.empty())
            continue;
        const size_t n = polygons.size();
        size_t removed = 0;
        for (size_t a = 0; a < n; ++a) {
            if (std::find(island->polygons.begin(), island->polygons.end(), sources[a]) == island->polygons.end())
                continue;
            polygon.clear();
            for (int i = 0; i < polygons[a].vertexCount; ++i)
                polygon.push_back(vertices[polygons[a].vertices[i]]);
            ClipPolygonByCutter(polygon, island->cutter, m_Tolerance, inside, tags);
            if (inside.empty())
                continue;
            changed = true;
            pieces.clear();
            SubtractCutter(polygon, inside, tags, island->cutter, m_Tolerance, pieces);
            MergePieces(pieces);
            const int32_t source = sources[a];
            polygons[a] = polygons[removed];
            sources[a] = sources[removed];
            ++removed;
            for (const CarvePiece& piece : pieces) {
                uint16_t indices[6];
                const int count = std::min(piece.count, 6);
                for (int i = 0; i < count; ++i)
                    indices[i] = uint16_t(FindOrAddVertex(piece.v[i]));
                AddPolygon(indices, source, count, true);
            }
        }
        polygons.erase(polygons.begin(), polygons.begin() + removed);
        sources.erase(sources.begin(), sources.begin() + removed);
    }
    return changed;
}

// ---- Cutting ----

void ClipPolygonByCutter(const CarvePolygon& polygon, const CarvePlanes& cutter, float tolerance, CarvePolygon& inside,
                         dynamic_array<int32_t>& tags)
{
    inside.assign(polygon.begin(), polygon.end());
    tags.clear();
    for (size_t i = 0; i < polygon.size(); ++i)
        tags.push_back(int32_t(i));
    CarvePolygon out(kMemTempAlloc);
    dynamic_array<int32_t> outTags(kMemTempAlloc);
    dynamic_array<float> distances(kMemTempAlloc);
    for (size_t planeIndex = 0; planeIndex < cutter.size(); ++planeIndex) {
        const Plane& plane = cutter[planeIndex];
        const size_t n = inside.size();
        distances.resize_uninitialized(n);
        float lowest = 3.4028235e38f, highest = -3.4028235e38f;
        for (size_t i = 0; i < n; ++i) {
            float d = plane.GetDistanceToPoint(inside[i]);
            if (std::fabs(d) < tolerance)
                d = 0.0f;
            distances[i] = d;
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        }
        if (highest < 0.0f)
            continue;
        if (lowest > 0.0f) {
            inside.clear();
            tags.clear();
            return;
        }
        if (n == 1)
            continue;
        const int32_t alongCutter = kCutterEdgeTag | int32_t(planeIndex);
        out.clear();
        outTags.clear();
        for (size_t i = 0, previous = n - 1; i < n; previous = i++) {
            const float du = distances[previous], dv = distances[i];
            const Vector3f& u = inside[previous];
            const Vector3f& v = inside[i];
            if (du > 0.0f && dv < 0.0f) {
                out.push_back(u + (v - u) * (du / (du - dv)));
                outTags.push_back(alongCutter);
            } else if (du < 0.0f && dv > 0.0f) {
                out.push_back(u + (v - u) * (du / (du - dv)));
                outTags.push_back(tags[i]);
            }
            if (dv <= 0.0f) {
                out.push_back(v);
                outTags.push_back(dv == 0.0f && du > 0.0f ? alongCutter : tags[i]);
            }
        }
        inside.swap(out);
        tags.swap(outTags);
    }
}

namespace {
bool IsDegenerate(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f cross = Cross(b - a, c - a);
    return cross.x == 0.0f && cross.y == 0.0f && cross.z == 0.0f;
}

void AddTriangle(dynamic_array<CarvePiece>& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    CarvePiece triangle{{a, b, c}, 3};
    pieces.push_back(triangle);
}
} // namespace

void SubtractCutter(const CarvePolygon& q, const CarvePolygon& r, const dynamic_array<int32_t>& tags,
                    const CarvePlanes& cutter, float tolerance, dynamic_array<CarvePiece>& pieces)
{
    const int m = int(q.size()), rn = int(r.size());
    if (m == 0 || rn == 0)
        return;
    dynamic_array<uint8_t> covered(kMemTempAlloc);
    covered.resize_initialized(size_t(m), 0);
    for (int k = 0; k < rn; ++k)
        if (!(tags[size_t(k)] & kCutterEdgeTag) && tags[size_t(k)] < m)
            covered[size_t(tags[size_t(k)])] = 1;
    if (rn == 1) {
        for (int i = 0; i < m; ++i)
            if (!covered[size_t((i + 1) % m)] && !IsDegenerate(r[0], q[size_t(i)], q[size_t((i + 1) % m)]))
                AddTriangle(pieces, r[0], q[size_t(i)], q[size_t((i + 1) % m)]);
        return;
    }
    dynamic_array<int32_t> first(kMemTempAlloc), last(kMemTempAlloc);
    first.resize_initialized(size_t(rn), -1);
    last.resize_initialized(size_t(rn), -1);
    for (int j = 0; j < rn; ++j) {
        if (!(tags[size_t(j)] & kCutterEdgeTag))
            continue;
        const size_t planeIndex = size_t(tags[size_t(j)] & 0xFFFF);
        if (planeIndex >= cutter.size())
            continue;
        int best = -1;
        float bestDistance = 0.0f;
        for (int i = 0; i < m; ++i) {
            const float d = cutter[planeIndex].GetDistanceToPoint(q[size_t(i)]);
            if (d > tolerance && (best == -1 || d > bestDistance)) {
                best = i;
                bestDistance = d;
            }
        }
        if (best == -1)
            continue;
        const int previous = (j + rn - 1) % rn;
        first[size_t(j)] = best;
        last[size_t(previous)] = best;
        if (!IsDegenerate(r[size_t(j)], r[size_t(previous)], q[size_t(best)]))
            AddTriangle(pieces, r[size_t(j)], r[size_t(previous)], q[size_t(best)]);
    }
    for (int k = 0; k < rn; ++k) {
        // Each walk covers a vertex per step, so m steps bound it.
        if (first[size_t(k)] != -1) {
            for (int c = first[size_t(k)], steps = 0; c != last[size_t(k)] && steps < m; ++steps) {
                const int next = (c + 1) % m;
                if (covered[size_t(next)] || IsDegenerate(r[size_t(k)], q[size_t(c)], q[size_t(next)]))
                    break;
                AddTriangle(pieces, r[size_t(k)], q[size_t(c)], q[size_t(next)]);
                covered[size_t(next)] = 1;
                c = next;
            }
        }
        if (last[size_t(k)] != -1) {
            for (int d = last[size_t(k)], steps = 0; d != first[size_t(k)] && steps < m; ++steps) {
                const int previous = (d + m - 1) % m;
                if (covered[size_t(d)] || IsDegenerate(r[size_t(k)], q[size_t(previous)], q[size_t(d)]))
                    break;
                AddTriangle(pieces, r[size_t(k)], q[size_t(previous)], q[size_t(d)]);
                covered[size_t(d)] = 1;
                d = previous;
            }
        }
    }
}

bool MergeConvexPolygons(const CarvePiece& a, const CarvePiece& b, CarvePiece& merged)
{
    const int na = a.count, nb = b.count;
    if (na < 3 || nb < 3 || na + nb - 2 > 6)
        return false;
    int ia = -1, jb = -1;
    for (int i = 0; i < na && ia == -1; ++i)
        for (int j = 0; j < nb; ++j)
            if (a.v[i] == b.v[(j + 1) % nb] && a.v[(i + 1) % na] == b.v[j]) {
                ia = i;
                jb = j;
                break;
            }
    if (ia == -1)
        return false;
    auto A = [&](int k) { return a.v[((ia + k) % na + na) % na]; };
    auto B = [&](int k) { return b.v[((jb + k) % nb + nb) % nb]; };
    if (!(TriArea2D(A(-1), A(0), B(2)) > 0.0f) || !(TriArea2D(A(1), A(2), B(-1)) > 0.0f))
        return false;
    // A[i+1] .. A[i-1], then B[j+1] .. B[j-1]: the shared edge's ends appear once each.
    CarvePiece result{};
    for (int k = 1; k < na; ++k)
        result.v[result.count++] = A(k);
    for (int k = 1; k < nb; ++k)
        result.v[result.count++] = B(k);
    const int n = result.count;
    for (int k = 0; k < n; ++k)
        if (!(TriArea2D(result.v[(k + n - 1) % n], result.v[k], result.v[(k + 1) % n]) > 0.01f))
            return false;
    merged = result;
    return true;
}

void MergePieces(dynamic_array<CarvePiece>& pieces)
{
    CarvePiece merged;
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = pieces.size() - 1; j > i; --j) {
            if (MergeConvexPolygons(pieces[i], pieces[j], merged)) {
                pieces[i] = merged;
                pieces.erase(pieces.begin() + j);
            }
        }
    }
}
