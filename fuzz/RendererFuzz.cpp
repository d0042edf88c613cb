// Reads a renderer of a small test kind from arbitrary bytes in both byte orders, then runs what the renderer
// does with what it read: registration after loading, the scene node and its bounds, the subset lookups of every
// material slot, the sorting key, the render records a camera's loop makes of it and its render node. No stored
// count or index may make it read outside its arrays.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Renderers/Tests/Support/TestRendererKind.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace {
void RegisterTestRendererKind()
{
    RegisterRendererClassCallbacks();
    RegisterClassCallbacks(TestRendererKind::kClassID, &TestRendererKind::RegisterClass, nullptr, nullptr, nullptr);
    RegisterMaterialClassCallbacks();
    RegisterCameraClassCallbacks();
}

// One camera at the origin for every input: its loop turns the renderer into records.
RenderLoop& GetFuzzRenderLoop()
{
    static Camera* camera =
        static_cast<Camera*>(ProduceObject(Camera::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    static RenderLoop loop(*camera);
    return loop;
}

// The records of a culling result holding the renderer: at most one per material slot, each naming the renderer.
void BuildRenderRecords(TestRendererKind& renderer)
{
    CullResults results;
    VisibleObject visible;
    visible.worldAABB = renderer.GetWorldAABB();
    visible.worldMatrix = renderer.m_WorldMatrix;
    visible.localAABB = renderer.m_LocalAABB;
    visible.transformType = renderer.m_TransformType;
    visible.source = &renderer;
    results.visibleObjects.push_back(visible);
    RenderLoop& loop = GetFuzzRenderLoop();
    loop.BuildRenderObjectLists(results);
    const size_t records = loop.GetOpaqueObjects().size() + loop.GetTransparentObjects().size();
    if (records > static_cast<size_t>(renderer.GetMaterialCount()))
        __builtin_trap();
    for (auto* list : {&loop.GetOpaqueObjects(), &loop.GetTransparentObjects()})
        for (const RenderObjectData& data : *list)
            if (data.visibleNode != &results.visibleObjects[0] ||
                data.sourceMaterialIndex >= static_cast<uint32_t>(renderer.GetMaterialCount()))
                __builtin_trap();
    loop.SetCullResults(nullptr);
}

// The renderer's render node: one entry per slot, and nothing held after the clean-up.
void AddRenderNode(TestRendererKind& renderer)
{
    RenderNodeQueue queue;
    const int node = renderer.AddAsRenderNode(queue, -1, -1, ShaderTag::GetOrCreateID("RenderType"));
    if (node != 0 || queue.GetNode(node).materialCount != renderer.GetMaterialCount())
        __builtin_trap();
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        if (queue.GetSubsetIndex(queue.GetNode(node), slot) != renderer.GetSubsetIndex(slot))
            __builtin_trap();
    queue.Cleanup();
    if (queue.GetNodeCount() != 0)
        __builtin_trap();
}

void Exercise(TestRendererKind& renderer)
{
    renderer.AwakeAfterLoad(kAwakeCreatedByCode);
    renderer.CheckConsistency();
    Renderer::ProcessPendingRegistrations(true);
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot) {
        renderer.GetSubsetIndex(slot);
        renderer.GetMaterialInstanceID(slot);
    }
    renderer.GetSubsetIndex(renderer.GetMaterialCount());
    renderer.SetLightmapIndex(renderer.GetLightmapIndex(0), 0);
    renderer.SetLightmapIndex(renderer.GetLightmapIndex(1), 1);
    renderer.SetSortingOrder(static_cast<int16_t>(renderer.GetSortingOrder() + 1));
    if (renderer.m_SortingKey != MakeSortingKey(renderer.GetSortingLayerIndex(), renderer.GetSortingOrder()))
        __builtin_trap();
    renderer.SetTransformDirty();
    renderer.AddToScene();
    renderer.GetWorldAABB();
    IsFinite(renderer.m_WorldAABB);
    renderer.RemoveFromScene();
    BuildRenderRecords(renderer);
    AddRenderNode(renderer);
    renderer.SetMaterialCount(renderer.GetMaterialCount() + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterTestRendererKind);
    Material::InitializeClass();
    ReadObjectInBothByteOrders<TestRendererKind>(TestRendererKind::kClassID, data, size, Exercise);
    return 0;
}
