#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CommandBufferLists;
class RenderingCommandBuffer;
class Cubemap;
class GfxDevice;
class Shader;
class Texture;
struct ShaderPassContext;

class GameObject;
class RenderLoop;
class RenderTexture;
struct CameraCullingInput;
class AABB;
struct CullResults;
struct IntermediateRendererList;
struct BorrowedRendererList;
class RendererNodeScene;
class RenderNodeSource;
class ShadowMapCache;
struct RenderSurface;

constexpr int kCameraLayerCount = 32;

// Clear flags of a camera.
enum CameraClearFlags
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepthOnly = 3,
    kCameraClearNothing = 4,
};

// Rendering paths; -1 on a camera means the player settings' default.
// Bits of the camera's depth-texture mode.
enum DepthTextureMode
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
};

enum RenderingPath
{
    kRenderPathUsePlayerSettings = -1,
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3,
};

// The per-layer cull distances (0: the far distance), stored as 32 floats.
struct LayerCullDistances
{
    float values[kCameraLayerCount] = {};

    static const char* GetTypeString() { return "LayerCullDistances"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[kCameraLayerCount] = {
            "data[0]",  "data[1]",  "data[2]",  "data[3]",  "data[4]",  "data[5]",  "data[6]",  "data[7]",
            "data[8]",  "data[9]",  "data[10]", "data[11]", "data[12]", "data[13]", "data[14]", "data[15]",
            "data[16]", "data[17]", "data[18]", "data[19]", "data[20]", "data[21]", "data[22]", "data[23]",
            "data[24]", "data[25]", "data[26]", "data[27]", "data[28]", "data[29]", "data[30]", "data[31]"};
        for (int layer = 0; layer < kCameraLayerCount; ++layer)
            transfer.Transfer(values[layer], kNames[layer]);
    }
};

// Bits of a camera render's flags.
enum CameraRenderFlags
{
    // The after-loop steps run even when the camera is disabled (every standalone render adds it).
    kCameraRenderAfterLoopSteps = 1,
    // Passed by every standalone render that scripts and reflection-probe captures ask for.
    kCameraRenderStandalone = 2,
    // The standalone render neither saves nor restores the device state.
    kCameraRenderDontRestore = 8,
    // No pre- and post-render messages (added with a replacement shader).
    kCameraRenderNoRenderMessages = 32,
};

// Bits of a cube render's face mask, one per face in face order (+x, -x, +y, -y, +z, -z).
constexpr int kCubeFaceCount = 6;
constexpr int kAllCubeFacesMask = 63;

// The view of cube face `face` from `position`: the cube's usual face directions and up vectors, so that a face
// drawn into a render target's rows bottom-up reads as the cube's image of that face when sampled by direction.
// It is mirrored against a camera's own view, which turns the winding round.
Matrix4x4f CubeFaceView(int face, const Vector3f& position);

// A camera's view and projection with their implicit flags, kept across a temporary change.
struct CameraMatricesRecord
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    bool implicitWorldToCamera = true;
    bool implicitProjection = true;
};

// What decides what a frame shows and where it goes (class ID 20). Its values come from scene data and scripts and
// are stored as given; wherever a value would break a computation (a rectangle without area, an orthographic size
// of 0, near at or beyond far, numbers that are not finite) the computations answer the identity or the origin
// and the camera sees nothing (IsViewUsable).
class Camera : public Behaviour
{
public:
    static constexpr int kClassID = 20;
    static constexpr float kDefaultFieldOfView = 60.0f;

    Camera(int label, ObjectCreationMode mode);
    ~Camera() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    // Leaving the render list drops the renderers queued for the camera, unless it is rendering now (its render
    // drops them when it ends).
    void RemoveFromManager() override;
    // The render list and the queued renderers go on the deleting thread: their destructors reach canvases.
    void PrepareForDeletion() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    static constexpr int kLayoutVersion = 1;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Values stored as given.
    int GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(int flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool occlusion) { m_OcclusionCulling = occlusion; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances.values; }
    void SetLayerCullDistances(const float distances[kCameraLayerCount]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    int GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(int mode) { m_StereoMirrorMode = mode; }
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    // Whether the screen shows the two eyes.
    bool GetStereoEnabled() const;
    // Explicit per-eye matrices (0 left, 1 right) until reset; implicit ones follow the camera's own.
    void SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right);
    void ResetStereoViewMatrices();
    void SetStereoProjectionMatrices(const Matrix4x4f& left, const Matrix4x4f& right);
    void ResetStereoProjectionMatrices();
    bool AreStereoViewMatricesImplicit() const { return m_ImplicitStereoView; }
    bool AreStereoProjectionMatricesImplicit() const { return m_ImplicitStereoProjection; }
    Matrix4x4f GetStereoViewMatrix(int eye) const;
    Matrix4x4f GetStereoProjectionMatrix(int eye) const;

    // Whether the camera really renders into HDR buffers: the flag, a supported HDR format, and no anti-aliasing
    // of the quality level on a path that cannot resolve it with HDR.
    bool CalculateUsingHDR() const;
    // The reasons, as texts, that a camera asking for HDR renders without it.
    void GetHDRWarnings(std::vector<std::string>& warnings) const;

    // Takes over another camera's transform (world position and rotation) and its camera settings.
    void CopyFrom(const Camera& other);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetDepth() const { return m_Depth; }
    // Re-sorts the camera in the render list when it is in it.
    void SetDepth(float depth);
    int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display);

    // Projection values: stored without clamping; the projection and world-to-clip matrices go dirty.
    float GetNear() const { return m_NearClip; }
    void SetNear(float distance);
    float GetFar() const { return m_FarClip; }
    void SetFar(float distance);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees);
    void ResetFieldOfView();
    bool IsFieldOfViewImplicit() const { return m_ImplicitFieldOfView; }
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    bool IsAspectImplicit() const { return m_ImplicitAspect; }

    // Viewport.
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetPixelRect(const Rectf& rect);
    // The normalised rectangle scaled into the target's rectangle, clamped to it and rounded to whole pixels.
    Rectf GetPixelRect() const;
    Rectf GetScreenViewportRect() const { return GetPixelRect(); }
    // The pixel rectangle in the current target: (0, 0, size) when that is an intermediate texture.
    Rectf GetTargetPixelViewport() const;
    // The rectangle the viewport lies in: the target texture's size, else the screen's.
    Rectf GetTargetRect() const;

    // Matrices.
    Matrix4x4f GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionImplicit() const { return m_ImplicitProjection; }
    Matrix4x4f GetWorldToClipMatrix() const;
    // The world-to-clip matrix culling uses: an explicit projection without off-centre terms, else the one the
    // camera's values give.
    Matrix4x4f GetCullingMatrix() const;
    void SaveMatrices(CameraMatricesRecord& record) const;
    void RestoreMatrices(const CameraMatricesRecord& record);
    // False when the camera's values cannot give a view (see the class comment): such a camera culls nothing.
    bool IsViewUsable() const;

    Vector3f GetPosition() const;

    // Point conversions: viewport x and y are 0..1 over the pixel rectangle; screen x and y are pixels; z is the
    // distance in front of the camera.
    Vector3f WorldToViewportPoint(const Vector3f& world) const;
    Vector3f WorldToScreenPoint(const Vector3f& world) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToScreenPoint(const Vector3f& viewport) const;
    Vector3f ViewportToCameraPoint(const Vector3f& viewport) const;
    Vector3f ViewportToWorldPoint(const Vector3f& viewport) const;
    Vector3f ScreenToWorldPoint(const Vector3f& screen) const;
    Ray ViewportPointToRay(const Vector3f& viewport) const;
    Ray ScreenPointToRay(const Vector3f& screen) const;

    // Targets.
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    // False (logged, targets kept) for buffers that mix the screen and render textures or differ in size.
    bool SetTargetBuffers(int colorCount, RenderSurface* const* colors, RenderSurface* depth);
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurface* GetTargetColorBuffer(int index) const;
    RenderSurface* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    void OnRenderSurfaceDestroyed(RenderSurface* surface, RenderTexture* texture);

    // Shadows are enabled and the projection has no oblique near plane (row 2, columns 0 and 1 zero).
    bool CanReceiveShadows() const;

    // The path in use: the camera's own or the player settings' default, deferred ones only where they can run.
    int CalculateRenderingPath() const;

    // What the camera sees this frame of the node scene and of its own intermediate renderers; the culling
    // callbacks and "OnWillRenderObject" messages follow. A camera that is not IsViewUsable() sees nothing.
    void Cull(CullResults& results);
    // Draws what Cull found: each present renderer type's pre-draw callbacks, then the render loop. The flags
    // (CameraRenderFlags) stay readable through GetRenderFlags while it runs.
    void Render(CullResults& results, int renderFlags = 0);
    int GetRenderFlags() const { return m_RenderFlags; }
    // One render in the frame's camera loop: current camera, cull with the camera's replacement shader, render.
    void CullAndRender(int renderFlags = 0);

    // Renders the camera once outside the frame's camera loop: the script-render callbacks, the device state
    // saved unless kCameraRenderDontRestore, the camera made current, culled with the replacement shader and
    // tag, a device frame begun when none is open, rendered with kCameraRenderAfterLoopSteps added (and
    // kCameraRenderNoRenderMessages with a replacement shader), the state restored and the frame it began ended.
    void StandaloneRender(int renderFlags, Shader* replacementShader, const std::string& replacementTag);
    // Makes the camera current and sets up its target, viewport and matrices for drawing from script.
    void StandaloneSetup(ShaderPassContext& context);
    // Renders the faces of the mask from the camera's position, each a square 90 degree view, into a cube render
    // texture or a readable ARGB32 / RGB24 cubemap (through a temporary render texture); false, reported, for
    // anything else. The camera's targets and matrices are as before afterwards.
    bool RenderToCubemap(Texture* target, int faceMask);

    // The replacement shader the frame's renders of this camera cull with (none: the renderers' own).
    Shader* GetReplacementShader() const;
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    void SetReplacementShader(Shader* shader, const std::string& tag);
    void ResetReplacementShader();
    // Renderers drawn for this camera's next render only.
    IntermediateRendererList& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    const BorrowedRendererList& GetTreeRenderers() const { return *m_TreeRenderers; }
    // Queues a renderer the list then owns. A camera outside the render list has it dropped at the end of the
    // frame all the same.
    void AddIntermediateRenderer(RenderNodeSource* renderer, int layer, const AABB& worldBounds);
    // The shadow maps this rendering already made, for the render loops to share.
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }
    // A rendering ended: its shadow maps go back to the pool.
    void EndRendering();

    // The render steps the render loops call.
    // The render texture drawn into now (an image-filter temporary, the target texture, or null for the screen).
    RenderTexture* GetCurrentTargetTexture() const
    {
        return m_CurrentTargetTexture ? m_CurrentTargetTexture : GetTargetTexture();
    }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    // The cube face of the current target (-1 unless a cube render draws straight into its target texture).
    int GetCurrentTargetCubeFace() const { return m_CurrentTargetTexture ? -1 : m_TargetCubeFace; }
    // Makes the current target active: the current target texture, else the buffers of SetTargetBuffers, else
    // the back buffer.
    void ActivateCurrentTarget() const;
    // Makes the current target, the pixel viewport and the camera's matrices current.
    void SetupRender();
    // The camera's projection, inverse projection and camera-to-world matrix into the device's built-in values.
    void SetCameraMatrixParams(GfxDevice& device) const;
    // Clears the current target within the pixel viewport as the clear flags say: 3 depth and stencil, 4
    // nothing, any other value all three; colourOnly leaves depth and stencil out. The colour is linear in linear
    // colour space.
    void ClearTarget(bool colorOnly = false);
    // A script's clear of the current target: colour (the background colour), depth and stencil with the flag,
    // then the camera's sky box drawn from its eye, when it has one. Nothing without a camera.
    static void ClearWithSkybox(bool clearDepth, Camera* camera);
    // Events 14 and 15 around the sky box, drawn when the clear flags are 1 and the camera has a sky material.
    void RenderSkybox();
    // Whether image filters must copy the rendered image: not with the flag, a target texture or an explicit
    // texture colour buffer; else always with anti-aliasing, otherwise unless the clear flags are 1 or 2.
    bool NeedsImageFilterGrab(bool noGrab = false) const;
    // Paths 2 and 3 always render through an intermediate texture; others when the camera has image filters.
    bool UsesIntermediateTarget() const;
    // Runs what is attached to a camera event (numbers as the render loops pass them): its command buffers,
    // then the listener.
    void FireEvent(int event);
    // Only the command buffers of the event (the depth textures' events, from code that holds the camera const).
    void ExecuteCommandBuffers(int event) const;

    // Command buffers by camera event; the lists hold a reference to each buffer.
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    CommandBufferLists& GetCommandBuffers() { return *m_CommandBuffers; }
    const CommandBufferLists& GetCommandBuffers() const { return *m_CommandBuffers; }
    // The camera's render context; made on first use.
    RenderLoop& GetRenderLoop();
    // The anti-aliasing of the current quality level.
    int GetAntiAliasing() const;

private:
    // Clears the current target with the flags, the colour being the background colour in the active space.
    void ClearWithBackground(uint32_t flags) const;
    friend class CameraRenderList;

    void MarkProjectionDirty();
    void ReleaseCommandBufferTemporaries(const CullResults& results) const;
    void RecomputeImplicitAspect();
    void PrepareCullingInput(const RendererNodeScene& scene, CullResults& results) const;
    // Each LOD registry's masks and fades for this camera, selected when due.
    void SetLODCullingInput(CameraCullingInput& input, const Vector3f& position) const;
    void SetLayerCullingInput(CameraCullingInput& input, const Vector3f& position, const Vector3f& forward) const;
    Matrix4x4f CalculateImplicitProjection() const;
    bool AreProjectionValuesUsable() const;
    void ResetTargetBuffers();
    void RenderWithLoop(CullResults& results);
    void CullAndRenderWith(int renderFlags, Shader* replacementShader, int replacementTagID);
    bool RenderCubeFaces(RenderTexture& target, int faceMask, Cubemap* readBack);
    // Out of the render list and the frame-end list, queued renderers dropped.
    void LeaveFrameLists();

    // Stored values.
    int32_t m_ClearFlags = kCameraClearSkybox;
    ColorRGBAf m_BackGroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.474510f, 0.0f);
    Rectf m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = kDefaultFieldOfView;
    bool m_Orthographic = false;
    float m_OrthographicSize = 5.0f;
    float m_Depth = 0.0f;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    int32_t m_RenderingPath = kRenderPathUsePlayerSettings;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay = 0;
    bool m_HDR = false;
    bool m_OcclusionCulling = true;
    LayerCullDistances m_LayerCullDistances;
    bool m_LayerCullSpherical = false;
    int32_t m_DepthTextureMode = 0;
    bool m_ClearStencilAfterLightingPass = false;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    int32_t m_StereoMirrorMode = 0;
    int32_t m_CameraType = 1;

    // Runtime state.
    Vector3f m_Velocity;
    float m_Aspect = 1.0f;
    bool m_ImplicitAspect = true;
    bool m_ImplicitFieldOfView = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitCullingMatrix = true;
    mutable bool m_DirtyProjection = true;
    mutable bool m_DirtyWorldToClip = true;
    Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    Matrix4x4f m_CullingProjection;
    mutable Matrix4x4f m_WorldToClip;
    mutable Matrix4x4f m_WorldToClipView;
    RenderSurface* m_TargetColorBuffers[8] = {};
    int m_TargetColorBufferCount = 1;
    RenderSurface* m_TargetDepthBuffer = nullptr;
    bool m_InRenderList = false;
    std::unique_ptr<IntermediateRendererList> m_IntermediateRenderers;
    // The terrains' tree records of the current cull.
    std::unique_ptr<BorrowedRendererList> m_TreeRenderers;
    ShadowMapCache* m_ShadowMapCache = nullptr;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    // The face of a cube target texture drawn into (-1: not a cube face).
    int m_TargetCubeFace = -1;
    int m_RenderFlags = 0;
    Matrix4x4f m_StereoView[2];
    Matrix4x4f m_StereoProjection[2];
    bool m_ImplicitStereoView = true;
    bool m_ImplicitStereoProjection = true;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    std::unique_ptr<RenderLoop> m_RenderLoop;
    std::unique_ptr<CommandBufferLists> m_CommandBuffers;
};

// The camera's pixel rectangle, or the whole screen without a camera.
Rectf GetCameraOrScreenPixelRect(const Camera* camera);

// What draws a culled camera in place of the camera's own render loop (null: the camera's own).
using CameraRenderLoop = void (*)(Camera& camera, CullResults& results);
void SetCameraRenderLoop(CameraRenderLoop loop);

// Told of every camera event as it fires; the camera's attached commands will run at the same points.
// Drawn by a camera's render after its loop: the lens flares before the final image filters (not with a
// replacement shader), the legacy GUI after them. Installed by their classes' start-up; null draws nothing.
using CameraOverlayHook = void (*)(Camera& camera);
void SetCameraFlareHook(CameraOverlayHook hook);
void SetCameraGUIHook(CameraOverlayHook hook);

using CameraEventListener = void (*)(Camera& camera, int event);
void SetCameraEventListener(CameraEventListener listener);

// The game object a render node source draws for; renderers install it. Without it the camera sends no
// "OnWillRenderObject" (renderers are what flag their nodes as wanting it).
using RenderNodeOwnerLookup = GameObject* (*)(RenderNodeSource& source);
void SetRenderNodeOwnerLookup(RenderNodeOwnerLookup lookup);
