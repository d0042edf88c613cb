#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/UI/RectTransformUtility.h"

#include <cmath>
#include <limits>

namespace {
class RectTransformUtilityTest : public UITest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        UITest::RegisterMoreClassCallbacks();
        RegisterCameraClassCallbacks();
    }

    static RectTransform& RectOf(GameObject& gameObject)
    {
        return *static_cast<RectTransform*>(gameObject.QueryTransform());
    }
    // A rect transform anchored at its parent's lower-left corner, pivot centred.
    static void Place(RectTransform& rect, const Vector2f& position, const Vector2f& size)
    {
        rect.SetAnchorMin(Vector2f(0, 0));
        rect.SetAnchorMax(Vector2f(0, 0));
        rect.SetPivot(Vector2f(0.5f, 0.5f));
        rect.SetSizeDelta(size);
        rect.SetAnchoredPosition(position);
    }
    // An overlay canvas of 800 x 600 whose rect corner is (-400, -300), scale 1.
    GameObject& MakeOverlay()
    {
        GameObject& canvas = MakeUI("Canvas", nullptr, "Canvas");
        CanvasOf(canvas).SetRenderMode(kCanvasScreenSpaceOverlay);
        Place(RectOf(canvas), Vector2f(400, 300), Vector2f(800, 600));
        EXPECT_EQ(Rectf(-400, -300, 800, 600), RectOf(canvas).GetRect());
        return canvas;
    }
    // A child whose local position is exactly the given one and whose rect is (-25, -25, 50, 50).
    GameObject& MakeChild(GameObject& parent, const Vector3f& localPosition)
    {
        GameObject& child = MakeUI("Child", &parent);
        RectTransform& rect = RectOf(child);
        rect.SetAnchorMin(Vector2f(0.5f, 0.5f));
        rect.SetAnchorMax(Vector2f(0.5f, 0.5f));
        rect.SetPivot(Vector2f(0.5f, 0.5f));
        rect.SetSizeDelta(Vector2f(50, 50));
        rect.SetLocalPosition(localPosition);
        EXPECT_EQ(Rectf(-25, -25, 50, 50), rect.GetRect());
        return child;
    }
};

intptr_t GeometryWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

void ExpectRectNear(const Rectf& expected, const Rectf& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.width, actual.width, 1e-4f) << what;
    EXPECT_NEAR(expected.height, actual.height, 1e-4f) << what;
}

TEST(RectGeometryTest, DistancesToSegmentsAndQuads)
{
    const Vector3f quad[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
    struct Row
    {
        const char* where;
        Vector2f point;
        float distance;
    };
    const Row rows[] = {
        {"3 left of the left edge", Vector2f(-3, 5), 3.0f},
        {"inside", Vector2f(5, 5), 0.0f},
        {"on the edge", Vector2f(0, 5), 0.0f},
        {"on a corner", Vector2f(10, 10), 0.0f},
        {"beyond a corner", Vector2f(13, 14), 5.0f},
        {"below", Vector2f(5, -2), 2.0f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.distance, DistancePointToQuad(quad, row.point)) << row.where;
    // A quad collapsed to a point: no edge is crossed, every distance goes to that point.
    const Vector3f point[4] = {Vector3f(1, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 1, 0)};
    EXPECT_FLOAT_EQ(5.0f, DistancePointToQuad(point, Vector2f(4, 5)));
    EXPECT_FLOAT_EQ(5.0f, DistancePointToSegment(Vector3f(3, 4, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_FLOAT_EQ(2.0f, DistancePointToSegment(Vector3f(12, 0, 0), Vector3f(0, 0, 0), Vector3f(10, 0, 0)));
    EXPECT_FLOAT_EQ(3.0f, DistancePointToSegment(Vector3f(5, 3, 0), Vector3f(0, 0, 0), Vector3f(10, 0, 0)));
}

TEST_F(RectTransformUtilityTest, PixelAdjustRectPutsTheEdgesOnWholeCanvasPixels)
{
    GameObject& canvas = MakeOverlay();
    GameObject& child = MakeChild(canvas, Vector3f(10.3f, 20.6f, 0));
    ExpectRectNear(Rectf(-25.3f, -24.6f, 50, 50), PixelAdjustRect(&RectOf(child), &CanvasOf(canvas)), "direct child");

    // Below a fractional ancestor the offset of that ancestor's rounding is taken along: the edges still land on
    // whole pixels of the canvas.
    GameObject& grandchild = MakeChild(child, Vector3f(0.2f, 0.1f, 0));
    const Rectf nested = PixelAdjustRect(&RectOf(grandchild), &CanvasOf(canvas));
    const float canvasLeft = 400.0f + 10.3f + 0.2f + nested.x; // the adjusted left edge from the canvas corner
    EXPECT_NEAR(std::round(canvasLeft), canvasLeft, 1e-3f);
    EXPECT_NEAR(50.0f, nested.width, 1e-3f);
}

TEST_F(RectTransformUtilityTest, HalvesSnapUpOnTheCanvasButAncestorsRoundThemDown)
{
    GameObject& canvas = MakeOverlay();
    // c.x - rx = 3.5: (-396.5) snaps to 4 pixels from the corner.
    GameObject& child = MakeChild(canvas, Vector3f(0, 0, 0));
    const Vector2f snapped = PixelAdjustPoint(Vector2f(-396.5f, -296.5f), &RectOf(child), &CanvasOf(canvas));
    EXPECT_FLOAT_EQ(-396.0f, snapped.x);
    EXPECT_FLOAT_EQ(-296.0f, snapped.y);

    // An ancestor at exactly 3.5 rounds to 3: the offset is -0.5.
    GameObject& middle = MakeChild(canvas, Vector3f(3.5f, 7.25f, 0));
    GameObject& leaf = MakeChild(middle, Vector3f(0, 0, 0));
    const Vector3f offset = PixelOffsetAlongParents(RectOf(leaf), &RectOf(canvas), 1.0f);
    EXPECT_FLOAT_EQ(-0.5f, offset.x);
    EXPECT_FLOAT_EQ(-0.25f, offset.y);
    EXPECT_EQ(0.0f, PixelOffsetAlongParents(RectOf(middle), &RectOf(canvas), 1.0f).x) << "the stop is not counted";
    // Ancestors up to the top of the hierarchy without a stop: the canvas at 400 is whole.
    EXPECT_FLOAT_EQ(-0.5f, PixelOffsetAlongParents(RectOf(leaf), nullptr, 1.0f).x);
}

TEST_F(RectTransformUtilityTest, PointsAndRectsStayWhereNothingCanSnapThem)
{
    GameObject& canvas = MakeOverlay();
    GameObject& child = MakeChild(canvas, Vector3f(10.3f, 20.6f, 0));
    const Vector2f point(1.3f, 2.7f);
    EXPECT_EQ(point, PixelAdjustPoint(point, nullptr, &CanvasOf(canvas)));
    EXPECT_EQ(point, PixelAdjustPoint(point, &RectOf(child), nullptr));
    EXPECT_EQ(Rectf(0, 0, 0, 0), PixelAdjustRect(nullptr, &CanvasOf(canvas)));
    EXPECT_EQ(Rectf(-25, -25, 50, 50), PixelAdjustRect(&RectOf(child), nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(0, 0), nullptr, nullptr));

    CanvasOf(canvas).SetRenderMode(kCanvasWorldSpace);
    EXPECT_EQ(point, PixelAdjustPoint(point, &RectOf(child), &CanvasOf(canvas))) << "world space";
    EXPECT_EQ(Rectf(-25, -25, 50, 50), PixelAdjustRect(&RectOf(child), &CanvasOf(canvas)));

    // A canvas squashed flat: its inverse is degenerate and the points collapse to 0, without NaN.
    CanvasOf(canvas).SetRenderMode(kCanvasScreenSpaceOverlay);
    RectOf(child).SetLocalScale(Vector3f(0, 0, 0));
    const Vector2f collapsed = PixelAdjustPoint(point, &RectOf(child), &CanvasOf(canvas));
    EXPECT_EQ(Vector2f(0, 0), collapsed);
}

TEST_F(RectTransformUtilityTest, ScreenPointsWithoutACameraCountTheBorderAsInside)
{
    GameObject& canvas = MakeOverlay();
    GameObject& child = MakeChild(canvas, Vector3f(10, 20, 0));
    // The child's rect lies at screen x 385-435, y 295-345.
    struct Row
    {
        Vector2f point;
        bool inside;
    };
    const Row rows[] = {
        {Vector2f(410, 320), true},
        {Vector2f(385, 320), true},
        {Vector2f(435, 345), true},
        {Vector2f(384.9f, 320), false},
        {Vector2f(410, 345.1f), false},
        {Vector2f(100, 100), false},
        {Vector2f(std::nanf(""), 320), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.inside, RectangleContainsScreenPoint(row.point, &RectOf(child), nullptr))
            << row.point.x << ", " << row.point.y;
}

TEST_F(RectTransformUtilityTest, ACameraRayMustCrossTheRectangle)
{
    // The camera draws to a 640 x 480 screen.
    RegisterWindowClass(u"RectUtilityTestWindow", &GeometryWindowProcedure, 0);
    WindowHandle window = CreateWindowExW(0, u"RectUtilityTestWindow", u"", 0, 0, 0, 640, 480, nullptr, nullptr);
    ASSERT_TRUE(window);
    SetScreenManagerWindow(window);
    GameObject* cameraObject = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    Camera& camera = *FindComponentOf<Camera>(*cameraObject);
    GameObject& canvas = MakeUI("World", nullptr, "Canvas");
    RectTransform& rect = RectOf(canvas);
    Place(rect, Vector2f(0, 0), Vector2f(2, 2));
    rect.SetPosition(Vector3f(0, 0, 10));
    const Vector3f centre = camera.WorldToScreenPoint(Vector3f(0, 0, 10));
    ASSERT_NEAR(320.0f, centre.x, 1e-3f);
    ASSERT_NEAR(240.0f, centre.y, 1e-3f);
    const Vector2f screen(centre.x, centre.y);
    EXPECT_TRUE(RectangleContainsScreenPoint(screen, &rect, &camera));
    const Vector3f aside = camera.WorldToScreenPoint(Vector3f(5, 0, 10));
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(aside.x, aside.y), &rect, &camera));
    // Turned edge-on: the ray runs in the rectangle's plane.
    rect.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
    EXPECT_FALSE(RectangleContainsScreenPoint(screen, &rect, &camera));
    // Behind the camera.
    rect.SetRotation(Quaternionf::Identity());
    rect.SetPosition(Vector3f(0, 0, -10));
    EXPECT_FALSE(RectangleContainsScreenPoint(screen, &rect, &camera));

    SetScreenManagerWindow(nullptr);
    DestroyWindow(window);
    UnregisterWindowClass(u"RectUtilityTestWindow");
}
} // namespace
