#include "Runtime/IMGUI/GUIClipStack.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
GUIClipStack::DeviceSetup g_ClipDeviceSetup = nullptr;

// Local and absolute coordinates coincide at the root: its scroll offset cancels its corner.
const GUIClipRecord kRootClip = {Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f),
                                 Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Vector2f(10000.0f, 10000.0f),
                                 Vector2f(), Vector2f()};

Vector2f Corner(const Rectf& rect)
{
    return Vector2f(rect.x, rect.y);
}
} // namespace

Vector2f TransformGUIPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f();
    return Vector2f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w);
}

GUIClipStack::GUIClipStack() : m_Records(kMemEditorGui)
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

void GUIClipStack::SetDeviceSetup(DeviceSetup setup)
{
    g_ClipDeviceSetup = setup;
}

void GUIClipStack::Begin(InputEvent& event)
{
    m_AbsoluteMouse = event.mousePosition;
    m_PreviousAbsoluteMouse = event.mousePosition - event.delta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Records.clear();
    m_Records.push_back(kRootClip);
    Apply(event, m_Records.back());
}

void GUIClipStack::End(InputEvent& event)
{
    if (m_Records.size() != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed) {
        // The texts end in a stray ")"; scripts and logs match them as they are.
        ORBEL_ERROR(m_Records.empty()
                        ? "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"
                        : "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Records.empty())
        m_Records.pop_back();
    RestoreAbsoluteMouse(event);
}

void GUIClipStack::EndFromException(InputEvent& event)
{
    m_Records.clear();
    RestoreAbsoluteMouse(event);
}

void GUIClipStack::RestoreAbsoluteMouse(InputEvent& event) const
{
    event.mousePosition = m_AbsoluteMouse;
    event.delta = m_AbsoluteMouse - m_PreviousAbsoluteMouse;
}

void GUIClipStack::Push(InputEvent& event, const Rectf& r, const Vector2f& scrollOffset, const Vector2f& render,
                        bool resetOffset)
{
    if (m_Records.empty()) {
        ORBEL_ERROR("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord parent = m_Records.back();
    const Rectf& pp = parent.physicalRect;
    Vector2f scroll = scrollOffset;
    float left = r.x + pp.x + parent.scrollOffset.x;
    float top = r.y + pp.y + parent.scrollOffset.y;
    float right = r.width + r.x + pp.x + parent.scrollOffset.x;
    float bottom = r.height + r.y + pp.y + parent.scrollOffset.y;
    if (left < pp.x) {
        scroll.x += left - pp.x;
        left = pp.x;
    }
    if (top < pp.y) {
        scroll.y += top - pp.y;
        top = pp.y;
    }
    right = std::min(right, pp.x + pp.width);
    bottom = std::min(bottom, pp.y + pp.height);
    const float width = right > left ? right - left : 0.0f;
    const float height = bottom > top ? bottom - top : 0.0f;

    GUIClipRecord record;
    record.screenRect = r;
    if (!resetOffset) {
        record.physicalRect = Rectf(left, top, width, height);
        record.scrollOffset = scroll;
        record.globalScrollOffset = parent.globalScrollOffset + scroll;
        record.renderOffset = parent.renderOffset + render;
    } else {
        // The group undoes the GUI matrix's scale and translation.
        const float sx = 1.0f / (m_Matrix.Get(0, 0) + 0.000001f);
        const float sy = 1.0f / (m_Matrix.Get(1, 1) + 0.000001f);
        record.physicalRect = Rectf(left + (1.0f - sx) * width * 0.5f, top + (1.0f - sy) * height * 0.5f, width * sx,
                                    height * sy);
        const Vector2f translation(m_Matrix.Get(0, 3) * sx, m_Matrix.Get(1, 3) * sy);
        record.scrollOffset = translation;
        record.globalScrollOffset = parent.globalScrollOffset + translation;
        record.renderOffset = Vector2f(record.physicalRect.x + translation.x + render.x,
                                       record.physicalRect.y + translation.y + render.y);
    }
    m_Records.push_back(record);
    Apply(event, m_Records.back());
}

void GUIClipStack::Pop(InputEvent& event)
{
    if (m_Records.size() <= 1) {
        ORBEL_ERROR("Invalid GUIClip stack popping");
        return;
    }
    m_Records.pop_back();
    Apply(event, m_Records.back());
}

void GUIClipStack::Reapply(InputEvent& event)
{
    if (!m_Records.empty())
        Apply(event, m_Records.back());
}

void GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // The same matrix again (windows set theirs before each call) only re-applies: its inverse is known.
    if (std::memcmp(&matrix, &m_Matrix, sizeof(Matrix4x4f)) == 0) {
        if (!m_Records.empty())
            Apply(event, m_Records.back());
        return;
    }
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse)) {
        // "assinged" as scripts have always seen it.
        ORBEL_ERROR("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                    "by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Records.empty())
        Apply(event, m_Records.back());
}

Vector2f GUIClipStack::Unclip(const Vector2f& point) const
{
    if (m_Records.empty())
        return Vector2f();
    const GUIClipRecord& top = m_Records.back();
    return TransformGUIPoint(m_Matrix, point) + top.scrollOffset + Corner(top.physicalRect);
}

Rectf GUIClipStack::Unclip(const Rectf& rect) const
{
    if (m_Records.empty())
        return Rectf();
    const GUIClipRecord& top = m_Records.back();
    return Rectf(rect.x + top.scrollOffset.x + top.physicalRect.x, rect.y + top.scrollOffset.y + top.physicalRect.y,
                 rect.width, rect.height);
}

Vector2f GUIClipStack::Clip(const Vector2f& point) const
{
    if (m_Records.empty())
        return Vector2f();
    const GUIClipRecord& top = m_Records.back();
    return TransformGUIPoint(m_InverseMatrix, point) - top.scrollOffset - Corner(top.physicalRect);
}

// Rectangles go with the global scroll offset, points with the top's own.
Rectf GUIClipStack::Clip(const Rectf& rect) const
{
    if (m_Records.empty())
        return Rectf();
    const GUIClipRecord& top = m_Records.back();
    return Rectf(rect.x - top.globalScrollOffset.x - top.physicalRect.x,
                 rect.y - top.globalScrollOffset.y - top.physicalRect.y, rect.width, rect.height);
}

Vector2f GUIClipStack::GetLocalMouse(const Matrix4x4f& inverse, const Vector2f& outside) const
{
    if (m_Records.empty())
        return outside;
    const GUIClipRecord& top = m_Records.back();
    return TransformGUIPoint(inverse, m_AbsoluteMouse) - (top.scrollOffset + Corner(top.physicalRect));
}

void GUIClipStack::CalculateMouseValues(InputEvent& event)
{
    if (m_Records.empty())
        return;
    const GUIClipRecord& top = m_Records.back();
    const Vector2f origin = top.scrollOffset + Corner(top.physicalRect);
    const Vector2f absolute = TransformGUIPoint(m_InverseMatrix, m_AbsoluteMouse);
    event.mousePosition = absolute - origin;
    m_MouseInside = GUIRectContains(top.physicalRect, absolute) ? -1 : 0;
    // A wheel event keeps its wheel delta.
    if (event.type != InputEvent::kScrollWheel)
        event.delta = event.mousePosition - (TransformGUIPoint(m_InverseMatrix, m_PreviousAbsoluteMouse) - origin);
}

void GUIClipStack::Apply(InputEvent& event, const GUIClipRecord& top)
{
    CalculateMouseValues(event);
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height);
    if (event.type == InputEvent::kRepaint && g_ClipDeviceSetup)
        g_ClipDeviceSetup(*this, top, m_PixelsPerPoint);
}
