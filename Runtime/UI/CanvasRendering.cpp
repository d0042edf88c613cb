#include "Runtime/UI/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasNestWalk.h"
#include "Runtime/UI/Scripting/UIScriptingClasses.h"

namespace {
// Depth compare functions of the user-interface shaders: always for overlays, less-or-equal under cameras.
constexpr float kOverlayZTestMode = 8;
constexpr float kCameraZTestMode = 4;

void SetGUIZTestMode(float mode)
{
    // Looked up each time: a few calls a frame, and the name table may be rebuilt between runs.
    if (ShaderPassContext* context = GetShaderPassContext())
        context->globalProperties.SetFloat(FastPropertyName("orbel_GUIZTestMode"), mode);
}

// The canvas whose sorting and bounds a batch of this canvas goes by: itself or the nearest one upward that is a
// root or overrides sorting.
Canvas& CanvasSortingOwner(Canvas& canvas)
{
    Canvas* current = &canvas;
    while (current->GetParentCanvas() && !current->GetOverrideSorting())
        current = current->GetParentCanvas();
    return *current;
}

bool IsEmptyBounds(const MinMaxBounds& bounds)
{
    const float kEmptyMin = kInfinityVector3f.x;
    return bounds.m_Min.x == kEmptyMin || bounds.m_Min.y == kEmptyMin || bounds.m_Min.z == kEmptyMin ||
           bounds.m_Max.x == -kEmptyMin || bounds.m_Max.y == -kEmptyMin || bounds.m_Max.z == -kEmptyMin;
}

// Ranges come from the canvas's own batching; a batch naming sub-batches the canvas does not have is skipped.
bool NamesOwnSubBatches(const CanvasBatch& batch, const CanvasBatchData& data)
{
    return batch.firstSubBatch >= 0 && batch.subBatchCount >= 0 &&
           batch.firstSubBatch + batch.subBatchCount <= static_cast<int>(data.subBatches.size());
}

bool IsCameraActiveAndEnabled(const Camera& camera)
{
    return camera.GetEnabled() && camera.GetGameObjectPtr() && camera.IsActive();
}

// The frame hooks and the camera callback.
void UpdateCanvasRectTransformsHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->UpdateCanvasRectTransforms();
}
void PlaceCameraCanvasesHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->PlaceCameraCanvases();
}
void WillRenderCanvasesHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->WillRenderCanvases();
}
void EmitWorldSpaceCanvasesHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->EmitWorldSpaceCanvases();
}
void EmitScreenSpaceCameraCanvasesHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->EmitScreenSpaceCameraCanvases();
}
void DrawOverlayCanvasesHook(int display)
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->DrawOverlayCanvases(display);
}
void EmitCanvasesForCameraCallback(void* camera)
{
    if (CanvasManager* manager = GetCanvasManager())
        if (camera)
            manager->EmitCanvasesForCamera(*static_cast<Camera*>(camera));
}
} // namespace

// ---- Canvas ----

Matrix4x4f Canvas::GetRootLocalToWorld() const
{
    const Canvas* root = GetRootCanvas();
    GameObject* gameObject = root->GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform ? transform->GetLocalToWorldMatrix() : IdentityMatrix4x4();
}

Matrix4x4f Canvas::GetOverlayProjection()
{
    Matrix4x4f ortho;
    const ScreenManagerWin* screen = GetScreenManager();
    const float width = screen ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float height = screen ? static_cast<float>(screen->GetHeight()) : 0.0f;
    ortho.SetOrtho(0, width, 0, height, -1000, 1000);
    const Matrix4x4f localToWorld = GetRootLocalToWorld();
    MultiplyMatrices4x4(&ortho, &localToWorld, &m_OverlayMatrix);
    return m_OverlayMatrix;
}

void Canvas::DrawOverlay()
{
    WalkBatchesInDrawOrder(
        [](Canvas& canvas) {
            canvas.CompleteBatchJobs();
            // Once for the canvas: every batch of it draws in the same space.
            if (GfxDevice* device = GetGfxDevice()) {
                const Matrix4x4f identity = IdentityMatrix4x4();
                device->SetProjectionMatrix(canvas.GetOverlayProjection());
                device->SetWorldMatrix(identity.GetPtr());
                device->SetViewMatrix(identity.GetPtr());
            }
            return true;
        },
        [](Canvas& canvas, const CanvasBatch& batch) { canvas.DrawOverlayBatch(batch); });
}

void Canvas::DrawOverlayBatch(const CanvasBatch& batch)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    if (!device || !context)
        return;
    Material* material = PPtr<Material>(batch.material);
    if (!material)
        return;
    const CanvasBatchData& data = m_BatchData;
    if (!NamesOwnSubBatches(batch, data))
        return;
    const int firstSubBatch = batch.firstSubBatch;
    const int lastSubBatch = batch.firstSubBatch + batch.subBatchCount;
    const ResolvedMaterialShader shader = material->GetShader();
    const int subShader = shader.parsed ? shader.parsed->GetActiveSubShaderIndex() : 0;
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass) {
        const ShaderChannelMap* channels = material->SetPass(pass, *context, subShader, true);
        if (!channels)
            continue;
        for (int index = firstSubBatch; index < lastSubBatch; ++index) {
            const CanvasSubBatch& subBatch = data.subBatches[size_t(index)];
            DrawCanvasSubBatch(*device, data, subBatch.range, subBatch.properties, *channels);
        }
    }
}

void Canvas::EmitBatchesForCamera(Camera* camera, uint16_t& counter, bool skipEnabledCheck)
{
    if (!skipEnabledCheck && camera && !IsCameraActiveAndEnabled(*camera))
        return;
    const Canvas* current = nullptr;
    Matrix4x4f matrix;
    int layer = 0;
    WalkBatchesInDrawOrder(
        [](Canvas& canvas) {
            canvas.CompleteBatchJobs();
            return true;
        },
        [&](Canvas& canvas, const CanvasBatch& batch) {
            if (&canvas != current) {
                current = &canvas;
                matrix = canvas.GetRootLocalToWorld();
                GameObject* gameObject = canvas.GetGameObjectPtr();
                layer = gameObject ? static_cast<int>(gameObject->GetLayer()) : 0;
            }
            ++counter;
            canvas.EmitBatch(batch, camera, counter, matrix, layer);
        });
}

void Canvas::EmitBatch(const CanvasBatch& batch, Camera* camera, int order, const Matrix4x4f& matrix, int layer)
{
    Canvas& owner = CanvasSortingOwner(*this);
    const MinMaxBounds bounds = owner.GetContentBounds();
    if (IsEmptyBounds(bounds))
        return;
    const CanvasBatchData& data = m_BatchData;
    if (!NamesOwnSubBatches(batch, data))
        return;
    CanvasBatchIntermediateRenderer::CreateArgs args;
    args.canvas = this;
    args.matrix = matrix;
    args.order = order;
    args.boundsCenter = bounds.GetCenter();
    args.boundsExtent = bounds.GetExtent();
    args.materialInstanceID = batch.material;
    args.layer = layer;
    args.camera = camera;
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(args);
    if (!renderer)
        return;
    renderer->SetSortingValue(GetCanvasSortingValue(owner.GetSortingLayerValue(), owner.GetSortingOrder()));
    for (int index = batch.firstSubBatch; index < batch.firstSubBatch + batch.subBatchCount; ++index) {
        const CanvasSubBatch& subBatch = data.subBatches[size_t(index)];
        renderer->AddSubBatch(subBatch.range, subBatch.properties);
    }
}

uint32_t GetCanvasSortingValue(int sortingLayerValue, int sortingOrder)
{
    const int32_t layer = static_cast<int16_t>(sortingLayerValue);
    const int32_t order = static_cast<int16_t>(sortingOrder);
    return static_cast<uint32_t>(layer + 32768) * 65536u + static_cast<uint32_t>(order + 32768);
}

// ---- CanvasManager: the frame slots ----

void CanvasManager::UpdateCanvasRectTransforms()
{
    // A layout change may notify scripts that add or remove canvases: walk a copy.
    const dynamic_array<Canvas*> roots(m_RootCanvases);
    for (Canvas* canvas : roots)
        if (IsRootListed(*canvas))
            canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::PlaceCameraCanvases()
{
    const dynamic_array<Canvas*> roots(m_RootCanvases);
    for (Canvas* canvas : roots) {
        if (!IsRootListed(*canvas) || canvas->GetRenderMode() != kCanvasScreenSpaceCamera)
            continue;
        const int mask = canvas->PlaceInFrontOfCamera();
        GameObject* gameObject = canvas->GetGameObjectPtr();
        if (Transform* transform = mask != 0 && gameObject ? gameObject->QueryTransform() : nullptr)
            transform->SendTransformChanged(mask);
    }
}

void CanvasManager::WillRenderCanvases()
{
    SendWillRenderCanvasesToScripts();
    // Scripts may have destroyed canvases: walk a copy and skip those that left.
    const dynamic_array<Canvas*> roots(m_RootCanvases);
    for (Canvas* canvas : roots)
        if (IsRootListed(*canvas))
            canvas->UpdateBatches(false);
}

void CanvasManager::EmitWorldSpaceCanvases()
{
    SetGUIZTestMode(kCameraZTestMode);
    uint16_t counter = 0;
    const CameraRenderList& cameras = GetCameraRenderList();
    for (Canvas* canvas : m_RootCanvases) {
        if (canvas->GetRenderMode() != kCanvasWorldSpace)
            continue;
        for (const auto* list : {&cameras.GetOnscreenCameras(), &cameras.GetOffscreenCameras()})
            for (const PPtr<Camera>& reference : *list)
                if (Camera* camera = reference)
                    canvas->EmitBatchesForCamera(camera, counter, false);
    }
}

void CanvasManager::EmitScreenSpaceCameraCanvases()
{
    SetGUIZTestMode(kCameraZTestMode);
    uint16_t counter = 0;
    for (Canvas* canvas : m_RootCanvases)
        if (canvas->GetRenderMode() == kCanvasScreenSpaceCamera)
            canvas->EmitBatchesForCamera(canvas->GetWorldCamera(), counter, false);
}

void CanvasManager::EmitCanvasesForCamera(Camera& camera)
{
    SetGUIZTestMode(kCameraZTestMode);
    uint16_t counter = 0;
    for (Canvas* canvas : m_RootCanvases) {
        const int mode = canvas->GetRenderMode();
        if (mode == kCanvasWorldSpace || (mode == kCanvasScreenSpaceCamera && canvas->GetWorldCamera() == &camera))
            canvas->EmitBatchesForCamera(&camera, counter, true);
    }
}

void CanvasManager::DrawOverlayCanvases(int display)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const ScreenManagerWin* screen = GetScreenManager();
    const int width = screen ? screen->GetWidth() : 0;
    const int height = screen ? screen->GetHeight() : 0;
    // A camera before may have left a render texture active.
    RenderTexture::SetActive(nullptr);
    RectInt viewport;
    viewport.x = 0;
    viewport.y = 0;
    viewport.width = width;
    viewport.height = height;
    device->SetViewport(viewport);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    device->GetBuiltinParamValues().SetVectorParam(kShaderVecScreenParams, Vector4f(w, h, 1 + 1 / w, 1 + 1 / h));
    SetGUIZTestMode(kOverlayZTestMode);
    for (Canvas* canvas : m_RootCanvases)
        if (canvas->GetTargetDisplay() == display && canvas->GetRenderMode() == kCanvasScreenSpaceOverlay)
            canvas->DrawOverlay();
}

// ---- Hooks ----

void InstallCanvasFrameHooks()
{
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.CanvasUpdate = &UpdateCanvasRectTransformsHook;
    hooks.CanvasLateUpdate = &PlaceCameraCanvasesHook;
    hooks.CanvasPostLateUpdate = &WillRenderCanvasesHook;
    hooks.CanvasPreRender = &EmitWorldSpaceCanvasesHook;
    hooks.CanvasPreRenderLate = &EmitScreenSpaceCameraCanvasesHook;
    hooks.CanvasRenderDisplay = &DrawOverlayCanvasesHook;
    // Once, however often the class is initialised.
    EngineEventCallbacks::Get().cameraEvent25.Unregister(&EmitCanvasesForCameraCallback);
    EngineEventCallbacks::Get().cameraEvent25.Register(&EmitCanvasesForCameraCallback);
}

void RemoveCanvasFrameHooks()
{
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.CanvasUpdate = nullptr;
    hooks.CanvasLateUpdate = nullptr;
    hooks.CanvasPostLateUpdate = nullptr;
    hooks.CanvasPreRender = nullptr;
    hooks.CanvasPreRenderLate = nullptr;
    hooks.CanvasRenderDisplay = nullptr;
    EngineEventCallbacks::Get().cameraEvent25.Unregister(&EmitCanvasesForCameraCallback);
}
