#include "Runtime/Camera/RenderPathDispatch.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace {
// Forward flags of the run after a deferred path.
constexpr int kForwardAfterDeferredFlags = 128;
// Camera set-up flags after drawing into a depth texture.
constexpr int kSetupAfterLeftovers = 2;
constexpr int kSetupAfterTransparentDepth = 18;

// Until the deferred loops exist: nothing drawn, everything left over.
void LeaveEverythingToForward(RenderLoop&, dynamic_array<RenderObjectData>& opaque,
                              dynamic_array<RenderObjectData>& leftovers, RenderTexture*& firstOutput,
                              RenderTexture*& depthNormals, const ActiveLights&, bool& depthFlag)
{
    leftovers.assign(opaque.begin(), opaque.end());
    firstOutput = nullptr;
    depthNormals = nullptr;
    depthFlag = false;
}

DeferredOpaqueLoop g_PrePassLoop = &LeaveEverythingToForward;
DeferredOpaqueLoop g_DeferredShadingLoop = &LeaveEverythingToForward;

void SetQueueRange(RenderLoop& loop, int start, int end)
{
    loop.m_QueueRangeStart = start;
    loop.m_QueueRangeEnd = end;
}

// The camera made current again after drawing into one of its textures.
void SetupCameraAgain(Camera& camera, int flags)
{
    (void)flags;
    camera.SetupRender();
}

// Makes the colour surface current with the camera target's depth surface.
void SetColorWithCameraDepth(Camera& camera, RenderTexture& color)
{
    if (!color.Create())
        return;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    GfxDevice* device = GetGfxDevice();
    RenderSurface* depth = target ? target->GetDepthSurface() : device ? device->GetBackBufferDepthSurface() : nullptr;
    RenderSurface* colorSurface = color.GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &colorSurface, depth, 0, -1, 0);
}

void RunImageFilterStage(RenderLoop& loop, RenderTexture* target, bool afterOpaque)
{
    Camera& camera = loop.GetCamera();
    ImageFilters& filters = loop.GetImageFilters();
    const bool intermediate = camera.UsesIntermediateTarget();
    GrabForImageFilters(loop, intermediate, afterOpaque);
    const bool grabbed = !filters.IsEmpty() && camera.NeedsImageFilterGrab();
    filters.DoRender(target, intermediate, afterOpaque, grabbed, camera.GetHDR());
    if (afterOpaque && !grabbed && !filters.IsEmpty())
        camera.SetCurrentTargetTexture(filters.GetTargetTexture(intermediate, false));
}
} // namespace

void SetPrePassRenderLoop(DeferredOpaqueLoop loop)
{
    g_PrePassLoop = loop ? loop : &LeaveEverythingToForward;
}

void SetDeferredShadingRenderLoop(DeferredOpaqueLoop loop)
{
    g_DeferredShadingLoop = loop ? loop : &LeaveEverythingToForward;
}

RenderTexture* GrabForImageFilters(RenderLoop& loop, bool intermediate, bool afterOpaque)
{
    ImageFilters& filters = loop.GetImageFilters();
    Camera& camera = loop.GetCamera();
    if (filters.IsEmpty() || !camera.NeedsImageFilterGrab())
        return nullptr;
    RenderTexture* texture = nullptr;
    if (afterOpaque)
        texture = filters.GetAfterOpaqueFilters().empty() ? nullptr : filters.GetFirstTemporary();
    else
        texture = filters.GetTargetTexture(intermediate, true);
    GfxDevice* device = GetGfxDevice();
    if (!texture || !device)
        return nullptr;
    device->ClearSurfaceMarks();
    RectInt rect = RectfToRectInt(camera.GetPixelRect());
    rect.width = std::min(rect.width, texture->GetWidth());
    rect.height = std::min(rect.height, texture->GetHeight());
    RenderTexture::GrabActiveTarget(*texture, rect.x, rect.y, rect.width, rect.height);
    texture->SetVerticalTexelSign(false);
    return texture;
}

void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque)
{
    Camera& camera = loop.GetCamera();
    camera.FireEvent(afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    RunImageFilterStage(loop, target, afterOpaque);
    camera.FireEvent(afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

void RenderDeferredLeftovers(RenderLoop& loop, int renderingPath, CullResults& results,
                             const DeferredOpaqueOutputs& outputs, dynamic_array<RenderObjectData>& leftovers)
{
    if (leftovers.empty())
        return;
    // Deferred shading applied fog in its own passes already.
    RenderSettings* settings = renderingPath == kRenderPathDeferred ? RenderSettings::Instance() : nullptr;
    const bool fog = settings && settings->GetUseFog();
    if (settings)
        settings->SetUseFog(false);
    Camera& camera = loop.GetCamera();
    camera.FireEvent(kCameraEventBeforeForwardOpaque);
    RenderForwardList(loop, leftovers, true, true, results.activeLights, false, kForwardAfterDeferredFlags);
    camera.FireEvent(kCameraEventAfterForwardOpaque);
    if (settings)
        settings->SetUseFog(fog);

    if (!outputs.firstOutput || !(camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) ||
        !outputs.depthNormals)
        return;
    Shader* shader = GetDepthNormalsShader();
    ShaderPassContext* context = GetShaderPassContext();
    if (!shader || !context)
        return;
    SetColorWithCameraDepth(camera, *outputs.depthNormals);
    RenderRecordsWithReplacement(loop, leftovers, ResolveShader(shader), "RenderType", *context);
    SetupCameraAgain(camera, kSetupAfterLeftovers);
}

void RenderTransparentDepthTextures(RenderLoop& loop, const DeferredOpaqueOutputs& outputs,
                                    dynamic_array<RenderObjectData>& transparent, CullResults& results)
{
    if (!outputs.firstOutput || transparent.empty())
        return;
    Camera& camera = loop.GetCamera();
    ShaderPassContext* context = GetShaderPassContext();
    if (!context)
        return;
    if (GetGpuCaps().hasNativeDepthTexture && (camera.GetDepthTextureMode() & kDepthTextureModeDepth)) {
        if (outputs.depthFlag && outputs.renderingPath == kRenderPathPrePass)
            RenderTexture::SetActive(outputs.firstOutput);
        else
            SetColorWithCameraDepth(camera, *outputs.firstOutput);
        ReplacementData replacement{ResolveShader(results.replacementShader), results.replacementTagID};
        RenderShadowCasterDepth(loop, transparent, replacement, false, *context);
        SetupCameraAgain(camera, kSetupAfterTransparentDepth);
    }
    Shader* shader = GetDepthNormalsShader();
    if (outputs.depthNormals && (camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) && shader) {
        SetColorWithCameraDepth(camera, *outputs.depthNormals);
        RenderRecordsWithReplacement(loop, transparent, ResolveShader(shader), "RenderType", *context);
        SetupCameraAgain(camera, kSetupAfterTransparentDepth);
    }
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowMaps,
                  bool hooksSuppressed)
{
    (void)hooksSuppressed;
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    Camera& camera = loop.GetCamera();
    loop.SetCullResults(&results);
    loop.m_ShadowCullData = &results.shadowCullData;
    loop.m_ShadowMapCache = shadowMaps;
    const bool wireframe = device->GetWireframe();

    loop.BuildRenderObjectLists(results);
    device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    SetQueueRange(loop, 0, kOpaqueQueueRangeEnd);
    DeferredOpaqueOutputs outputs;
    if (renderingPath == kRenderPathPrePass || renderingPath == kRenderPathDeferred) {
        dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
        const DeferredOpaqueLoop opaqueLoop =
            renderingPath == kRenderPathPrePass ? g_PrePassLoop : g_DeferredShadingLoop;
        opaqueLoop(loop, loop.GetOpaqueObjects(), leftovers, outputs.firstOutput, outputs.depthNormals,
                   results.activeLights, outputs.depthFlag);
        outputs.renderingPath = renderingPath;
        RenderDeferredLeftovers(loop, renderingPath, results, outputs, leftovers);
    } else {
        if (RenderCameraDepthTextures(loop, results))
            camera.SetupRender();
        camera.FireEvent(kCameraEventBeforeForwardOpaque);
        RenderForwardList(loop, loop.GetOpaqueObjects(), true, false, results.activeLights, true, 0);
        camera.FireEvent(kCameraEventAfterForwardOpaque);
    }

    camera.RenderSkybox();

    RenderImageFilters(loop, camera.GetTargetTexture(), true);

    SetQueueRange(loop, kOpaqueQueueRangeEnd, kTransparentQueueRangeEnd);
    camera.FireEvent(kCameraEventBeforeForwardAlpha);
    RenderForwardList(loop, loop.GetTransparentObjects(), false, false, results.activeLights, false, 0);
    camera.FireEvent(kCameraEventAfterForwardAlpha);

    RenderTransparentDepthTextures(loop, outputs, loop.GetTransparentObjects(), results);

    loop.SetCullResults(nullptr);
    loop.m_ShadowCullData = nullptr;
    loop.m_ShadowMapCache = nullptr;
    device->SetWireframe(wireframe);
}
