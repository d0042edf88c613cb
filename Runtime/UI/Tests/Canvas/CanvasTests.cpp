#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

// Canvases: defaults, effective values from the root or the sorting root, the root list and screen layout.
namespace {
using CanvasTest = UITest;

std::vector<int> RootOrders()
{
    std::vector<int> orders;
    for (Canvas* canvas : GetCanvasManager()->GetRootCanvases())
        orders.push_back(canvas->GetSortingOrder());
    return orders;
}

TEST_F(CanvasTest, ANewCanvasIsInWorldSpaceWithTheDefaultScales)
{
    Canvas& canvas = CanvasOf(MakeUI("Canvas", nullptr, "Canvas"));
    EXPECT_EQ(canvas.GetRenderMode(), kCanvasWorldSpace);
    EXPECT_EQ(canvas.GetPlaneDistance(), 100);
    EXPECT_EQ(canvas.GetScaleFactor(), 1);
    EXPECT_EQ(canvas.GetReferencePixelsPerUnit(), 100);
    EXPECT_TRUE(canvas.GetReceivesEvents());
    EXPECT_TRUE(canvas.IsRootCanvas());
    EXPECT_EQ(canvas.GetRootCanvas(), &canvas);
    EXPECT_EQ(Manager().GetRenderOrder(canvas), 0);
    EXPECT_FLOAT_EQ(canvas.GetSortingGridNormalizedSize(), 0.1f) << "0 is read as 0.1";
}

TEST_F(CanvasTest, ScaleFactorsHaveAFloorInTheSetterAndAHigherOneInTheConsistencyCheck)
{
    Canvas& canvas = CanvasOf(MakeUI("Canvas", nullptr, "Canvas"));
    canvas.SetScaleFactor(0);
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 0.0001f);
    canvas.CheckConsistency();
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 0.001f);
    canvas.SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 0.001f) << "NaN is ignored";
    canvas.SetReferencePixelsPerUnit(-3);
    EXPECT_FLOAT_EQ(canvas.GetReferencePixelsPerUnit(), 0.0001f);
}

TEST_F(CanvasTest, OverlaysStandInTheRootListBySortingOrderWhateverTheCreationOrder)
{
    for (const bool fiveFirst : {true, false}) {
        SCOPED_TRACE(fiveFirst ? "5 made first" : "-2 made first");
        std::vector<GameObject*> made;
        for (int order : fiveFirst ? std::vector<int>{5, -2} : std::vector<int>{-2, 5}) {
            GameObject& gameObject = MakeUI("Overlay", nullptr, "Canvas");
            gameObject.SetActive(false);
            CanvasOf(gameObject).SetRenderMode(kCanvasScreenSpaceOverlay);
            CanvasOf(gameObject).SetSortingOrder(order);
            gameObject.SetActive(true);
            made.push_back(&gameObject);
        }
        EXPECT_EQ(RootOrders(), (std::vector<int>{-2, 5}));
        // Changing an order re-sorts the list.
        CanvasOf(*made[0]).SetSortingOrder(fiveFirst ? -7 : 9);
        EXPECT_EQ(RootOrders(), fiveFirst ? (std::vector<int>{-7, -2}) : (std::vector<int>{5, 9}));
        for (GameObject* gameObject : made)
            DestroyObjectWithChecks(gameObject);
        EXPECT_TRUE(Manager().GetRootCanvases().empty());
    }
}

TEST_F(CanvasTest, ARootInCameraModeWithoutACameraCountsAsAnOverlay)
{
    Canvas& canvas = CanvasOf(MakeUI("Canvas", nullptr, "Canvas"));
    canvas.SetRenderMode(kCanvasScreenSpaceCamera);
    EXPECT_EQ(canvas.GetStoredRenderMode(), kCanvasScreenSpaceCamera);
    EXPECT_EQ(canvas.GetRenderMode(), kCanvasScreenSpaceOverlay);
    EXPECT_EQ(canvas.GetWorldCamera(), nullptr);
}

TEST_F(CanvasTest, NestedCanvasesTakeTheRootsValuesAndTheirParentsSortingUnlessTheyOverride)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    Canvas& root = CanvasOf(top);
    root.SetRenderMode(kCanvasScreenSpaceOverlay);
    root.SetSortingOrder(3);
    root.SetScaleFactor(2);
    Canvas& nested = CanvasOf(MakeUI("Nested", &top, "Canvas"));

    EXPECT_FALSE(nested.IsRootCanvas());
    EXPECT_EQ(nested.GetParentCanvas(), &root);
    EXPECT_EQ(nested.GetRootCanvas(), &root);
    EXPECT_EQ(nested.GetRenderMode(), kCanvasScreenSpaceOverlay);
    EXPECT_EQ(nested.GetScaleFactor(), 2);
    ASSERT_EQ(root.GetChildCanvases().size(), 1u);
    EXPECT_FALSE(Manager().IsRootListed(nested));

    nested.SetSortingOrder(8);
    EXPECT_EQ(nested.GetSortingOrder(), 3) << "ignored without override sorting";
    nested.SetOverrideSorting(true);
    nested.SetSortingOrder(8);
    EXPECT_EQ(nested.GetSortingOrder(), 8);
    EXPECT_TRUE(Manager().IsRootListed(nested));
    EXPECT_TRUE(root.GetChildCanvases().empty());
    EXPECT_FALSE(nested.IsRootCanvas()) << "a sorting root is still nested";
    EXPECT_EQ(nested.GetRootCanvas(), &root);

    root.SetOverrideSorting(true);
    EXPECT_FALSE(root.GetOverrideSorting()) << "a root does not store override sorting";

    nested.SetOverrideSorting(false);
    EXPECT_FALSE(Manager().IsRootListed(nested));
    EXPECT_EQ(root.GetChildCanvases().size(), 1u);
}

TEST_F(CanvasTest, DisablingAParentCanvasMakesTheNestedOneARootAndEnablingTakesItBack)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    Canvas& nested = CanvasOf(MakeUI("Nested", &top, "Canvas"));
    CanvasOf(top).SetEnabled(false);
    EXPECT_TRUE(nested.IsRootCanvas());
    EXPECT_TRUE(Manager().IsRootListed(nested));
    CanvasOf(top).SetEnabled(true);
    EXPECT_EQ(nested.GetParentCanvas(), &CanvasOf(top));
    EXPECT_FALSE(Manager().IsRootListed(nested));

    // Destroying the parent leaves no pointer to it behind.
    DestroyObjectWithChecks(&top);
    EXPECT_TRUE(Manager().GetRootCanvases().empty());
}

TEST_F(CanvasTest, SwitchingToOverlayMovesTheRootToTheDefaultLayerAndOverlaysRefuseLayers)
{
    Canvas& canvas = CanvasOf(MakeUI("Canvas", nullptr, "Canvas"));
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    EXPECT_EQ(canvas.GetSortingLayerID(), 0);
    canvas.SetSortingLayerID(12345);
    EXPECT_EQ(canvas.GetSortingLayerID(), 0);
    canvas.SetTargetDisplay(3);
    EXPECT_EQ(canvas.GetTargetDisplay(), 3);
    canvas.SetRenderMode(kCanvasWorldSpace);
    canvas.SetTargetDisplay(5);
    EXPECT_EQ(canvas.GetTargetDisplay(), 3) << "only overlays take a display";
    canvas.SetSortingLayerID(12345);
    EXPECT_EQ(canvas.GetSortingLayerID(), 0) << "an unknown layer is stored as 0";
}

intptr_t QuietWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

TEST_F(CanvasTest, AnOverlayLaysItsRectTransformOutOverTheScreen)
{
    RegisterWindowClass(u"CanvasTestWindow", &QuietWindowProcedure, 0);
    WindowHandle window = CreateWindowExW(0, u"CanvasTestWindow", u"", 0, 0, 0, 640, 480, nullptr, nullptr);
    ASSERT_TRUE(window);
    SetScreenManagerWindow(window);

    GameObject& gameObject = MakeUI("HUD", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(gameObject);
    auto* rect = static_cast<RectTransform*>(gameObject.QueryTransform());
    rect->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    canvas.SetScaleFactor(2);
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(320, 240));
    EXPECT_EQ(rect->GetLocalScale(), Vector3f(2, 2, 1));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(320, 240));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect->GetRotation(), Quaternionf::Identity());
    EXPECT_EQ(canvas.GetPixelRect(), Rectf(0, 0, 640, 480));

    SetScreenManagerWindow(nullptr);
    DestroyWindow(window);
    UnregisterWindowClass(u"CanvasTestWindow");
}

class CameraCanvasTest : public UITest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        UITest::RegisterMoreClassCallbacks();
        RegisterCameraClassCallbacks();
    }
};

TEST_F(CameraCanvasTest, ACameraCanvasStandsInFrontOfItsCameraUnlessItHoldsTheCamera)
{
    RegisterWindowClass(u"CanvasTestWindow", &QuietWindowProcedure, 0);
    WindowHandle window = CreateWindowExW(0, u"CanvasTestWindow", u"", 0, 0, 0, 640, 480, nullptr, nullptr);
    ASSERT_TRUE(window);
    SetScreenManagerWindow(window);

    GameObject& cameraObject = MakePlacedGameObject("Camera", Vector3f(1, 2, -10), "Camera");
    Camera& camera = *FindComponentOf<Camera>(cameraObject);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(6);
    GameObject& canvasObject = MakeUI("HUD", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(canvasObject);
    canvas.SetWorldCamera(&camera);
    canvas.SetPlaneDistance(20);
    canvas.SetRenderMode(kCanvasScreenSpaceCamera);
    EXPECT_EQ(canvas.GetRenderMode(), kCanvasScreenSpaceCamera);
    EXPECT_EQ(canvas.GetPixelRect(), Rectf(0, 0, 640, 480));
    Transform& rect = *canvasObject.QueryTransform();
    EXPECT_EQ(rect.GetPosition(), Vector3f(1, 2, 10));
    const float unitsPerPixel = 2 * 6.0f / 480;
    EXPECT_FLOAT_EQ(rect.GetLocalScale().x, unitsPerPixel);
    EXPECT_FLOAT_EQ(rect.GetLocalScale().z, unitsPerPixel);

    // A canvas that holds its own camera is not moved.
    cameraObject.QueryTransform()->SetParent(&rect, kParentKeepWorldPose);
    rect.SetPosition(Vector3f(50, 0, 0));
    canvas.UpdateCanvasRectTransform(true);
    EXPECT_EQ(rect.GetPosition(), Vector3f(50, 0, 0));

    // Without the camera the canvas is an overlay again.
    DestroyObjectWithChecks(&cameraObject);
    EXPECT_EQ(canvas.GetRenderMode(), kCanvasScreenSpaceOverlay);

    SetScreenManagerWindow(nullptr);
    DestroyWindow(window);
    UnregisterWindowClass(u"CanvasTestWindow");
}
} // namespace
