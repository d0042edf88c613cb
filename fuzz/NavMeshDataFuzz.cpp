// Reads baked navigation data from arbitrary bytes in both byte orders and hands every tile to a fresh mesh, as the
// navigation manager does: each blob is added in place, the mesh is asked for the polygons over each added tile's
// bounds, an off-mesh connection is added over the first tile and removed again, and the tiles are removed. Whatever
// the bytes, the mesh's links and chains hold together after every step and no tile is left behind. While the
// connection stands, the queries run over the mesh between points taken from the tiles' bounds (nearest polygon, a
// sliced search on a small budget, the corner path, a ray cast, a move along the surface, the neighbourhood and the
// distance to the wall), and the height query snaps points over the data's height meshes. Then a navigation manager
// loads the data as the scene's would, samples a point, calculates a path with its corners, places two agents and
// sends one across the mesh for ten crowd updates, casts a ray, finds the closest edge, triangulates the mesh and
// unloads it again, leaving no mesh behind.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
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

// Every query between two points of the mesh; each answers within its own bounds whatever the tiles say.
void RunQueries(NavMeshQuery& query, const Vector3f& a, const Vector3f& b)
{
    QueryFilter filter;
    const Vector3f extents(2.0f, 4.0f, 2.0f);
    PolyRef startRef = 0, endRef = 0;
    Vector3f start, end;
    query.FindNearestPoly(a, extents, filter, &startRef, &start);
    query.FindNearestPoly(b, extents, filter, &endRef, &end);
    if (startRef == 0)
        return;
    constexpr int kMaxPath = 32;
    PolyRef path[kMaxPath];
    int count = 0;
    if (endRef != 0) {
        NavStatus status = query.InitSlicedFindPath(startRef, endRef, start, end, &filter);
        for (int call = 0; call < 64 && (status & StatusInProgress) != 0; ++call)
            status = query.UpdateSlicedFindPath(8, nullptr);
        int found = 0;
        if (NavStatusSucceeded(query.FinalizeSlicedFindPath(&found)) &&
            NavStatusSucceeded(query.GetPath(path, &count, kMaxPath))) {
            Check(count >= 1 && count <= kMaxPath);
            Vector3f corners[8];
            uint8_t flags[8];
            PolyRef refs[8];
            int corner = 0;
            query.FindStraightPath(start, end, path, count, corners, flags, refs, &corner, 8);
            Check(corner >= 0 && corner <= 8);
        }
    }
    RaycastHit hit;
    query.Raycast(startRef, start, end, filter, &hit, path, &count, kMaxPath);
    Check(count >= 0 && count <= kMaxPath);
    Vector3f moved;
    query.MoveAlongSurface(startRef, start, end, filter, &moved, path, &count, kMaxPath);
    Check(count >= 0 && count <= kMaxPath);
    query.FindLocalNeighbourhood(startRef, start, 5.0f, filter, path, nullptr, &count, kMaxPath);
    Check(count >= 0 && count <= kMaxPath);
    float distance = 0.0f;
    Vector3f hitPos, normal;
    query.FindDistanceToWall(startRef, start, filter, &distance, &hitPos, &normal, nullptr);
    Vector3f segments[12];
    query.GetPolyWallSegments(startRef, filter, segments, path, &count, 6);
    Check(count >= 0 && count <= 6);
}

void SnapOverHeightMeshes(NavMeshData& data, const Vector3f& a, const Vector3f& b)
{
    HeightQuery heights;
    heights.Init(data.GetNavMeshParams().walkableClimb * 1.05f, data.GetNavMeshParams().cellSize);
    heights.AddSurface(1, &data.GetHeightMeshes(), &data.GetHeightmaps());
    Vector3f points[3] = {a, b, (a + b) * 0.5f};
    for (Vector3f& point : points)
        heights.SnapHeight(point);
}

// Two agents, one sent from the first point to the second; every walk stays within its buffers.
void StepCrowd(CrowdManager& crowd, const Vector3f& from, const Vector3f& to)
{
    CrowdAgentParams params;
    params.radius = 0.4f;
    params.height = 2.0f;
    params.maxSpeed = 3.5f;
    params.maxAcceleration = 8.0f;
    params.updateFlags = CrowdAgentParams::kObstacleAvoidance | CrowdAgentParams::kAutoBraking |
                         CrowdAgentParams::kAutoRepath | CrowdAgentParams::kAutoTraverseOffMeshLink;
    params.obstacleAvoidanceType = 4;
    int walker = -1, bystander = -1;
    crowd.AddAgent(from, params, &walker);
    crowd.AddAgent(to, params, &bystander);
    if (walker >= 0)
        crowd.RequestMoveTarget(walker, to);
    for (int update = 0; update < 10; ++update) {
        crowd.Update(0.1f);
        for (int handle : {walker, bystander}) {
            if (handle < 0)
                continue;
            const CrowdAgent& agent = crowd.GetAgent(handle);
            Check(agent.ncorners >= 0 && agent.ncorners <= CrowdAgent::kMaxCorners);
            Check(agent.neighbourCount >= 0 && agent.neighbourCount <= CrowdAgent::kMaxNeighbours);
            Check(agent.corridor.GetPathCount() <= agent.corridor.GetMaxPath());
            Check(agent.boundary.GetSegmentCount() <= LocalBoundary::kMaxSegments);
        }
    }
    for (int handle : {walker, bystander})
        if (handle >= 0)
            crowd.RemoveAgent(handle);
}

// The ray, the closest edge and the triangulation over whatever loaded.
void RunSurfaceQueries(const NavMeshManager& manager, const Vector3f& from, const Vector3f& to)
{
    QueryFilter filter;
    NavSurfaceHit hit;
    Check(manager.Raycast(hit, from, to, filter) == (hit.hit == 1));
    if (manager.FindClosestEdge(hit, from, filter))
        Check(hit.hit == 1 && !(hit.distance < 0.0f));
    NavMeshTriangulation triangulation;
    manager.Triangulate(triangulation);
    Check(triangulation.indices.size() == 3 * triangulation.areas.size());
    for (int32_t index : triangulation.indices)
        Check(index >= 0 && size_t(index) < triangulation.vertices.size());
}

void ExerciseManager(NavMeshData& data)
{
    NavMeshManager manager;
    const int32_t surface = manager.LoadData(data);
    Check((surface != 0) == (manager.GetMesh() != nullptr));
    if (surface != 0) {
        const TiledNavMesh& mesh = *manager.GetMesh();
        Check(mesh.Validate());
        Vector3f ends[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 1)};
        int found = 0;
        for (int index = 0; index < mesh.GetTileCapacity() && found < 2; ++index)
            if (const NavMeshTileHeader* header = mesh.GetTile(index)->header)
                ends[found++] = Vector3f(header->bmin[0], header->bmin[1], header->bmin[2]);
        QueryFilter filter;
        NavSurfaceHit hit;
        manager.SamplePosition(hit, ends[0], filter, 2.0f);
        Check(hit.hit == 0 || hit.distance <= 2.0f);
        NavMeshPathRecord* path = NavMeshPathRecord::Create();
        const int count = manager.CalculatePolygonPath(*path, ends[0], ends[1], filter);
        Check(count == int(path->polygons.size()) || count == 0);
        Vector3f corners[8];
        Check(manager.CalculatePathCorners(corners, 8, *path) <= 8);
        NavMeshPathRecord::Destroy(path);
        if (CrowdManager* crowd = manager.GetCrowd())
            StepCrowd(*crowd, ends[0], ends[1]);
        RunSurfaceQueries(manager, ends[0], ends[1]);
    }
    manager.UnloadData(data);
    Check(manager.GetMesh() == nullptr && manager.GetSurfaceCount() == 0);
}

void Exercise(NavMeshData& data)
{
    ExerciseManager(data);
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
        if (NavMeshQuery* query = CreateNavMeshQuery(mesh, 64)) {
            RunQueries(*query, params.startPos, params.endPos);
            DestroyNavMeshQuery(query);
        }
        SnapOverHeightMeshes(data, params.startPos, params.endPos);
        Check(mesh->RemoveOffMeshConnection(connection) == StatusSuccess);
    }
    for (PolyRef ref : added) {
        Check(mesh->RemoveTile(ref, nullptr, nullptr) == StatusSuccess);
        Check(mesh->Validate());
    }
    Check(mesh->GetTilesInUse() == 0);
    DestroyTiledNavMesh(mesh);
    if (!data.GetHeightMeshes().empty()) {
        const AABB& bounds = data.GetHeightMeshes()[0].m_Bounds;
        SnapOverHeightMeshes(data, bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterNavigationClassCallbacks);
    ReadObjectInBothByteOrders<NavMeshData>(NavMeshData::kClassID, data, size, Exercise);
    return 0;
}
