#pragma once

#include "Runtime/Objects/PPtr.h"

#include <map>
#include <vector>

class Camera;
struct CullResults;
class MonoBehaviour;
class RenderTexture;
struct ShaderPassContext;
class ShaderPropertySheet;
struct RenderSurface;

// Something drawn at a render queue of the forward loop, between the objects of lower and higher queues.
class RenderQueueHook
{
public:
    virtual ~RenderQueueHook() = default;
    virtual void Render(const CullResults& results, ShaderPassContext& context) = 0;
};

// The cameras of the frame: those that draw to the screen and those that draw into a render texture, each list
// ordered by depth (equal depths keep the order they were added in), the camera whose render is running, and
// the render-queue hooks of the forward loop. Cameras join while they are enabled and active.
class CameraRenderList
{
public:
    using RenderQueueHooks = std::multimap<int, RenderQueueHook*>;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    const std::vector<PPtr<Camera>>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const std::vector<PPtr<Camera>>& GetOffscreenCameras() const { return m_OffscreenCameras; }

    Camera* GetCurrentCamera() const;
    const PPtr<Camera>& GetCurrentCameraReference() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);

    // Hooks of equal queue run in the order they were added.
    void AddRenderQueueHook(RenderQueueHook& hook, int renderQueue);
    // Every entry of the hook goes.
    void RemoveRenderQueueHook(RenderQueueHook& hook);
    const RenderQueueHooks& GetRenderQueueHooks() const { return m_RenderQueueHooks; }
    // Runs the hooks whose queue lies in [firstQueue, lastQueue], in queue order.
    void RenderHooksInQueueRange(int firstQueue, int lastQueue, const CullResults& results,
                                 ShaderPassContext& context) const;

    // Behaviours whose OnRenderObject runs after each camera's render, the newest first.
    void AddRenderObjectBehaviour(MonoBehaviour& behaviour);
    void RemoveRenderObjectBehaviour(MonoBehaviour& behaviour);
    size_t GetRenderObjectBehaviourCount() const { return m_RenderObjectBehaviours.size(); }
    // A behaviour may leave or join the list (or destroy others) from its OnRenderObject.
    void CallRenderObjectBehaviours() const;

    // Every camera of both lists, and every camera that holds buffers of SetTargetBuffers (in the lists or not:
    // a disabled one must not keep a destroyed surface), hears of the surface.
    void OnRenderSurfaceDestroyed(RenderSurface* surface, RenderTexture* texture);
    // A camera that took explicit target buffers; kept by reference, so a destroyed camera drops out.
    void AddTargetBufferCamera(Camera& camera);
    // Every on-screen camera with an implicit aspect recomputes it (the screen may have changed size).
    void UpdateImplicitAspects();

    // Culls and renders the on-screen cameras of the display in depth order; display 0 first renders the
    // off-screen cameras, so that their textures are ready for the screen.
    void RenderDisplay(int display);
    // Culls and renders the cameras that draw into render textures (batch mode has no screen).
    void RenderOffscreenCameras();

    // Every listed camera drops the renderers queued for it. Run at the end of a frame: a camera that did not
    // render (batch mode draws no on-screen camera, displays other than 0 are not drawn) would otherwise keep
    // them, and the next frame's queue on top.
    void ClearIntermediateRenderers();
    // A camera outside the lists that holds queued renderers (a disabled one drawn for a script, or one that
    // left the lists while rendering): the end of the frame drops them too.
    void ClearAtFrameEnd(Camera& camera);
    void ForgetFrameEndCamera(const Camera& camera);

    // The current camera, else the first on-screen one; null with neither.
    Camera* GetFirstCamera() const;
    void Clear();

private:
    void RemoveFromLists(Camera& camera);

    std::vector<PPtr<Camera>> m_OnscreenCameras;
    std::vector<PPtr<Camera>> m_OffscreenCameras;
    PPtr<Camera> m_CurrentCamera;
    RenderQueueHooks m_RenderQueueHooks;
    std::vector<PPtr<MonoBehaviour>> m_RenderObjectBehaviours;
    std::vector<PPtr<Camera>> m_FrameEndCameras;
    std::vector<PPtr<Camera>> m_TargetBufferCameras;
};

CameraRenderList& GetCameraRenderList();

// The camera classes for the object model's class table.
void RegisterCameraClassCallbacks();
// What the areas below read of the cameras: the render textures' camera access and the immediate-mode camera view.
void InstallCameraSeams();
void RemoveCameraSeams();

// What the render steps lend the areas below: the camera half of grab passes and the clear shader's passes for
// quad clears; removing them also forgets the built-in materials the blits and depth passes made.
void InstallCameraRenderSeams();
void RemoveCameraRenderSeams();
// Scripts' OnRenderImage and OnRenderObject reach the cameras (InstallCameraSeams installs them).
void InstallScriptCameraHooks();
void RemoveScriptCameraHooks();
// Applies pass (flags) of the built-in clear shader; false without a clear shader of eight passes.
bool ApplyClearShaderPass(int pass, const ShaderPropertySheet* properties);
