#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void ExpectRect(const Rectf& actual, const Rectf& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

InputEvent MouseEvent(int type, Vector2f position, Vector2f delta)
{
    InputEvent event;
    event.type = type;
    event.mousePosition = position;
    event.delta = delta;
    return event;
}
} // namespace

TEST(GUIClipStack, NestedGroupsAreCutToTheirParentAndMoveTheMouseIntoLocalCoordinates)
{
    GUIClipStack stack;
    InputEvent event = MouseEvent(InputEvent::kMouseDrag, Vector2f(30.0f, 25.0f), Vector2f(2.0f, 1.0f));
    stack.Begin(event);
    // At the root local and absolute coordinates coincide.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 30.0f);
    EXPECT_FLOAT_EQ(stack.Unclip(Vector2f(4.0f, 5.0f)).y, 5.0f);
    stack.Push(event, Rectf(10.0f, 10.0f, 100.0f, 50.0f), Vector2f(), Vector2f(), false);
    ExpectRect(stack.GetTopmostRect(), Rectf(10.0f, 10.0f, 100.0f, 50.0f));
    EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 15.0f);
    EXPECT_FLOAT_EQ(event.delta.x, 2.0f);
    stack.Push(event, Rectf(-5.0f, 0.0f, 20.0f, 20.0f), Vector2f(), Vector2f(), false);
    ExpectRect(stack.GetTopmostRect(), Rectf(10.0f, 10.0f, 15.0f, 20.0f));
    ExpectRect(stack.GetVisibleRect(), Rectf(5.0f, 0.0f, 15.0f, 20.0f));
    const GUIClipRecord* top = stack.GetTop();
    ASSERT_NE(top, nullptr);
    EXPECT_FLOAT_EQ(top->scrollOffset.x, -5.0f);
    EXPECT_FLOAT_EQ(top->scrollOffset.y, 0.0f);
    ExpectRect(stack.GetTopRect(), Rectf(-5.0f, 0.0f, 20.0f, 20.0f));
    // Local (25, 15) is absolute (30, 25): outside the 15-wide group.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 25.0f);
    EXPECT_FALSE(stack.IsMouseInside());
    EXPECT_FLOAT_EQ(stack.Unclip(Vector2f(25.0f, 15.0f)).x, 30.0f);
    EXPECT_FLOAT_EQ(stack.Clip(Vector2f(30.0f, 25.0f)).x, 25.0f);
    ExpectRect(stack.Unclip(Rectf(0.0f, 0.0f, 1.0f, 1.0f)), Rectf(5.0f, 10.0f, 1.0f, 1.0f));
    ExpectRect(stack.Clip(Rectf(5.0f, 10.0f, 1.0f, 1.0f)), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // A group beyond its parent's edge has no area.
    stack.Push(event, Rectf(40.0f, 0.0f, 10.0f, 10.0f), Vector2f(), Vector2f(), false);
    EXPECT_FLOAT_EQ(stack.GetTopmostRect().width, 0.0f);
    stack.Pop(event);
    stack.Pop(event);
    stack.Pop(event);
    stack.End(event);
    // The event leaves with its absolute values.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 30.0f);
    EXPECT_FLOAT_EQ(event.delta.y, 1.0f);
}

TEST(GUIClipStack, AScrollWheelKeepsItsDeltaThroughPushAndPop)
{
    GUIClipStack stack;
    InputEvent event = MouseEvent(InputEvent::kScrollWheel, Vector2f(30.0f, 25.0f), Vector2f(0.0f, 3.0f));
    stack.Begin(event);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    stack.SetMatrix(event, scale);
    stack.Push(event, Rectf(10.0f, 10.0f, 100.0f, 50.0f), Vector2f(), Vector2f(), false);
    EXPECT_FLOAT_EQ(event.delta.y, 3.0f);
    stack.Pop(event);
    EXPECT_FLOAT_EQ(event.delta.y, 3.0f);
    stack.End(event);
}

TEST(GUIClipStack, TheMatrixMapsPointsAndAnInvalidOneIsRefused)
{
    GUIClipStack stack;
    InputEvent event = MouseEvent(InputEvent::kMouseMove, Vector2f(40.0f, 20.0f), Vector2f());
    stack.Begin(event);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 4.0f, 1.0f));
    stack.SetMatrix(event, scale);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 5.0f);
    EXPECT_FLOAT_EQ(stack.Unclip(Vector2f(1.0f, 1.0f)).y, 4.0f);
    EXPECT_FLOAT_EQ(stack.Clip(Vector2f(4.0f, 4.0f)).x, 2.0f);
    for (const Vector3f& flat : {Vector3f(0.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 0.0f)}) {
        Matrix4x4f bad;
        bad.SetScale(flat);
        ReportCapture capture;
        stack.SetMatrix(event, bad);
        EXPECT_TRUE(capture.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                     "invertible. Did you scale by 0 on Z-axis?"));
        EXPECT_TRUE(CompareApproximately(stack.GetMatrix(), scale, 0.0f));
    }
    stack.End(event);
}

TEST(GUIClipStack, UnbalancedPushesAndPopsAreReported)
{
    GUIClipStack stack;
    InputEvent event = MouseEvent(InputEvent::kRepaint, Vector2f(), Vector2f());
    {
        stack.Begin(event);
        ReportCapture capture;
        stack.Pop(event);
        EXPECT_TRUE(capture.Contains("Invalid GUIClip stack popping"));
        EXPECT_EQ(stack.GetCount(), 1u);
        stack.End(event);
    }
    {
        stack.Begin(event);
        stack.Push(event, Rectf(0.0f, 0.0f, 5.0f, 5.0f), Vector2f(), Vector2f(), false);
        ReportCapture capture;
        stack.End(event);
        EXPECT_TRUE(capture.Contains(
            "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"));
    }
    {
        // A used event does not check the balance; a push on an empty stack is refused.
        stack.Begin(event);
        stack.Push(event, Rectf(0.0f, 0.0f, 5.0f, 5.0f), Vector2f(), Vector2f(), false);
        event.type = InputEvent::kUsed;
        ReportCapture capture;
        stack.End(event);
        stack.End(event);
        stack.EndFromException(event);
        stack.Push(event, Rectf(0.0f, 0.0f, 5.0f, 5.0f), Vector2f(), Vector2f(), false);
        const std::string text = capture.Finish();
        EXPECT_NE(text.find("GUIClip pushing empty stack not allowed."), std::string::npos);
        EXPECT_EQ(text.find("GUI Error"), std::string::npos) << text;
        EXPECT_EQ(stack.GetCount(), 0u);
        event.type = InputEvent::kRepaint;
        ReportCapture popping;
        stack.End(event);
        EXPECT_TRUE(popping.Contains(
            "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"));
    }
}

TEST(GUIClipStack, AnExceptionsEndGivesTheEventItsAbsoluteMouseBackSilently)
{
    GUIClipStack stack;
    InputEvent event = MouseEvent(InputEvent::kMouseDown, Vector2f(30.0f, 20.0f), Vector2f(3.0f, 4.0f));
    stack.Begin(event);
    stack.Push(event, Rectf(10.0f, 10.0f, 100.0f, 50.0f), Vector2f(), Vector2f(), false);
    ASSERT_EQ(event.mousePosition, Vector2f(20.0f, 10.0f));
    ReportCapture capture;
    stack.EndFromException(event);
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(event.mousePosition, Vector2f(30.0f, 20.0f));
    EXPECT_EQ(event.delta, Vector2f(3.0f, 4.0f));
    EXPECT_EQ(stack.GetCount(), 0u);
}

TEST(GUIClipStack, AResetGroupUndoesTheMatrixScaleAndTranslation)
{
    GUIClipStack stack;
    InputEvent event = MouseEvent(InputEvent::kLayout, Vector2f(), Vector2f());
    stack.Begin(event);
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    matrix.Get(0, 3) = 10.0f;
    stack.SetMatrix(event, matrix);
    stack.Push(event, Rectf(0.0f, 0.0f, 40.0f, 20.0f), Vector2f(7.0f, 7.0f), Vector2f(), true);
    const GUIClipRecord* top = stack.GetTop();
    ASSERT_NE(top, nullptr);
    EXPECT_NEAR(top->physicalRect.width, 20.0f, 1e-4f);
    EXPECT_NEAR(top->physicalRect.x, 10.0f, 1e-4f);
    EXPECT_NEAR(top->scrollOffset.x, 5.0f, 1e-4f);
    EXPECT_NEAR(top->scrollOffset.y, 0.0f, 1e-4f);
    stack.Pop(event);
    stack.End(event);
}
