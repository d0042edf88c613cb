#pragma once

#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include <memory>
#include <random>
#include <vector>

// Takes the patch renderers a terrain renderer submits and deletes them when done.
class CollectingPatchSink : public TerrainPatchSink
{
public:
    ~CollectingPatchSink() override { Clear(); }
    void AddPatch(RenderNodeSource* renderer, int, const AABB&) override
    {
        patches.push_back(static_cast<QuadTreeNodeRenderer*>(renderer));
    }
    void Clear()
    {
        for (QuadTreeNodeRenderer* patch : patches)
            delete patch;
        patches.clear();
    }
    std::vector<QuadTreeNodeRenderer*> patches;
};

// Cameras on the recording device, the terrain classes, the terrain module and a clock the test advances.
class TerrainSceneTest : public CameraTest
{
protected:
    void RegisterExtraClasses() override
    {
        CameraTest::RegisterExtraClasses();
        RegisterMeshClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterTerrainClassCallbacks();
    }
    void SetUp() override
    {
        CameraTest::SetUp();
        InitializeFastPropertyNames();
        InitializeTerrainModule();
        SetTimeManagerView(&clock);
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        SetTimeManagerView(nullptr);
        CleanupTerrainModule();
        CleanupFastPropertyNames();
    }

    // A heightmap of the requested side (33, 65, 129...) over size x 8 x size; bumpy ones have random heights.
    TerrainData* MakeData(int resolution, float size, bool bumpy, unsigned seed = 1)
    {
        TerrainData* data = Produce<TerrainData>();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(resolution);
        heightmap.SetSize(Vector3f(size, 8.0f, size));
        if (bumpy) {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> height(0.0f, 1.0f);
            std::vector<float> heights(size_t(heightmap.GetWidth()) * size_t(heightmap.GetHeight()));
            for (float& h : heights)
                h = height(random);
            heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetHeight(), heights.data(), false);
        }
        return data;
    }

    Terrain* MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Terrain", "Transform", "Terrain", nullptr);
        gameObject->QueryTransform()->SetPosition(position);
        auto* terrain = static_cast<Terrain*>(gameObject->FindComponentExactClass(Terrain::kClassID));
        terrain->SetTerrainData(data);
        return terrain;
    }

    // The drawn patches of a renderer, as (x, z, level).
    static std::vector<const QuadTreeNode*> Drawn(const TerrainRenderer& renderer)
    {
        std::vector<const QuadTreeNode*> drawn;
        for (const QuadTreeNode& node : renderer.GetNodes())
            if (node.state == kQuadTreeNodeDrawn)
                drawn.push_back(&node);
        return drawn;
    }

    TestClock clock;
};
