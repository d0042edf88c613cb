// Reads a terrain component's stored form from arbitrary bytes in both byte orders and through its own layout
// stamped with every stored version. Each read terrain is bound to a written 65 x 65 hill, joins the terrain
// manager, is culled for a camera on the recording device and has every patch it submitted drawn: whatever the
// stored distances, errors, levels, lightmap indices and material type, every drawn patch's index list stays inside
// its 289 vertices and no patch renderer outlives the camera's list.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RegisterTerrainScene()
{
    RegisterMeshClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterTerrainClassCallbacks();
}

template <typename T> T* Make()
{
    auto* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    object->Reset();
    return object;
}

// The recording device, a camera above the hill's corner looking across it, the hill and the game object the read
// terrains are put on, made once.
struct TerrainStage
{
    RecordingGfxDevice device;
    Camera* camera = nullptr;
    TerrainData* hill = nullptr;
    GameObject* holder = nullptr;
};

TerrainStage& StartOnce()
{
    static TerrainStage* stage = [] {
        auto* made = new TerrainStage;
        made->device.logCalls = false;
        SetGfxDevice(&made->device);
        InitializeTerrainModule();
        GameObject* gameObject = Make<GameObject>();
        Transform* transform = Make<Transform>();
        made->camera = Make<Camera>();
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(made->camera);
        gameObject->Activate();
        transform->SetPosition(Vector3f(-5.0f, 6.0f, -5.0f));
        RenderTexture* target = Make<RenderTexture>();
        target->SetWidth(200);
        target->SetHeight(100);
        made->camera->SetTargetTexture(target);

        made->hill = Make<TerrainData>();
        Heightmap& heightmap = made->hill->GetHeightmap();
        heightmap.SetResolution(65);
        heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
        std::vector<float> heights(size_t(heightmap.GetWidth()) * size_t(heightmap.GetHeight()));
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = 0.5f + 0.5f * std::sin(float(i) * 0.37f);
        heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetHeight(), heights.data(), false);

        made->holder = Make<GameObject>();
        made->holder->AddComponentInternal(Make<Transform>());
        return made;
    }();
    return *stage;
}

// A patch's draw: its range inside the patch's vertices, its index buffer holding the range.
void CheckDraws(const RecordingGfxDevice& device)
{
    for (const RecordingGfxDevice::DrawRecord& draw : device.draws) {
        Check(draw.ranges.size() == 1 && draw.streams.size() == 1);
        Check(draw.ranges[0].vertexCount == 289);
        for (uint16_t index : device.DrawnIndices(draw))
            Check(index < 289);
    }
}

void CullAndDraw(Terrain& terrain, TerrainStage& stage)
{
    // The stored game object is not this one: the terrain sits on the stage's for the cull and leaves it after.
    terrain.SetGameObjectInternal(stage.holder);
    terrain.SetTerrainData(stage.hill);
    terrain.SetLightmapIndex(terrain.GetLightmapIndex(0), 0);
    terrain.SetDetailObjectDensity(terrain.GetDetailObjectDensity());
    terrain.AddToManager();
    TerrainManager& manager = *GetTerrainManager();
    manager.CullAllTerrains(*stage.camera, ~0u);
    IntermediateRendererList& list = stage.camera->GetIntermediateRenderers();
    stage.device.draws.clear();
    ShaderChannelMap channels;
    ShaderPassContext context;
    for (int i = 0; i < list.GetCount(); ++i)
        list.nodes[size_t(i)].source->Render(0, &channels, context);
    CheckDraws(stage.device);
    terrain.SampleHeight(Vector3f(1.0f, 0.0f, 1.0f));
    terrain.GetWorldBounds();
    list.Clear();
    Check(QuadTreeNodeRenderer::GetLiveCount() == 0);
    manager.ReleaseGpuBuffers();
    terrain.RemoveFromManager();
    Check(manager.GetActiveTerrains().empty());
    terrain.SetGameObjectInternal(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTerrainScene);
    TerrainStage& stage = StartOnce();
    const auto exercise = [&stage](Terrain& terrain) {
        DetachStoredComponent(terrain);
        CullAndDraw(terrain, stage);
    };
    ReadObjectInBothByteOrders<Terrain>(
        Terrain::kClassID, data, size, exercise, [&exercise](Terrain& terrain, const dynamic_array<uint8_t>& buffer) {
            ReadThroughEveryStoredVersion(terrain, buffer, Terrain::kLayoutVersion, exercise);
        });
    return 0;
}
