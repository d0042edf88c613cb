#pragma once

#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>
#include <vector>

// Renderer tests with meshes: meshes with sub-mesh bounds, and game objects carrying a mesh filter and renderer.
class MeshRendererTest : public RendererTest
{
protected:
    // A mesh whose bounds and sub-mesh i's bounds are given; sub-mesh i draws triangle (0, 1, 2) shifted by i.
    Mesh* NewMesh(const AABB& bounds, const std::vector<AABB>& subMeshBounds = {AABB()})
    {
        Mesh* mesh = Produce<Mesh>();
        VertexData& data = mesh->GetVertexData();
        EXPECT_TRUE(data.Resize(8, 0x01, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
        MeshGeometryData& shared = mesh->GetSharedData();
        shared.subMeshes.clear();
        std::vector<uint16_t> indices;
        for (size_t i = 0; i < subMeshBounds.size(); ++i) {
            SubMesh subMesh;
            subMesh.firstByte = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
            subMesh.indexCount = 3;
            subMesh.vertexCount = 8;
            subMesh.localAABB = subMeshBounds[i];
            shared.subMeshes.push_back(subMesh);
            for (uint16_t corner = 0; corner < 3; ++corner)
                indices.push_back(static_cast<uint16_t>((corner + i) % 8));
        }
        shared.indexBuffer.resize_initialized(indices.size() * sizeof(uint16_t));
        if (!indices.empty())
            std::memcpy(shared.indexBuffer.data(), indices.data(), shared.indexBuffer.size());
        mesh->SetBounds(bounds);
        return mesh;
    }

    // Adds a component by class name the way scripts and scenes do (messages included).
    template <typename T> T* Add(GameObject* gameObject, const char* className)
    {
        return static_cast<T*>(AddComponentByName(*gameObject, className));
    }

    // A game object with a mesh filter holding the mesh, then a mesh renderer with the material count.
    MeshRenderer* CreateMeshObject(Mesh* mesh, int materialCount = 1, const char* name = "meshed")
    {
        GameObject* gameObject = CreateGameObject(name);
        MeshFilter* filter = Add<MeshFilter>(gameObject, "MeshFilter");
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(gameObject, "MeshRenderer");
        renderer->SetMaterialCount(materialCount);
        return renderer;
    }

    static AABB Box(float x, float y, float z, float extent)
    {
        return AABB(Vector3f(x, y, z), Vector3f(extent, extent, extent));
    }

    static AABB LocalBounds(MeshRenderer& renderer)
    {
        renderer.UpdateLocalAABB();
        return renderer.m_LocalAABB;
    }
};

// Renames a field of a generated tree, as data stored under an older field name carries it.
inline void RenameField(TypeTree& tree, const char* from, const char* to)
{
    for (TypeTreeNode& node : tree.Nodes()) {
        const char* name = tree.GetString(node.m_NameStrOffset);
        if (name && std::strcmp(name, from) == 0)
            node.m_NameStrOffset = tree.GetStringOffset(to);
    }
}

inline void ExpectSameBox(const AABB& actual, const AABB& expected)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(actual.m_Center[axis], expected.m_Center[axis]) << axis;
        EXPECT_FLOAT_EQ(actual.m_Extent[axis], expected.m_Extent[axis]) << axis;
    }
}
