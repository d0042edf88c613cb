// Reads a mesh renderer or a mesh filter (the first two bytes choose) from arbitrary bytes in both byte orders,
// then runs what each does with what it read: the renderer takes a mesh of three sub-meshes and computes its
// bounds, its render node and its draws from the stored static-batch subsets; the filter hands its stored mesh
// reference on. No stored subset or reference may make either read outside the mesh or crash.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace {
void RegisterMeshRendererClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterMaterialClassCallbacks();
}

Mesh& GetFuzzMesh()
{
    static Mesh* mesh = [] {
        auto* made = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        made->GetSharedData().subMeshes.resize(3);
        return made;
    }();
    return *mesh;
}

void ExerciseRenderer(MeshRenderer& renderer)
{
    renderer.AwakeAfterLoad(kAwakeCreatedByCode);
    renderer.GetAdditionalVertexStreams();
    renderer.SetSharedMesh(PPtr<Mesh>(&GetFuzzMesh()));
    renderer.UpdateLocalAABB();
    IsFinite(renderer.m_LocalAABB);
    ShaderPassContext context;
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot) {
        const int subMesh = renderer.GetValidSubMesh(slot);
        if (subMesh >= GetFuzzMesh().GetSubMeshCount())
            __builtin_trap();
        renderer.Render(renderer.GetSubsetIndex(slot), nullptr, context);
    }
    RenderNodeQueue queue;
    if (renderer.AddAsRenderNode(queue, 0, 0, 0) != 0)
        __builtin_trap();
    queue.Cleanup();
    renderer.SetSharedMesh(PPtr<Mesh>());
    if (!renderer.GetSubsetIndices().empty())
        __builtin_trap();
}

void ExerciseFilter(MeshFilter& filter)
{
    filter.AwakeAfterLoad(kAwakeCreatedByCode);
    filter.AssignMeshToRenderer();
    filter.GetSharedMesh().GetInstanceID();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterMeshRendererClasses);
    FuzzInput input(data, size);
    if (input.TakeFlag())
        ReadObjectInBothByteOrders<MeshFilter>(MeshFilter::kClassID, input.Rest(), input.RestSize(), ExerciseFilter);
    else
        ReadObjectInBothByteOrders<MeshRenderer>(MeshRenderer::kClassID, input.Rest(), input.RestSize(),
                                                 ExerciseRenderer);
    return 0;
}
