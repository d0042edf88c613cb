#pragma once

// The mesh a mesh filter names, for areas below the renderers (a mesh collider's reset takes it): the renderers
// install the query when their filter class is initialised.
#include "Runtime/Objects/PPtr.h"

class Component;
class Mesh;

using MeshFilterMeshQuery = PPtr<Mesh> (*)(const Component& filter);

void SetMeshFilterMeshQuery(MeshFilterMeshQuery query);
// The filter's mesh reference; empty before the renderers installed the query.
PPtr<Mesh> GetMeshFilterMesh(const Component& filter);
