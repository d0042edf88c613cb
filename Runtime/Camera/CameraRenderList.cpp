#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CommandBufferCameraSeams.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourCalls.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace {
void RemoveFrom(std::vector<PPtr<Camera>>& cameras, const Camera& camera)
{
    const int instanceID = camera.GetInstanceID();
    std::erase_if(cameras, [instanceID](const PPtr<Camera>& entry) { return entry.GetInstanceID() == instanceID; });
}

// Cameras whose objects are gone read as null; they sort as if at depth 0 until they are removed.
float DepthOf(const PPtr<Camera>& entry)
{
    const Camera* camera = entry;
    return camera ? camera->GetDepth() : 0.0f;
}

template <typename Call> void ForEachCamera(const std::vector<PPtr<Camera>>& cameras, Call call)
{
    // A call may change the list; walk a copy.
    const std::vector<PPtr<Camera>> snapshot = cameras;
    for (const PPtr<Camera>& entry : snapshot)
        if (Camera* camera = entry)
            call(*camera);
}

bool CurrentCameraPixelSize(int& width, int& height)
{
    const Camera* camera = GetCameraRenderList().GetCurrentCamera();
    if (!camera)
        return false;
    const Rectf pixels = camera->GetPixelRect();
    width = static_cast<int>(pixels.width);
    height = static_cast<int>(pixels.height);
    return true;
}

void ForwardRenderSurfaceDestroyed(RenderSurface* surface, RenderTexture* texture)
{
    GetCameraRenderList().OnRenderSurfaceDestroyed(surface, texture);
}

bool CurrentCameraView(Matrix4x4f& worldToCamera)
{
    const Camera* camera = GetCameraRenderList().GetFirstCamera();
    if (!camera)
        return false;
    worldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}
} // namespace

void CameraRenderList::AddCamera(Camera& camera)
{
    // Taken out of its list and sorted in again: the camera stays, and so does its LOD state.
    RemoveFromLists(camera);
    std::vector<PPtr<Camera>>& cameras = camera.GetTargetTexture() ? m_OffscreenCameras : m_OnscreenCameras;
    const float depth = camera.GetDepth();
    const auto position = std::find_if(cameras.begin(), cameras.end(),
                                       [depth](const PPtr<Camera>& entry) { return DepthOf(entry) > depth; });
    cameras.insert(position, PPtr<Camera>(&camera));
    camera.m_InRenderList = true;
}

void CameraRenderList::RemoveCamera(Camera& camera)
{
    RemoveFromLists(camera);
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->RemoveCamera(camera.GetInstanceID());
}

void CameraRenderList::RemoveFromLists(Camera& camera)
{
    RemoveFrom(m_OnscreenCameras, camera);
    RemoveFrom(m_OffscreenCameras, camera);
    if (m_CurrentCamera.GetInstanceID() == camera.GetInstanceID())
        m_CurrentCamera = nullptr;
    camera.m_InRenderList = false;
}

Camera* CameraRenderList::GetCurrentCamera() const
{
    return m_CurrentCamera;
}

void CameraRenderList::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
}

void CameraRenderList::AddRenderQueueHook(RenderQueueHook& hook, int renderQueue)
{
    // A multimap inserts after the entries of an equal key.
    m_RenderQueueHooks.emplace(renderQueue, &hook);
}

void CameraRenderList::RemoveRenderQueueHook(RenderQueueHook& hook)
{
    std::erase_if(m_RenderQueueHooks, [&hook](const auto& entry) { return entry.second == &hook; });
}

void CameraRenderList::RenderHooksInQueueRange(int firstQueue, int lastQueue, const CullResults& results,
                                               ShaderPassContext& context) const
{
    const auto end = m_RenderQueueHooks.upper_bound(lastQueue);
    for (auto entry = m_RenderQueueHooks.lower_bound(firstQueue); entry != end; ++entry)
        entry->second->Render(results, context);
}

void CameraRenderList::OnRenderSurfaceDestroyed(RenderSurface* surface, RenderTexture* texture)
{
    const auto notify = [surface, texture](Camera& camera) { camera.OnRenderSurfaceDestroyed(surface, texture); };
    ForEachCamera(m_OnscreenCameras, notify);
    ForEachCamera(m_OffscreenCameras, notify);
    // A camera already reset above hears it again and finds nothing of its own.
    ForEachCamera(m_TargetBufferCameras, notify);
    std::erase_if(m_TargetBufferCameras, [](const PPtr<Camera>& entry) {
        const Camera* camera = entry;
        return !camera || !camera->GetTargetDepthBuffer();
    });
}

void CameraRenderList::AddTargetBufferCamera(Camera& camera)
{
    const PPtr<Camera> entry(&camera);
    if (std::find(m_TargetBufferCameras.begin(), m_TargetBufferCameras.end(), entry) == m_TargetBufferCameras.end())
        m_TargetBufferCameras.push_back(entry);
}

void CameraRenderList::UpdateImplicitAspects()
{
    ForEachCamera(m_OnscreenCameras, [](Camera& camera) { camera.RecomputeImplicitAspect(); });
}

void CameraRenderList::RenderDisplay(int display)
{
    if (display == 0)
        RenderOffscreenCameras();
    ForEachCamera(m_OnscreenCameras, [display](Camera& camera) {
        // A camera an earlier one's callbacks disabled has left the list.
        if (camera.m_InRenderList && camera.GetTargetDisplay() == display)
            camera.CullAndRender();
    });
    m_CurrentCamera = nullptr;
}

void CameraRenderList::RenderOffscreenCameras()
{
    ForEachCamera(m_OffscreenCameras, [](Camera& camera) {
        if (camera.m_InRenderList && camera.GetTargetTexture())
            camera.CullAndRender();
    });
    m_CurrentCamera = nullptr;
    // Probes capture after the off-screen cameras, so their targets are current; the rebuilt shading data serves
    // the on-screen cameras that follow.
    if (ReflectionProbeRegistry* probes = GetReflectionProbeRegistry())
        probes->Update();
}

void CameraRenderList::ClearIntermediateRenderers()
{
    for (const std::vector<PPtr<Camera>>* cameras : {&m_OnscreenCameras, &m_OffscreenCameras, &m_FrameEndCameras})
        for (const PPtr<Camera>& entry : *cameras)
            if (Camera* camera = entry)
                camera->GetIntermediateRenderers().Clear();
    m_FrameEndCameras.clear();
}

void CameraRenderList::ClearAtFrameEnd(Camera& camera)
{
    const PPtr<Camera> entry(&camera);
    if (std::find(m_FrameEndCameras.begin(), m_FrameEndCameras.end(), entry) == m_FrameEndCameras.end())
        m_FrameEndCameras.push_back(entry);
}

void CameraRenderList::ForgetFrameEndCamera(const Camera& camera)
{
    RemoveFrom(m_FrameEndCameras, camera);
}

Camera* CameraRenderList::GetFirstCamera() const
{
    if (Camera* current = m_CurrentCamera)
        return current;
    for (const PPtr<Camera>& entry : m_OnscreenCameras)
        if (Camera* camera = entry)
            return camera;
    return nullptr;
}

void CameraRenderList::Clear()
{
    m_OnscreenCameras.clear();
    m_OffscreenCameras.clear();
    m_CurrentCamera = nullptr;
    m_RenderQueueHooks.clear();
    m_RenderObjectBehaviours.clear();
    m_FrameEndCameras.clear();
    m_TargetBufferCameras.clear();
}

void CameraRenderList::AddRenderObjectBehaviour(MonoBehaviour& behaviour)
{
    RemoveRenderObjectBehaviour(behaviour);
    m_RenderObjectBehaviours.insert(m_RenderObjectBehaviours.begin(), PPtr<MonoBehaviour>(&behaviour));
}

void CameraRenderList::RemoveRenderObjectBehaviour(MonoBehaviour& behaviour)
{
    std::erase(m_RenderObjectBehaviours, PPtr<MonoBehaviour>(&behaviour));
}

void CameraRenderList::CallRenderObjectBehaviours() const
{
    // A copy: the calls may change the list; one that left it since is skipped.
    const std::vector<PPtr<MonoBehaviour>> members = m_RenderObjectBehaviours;
    for (const PPtr<MonoBehaviour>& member : members) {
        if (std::find(m_RenderObjectBehaviours.begin(), m_RenderObjectBehaviours.end(), member) ==
            m_RenderObjectBehaviours.end())
            continue;
        if (MonoBehaviour* behaviour = member)
            behaviour->RenderObject();
    }
}

CameraRenderList& GetCameraRenderList()
{
    static CameraRenderList list;
    return list;
}

namespace {
void ApplyGraphicsShaderSettings(const GraphicsShaderSettings& settings)
{
    SetUseScreenSpaceShadows(settings.useScreenSpaceShadows);
}
} // namespace

void RegisterCameraClassCallbacks()
{
    RegisterClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
}

void InstallCameraSeams()
{
    CameraRenderListAccess access;
    access.getCurrentCameraPixelSize = &CurrentCameraPixelSize;
    access.onRenderSurfaceDestroyed = &ForwardRenderSurfaceDestroyed;
    SetCameraRenderListAccess(access);
    SetCurrentCameraViewQuery(&CurrentCameraView);
    InstallCameraRenderSeams();
    InstallScriptCameraHooks();
    InstallCommandBufferCameraSeams();
    SetGraphicsShaderSettingsSink(&ApplyGraphicsShaderSettings);
}

void RemoveCameraSeams()
{
    RemoveCommandBufferCameraSeams();
    RemoveScriptCameraHooks();
    RemoveCameraRenderSeams();
    SetCurrentCameraViewQuery(nullptr);
    SetCameraRenderListAccess(CameraRenderListAccess());
}

// Scripts reach the cameras through the hooks below.
namespace {
Camera* CameraOfBehaviour(MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
}

void RunScriptImageFilter(Component* owner, RenderTexture* source, RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(owner)->RenderImageFilter(source, destination);
}

void AddScriptImageFilter(MonoBehaviour& behaviour, bool transformsToLDR, bool afterOpaque)
{
    if (Camera* camera = CameraOfBehaviour(behaviour))
        camera->GetRenderLoop().GetImageFilters().AddImageFilter(
            {&behaviour, &RunScriptImageFilter, transformsToLDR, afterOpaque});
}

void RemoveScriptImageFilter(MonoBehaviour& behaviour)
{
    if (Camera* camera = CameraOfBehaviour(behaviour))
        camera->GetRenderLoop().GetImageFilters().RemoveImageFilter(&behaviour, &RunScriptImageFilter);
}

void AddScriptRenderObject(MonoBehaviour& behaviour)
{
    GetCameraRenderList().AddRenderObjectBehaviour(behaviour);
}

void RemoveScriptRenderObject(MonoBehaviour& behaviour)
{
    GetCameraRenderList().RemoveRenderObjectBehaviour(behaviour);
}
} // namespace

void InstallScriptCameraHooks()
{
    ScriptCameraHooks hooks;
    hooks.addImageFilter = &AddScriptImageFilter;
    hooks.removeImageFilter = &RemoveScriptImageFilter;
    hooks.addRenderObject = &AddScriptRenderObject;
    hooks.removeRenderObject = &RemoveScriptRenderObject;
    SetScriptCameraHooks(hooks);
}

void RemoveScriptCameraHooks()
{
    SetScriptCameraHooks(ScriptCameraHooks());
}
