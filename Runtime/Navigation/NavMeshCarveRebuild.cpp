#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshCarveTile.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
// The squared distance in x and z from p to the segment a-b, and the clamped parameter of the projection.
float SqrSegmentDistanceXZ(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float lengthSq = dx * dx + dz * dz;
    t = lengthSq > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / lengthSq, 0.0f, 1.0f) : 0.0f;
    const float ex = a.x + t * dx - p.x, ez = a.z + t * dz - p.z;
    return ex * ex + ez * ez;
}

float SnapHeight(const Vector3f& v, const CarveSourceTile& source, int sourcePolygon)
{
    float bestHeight = v.y, bestDistance = 3.4028235e38f;
    const CarveSourcePolygon& polygon = source.polygons[size_t(sourcePolygon)];
    const Vector3f qmin(v.x - 0.1f, v.y, v.z - 0.1f), qmax(v.x + 0.1f, v.y, v.z + 0.1f);
    QueryDetailTriangles(source, sourcePolygon, qmin, qmax, [&](const int* batch, int count) {
        for (int i = 0; i < count; ++i) {
            const Vector3f a = source.TriangleVertex(polygon, batch[i], 0);
            const Vector3f b = source.TriangleVertex(polygon, batch[i], 1);
            const Vector3f c = source.TriangleVertex(polygon, batch[i], 2);
            const float e1x = b.x - a.x, e1z = b.z - a.z, e2x = c.x - a.x, e2z = c.z - a.z;
            const float px = v.x - a.x, pz = v.z - a.z;
            const float denominator = e1x * e2z - e2x * e1z;
            // A triangle without area in x and z has no inside; its edges still count.
            if (denominator != 0.0f) {
                const float u = (px * e2z - e2x * pz) / denominator;
                const float w = (e1x * pz - px * e1z) / denominator;
                if (u >= -0.0001f && w >= -0.0001f && u + w <= 1.0001f) {
                    bestHeight = a.y + u * (b.y - a.y) + w * (c.y - a.y);
                    bestDistance = 0.0f;
                    continue;
                }
            }
            if (!(bestDistance > 0.0f))
                continue;
            const Vector3f* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
            float edgeDistance = 3.4028235e38f, edgeHeight = v.y;
            for (auto& edge : ends) {
                float t;
                const float d = SqrSegmentDistanceXZ(v, *edge[0], *edge[1], t);
                if (d < edgeDistance) {
                    edgeDistance = d;
                    edgeHeight = edge[0]->y + (edge[1]->y - edge[0]->y) * t;
                }
            }
            if (edgeDistance < bestDistance) {
                bestDistance = edgeDistance;
                bestHeight = edgeHeight;
            }
        }
    });
    return bestHeight;
}

void RemovePolygonAt(CarvePolygonBuilder& builder, size_t index)
{
    builder.polygons[index] = builder.polygons.back();
    builder.sources[index] = builder.sources.back();
    builder.polygons.pop_back();
    builder.sources.pop_back();
}

void DropVertexAt(CarveBuilderPolygon& polygon, int at)
{
    for (int i = at; i + 1 < polygon.vertexCount; ++i)
        polygon.vertices[i] = polygon.vertices[i + 1];
    --polygon.vertexCount;
}
} // namespace

void SnapChangedVertices(CarvePolygonBuilder& builder, const CarveSourceTile& source)
{
    dynamic_array<int32_t> sourceOf(kMemTempAlloc);
    sourceOf.resize_initialized(builder.vertices.size(), -1);
    for (size_t p = 0; p < builder.polygons.size(); ++p) {
        const CarveBuilderPolygon& polygon = builder.polygons[p];
        if (!polygon.changed)
            continue;
        for (int i = 0; i < polygon.vertexCount; ++i)
            sourceOf[polygon.vertices[i]] = builder.sources[p];
    }
    for (size_t v = 0; v < builder.vertices.size(); ++v)
        if (sourceOf[v] >= 0 && size_t(sourceOf[v]) < source.polygons.size())
            builder.vertices[v].y = SnapHeight(builder.vertices[v], source, sourceOf[v]);
}

void RemoveSlivers(CarvePolygonBuilder& builder)
{
    const float t = builder.GetTolerance();
    for (size_t p = 0; p < builder.polygons.size();) {
        CarveBuilderPolygon& polygon = builder.polygons[p];
        const int n = polygon.vertexCount;
        bool sliver = n < 3;
        if (!sliver) {
            const Vector3f& first = builder.vertices[polygon.vertices[0]];
            float area = 0.0f, longest = 0.0f;
            for (int i = 1; i < n; ++i)
                longest = std::max(longest, SqrMagnitude(builder.vertices[polygon.vertices[i]] - first));
            for (int i = 2; i < n; ++i)
                area +=
                    TriArea2D(first, builder.vertices[polygon.vertices[i - 1]], builder.vertices[polygon.vertices[i]]);
            sliver = !(area > 0.0f) || area * area <= (0.01f * t) * (0.01f * t) * longest;
        }
        if (!sliver) {
            ++p;
            continue;
        }
        float lengths[6];
        for (int e = 0; e < n; ++e)
            lengths[e] =
                SqrMagnitude(builder.vertices[polygon.vertices[(e + 1) % n]] - builder.vertices[polygon.vertices[e]]);
        while (polygon.vertexCount >= 3) {
            int shortest = 0;
            for (int e = 1; e < polygon.vertexCount; ++e)
                if (lengths[e] < lengths[shortest])
                    shortest = e;
            if (!(lengths[shortest] <= t * t))
                break;
            const uint16_t from = polygon.vertices[shortest];
            const uint16_t to = polygon.vertices[(shortest + 1) % polygon.vertexCount];
            if (from != to)
                for (CarveBuilderPolygon& other : builder.polygons)
                    for (int i = 0; i < other.vertexCount; ++i)
                        if (other.vertices[i] == from)
                            other.vertices[i] = to;
            DropVertexAt(polygon, shortest);
            for (int e = shortest; e < polygon.vertexCount; ++e)
                lengths[e] = lengths[e + 1];
        }
        RemovePolygonAt(builder, p);
    }
}

void RemoveRepeatedVertices(CarvePolygonBuilder& builder)
{
    for (size_t p = 0; p < builder.polygons.size();) {
        CarveBuilderPolygon& polygon = builder.polygons[p];
        for (int i = 0; i < polygon.vertexCount && polygon.vertexCount > 1;) {
            const int next = (i + 1) % polygon.vertexCount;
            if (polygon.vertices[i] == polygon.vertices[next]) {
                DropVertexAt(polygon, next);
                // Its baked detail names the vertices it had: it needs detail of its own.
                polygon.changed = 1;
            } else
                ++i;
        }
        if (polygon.vertexCount < 3)
            RemovePolygonAt(builder, p);
        else
            ++p;
    }
}

void CompactVertices(CarvePolygonBuilder& builder)
{
    dynamic_array<int32_t> remap(kMemTempAlloc);
    remap.resize_initialized(builder.vertices.size(), -1);
    dynamic_array<Vector3f> compacted(kMemAI);
    for (CarveBuilderPolygon& polygon : builder.polygons)
        for (int i = 0; i < polygon.vertexCount; ++i) {
            int32_t& index = remap[polygon.vertices[i]];
            if (index == -1) {
                index = int32_t(compacted.size());
                compacted.push_back(builder.vertices[polygon.vertices[i]]);
            }
            polygon.vertices[i] = uint16_t(index);
        }
    builder.vertices.swap(compacted);
}

void BuildNeighbours(CarvePolygonBuilder& builder)
{
    struct Edge
    {
        uint16_t start, end;
        int32_t polygon[2];
        int32_t edge[2];
        int32_t next;
    };
    dynamic_array<Edge> edges(kMemTempAlloc);
    dynamic_array<int32_t> heads(kMemTempAlloc);
    heads.resize_initialized(builder.vertices.size(), -1);
    for (size_t p = 0; p < builder.polygons.size(); ++p) {
        CarveBuilderPolygon& polygon = builder.polygons[p];
        std::fill(polygon.neighbours, polygon.neighbours + 6, uint16_t(0));
        for (int e = 0; e < polygon.vertexCount; ++e) {
            const uint16_t a = polygon.vertices[e], b = polygon.vertices[(e + 1) % polygon.vertexCount];
            if (a < b) {
                edges.push_back(Edge{a, b, {int32_t(p), -1}, {e, -1}, heads[a]});
                heads[a] = int32_t(edges.size() - 1);
            }
        }
    }
    for (size_t q = 0; q < builder.polygons.size(); ++q) {
        const CarveBuilderPolygon& polygon = builder.polygons[q];
        for (int f = 0; f < polygon.vertexCount; ++f) {
            const uint16_t a = polygon.vertices[f], b = polygon.vertices[(f + 1) % polygon.vertexCount];
            if (a <= b)
                continue;
            for (int32_t i = heads[b]; i != -1; i = edges[size_t(i)].next)
                if (edges[size_t(i)].end == a) {
                    if (edges[size_t(i)].polygon[1] == -1) {
                        edges[size_t(i)].polygon[1] = int32_t(q);
                        edges[size_t(i)].edge[1] = f;
                    }
                    break;
                }
        }
    }
    for (const Edge& edge : edges)
        if (edge.polygon[1] != -1) {
            builder.polygons[size_t(edge.polygon[0])].neighbours[edge.edge[0]] = uint16_t(edge.polygon[1] + 1);
            builder.polygons[size_t(edge.polygon[1])].neighbours[edge.edge[1]] = uint16_t(edge.polygon[0] + 1);
        }
}

void CleanupPolygons(CarvePolygonBuilder& builder)
{
    RemoveSlivers(builder);
    RemoveRepeatedVertices(builder);
    CompactVertices(builder);
    BuildNeighbours(builder);
}

void BuildChangedDetail(dynamic_array<CarvedDetail*>& details, const CarvePolygonBuilder& builder,
                        const CarveSourceTile& source, const Vector3f& tileCenter, float tolerance)
{
    details.resize_initialized(builder.polygons.size(), nullptr);
    CarvePolygon polygonVertices(kMemTempAlloc), triangle(kMemTempAlloc), scratch(kMemTempAlloc);
    CarvePlanes planes(kMemTempAlloc);
    CarveVertexWelder welder;
    for (size_t i = 0; i < builder.polygons.size(); ++i) {
        const CarveBuilderPolygon& polygon = builder.polygons[i];
        const size_t sourceIndex = size_t(builder.sources[i]);
        if (!polygon.changed || sourceIndex >= source.polygons.size())
            continue;
        const CarveSourcePolygon& from = source.polygons[sourceIndex];
        // Odd as it is, the polygon's vertex count is weighed against its source's polygon and detail vertices.
        if (polygon.vertexCount == from.vertexCount)
            continue;
        polygonVertices.clear();
        MinMaxBounds box;
        for (int k = 0; k < polygon.vertexCount; ++k) {
            polygonVertices.push_back(builder.vertices[polygon.vertices[k]]);
            box.Encapsulate(polygonVertices.back());
        }
        MakeEdgePlanes(polygonVertices, planes);
        box.m_Min.x -= 2.0f * tolerance;
        box.m_Min.z -= 2.0f * tolerance;
        box.m_Max.x += 2.0f * tolerance;
        box.m_Max.z += 2.0f * tolerance;
        CarvedDetail* detail = new (std::nothrow) CarvedDetail;
        if (!detail)
            continue;
        detail->polygon = int32_t(i);
        details[i] = detail;
        welder.Reset(tolerance, detail->vertices);
        QueryDetailTriangles(source, int(sourceIndex), box.m_Min, box.m_Max, [&](const int* batch, int count) {
            for (int b = 0; b < count; ++b) {
                triangle.clear();
                for (int corner = 0; corner < 3; ++corner)
                    triangle.push_back(source.TriangleVertex(from, batch[b], corner));
                ClipPolygonByPlanes(triangle, planes, scratch);
                if (triangle.size() < 2)
                    continue;
                const int a = welder.FindOrAdd(triangle[0]);
                int second = welder.FindOrAdd(triangle[1]);
                for (size_t k = 2; k < triangle.size(); ++k) {
                    const int c = welder.FindOrAdd(triangle[k]);
                    if (a != second && second != c && a != c) {
                        detail->indices.push_back(uint16_t(a));
                        detail->indices.push_back(uint16_t(second));
                        detail->indices.push_back(uint16_t(c));
                    }
                    second = c;
                }
            }
        });
        for (Vector3f& v : detail->vertices)
            v = v + tileCenter;
    }
}

void DestroyCarvedDetails(dynamic_array<CarvedDetail*>& details)
{
    for (CarvedDetail* detail : details)
        delete detail;
    details.clear();
}

namespace {
float SqrPointSegmentXZ(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    float t;
    return SqrSegmentDistanceXZ(p, a, b, t);
}

uint16_t BorderLink(const Vector3f& a, const Vector3f& b, const NavMeshTileHeader& header)
{
    auto near = [](float value, float border) { return std::fabs(value - border) <= 0.01f; };
    if (b.z - a.z < 0.0f && near(a.x, header.bmax[0]) && near(b.x, header.bmax[0]))
        return 0x8000;
    if (b.x - a.x > 0.0f && near(a.z, header.bmax[2]) && near(b.z, header.bmax[2]))
        return 0x8002;
    if (b.z - a.z > 0.0f && near(a.x, header.bmin[0]) && near(b.x, header.bmin[0]))
        return 0x8004;
    if (b.x - a.x < 0.0f && near(a.z, header.bmin[2]) && near(b.z, header.bmin[2]))
        return 0x8006;
    return 0;
}

void StoreVertex(float* out, const Vector3f& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
} // namespace

int32_t WriteCarvedTile(const Vector3f& tileCenter, const CarvePolygonBuilder& builder, uint8_t*& blob,
                        const dynamic_array<CarvedDetail*>& details, const CarveTileView& view)
{
    blob = nullptr;
    const size_t polygonCount = builder.polygons.size(), vertexCount = builder.vertices.size();
    // Polygon and vertex indices, detail counts and detail indices are 16 bits wide in the format.
    if (polygonCount > size_t(kNavMeshMaxPolysPerTile) || vertexCount > 0xFFFF)
        return 0;
    int64_t detailVerts = 0, detailTris = 0;
    for (size_t p = 0; p < polygonCount; ++p) {
        const CarveBuilderPolygon& polygon = builder.polygons[p];
        const CarvedDetail* detail = p < details.size() ? details[p] : nullptr;
        if (polygon.changed && detail) {
            if (detail->vertices.size() + polygon.vertexCount > 0xFFFF || detail->indices.size() / 3 > 0xFFFF)
                return 0;
            detailVerts += int64_t(detail->vertices.size());
            detailTris += int64_t(detail->indices.size() / 3);
        } else if (polygon.changed) {
            detailTris += polygon.vertexCount - 2;
        } else {
            const PolyDetail& baked = view.detailMeshes[builder.sources[p]];
            detailVerts += baked.vertCount;
            detailTris += baked.triCount;
        }
    }
    const int64_t size = 72 + 12 * int64_t(vertexCount) + 32 * int64_t(polygonCount) + 12 * int64_t(polygonCount) +
                         12 * detailVerts + 8 * detailTris;
    if (size > 0x7FFFFFFF || detailVerts > 0x7FFFFFFF || detailTris > 0x7FFFFFFF)
        return 0;
    auto* bytes = static_cast<uint8_t*>(NavAlloc(size_t(size)));
    if (!bytes)
        return 0;
    std::memset(bytes, 0, size_t(size));

    const NavMeshTileHeader& baked = *view.header;
    auto* header = reinterpret_cast<NavMeshTileHeader*>(bytes);
    auto* verts = reinterpret_cast<float*>(bytes + 72);
    auto* polys = reinterpret_cast<NavMeshPoly*>(bytes + 72 + 12 * vertexCount);
    auto* detailMeshes = reinterpret_cast<PolyDetail*>(reinterpret_cast<uint8_t*>(polys) + 32 * polygonCount);
    auto* detailVertOut = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(detailMeshes) + 12 * polygonCount);
    auto* detailTriOut = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(detailVertOut) + 12 * detailVerts);

    for (size_t v = 0; v < vertexCount; ++v)
        StoreVertex(verts + 3 * v, builder.vertices[v] + tileCenter);
    auto world = [&](uint16_t index) { return builder.vertices[index] + tileCenter; };
    for (size_t p = 0; p < polygonCount; ++p) {
        const CarveBuilderPolygon& polygon = builder.polygons[p];
        NavMeshPoly& out = polys[p];
        const int n = polygon.vertexCount;
        for (int i = 0; i < n; ++i) {
            out.verts[i] = polygon.vertices[i];
            out.neis[i] = polygon.neighbours[i];
        }
        out.area = view.polys[builder.sources[p]].area;
        out.flags = 1u << (out.area & 31);
        out.vertCount = uint8_t(n);
        for (int i = 0; i < n; ++i)
            if (out.neis[i] == 0)
                out.neis[i] = BorderLink(world(out.verts[i]), world(out.verts[(i + 1) % n]), baked);
    }

    uint32_t vertsWritten = 0, trisWritten = 0;
    for (size_t p = 0; p < polygonCount; ++p) {
        const CarveBuilderPolygon& polygon = builder.polygons[p];
        const int n = polygon.vertexCount;
        PolyDetail& record = detailMeshes[p];
        const CarvedDetail* detail = p < details.size() ? details[p] : nullptr;
        if (polygon.changed && detail) {
            record.vertBase = vertsWritten;
            record.triBase = trisWritten;
            record.vertCount = uint16_t(detail->vertices.size());
            record.triCount = uint16_t(detail->indices.size() / 3);
            dynamic_array<uint8_t> masks(kMemTempAlloc);
            for (const Vector3f& v : detail->vertices) {
                uint8_t mask = 0;
                for (int e = 0; e < n; ++e)
                    if (SqrPointSegmentXZ(v, world(polygon.vertices[e]), world(polygon.vertices[(e + 1) % n])) <
                        0.0001f)
                        mask = uint8_t(mask | (1u << e));
                masks.push_back(mask);
                StoreVertex(detailVertOut + 3 * size_t(vertsWritten++), v);
            }
            for (size_t t = 0; t + 2 < detail->indices.size(); t += 3) {
                const uint16_t a = detail->indices[t], b = detail->indices[t + 1], c = detail->indices[t + 2];
                uint16_t* tri = detailTriOut + 4 * size_t(trisWritten++);
                tri[0] = uint16_t(a + n);
                tri[1] = uint16_t(b + n);
                tri[2] = uint16_t(c + n);
                tri[3] = uint16_t(((masks[a] & masks[b]) ? 1 : 0) | ((masks[b] & masks[c]) ? 4 : 0) |
                                  ((masks[c] & masks[a]) ? 16 : 0));
            }
        } else if (polygon.changed) {
            record.vertBase = 0;
            record.vertCount = 0;
            record.triBase = trisWritten;
            record.triCount = uint16_t(n - 2);
            for (int k = 2; k < n; ++k) {
                uint16_t* tri = detailTriOut + 4 * size_t(trisWritten++);
                tri[0] = 0;
                tri[1] = uint16_t(k - 1);
                tri[2] = uint16_t(k);
                tri[3] = uint16_t(4 | (k == 2 ? 1 : 0) | (k == n - 1 ? 16 : 0));
            }
        } else {
            const PolyDetail& from = view.detailMeshes[builder.sources[p]];
            record.vertBase = vertsWritten;
            record.triBase = trisWritten;
            record.vertCount = from.vertCount;
            record.triCount = from.triCount;
            std::memcpy(detailVertOut + 3 * size_t(vertsWritten), view.detailVerts + 3 * size_t(from.vertBase),
                        12 * size_t(from.vertCount));
            std::memcpy(detailTriOut + 4 * size_t(trisWritten), view.detailTris + 4 * size_t(from.triBase),
                        8 * size_t(from.triCount));
            vertsWritten += from.vertCount;
            trisWritten += from.triCount;
        }
    }

    std::memcpy(header, &baked, sizeof(NavMeshTileHeader));
    header->polyCount = int32_t(polygonCount);
    header->vertCount = int32_t(vertexCount);
    header->detailMeshCount = int32_t(polygonCount);
    header->detailVertCount = int32_t(detailVerts);
    header->detailTriCount = int32_t(detailTris);
    header->bvNodeCount = 0;
    blob = bytes;
    return int32_t(size);
}
