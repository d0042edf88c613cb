#include "Runtime/Camera/Scripting/CameraScriptBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/Physics2DModuleInterface.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Scripting/ScriptingRenderBuffer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
float Camera_get_fieldOfView(MonoObject* self)
{
    return ScriptingThis<Camera>(self).GetFieldOfView();
}

void Camera_set_fieldOfView(MonoObject* self, float degrees)
{
    ScriptingThis<Camera>(self).SetFieldOfView(degrees);
}

// Cameras without a target texture first, then those with one; entries that no longer resolve are skipped.
dynamic_array<Object*> AllCameras()
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    const CameraRenderList& list = GetCameraRenderList();
    for (const auto* cameraList : {&list.GetOnscreenCameras(), &list.GetOffscreenCameras()})
        for (const PPtr<Camera>& camera : *cameraList)
            if (Camera* resolved = camera.Resolve())
                cameras.push_back(resolved);
    return cameras;
}

int32_t Camera_get_allCamerasCount()
{
    const CameraRenderList& list = GetCameraRenderList();
    return static_cast<int32_t>(list.GetOnscreenCameras().size() + list.GetOffscreenCameras().size());
}

MonoClass* CameraClass()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager ? manager->GetClassForClassID(Camera::kClassID) : nullptr;
}

MonoArray* Camera_get_allCameras()
{
    MonoClass* klass = CameraClass();
    if (!klass)
        return nullptr;
    const dynamic_array<Object*> cameras = AllCameras();
    return FillScriptingObjectArray(klass, cameras.data(), cameras.size());
}

int32_t Camera_GetAllCameras(MonoArray* cameras)
{
    if (!cameras)
        RaiseNullExceptionWithMessage("(null)");
    const size_t count = static_cast<size_t>(Camera_get_allCamerasCount());
    if (ScriptingArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. "
                               "Use Camera.allCamerasCount to get the needed size.");
    const dynamic_array<Object*> found = AllCameras();
    return static_cast<int32_t>(FillScriptingArrayWithWrappers(cameras, found.data(), found.size(), 0));
}

// Settings stored as given: one getter or setter per camera field.
#define CAMERA_GET(name, type, getter)                                                                                 \
    type Camera_get_##name(MonoObject* self)                                                                           \
    {                                                                                                                  \
        return static_cast<type>(ScriptingThis<Camera>(self).getter());                                                \
    }
#define CAMERA_SET(name, type, setter)                                                                                 \
    void Camera_set_##name(MonoObject* self, type value)                                                               \
    {                                                                                                                  \
        ScriptingThis<Camera>(self).setter(value);                                                                     \
    }
#define CAMERA_GET_BOOL(name, getter)                                                                                  \
    int32_t Camera_get_##name(MonoObject* self)                                                                        \
    {                                                                                                                  \
        return ScriptingBool(ScriptingThis<Camera>(self).getter());                                                    \
    }
#define CAMERA_SET_BOOL(name, setter)                                                                                  \
    void Camera_set_##name(MonoObject* self, int32_t value)                                                            \
    {                                                                                                                  \
        ScriptingThis<Camera>(self).setter(ScriptingBoolArg(value));                                                   \
    }

CAMERA_GET(renderingPath, int32_t, GetRenderingPath)
CAMERA_SET(renderingPath, int32_t, SetRenderingPath)
CAMERA_GET(actualRenderingPath, int32_t, CalculateRenderingPath)
CAMERA_GET_BOOL(hdr, CalculateUsingHDR)
CAMERA_SET_BOOL(hdr, SetHDR)
CAMERA_GET(orthographicSize, float, GetOrthographicSize)
CAMERA_SET(orthographicSize, float, SetOrthographicSize)
CAMERA_GET_BOOL(orthographic, GetOrthographic)
CAMERA_SET_BOOL(orthographic, SetOrthographic)
CAMERA_GET(opaqueSortMode, int32_t, GetOpaqueSortMode)
CAMERA_SET(opaqueSortMode, int32_t, SetOpaqueSortMode)
CAMERA_GET(transparencySortMode, int32_t, GetTransparencySortMode)
CAMERA_SET(transparencySortMode, int32_t, SetTransparencySortMode)
CAMERA_GET(depth, float, GetDepth)
CAMERA_SET(depth, float, SetDepth)
CAMERA_GET(aspect, float, GetAspect)
CAMERA_SET(aspect, float, SetAspect)
CAMERA_GET(cullingMask, int32_t, GetCullingMask)
CAMERA_SET(cullingMask, int32_t, SetCullingMask)
CAMERA_GET(eventMask, int32_t, GetEventMask)
CAMERA_SET(eventMask, int32_t, SetEventMask)
CAMERA_GET(nearClipPlane, float, GetNear)
CAMERA_SET(nearClipPlane, float, SetNear)
CAMERA_GET(farClipPlane, float, GetFar)
CAMERA_SET(farClipPlane, float, SetFar)
CAMERA_GET(clearFlags, int32_t, GetClearFlags)
CAMERA_SET(clearFlags, int32_t, SetClearFlags)
CAMERA_GET(stereoSeparation, float, GetStereoSeparation)
CAMERA_SET(stereoSeparation, float, SetStereoSeparation)
CAMERA_GET(stereoConvergence, float, GetStereoConvergence)
CAMERA_SET(stereoConvergence, float, SetStereoConvergence)
CAMERA_GET(cameraType, int32_t, GetCameraType)
CAMERA_SET(cameraType, int32_t, SetCameraType)
CAMERA_GET_BOOL(stereoMirrorMode, GetStereoMirrorMode)
CAMERA_SET_BOOL(stereoMirrorMode, SetStereoMirrorMode)
CAMERA_GET_BOOL(stereoEnabled, GetStereoEnabled)
CAMERA_GET(targetDisplay, int32_t, GetTargetDisplay)
CAMERA_SET(targetDisplay, int32_t, SetTargetDisplay)
CAMERA_GET_BOOL(useOcclusionCulling, GetOcclusionCulling)
CAMERA_SET_BOOL(useOcclusionCulling, SetOcclusionCulling)
CAMERA_GET_BOOL(layerCullSpherical, GetLayerCullSpherical)
CAMERA_SET_BOOL(layerCullSpherical, SetLayerCullSpherical)
CAMERA_GET(depthTextureMode, int32_t, GetDepthTextureMode)
CAMERA_SET(depthTextureMode, int32_t, SetDepthTextureMode)
CAMERA_GET_BOOL(clearStencilAfterLightingPass, GetClearStencilAfterLightingPass)
CAMERA_SET_BOOL(clearStencilAfterLightingPass, SetClearStencilAfterLightingPass)

#undef CAMERA_GET
#undef CAMERA_SET
#undef CAMERA_GET_BOOL
#undef CAMERA_SET_BOOL

void Camera_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* color)
{
    *color = ScriptingThis<Camera>(self).GetBackgroundColor();
}

void Camera_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf* color)
{
    ScriptingThis<Camera>(self).SetBackgroundColor(*color);
}

void Camera_INTERNAL_get_rect(MonoObject* self, Rectf* rect)
{
    *rect = ScriptingThis<Camera>(self).GetNormalizedViewportRect();
}

void Camera_INTERNAL_set_rect(MonoObject* self, const Rectf* rect)
{
    ScriptingThis<Camera>(self).SetNormalizedViewportRect(*rect);
}

void Camera_INTERNAL_get_pixelRect(MonoObject* self, Rectf* rect)
{
    *rect = ScriptingThis<Camera>(self).GetPixelRect();
}

void Camera_INTERNAL_set_pixelRect(MonoObject* self, const Rectf* rect)
{
    ScriptingThis<Camera>(self).SetPixelRect(*rect);
}

int32_t Camera_get_pixelWidth(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingThis<Camera>(self).GetScreenViewportRect().width);
}

int32_t Camera_get_pixelHeight(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingThis<Camera>(self).GetScreenViewportRect().height);
}

void Camera_INTERNAL_get_velocity(MonoObject* self, Vector3f* velocity)
{
    *velocity = ScriptingThis<Camera>(self).GetVelocity();
}

MonoArray* Camera_GetHDRWarnings(MonoObject* self)
{
    std::vector<std::string> warnings;
    ScriptingThis<Camera>(self).GetHDRWarnings(warnings);
    ScriptStringVector texts;
    for (const std::string& warning : warnings)
        texts.emplace_back(warning.c_str());
    ScriptingArraySlot slot;
    VectorToScriptingArray(texts, slot, Mono().mono_get_string_class());
    return slot.array;
}

MonoObject* Camera_get_targetTexture(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Camera>(self).GetTargetTexture());
}

void Camera_set_targetTexture(MonoObject* self, MonoObject* texture)
{
    Object* native = ScriptingObjectGetCachedPtr(texture);
    RenderTexture* target =
        native && IsDerivedFrom(*native, RenderTexture::kClassID) ? static_cast<RenderTexture*>(native) : nullptr;
    ScriptingThis<Camera>(self).SetTargetTexture(target);
}

// The buffers' surfaces to the camera, which refuses (logged) buffers that mix the screen and render textures or
// differ in size, and keeps its targets then.
void SetTargetBuffers(MonoObject* self, const ScriptingRenderBuffer* colors, int count,
                      const ScriptingRenderBuffer& depth)
{
    RenderSurface* surfaces[kMaxColorRenderTargets] = {};
    for (int index = 0; index < count; ++index)
        surfaces[index] = colors[index].surface;
    ScriptingThis<Camera>(self).SetTargetBuffers(count, surfaces, depth.surface);
}

void Camera_SetTargetBuffersImpl(MonoObject* self, const ScriptingRenderBuffer* color,
                                 const ScriptingRenderBuffer* depth)
{
    SetTargetBuffers(self, color, 1, *depth);
}

void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* colors, const ScriptingRenderBuffer* depth)
{
    const size_t count = ScriptingArrayLength(colors);
    if (count < 1 || count > static_cast<size_t>(kMaxColorRenderTargets)) {
        ReportMessage("Invalid color buffer count for SetTargetBuffers", 0, "", __LINE__, kReportError, 0);
        return;
    }
    SetTargetBuffers(self, reinterpret_cast<const ScriptingRenderBuffer*>(ScriptingArrayElements(colors)),
                     static_cast<int>(count), *depth);
}

void Camera_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = ScriptingThis<Camera>(self).GetCameraToWorldMatrix();
}

void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = ScriptingThis<Camera>(self).GetWorldToCameraMatrix();
}

void Camera_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f* matrix)
{
    ScriptingThis<Camera>(self).SetWorldToCameraMatrix(*matrix);
}

void Camera_INTERNAL_CALL_ResetWorldToCameraMatrix(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetWorldToCameraMatrix();
}

void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = ScriptingThis<Camera>(self).GetProjectionMatrix();
}

void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f* matrix)
{
    ScriptingThis<Camera>(self).SetProjectionMatrix(*matrix);
}

void Camera_INTERNAL_CALL_ResetProjectionMatrix(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetProjectionMatrix();
}

void Camera_INTERNAL_CALL_ResetAspect(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetAspect();
}

void Camera_INTERNAL_CALL_ResetFieldOfView(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetFieldOfView();
}

void Camera_INTERNAL_CALL_SetStereoViewMatrices(MonoObject* self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    ScriptingThis<Camera>(self).SetStereoViewMatrices(*left, *right);
}

void Camera_ResetStereoViewMatrices(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetStereoViewMatrices();
}

void Camera_INTERNAL_CALL_SetStereoProjectionMatrices(MonoObject* self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    ScriptingThis<Camera>(self).SetStereoProjectionMatrices(*left, *right);
}

void Camera_ResetStereoProjectionMatrices(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetStereoProjectionMatrices();
}

#define CAMERA_POINT(name)                                                                                             \
    void Camera_INTERNAL_CALL_##name(MonoObject* self, const Vector3f* point, Vector3f* result)                        \
    {                                                                                                                  \
        *result = ScriptingThis<Camera>(self).name(*point);                                                            \
    }
CAMERA_POINT(WorldToScreenPoint)
CAMERA_POINT(WorldToViewportPoint)
CAMERA_POINT(ViewportToWorldPoint)
CAMERA_POINT(ScreenToWorldPoint)
CAMERA_POINT(ScreenToViewportPoint)
CAMERA_POINT(ViewportToScreenPoint)
#undef CAMERA_POINT

void Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector3f* point, Ray* ray)
{
    *ray = ScriptingThis<Camera>(self).ViewportPointToRay(Vector3f(point->x, point->y, 0.0f));
}

void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f* point, Ray* ray)
{
    *ray = ScriptingThis<Camera>(self).ScreenPointToRay(Vector3f(point->x, point->y, 0.0f));
}

MonoObject* Camera_get_current()
{
    return ScriptingWrapperFor(GetCameraRenderList().GetCurrentCamera());
}

void Camera_Render(MonoObject* self)
{
    ScriptingThis<Camera>(self).StandaloneRender(kCameraRenderStandalone, nullptr, std::string());
}

void Camera_RenderDontRestore(MonoObject* self)
{
    ScriptingThis<Camera>(self).StandaloneRender(kCameraRenderStandalone | kCameraRenderDontRestore, nullptr,
                                                 std::string());
}

Shader* ShaderArgument(MonoObject* shader)
{
    Object* native = ScriptingObjectGetCachedPtr(shader);
    return native && IsDerivedFrom(*native, Shader::kClassID) ? static_cast<Shader*>(native) : nullptr;
}

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    // The text is taken before the receiver test: a raise skips the frame's destructors, so nothing may be owned.
    Camera& camera = ScriptingThis<Camera>(self);
    const std::string text = ScriptingStringArg(tag).ToUTF8().c_str();
    camera.StandaloneRender(kCameraRenderStandalone, ShaderArgument(shader), text);
}

void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    Camera& camera = ScriptingThis<Camera>(self);
    camera.SetReplacementShader(ShaderArgument(shader), ScriptingStringArg(tag).ToUTF8().c_str());
}

void Camera_INTERNAL_CALL_ResetReplacementShader(MonoObject* self)
{
    ScriptingThis<Camera>(self).ResetReplacementShader();
}

void Camera_SetupCurrent(MonoObject* camera)
{
    Object* native = ScriptingObjectGetCachedPtr(camera);
    if (native) {
        if (ShaderPassContext* context = GetShaderPassContext())
            static_cast<Camera*>(native)->StandaloneSetup(*context);
        return;
    }
    GetCameraRenderList().SetCurrentCamera(nullptr);
    RenderTexture::SetActive(nullptr, 0, -1);
}

int32_t RenderToCubemap(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    Object* target = ScriptingObjectGetCachedPtr(cubemap);
    if (!target || !IsDerivedFrom(*target, Texture::kClassID)) {
        ReportMessage("Cubemap must not be null", 0, "", __LINE__, kReportError, 0);
        return ScriptingBool(false);
    }
    return ScriptingBool(ScriptingThis<Camera>(self).RenderToCubemap(static_cast<Texture*>(target), faceMask));
}

int32_t Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return RenderToCubemap(self, cubemap, faceMask);
}

int32_t Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return RenderToCubemap(self, cubemap, faceMask);
}

MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    const float* distances = ScriptingThis<Camera>(self).GetLayerCullDistances();
    MonoArray* array = NewScriptingArray(Mono().mono_get_single_class(), kCameraLayerCount);
    if (array)
        std::memcpy(ScriptingArrayElements(array), distances, sizeof(float) * kCameraLayerCount);
    return array;
}

void Camera_set_layerCullDistances(MonoObject* self, MonoArray* distances)
{
    if (!distances)
        RaiseNullExceptionWithMessage("(null)");
    if (ScriptingArrayLength(distances) != static_cast<size_t>(kCameraLayerCount))
        RaiseEngineException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    float values[kCameraLayerCount];
    std::memcpy(values, ScriptingArrayElements(distances), sizeof(values));
    ScriptingThis<Camera>(self).SetLayerCullDistances(values);
}

void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    Object* source = ScriptingObjectGetCachedPtr(other);
    if (!source) {
        ReportMessage("Camera to copy from must not be null", 0, "", __LINE__, kReportError, 0);
        return;
    }
    ScriptingThis<Camera>(self).CopyFrom(static_cast<Camera&>(*source));
}

// The mask of a mouse-event ray cast: what the camera draws and takes events from, without the layer that ignores
// ray casts (layer 2).
uint32_t MouseEventMask(const Camera& camera)
{
    return camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2);
}

// The distance and direction checks before the receiver; false when the cast cannot hit anything.
bool PrepareMouseRay(const Ray& ray, float distance, Vector3f& direction)
{
    if (!(distance >= kMouseRayMinimumDistance))
        return false;
    const float length = Magnitude(ray.direction);
    if (!(length > 1e-5f))
        return false;
    direction = ray.direction / length;
    return true;
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry(MonoObject* self, const Ray* ray, float distance, int32_t /*layerMask*/,
                                            int32_t triggerHitMode)
{
    RaycastInterface* physics = GetRaycastInterface();
    Vector3f direction;
    if (!physics || !PrepareMouseRay(*ray, distance, direction))
        return nullptr;
    const Camera& camera = ScriptingThis<Camera>(self);
    RaycastHit hit;
    if (!physics->Raycast(ray->origin, direction, distance, MouseEventMask(camera), triggerHitMode, hit))
        return nullptr;
    return ScriptingWrapperFor(physics->GetHitGameObject(hit));
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry2D(MonoObject* self, const Ray* ray, float distance, int32_t /*layerMask*/)
{
    Physics2DModuleInterface* physics = GetPhysics2DModuleInterface();
    Vector3f direction;
    if (!physics || !PrepareMouseRay(*ray, distance, direction))
        return nullptr;
    const Camera& camera = ScriptingThis<Camera>(self);
    RaycastHit2D hit;
    if (!physics->GetRayIntersection(Ray(ray->origin, direction), distance, MouseEventMask(camera), hit))
        return nullptr;
    return ScriptingWrapperFor(physics->GetHitGameObject(hit));
}

void Camera_INTERNAL_CALL_CalculateObliqueMatrix(MonoObject* self, const Vector4f* plane, Matrix4x4f* result)
{
    *result = CalculateObliqueMatrix(ScriptingThis<Camera>(self).GetProjectionMatrix(), *plane);
}

int32_t Camera_IsFiltered(MonoObject* /*self*/, MonoObject* /*gameObject*/)
{
    return ScriptingBool(true);
}

#define CAMERA_ENTRY(member) "OrbelEngine.Camera::" #member
#define CAMERA_CALL(member) InternalCallEntry(&Camera_##member)
#define CAMERA_CALLS(X)                                                                                                \
    X(get_fieldOfView)                                                                                                 \
    X(set_fieldOfView)                                                                                                 \
    X(get_allCamerasCount)                                                                                             \
    X(get_allCameras)                                                                                                  \
    X(GetAllCameras)                                                                                                   \
    X(get_renderingPath)                                                                                               \
    X(set_renderingPath)                                                                                               \
    X(get_actualRenderingPath)                                                                                         \
    X(get_hdr)                                                                                                         \
    X(set_hdr)                                                                                                         \
    X(GetHDRWarnings)                                                                                                  \
    X(get_orthographicSize)                                                                                            \
    X(set_orthographicSize)                                                                                            \
    X(get_orthographic)                                                                                                \
    X(set_orthographic)                                                                                                \
    X(get_opaqueSortMode)                                                                                              \
    X(set_opaqueSortMode)                                                                                              \
    X(get_transparencySortMode)                                                                                        \
    X(set_transparencySortMode)                                                                                        \
    X(get_depth)                                                                                                       \
    X(set_depth)                                                                                                       \
    X(get_aspect)                                                                                                      \
    X(set_aspect)                                                                                                      \
    X(get_cullingMask)                                                                                                 \
    X(set_cullingMask)                                                                                                 \
    X(get_eventMask)                                                                                                   \
    X(set_eventMask)                                                                                                   \
    X(INTERNAL_get_backgroundColor)                                                                                    \
    X(INTERNAL_set_backgroundColor)                                                                                    \
    X(INTERNAL_get_rect)                                                                                               \
    X(INTERNAL_set_rect)                                                                                               \
    X(INTERNAL_get_pixelRect)                                                                                          \
    X(INTERNAL_set_pixelRect)                                                                                          \
    X(get_pixelWidth)                                                                                                  \
    X(get_pixelHeight)                                                                                                 \
    X(get_nearClipPlane)                                                                                               \
    X(set_nearClipPlane)                                                                                               \
    X(get_farClipPlane)                                                                                                \
    X(set_farClipPlane)                                                                                                \
    X(INTERNAL_get_velocity)                                                                                           \
    X(get_clearFlags)                                                                                                  \
    X(set_clearFlags)                                                                                                  \
    X(get_stereoEnabled)                                                                                               \
    X(get_stereoSeparation)                                                                                            \
    X(set_stereoSeparation)                                                                                            \
    X(get_stereoConvergence)                                                                                           \
    X(set_stereoConvergence)                                                                                           \
    X(get_cameraType)                                                                                                  \
    X(set_cameraType)                                                                                                  \
    X(get_stereoMirrorMode)                                                                                            \
    X(set_stereoMirrorMode)                                                                                            \
    X(get_targetDisplay)                                                                                               \
    X(set_targetDisplay)                                                                                               \
    X(get_useOcclusionCulling)                                                                                         \
    X(set_useOcclusionCulling)                                                                                         \
    X(get_layerCullSpherical)                                                                                          \
    X(set_layerCullSpherical)                                                                                          \
    X(get_depthTextureMode)                                                                                            \
    X(set_depthTextureMode)                                                                                            \
    X(get_clearStencilAfterLightingPass)                                                                               \
    X(set_clearStencilAfterLightingPass)                                                                               \
    X(get_targetTexture)                                                                                               \
    X(set_targetTexture)                                                                                               \
    X(SetTargetBuffersImpl)                                                                                            \
    X(SetTargetBuffersMRTImpl)                                                                                         \
    X(INTERNAL_get_cameraToWorldMatrix)                                                                                \
    X(INTERNAL_get_worldToCameraMatrix)                                                                                \
    X(INTERNAL_set_worldToCameraMatrix)                                                                                \
    X(INTERNAL_CALL_ResetWorldToCameraMatrix)                                                                          \
    X(INTERNAL_get_projectionMatrix)                                                                                   \
    X(INTERNAL_set_projectionMatrix)                                                                                   \
    X(INTERNAL_CALL_ResetProjectionMatrix)                                                                             \
    X(INTERNAL_CALL_ResetAspect)                                                                                       \
    X(INTERNAL_CALL_ResetFieldOfView)                                                                                  \
    X(INTERNAL_CALL_SetStereoViewMatrices)                                                                             \
    X(ResetStereoViewMatrices)                                                                                         \
    X(INTERNAL_CALL_SetStereoProjectionMatrices)                                                                       \
    X(ResetStereoProjectionMatrices)                                                                                   \
    X(INTERNAL_CALL_WorldToScreenPoint)                                                                                \
    X(INTERNAL_CALL_WorldToViewportPoint)                                                                              \
    X(INTERNAL_CALL_ViewportToWorldPoint)                                                                              \
    X(INTERNAL_CALL_ScreenToWorldPoint)                                                                                \
    X(INTERNAL_CALL_ScreenToViewportPoint)                                                                             \
    X(INTERNAL_CALL_ViewportToScreenPoint)                                                                             \
    X(INTERNAL_CALL_ViewportPointToRay)                                                                                \
    X(INTERNAL_CALL_ScreenPointToRay)                                                                                  \
    X(get_current)                                                                                                     \
    X(Render)                                                                                                          \
    X(RenderDontRestore)                                                                                               \
    X(RenderWithShader)                                                                                                \
    X(SetReplacementShader)                                                                                            \
    X(INTERNAL_CALL_ResetReplacementShader)                                                                            \
    X(SetupCurrent)                                                                                                    \
    X(Internal_RenderToCubemapRT)                                                                                      \
    X(Internal_RenderToCubemapTexture)                                                                                 \
    X(get_layerCullDistances)                                                                                          \
    X(set_layerCullDistances)                                                                                          \
    X(CopyFrom)                                                                                                        \
    X(INTERNAL_CALL_RaycastTry)                                                                                        \
    X(INTERNAL_CALL_RaycastTry2D)                                                                                      \
    X(INTERNAL_CALL_CalculateObliqueMatrix)                                                                            \
    X(IsFiltered)

#define CAMERA_NAME_ITEM(member) CAMERA_ENTRY(member),
#define CAMERA_FUNCTION_ITEM(member) CAMERA_CALL(member),
const char* const kCameraNames[] = {CAMERA_CALLS(CAMERA_NAME_ITEM) nullptr};
const void* const kCameraFunctions[] = {CAMERA_CALLS(CAMERA_FUNCTION_ITEM)};
#undef CAMERA_NAME_ITEM
#undef CAMERA_FUNCTION_ITEM
#undef CAMERA_CALLS
#undef CAMERA_CALL
#undef CAMERA_ENTRY
static_assert(sizeof(kCameraNames) / sizeof(kCameraNames[0]) ==
                  sizeof(kCameraFunctions) / sizeof(kCameraFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCameraScriptBindings()
{
    RegisterInternalCallFamily(kCameraNames, kCameraFunctions);
}

namespace {
float Sign(float value)
{
    return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f;
}
} // namespace

Matrix4x4f CalculateObliqueMatrix(const Matrix4x4f& projection, const Vector4f& plane)
{
    // A projection without an inverse, or a plane through the corner, has no oblique form: it stays as it was.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(projection, inverse))
        return projection;
    const Vector4f q = inverse.MultiplyVector4(Vector4f(Sign(plane.x), Sign(plane.y), 1.0f, 1.0f));
    const float c = 2.0f / (plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w * q.w);
    if (!std::isfinite(c))
        return projection;
    Matrix4x4f result = projection;
    result.Get(2, 0) = c * plane.x - projection.Get(3, 0);
    result.Get(2, 1) = c * plane.y - projection.Get(3, 1);
    result.Get(2, 2) = c * plane.z - projection.Get(3, 2);
    result.Get(2, 3) = c * plane.w - projection.Get(3, 3);
    return result;
}
