#include "Runtime/Camera/Scripting/CameraScriptBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstdint>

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

const char* const kCameraNames[] = {
    "OrbelEngine.Camera::get_fieldOfView",     "OrbelEngine.Camera::set_fieldOfView",
    "OrbelEngine.Camera::get_allCamerasCount", "OrbelEngine.Camera::get_allCameras",
    "OrbelEngine.Camera::GetAllCameras",       nullptr,
};

const void* const kCameraFunctions[] = {
    InternalCallEntry(&Camera_get_fieldOfView),     InternalCallEntry(&Camera_set_fieldOfView),
    InternalCallEntry(&Camera_get_allCamerasCount), InternalCallEntry(&Camera_get_allCameras),
    InternalCallEntry(&Camera_GetAllCameras),
};
static_assert(sizeof(kCameraNames) / sizeof(kCameraNames[0]) ==
                  sizeof(kCameraFunctions) / sizeof(kCameraFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCameraScriptBindings()
{
    RegisterInternalCallFamily(kCameraNames, kCameraFunctions);
}
