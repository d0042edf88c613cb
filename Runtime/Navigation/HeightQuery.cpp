#include "Runtime/Navigation/HeightQuery.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kMinHalfExtent = 0.001f;
// A triangle clipped by four half-spaces keeps at most seven vertices.
constexpr int kMaxClipVerts = 7;

// Keeps the part of a convex polygon where n.x * x + n.z * z + d >= 0 (Sutherland-Hodgman).
int ClipPolygon(const Vector3f* in, int n, Vector3f* out, float nx, float nz, float d)
{
    float side[kMaxClipVerts];
    for (int k = 0; k < n; ++k)
        side[k] = nx * in[k].x + nz * in[k].z + d;
    int m = 0;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const bool inI = side[i] >= 0.0f;
        // A vertex on the plane is kept as it is; only a strict change of side adds a point, so a triangle that
        // only touches the column keeps just its two edge vertices.
        const bool crosses = (side[i] > 0.0f && side[j] < 0.0f) || (side[i] < 0.0f && side[j] > 0.0f);
        if (crosses && m < kMaxClipVerts) {
            const float t = side[j] / (side[j] - side[i]);
            out[m++] = in[j] + (in[i] - in[j]) * t;
        }
        if (inI && m < kMaxClipVerts)
            out[m++] = in[i];
    }
    return m;
}

bool BoxesOverlap(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
           amax.z >= bmin.z;
}

} // namespace

void HeightQuery::Init(float climbOffset, float halfExtent)
{
    m_ClimbOffset = climbOffset;
    m_HalfExtent = halfExtent > kMinHalfExtent ? halfExtent : kMinHalfExtent;
}

void HeightQuery::AddSurface(int surfaceID, const HeightMeshList* heightMeshes, const HeightmapList* heightmaps)
{
    const bool anyMesh = heightMeshes && !heightMeshes->empty();
    const bool anyMap = heightmaps && !heightmaps->empty();
    if (anyMesh || anyMap)
        m_Surfaces[surfaceID] = std::make_pair(heightMeshes, heightmaps);
}

void HeightQuery::RemoveSurface(int surfaceID)
{
    m_Surfaces.erase(surfaceID);
}

// Height meshes come from game data: a triangle with an index outside the vertices, a leaf reaching past the
// triangles and a skip past the nodes are left out here, so the walk never reads past an array.
float HeightQuery::SampleHeightMesh(const HeightMeshData& mesh, const Vector3f& point, float best) const
{
    const float h = m_HalfExtent;
    const int64_t vertexCount = int64_t(mesh.m_Vertices.size());
    const int64_t triangleCount = int64_t(mesh.m_Indices.size() / 3);
    auto testTriangle = [&](int64_t t) {
        const int32_t* idx = &mesh.m_Indices[size_t(t) * 3];
        if (idx[0] < 0 || idx[0] >= vertexCount || idx[1] < 0 || idx[1] >= vertexCount || idx[2] < 0 ||
            idx[2] >= vertexCount)
            return;
        Vector3f a[kMaxClipVerts] = {mesh.m_Vertices[size_t(idx[0])], mesh.m_Vertices[size_t(idx[1])],
                                     mesh.m_Vertices[size_t(idx[2])]};
        Vector3f b[kMaxClipVerts];
        // Every stage must leave more than two vertices; a degenerate remainder would grow again in the next.
        int n = ClipPolygon(a, 3, b, 1.0f, 0.0f, -(point.x - h));
        if (n <= 2)
            return;
        n = ClipPolygon(b, n, a, -1.0f, 0.0f, point.x + h);
        if (n <= 2)
            return;
        n = ClipPolygon(a, n, b, 0.0f, 1.0f, -(point.z - h));
        if (n <= 2)
            return;
        n = ClipPolygon(b, n, a, 0.0f, -1.0f, point.z + h);
        if (n <= 2)
            return;
        float top = a[0].y;
        for (int k = 1; k < n; ++k)
            top = a[k].y > top ? a[k].y : top;
        if (top > best && top < point.y)
            best = top;
    };
    const Vector3f boxMin(point.x - h, -std::numeric_limits<float>::infinity(), point.z - h);
    const Vector3f boxMax(point.x + h, point.y, point.z + h);
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    if (nodeCount == 0) {
        for (int64_t t = 0; t < triangleCount; ++t)
            testTriangle(t);
        return best;
    }
    int64_t index = 0;
    while (index < nodeCount) {
        const HeightMeshBVNode& node = mesh.m_Nodes[size_t(index)];
        const bool overlap = BoxesOverlap(boxMin, boxMax, node.min, node.max);
        const bool leaf = node.i >= 0;
        if (leaf && overlap) {
            const int64_t last = int64_t(node.i) + int64_t(node.n);
            for (int64_t t = node.i; t < last && t < triangleCount; ++t)
                testTriangle(t);
        }
        if (overlap || leaf)
            index++;
        else
            index += -int64_t(node.i);
    }
    return best;
}

bool HeightQuery::SampleHeightMeshes(const Vector3f& point, float& height) const
{
    const float none = -std::numeric_limits<float>::infinity();
    float best = none;
    const Vector3f boxMin(point.x - m_HalfExtent, none, point.z - m_HalfExtent);
    const Vector3f boxMax(point.x + m_HalfExtent, point.y, point.z + m_HalfExtent);
    for (const auto& surface : m_Surfaces) {
        if (!surface.second.first)
            continue;
        for (const HeightMeshData& mesh : *surface.second.first) {
            const Vector3f meshMin = mesh.m_Bounds.m_Center - mesh.m_Bounds.m_Extent;
            const Vector3f meshMax = mesh.m_Bounds.m_Center + mesh.m_Bounds.m_Extent;
            if (BoxesOverlap(boxMin, boxMax, meshMin, meshMax))
                best = SampleHeightMesh(mesh, point, best);
        }
    }
    height = best > none ? best : point.y;
    return best > none;
}

bool HeightQuery::SampleTerrain(const Vector3f& point, float& height) const
{
    height = point.y;
    TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    if (!terrain)
        return false;
    const float none = -std::numeric_limits<float>::infinity();
    float best = none;
    for (const auto& surface : m_Surfaces) {
        if (!surface.second.second)
            continue;
        for (const HeightmapData& heightmap : *surface.second.second) {
            // Found without loading: crowd jobs snap heights on worker threads.
            Object* data = FindObjectInInstanceIDMapThreadSafe(heightmap.terrainData.GetInstanceID());
            float sampled = 0.0f;
            if (data && terrain->SampleHeight(data, heightmap.position, point, sampled) && sampled > best &&
                sampled < point.y)
                best = sampled;
        }
    }
    if (best > none)
        height = best;
    return best > none;
}

bool HeightQuery::SnapHeight(Vector3f& position) const
{
    if (m_Surfaces.empty())
        return false;
    const Vector3f query(position.x, position.y + m_ClimbOffset, position.z);
    float meshHeight = 0.0f, terrainHeight = 0.0f;
    const bool onMesh = SampleHeightMeshes(query, meshHeight);
    const bool onTerrain = SampleTerrain(query, terrainHeight);
    if (onMesh && onTerrain)
        position.y = std::fabs(query.y - terrainHeight) <= std::fabs(query.y - meshHeight) ? terrainHeight : meshHeight;
    else if (onMesh)
        position.y = meshHeight;
    else if (onTerrain)
        position.y = terrainHeight;
    else
        return false;
    return true;
}
