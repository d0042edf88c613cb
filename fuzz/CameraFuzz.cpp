// Reads a camera's stored form from arbitrary bytes in both byte orders, then runs what the frame asks of it: the
// pixel rectangle, the matrices, the point conversions and a culling of a few nodes. Whatever the values, the
// implicit matrices and every answer must be finite, and culling names only nodes that exist.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Culling/RendererNodeScene.h"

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

class FuzzNodeSource : public RenderNodeSource
{
public:
    FuzzNodeSource(const Vector3f& centre, int layer) : RenderNodeSource(kRendererMesh), m_Layer(layer)
    {
        m_WorldAABB = AABB(centre, Vector3f(1.0f, 1.0f, 1.0f));
    }
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterialInstanceID(int) const override { return 0; }

private:
    int m_Layer;
};

// A few nodes around the origin on several layers, in the scene and in the camera's own list.
void CullAgainstSmallScene(Camera& camera)
{
    static FuzzNodeSource sources[] = {
        FuzzNodeSource(Vector3f(0.0f, 0.0f, -10.0f), 0), FuzzNodeSource(Vector3f(3.0f, 1.0f, 5.0f), 4),
        FuzzNodeSource(Vector3f(-20.0f, 0.0f, -200.0f), 31), FuzzNodeSource(Vector3f(0.0f, 0.0f, 0.0f), 8)};
    RendererNodeScene* scene = GetRendererNodeScene();
    if (scene->GetNodeCount() == 0)
        for (FuzzNodeSource& source : sources)
            scene->AddRenderer(&source);
    camera.GetIntermediateRenderers().Add(new FuzzNodeSource(Vector3f(0.0f, 0.0f, -2.0f), 2), 2,
                                          AABB(Vector3f(0.0f, 0.0f, -2.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    scene->AdvanceVisibilityFrame();
    CullResults results;
    camera.Cull(results);
    if (results.visibleObjects.size() > static_cast<size_t>(scene->GetNodeCount()) + 1)
        __builtin_trap();
    camera.Render(results);
    camera.GetIntermediateRenderers().Clear();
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
    CullAgainstSmallScene(camera);
    camera.ResetAspect();
    CullAgainstSmallScene(camera);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterCameraClassCallbacks);
    CreateProcessRendererNodeScene();
    ReadObjectInBothByteOrders<Camera>(Camera::kClassID, data, size, Exercise);
    return 0;
}
