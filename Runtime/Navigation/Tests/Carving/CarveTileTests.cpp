#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshCarveTile.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace carve_tile_tests {

constexpr float kHeight = 2.0f;
constexpr float kRadius = 0.5f;
constexpr float kTileSize = 10.0f;

CarveShape Box(const Vector3f& center, const Vector3f& extents, int32_t kind = kCarveShapeBox)
{
    CarveShape shape{};
    shape.kind = kind;
    shape.center = center;
    shape.extents = extents;
    shape.xAxis = Vector3f(1, 0, 0);
    shape.yAxis = Vector3f(0, 1, 0);
    shape.zAxis = Vector3f(0, 0, 1);
    shape.bounds = MinMaxBounds(center - extents, center + extents);
    return shape;
}

// One result of CarveTile, its blob freed with it.
struct Carved
{
    CarveTileResult result{0, nullptr, -1};
    int32_t status = -1;

    Carved(const dynamic_array<uint8_t>& baked, std::vector<CarveShape> shapes, float tileSize = kTileSize,
           float radius = kRadius)
    {
        SortCarveShapes(shapes.data(), int(shapes.size()));
        status = CarveTile(result, baked.data(), int32_t(baked.size()), int(shapes.size()), shapes.data(), kHeight,
                           radius, tileSize);
    }
    ~Carved()
    {
        if (result.data)
            NavFree(result.data);
    }
    Carved(const Carved&) = delete;
    Carved& operator=(const Carved&) = delete;

    const NavMeshTileHeader& Header() const { return *reinterpret_cast<const NavMeshTileHeader*>(result.data); }
    const NavMeshPoly* Polys() const
    {
        return reinterpret_cast<const NavMeshPoly*>(result.data + GetNavMeshTileSections(result.data).polys);
    }
    Vector3f Vertex(int index) const
    {
        const float* v =
            reinterpret_cast<const float*>(result.data + GetNavMeshTileSections(result.data).verts) + 3 * index;
        return Vector3f(v[0], v[1], v[2]);
    }
    float Area() const
    {
        float area = 0;
        for (int p = 0; p < Header().polyCount; ++p) {
            const NavMeshPoly& poly = Polys()[p];
            for (int k = 2; k < poly.vertCount; ++k)
                area += TriArea2D(Vertex(poly.verts[0]), Vertex(poly.verts[k - 1]), Vertex(poly.verts[k])) * 0.5f;
        }
        return area;
    }
    bool Covers(float x, float z) const
    {
        const Vector3f p(x, 0, z);
        for (int p2 = 0; p2 < Header().polyCount; ++p2) {
            const NavMeshPoly& poly = Polys()[p2];
            bool inside = true;
            for (int k = 0; k < poly.vertCount; ++k)
                inside =
                    inside && TriArea2D(Vertex(poly.verts[k]), Vertex(poly.verts[(k + 1) % poly.vertCount]), p) >= 0;
            if (inside)
                return true;
        }
        return false;
    }
};

dynamic_array<uint8_t> OneQuadTile(uint8_t area = 0)
{
    NavMeshBakePolygon quad = SquarePolygon(0, 0, 10, 10);
    quad.area = area;
    quad.flags = 1;
    std::vector<dynamic_array<uint8_t>> tiles = BakeTiles({quad});
    EXPECT_EQ(tiles.size(), 1u);
    return tiles.empty() ? dynamic_array<uint8_t>() : tiles[0];
}

TEST(CarveTileTest, ABoxInTheMiddleOfAQuadCutsAHoleOutOfConvexPolygons)
{
    const dynamic_array<uint8_t> baked = OneQuadTile(3);
    const Carved carved(baked, {Box(Vector3f(5, 0.5f, 5), Vector3f(1, 0.5f, 1))});
    ASSERT_EQ(carved.status, kCarveTileCarved);
    ASSERT_NE(carved.result.data, nullptr);
    ASSERT_TRUE(ValidateNavMeshTileData(carved.result.data, carved.result.dataSize));
    const NavMeshTileHeader& header = carved.Header();
    EXPECT_EQ(header.bvNodeCount, 0);
    EXPECT_EQ(header.x, 0);
    EXPECT_EQ(header.y, 0);
    EXPECT_GE(header.polyCount, 4);
    for (int p = 0; p < header.polyCount; ++p) {
        const NavMeshPoly& poly = carved.Polys()[p];
        EXPECT_EQ(poly.area, 3) << p;
        EXPECT_EQ(poly.flags, 1u << 3) << p; // the baked flags were 1
        ASSERT_GE(poly.vertCount, 3) << p;
        ASSERT_LE(poly.vertCount, 6) << p;
        for (int k = 0; k < poly.vertCount; ++k) {
            const Vector3f a = carved.Vertex(poly.verts[(k + poly.vertCount - 1) % poly.vertCount]);
            const Vector3f b = carved.Vertex(poly.verts[k]);
            const Vector3f c = carved.Vertex(poly.verts[(k + 1) % poly.vertCount]);
            EXPECT_GT(TriArea2D(a, b, c), 0.0f) << "polygon " << p << " corner " << k;
            // Every edge on the border links out with the side it lies on, every other edge has none or a polygon.
            const uint16_t nei = poly.neis[k];
            const bool onMaxX = std::fabs(b.x - 10) < 1e-4f && std::fabs(c.x - 10) < 1e-4f;
            const bool onMinX = std::fabs(b.x) < 1e-4f && std::fabs(c.x) < 1e-4f;
            const bool onMaxZ = std::fabs(b.z - 10) < 1e-4f && std::fabs(c.z - 10) < 1e-4f;
            const bool onMinZ = std::fabs(b.z) < 1e-4f && std::fabs(c.z) < 1e-4f;
            const uint16_t expected = onMaxX ? 0x8000 : onMaxZ ? 0x8002 : onMinX ? 0x8004 : onMinZ ? 0x8006 : 0;
            if (expected != 0)
                EXPECT_EQ(nei, expected) << "polygon " << p << " edge " << k;
            else
                EXPECT_LT(nei, 0x8000) << "polygon " << p << " edge " << k;
        }
    }
    // The hole is the box grown by the radius: 3 x 3.
    EXPECT_NEAR(carved.Area(), 100.0f - 9.0f, 0.01f);
    EXPECT_FALSE(carved.Covers(5, 5));
    EXPECT_FALSE(carved.Covers(6.4f, 6.4f));
    EXPECT_TRUE(carved.Covers(6.6f, 5));
    EXPECT_TRUE(carved.Covers(1, 1));
}

TEST(CarveTileTest, BorderLinksNeedBothEndsWithinAHundredthOfTheBounds)
{
    struct Case
    {
        float margin; // how far the header's bounds lie outside the polygon
        bool linked;
    };
    for (const Case& c : {Case{0.005f, true}, Case{0.02f, false}}) {
        dynamic_array<uint8_t> baked = OneQuadTile();
        NavMeshTileHeader& header = HeaderOf(baked);
        header.bmin[0] -= c.margin;
        header.bmin[2] -= c.margin;
        header.bmax[0] += c.margin;
        header.bmax[2] += c.margin;
        const Carved carved(baked, {Box(Vector3f(5, 0.5f, 5), Vector3f(1, 0.5f, 1))});
        ASSERT_EQ(carved.status, kCarveTileCarved) << c.margin;
        int borderLinks = 0;
        for (int p = 0; p < carved.Header().polyCount; ++p)
            for (int k = 0; k < carved.Polys()[p].vertCount; ++k)
                borderLinks += (carved.Polys()[p].neis[k] & 0x8000) ? 1 : 0;
        if (c.linked)
            EXPECT_GE(borderLinks, 4) << c.margin;
        else
            EXPECT_EQ(borderLinks, 0) << c.margin;
    }
}

TEST(CarveTileTest, TheCarvedTileDoesNotDependOnTheShapesOrder)
{
    const dynamic_array<uint8_t> baked = OneQuadTile();
    const CarveShape a = Box(Vector3f(4, 0.5f, 5), Vector3f(1, 0.5f, 1));
    const CarveShape b = Box(Vector3f(5.5f, 0.5f, 6), Vector3f(0.7f, 0.5f, 1.2f));
    const Carved first(baked, {a, b});
    const Carved second(baked, {b, a});
    ASSERT_EQ(first.status, kCarveTileCarved);
    ASSERT_EQ(second.status, kCarveTileCarved);
    ASSERT_EQ(first.result.dataSize, second.result.dataSize);
    EXPECT_EQ(std::memcmp(first.result.data, second.result.data, size_t(first.result.dataSize)), 0);
    EXPECT_FALSE(first.Covers(5.5f, 6.5f));
    EXPECT_FALSE(first.Covers(3.5f, 5));

    // Equal centres: the larger shape first.
    CarveShape shapes[2] = {Box(Vector3f(1, 0, 1), Vector3f(1, 1, 1)), Box(Vector3f(1, 0, 1), Vector3f(2, 1, 1))};
    SortCarveShapes(shapes, 2);
    EXPECT_EQ(shapes[0].extents.x, 2.0f);
}

TEST(CarveTileTest, TilesThatCannotOrNeedNotBeCarvedSaySo)
{
    struct Case
    {
        const char* name;
        std::vector<CarveShape> shapes;
        float tileSize;
        float radius;
        void (*damage)(dynamic_array<uint8_t>&);
        int32_t status;
    };
    const CarveShape middle = Box(Vector3f(5, 0.5f, 5), Vector3f(1, 0.5f, 1));
    const float nan = std::nanf("");
    auto none = [](dynamic_array<uint8_t>&) {};
    const Case cases[] = {
        {"no shape", {}, kTileSize, kRadius, none, kCarveTileRestoreBaked},
        {"unknown kind",
         {Box(Vector3f(5, 0.5f, 5), Vector3f(1, 0.5f, 1), 2)},
         kTileSize,
         kRadius,
         none,
         kCarveTileRestoreBaked},
        {"shape beside the tile",
         {Box(Vector3f(20, 0.5f, 5), Vector3f(1, 0.5f, 1))},
         kTileSize,
         kRadius,
         none,
         kCarveTileRestoreBaked},
        {"shape far above",
         {Box(Vector3f(5, 9, 5), Vector3f(1, 0.5f, 1))},
         kTileSize,
         kRadius,
         none,
         kCarveTileRestoreBaked},
        {"tile size 0", {middle}, 0.0f, kRadius, none, kCarveTileRestoreBaked},
        {"tile size no number", {middle}, nan, kRadius, none, kCarveTileRestoreBaked},
        {"radius no number", {middle}, kTileSize, nan, none, kCarveTileRestoreBaked},
        {"wrong magic",
         {middle},
         kTileSize,
         kRadius,
         [](dynamic_array<uint8_t>& b) { HeaderOf(b).magic = 1; },
         kCarveTileFailed},
        {"wrong version",
         {middle},
         kTileSize,
         kRadius,
         [](dynamic_array<uint8_t>& b) { HeaderOf(b).version = 15; },
         kCarveTileFailed},
        {"truncated",
         {middle},
         kTileSize,
         kRadius,
         [](dynamic_array<uint8_t>& b) { b.resize_uninitialized(80); },
         kCarveTileFailed},
        {"polygon index past the tile",
         {middle},
         kTileSize,
         kRadius,
         [](dynamic_array<uint8_t>& b) { PolysOf(b)[0].verts[1] = 999; },
         kCarveTileFailed},
        {"swallowing shape",
         {Box(Vector3f(5, 0.5f, 5), Vector3f(20, 1, 20))},
         kTileSize,
         kRadius,
         none,
         kCarveTileCarved},
    };
    for (const Case& c : cases) {
        dynamic_array<uint8_t> baked = OneQuadTile();
        c.damage(baked);
        const Carved carved(baked, c.shapes, c.tileSize, c.radius);
        EXPECT_EQ(carved.status, c.status) << c.name;
        // Only a carved tile has data, and a swallowed one has none.
        EXPECT_EQ(carved.result.data, nullptr) << c.name;
        EXPECT_EQ(carved.result.dataSize, 0) << c.name;
    }
}

TEST(CarveTileTest, VerticesOfNoNumberCarveWithoutHarm)
{
    // Detail points give the polygon detail vertices of its own.
    NavMeshBakePolygon quad = SquarePolygon(0, 0, 10, 10);
    for (float x : {2.0f, 4.0f, 6.0f, 8.0f})
        quad.detailPoints.push_back(Vector3f(x, 0, 5));
    std::vector<dynamic_array<uint8_t>> tiles = BakeTiles({quad});
    ASSERT_EQ(tiles.size(), 1u);
    dynamic_array<uint8_t>& baked = tiles[0];
    const NavMeshTileHeader& header = HeaderOf(baked);
    ASSERT_GT(header.detailVertCount, 0);
    const std::vector<CarveShape> box = {Box(Vector3f(5, 0.5f, 5), Vector3f(1, 0.5f, 1))};
    const Carved clean(baked, box);
    ASSERT_EQ(clean.status, kCarveTileCarved);
    EXPECT_NEAR(clean.Area(), 91.0f, 0.01f);

    const NavMeshTileSections sections = GetNavMeshTileSections(baked.data());
    for (size_t offset : {sections.detailVerts, sections.verts}) {
        auto* coordinates = reinterpret_cast<float*>(baked.data() + offset);
        coordinates[0] = std::nanf("");
        coordinates[2] = std::nanf("");
        const Carved spoilt(baked, box);
        ASSERT_GE(spoilt.status, kCarveTileCarved);
        ASSERT_LE(spoilt.status, kCarveTileFailed);
        if (spoilt.result.data) {
            EXPECT_TRUE(ValidateNavMeshTileData(spoilt.result.data, spoilt.result.dataSize));
        }
    }
}

TEST(CarveTileTest, ACutterTouchingAPolygonAtOneVertexSplitsItIntoAFan)
{
    // Inside part of a single vertex: the triangles from it to every uncovered edge.
    CarvePolygon square(kMemTempAlloc), inside(kMemTempAlloc);
    for (Vector3f v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)})
        square.push_back(v);
    CarvePlanes cutter(kMemTempAlloc);
    // x + z <= 0 meets the square only at its first corner.
    cutter.push_back(Plane(Vector3f(std::sqrt(0.5f), 0, std::sqrt(0.5f)), 0));
    dynamic_array<int32_t> tags(kMemTempAlloc);
    ClipPolygonByCutter(square, cutter, 0.001f, inside, tags);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0], Vector3f(0, 0, 0));
    dynamic_array<CarvePiece> pieces(kMemTempAlloc);
    SubtractCutter(square, inside, tags, cutter, 0.001f, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    float area = 0;
    for (const CarvePiece& piece : pieces)
        area += TriArea2D(piece.v[0], piece.v[1], piece.v[2]) * 0.5f;
    EXPECT_NEAR(area, 1.0f, 1e-6f);
    // The two halves merge back into the square.
    MergePieces(pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].count, 4);
}

TEST(CarveTileTest, ABakedPolygonThatLosesAVertexInCleanUpGetsDetailOfItsOwn)
{
    // A sliver's collapse can leave a baked polygon naming one vertex twice: its baked detail triangles name the
    // vertices it had, so it must count as changed, and a polygon left with two vertices goes.
    CarvePolygonBuilder builder(CarveWeldTolerance(kTileSize));
    for (Vector3f v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)})
        builder.AddVertex(v);
    const uint16_t repeated[5] = {0, 1, 1, 2, 3};
    const uint16_t collapsed[3] = {0, 0, 1};
    builder.AddPolygon(repeated, 0, 5, false);
    builder.AddPolygon(collapsed, 1, 3, false);
    RemoveRepeatedVertices(builder);
    ASSERT_EQ(builder.polygons.size(), 1u);
    EXPECT_EQ(builder.polygons[0].vertexCount, 4);
    EXPECT_EQ(builder.polygons[0].changed, 1);
    EXPECT_EQ(builder.sources[0], 0);
}

TEST(CarveTileTest, MergingStopsAtSixVerticesAndAtConcaveCorners)
{
    auto piece = [](std::initializer_list<Vector3f> points) {
        CarvePiece p{};
        for (const Vector3f& v : points)
            p.v[p.count++] = v;
        return p;
    };
    CarvePiece merged{};
    // Two squares side by side share an edge, but the corners where they meet would be straight: refused. A square
    // and a triangle that keep every corner convex merge into a pentagon.
    const CarvePiece left = piece({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
    const CarvePiece right = piece({Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)});
    EXPECT_FALSE(MergeConvexPolygons(left, right, merged));
    const CarvePiece wedge = piece({Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 0.5f)});
    ASSERT_TRUE(MergeConvexPolygons(left, wedge, merged));
    EXPECT_EQ(merged.count, 5);
    // A pentagon and a square sharing an edge would make a 7-gon.
    const CarvePiece pentagon =
        piece({Vector3f(0, 0, 0), Vector3f(-0.5f, 0, 0.5f), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
    EXPECT_FALSE(MergeConvexPolygons(pentagon, right, merged));
}

} // namespace carve_tile_tests
