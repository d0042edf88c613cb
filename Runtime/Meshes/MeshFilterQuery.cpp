#include "Runtime/Meshes/MeshFilterQuery.h"

namespace {
MeshFilterMeshQuery g_MeshFilterMeshQuery = nullptr;
} // namespace

void SetMeshFilterMeshQuery(MeshFilterMeshQuery query)
{
    g_MeshFilterMeshQuery = query;
}

PPtr<Mesh> GetMeshFilterMesh(const Component& filter)
{
    return g_MeshFilterMeshQuery ? g_MeshFilterMeshQuery(filter) : PPtr<Mesh>();
}
