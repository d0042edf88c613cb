#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/Tests/Support/TerrainSceneFixture.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <string>

// Terrains with tree prefabs: a mesh with chosen bounds under a material whose shader may name a billboard shader.
class TreeTest : public TerrainSceneTest
{
protected:
    void RegisterExtraClasses() override
    {
        TerrainSceneTest::RegisterExtraClasses();
        RegisterRendererClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterLODGroupClassCallbacks();
        RegisterBillboardClassCallbacks();
    }
    void SetUp() override
    {
        TerrainSceneTest::SetUp();
        ShaderTag::Initialize();
        Material::InitializeClass();
    }
    void TearDown() override
    {
        Material::CleanupClass();
        TerrainSceneTest::TearDown();
    }

    static int Count(const std::string& text, const char* what)
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

    // A material on a shader of its own; the shader names itself as its billboard shader when asked.
    Material* MakeMaterial(bool billboardShader, const char* properties = "")
    {
        std::string text = "Shader \"Test/Tree\" { Properties { " + std::string(properties) +
                           " } SubShader { Pass { Program \"vp\" { SubProgram \"d3d11\" { \"v\" } } Program \"fp\" "
                           "{ SubProgram \"d3d11\" { \"f\" } } } }";
        if (billboardShader)
            text += " Dependency \"BillboardShader\" = \"Test/Tree\"";
        text += " }";
        return Material::CreateMaterialWithShaderText(text.c_str(), 0);
    }

    Mesh* MakeMesh(const AABB& bounds)
    {
        Mesh* mesh = Produce<Mesh>();
        mesh->SetBounds(bounds);
        return mesh;
    }

    // A game object with a mesh filter and a mesh renderer drawing the materials.
    GameObject* MakePrefab(const char* name, Mesh* mesh, std::initializer_list<Material*> materials)
    {
        GameObject* prefab = CreateGameObjectWithComponents(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        auto* filter = static_cast<MeshFilter*>(prefab->FindComponentExactClass(MeshFilter::kClassID));
        filter->SetSharedMesh(PPtr<Mesh>(mesh ? mesh->GetInstanceID() : 0));
        auto* renderer = static_cast<Renderer*>(prefab->FindComponentDerivedFrom(Renderer::kClassID));
        renderer->SetMaterialCount(int(materials.size()));
        int slot = 0;
        for (Material* material : materials)
            renderer->SetMaterial(PPtr<Material>(material ? material->GetInstanceID() : 0), slot++);
        return prefab;
    }

    GameObject* MakeTreePrefab(const AABB& bounds = AABB(Vector3f(0, 5, 0), Vector3f(2, 5, 3)))
    {
        return MakePrefab("Pine", MakeMesh(bounds), {MakeMaterial(true)});
    }

    static void SetPrototypes(TreeDatabase& trees, std::initializer_list<GameObject*> prefabs)
    {
        dynamic_array<TreePrototype> prototypes;
        for (GameObject* prefab : prefabs) {
            TreePrototype prototype;
            prototype.prefab = PPtr<GameObject>(prefab ? prefab->GetInstanceID() : 0);
            prototypes.push_back(prototype);
        }
        trees.SetTreePrototypes(prototypes);
    }

    static TreeInstance Tree(float x, float z, int prototype = 0, float width = 1.0f, float height = 1.0f)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = prototype;
        return tree;
    }
};
