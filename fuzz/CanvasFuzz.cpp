// Reads a Canvas, CanvasGroup or CanvasRenderer (chosen by the first input byte) from arbitrary bytes in both byte
// orders, repairs it as the loader does and copies it onto the same component in a small live hierarchy: a root
// canvas with a group, a nested canvas with a renderer, and a leaf renderer with a pop instruction. Then the
// element lists are rebuilt and synced: every element index and depth stays inside the lists, alphas stay within
// 0..1, and the root list holds each canvas at most once. A first byte of 0xF0 or more reads a Mesh instead, hands it
// to both renderers and batches the canvases on the recording device: every sub-batch's range stays inside the
// canvas buffers and every index written stays inside its sub-batch.
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingDeviceFuzzSupport.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

GameObject* g_Top = nullptr;
GameObject* g_Nested = nullptr;
GameObject* g_Leaf = nullptr;

void StartHierarchyOnce()
{
    if (g_Top)
        return;
    Canvas::InitializeClass();
    g_Top = CreateGameObjectWithComponents("Top", "RectTransform", "Canvas", "CanvasGroup", nullptr);
    g_Nested =
        CreateGameObjectWithComponents("Nested", "RectTransform", "Canvas", "CanvasGroup", "CanvasRenderer", nullptr);
    g_Leaf = CreateGameObjectWithComponents("Leaf", "RectTransform", "CanvasRenderer", nullptr);
    g_Nested->QueryTransform()->SetParent(g_Top->QueryTransform());
    g_Leaf->QueryTransform()->SetParent(g_Nested->QueryTransform());
    // The parents were set without message handlers: the canvases and renderers look again.
    for (GameObject* gameObject : {g_Top, g_Nested})
        static_cast<Canvas*>(gameObject->FindComponentExactClass(Canvas::kClassID))->FindParentCanvas();
    for (GameObject* gameObject : {g_Nested, g_Leaf})
        static_cast<CanvasRenderer*>(gameObject->FindComponentExactClass(CanvasRenderer::kClassID))->FindCanvas();
    auto* leaf = static_cast<CanvasRenderer*>(g_Leaf->FindComponentExactClass(CanvasRenderer::kClassID));
    leaf->SetHasPopInstruction(true);
    leaf->SetMaterialCount(2);
}

template <typename T> T& Live(GameObject& gameObject)
{
    return *static_cast<T*>(gameObject.FindComponentExactClass(T::kClassID));
}

void CheckElements(Canvas& canvas)
{
    CanvasRenderData& data = canvas.GetRenderData();
    for (CanvasRendererHandle* handle : data.elementPointers) {
        if (!handle)
            continue;
        Check(handle->renderData == &data);
        Check(handle->elementIndex >= 0 && size_t(handle->elementIndex) < data.elements.size());
        Check(handle->absoluteDepth >= -1 && handle->absoluteDepth < 64);
    }
    for (const CanvasRenderElement& element : data.elements) {
        Check(element.materialCount >= 0 && element.materialCount <= kMaxCanvasSubMeshes);
        Check(!(element.inheritedAlpha < 0) && !(element.inheritedAlpha > 1));
    }
    Check(data.vertexTotal >= 0 && data.indexTotal >= 0);
}

void RebuildAndCheck()
{
    for (GameObject* gameObject : {g_Nested, g_Top}) {
        Canvas& canvas = Live<Canvas>(*gameObject);
        canvas.RebuildRenderData();
        for (GameObject* rendererObject : {g_Nested, g_Leaf})
            Live<CanvasRenderer>(*rendererObject).MarkDirty(kRendererGroupAlphaChange);
        CanvasManager::SyncDirtyRenderers(canvas);
        CheckElements(canvas);
        const float alpha = canvas.GetInheritedAlpha();
        Check(!(alpha < 0) && !(alpha > 1));
    }
    const dynamic_array<Canvas*>& roots = GetCanvasManager()->GetRootCanvases();
    for (size_t i = 0; i < roots.size(); ++i)
        for (size_t j = i + 1; j < roots.size(); ++j)
            Check(roots[i] != roots[j]);
    GetCanvasManager()->SortRootCanvases();
}

void ExerciseCanvas(Canvas& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    Check(stored.GetScaleFactor() >= 0.001f);
    stored.GetSortingGridNormalizedSize();
    stored.GetPixelRect();
    Canvas& live = Live<Canvas>(*g_Nested);
    CopySerialized(stored, live);
    live.SetOverrideSorting(!live.GetOverrideSorting());
    live.UpdateCanvasRectTransform(true);
    Live<Canvas>(*g_Top).UpdateCanvasRectTransform(true);
    RebuildAndCheck();
    live.SetOverrideSorting(false);
}

void ExerciseGroup(CanvasGroup& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    Check(stored.GetAlpha() >= 0 && stored.GetAlpha() <= 1);
    CopySerialized(stored, Live<CanvasGroup>(*g_Nested));
    Live<CanvasGroup>(*g_Nested).CheckConsistency();
    RebuildAndCheck();
}

Material& MaterialOnce()
{
    static Material* material =
        static_cast<Material*>(ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    return *material;
}

void CheckBatches(Canvas& canvas)
{
    canvas.CompleteBatchJobs();
    const CanvasBatchData& data = canvas.GetBatchData();
    const auto* vertexBuffer = static_cast<const RecordingGfxBuffer*>(data.vertexBuffer);
    const auto* indexBuffer = static_cast<const RecordingGfxBuffer*>(data.indexBuffer);
    Check(data.usedSubBatches >= 0 && size_t(data.usedSubBatches) <= data.subBatches.size());
    if (data.usedSubBatches == 0)
        return;
    Check(vertexBuffer && indexBuffer);
    const uint64_t vertices = vertexBuffer->bytes.size() / 60;
    const uint64_t indices = indexBuffer->bytes.size() / 2;
    for (int s = 0; s < data.usedSubBatches; ++s) {
        const DrawBufferRange& range = data.subBatches[size_t(s)].range;
        Check(range.vertexCount <= kMaxCanvasSubBatchVertices);
        // Buffers are sized for everything the meshes can supply.
        Check(uint64_t(range.baseVertex) + range.vertexCount <= vertices);
        Check(uint64_t(range.firstIndexByte) / 2 + range.indexCount <= indices);
        const uint16_t* written = reinterpret_cast<const uint16_t*>(indexBuffer->bytes.data()) + range.firstIndexByte / 2;
        for (uint32_t i = 0; i < range.indexCount; ++i)
            Check(written[i] < range.vertexCount);
    }
}

void ExerciseMeshBatch(Mesh& mesh)
{
    QuietRecordingDeviceOnce();
    for (GameObject* rendererObject : {g_Nested, g_Leaf}) {
        CanvasRenderer& renderer = Live<CanvasRenderer>(*rendererObject);
        renderer.SetMaterial(&MaterialOnce(), 0);
        renderer.SetMaterial(&MaterialOnce(), 1);
        renderer.SetMesh(&mesh);
    }
    Canvas& top = Live<Canvas>(*g_Top);
    top.UpdateBatches(true);
    CheckBatches(top);
    CheckBatches(Live<Canvas>(*g_Nested));
    for (GameObject* rendererObject : {g_Nested, g_Leaf})
        Live<CanvasRenderer>(*rendererObject).SetMesh(nullptr);
    top.UpdateBatches(true);
    top.CompleteBatchJobs();
    Live<Canvas>(*g_Nested).CompleteBatchJobs();
}

void ExerciseRenderer(CanvasRenderer& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    CopySerialized(stored, Live<CanvasRenderer>(*g_Leaf));
    RebuildAndCheck();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterMeshClassCallbacks, RegisterShaderClassCallbacks, RegisterMaterialClassCallbacks,
                         RegisterUIClasses);
    StartHierarchyOnce();
    if (size < 1)
        return 0;
    if (data[0] >= 0xF0) {
        ReadObjectInBothByteOrders<Mesh>(Mesh::kClassID, data + 1, size - 1, ExerciseMeshBatch);
        return 0;
    }
    switch (data[0] % 3) {
    case 0:
        ReadObjectInBothByteOrders<Canvas>(Canvas::kClassID, data + 1, size - 1, ExerciseCanvas);
        break;
    case 1:
        ReadObjectInBothByteOrders<CanvasGroup>(CanvasGroup::kClassID, data + 1, size - 1, ExerciseGroup);
        break;
    default:
        ReadObjectInBothByteOrders<CanvasRenderer>(CanvasRenderer::kClassID, data + 1, size - 1, ExerciseRenderer);
        break;
    }
    return 0;
}
