#include "Runtime/Camera/ReflectionProbeCapture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kProbeCaptureHideFlags = 61;
constexpr int kProbeAllFaces = 63;
constexpr int kProbeTrilinearFilter = 2;
constexpr int kProbeTextureAwakeMode = 4;

PPtr<Camera> g_ReflectionProbeCamera;

bool UseProbeMips()
{
    const GfxDevice* device = GetGfxDevice();
    // "OpenGL ES 2" samples explicit levels only with an extension this device layer does not report.
    if (device && device->GetRenderer() == kGfxRendererOpenGLES20)
        return false;
    return GetGpuCaps().shaderCaps > 20;
}

float ProbeColourByte(float value)
{
    return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

// Shadow distance, clip planes, clear, background (each channel as a byte, alpha 1) and layers of the probe, with
// the quality level's shadow distance set to the probe's while the capture runs.
class CaptureSettingsScope
{
public:
    CaptureSettingsScope(Camera& camera, const ReflectionProbe& probe) : m_Quality(GetQualitySettings())
    {
        if (m_Quality) {
            m_ShadowDistance = m_Quality->GetShadowDistance();
            m_Quality->SetShadowDistance(probe.m_ShadowDistance);
        }
        camera.SetNear(probe.m_NearClip);
        camera.SetFar(probe.m_FarClip);
        camera.SetClearFlags(static_cast<int>(probe.m_ClearFlags));
        const ColorRGBAf& background = probe.m_BackGroundColor;
        camera.SetBackgroundColor(ColorRGBAf(ProbeColourByte(background.r), ProbeColourByte(background.g),
                                             ProbeColourByte(background.b), 1.0f));
        camera.SetCullingMask(probe.m_CullingMask);
    }
    ~CaptureSettingsScope()
    {
        if (m_Quality)
            m_Quality->SetShadowDistance(m_ShadowDistance);
    }
    CaptureSettingsScope(const CaptureSettingsScope&) = delete;
    CaptureSettingsScope& operator=(const CaptureSettingsScope&) = delete;

private:
    QualitySettings* m_Quality;
    float m_ShadowDistance = 0.0f;
};

void RenderCubeReflectionProbe(Camera& camera, ReflectionProbe& probe, RenderTexture& target, int faceMask)
{
    target.DiscardContents(faceMask == kProbeAllFaces, true);
    Transform* cameraTransform = camera.GetGameObjectPtr()->QueryTransform();
    cameraTransform->SetRotation(Quaternionf::Identity());
    camera.SetOrthographic(false);
    ++ReflectionProbeCaptureCount();
    cameraTransform->SetPosition(probe.GetPosition());
    {
        const CaptureSettingsScope settings(camera, probe);
        camera.SetAspect(1.0f);
        camera.SetOcclusionCulling(probe.m_UseOcclusionCulling);
        camera.RenderToCubemap(&target, faceMask);
    }
    --ReflectionProbeCaptureCount();
}

void RenderCardReflectionProbe(Camera& camera, ReflectionProbe& probe, RenderTexture& target)
{
    Transform* probeTransform = probe.GetGameObjectPtr()->QueryTransform();
    const Matrix4x4f placement = probeTransform->GetLocalToWorldMatrixNoScale();
    const Vector3f scale = probeTransform->GetLossyScale();
    const float sx = std::max(scale.x, 0.01f), sy = std::max(scale.y, 0.01f);
    const Vector3f axisY = placement.GetAxisY(), axisZ = placement.GetAxisZ();
    Transform* cameraTransform = camera.GetGameObjectPtr()->QueryTransform();
    cameraTransform->SetPosition(placement.GetPosition() + axisZ * probe.m_NearClip);
    Quaternionf rotation = Quaternionf::Identity();
    LookRotationToQuaternion(-axisZ, -axisY, &rotation);
    cameraTransform->SetRotation(rotation);
    const CaptureSettingsScope settings(camera, probe);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(sy);
    camera.SetAspect(sx / sy);
    camera.SetOcclusionCulling(probe.m_UseOcclusionCulling);
    camera.SetTargetTexture(&target);
    camera.StandaloneRender(2, nullptr, std::string());
}

bool CanCaptureProbes()
{
    return GetGfxDevice() && GetGpuCaps().hasRenderToCubemap;
}

void DestroyProbeTexture(RenderTexture* texture)
{
    DestroyObjectWithChecks(texture);
}

void RenderProbeFaces(ReflectionProbe& probe, RenderTexture& target, int faceMask)
{
    Camera* camera = GetReflectionProbeCamera();
    if (!camera)
        return;
    if (probe.m_Type == kReflectionProbeCube)
        RenderCubeReflectionProbe(*camera, probe, target, faceMask);
    else if (probe.m_Type == kReflectionProbeCard)
        RenderCardReflectionProbe(*camera, probe, target);
}

void ConvolveProbeMips(RenderTexture& target, RenderTexture& scratch, int firstMip, int lastMip, bool finish)
{
    if (target.GetMipCount() > 1)
        ConvolveReflectionProbeMips(&target, &scratch, 1, kProbeAllFaces, firstMip, lastMip, finish);
}

void CopyProbeCube(RenderTexture& source, Texture& destination)
{
    BlendCubemap(&source, &source, 1.0f, &destination);
}

int ActiveGPUIndex()
{
    const GfxDevice* device = GetGfxDevice();
    return device ? device->GetActiveGPUIndex() : 0;
}
} // namespace

Camera* GetReflectionProbeCamera()
{
    if (Camera* camera = g_ReflectionProbeCamera)
        return camera;
    GameObject* gameObject =
        CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbeCaptureHideFlags, "Camera", nullptr);
    auto* camera = gameObject ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
    if (!camera)
        return nullptr;
    // Disabled: the frame's camera loop never renders it on its own.
    camera->SetEnabled(false);
    // Captures render forward whatever path the player settings give the game's cameras: the deferred path does not
    // draw into cube faces.
    camera->SetRenderingPath(kRenderPathForward);
    g_ReflectionProbeCamera = camera;
    return camera;
}

RenderTexture* CreateReflectionProbeRenderTexture(ReflectionProbe& probe)
{
    GfxDevice* device = GetGfxDevice();
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!device || !texture)
        return texture;
    texture->Reset();
    texture->SetHideFlags(kProbeCaptureHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(probe.m_Resolution);
    texture->SetHeight(probe.m_Resolution);
    texture->SetColorFormat(probe.m_HDR ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat());
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.m_Type == kReflectionProbeCube ? kTexDimCube : kTexDim2D);
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !probe.m_HDR);
    const bool mips = UseProbeMips();
    texture->SetMipMap(mips);
    texture->SetGenerateMips(false);
    if (mips)
        texture->SetFilterMode(kProbeTrilinearFilter);
    texture->SetAnisoLevel(0);
    texture->Create();
    texture->AwakeAfterLoad(kProbeTextureAwakeMode);
    return texture;
}

void InstallReflectionProbeCaptures()
{
    ReflectionProbeCaptureFunctions functions;
    functions.canCapture = &CanCaptureProbes;
    functions.createTexture = &CreateReflectionProbeRenderTexture;
    functions.destroyTexture = &DestroyProbeTexture;
    functions.renderFaces = &RenderProbeFaces;
    functions.convolveMips = &ConvolveProbeMips;
    functions.copyCube = &CopyProbeCube;
    functions.activeGPUIndex = &ActiveGPUIndex;
    SetReflectionProbeCaptureFunctions(functions);
}

void RemoveReflectionProbeCaptures()
{
    SetReflectionProbeCaptureFunctions(ReflectionProbeCaptureFunctions());
    g_ReflectionProbeCamera = nullptr;
}
