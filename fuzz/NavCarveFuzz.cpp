// Carves the tiles of baked navigation data, read from arbitrary bytes in both byte orders, with two shapes taken
// from the front of the input: a box, a capsule or a kind that cuts nothing, anywhere over the tile (or at a
// coordinate that is no number), of any size and turned about all three axes. Whatever the bytes, a carved tile is
// one the mesh accepts and that validates once added, carving the shapes in the other order gives the same bytes,
// and a tile that cannot be carved says so without data.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A shape as fractions of the tile it is placed over.
struct ShapeParams
{
    int32_t kind;
    float at[3];
    float extents[3];
    float angles[3];
    bool noNumber;
};

ShapeParams TakeShape(FuzzInput& input)
{
    ShapeParams shape;
    shape.kind = int32_t(input.TakeSize(2));
    for (float& f : shape.at)
        f = float(input.TakeSize(1400)) / 1000.0f - 0.2f;
    for (float& e : shape.extents)
        e = float(input.TakeSize(1000)) / 100.0f;
    for (float& a : shape.angles)
        a = float(input.TakeSize(359)) * 0.017453292f;
    shape.noNumber = input.TakeSize(15) == 15;
    return shape;
}

Vector3f Rotate(const Vector3f& v, const float angles[3])
{
    // About x, then y, then z.
    const float cx = std::cos(angles[0]), sx = std::sin(angles[0]);
    const float cy = std::cos(angles[1]), sy = std::sin(angles[1]);
    const float cz = std::cos(angles[2]), sz = std::sin(angles[2]);
    Vector3f r(v.x, v.y * cx - v.z * sx, v.y * sx + v.z * cx);
    r = Vector3f(r.x * cy + r.z * sy, r.y, -r.x * sy + r.z * cy);
    return Vector3f(r.x * cz - r.y * sz, r.x * sz + r.y * cz, r.z);
}

CarveShape PlaceShape(const ShapeParams& params, const NavMeshTileHeader& header)
{
    CarveShape shape{};
    shape.kind = params.kind;
    for (int axis = 0; axis < 3; ++axis)
        (&shape.center.x)[axis] = header.bmin[axis] + (header.bmax[axis] - header.bmin[axis] + 1.0f) * params.at[axis];
    if (params.noNumber)
        shape.center.y = std::numeric_limits<float>::quiet_NaN();
    shape.extents = Vector3f(params.extents[0], params.extents[1], params.extents[2]);
    shape.xAxis = Rotate(Vector3f(1, 0, 0), params.angles);
    shape.yAxis = Rotate(Vector3f(0, 1, 0), params.angles);
    shape.zAxis = Rotate(Vector3f(0, 0, 1), params.angles);
    const Vector3f half(std::fabs(shape.xAxis.x) * shape.extents.x + std::fabs(shape.yAxis.x) * shape.extents.y +
                            std::fabs(shape.zAxis.x) * shape.extents.z,
                        std::fabs(shape.xAxis.y) * shape.extents.x + std::fabs(shape.yAxis.y) * shape.extents.y +
                            std::fabs(shape.zAxis.y) * shape.extents.z,
                        std::fabs(shape.xAxis.z) * shape.extents.x + std::fabs(shape.yAxis.z) * shape.extents.y +
                            std::fabs(shape.zAxis.z) * shape.extents.z);
    shape.bounds = MinMaxBounds(shape.center - half, shape.center + half);
    return shape;
}

ShapeParams g_Shapes[2];

void CarveEveryTile(NavMeshData& data)
{
    const NavMeshParams& params = data.GetNavMeshParams();
    TiledNavMesh* mesh = CreateTiledNavMesh();
    const bool meshReady = mesh && mesh->Init(params) == StatusSuccess;
    for (NavMeshTileData& tile : data.GetNavMeshTiles()) {
        const dynamic_array<uint8_t>& baked = tile.m_MeshData;
        if (baked.size() < sizeof(NavMeshTileHeader) || baked.size() > size_t(INT32_MAX))
            continue;
        NavMeshTileHeader header;
        std::memcpy(&header, baked.data(), sizeof(header));
        CarveShape shapes[2] = {PlaceShape(g_Shapes[0], header), PlaceShape(g_Shapes[1], header)};
        CarveShape reversed[2] = {shapes[1], shapes[0]};
        SortCarveShapes(shapes, 2);
        SortCarveShapes(reversed, 2);
        CarveTileResult first{}, second{};
        const int32_t status = CarveTile(first, baked.data(), int32_t(baked.size()), 2, shapes, params.walkableHeight,
                                         params.walkableRadius, params.tileSize);
        const int32_t again = CarveTile(second, baked.data(), int32_t(baked.size()), 2, reversed, params.walkableHeight,
                                        params.walkableRadius, params.tileSize);
        Check(status >= kCarveTileCarved && status <= kCarveTileFailed && status == again);
        Check((first.data != nullptr) == (first.dataSize > 0) && (first.data == nullptr || status == kCarveTileCarved));
        Check(first.dataSize == second.dataSize);
        if (first.data)
            Check(std::memcmp(first.data, second.data, size_t(first.dataSize)) == 0);
        if (second.data)
            NavFree(second.data);
        if (!first.data)
            continue;
        Check(ValidateNavMeshTileData(first.data, first.dataSize));
        PolyRef ref = 0;
        if (meshReady && mesh->AddTile(first.data, first.dataSize, TileFreeData, 1, &ref) == StatusSuccess) {
            Check(mesh->Validate());
            Check(mesh->RemoveTile(ref, nullptr, nullptr) == StatusSuccess);
        } else {
            NavFree(first.data);
        }
    }
    if (mesh)
        DestroyTiledNavMesh(mesh);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterNavigationClassCallbacks);
    FuzzInput input(data, size);
    g_Shapes[0] = TakeShape(input);
    g_Shapes[1] = TakeShape(input);
    ReadObjectInBothByteOrders<NavMeshData>(NavMeshData::kClassID, input.Rest(), input.RestSize(), CarveEveryTile);
    return 0;
}
