#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"

namespace {
GUIDisplayState* g_DisplayStates[kGUIDisplayCount] = {};
GUISharedControlState* g_SharedControlState = nullptr;
int g_DisplayStack[kGUIDisplayStackCapacity];
int g_DisplayStackTop = -1;

bool IsFocusable(int focusType)
{
    return focusType != kGUIFocusNative && focusType != kGUIFocusPassive;
}

bool IsMouseButtonType(int type)
{
    return type == 0 || type == 1 || type == 9 || type == 10 || type == 16;
}

// Repaint, layout and used events pass a disabled GUI; everything else becomes "ignore".
int DisabledType(int type)
{
    return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed ? type : InputEvent::kIgnore;
}
} // namespace

GUIDisplayState::GUIDisplayState(int display, GUISharedControlState& sharedState)
    : shared(&sharedState), displayIndex(display), m_CurrentEvent(NewWithLabel<InputEvent>(kMemEditorGui, display))
{
}

GUIDisplayState::~GUIDisplayState()
{
    if (m_OwnsCurrentEvent)
        DeleteWithLabel(m_CurrentEvent, kMemEditorGui);
    if (namedControls)
        DeleteWithLabel(namedControls, kMemEditorGui);
    if (windows)
        DeleteWithLabel(windows, kMemEditorGui);
}

void GUIDisplayState::SetEvent(const InputEvent& event)
{
    MakeManagedMasterEventCurrent(displayIndex);
    *m_CurrentEvent = event;
}

void GUIDisplayState::SetCurrentEvent(InputEvent* event)
{
    if (event == m_CurrentEvent)
        return;
    if (m_OwnsCurrentEvent)
        DeleteWithLabel(m_CurrentEvent, kMemEditorGui);
    m_OwnsCurrentEvent = false;
    m_CurrentEvent = event;
}

void GUIDisplayState::BeginOnGUI(ControlIDList& ids)
{
    currentIDList = &ids;
    color = backgroundColor = contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    enabled = 1;
    changed = 0;
    depth = 1;
    ids.BeginPass();
    ++onGUIDepth;
}

void GUIDisplayState::EndOnGUI()
{
    m_NextControlName.clear();
    m_HasNextControlName = false;
    --onGUIDepth;
    currentIDList = nullptr;
}

int GUIDisplayState::GetControlID(int hint, int focusType, const Rectf* rect)
{
    ControlIDList* ids = currentIDList;
    if (!ids)
        return shared->nextPermanentControlID++;
    const bool focusable = IsFocusable(focusType);
    const int type = m_CurrentEvent->type;
    int id = -1;
    if (type != InputEvent::kUsed) {
        ControlIDEntry* match = nullptr;
        for (size_t k = static_cast<size_t>(ids->cursor); k < ids->entries.size(); ++k) {
            if (ids->entries[k].hint == hint) {
                match = &ids->entries[k];
                ids->cursor = static_cast<int32_t>(k + 1);
                break;
            }
        }
        if (!match) {
            ControlIDEntry entry;
            entry.hint = hint;
            entry.controlID = shared->nextPermanentControlID++;
            entry.focusable = focusable;
            ids->entries.push_back(entry);
            ids->cursor = static_cast<int32_t>(ids->entries.size());
            match = &ids->entries.back();
        }
        id = match->controlID;
        if (rect && type != InputEvent::kLayout && focusable)
            match->rect = *rect;

        if (type == InputEvent::kKeyDown && enabled == 1 && focusable) {
            if (ids->tabState == 1) {
                if (ids->firstFocusable == -1)
                    ids->firstFocusable = id;
                if (id == keyboardControl) {
                    ids->tabState = 2;
                    ids->focusedSeen = true;
                } else {
                    ids->previousFocusable = id;
                }
            } else if (ids->tabState == 2) {
                ids->nextFocusable = id;
                ids->tabState = 3;
            }
            ids->lastFocusable = id;
        }
    }
    if (focusType != kGUIFocusPassive && m_HasNextControlName) {
        if (!namedControls)
            namedControls = NewWithLabel<NamedControlMap>(kMemEditorGui);
        // One ID carries at most one name.
        for (auto it = namedControls->begin(); it != namedControls->end(); ++it) {
            if (it->second.controlID == id) {
                namedControls->erase(it);
                break;
            }
        }
        const GUIWindow* window = windows ? windows->windowBeingCalled : nullptr;
        (*namedControls)[m_NextControlName] = NamedControl{id, window ? window->id : -1};
        m_NextControlName.clear();
        m_HasNextControlName = false;
    }
    return id;
}

void GUIDisplayState::SetNextControlName(const char* name)
{
    m_NextControlName = name ? name : "";
    m_HasNextControlName = true;
}

std::string GUIDisplayState::GetNameOfFocusedControl() const
{
    if (namedControls) {
        for (const auto& [name, control] : *namedControls) {
            if (control.controlID == keyboardControl)
                return name;
        }
    }
    return std::string();
}

void CreateGUIDisplayStates()
{
    if (g_SharedControlState)
        return;
    g_SharedControlState = NewWithLabel<GUISharedControlState>(kMemEditorGui);
    for (int display = 0; display < kGUIDisplayCount; ++display)
        g_DisplayStates[display] = NewWithLabel<GUIDisplayState>(kMemEditorGui, display, *g_SharedControlState);
    g_DisplayStackTop = -1;
}

void DestroyGUIDisplayStates()
{
    for (GUIDisplayState*& state : g_DisplayStates) {
        if (state)
            DeleteWithLabel(state, kMemEditorGui);
        state = nullptr;
    }
    if (g_SharedControlState)
        DeleteWithLabel(g_SharedControlState, kMemEditorGui);
    g_SharedControlState = nullptr;
    g_DisplayStackTop = -1;
}

bool IsValidGUIDisplay(int display)
{
    return display >= 0 && display < kGUIDisplayCount;
}

GUIDisplayState* FindGUIDisplayState(int display)
{
    return IsValidGUIDisplay(display) ? g_DisplayStates[display] : nullptr;
}

GUISharedControlState& GetGUISharedControlState()
{
    return *g_SharedControlState;
}

int GetCurrentGUIDisplay()
{
    return g_DisplayStackTop < 0 ? 0 : g_DisplayStack[g_DisplayStackTop];
}

GUIDisplayState* FindCurrentGUIDisplayState()
{
    return FindGUIDisplayState(GetCurrentGUIDisplay());
}

bool PushGUIDisplay(int display)
{
    if (!IsValidGUIDisplay(display))
        return false;
    if (g_DisplayStackTop + 1 >= kGUIDisplayStackCapacity) {
        ORBEL_ERROR("GUI events are nested more than 128 deep; the event is not handled");
        return false;
    }
    g_DisplayStack[++g_DisplayStackTop] = display;
    return true;
}

void PopGUIDisplay()
{
    if (g_DisplayStackTop >= 0)
        --g_DisplayStackTop;
}

int CycleKeyboardFocus(GUIDisplayState& state, ControlIDList* const* lists, int count, bool forward)
{
    int focused = -1;
    for (int i = 0; i < count && focused < 0; ++i) {
        if (lists[i]->focusedSeen)
            focused = i;
    }
    int result = 0;
    const int own = focused >= 0 ? (forward ? lists[focused]->nextFocusable : lists[focused]->previousFocusable) : -1;
    if (own != -1) {
        result = own;
    } else if (count > 0) {
        // Every list once, starting beside the focused one and ending with it.
        const int step = forward ? 1 : -1;
        int start = focused >= 0 ? focused + step : (forward ? 0 : count - 1);
        for (int visited = 0; visited < count; ++visited) {
            const int index = ((start + step * visited) % count + count) % count;
            const int candidate = forward ? lists[index]->firstFocusable : lists[index]->lastFocusable;
            if (candidate != -1) {
                result = candidate;
                break;
            }
        }
    }
    state.keyboardControl = result;
    return result;
}

int GetTypeForControl(const GUIDisplayState& state, const InputEvent& event, int controlID)
{
    const int type = event.type;
    const int hot = state.shared->hotControl;
    const bool inside = state.clipStack.IsMouseInside();
    if (hot != 0) {
        if (type > 6)
            return type;
        if (!state.enabled)
            return InputEvent::kIgnore;
        if (type >= 4)
            return inside || controlID == hot || controlID == state.keyboardControl ? type : InputEvent::kIgnore;
        return inside || controlID == hot ? type : InputEvent::kIgnore;
    }
    if (!state.enabled)
        return DisabledType(type);
    if (!inside && IsMouseButtonType(type))
        return InputEvent::kIgnore;
    return type;
}

int GetEffectiveEventType(const GUIDisplayState& state, const InputEvent& event)
{
    const int type = event.type;
    if (!state.enabled)
        return DisabledType(type);
    if (!state.clipStack.IsMouseInside() && IsMouseButtonType(type))
        return InputEvent::kIgnore;
    return type;
}
