#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

// The terrain classes and those a tree prefab is made of.
inline void RegisterTreeClasses()
{
    RegisterTerrainClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterLODGroupClassCallbacks();
    RegisterBillboardClassCallbacks();
}

// A single-mesh tree prefab named "Tree": a mesh of the bounds under one material without a shader (its prepared
// prototype is usable, with the warning that no billboard shader is named). The mesh and renderer classes must be
// registered.
inline GameObject* MakeSingleMeshTreePrefab(const AABB& bounds)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    mesh->SetBounds(bounds);
    auto* material =
        static_cast<Material*>(ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    GameObject* prefab = CreateGameObjectWithComponents("Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    static_cast<MeshFilter*>(prefab->FindComponentExactClass(MeshFilter::kClassID))
        ->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    auto* renderer = static_cast<Renderer*>(prefab->FindComponentDerivedFrom(Renderer::kClassID));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material->GetInstanceID()), 0);
    return prefab;
}
