#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <cstdint>
#include <map>
#include <string>

// The GUI serves displays 0 to 7; every table indexed by display has this many rows.
constexpr int kGUIDisplayCount = 8;
// Events nest (a script dispatching an event from OnGUI) at most this deep.
constexpr int kGUIDisplayStackCapacity = 128;

// Focus types of control ID requests: 0 and 2 are not keyboard-focusable, 2 also leaves a pending name alone.
enum GUIFocusType : int32_t
{
    kGUIFocusNative = 0,
    kGUIFocusKeyboard = 1,
    kGUIFocusPassive = 2,
};

struct NamedControl
{
    int32_t controlID = 0;
    int32_t windowID = -1;
};
using NamedControlMap = std::map<std::string, NamedControl>;

class GUIWindowList;

// What all displays share: the permanent ID counter and the control holding the mouse.
struct GUISharedControlState
{
    int32_t nextPermanentControlID = 1;
    int32_t hotControl = 0;
    int32_t hoverAllowed = 1;
};

// One display's GUI state while its GUI code runs: the event, colours, focus, IDs and the clip stack.
class GUIDisplayState
{
public:
    GUIDisplayState(int display, GUISharedControlState& shared);
    ~GUIDisplayState();
    GUIDisplayState(const GUIDisplayState&) = delete;
    GUIDisplayState& operator=(const GUIDisplayState&) = delete;

    // The display's master event becomes a deep copy of the event (the managed current event follows).
    void SetEvent(const InputEvent& event);
    // Points the current event at a record owned elsewhere (a script's event).
    void SetCurrentEvent(InputEvent* event);
    InputEvent& GetEvent() { return *m_CurrentEvent; }
    const InputEvent& GetEvent() const { return *m_CurrentEvent; }

    void BeginOnGUI(ControlIDList& ids);
    void EndOnGUI();

    // The control's ID: stable across passes for the same hints in the same order; -1 while the event is used.
    int GetControlID(int hint, int focusType, const Rectf* rect = nullptr);
    void SetNextControlName(const char* name);
    std::string GetNameOfFocusedControl() const;

    int32_t keyboardControl = 0;
    NamedControlMap* namedControls = nullptr;
    GUIWindowList* windows = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t keyboardFocusVisible = 1;
    ControlIDList* currentIDList = nullptr;
    GUIClipStack clipStack;
    int32_t mouseUsed = 0;
    GUISharedControlState* shared;
    int32_t onGUIDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex;
    // The tooltips of the control under the mouse and of the focused one, set while drawing.
    std::u16string mouseTooltip;
    std::u16string keyboardTooltip;

private:
    InputEvent* m_CurrentEvent;
    bool m_OwnsCurrentEvent = true;
    std::string m_NextControlName;
    bool m_HasNextControlName = false;
};

// The display states of displays 0-7 and the shared record, made by the module's start and freed by its end.
void CreateGUIDisplayStates();
void DestroyGUIDisplayStates();
// Null for a display outside 0-7 or while the states do not exist.
GUIDisplayState* FindGUIDisplayState(int display);
GUISharedControlState& GetGUISharedControlState();
bool IsValidGUIDisplay(int display);

// The display whose event is being handled: the top of the stack, display 0 when it is empty.
int GetCurrentGUIDisplay();
// Null while the states do not exist.
GUIDisplayState* FindCurrentGUIDisplayState();
// False, with nothing pushed, for a display outside 0-7 and (with an error) when the stack is full.
bool PushGUIDisplay(int display);
void PopGUIDisplay();

// Keyboard focus moved by Tab over the passes' ID lists (dispatch order); the state's keyboard control becomes
// the result, 0 when there is nothing to focus.
int CycleKeyboardFocus(GUIDisplayState& state, ControlIDList* const* lists, int count, bool forward);

// The event type a control sees (11 when it must not react) and the type scripts read as Event.type.
int GetTypeForControl(const GUIDisplayState& state, const InputEvent& event, int controlID);
int GetEffectiveEventType(const GUIDisplayState& state, const InputEvent& event);
