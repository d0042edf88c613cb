#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Rectf.h"

#include <cstdint>

// What the scripting layer and the GUI module share: the control IDs a behaviour keeps between GUI events, the
// node that links a behaviour with OnGUI into the module's list, and the module's table of operations.

class MonoBehaviour;
struct _MonoClass;
struct _MonoMethod;

// One control a GUI pass asked an ID for; the rectangle stays (-1, -1, -1, -1) until a request stores one.
struct ControlIDEntry
{
    int32_t hint = 0;
    int32_t controlID = 0;
    bool focusable = false;
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};

// The IDs of one behaviour (or window): matched by hint in request order, so that a pass that asks for the same
// controls in the same order gets the same IDs. The focus fields are the Tab bookkeeping of the current pass.
struct ControlIDList
{
    int32_t tabState = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool focusedSeen = false;
    dynamic_array<ControlIDEntry> entries;
    int32_t cursor = 0;

    // The start of a pass: the IDs stay, the cursor and the focus bookkeeping start over.
    void BeginPass()
    {
        cursor = 0;
        tabState = 1;
        firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
        focusedSeen = false;
    }
};

// Owned by a behaviour with OnGUI; linked into the module's behaviour list while the behaviour is enabled.
struct GUIBehaviourNode : IntrusiveListNode
{
    MonoBehaviour* behaviour = nullptr;
};

// Published by the immediate-mode GUI module (SetIMGUIModuleInterface); null when the module is absent.
class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() = default;
    // One OnGUI call inside the display's GUI state; whether the current event was used afterwards.
    virtual bool CallOnGUI(int display, ControlIDList& ids, int layoutFlag, int skinMode, _MonoMethod* method,
                           _MonoClass* klass, MonoBehaviour& behaviour) = 0;
    // The list's owner is going: no display may keep asking it for IDs (an OnGUI that destroyed itself).
    virtual void ForgetControlIDList(const ControlIDList& ids) = 0;
    virtual void AddGUIBehaviour(GUIBehaviourNode& node) = 0;
    virtual _MonoClass* GetGUIStyleClass() = 0;
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool /*visible*/) {}
    virtual bool GetDeveloperConsoleVisible() { return false; }
    // The displays a script class's OnGUI draws on, bit d for display d; 1 when that cannot be told.
    virtual uint32_t GetGUITargetDisplayMask(_MonoClass* type) = 0;
};
