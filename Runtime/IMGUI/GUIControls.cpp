#include "Runtime/IMGUI/GUIControls.h"

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"

namespace {
constexpr int kButtonHint = 2001146706;

bool ControlContains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The button's event handling; answers whether it was clicked (release inside after a press, or space).
bool HandleClick(GUIDisplayState& state, const Rectf& rect, int id, bool on, const GUIContent& content, GUIStyle& style)
{
    InputEvent& event = state.GetEvent();
    GUISharedControlState& shared = *state.shared;
    switch (GetTypeForControl(state, event, id)) {
    case InputEvent::kMouseDown:
        if (ControlContains(rect, event.mousePosition)) {
            shared.hotControl = id;
            event.type = InputEvent::kUsed;
        }
        return false;
    case InputEvent::kMouseUp:
        if (shared.hotControl != id)
            return false;
        shared.hotControl = 0;
        event.type = InputEvent::kUsed;
        if (!ControlContains(rect, event.mousePosition))
            return false;
        state.changed = 1;
        return true;
    case InputEvent::kMouseDrag:
        if (shared.hotControl == id)
            event.type = InputEvent::kUsed;
        return false;
    case InputEvent::kKeyDown:
        if (event.character == 32 && state.keyboardControl == id) {
            event.type = InputEvent::kUsed;
            state.changed = 1;
            return true;
        }
        return false;
    case InputEvent::kRepaint:
        style.DrawWithControlID(state, rect, content, id, on);
        return false;
    default:
        return false;
    }
}
} // namespace

void DoLabel(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    if (state.GetEvent().type != InputEvent::kRepaint)
        return;
    style.Draw(state, rect, content, false, false, false, false);
    const Vector2f mouse = state.GetEvent().mousePosition;
    if (!content.tooltip.empty() && ControlContains(rect, mouse) &&
        ControlContains(state.clipStack.GetVisibleRect(), mouse))
        state.mouseTooltip = content.tooltip;
}

bool DoButton(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    const int id = state.GetControlID(kButtonHint, 0, &rect);
    return HandleClick(state, rect, id, false, content, style);
}

bool DoToggle(GUIDisplayState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content,
              GUIStyle& style)
{
    return HandleClick(state, rect, controlID, value, content, style) ? !value : value;
}
