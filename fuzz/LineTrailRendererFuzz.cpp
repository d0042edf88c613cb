// Reads a line renderer (through its own layout or a layout naming its space flag by the older name
// "m_WorldSpace") or a trail renderer (the first byte chooses) from arbitrary bytes in both byte orders. The
// renderer then sits on an active game object, takes its bounds and (a trail) a few steps while its object moves,
// and is prepared for a camera on the recording device (jobs inline) and drawn: the ribbon it built holds two
// vertices per polyline point, lies inside its chunk, and whatever widths, times or distances were stored nothing
// reads outside what was built.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Lines/LineRenderer.h"
#include "Runtime/Renderers/Lines/TrailRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RegisterRendererClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
}

template <typename T> T* Make()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// A clock the trail's steps read; each step moves it on by a frame.
class FuzzClock : public TimeManagerView
{
public:
    double GetFixedTime() const override { return now; }
    double GetFrameTime() const override { return now; }
    double GetCurTime() const override { return now; }
    int GetFrameCount() const override { return 0; }
    double now = 0.0;
};

struct RenderStage
{
    RecordingGfxDevice device;
    Camera* camera = nullptr;
    FuzzClock clock;
};

// The recording device and a camera ten units behind the origin, made once.
RenderStage& StartRenderingOnce()
{
    static RenderStage* stage = [] {
        auto* made = new RenderStage;
        made->device.logCalls = false;
        SetGfxDevice(&made->device);
        SetTimeManagerView(&made->clock);
        GameObject* gameObject = Make<GameObject>();
        Transform* transform = Make<Transform>();
        made->camera = Make<Camera>();
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(made->camera);
        gameObject->Activate();
        transform->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        RenderTexture* target = Make<RenderTexture>();
        target->SetWidth(200);
        target->SetHeight(100);
        made->camera->SetTargetTexture(target);
        return made;
    }();
    return *stage;
}

// Prepares and draws the renderer for the camera in a fresh frame; the ribbon fits its chunk.
void PrepareAndDraw(StripRenderer& renderer, RenderStage& stage)
{
    stage.device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    RenderNodeSource* sources[] = {&renderer};
    StripRenderer::PrepareForCamera(sources, 1, *stage.camera, renderer.m_RendererType);
    const StripCache& cache = renderer.GetStripCache();
    const uint32_t points = renderer.GetStripPointCount();
    if (const DynamicGeometryChunk* chunk = stage.device.GetDynamicGeometryBuffer()->FindChunk(cache.chunk)) {
        Check(points >= 2 && cache.vertexCount == 2 * points);
        Check(uint64_t(cache.vertexOffset) + uint64_t(cache.vertexCount) * sizeof(StripVertex) <=
              uint64_t(chunk->vertexCount) * chunk->vertexStride);
    }
    StripRenderer* self = &renderer;
    StripRenderer::DrawStrips(&self, 1, nullptr);
}

void Exercise(StripRenderer& renderer)
{
    RenderStage& stage = StartRenderingOnce();
    GameObject* gameObject = Make<GameObject>();
    Transform* transform = Make<Transform>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(&renderer);
    gameObject->Activate();
    renderer.AwakeAfterLoad(kAwakeCreatedByCode);
    renderer.GetWorldAABB();
    if (renderer.GetClassID() == TrailRenderer::kClassID) {
        auto& trail = static_cast<TrailRenderer&>(renderer);
        for (int step = 0; step < 4; ++step) {
            stage.clock.now += 0.02;
            transform->SetPosition(Vector3f(0.0f, -0.3f * float(step), 0.0f));
            trail.OnTransformChanged();
            trail.UpdateSceneRegistration();
            Check(trail.GetPointCount() <= TrailRenderer::kMaxPoints);
        }
    }
    renderer.RefreshTransformInfoIfDirty();
    PrepareAndDraw(renderer, stage);
    transform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    PrepareAndDraw(renderer, stage);
    gameObject->Deactivate(kDeactivateNormal);
    Renderer::ProcessAllPendingRegistrations();
    DeleteObject(transform);
    DeleteObject(gameObject);
    renderer.SetGameObjectInternal(nullptr);
}

// The line's own layout with its space flag under the older name.
void ReadWithOlderFlagName(LineRenderer& line, const dynamic_array<uint8_t>& buffer)
{
    TypeTree tree;
    GenerateTypeTree(line, tree);
    for (TypeTreeNode& node : tree.Nodes()) {
        const char* name = tree.GetString(node.m_NameStrOffset);
        if (name && std::strcmp(name, "m_UseWorldSpace") == 0)
            node.m_NameStrOffset = tree.GetStringOffset("m_WorldSpace");
    }
    ReadObjectWithTypeTree(line, tree, buffer);
    Exercise(line);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterRendererClasses);
    // The older field name; the preparation is called directly, so no callback list is needed.
    static const bool initialised = [] {
        LineRenderer::InitializeClass();
        return true;
    }();
    (void)initialised;
    FuzzInput input(data, size);
    if (input.TakeFlag()) {
        ReadObjectInBothByteOrders<TrailRenderer>(TrailRenderer::kClassID, input.Rest(), input.RestSize(),
                                                  [](TrailRenderer& trail) { Exercise(trail); });
    } else {
        ReadObjectInBothByteOrders<LineRenderer>(
            LineRenderer::kClassID, input.Rest(), input.RestSize(), [](LineRenderer& line) { Exercise(line); },
            ReadWithOlderFlagName);
    }
    return 0;
}
