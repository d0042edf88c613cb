#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/UI/Tests/Support/CanvasDrawFixture.h"

#include <atomic>
#include <functional>

// Canvas drawing: the temporary renderers handed to cameras, the frame slots and the overlay draws.
namespace {
intptr_t QuietDrawWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// A 640 x 480 window as the screen for the test's lifetime.
class ScreenWindow
{
public:
    ScreenWindow()
    {
        RegisterWindowClass(u"CanvasDrawWindow", &QuietDrawWindowProcedure, 0);
        m_Window = CreateWindowExW(0, u"CanvasDrawWindow", u"", 0, 0, 0, 640, 480, nullptr, nullptr);
        SetScreenManagerWindow(m_Window);
    }
    ~ScreenWindow()
    {
        SetScreenManagerWindow(nullptr);
        DestroyWindow(m_Window);
        UnregisterWindowClass(u"CanvasDrawWindow");
    }

private:
    WindowHandle m_Window;
};

std::vector<int> Orders(const std::vector<CanvasBatchIntermediateRenderer*>& renderers)
{
    std::vector<int> orders;
    for (CanvasBatchIntermediateRenderer* renderer : renderers)
        orders.push_back(renderer->GetOrder());
    return orders;
}

using CanvasBatchRendererTest = CanvasDrawTest;

TEST_F(CanvasBatchRendererTest, ARendererKeepsItsCreationValuesAndDrawsEverySubBatchFromTheCanvasBuffers)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(canvas, "W", {{&material, 2}});
    Camera& camera = MakeCamera("Camera");
    const CanvasBatchData& data = canvas.GetBatchData();

    CanvasBatchIntermediateRenderer::CreateArgs args;
    args.canvas = &canvas;
    args.matrix.SetTranslate(Vector3f(10, 0, 0));
    args.order = 7;
    args.boundsCenter = Vector3f(1, 2, 3);
    args.boundsExtent = Vector3f(1, 1, 1);
    args.materialInstanceID = material.GetInstanceID();
    args.layer = 40;
    args.camera = &camera;
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(args);
    ASSERT_NE(renderer, nullptr);
    for (int i = 0; i < 2; ++i)
        renderer->AddSubBatch(data.subBatches[size_t(i)].range, data.subBatches[size_t(i)].properties);

    EXPECT_EQ(Emitted(camera), std::vector<CanvasBatchIntermediateRenderer*>{renderer});
    EXPECT_EQ(canvas.GetIntermediateRendererList(), renderer);
    EXPECT_EQ(renderer->GetCanvas(), &canvas);
    EXPECT_EQ(renderer->GetOrder(), 7);
    EXPECT_EQ(renderer->GetLayer(), 0) << "layers outside 0-31 become 0";
    EXPECT_EQ(renderer->GetMaterialInstanceID(0), material.GetInstanceID());
    EXPECT_EQ(renderer->m_CastShadows, 0);
    EXPECT_EQ(renderer->m_ReceiveShadows, 0);
    EXPECT_EQ(renderer->m_WorldAABB.m_Center, Vector3f(11, 2, 3));

    // The sheets are copies: a later change to the canvas's sheet does not reach the renderer.
    ASSERT_EQ(renderer->GetSubBatchCount(), 2);
    const ShaderPropertySheet* copy = renderer->GetSubBatchProperties(1);
    ASSERT_NE(copy, data.subBatches[1].properties);
    data.subBatches[1].properties->SetFloat(FastPropertyName("_Range"), 99);
    const int index = copy->FindProperty(FastPropertyName("_Range"), kShaderPropFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(copy->GetFloatAt(index), 1);
    EXPECT_EQ(renderer->GetSubBatchRange(1).firstIndexByte, 6u);

    ShaderPassContext& context = *GetShaderPassContext();
    const ShaderChannelMap* channels = material.SetPass(0, context, 0, true);
    ASSERT_NE(channels, nullptr);
    m_Device.ClearCalls();
    renderer->Render(0, channels, context);
    EXPECT_EQ(m_Device.drawn, (std::vector<std::string>{"P W/0", "P W/6"}));
    std::vector<std::string> calls;
    for (const std::string& call : m_Device.GetCalls())
        if (call.rfind("SetPerDraw", 0) == 0 || call.rfind("DrawBuffer", 0) == 0)
            calls.push_back(call);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetPerDrawProperties", "DrawBufferRanges 1,1", "SetPerDrawProperties",
                                               "DrawBufferRanges 1,1"}));
    ASSERT_FALSE(m_Device.draws.empty());
    EXPECT_EQ(m_Device.draws.back().streams[0].buffer, data.vertexBuffer);
    EXPECT_EQ(m_Device.draws.back().streams[0].stride, uint32_t(kCanvasVertexStride));

    // A pass without channels draws nothing.
    m_Device.drawn.clear();
    renderer->Render(0, nullptr, context);
    EXPECT_TRUE(m_Device.drawn.empty());
}

TEST_F(CanvasBatchRendererTest, EitherTheRendererOrItsCanvasMayGoFirst)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(canvas, "W", {{&material, 1}});
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    uint16_t counter = 0;
    canvas.EmitBatchesForCamera(&first, counter, false);
    canvas.EmitBatchesForCamera(&second, counter, false);
    ASSERT_EQ(Emitted(first).size(), 1u);
    ASSERT_EQ(Emitted(second).size(), 1u);
    CanvasBatchIntermediateRenderer* survivor = Emitted(second)[0];

    // The first camera's render ends: its renderer leaves the canvas's list, and its block goes back to the pool.
    const int pooled = CanvasBatchIntermediateRenderer::GetPooledCount();
    first.GetIntermediateRenderers().Clear();
    EXPECT_EQ(canvas.GetIntermediateRendererList(), survivor);
    EXPECT_EQ(survivor->GetNextInCanvas(), nullptr);
    EXPECT_EQ(CanvasBatchIntermediateRenderer::GetPooledCount(), pooled + 1);
    canvas.EmitBatchesForCamera(&first, counter, false);
    EXPECT_EQ(CanvasBatchIntermediateRenderer::GetPooledCount(), pooled) << "the next renderer takes the block";

    // The canvas goes while both renderers wait in the cameras' lists: they draw nothing and go later.
    TakeBatchesBack(canvas);
    DestroyObjectWithChecks(&canvas.GetGameObject());
    EXPECT_EQ(survivor->GetCanvas(), nullptr);
    EXPECT_EQ(Emitted(first)[0]->GetCanvas(), nullptr);
    ShaderPassContext& context = *GetShaderPassContext();
    const ShaderChannelMap* channels = material.SetPass(0, context, 0, true);
    survivor->Render(0, channels, context);
    EXPECT_TRUE(m_Device.drawn.empty());
    first.GetIntermediateRenderers().Clear();
    second.GetIntermediateRenderers().Clear();
}

TEST_F(CanvasBatchRendererTest, ARendererDrawsNothingOnceItsCanvasLostItsBuffersOrRebuiltItsBatches)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(canvas, "W", {{&material, 1}, {&material, 1}});
    Camera& camera = MakeCamera("Camera");
    uint16_t counter = 0;
    canvas.EmitBatchesForCamera(&camera, counter, false);
    ASSERT_EQ(Emitted(camera).size(), 2u);
    CanvasBatchIntermediateRenderer& second = *Emitted(camera)[1];
    CanvasBatchData& data = canvas.GetBatchData();
    ShaderPassContext& context = *GetShaderPassContext();
    const ShaderChannelMap* channels = material.SetPass(0, context, 0, true);
    second.Render(0, channels, context);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P W/6"});

    // A device reset releases the buffers: nothing is drawn.
    m_Device.drawn.clear();
    GfxBuffer* const released = data.indexBuffer;
    data.indexBuffer = nullptr;
    second.Render(0, channels, context);
    EXPECT_TRUE(m_Device.drawn.empty());

    // A script-requested render rebuilt the batches into smaller buffers: the saved range (6 bytes in) would read
    // past their end.
    data.indexBuffer = released;
    m_Device.bufferNames[data.indexBuffer] = "rebuilt";
    canvas.OnBatchesRebuilt();
    second.Render(0, channels, context);
    EXPECT_TRUE(m_Device.drawn.empty());
    canvas.EmitBatchesForCamera(&camera, counter, false);
    Emitted(camera).back()->Render(0, channels, context);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P rebuilt/6"}) << "renderers of the new batches draw";
}

namespace {
// How many cameras the deletion thread destroyed, and how many of them still held renderers of the canvas.
struct CamerasDestroyedOnWorker
{
    Canvas* canvas = nullptr;
    std::atomic<int> cameras{0};
    std::atomic<int> holding{0};

    static void Observe(void* userData, Object* const* slots, int count)
    {
        auto* seen = static_cast<CamerasDestroyedOnWorker*>(userData);
        for (int index = 0; index < count; ++index) {
            if (!slots[index] || slots[index]->GetClassID() != Camera::kClassID)
                continue;
            ++seen->cameras;
            Camera& camera = *static_cast<Camera*>(slots[index]);
            seen->holding +=
                camera.GetIntermediateRenderers().GetCount() != 0 || seen->canvas->GetIntermediateRendererList();
        }
    }
};
} // namespace

// The renderers' destructors rewrite the canvas's list: they must run on the main thread, not where the camera
// is destroyed.
TEST_F(CanvasBatchRendererTest, ACameraDeletedInABatchDropsItsRenderersBeforeTheDeletionThreadDestroysIt)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(canvas, "W", {{&material, 1}, {&material, 1}});
    Camera& camera = MakeCamera("Camera");
    GetPlayerLoopCallbacks().CanvasPreRender();
    ASSERT_EQ(Emitted(camera).size(), 2u);
    const int cameraID = camera.GetInstanceID();
    GameObject& gameObject = camera.GetGameObject();
    Object* transform = gameObject.QueryTransform();
    DeleteObjectKeepFileRecord(&gameObject);
    DeleteObjectKeepFileRecord(transform);

    CamerasDestroyedOnWorker seen;
    seen.canvas = &canvas;
    SetDeleteBatchObserver(&CamerasDestroyedOnWorker::Observe, &seen);
    StartBatchDeleteWorker();
    DeleteObjectsInBatches(&cameraID, 1);
    StopBatchDeleteWorker();
    SetDeleteBatchObserver(nullptr, nullptr);

    EXPECT_EQ(seen.cameras.load(), 1);
    EXPECT_EQ(seen.holding.load(), 0);
    EXPECT_EQ(canvas.GetIntermediateRendererList(), nullptr);
    EXPECT_TRUE(GetCameraRenderList().GetOnscreenCameras().empty());
    GetPlayerLoopCallbacks().CanvasPreRender();
    EXPECT_EQ(canvas.GetIntermediateRendererList(), nullptr) << "no camera left to emit to";
}

TEST_F(CanvasBatchRendererTest, NothingEmittedOutlivesTheFrameOnACameraOutsideTheRenderList)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(canvas, "W", {{&material, 1}});
    Camera& camera = MakeCamera("Camera");
    const auto emitInto = [&] {
        uint16_t counter = 0;
        canvas.EmitBatchesForCamera(&camera, counter, true);
    };

    // Disabled between emission and drawing: the renderers go with it from the render list.
    emitInto();
    camera.SetEnabled(false);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(canvas.GetIntermediateRendererList(), nullptr);

    // Emitted into while disabled (a render a script asks of it): they go at the end of the frame.
    emitInto();
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    GetCameraRenderList().ClearIntermediateRenderers();
    EXPECT_EQ(canvas.GetIntermediateRendererList(), nullptr);

    // Disabled during its own render: the render still draws them, the end of the frame drops them.
    camera.SetEnabled(true);
    emitInto();
    GetCameraRenderList().SetCurrentCamera(&camera);
    camera.SetEnabled(false);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    GetCameraRenderList().ClearIntermediateRenderers();
    EXPECT_EQ(canvas.GetIntermediateRendererList(), nullptr);
}

TEST(CanvasSortingValue, LayerValueAndOrderAreSigned16BitHalves)
{
    struct Case
    {
        int layerValue;
        int order;
        uint32_t expected;
    };
    for (const Case& c : {Case{0, 0, 2147516416u}, Case{0, -1, 2147516415u}, Case{-1, 0, 2147450880u},
                          Case{0, 32767, 2147549183u}, Case{-32768, -32768, 0u}, Case{0, 65535, 2147516415u}}) {
        EXPECT_EQ(GetCanvasSortingValue(c.layerValue, c.order), c.expected) << c.layerValue << " " << c.order;
    }
}

using CanvasFrameSlotTest = CanvasDrawTest;

TEST_F(CanvasFrameSlotTest, OneWorldSpaceCallNumbersBatchesAcrossCanvasesAndCameras)
{
    Material& material = MakeMaterial({"P"});
    Canvas& a = MakeCanvas("A", kCanvasWorldSpace);
    FillBatches(a, "A", {{&material, 1}, {&material, 2}});
    Canvas& b = MakeCanvas("B", kCanvasWorldSpace);
    FillBatches(b, "B", {{&material, 1}});
    b.SetSortingOrder(-1);
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    Canvas& overlay = MakeCanvas("Overlay", kCanvasScreenSpaceOverlay);
    FillBatches(overlay, "O", {{&material, 1}});

    GetShaderPassContext()->globalProperties.SetFloat(FastPropertyName("orbel_GUIZTestMode"), 8);
    GetPlayerLoopCallbacks().CanvasPreRender();
    EXPECT_EQ(GUIZTestMode(), 4);
    // Canvas by canvas, each to every camera: A to both, then B to both.
    EXPECT_EQ(Orders(Emitted(first)), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(Orders(Emitted(second)), (std::vector<int>{3, 4, 6}));
    const std::vector<CanvasBatchIntermediateRenderer*> emitted = Emitted(first);
    EXPECT_EQ(emitted[0]->GetSortingValue(), 2147516416u);
    EXPECT_EQ(emitted[2]->GetSortingValue(), 2147516415u);
    EXPECT_EQ(emitted[1]->GetSubBatchCount(), 2);
    EXPECT_EQ(emitted[0]->m_LocalAABB.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(emitted[0]->m_LocalAABB.m_Extent, Vector3f(1, 1, 0));

    // A disabled camera gets nothing; a world canvas without visible content emits nothing.
    first.GetIntermediateRenderers().Clear();
    second.GetIntermediateRenderers().Clear();
    second.SetEnabled(false);
    Canvas& empty = MakeCanvas("Empty", kCanvasWorldSpace);
    FillBatches(empty, "E", {{&material, 1}}, true);
    GetPlayerLoopCallbacks().CanvasPreRender();
    EXPECT_EQ(Orders(Emitted(first)), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(Emitted(second).empty());
    for (CanvasBatchIntermediateRenderer* renderer : Emitted(first))
        EXPECT_NE(renderer->GetCanvas(), &empty);
}

// Batches of one canvas share sorting value, queue and distance; what batches state changes in the render loop
// must not reorder them (A, B, A stays A, B, A).
TEST_F(CanvasFrameSlotTest, ACameraRenderDrawsACanvasBatchesInEmissionOrder)
{
    ScreenWindow screen;
    Material& a = MakeMaterial({"A"});
    Material& b = MakeMaterial({"B"});
    for (Material* material : {&a, &b})
        material->SetCustomRenderQueue(3000);
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    canvas.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, 10));
    FillBatches(canvas, "W", {{&a, 1}, {&b, 1}, {&a, 1}});
    Camera& camera = MakeCamera("Camera");
    GetPlayerLoopCallbacks().CanvasPreRender();
    ASSERT_EQ(Emitted(camera).size(), 3u);

    m_Device.drawn.clear();
    GetCameraRenderList().RenderDisplay(0);
    EXPECT_EQ(m_Device.drawn, (std::vector<std::string>{"A W/0", "B W/6", "A W/12"}));
}

TEST_F(CanvasFrameSlotTest, RenderersOfACameraThatDidNotRenderGoAtTheEndOfTheFrame)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(canvas, "W", {{&material, 1}});
    Camera& camera = MakeCamera("Camera");
    // Batch mode renders no on-screen camera: each frame's renderers would come on top of the last.
    GetPlayerLoopCallbacks().CanvasPreRender();
    GetPlayerLoopCallbacks().CanvasPreRender();
    EXPECT_EQ(Emitted(camera).size(), 2u);
    GetCameraRenderList().ClearIntermediateRenderers();
    EXPECT_TRUE(Emitted(camera).empty());
    EXPECT_EQ(canvas.GetIntermediateRendererList(), nullptr);
    GetPlayerLoopCallbacks().CanvasPreRender();
    EXPECT_EQ(Emitted(camera).size(), 1u);
}

TEST_F(CanvasFrameSlotTest, CameraCanvasesGoToTheirEnabledCameraOrToAnyScriptRenderOfIt)
{
    Material& material = MakeMaterial({"P"});
    Camera& camera = MakeCamera("Camera");
    Camera& other = MakeCamera("Other");
    Canvas& canvas = MakeCanvas("HUD", kCanvasWorldSpace);
    canvas.SetWorldCamera(&camera);
    canvas.SetRenderMode(kCanvasScreenSpaceCamera);
    FillBatches(canvas, "H", {{&material, 1}});
    Canvas& world = MakeCanvas("World", kCanvasWorldSpace);
    FillBatches(world, "W", {{&material, 1}});

    GetPlayerLoopCallbacks().CanvasPreRenderLate();
    ASSERT_EQ(Emitted(camera).size(), 1u);
    EXPECT_EQ(Emitted(camera)[0]->GetCanvas(), &canvas);
    EXPECT_TRUE(Emitted(other).empty());

    // Disabled, the camera gets nothing from the slot, but a render a script asks of it still gets the camera
    // canvas and every world canvas.
    camera.GetIntermediateRenderers().Clear();
    camera.SetEnabled(false);
    GetPlayerLoopCallbacks().CanvasPreRenderLate();
    EXPECT_TRUE(Emitted(camera).empty());
    GetShaderPassContext()->globalProperties.SetFloat(FastPropertyName("orbel_GUIZTestMode"), 8);
    EngineEventCallbacks::Get().cameraEvent25.Invoke(static_cast<void*>(&camera));
    EXPECT_EQ(GUIZTestMode(), 4);
    ASSERT_EQ(Emitted(camera).size(), 2u);
    EXPECT_EQ(Emitted(camera)[0]->GetCanvas(), &canvas);
    EXPECT_EQ(Emitted(camera)[1]->GetCanvas(), &world);
    EXPECT_EQ(Orders(Emitted(camera)), (std::vector<int>{1, 2}));
    EngineEventCallbacks::Get().cameraEvent25.Invoke(static_cast<void*>(&other));
    ASSERT_EQ(Emitted(other).size(), 1u) << "only the world canvas";
    EXPECT_EQ(Emitted(other)[0]->GetCanvas(), &world);
}

TEST_F(CanvasFrameSlotTest, OverlaysOfADisplayAreDrawnAfterItsCamerasWithNestedCanvasesFollowingTheirRoot)
{
    ScreenWindow screen;
    Material& material = MakeMaterial({"P"});
    Canvas& zero = MakeCanvas("Zero", kCanvasScreenSpaceOverlay);
    FillBatches(zero, "Z", {{&material, 1}});
    Canvas& one = MakeCanvas("One", kCanvasScreenSpaceOverlay);
    one.SetTargetDisplay(1);
    // A nested canvas drawn at its marker in the root's batches, and one that sorts on its own.
    Canvas& nested = MakeCanvas("Nested", kCanvasScreenSpaceOverlay, &one.GetGameObject());
    Canvas& sorted = MakeCanvas("Sorted", kCanvasScreenSpaceOverlay, &one.GetGameObject());
    sorted.SetOverrideSorting(true);
    sorted.SetSortingOrder(5);
    ASSERT_EQ(one.GetChildCanvases().size(), 1u);
    FillBatches(one, "1", {{&material, 1}, {nullptr}, {&material, 1}});
    FillBatches(nested, "N", {{&material, 1}});
    FillBatches(sorted, "S", {{&material, 1}});
    EXPECT_EQ(sorted.GetTargetDisplay(), 1);

    m_Device.ClearCalls();
    GetPlayerLoopCallbacks().CanvasRenderDisplay(1);
    EXPECT_EQ(m_Device.drawn, (std::vector<std::string>{"P 1/0", "P N/0", "P 1/6", "P S/0"}));
    EXPECT_EQ(GUIZTestMode(), 8);
    ASSERT_GE(m_Device.GetCalls().size(), 2u);
    EXPECT_EQ(m_Device.GetCalls()[1], "SetViewport 0,0,640,480") << "after the back buffer is made active";
    const Vector4f params = m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecScreenParams);
    EXPECT_EQ(params, Vector4f(640, 480, 1 + 1 / 640.0f, 1 + 1 / 480.0f));
    // The overlay projection maps the canvas's own space onto the screen.
    Matrix4x4f expected;
    expected.SetOrtho(0, 640, 0, 480, -1000, 1000);
    const Matrix4x4f localToWorld = one.GetRootLocalToWorld();
    MultiplyMatrices4x4(&expected, &localToWorld, &expected);
    const Matrix4x4f projection = one.GetOverlayProjection();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection.GetPtr()[i], expected.GetPtr()[i]) << i;

    m_Device.drawn.clear();
    GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P Z/0"});
}

TEST_F(CanvasFrameSlotTest, ARootWithoutBatchesStillHandsOnItsNestedCanvasesWithTheRootsBoundsAndSorting)
{
    Material& material = MakeMaterial({"P"});
    Camera& camera = MakeCamera("Camera");
    Canvas& root = MakeCanvas("Root", kCanvasWorldSpace);
    root.SetSortingOrder(-1);
    Canvas& nested = MakeCanvas("Nested", kCanvasWorldSpace, &root.GetGameObject());
    ASSERT_EQ(root.GetChildCanvases().size(), 1u);
    FillBatches(nested, "N", {{&material, 1}});
    // The root's content bounds, not the nested canvas's own, bound what its nested canvases emit.
    CanvasBatchData& rootData = root.GetBatchData();
    rootData.bounds = MinMaxBounds(Vector3f(-1, -1, 0), Vector3f(3, 1, 0));
    root.MarkBoundsDirty();
    const_cast<MinMaxBounds&>(root.GetContentBounds()) = rootData.bounds;

    GetPlayerLoopCallbacks().CanvasPreRender();
    ASSERT_EQ(Emitted(camera).size(), 1u);
    const CanvasBatchIntermediateRenderer& renderer = *Emitted(camera)[0];
    EXPECT_EQ(renderer.GetCanvas(), &nested);
    EXPECT_EQ(renderer.m_LocalAABB.m_Center, Vector3f(1, 0, 0));
    EXPECT_EQ(renderer.GetSortingValue(), 2147516415u);

    root.SetRenderMode(kCanvasScreenSpaceOverlay);
    GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P N/0"});
}

// Nesting follows the hierarchy, which can be deeper than any call stack: the walks run here on a stack far
// smaller than a nest of a few thousand canvases would need if they recursed.
TEST_F(CanvasFrameSlotTest, DeepNestsAreBatchedBoundedEmittedAndDrawnWithoutTheCallStack)
{
    constexpr int kDepth = 4000;
    constexpr size_t kStackBytes = 256 * 1024;
    Material& material = MakeMaterial({"P"});
    Camera& camera = MakeCamera("Camera");
    Canvas& root = MakeCanvas("Root", kCanvasWorldSpace);
    Canvas* leaf = &root;
    for (int depth = 1; depth < kDepth; ++depth)
        leaf = &MakeCanvas("Nested", kCanvasWorldSpace, &leaf->GetGameObject());
    ASSERT_EQ(root.GetChildCanvases().size(), 1u);
    ScreenWindow screen;

    MinMaxBounds bounds;
    size_t emitted = 0;
    std::function<void()> walks = [&] {
        root.UpdateBatches(true);
        // The batches laid in by hand take the place of what the update made.
        leaf->ReleaseBatchResources(false);
        FillBatches(*leaf, "L", {{&material, 1}});
        leaf->GetBatchData().bounds = MinMaxBounds(Vector3f(2, 2, 0), Vector3f(4, 4, 0));
        leaf->MarkBoundsDirty();
        bounds = root.GetContentBounds();
        GetPlayerLoopCallbacks().CanvasPreRender();
        emitted = Emitted(camera).size();
        root.SetRenderMode(kCanvasScreenSpaceOverlay);
        GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    };
    Thread thread;
    thread.Run(
        [](void* work) -> void* {
            (*static_cast<std::function<void()>*>(work))();
            return nullptr;
        },
        &walks, kStackBytes);
    thread.WaitForExit(false);

    EXPECT_EQ(bounds.m_Min, Vector3f(2, 2, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(4, 4, 0));
    EXPECT_EQ(emitted, 1u);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P L/0"});
}

TEST_F(CanvasFrameSlotTest, ACameraCanvasWhoseCameraWasDestroyedIsDrawnAsAnOverlay)
{
    Material& material = MakeMaterial({"P"});
    Camera& camera = MakeCamera("Camera");
    Canvas& canvas = MakeCanvas("HUD", kCanvasWorldSpace);
    canvas.SetWorldCamera(&camera);
    canvas.SetRenderMode(kCanvasScreenSpaceCamera);
    FillBatches(canvas, "H", {{&material, 1}});
    GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    EXPECT_TRUE(m_Device.drawn.empty()) << "the camera draws it";

    DestroyObjectWithChecks(&camera.GetGameObject());
    GetPlayerLoopCallbacks().CanvasPreRenderLate();
    GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P H/0"});
}

TEST_F(CanvasFrameSlotTest, OverlayPassesAreTheOuterLoopAndSubBatchesTheInnerOne)
{
    Material& twoPasses = MakeMaterial({"First", "Second"});
    Canvas& canvas = MakeCanvas("HUD", kCanvasScreenSpaceOverlay);
    FillBatches(canvas, "H", {{&twoPasses, 2}, {nullptr}});
    GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    // The marker without a nested canvas draws nothing.
    EXPECT_EQ(m_Device.drawn, (std::vector<std::string>{"First H/0", "First H/6", "Second H/0", "Second H/6"}));
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 4);
    // The canvas's matrices once, not once per batch.
    for (const char* call : {"SetProjectionMatrix", "SetWorldMatrix", "SetViewMatrix"})
        EXPECT_EQ(m_Device.CountCalls(call), 1) << call;
}

TEST_F(CanvasFrameSlotTest, OverlaysDrawIntoTheBackBufferWhateverTargetACameraLeftActive)
{
    Material& material = MakeMaterial({"P"});
    Canvas& canvas = MakeCanvas("HUD", kCanvasScreenSpaceOverlay);
    FillBatches(canvas, "H", {{&material, 1}});
    RenderSurface* texture = m_Device.CreateRenderColorSurface(AllocateTextureID(), 64, 64, 1, 1, 2, 0, 0);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture, m_Device.GetBackBufferColorSurface());
    GraphicsHelper::SetRenderTargets(m_Device, 1, &texture, nullptr, 0, -1, 0);
    ASSERT_EQ(m_Device.GetActiveRenderColorSurface(0), texture);

    m_Device.ClearCalls();
    GetPlayerLoopCallbacks().CanvasRenderDisplay(0);
    EXPECT_EQ(m_Device.drawn, std::vector<std::string>{"P H/0"});
    EXPECT_EQ(m_Device.GetActiveRenderColorSurface(0), m_Device.GetBackBufferColorSurface());
    const std::vector<std::string>& calls = m_Device.GetCalls();
    const auto targets = std::find_if(calls.begin(), calls.end(),
                                      [](const std::string& call) { return call.rfind("SetRenderTargets", 0) == 0; });
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("DrawBufferRanges", 0) == 0; });
    EXPECT_LT(targets - calls.begin(), draw - calls.begin());
    m_Device.DestroyRenderSurface(texture);
}

TEST_F(CanvasFrameSlotTest, LayoutSlotsLayOutOverlaysAndPlaceCameraCanvases)
{
    ScreenWindow screen;
    Canvas& overlay = MakeCanvas("Overlay", kCanvasScreenSpaceOverlay);
    Transform& overlayTransform = *overlay.GetGameObject().QueryTransform();
    overlayTransform.SetRotation(Quaternionf(0, 0, 1, 0));
    Camera& camera = MakeCamera("Camera");
    Canvas& hud = MakeCanvas("HUD", kCanvasWorldSpace);
    hud.SetWorldCamera(&camera);
    hud.SetPlaneDistance(20);
    hud.SetRenderMode(kCanvasScreenSpaceCamera);
    Transform& hudTransform = *hud.GetGameObject().QueryTransform();
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, 5));

    GetPlayerLoopCallbacks().CanvasUpdate();
    EXPECT_EQ(overlayTransform.GetRotation(), Quaternionf::Identity());
    EXPECT_EQ(hudTransform.GetPosition(), Vector3f(0, 0, 20)) << "the rect slot does not move camera canvases";
    GetPlayerLoopCallbacks().CanvasLateUpdate();
    EXPECT_EQ(hudTransform.GetPosition(), Vector3f(0, 0, 25));
}

TEST_F(CanvasFrameSlotTest, ClassCleanUpEmptiesTheSlotsAndTheCameraCallback)
{
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    EXPECT_TRUE(hooks.CanvasUpdate && hooks.CanvasLateUpdate && hooks.CanvasPostLateUpdate && hooks.CanvasPreRender &&
                hooks.CanvasPreRenderLate && hooks.CanvasRenderDisplay);
    const int callbacks = EngineEventCallbacks::Get().cameraEvent25.GetCount();
    Canvas::CleanupClass();
    EXPECT_FALSE(hooks.CanvasUpdate || hooks.CanvasLateUpdate || hooks.CanvasPostLateUpdate || hooks.CanvasPreRender ||
                 hooks.CanvasPreRenderLate || hooks.CanvasRenderDisplay);
    EXPECT_EQ(EngineEventCallbacks::Get().cameraEvent25.GetCount(), callbacks - 1);
}
} // namespace
