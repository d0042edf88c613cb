// Reads a renderer of a small test kind from arbitrary bytes in both byte orders, then runs what the renderer
// does with what it read: registration after loading, the scene node and its bounds, the subset lookups of every
// material slot and the sorting key. No stored count or index may make it read outside its arrays.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Renderers/Tests/Support/TestRendererKind.h"

namespace {
void RegisterTestRendererKind()
{
    RegisterRendererClassCallbacks();
    RegisterClassCallbacks(TestRendererKind::kClassID, &TestRendererKind::RegisterClass, nullptr, nullptr, nullptr);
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
    renderer.SetMaterialCount(renderer.GetMaterialCount() + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterTestRendererKind);
    ReadObjectInBothByteOrders<TestRendererKind>(TestRendererKind::kClassID, data, size, Exercise);
    return 0;
}
