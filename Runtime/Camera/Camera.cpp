#include "Runtime/Camera/Camera.h"
#include "Runtime/CommandBuffer/CommandBufferLists.h"

#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const float kVanishingW = 1e-7f;

bool IsFinite(const Matrix4x4f& m)
{
    for (int index = 0; index < 16; ++index)
        if (!std::isfinite(m[index]))
            return false;
    return true;
}

bool IsFinite(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Row 2, columns 0 and 1: what an off-centre or oblique projection sets.
bool HasOffCentreTerms(const Matrix4x4f& projection)
{
    return projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
}

void ReportCameraError(const char* message, int instanceID)
{
    ReportMessage(message, 0, "", __LINE__, kReportError, instanceID);
}

// A camera read or made on its own has no transform: it sits at the origin.
const Transform* FindTransform(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}
} // namespace

Camera::Camera(int label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_IntermediateRenderers(std::make_unique<IntermediateRendererList>()),
      m_TreeRenderers(std::make_unique<BorrowedRendererList>()),
      m_CommandBuffers(std::make_unique<CommandBufferLists>(kCameraCommandBufferEventCount))
{
    m_WorldToCamera.SetIdentity();
    m_Projection.SetIdentity();
    m_CullingProjection.SetIdentity();
    m_WorldToClip.SetIdentity();
    m_WorldToClipView.SetIdentity();
    m_ShadowMapCache = ShadowMapCache::Create();
}

Camera::~Camera()
{
    // PrepareForDeletion left the render list and dropped the queued renderers on the deleting thread.
    CheckNotLinkedOnBatchDeleteThread(m_InRenderList || m_IntermediateRenderers->GetCount() != 0,
                                      "A camera was still in the render list or held renderers when the deletion "
                                      "thread destroyed it");
    if (!IsBatchDeleteThread())
        LeaveFrameLists();
    ShadowMapCache::Destroy(m_ShadowMapCache);
}

void Camera::PrepareForDeletion()
{
    Behaviour::PrepareForDeletion();
    LeaveFrameLists();
    m_CommandBuffers->RemoveAll();
}

void Camera::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    m_CommandBuffers->Add(event, buffer);
}

void Camera::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    m_CommandBuffers->Remove(event, buffer);
}

void Camera::RemoveCommandBuffers(int event)
{
    m_CommandBuffers->RemoveEvent(event);
}

void Camera::RemoveAllCommandBuffers()
{
    m_CommandBuffers->RemoveAll();
}

void Camera::LeaveFrameLists()
{
    CameraRenderList& list = GetCameraRenderList();
    if (m_InRenderList)
        list.RemoveCamera(*this);
    list.ForgetFrameEndCamera(*this);
    m_IntermediateRenderers->Clear();
}

void Camera::EndRendering()
{
    ShadowMapCache::Clear(m_ShadowMapCache);
}

void Camera::RegisterClass()
{
    RegisterDerivedClass<Camera, Behaviour>("Camera", false);
}

void Camera::Reset()
{
    Behaviour::Reset();
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.474510f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_CullingMask = 0xFFFFFFFFu;
    m_EventMask = 0xFFFFFFFFu;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_TargetTexture = nullptr;
    m_TargetDisplay = 0;
    m_HDR = false;
    m_OcclusionCulling = true;
    m_LayerCullDistances = LayerCullDistances();
    m_LayerCullSpherical = false;
    m_DepthTextureMode = 0;
    m_ClearStencilAfterLightingPass = false;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    ResetFieldOfView();
    ResetWorldToCameraMatrix();
    ResetProjectionMatrix();
    ResetAspect();
}

void Camera::AwakeAfterLoad(int mode)
{
    MarkProjectionDirty();
    RecomputeImplicitAspect();
    Behaviour::AwakeAfterLoad(mode);
}

void Camera::AddToManager()
{
    RecomputeImplicitAspect();
    GetCameraRenderList().AddCamera(*this);
}

void Camera::RemoveFromManager()
{
    CameraRenderList& list = GetCameraRenderList();
    const bool rendering = list.GetCurrentCameraReference().GetInstanceID() == GetInstanceID();
    list.RemoveCamera(*this);
    // A render in progress still draws them.
    if (rendering)
        list.ClearAtFrameEnd(*this);
    else
        m_IntermediateRenderers->Clear();
}

void Camera::AddIntermediateRenderer(RenderNodeSource* renderer, int layer, const AABB& worldBounds)
{
    m_IntermediateRenderers->Add(renderer, layer, worldBounds);
    if (!m_InRenderList)
        GetCameraRenderList().ClearAtFrameEnd(*this);
}

void Camera::SetLayerCullDistances(const float distances[kCameraLayerCount])
{
    std::copy(distances, distances + kCameraLayerCount, m_LayerCullDistances.values);
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (m_InRenderList) {
        // Taken out and put back: the list keeps its cameras ordered by depth.
        GetCameraRenderList().RemoveCamera(*this);
        GetCameraRenderList().AddCamera(*this);
    }
}

void Camera::SetTargetDisplay(int display)
{
    m_TargetDisplay = display;
    RecomputeImplicitAspect();
}

void Camera::MarkProjectionDirty()
{
    m_DirtyProjection = true;
    m_DirtyWorldToClip = true;
}

void Camera::SetNear(float distance)
{
    m_NearClip = distance;
    MarkProjectionDirty();
}

void Camera::SetFar(float distance)
{
    m_FarClip = distance;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    m_ImplicitFieldOfView = false;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    m_FieldOfView = kDefaultFieldOfView;
    m_ImplicitFieldOfView = true;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    m_ImplicitAspect = true;
    RecomputeImplicitAspect();
}

void Camera::RecomputeImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    const Rectf rect = GetPixelRect();
    m_Aspect = rect.height > 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    RecomputeImplicitAspect();
}

void Camera::SetPixelRect(const Rectf& rect)
{
    const Rectf target = GetTargetRect();
    if (target.width > 0.0f && target.height > 0.0f)
        m_NormalizedViewPortRect = Rectf((rect.x - target.x) / target.width, (rect.y - target.y) / target.height,
                                         rect.width / target.width, rect.height / target.height);
    else
        m_NormalizedViewPortRect = Rectf();
    RecomputeImplicitAspect();
}

namespace {
Rectf ScreenRect()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()))
                  : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

Rectf Camera::GetTargetRect() const
{
    if (const RenderTexture* texture = GetTargetTexture())
        return Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
    // Buffers of a render texture given with SetTargetBuffers (all of one size) bound the camera as its texture
    // would.
    if (const RenderSurface* color = m_TargetColorBuffers[0]; color && !color->backBuffer)
        return Rectf(0.0f, 0.0f, float(color->width), float(color->height));
    // Another active display's window has that display's rendering size.
    if (m_TargetDisplay != 0 && DisplayManager::IsDisplayActive(m_TargetDisplay))
        if (const MonitorRecord* display = GetMonitorRecord(m_TargetDisplay))
            return Rectf(0.0f, 0.0f, float(display->currentWidth), float(display->currentHeight));
    return ScreenRect();
}

Rectf GetCameraOrScreenPixelRect(const Camera* camera)
{
    return camera ? camera->GetPixelRect() : ScreenRect();
}

Rectf Camera::GetPixelRect() const
{
    const Rectf target = GetTargetRect();
    const Rectf& n = m_NormalizedViewPortRect;
    if (!IsFinite(n))
        return Rectf();
    const float right = target.x + target.width;
    const float top = target.y + target.height;
    const float x0 = std::clamp(target.x + n.x * target.width, target.x, right);
    const float x1 = std::clamp(target.x + (n.x + n.width) * target.width, target.x, right);
    const float y0 = std::clamp(target.y + n.y * target.height, target.y, top);
    const float y1 = std::clamp(target.y + (n.y + n.height) * target.height, target.y, top);
    const RectInt pixels = RectfToRectInt(Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)));
    return Rectf(float(pixels.x), float(pixels.y), float(std::max(pixels.width, 0)), float(std::max(pixels.height, 0)));
}

Matrix4x4f Camera::GetWorldToCameraMatrix() const
{
    if (!m_ImplicitWorldToCamera)
        return m_WorldToCamera;
    Matrix4x4f view;
    if (const Transform* transform = FindTransform(*this))
        view = transform->GetWorldToLocalMatrixNoScale();
    else
        view.SetIdentity();
    // Camera space looks down -z.
    for (int column = 0; column < 4; ++column)
        view.Get(2, column) = -view.Get(2, column);
    return view;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f cameraToWorld;
    if (!InvertMatrix4x4Full(GetWorldToCameraMatrix(), cameraToWorld) || !IsFinite(cameraToWorld))
        cameraToWorld.SetIdentity();
    return cameraToWorld;
}

bool Camera::AreProjectionValuesUsable() const
{
    if (!std::isfinite(m_NearClip) || !std::isfinite(m_FarClip) || !(m_NearClip < m_FarClip))
        return false;
    if (!std::isfinite(m_Aspect) || m_Aspect == 0.0f)
        return false;
    if (m_Orthographic)
        return std::isfinite(m_OrthographicSize) && m_OrthographicSize != 0.0f;
    return m_NearClip > 0.0f && std::isfinite(m_FieldOfView) && m_FieldOfView > 0.0f && m_FieldOfView < 180.0f;
}

Matrix4x4f Camera::CalculateImplicitProjection() const
{
    Matrix4x4f projection;
    if (!AreProjectionValuesUsable()) {
        projection.SetIdentity();
        return projection;
    }
    if (m_Orthographic) {
        const float halfHeight = m_OrthographicSize;
        const float halfWidth = halfHeight * m_Aspect;
        projection.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, m_NearClip, m_FarClip);
    } else {
        projection.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
    }
    if (!IsFinite(projection))
        projection.SetIdentity();
    return projection;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ImplicitProjection && m_DirtyProjection) {
        m_Projection = CalculateImplicitProjection();
        m_DirtyProjection = false;
        m_DirtyWorldToClip = true;
    }
    return m_Projection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_DirtyProjection = false;
    m_DirtyWorldToClip = true;
    if (!HasOffCentreTerms(matrix)) {
        m_CullingProjection = matrix;
        m_ImplicitCullingMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitCullingMatrix = true;
    MarkProjectionDirty();
}

Matrix4x4f Camera::GetWorldToClipMatrix() const
{
    const Matrix4x4f view = GetWorldToCameraMatrix();
    const Matrix4x4f& projection = GetProjectionMatrix();
    // The view of an implicit camera follows its transform, which says nothing when it moves.
    if (m_DirtyWorldToClip || !MatricesEqual(view, m_WorldToClipView)) {
        MultiplyMatrices4x4(&projection, &view, &m_WorldToClip);
        m_WorldToClipView = view;
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

Matrix4x4f Camera::GetCullingMatrix() const
{
    const Matrix4x4f view = GetWorldToCameraMatrix();
    const Matrix4x4f projection = m_ImplicitCullingMatrix ? CalculateImplicitProjection() : m_CullingProjection;
    Matrix4x4f cullingMatrix;
    MultiplyMatrices4x4(&projection, &view, &cullingMatrix);
    return cullingMatrix;
}

void Camera::SaveMatrices(CameraMatricesRecord& record) const
{
    record.worldToCamera = GetWorldToCameraMatrix();
    record.projection = GetProjectionMatrix();
    record.implicitWorldToCamera = m_ImplicitWorldToCamera;
    record.implicitProjection = m_ImplicitProjection;
}

void Camera::RestoreMatrices(const CameraMatricesRecord& record)
{
    m_WorldToCamera = record.worldToCamera;
    m_Projection = record.projection;
    m_ImplicitWorldToCamera = record.implicitWorldToCamera;
    m_ImplicitProjection = record.implicitProjection;
    MarkProjectionDirty();
}

bool Camera::IsViewUsable() const
{
    if (m_ImplicitProjection && !AreProjectionValuesUsable())
        return false;
    const Rectf pixels = GetPixelRect();
    if (!(pixels.width > 0.0f) || !(pixels.height > 0.0f))
        return false;
    return IsFinite(GetWorldToClipMatrix());
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = FindTransform(*this);
    return transform ? transform->GetPosition() : Vector3f();
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world) const
{
    if (!IsViewUsable() || !IsFinite(world))
        return Vector3f();
    const Vector4f clip = GetWorldToClipMatrix().MultiplyVector4(Vector4f(world.x, world.y, world.z, 1.0f));
    if (std::fabs(clip.w) <= kVanishingW)
        return Vector3f();
    const Vector3f inCamera = GetWorldToCameraMatrix().MultiplyPoint3(world);
    return Vector3f((clip.x / clip.w + 1.0f) * 0.5f, (clip.y / clip.w + 1.0f) * 0.5f, -inCamera.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& viewport) const
{
    const Rectf pixels = GetPixelRect();
    return Vector3f(pixels.x + viewport.x * pixels.width, pixels.y + viewport.y * pixels.height, viewport.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf pixels = GetPixelRect();
    if (!(pixels.width > 0.0f) || !(pixels.height > 0.0f))
        return Vector3f(0.0f, 0.0f, screen.z);
    return Vector3f((screen.x - pixels.x) / pixels.width, (screen.y - pixels.y) / pixels.height, screen.z);
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world) const
{
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport) const
{
    if (!IsViewUsable() || !IsFinite(viewport))
        return Vector3f();
    const Matrix4x4f& projection = GetProjectionMatrix();
    // Where the depth lands in device depth, then back through the inverse projection.
    const Vector4f depthClip = projection.MultiplyVector4(Vector4f(0.0f, 0.0f, -viewport.z, 1.0f));
    if (std::fabs(depthClip.w) <= kVanishingW)
        return Vector3f();
    Matrix4x4f clipToCamera;
    if (!InvertMatrix4x4Full(projection, clipToCamera))
        return Vector3f();
    const Vector3f device(viewport.x * 2.0f - 1.0f, viewport.y * 2.0f - 1.0f, depthClip.z / depthClip.w);
    const Vector3f point = ProjectPointHomogeneous(clipToCamera, device);
    return IsFinite(point) ? point : Vector3f();
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport) const
{
    if (!IsViewUsable())
        return Vector3f();
    return GetCameraToWorldMatrix().MultiplyPoint3(ViewportToCameraPoint(viewport));
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen) const
{
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const Vector3f& viewport) const
{
    const Vector3f forward = NormalizeSafe(GetCameraToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f)),
                                           Vector3f(0.0f, 0.0f, 1.0f));
    if (!IsViewUsable())
        return Ray(GetPosition(), forward);
    const Vector3f nearPoint = ViewportToWorldPoint(Vector3f(viewport.x, viewport.y, m_NearClip));
    const Vector3f farPoint = ViewportToWorldPoint(Vector3f(viewport.x, viewport.y, m_NearClip + 1.0f));
    const Vector3f direction = NormalizeSafe(farPoint - nearPoint, forward);
    // Points far apart can overflow their difference.
    return Ray(nearPoint, IsFinite(direction) ? direction : forward);
}

Ray Camera::ScreenPointToRay(const Vector3f& screen) const
{
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    m_TargetTexture = texture;
    if (m_InRenderList) {
        // The list it belongs in depends on the target.
        GetCameraRenderList().RemoveCamera(*this);
        GetCameraRenderList().AddCamera(*this);
    }
    RecomputeImplicitAspect();
}

RenderSurface* Camera::GetTargetColorBuffer(int index) const
{
    return index >= 0 && index < m_TargetColorBufferCount ? m_TargetColorBuffers[index] : nullptr;
}

bool Camera::SetTargetBuffers(int colorCount, RenderSurface* const* colors, RenderSurface* depth)
{
    if (colorCount <= 0 || colorCount > kMaxColorRenderTargets || !colors || !depth)
        return false;
    bool anyScreen = false;
    bool anyTexture = false;
    for (int index = 0; index < colorCount; ++index) {
        if (!colors[index])
            return false;
        (colors[index]->backBuffer ? anyScreen : anyTexture) = true;
    }
    if (anyScreen && anyTexture) {
        ReportCameraError("You're trying to mix color buffers from RenderTexture and from screen.", GetInstanceID());
        return false;
    }
    if (anyScreen != (depth->backBuffer != 0)) {
        ReportCameraError("You're trying to mix color and depth buffers from RenderTexture and from screen.",
                          GetInstanceID());
        return false;
    }
    for (int index = 0; index < colorCount; ++index) {
        if (colors[index]->width != depth->width || colors[index]->height != depth->height) {
            ReportCameraError("Camera.SetTargetBuffers can only accept RenderBuffers with same size.", GetInstanceID());
            return false;
        }
    }
    std::fill(std::begin(m_TargetColorBuffers), std::end(m_TargetColorBuffers), nullptr);
    std::copy(colors, colors + colorCount, m_TargetColorBuffers);
    m_TargetColorBufferCount = colorCount;
    m_TargetDepthBuffer = depth;
    GetCameraRenderList().AddTargetBufferCamera(*this);
    return true;
}

void Camera::ResetTargetBuffers()
{
    std::fill(std::begin(m_TargetColorBuffers), std::end(m_TargetColorBuffers), nullptr);
    m_TargetColorBufferCount = 1;
    m_TargetDepthBuffer = nullptr;
}

void Camera::OnRenderSurfaceDestroyed(RenderSurface* surface, RenderTexture* texture)
{
    const bool hasTargetTexture = m_TargetTexture.GetInstanceID() != 0;
    const bool isTargetTexture =
        texture && hasTargetTexture && texture->GetInstanceID() == m_TargetTexture.GetInstanceID();
    bool isTargetBuffer = surface && surface == m_TargetDepthBuffer;
    for (int index = 0; index < m_TargetColorBufferCount && surface; ++index)
        isTargetBuffer = isTargetBuffer || m_TargetColorBuffers[index] == surface;
    if (!isTargetTexture && !isTargetBuffer)
        return;
    ResetTargetBuffers();
    if (!hasTargetTexture && isTargetBuffer)
        ReportCameraError("Releasing render texture whose render buffer is set as Camera's target buffer with "
                          "Camera.SetTargetBuffers!",
                          GetInstanceID());
}

int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == kRenderPathUsePlayerSettings) {
        const PlayerSettings* settings = GetPlayerSettings();
        path = settings ? settings->GetRenderingPath() : kRenderPathForward;
    }
    if (path != kRenderPathPrePass && path != kRenderPathDeferred)
        return path;
    const GpuCaps& caps = GetGpuCaps();
    const bool deviceHasPath = path == kRenderPathPrePass ? caps.hasPrePassRenderLoop : caps.hasDeferredRenderLoop;
    if (deviceHasPath && !m_Orthographic && caps.hasRenderToTexture && !HasOffCentreTerms(GetProjectionMatrix()))
        return path;
    return kRenderPathForward;
}

template <typename TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "m_NearClipPlane");
    transfer.Transfer(m_FarClip, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_EventMask, "m_EventMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_LayerCullDistances, "m_LayerCullDistances");
    transfer.Transfer(m_LayerCullSpherical, "m_LayerCullSpherical");
    transfer.Align();
    transfer.Transfer(m_DepthTextureMode, "m_DepthTextureMode");
    transfer.Transfer(m_ClearStencilAfterLightingPass, "m_ClearStencilAfterLightingPass");
    transfer.Align();
    transfer.Transfer(m_OpaqueSortMode, "m_OpaqueSortMode");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
    if constexpr (TransferFunction::kIsReading)
        MarkProjectionDirty();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Camera)
