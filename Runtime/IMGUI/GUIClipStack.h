#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstdint>

struct InputEvent;

// One pushed group: where it lies on the screen (cut to its parent) and how its local coordinates map there.
struct GUIClipRecord
{
    Rectf physicalRect;
    Rectf screenRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

// The nested groups of one display's GUI code. Every change of the top re-expresses the event's mouse position
// and delta in the top's local coordinates; on repaint it also points the device at the group (the device step
// is installed by the module, so the stack itself needs no device).
class GUIClipStack
{
public:
    using DeviceSetup = void (*)(const GUIClipStack& stack, const GUIClipRecord& top, float pixelsPerPoint);

    GUIClipStack();

    void Begin(InputEvent& event);
    void End(InputEvent& event);
    void Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scroll, const Vector2f& render,
              bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    // An OnGUI left by an exception: every record goes without the balance check, the event gets its absolute
    // mouse position and delta back as End gives them.
    void EndFromException(InputEvent& event);

    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }

    Vector2f Unclip(const Vector2f& point) const;
    Rectf Unclip(const Rectf& rect) const;
    Vector2f Clip(const Vector2f& point) const;
    Rectf Clip(const Rectf& rect) const;

    Rectf GetTopRect() const { return m_Records.empty() ? Rectf() : m_Records.back().screenRect; }
    Rectf GetTopmostRect() const { return m_Records.empty() ? Rectf() : m_Records.back().physicalRect; }
    const GUIClipRecord* GetTop() const { return m_Records.empty() ? nullptr : &m_Records.back(); }
    Rectf GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInside() const { return m_MouseInside != 0; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMouse; }
    // The mouse in the top group's coordinates under another GUI matrix, given by its inverse (the stack keeps its
    // own); outside when nothing is pushed.
    Vector2f GetLocalMouse(const Matrix4x4f& inverse, const Vector2f& outside) const;
    size_t GetCount() const { return m_Records.size(); }

    // The grid scale the repaint projection divides by; the display state keeps it.
    void SetPixelsPerPoint(float value) { m_PixelsPerPoint = value; }
    // The repaint's device step; null leaves the device alone (no graphics, tests).
    static void SetDeviceSetup(DeviceSetup setup);

private:
    void Apply(InputEvent& event, const GUIClipRecord& top);
    void CalculateMouseValues(InputEvent& event);
    void RestoreAbsoluteMouse(InputEvent& event) const;

    dynamic_array<GUIClipRecord> m_Records;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMouse;
    Vector2f m_PreviousAbsoluteMouse;
    Rectf m_VisibleRect;
    int32_t m_MouseInside = 0;
    float m_PixelsPerPoint = 1.0f;
};

// The point through a projective matrix (z = 0); (0, 0) when w vanishes.
Vector2f TransformGUIPoint(const Matrix4x4f& matrix, const Vector2f& point);
// Half-open on both axes.
inline bool GUIRectContains(const Rectf& rect, const Vector2f& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}
