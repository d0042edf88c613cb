// Camera operations scripts reach beyond the stored values: copies, HDR decisions and the per-eye matrices.
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"

namespace {
bool IsCameraHDRFormatSupported()
{
    const GfxDevice* device = GetGfxDevice();
    if (!device)
        return false;
    const int format = device->GetDefaultHDRRTFormat();
    return format >= 0 && format < kRenderTextureFormatCount && GetGpuCaps().supportsRenderTextureFormat[format];
}

Transform* MutableTransformOf(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

const char* const kMultisampleWarning =
    "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without "
    "HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
const char* const kFormatWarning =
    "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
const char* const kMixedDepthWarning =
    "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available "
    "on this platform. This camera will render without HDR buffers.";

// The deferred G-buffer keeps 8-bit targets beside the HDR light target, which needs targets of mixed bit depths.
bool LacksMixedDepthTargets(int path)
{
    return path == kRenderPathDeferred && !GetGpuCaps().hasIndependentMRTBitDepths;
}
} // namespace

// Multisampled targets only resolve with HDR on the deferred paths.
bool Camera::CalculateUsingHDR() const
{
    if (!m_HDR || !IsCameraHDRFormatSupported())
        return false;
    const int path = CalculateRenderingPath();
    if (LacksMixedDepthTargets(path))
        return false;
    return !(GetAntiAliasing() > 1 && path != kRenderPathPrePass && path != kRenderPathDeferred);
}

void Camera::GetHDRWarnings(std::vector<std::string>& warnings) const
{
    warnings.clear();
    if (!m_HDR)
        return;
    const int path = CalculateRenderingPath();
    if (GetAntiAliasing() > 1 && path != kRenderPathPrePass && path != kRenderPathDeferred)
        warnings.emplace_back(kMultisampleWarning);
    if (!IsCameraHDRFormatSupported())
        warnings.emplace_back(kFormatWarning);
    if (LacksMixedDepthTargets(path))
        warnings.emplace_back(kMixedDepthWarning);
}

bool Camera::GetStereoEnabled() const
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen && screen->IsStereoscopic();
}

void Camera::SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right)
{
    m_StereoView[0] = left;
    m_StereoView[1] = right;
    m_ImplicitStereoView = false;
}

void Camera::ResetStereoViewMatrices()
{
    m_ImplicitStereoView = true;
}

void Camera::SetStereoProjectionMatrices(const Matrix4x4f& left, const Matrix4x4f& right)
{
    m_StereoProjection[0] = left;
    m_StereoProjection[1] = right;
    m_ImplicitStereoProjection = false;
}

void Camera::ResetStereoProjectionMatrices()
{
    m_ImplicitStereoProjection = true;
}

Matrix4x4f Camera::GetStereoViewMatrix(int eye) const
{
    return m_ImplicitStereoView ? GetWorldToCameraMatrix() : m_StereoView[eye == 1 ? 1 : 0];
}

Matrix4x4f Camera::GetStereoProjectionMatrix(int eye) const
{
    return m_ImplicitStereoProjection ? GetProjectionMatrix() : m_StereoProjection[eye == 1 ? 1 : 0];
}

void Camera::CopyFrom(const Camera& other)
{
    if (&other == this)
        return;
    Transform* transform = MutableTransformOf(*this);
    const Transform* source = MutableTransformOf(other);
    if (transform && source)
        transform->SetPositionAndRotation(source->GetPosition(), source->GetRotation());

    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_FieldOfView = other.m_FieldOfView;
    m_Orthographic = other.m_Orthographic;
    m_OrthographicSize = other.m_OrthographicSize;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_RenderingPath = other.m_RenderingPath;
    m_HDR = other.m_HDR;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullDistances = other.m_LayerCullDistances;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    m_CameraType = other.m_CameraType;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_Aspect = other.m_Aspect;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_ImplicitFieldOfView = other.m_ImplicitFieldOfView;
    m_WorldToCamera = other.m_WorldToCamera;
    m_ImplicitWorldToCamera = other.m_ImplicitWorldToCamera;
    m_Projection = other.GetProjectionMatrix();
    m_ImplicitProjection = other.m_ImplicitProjection;
    m_CullingProjection = other.m_CullingProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    // The depth and the target move the camera in the render list; the setters keep the list in order.
    SetTargetDisplay(other.m_TargetDisplay);
    SetTargetTexture(other.GetTargetTexture());
    SetDepth(other.m_Depth);
    MarkProjectionDirty();
}
