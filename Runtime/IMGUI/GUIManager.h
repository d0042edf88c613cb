#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/IMGUI/GUIState.h"

#include <cstdint>

class BlockPool;
class MonoBehaviour;

// What survives from one event of a display to the next; lent to the display state while an event runs.
struct GUIPersistentDisplayState
{
    int32_t keyboardControl = 0;
    int32_t keyboardFocusVisible = 1;
    GUIWindowList* windows = nullptr;
    NamedControlMap* namedControls = nullptr;
};

// One behaviour taking part in an event, in the dispatch list rebuilt for every event. The behaviour is held by
// instance ID: an OnGUI may destroy another behaviour before its turn comes.
struct GUIDispatchEntry
{
    using CallOperation = bool (*)(MonoBehaviour& behaviour, int layoutFlag, int skinMode, int display);
    using FocusListOperation = ControlIDList& (*)(MonoBehaviour& behaviour);

    int32_t depth;
    int32_t behaviourID;
    CallOperation call;
    FocusListOperation focusList;
};

// The dispatch of GUI events to the behaviours with OnGUI: a layout pass in list order, then the event in
// GUI.depth order (input front to back, repaint back to front), used events stopping the input walk.
class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void AddGUIBehaviour(GUIBehaviourNode& node) { m_Behaviours.Append(node); }
    // The event's type comes back as 12 when a behaviour used it. Events of displays outside 0-7 are refused.
    // Not re-entrant: the receivers, the dispatch list and the scratch are the manager's own, one event at a time.
    void DoGUIEvent(InputEvent& event, bool frontToBack);

    bool GetMouseUsed() const { return m_MouseUsed; }
    // Displays outside 0-7 are refused: null, 0 or nothing stored.
    InputEvent* GetLastEvent(int display) { return IsValidGUIDisplay(display) ? &m_LastEvents[display] : nullptr; }
    float GetLastInputTime(int display) const { return IsValidGUIDisplay(display) ? m_LastInputTimes[display] : 0.0f; }
    void SetLastInputTime(int display, float time)
    {
        if (IsValidGUIDisplay(display))
            m_LastInputTimes[display] = time;
    }
    void SetWindowsAteLastEvent(int display, bool ate)
    {
        if (IsValidGUIDisplay(display))
            m_WindowsAteLastEvent[display] = ate;
    }
    const GUIPersistentDisplayState* GetPersistentState(int display) const
    {
        return IsValidGUIDisplay(display) ? &m_Persistent[display] : nullptr;
    }
    size_t GetDispatchCount() const { return m_DispatchCount; }
    // The window lists kept between events let go of their pinned references.
    void ReleaseWindowReferences();

private:
    struct DispatchNode
    {
        DispatchNode* previous;
        DispatchNode* next;
        GUIDispatchEntry entry;
    };

    void ClearDispatchList();
    void AppendDispatchEntry(const GUIDispatchEntry& entry);
    void SortDispatchList();
    void LendPersistentState(GUIDisplayState& state, int display);
    void ReturnPersistentState(GUIDisplayState& state, int display);

    IntrusiveList m_Behaviours;
    bool m_MouseUsed = false;
    bool m_WindowsAteLastEvent[kGUIDisplayCount] = {};
    DispatchNode m_DispatchRoot;
    size_t m_DispatchCount = 0;
    float m_LastInputTimes[kGUIDisplayCount] = {};
    InputEvent m_LastEvents[kGUIDisplayCount];
    GUIPersistentDisplayState m_Persistent[kGUIDisplayCount];
    // Scratch of one event, kept so that dispatching allocates nothing once warm.
    dynamic_array<int32_t> m_Receivers;
    dynamic_array<DispatchNode*> m_SortScratch;
    dynamic_array<ControlIDList*> m_FocusLists;
};

// The pool of dispatch nodes ("mempoolalloc"), made on first use.
BlockPool& GetGUIDispatchPool();

// Slot 44: the frame's queued events go to the GUI; the events it used leave the queue.
void ProcessGUIInputEvents();
// Slot 43: the display's last event as a repaint.
void RepaintGUI(int display);

GUIManager* GetGUIManagerPtr();
void CreateGUIManager();
void DestroyGUIManager();
