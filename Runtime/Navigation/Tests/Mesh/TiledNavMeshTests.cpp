#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace tiled_nav_mesh_tests {

// One square polygon in tile (0, 0): 4 vertices, 1 polygon, 1 detail record, 2 detail triangles, no BV nodes.
dynamic_array<uint8_t> SquareTile(float x0 = 1, float z0 = 1)
{
    return BakeTiles({SquarePolygon(x0, z0, x0 + 2, z0 + 2)})[0];
}

TEST(TiledNavMesh, AddTileChecksMagicVersionPlaceAndSize)
{
    dynamic_array<uint8_t> blob = SquareTile();
    const NavMeshTileHeader& header = HeaderOf(blob);
    ASSERT_EQ(header.vertCount, 4);
    ASSERT_EQ(header.polyCount, 1);
    ASSERT_EQ(header.detailMeshCount, 1);
    ASSERT_EQ(header.detailTriCount, 2);
    ASSERT_EQ(header.bvNodeCount, 0);
    EXPECT_EQ(blob.size(), 72u + 12 * 4 + 32 + 12 + 8 * 2);

    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> longer = blob;
    longer.push_back(0);
    EXPECT_EQ(mesh->AddTile(longer.data(), int32_t(longer.size()), 0, 1, nullptr), 0x80000000u);
    EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()) - 1, 0, 1, nullptr), 0x80000000u);
    dynamic_array<uint8_t> wrongMagic = blob;
    wrongMagic[0] ^= 0x01;
    EXPECT_EQ(mesh->AddTile(wrongMagic.data(), int32_t(wrongMagic.size()), 0, 1, nullptr), 0x80000001u);
    dynamic_array<uint8_t> oldVersion = blob;
    HeaderOf(oldVersion).version = 15;
    EXPECT_EQ(mesh->AddTile(oldVersion.data(), int32_t(oldVersion.size()), 0, 1, nullptr), 0x80000002u);
    EXPECT_EQ(mesh->GetTilesInUse(), 0);

    PolyRef first = 0;
    EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &first), 0x40000000u);
    dynamic_array<uint8_t> again = blob;
    EXPECT_EQ(mesh->AddTile(again.data(), int32_t(again.size()), 0, 1, nullptr), 0x80000000u);

    // The same cell under another surface is accepted, and the two are not linked.
    dynamic_array<uint8_t> beside = SquareTile(3, 1);
    PolyRef other = 0;
    EXPECT_EQ(mesh->AddTile(beside.data(), int32_t(beside.size()), 0, 2, &other), StatusSuccess);
    EXPECT_EQ(mesh->GetTilesInUse(), 2);
    EXPECT_TRUE(LinksOf(*mesh, first).empty());
    EXPECT_TRUE(LinksOf(*mesh, other).empty());
    EXPECT_EQ(mesh->GetTileRefAt(1, 0, 0), first);
    EXPECT_EQ(mesh->GetTileRefAt(2, 0, 0), other);
    const NavMeshTile* both[4];
    ASSERT_EQ(mesh->GetTilesAt(0, 0, both, 4), 2);
    EXPECT_EQ(mesh->GetTileRef(both[0]), other) << "the latest first";
    EXPECT_TRUE(mesh->Validate());
}

// A malformed blob is refused with StatusFailure | StatusInvalidParam and leaves the mesh as it was.
struct BadBlobCase
{
    const char* name;
    std::function<void(dynamic_array<uint8_t>&)> spoil;
};

TEST(TiledNavMesh, AddTileRefusesBlobsThatWouldLeadOutsideThemselves)
{
    // Two adjacent squares (shared edge) with a BV tree, so every section is present.
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(1, 1, 2, 1);
    polygons[0].detailPoints = {Vector3f(1, 0, 1.5f)};
    const dynamic_array<uint8_t> good = BakeTiles(polygons, true)[0];
    auto sections = [](dynamic_array<uint8_t>& blob) { return GetNavMeshTileSections(blob.data()); };
    auto detail = [&](dynamic_array<uint8_t>& blob) {
        return reinterpret_cast<PolyDetail*>(blob.data() + sections(blob).detailMeshes);
    };
    auto tris = [&](dynamic_array<uint8_t>& blob) {
        return reinterpret_cast<uint16_t*>(blob.data() + sections(blob).detailTris);
    };
    auto nodes = [&](dynamic_array<uint8_t>& blob) {
        return reinterpret_cast<NavBVNode*>(blob.data() + sections(blob).bvTree);
    };
    const BadBlobCase cases[] = {
        {"a polygon naming vertex 9", [](auto& b) { PolysOf(b)[0].verts[1] = 9; }},
        {"a polygon of 2 vertices", [](auto& b) { PolysOf(b)[0].vertCount = 2; }},
        {"a polygon of 7 vertices", [](auto& b) { PolysOf(b)[0].vertCount = 7; }},
        {"a neighbour beyond the polygons", [](auto& b) { PolysOf(b)[0].neis[0] = 3; }},
        {"a border direction 9", [](auto& b) { PolysOf(b)[0].neis[0] = 0x8009; }},
        {"area 32", [](auto& b) { PolysOf(b)[1].area = 32; }},
        {"a detail vertex run past the array", [&](auto& b) { detail(b)[0].vertCount = 2; }},
        {"a detail vertex base near 2^32", [&](auto& b) { detail(b)[1].vertBase = 0xFFFFFFFFu; }},
        {"a detail triangle run past the array", [&](auto& b) { detail(b)[1].triBase = 3; }},
        {"a detail triangle naming vertex 5 of 5", [&](auto& b) { tris(b)[0] = 5; }},
        {"a BV leaf naming polygon 2", [&](auto& b) { nodes(b)[1].i = 2; }},
        {"a BV skip past the end", [&](auto& b) { nodes(b)[0].i = -4; }},
        {"a BV skip of INT_MIN", [&](auto& b) { nodes(b)[0].i = std::numeric_limits<int32_t>::min(); }},
        {"NaN bounds", [](auto& b) { HeaderOf(b).bmin[1] = std::nanf(""); }},
        {"an unquantisable BV factor", [](auto& b) { HeaderOf(b).bvQuantFactor = 1e30f; }},
        {"one detail record short",
         [](auto& b) {
             // Counts still add up to the size: one detail record fewer, one detail triangle more.
             HeaderOf(b).detailMeshCount -= 1;
             HeaderOf(b).detailTriCount += 1;
             b.resize_initialized(b.size() - 12 + 8);
         }},
        {"a negative count", [](auto& b) { HeaderOf(b).detailVertCount = -1; }},
    };
    for (const BadBlobCase& c : cases) {
        MeshPtr mesh = MakeMesh();
        dynamic_array<uint8_t> blob = good;
        c.spoil(blob);
        PolyRef ref = 0;
        EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref), StatusFailure | StatusInvalidParam)
            << c.name;
        EXPECT_EQ(ref, 0u) << c.name;
        EXPECT_EQ(mesh->GetTilesInUse(), 0) << c.name;
        EXPECT_EQ(mesh->GetTileAt(1, 0, 0), nullptr) << c.name;
        dynamic_array<uint8_t> fine = good;
        EXPECT_EQ(mesh->AddTile(fine.data(), int32_t(fine.size()), 0, 1, nullptr), StatusSuccess) << c.name;
    }
}

TEST(TiledNavMesh, AddTileRefusesWhatItCannotReadAsAHeader)
{
    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> blob = SquareTile();
    EXPECT_EQ(mesh->AddTile(nullptr, 0, 0, 1, nullptr), StatusFailure | StatusInvalidParam);
    EXPECT_EQ(mesh->AddTile(blob.data(), 71, 0, 1, nullptr), StatusFailure | StatusInvalidParam);
    // The mesh reads the blob in place, so it must be aligned for its header.
    dynamic_array<uint8_t> shifted;
    shifted.resize_initialized(blob.size() + 1);
    std::memcpy(shifted.data() + 1, blob.data(), blob.size());
    EXPECT_EQ(mesh->AddTile(shifted.data() + 1, int32_t(blob.size()), 0, 1, nullptr),
              StatusFailure | StatusInvalidParam);
    // Without Init there is no hash to put a tile in.
    MeshPtr bare(CreateTiledNavMesh());
    EXPECT_EQ(bare->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr), StatusFailure | StatusInvalidParam);
}

// A blob of n triangles over three vertices, each with one detail triangle, every count consistent.
dynamic_array<uint8_t> TriangleFan(int32_t n)
{
    NavMeshTileHeader header{};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.polyCount = n;
    header.vertCount = 3;
    header.detailMeshCount = n;
    header.detailTriCount = n;
    header.bmax[0] = header.bmax[2] = 1.0f;
    dynamic_array<uint8_t> blob;
    blob.resize_initialized(size_t(NavMeshTileDataSize(header)));
    std::memcpy(blob.data(), &header, sizeof(header));
    const NavMeshTileSections at = GetNavMeshTileSections(blob.data());
    const float verts[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    std::memcpy(blob.data() + at.verts, verts, sizeof(verts));
    for (int32_t p = 0; p < n; ++p) {
        NavMeshPoly poly{};
        poly.verts[1] = 1;
        poly.verts[2] = 2;
        poly.vertCount = 3;
        std::memcpy(blob.data() + at.polys + size_t(p) * sizeof(poly), &poly, sizeof(poly));
        const PolyDetail detail{0, uint32_t(p), 0, 1};
        std::memcpy(blob.data() + at.detailMeshes + size_t(p) * sizeof(detail), &detail, sizeof(detail));
        const uint16_t tri[4] = {0, 1, 2, 0};
        std::memcpy(blob.data() + at.detailTris + size_t(p) * sizeof(tri), tri, sizeof(tri));
    }
    return blob;
}

TEST(TiledNavMesh, ATileHoldsAtMost65535Polygons)
{
    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> most = TriangleFan(65535);
    dynamic_array<uint8_t> tooMany = TriangleFan(65536);
    EXPECT_EQ(mesh->AddTile(tooMany.data(), int32_t(tooMany.size()), 0, 1, nullptr),
              StatusFailure | StatusInvalidParam);
    PolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(most.data(), int32_t(most.size()), 0, 1, &ref), StatusSuccess);
    EXPECT_TRUE(mesh->IsValidPolyRef(ref | 65534));
}

// Cells next to the ends of the int range wrap instead of overflowing.
TEST(TiledNavMesh, TilesAtTheEndsOfTheCoordinateRangeJoin)
{
    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> last = SquareTile();
    dynamic_array<uint8_t> first = SquareTile();
    HeaderOf(last).x = std::numeric_limits<int32_t>::max();
    HeaderOf(first).x = std::numeric_limits<int32_t>::min();
    HeaderOf(first).y = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(mesh->AddTile(last.data(), int32_t(last.size()), 0, 1, nullptr), StatusSuccess);
    EXPECT_EQ(mesh->AddTile(first.data(), int32_t(first.size()), 0, 1, nullptr), StatusSuccess);
    const NavMeshTile* found[2];
    EXPECT_EQ(mesh->GetNeighbourTilesAt(std::numeric_limits<int32_t>::max(), 0, 0, found, 2), 0);
    EXPECT_EQ(mesh->GetNeighbourTilesAt(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0,
                                        found, 2),
              1);
    RecordingVisitor visitor;
    EXPECT_EQ(mesh->QueryPolygons({0, 0, 0}, {1, 1, 1}, visitor), StatusSuccess);
    EXPECT_TRUE(visitor.batches.empty());
    EXPECT_TRUE(mesh->Validate());
}

TEST(TiledNavMesh, ReferencesCarrySlotSaltAndPolygon)
{
    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> blob = SquareTile();
    PolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref), StatusSuccess);
    EXPECT_EQ(ref, PolyRef(1) << 48) << "slot 0, salt 1, polygon 0";
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    EXPECT_EQ(mesh->GetTileAndPolyByRef(ref, &tile, &poly), StatusSuccess);
    EXPECT_EQ(poly, &tile->polys[0]);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(ref | 1, &tile, &poly), StatusFailure | StatusInvalidParam);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(0, &tile, &poly), 0x80000000u);
    EXPECT_EQ(mesh->RemoveTile(0, nullptr, nullptr), 0x80000008u);
    EXPECT_FALSE(mesh->IsValidPolyRef(0));

    // A connection reference succeeds with two null outputs and has no polygon geometry.
    tile = reinterpret_cast<const NavMeshTile*>(1);
    poly = reinterpret_cast<const NavMeshPoly*>(1);
    const PolyRef connection = EncodeOffMeshRef(1, 0);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(connection, &tile, &poly), StatusSuccess);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(poly, nullptr);
    EXPECT_EQ(mesh->GetPolyGeometry(connection, nullptr, nullptr, 4), 0);

    Vector3f verts[6];
    EXPECT_EQ(mesh->GetPolyGeometry(ref, verts, nullptr, 0), 4);
    EXPECT_EQ(verts[0], Vector3f(1, 0, 1));
    EXPECT_EQ(verts[2], Vector3f(3, 0, 3));

    uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(mesh->RemoveTile(ref, &data, &size), StatusSuccess);
    EXPECT_EQ(data, blob.data()) << "without TileFreeData the caller owns the bytes again";
    EXPECT_EQ(size, int32_t(blob.size()));
    EXPECT_FALSE(mesh->IsValidPolyRef(ref));
    EXPECT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), StatusFailure | StatusInvalidParam);
    EXPECT_EQ(mesh->GetTile(0)->salt, 2u);
    PolyRef again = 0;
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &again), StatusSuccess);
    EXPECT_EQ(again, PolyRef(2) << 48);
    EXPECT_FALSE(mesh->IsValidPolyRef(ref));
    EXPECT_TRUE(mesh->IsValidPolyRef(again));
}

TEST(TiledNavMesh, ASlotRemovedOften65535TimesWrapsItsSaltToOne)
{
    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> blob = SquareTile();
    PolyRef ref = 0;
    for (int round = 0; round < 65534; ++round) {
        ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref), StatusSuccess);
        ASSERT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), StatusSuccess);
    }
    EXPECT_EQ(mesh->GetTile(0)->salt, 65535u);
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref), StatusSuccess);
    ASSERT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), StatusSuccess);
    EXPECT_EQ(mesh->GetTile(0)->salt, 1u);
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref), StatusSuccess);
    EXPECT_EQ(DecodeSalt(ref), 1u);
    EXPECT_TRUE(mesh->IsValidPolyRef(ref));
}

TEST(TiledNavMesh, TileDataFreedByTheMeshWhenItOwnsIt)
{
    MeshPtr mesh = MakeMesh();
    const dynamic_array<uint8_t> blob = SquareTile();
    auto* owned = static_cast<uint8_t*>(NavAlloc(blob.size()));
    std::memcpy(owned, blob.data(), blob.size());
    PolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(owned, int32_t(blob.size()), TileFreeData, 1, &ref), StatusSuccess);
    uint8_t* data = owned;
    int32_t size = -1;
    ASSERT_EQ(mesh->RemoveTile(ref, &data, &size), StatusSuccess);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    // A second owned tile stays until the mesh goes (the leak check of the address flavour watches it).
    auto* kept = static_cast<uint8_t*>(NavAlloc(blob.size()));
    std::memcpy(kept, blob.data(), blob.size());
    ASSERT_EQ(mesh->AddTile(kept, int32_t(blob.size()), TileFreeData, 1, &ref), StatusSuccess);
}

struct TileLocCase
{
    Vector3f position;
    int32_t x, y;
};

TEST(TiledNavMesh, CalcTileLocFloorsAndClamps)
{
    NavMeshParams params = TestNavParams();
    params.tileSize = 1.0f;
    MeshPtr mesh = MakeMesh(params);
    const TileLocCase cases[] = {
        {{-0.5f, 0, -0.5f}, -1, -1},
        {{0.5f, 0, 2.5f}, 0, 2},
        {{1e30f, 0, -1e30f}, 16777216, -16777216},
        {{std::numeric_limits<float>::infinity(), 0, 0}, 16777216, 0},
        {{std::nanf(""), 0, 0}, -16777216, 0},
    };
    for (const TileLocCase& c : cases) {
        int32_t x = 0, y = 0;
        mesh->CalcTileLoc(c.position, x, y);
        EXPECT_EQ(x, c.x) << c.position.x;
        EXPECT_EQ(y, c.y) << c.position.z;
    }
}

TEST(TiledNavMesh, QueryPolygonsHandsOverBatchesOf32)
{
    for (bool bvTree : {false, true}) {
        MeshPtr mesh = MakeMesh();
        dynamic_array<uint8_t> blob = BakeTiles(SquareGrid(0, 0, 10, 7), bvTree)[0];
        ASSERT_EQ(HeaderOf(blob).polyCount, 70);
        ASSERT_EQ(HeaderOf(blob).bvNodeCount > 0, bvTree);
        ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr), StatusSuccess);
        RecordingVisitor all;
        EXPECT_EQ(mesh->QueryPolygons({5, 0, 3.5f}, {5, 1, 3.5f}, all), StatusSuccess);
        EXPECT_EQ(all.batches, (std::vector<int>{32, 32, 6})) << bvTree;
        RecordingVisitor none;
        EXPECT_EQ(mesh->QueryPolygons({50, 0, 50}, {1, 1, 1}, none), StatusSuccess);
        EXPECT_TRUE(none.batches.empty());
        RecordingVisitor above;
        EXPECT_EQ(mesh->QueryPolygons({5, 10, 3.5f}, {5, 1, 3.5f}, above), StatusSuccess);
        // The tree clamps the box into the tile's bounds first, so only the plain test sees it pass above.
        if (!bvTree) {
            EXPECT_TRUE(above.batches.empty()) << "too high above the floor";
        }
    }
}

// The quantised tree finds what the plain bounds test finds, and never less.
TEST(TiledNavMesh, BVTreeFindsEveryPolygonThePlainTestFinds)
{
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(0, 0, 9, 9, 1.1f);
    for (size_t p = 0; p < polygons.size(); ++p) {
        for (Vector3f& point : polygons[p].points)
            point.y = float(p % 5) * 0.3f;
    }
    MeshPtr plain = MakeMesh();
    MeshPtr tree = MakeMesh();
    dynamic_array<uint8_t> plainBlob = BakeTiles(polygons, false)[0];
    dynamic_array<uint8_t> treeBlob = BakeTiles(polygons, true)[0];
    ASSERT_EQ(plain->AddTile(plainBlob.data(), int32_t(plainBlob.size()), 0, 1, nullptr), StatusSuccess);
    ASSERT_EQ(tree->AddTile(treeBlob.data(), int32_t(treeBlob.size()), 0, 1, nullptr), StatusSuccess);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 11.0f), extent(0.0f, 1.5f);
    for (int round = 0; round < 500; ++round) {
        const Vector3f center(coordinate(random), coordinate(random) * 0.2f, coordinate(random));
        const Vector3f extents(extent(random), extent(random) * 0.2f, extent(random));
        RecordingVisitor byBounds, byTree;
        plain->QueryPolygons(center, extents, byBounds);
        tree->QueryPolygons(center, extents, byTree);
        for (PolyRef ref : byBounds.refsSeen)
            EXPECT_NE(std::find(byTree.refsSeen.begin(), byTree.refsSeen.end(), ref), byTree.refsSeen.end());
        // The tree's boxes are rounded outwards by at most a cell.
        EXPECT_LE(byTree.refsSeen.size(), byBounds.refsSeen.size() + 40);
    }
}

TEST(TiledNavMesh, TileBoundsWidenAndStayWide)
{
    MeshPtr mesh = MakeMesh();
    std::vector<dynamic_array<uint8_t>> blobs = BakeTiles({SquarePolygon(1, 1, 2, 2), SquarePolygon(31, -19, 32, -18)});
    std::vector<PolyRef> refs(2);
    for (size_t t = 0; t < blobs.size(); ++t)
        ASSERT_EQ(mesh->AddTile(blobs[t].data(), int32_t(blobs[t].size()), 0, 1, &refs[t]), StatusSuccess);
    int32_t minX, minY, maxX, maxY;
    mesh->GetTileBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, -2);
    EXPECT_EQ(maxX, 3);
    EXPECT_EQ(maxY, 0);
    ASSERT_EQ(mesh->RemoveTile(refs[1], nullptr, nullptr), StatusSuccess);
    mesh->GetTileBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(maxX, 3);
    RecordingVisitor visitor;
    EXPECT_EQ(mesh->QueryPolygons({31.5f, 0, -18.5f}, {1, 1, 1}, visitor), StatusSuccess);
    EXPECT_TRUE(visitor.batches.empty());
}

// Hooks that fail after a number of allocations.
int g_AllocationsLeft = 0;
void* FailingAlloc(size_t size)
{
    return g_AllocationsLeft-- > 0 ? GetDefaultNavMeshAllocHooks().alloc(size) : nullptr;
}
void* FailingRealloc(void* block, size_t size)
{
    return g_AllocationsLeft-- > 0 ? GetDefaultNavMeshAllocHooks().realloc(block, size) : nullptr;
}

TEST(TiledNavMesh, RunningOutOfMemoryChangesNothing)
{
    NavMeshAllocHooks hooks = GetDefaultNavMeshAllocHooks();
    hooks.alloc = &FailingAlloc;
    hooks.realloc = &FailingRealloc;
    dynamic_array<uint8_t> blob = SquareTile();
    for (int allowed = 0; allowed < 3; ++allowed) {
        MeshPtr mesh = MakeMesh();
        SetNavMeshAllocHooks(&hooks);
        g_AllocationsLeft = allowed;
        const NavStatus status = mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr);
        SetNavMeshAllocHooks(nullptr);
        if (allowed < 2) {
            EXPECT_EQ(status, StatusFailure | StatusOutOfMemory) << allowed;
            EXPECT_EQ(mesh->GetTilesInUse(), 0);
            EXPECT_EQ(mesh->GetTileAt(1, 0, 0), nullptr);
        } else {
            EXPECT_EQ(status, StatusSuccess);
        }
    }
    MeshPtr mesh(CreateTiledNavMesh());
    SetNavMeshAllocHooks(&hooks);
    g_AllocationsLeft = 0;
    EXPECT_EQ(mesh->Init(TestNavParams()), StatusFailure | StatusOutOfMemory);
    SetNavMeshAllocHooks(nullptr);
}

} // namespace tiled_nav_mesh_tests
