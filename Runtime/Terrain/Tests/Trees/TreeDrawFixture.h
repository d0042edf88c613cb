#pragma once

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Tests/Trees/TreeFixture.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

// Tree renderers drawn for a camera: the billboard shader (or only "Diffuse") under its name, forests of chosen
// prototypes on a flat terrain, and readers of what a render wrote.
class TreeDrawTest : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        // The global pass context, made once per process.
        RunStartupCreateCallbacks();
        WindZoneList::Initialize();
    }
    void TearDown() override
    {
        m_Renderers.clear();
        SetColorSpaceSources(ColorSpaceSources());
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, nullptr);
        WindZoneList::Cleanup();
        TreeTest::TearDown();
    }

    Shader* MakeNamedShader(const char* name)
    {
        Shader* shader = Produce<Shader>();
        const std::string text = std::string("Shader \"") + name +
                                 "\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { Program "
                                 "\"vp\" { SubProgram \"d3d11\" { \"v\" } } Program \"fp\" { SubProgram \"d3d11\" { "
                                 "\"f\" } } } } }";
        shader->SetScript(text.data(), text.size());
        return shader;
    }

    void InstallShaders(bool billboardShader = true)
    {
        ScriptMapper* mapper = Produce<ScriptMapper>();
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, mapper);
        if (billboardShader)
            mapper->GetShaders().Add(MakeNamedShader("Hidden/TerrainEngine/BillboardTree")->GetInstanceID(),
                                     "Hidden/TerrainEngine/BillboardTree");
        mapper->GetShaders().Add(MakeNamedShader("Diffuse")->GetInstanceID(), "Diffuse");
        mapper->GetShaders().RebuildNameIndex();
    }

    // A prefab whose prepared billboard has the width and height (its visible height is the height).
    GameObject* MakeSizedPrefab(float width, float height)
    {
        return MakePrefab("Pine",
                          MakeMesh(AABB(Vector3f(0, height * 0.5f, 0), Vector3f(width / 1.9f, height * 0.5f, 0))),
                          {MakeMaterial(true)});
    }

    // A flat terrain of size x 8 x size at the origin with the prototypes and trees.
    TerrainData* MakeForest(float size, std::initializer_list<GameObject*> prefabs,
                            const std::vector<TreeInstance>& planted)
    {
        TerrainData* data = MakeData(33, size, false);
        TreeDatabase& trees = data->GetTreeDatabase();
        SetPrototypes(trees, prefabs);
        for (const TreeInstance& tree : planted)
            trees.m_TreeInstances.push_back(tree);
        return data;
    }

    TreeRenderer& MakeRenderer(TerrainData* data)
    {
        m_Renderers.push_back(std::make_unique<TreeRenderer>(data->GetTreeDatabase(), Vector3f(0, 0, 0)));
        return *m_Renderers.back();
    }

    // A camera at the position looking along +z (level), or turned by the Euler angles in degrees.
    Camera* MakeViewer(const Vector3f& position, const Vector3f& degrees = Vector3f(0, 0, 0))
    {
        Camera* camera = MakeCamera();
        Transform* transform = camera->GetGameObject().QueryTransform();
        transform->SetPosition(position);
        transform->SetRotation(EulerToQuaternion(degrees * (3.14159265f / 180.0f)));
        camera->SetFar(10000.0f);
        return camera;
    }

    static void Draw(TreeRenderer& renderer, Camera& camera, float treeDistance = 5000.0f,
                     float billboardDistance = 50.0f, float crossFade = 5.0f,
                     const dynamic_array<Light*>& lights = dynamic_array<Light*>())
    {
        renderer.Render(camera, lights, treeDistance, billboardDistance, crossFade, 50, 0);
    }

    // A float (in x) or vector of a tree's sheet, as scripts read it; NaN when the sheet lacks it.
    static Vector4f TreeValue(TreeRenderer& renderer, int instance, const char* name)
    {
        const ShaderPropertySheet* sheet = MeshTree(renderer, instance).GetPropertyBlock();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        if (!sheet)
            return Vector4f(nan, nan, nan, nan);
        if (const int at = sheet->FindProperty(FastPropertyName(name), kShaderPropFloat); at >= 0)
            return Vector4f(sheet->GetFloatAt(at), 0, 0, 0);
        if (const int at = sheet->FindProperty(FastPropertyName(name), kShaderPropVector); at >= 0)
            return sheet->GetVectorAt(at);
        return Vector4f(nan, nan, nan, nan);
    }

    static Matrix4x4f TreeMatrix(TreeRenderer& renderer, int instance, const char* name)
    {
        const ShaderPropertySheet* sheet = MeshTree(renderer, instance).GetPropertyBlock();
        const int at = sheet ? sheet->FindProperty(FastPropertyName(name), kShaderPropMatrix) : -1;
        return at >= 0 ? sheet->GetMatrixAt(at) : Matrix4x4f();
    }

    static TreeMeshRenderer& MeshTree(TreeRenderer& renderer, int instance)
    {
        const int record = renderer.GetFirstRecords()[size_t(instance)];
        return *static_cast<TreeMeshRenderer*>(renderer.GetMeshTreeRecords()[size_t(record)].source);
    }

    // The quads of a billboard mesh in index order.
    static std::vector<int> QuadOrder(const Mesh& mesh)
    {
        dynamic_array<int32_t> indices;
        mesh.GetIndices(indices, 0);
        std::vector<int> quads;
        for (size_t i = 0; i + 5 < indices.size(); i += 6)
            quads.push_back(indices[i] / 4);
        return quads;
    }

    // Planes that take in everything.
    static void OpenPlanes(Plane planes[6])
    {
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(Vector3f(0, 0, 0), 1.0f);
    }

    std::vector<std::unique_ptr<TreeRenderer>> m_Renderers;
};
