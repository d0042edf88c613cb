#pragma once

#include "Runtime/Navigation/NavMeshCarveGeometry.h"
#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>

// Cutting obstacle footprints out of one baked tile and writing the rebuilt tile. Everything works relative to
// the tile centre; the written blob holds world coordinates.

// The arrays of a baked blob that passed the mesh's own validation.
struct CarveTileView
{
    const NavMeshTileHeader* header;
    const float* verts;
    const NavMeshPoly* polys;
    const PolyDetail* detailMeshes;
    const float* detailVerts;
    const uint16_t* detailTris;
};

// False for a blob of another magic or version, or one the mesh would refuse.
bool ReadCarveTileView(const uint8_t* data, int32_t dataSize, CarveTileView& view);

struct CarveDetailTriangle
{
    uint16_t v[3];
    uint16_t flags;
};

struct CarveSourcePolygon
{
    int32_t firstVertex;
    int32_t vertexCount; // polygon vertices plus detail vertices
    int32_t firstTriangle;
    int32_t triangleCount;
    int32_t firstNode;
    int32_t nodeCount;
};

struct CarveBVNode
{
    Vector3f min;
    Vector3f max;
    // A leaf: the triangle's number in its polygon; an inner node: 1 minus the nodes of its subtree.
    int32_t index;
};

// A read-only copy of the baked polygons with their detail triangles; polygons of more than 6 triangles get a box
// tree over them.
struct CarveSourceTile
{
    dynamic_array<Vector3f> vertices{kMemAI};
    dynamic_array<CarveDetailTriangle> triangles{kMemAI};
    dynamic_array<CarveSourcePolygon> polygons{kMemAI};
    dynamic_array<CarveBVNode> nodes{kMemAI};

    Vector3f TriangleVertex(const CarveSourcePolygon& polygon, int triangle, int corner) const
    {
        return vertices[size_t(polygon.firstVertex) + triangles[size_t(triangle)].v[corner]];
    }
};

void BuildSourceTile(CarveSourceTile& source, const CarveTileView& view, const Vector3f& tileCenter);

// Calls visit(indices, count) with the polygon's triangle indices whose boxes overlap the box in x and z, at most
// 32 at a time.
template <typename Visitor>
void QueryDetailTriangles(const CarveSourceTile& source, int polygonIndex, const Vector3f& qmin, const Vector3f& qmax,
                          Visitor&& visit);

struct CarveIsland
{
    CarvePlanes cutter{kMemAI};
    dynamic_array<int32_t> polygons{kMemAI};
};

using CarveIslandList = dynamic_array<CarveIsland*>;

// Appends the groups of connected polygons the shape touches, each with the footprint it cuts; false for none.
bool FindCarveIslands(CarveIslandList& islands, const CarvePlanes& planes, const MinMaxBounds& searchBox,
                      const CarveSourceTile& source, const CarveTileView& view);
void DestroyCarveIslands(CarveIslandList& islands);

struct CarveBuilderPolygon
{
    uint16_t neighbours[6];
    uint16_t vertices[6];
    uint8_t vertexCount;
    uint8_t changed;
};

// The tile's polygons as an editable soup from which cutters are subtracted.
class CarvePolygonBuilder
{
public:
    explicit CarvePolygonBuilder(float tolerance);

    void LoadTile(const Vector3f& tileCenter, const CarveTileView& view);
    int AddVertex(const Vector3f& point);
    int FindOrAddVertex(const Vector3f& point);
    void AddPolygon(const uint16_t* vertices, int sourceIndex, int vertexCount, bool changed);
    bool SubtractIslands(const CarveIslandList& islands);
    // More vertices than 16-bit indices reach were asked for.
    bool Overflowed() const { return m_Overflow; }
    float GetTolerance() const { return m_Tolerance; }

    dynamic_array<CarveBuilderPolygon> polygons{kMemAI};
    dynamic_array<Vector3f> vertices{kMemAI};
    dynamic_array<int32_t> sources{kMemAI};

private:
    int Bucket(const Vector3f& point) const;

    dynamic_array<int32_t> m_Next{kMemAI};
    dynamic_array<int32_t> m_Heads{kMemAI};
    float m_Tolerance;
    bool m_Overflow = false;
};

// The inside part of a polygon within a cutter, with the tag of each vertex: the polygon edge ending at it, or
// kCutterEdgeTag | plane for an edge along the cutter.
constexpr int32_t kCutterEdgeTag = 1 << 16;
void ClipPolygonByCutter(const CarvePolygon& polygon, const CarvePlanes& cutter, float tolerance, CarvePolygon& inside,
                         dynamic_array<int32_t>& tags);
// A convex piece of a cut polygon: a triangle at first, at most 6 vertices once merged.
struct CarvePiece
{
    Vector3f v[6];
    int count;
};
// Triangles covering polygon minus inside.
void SubtractCutter(const CarvePolygon& polygon, const CarvePolygon& inside, const dynamic_array<int32_t>& tags,
                    const CarvePlanes& cutter, float tolerance, dynamic_array<CarvePiece>& pieces);
bool MergeConvexPolygons(const CarvePiece& a, const CarvePiece& b, CarvePiece& merged);
void MergePieces(dynamic_array<CarvePiece>& pieces);

// New detail triangles of one changed polygon.
struct CarvedDetail
{
    int32_t polygon;
    dynamic_array<Vector3f> vertices{kMemAI};
    dynamic_array<uint16_t> indices{kMemAI};
};

void SnapChangedVertices(CarvePolygonBuilder& builder, const CarveSourceTile& source);
void CleanupPolygons(CarvePolygonBuilder& builder);
void RemoveSlivers(CarvePolygonBuilder& builder);
void RemoveRepeatedVertices(CarvePolygonBuilder& builder);
void CompactVertices(CarvePolygonBuilder& builder);
void BuildNeighbours(CarvePolygonBuilder& builder);
void BuildChangedDetail(dynamic_array<CarvedDetail*>& details, const CarvePolygonBuilder& builder,
                        const CarveSourceTile& source, const Vector3f& tileCenter, float tolerance);
void DestroyCarvedDetails(dynamic_array<CarvedDetail*>& details);
// The blob's size, 0 when it could not be allocated or its counts do not fit the format.
int32_t WriteCarvedTile(const Vector3f& tileCenter, const CarvePolygonBuilder& builder, uint8_t*& blob,
                        const dynamic_array<CarvedDetail*>& details, const CarveTileView& view);

template <typename Visitor>
void QueryDetailTriangles(const CarveSourceTile& source, int polygonIndex, const Vector3f& qmin, const Vector3f& qmax,
                          Visitor&& visit)
{
    const CarveSourcePolygon& polygon = source.polygons[size_t(polygonIndex)];
    int batch[32];
    int count = 0;
    auto report = [&](int triangle) {
        if (count == 32) {
            visit(batch, count);
            count = 0;
        }
        batch[count++] = triangle;
    };
    if (polygon.nodeCount == 0) {
        for (int i = 0; i < polygon.triangleCount; ++i)
            report(polygon.firstTriangle + i);
    } else {
        const int end = polygon.firstNode + polygon.nodeCount;
        for (int i = polygon.firstNode; i < end;) {
            const CarveBVNode& node = source.nodes[size_t(i)];
            const bool overlap =
                qmin.x <= node.max.x && node.min.x <= qmax.x && qmin.z <= node.max.z && node.min.z <= qmax.z;
            if (node.index >= 0) {
                if (overlap)
                    report(polygon.firstTriangle + node.index);
                ++i;
            } else {
                i += overlap ? 1 : -node.index;
            }
        }
    }
    if (count > 0)
        visit(batch, count);
}
