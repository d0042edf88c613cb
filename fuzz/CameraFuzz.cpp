// Reads a camera's stored form from arbitrary bytes in both byte orders, then runs what the frame asks of it: the
// pixel rectangle, the matrices and the point conversions. Whatever the values, the implicit matrices and every
// answer must be finite.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"

#include <cmath>

namespace {
void CheckFinite(float value)
{
    if (!std::isfinite(value))
        __builtin_trap();
}

void CheckFinite(const Vector3f& v)
{
    CheckFinite(v.x);
    CheckFinite(v.y);
    CheckFinite(v.z);
}

void CheckFinite(const Matrix4x4f& m)
{
    for (int index = 0; index < 16; ++index)
        CheckFinite(m[index]);
}

void Exercise(Camera& camera)
{
    camera.ResetAspect();
    const Rectf pixels = camera.GetPixelRect();
    CheckFinite(pixels.width);
    CheckFinite(pixels.height);
    CheckFinite(camera.GetProjectionMatrix());
    CheckFinite(camera.GetWorldToClipMatrix());
    CheckFinite(camera.GetCullingMatrix());
    camera.IsViewUsable();
    camera.CalculateRenderingPath();
    // An explicit aspect makes the projection depend on the stored values alone.
    camera.SetAspect(1.5f);
    CheckFinite(camera.GetProjectionMatrix());
    CheckFinite(camera.GetCullingMatrix());
    const Vector3f probes[] = {Vector3f(0.5f, 0.5f, 5.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, -1.0f, 1e6f)};
    for (const Vector3f& probe : probes) {
        CheckFinite(camera.WorldToViewportPoint(probe));
        CheckFinite(camera.ViewportToCameraPoint(probe));
        CheckFinite(camera.ViewportToWorldPoint(probe));
        CheckFinite(camera.ScreenToViewportPoint(probe));
        const Ray ray = camera.ViewportPointToRay(probe);
        CheckFinite(ray.origin);
        CheckFinite(ray.direction);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterCameraClassCallbacks);
    ReadObjectInBothByteOrders<Camera>(Camera::kClassID, data, size, Exercise);
    return 0;
}
