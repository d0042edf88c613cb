#include "Runtime/Camera/BillboardCamera.h"
#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightCullingDriver.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderValues.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

namespace {
CameraEventListener g_EventListener = nullptr;
CameraOverlayHook g_FlareHook = nullptr;
CameraOverlayHook g_GUIHook = nullptr;
} // namespace

void SetCameraFlareHook(CameraOverlayHook hook)
{
    g_FlareHook = hook;
}

void SetCameraGUIHook(CameraOverlayHook hook)
{
    g_GUIHook = hook;
}

void SetCameraEventListener(CameraEventListener listener)
{
    g_EventListener = listener;
}

void Camera::FireEvent(int event)
{
    ExecuteCommandBuffers(event);
    if (g_EventListener)
        g_EventListener(*this, event);
}

void Camera::ExecuteCommandBuffers(int event) const
{
    if (m_CommandBuffers->Count() == 0)
        return;
    if (ShaderPassContext* context = GetShaderPassContext())
        m_CommandBuffers->Execute(event, *context);
}

RenderLoop& Camera::GetRenderLoop()
{
    if (!m_RenderLoop)
        m_RenderLoop = std::make_unique<RenderLoop>(*this);
    return *m_RenderLoop;
}

int Camera::GetAntiAliasing() const
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level ? level->antiAliasing : 0;
}

Rectf Camera::GetTargetPixelViewport() const
{
    const Rectf pixels = GetPixelRect();
    // An intermediate texture holds only the camera's rectangle.
    if (GetCurrentTargetTexture() != GetTargetTexture())
        return Rectf(0.0f, 0.0f, pixels.width, pixels.height);
    return pixels;
}

// The camera's own projection, its inverse and its camera-to-world matrix stay with the camera while loops load
// other matrices (viewport quads, shadow maps): the deferred lights rebuild positions from the depth with them.
void Camera::SetCameraMatrixParams(GfxDevice& device) const
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Matrix4x4f& projection = GetProjectionMatrix();
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(projection, inverse))
        inverse.SetIdentity();
    values.SetMatrixParam(kShaderMatCameraProjection, projection);
    values.SetMatrixParam(kShaderMatCameraInvProjection, inverse);
    values.SetMatrixParam(kShaderMatCameraToWorld, GetCameraToWorldMatrix());
}

namespace {
constexpr int kIntermediateDepthWithStencil = 2;
constexpr int kIntermediateFormat = 7;
constexpr int kIntermediateHDRFormat = 9;

// The deferred paths share the camera target's depth and stencil with their G-buffer, which a window's back buffer
// cannot be bound with: a camera without a target texture draws into a texture of its own, copied into its pixel
// rectangle afterwards. Null (the camera then draws as before) when the pool cannot give one.
RenderTexture* GetIntermediateTarget(const Camera& camera)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!pool || camera.GetTargetTexture())
        return nullptr;
    const Rectf pixels = camera.GetPixelRect();
    RenderTexture* texture =
        pool->Get(std::max(1, int(pixels.width)), std::max(1, int(pixels.height)), kIntermediateDepthWithStencil,
                  camera.GetHDR() ? kIntermediateHDRFormat : kIntermediateFormat, 0, 0, 1);
    if (texture && !texture->Create()) {
        pool->Release(texture);
        return nullptr;
    }
    return texture;
}

void CopyIntermediateToTarget(const Camera& camera, RenderTexture& intermediate)
{
    GfxDevice* device = GetGfxDevice();
    Material* copy = GetBlitCopyMaterial();
    if (!device || !copy)
        return;
    RenderTexture::SetActive(camera.GetTargetTexture());
    device->SetViewport(RectfToRectInt(camera.GetPixelRect()));
    Blitter::BlitWithMaterial(&intermediate, camera.GetTargetTexture(), *copy, -1, false, -1, Vector2f(1.0f, 1.0f),
                              Vector2f(0.0f, 0.0f));
}
} // namespace

void Camera::SetupRender()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    RenderTexture::SetActive(GetCurrentTargetTexture(), 0, GetCurrentTargetCubeFace());
    const RectInt viewport = RectfToRectInt(GetTargetPixelViewport());
    device->SetViewport(viewport);
    device->SetProjectionMatrix(GetProjectionMatrix());
    device->SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
    SetCameraMatrixParams(*device);
    if (ShaderPassContext* context = GetShaderPassContext()) {
        const QualitySetting* level = GetCurrentQualityLevel();
        Billboard::SetCameraGlobals(context->globalKeywords, level && level->billboardsFaceCameraPosition,
                                    GetWorldToCameraMatrix(), GetPosition());
    }
}

void Camera::ClearTarget(bool colorOnly)
{
    uint32_t flags = m_ClearFlags == kCameraClearDepthOnly ? (kClearDepth | kClearStencil)
                     : m_ClearFlags == kCameraClearNothing ? 0u
                                                           : (kClearColor | kClearDepth | kClearStencil);
    if (colorOnly)
        flags &= kClearColor;
    if (flags == 0)
        return;
    float color[4] = {m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a};
    if (GetActiveColorSpace() == kLinearColorSpace)
        for (int channel = 0; channel < 3; ++channel)
            color[channel] = GammaToLinearSpace(color[channel]);
    GraphicsHelper::Clear(flags, color, 1.0f, 0, nullptr);
}

void Camera::RenderSkybox()
{
    FireEvent(kCameraEventBeforeSkybox);
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    Material* material = m_ClearFlags == kCameraClearSkybox ? GetCameraSkyboxMaterial(*this) : nullptr;
    if (material && device && context) {
        // The sky is drawn around this camera's eye, whatever the loops left current.
        device->SetProjectionMatrix(GetProjectionMatrix());
        device->SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
        DrawSkybox(*material, *context);
    }
    FireEvent(kCameraEventAfterSkybox);
}

bool Camera::NeedsImageFilterGrab(bool noGrab) const
{
    if (noGrab || GetTargetTexture())
        return false;
    if (m_TargetColorBuffers[0] && !m_TargetColorBuffers[0]->backBuffer)
        return false;
    if (GetAntiAliasing() > 1)
        return true;
    return m_ClearFlags != kCameraClearSkybox && m_ClearFlags != kCameraClearSolidColor;
}

bool Camera::UsesIntermediateTarget() const
{
    const int path = CalculateRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return true;
    return m_RenderLoop && !m_RenderLoop->GetImageFilters().IsEmpty();
}

// The temporaries the camera's buffers and those of the lights it rendered obtained go back to the pool.
void Camera::ReleaseCommandBufferTemporaries(const CullResults& results) const
{
    m_CommandBuffers->ReleaseTemporaryTextures();
    for (const ActiveLight& light : results.activeLights.lights)
        if (light.state)
            light.state->commandBuffers.ReleaseTemporaryTextures();
}

void Camera::RenderWithLoop(CullResults& results)
{
    RenderLoop& loop = GetRenderLoop();
    ImageFilters& filters = loop.GetImageFilters();
    filters.Prepare(false, m_HDR, GetAntiAliasing());
    m_CurrentTargetTexture = nullptr;
    // Without a grab the camera draws straight into the texture the filters read.
    if (!filters.IsEmpty() && filters.GetFirstTemporary() && !NeedsImageFilterGrab())
        m_CurrentTargetTexture = filters.GetTargetTexture(UsesIntermediateTarget(), false);
    RenderTexture* ownTarget = nullptr;
    if (!m_CurrentTargetTexture && filters.IsEmpty() && UsesIntermediateTarget())
        m_CurrentTargetTexture = ownTarget = GetIntermediateTarget(*this);
    SetupRender();
    DoRenderLoop(loop, results.renderingPath, results, m_ShadowMapCache, false);
    // Scripts draw their own geometry into the camera's image, before the final filters read it.
    GetCameraRenderList().CallRenderObjectBehaviours();
    if (g_FlareHook && !results.replacementShader)
        g_FlareHook(*this);
    if (ownTarget) {
        m_CurrentTargetTexture = nullptr;
        CopyIntermediateToTarget(*this, *ownTarget);
    }
    RenderImageFilters(loop, GetTargetTexture(), false);
    if (g_GUIHook)
        g_GUIHook(*this);
    FireEvent(kCameraEventAfterEverything);
    ReleaseCommandBufferTemporaries(results);
    loop.ReleaseBuiltinTextures();
    filters.ReleaseTemporaries();
    if (ownTarget)
        if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
            pool->Release(ownTarget);
    m_CurrentTargetTexture = nullptr;
}
