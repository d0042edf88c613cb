// Reads baked navigation data from arbitrary bytes in both byte orders and hands every tile to a fresh mesh, as the
// navigation manager does: each blob is added in place, the mesh is asked for the polygons over each added tile's
// bounds, an off-mesh connection is added over the first tile and removed again, and the tiles are removed. Whatever
// the bytes, the mesh's links and chains hold together after every step and no tile is left behind.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class CountingVisitor : public PolyQueryVisitor
{
public:
    void Process(const NavMeshTile* tile, const NavMeshPoly* const* polys, const PolyRef* refs, int count) override
    {
        Check(count > 0 && count <= kBatch);
        for (int n = 0; n < count; ++n) {
            Check(polys[n] == &tile->polys[DecodePolyIndex(refs[n])]);
            found += 1;
        }
    }
    int found = 0;
};

void Exercise(NavMeshData& data)
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    if (!mesh)
        return;
    if (mesh->Init(data.GetNavMeshParams()) != StatusSuccess) {
        DestroyTiledNavMesh(mesh);
        return;
    }
    std::vector<PolyRef> added;
    for (NavMeshTileData& tile : data.GetNavMeshTiles()) {
        dynamic_array<uint8_t>& bytes = tile.m_MeshData;
        if (bytes.empty() || bytes.size() > size_t(INT32_MAX))
            continue;
        PolyRef ref = 0;
        if (mesh->AddTile(bytes.data(), int32_t(bytes.size()), 0, 1, &ref) == StatusSuccess)
            added.push_back(ref);
        Check(mesh->Validate());
    }
    for (PolyRef ref : added) {
        const NavMeshTileHeader& header = *mesh->GetTileByRef(ref)->header;
        const Vector3f bmin(header.bmin[0], header.bmin[1], header.bmin[2]);
        const Vector3f bmax(header.bmax[0], header.bmax[1], header.bmax[2]);
        CountingVisitor visitor;
        Check(mesh->QueryPolygons((bmin + bmax) * 0.5f, (bmax - bmin) * 0.5f, visitor) == StatusSuccess);
    }
    if (!added.empty()) {
        const NavMeshTileHeader& header = *mesh->GetTileByRef(added[0])->header;
        OffMeshConnectionParams params;
        params.startPos = Vector3f(header.bmin[0], header.bmin[1], header.bmin[2]);
        params.endPos = Vector3f(header.bmax[0], header.bmax[1], header.bmax[2]);
        params.bidirectional = 1;
        const PolyRef connection = mesh->AddOffMeshConnection(params);
        Check(connection != 0 && mesh->IsValidPolyRef(connection));
        Check(mesh->Validate());
        Check(mesh->RemoveOffMeshConnection(connection) == StatusSuccess);
    }
    for (PolyRef ref : added) {
        Check(mesh->RemoveTile(ref, nullptr, nullptr) == StatusSuccess);
        Check(mesh->Validate());
    }
    Check(mesh->GetTilesInUse() == 0);
    DestroyTiledNavMesh(mesh);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterNavigationClassCallbacks);
    ReadObjectInBothByteOrders<NavMeshData>(NavMeshData::kClassID, data, size, Exercise);
    return 0;
}
