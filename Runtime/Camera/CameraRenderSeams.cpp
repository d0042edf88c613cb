#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/PrePassRenderLoop.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Shaders/GrabPassTextureServices.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace {
constexpr int kClearShaderPassCount = 8;

// The camera half of what grab passes need.
class CameraGrabPassEnvironment : public RenderTextureGrabPassEnvironment
{
public:
    Camera* GetCurrentCamera() override { return GetCameraRenderList().GetCurrentCamera(); }
    Rectf GetCameraPixelRect(Camera& camera) override { return camera.GetPixelRect(); }
    Rectf GetCameraScreenViewportRect(Camera& camera) override { return camera.GetScreenViewportRect(); }
    bool IsCameraHDR(Camera& camera) override { return camera.GetHDR(); }
};

CameraGrabPassEnvironment g_GrabEnvironment;
} // namespace

bool ApplyClearShaderPass(int pass, const ShaderPropertySheet* properties)
{
    Shader* shader = Shader::GetClearShader();
    ParsedShader* parsed = shader ? shader->GetParsedShader() : nullptr;
    ShaderPassContext* context = GetShaderPassContext();
    if (!parsed || !context || parsed->GetSubShaderCount() == 0 || pass < 0 || pass >= kClearShaderPassCount)
        return false;
    const SubShader& subShader = parsed->GetActiveSubShader();
    if (subShader.GetPassCount() != kClearShaderPassCount)
        return false;
    static const ShaderPropertySheet kNoProperties(kMemShader);
    subShader.GetPass(pass)->Apply(0, properties ? *properties : kNoProperties, *context, shader, pass);
    return true;
}

void InstallCameraRenderSeams()
{
    SetGrabPassEnvironment(&g_GrabEnvironment);
    GraphicsHelper::SetClearShaderPassApplier(&ApplyClearShaderPass);
}

void RemoveCameraRenderSeams()
{
    GraphicsHelper::SetClearShaderPassApplier(nullptr);
    if (GetGrabPassEnvironment() == &g_GrabEnvironment)
        SetGrabPassEnvironment(nullptr);
    ReleaseBlitCopyMaterial();
    ReleaseDepthRenderingMaterials();
    ReleaseCubemapFilterMaterials();
    ReleaseDeferredShadingResources();
    ReleasePrePassResources();
}
