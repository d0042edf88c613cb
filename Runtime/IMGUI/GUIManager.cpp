#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>

namespace {
GUIManager* g_GUIManager = nullptr;
BlockPool* g_DispatchPool = nullptr;
bool g_DispatchPoolOwned = false;

bool CallBehaviourGUI(MonoBehaviour& behaviour, int layoutFlag, int skinMode, int display)
{
    return behaviour.DoGUI(layoutFlag, display, skinMode);
}

ControlIDList& BehaviourFocusList(MonoBehaviour& behaviour)
{
    return behaviour.GetGUIControlIDList();
}

MonoBehaviour* FindBehaviour(int32_t instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object && object->GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// An entry whose behaviour is gone takes no part: not used, no IDs.
bool CallEntry(const GUIDispatchEntry& entry, int display)
{
    MonoBehaviour* behaviour = FindBehaviour(entry.behaviourID);
    return behaviour && entry.call(*behaviour, 1, 0, display);
}

float RealtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}
} // namespace

BlockPool& GetGUIDispatchPool()
{
    if (!g_DispatchPool) {
        // A node is 24 bytes with 32-bit pointers; here it is as large as the record with the real pointers.
        g_DispatchPool = NewWithLabel<BlockPool>(kMemPoolAlloc, false, "mempoolalloc",
                                                 static_cast<uint32_t>(sizeof(GUIDispatchEntry) + 2 * sizeof(void*)),
                                                 32768u, kMemPoolAlloc);
        // The pool list frees it at shutdown; without a list (tests) the manager's end does.
        g_DispatchPoolOwned = !RegisterBlockPool(g_DispatchPool);
    }
    return *g_DispatchPool;
}

GUIManager::GUIManager()
    : m_LastEvents{InputEvent(0), InputEvent(1), InputEvent(2), InputEvent(3),
                   InputEvent(4), InputEvent(5), InputEvent(6), InputEvent(7)},
      m_Receivers(kMemEditorGui), m_SortScratch(kMemEditorGui), m_FocusLists(kMemEditorGui)
{
    m_DispatchRoot.previous = m_DispatchRoot.next = &m_DispatchRoot;
}

GUIManager::~GUIManager()
{
    ClearDispatchList();
    m_Behaviours.Clear();
    for (GUIPersistentDisplayState& state : m_Persistent) {
        if (state.namedControls)
            DeleteWithLabel(state.namedControls, kMemEditorGui);
        state.namedControls = nullptr;
        if (state.windows)
            DeleteWithLabel(state.windows, kMemEditorGui);
        state.windows = nullptr;
    }
}

void GUIManager::ClearDispatchList()
{
    for (DispatchNode* node = m_DispatchRoot.next; node != &m_DispatchRoot;) {
        DispatchNode* next = node->next;
        GetGUIDispatchPool().Free(node);
        node = next;
    }
    m_DispatchRoot.previous = m_DispatchRoot.next = &m_DispatchRoot;
    m_DispatchCount = 0;
}

void GUIManager::AppendDispatchEntry(const GUIDispatchEntry& entry)
{
    void* block = GetGUIDispatchPool().AllocateSized(sizeof(DispatchNode));
    if (!block)
        return;
    DispatchNode* node = static_cast<DispatchNode*>(block);
    node->entry = entry;
    node->next = &m_DispatchRoot;
    node->previous = m_DispatchRoot.previous;
    m_DispatchRoot.previous->next = node;
    m_DispatchRoot.previous = node;
    ++m_DispatchCount;
}

// Ascending depth; equal depths keep the receivers' order.
void GUIManager::SortDispatchList()
{
    m_SortScratch.clear();
    for (DispatchNode* node = m_DispatchRoot.next; node != &m_DispatchRoot; node = node->next)
        m_SortScratch.push_back(node);
    std::stable_sort(m_SortScratch.begin(), m_SortScratch.end(),
                     [](const DispatchNode* a, const DispatchNode* b) { return a->entry.depth < b->entry.depth; });
    DispatchNode* previous = &m_DispatchRoot;
    for (DispatchNode* node : m_SortScratch) {
        previous->next = node;
        node->previous = previous;
        previous = node;
    }
    previous->next = &m_DispatchRoot;
    m_DispatchRoot.previous = previous;
}

void GUIManager::LendPersistentState(GUIDisplayState& state, int display)
{
    GUIPersistentDisplayState& persistent = m_Persistent[display];
    state.keyboardControl = persistent.keyboardControl;
    state.keyboardFocusVisible = persistent.keyboardFocusVisible;
    state.windows = persistent.windows;
    state.namedControls = persistent.namedControls;
    persistent.windows = nullptr;
    persistent.namedControls = nullptr;
}

void GUIManager::ReturnPersistentState(GUIDisplayState& state, int display)
{
    GUIPersistentDisplayState& persistent = m_Persistent[display];
    persistent.keyboardControl = state.keyboardControl;
    persistent.keyboardFocusVisible = state.keyboardFocusVisible;
    persistent.windows = state.windows;
    persistent.namedControls = state.namedControls;
    state.windows = nullptr;
    state.namedControls = nullptr;
}

void GUIManager::DoGUIEvent(InputEvent& event, bool frontToBack)
{
    const int display = event.displayIndex;
    GUIDisplayState* found = FindGUIDisplayState(display);
    if (!found)
        return;
    GUIDisplayState& state = *found;
    const uint32_t mask = 1u << (static_cast<uint32_t>(display) % 32u);
    state.SetEvent(event);
    if (!PushGUIDisplay(display))
        return;
    LendPersistentState(state, display);
    state.pixelsPerPoint = 1.0f;
    state.clipStack.SetPixelsPerPoint(1.0f);

    // No user-authorization dialog is drawn by the GUI yet, so an empty list ends the event here.
    if (m_Behaviours.IsEmpty()) {
        ReleaseScriptReferences(state.windows);
        ReturnPersistentState(state, display);
        m_MouseUsed = false;
        PopGUIDisplay();
        return;
    }
    const ScreenManagerWin* screen = GetScreenManager();
    if (screen && screen->GetLockCursor() == kCursorLocked)
        state.GetEvent().mousePosition = Vector2f(-10000.0f, -10000.0f);

    const int incomingType = state.GetEvent().type;
    int tabDirection = 0;
    if (incomingType == InputEvent::kKeyDown &&
        (state.GetEvent().character == 9 || state.GetEvent().character == 25))
        tabDirection = (state.GetEvent().modifiers & InputEvent::kShift) ? -1 : 1;

    // Receivers by instance ID, taken from a snapshot of the list: an immediate call may unlink behaviours.
    bool used = false;
    m_Receivers.clear();
    m_Behaviours.ForEach<GUIBehaviourNode>([&](GUIBehaviourNode& node) {
        if (node.behaviour)
            m_Receivers.push_back(node.behaviour->GetInstanceID());
    });
    size_t receiverCount = 0;
    for (size_t i = 0; i < m_Receivers.size(); ++i) {
        MonoBehaviour* behaviour = FindBehaviour(m_Receivers[i]);
        if (!behaviour || !behaviour->IsInGUIList() || (behaviour->GetGUIOptions() & mask) == 0)
            continue;
        if (behaviour->GetUseGUILayout()) {
            m_Receivers[receiverCount++] = m_Receivers[i];
        } else if (!used) {
            // Without layout: called at once, before every receiver and behind it.
            used = behaviour->DoGUI(0, display, 0);
        }
    }
    m_Receivers.resize_uninitialized(receiverCount);

    const bool hasModal = HasModalWindow(state);
    ClearDispatchList();
    if (receiverCount > 0) {
        state.GetEvent().type = InputEvent::kLayout;
        BeginWindows(state, true, !hasModal);
        for (int32_t id : m_Receivers) {
            MonoBehaviour* behaviour = FindBehaviour(id);
            if (!behaviour)
                continue;
            CallBehaviourGUI(*behaviour, 1, 0, display);
            AppendDispatchEntry(GUIDispatchEntry{state.depth, id, &CallBehaviourGUI, &BehaviourFocusList});
        }
        state.clipStack.Begin(state.GetEvent());
        EndWindows(state, !hasModal);
        state.clipStack.End(state.GetEvent());
        SortDispatchList();
        state.GetEvent().type = incomingType;
    }

    if (frontToBack) {
        state.mouseUsed = m_MouseUsed ? 1 : 0;
        // The windows take the event before the first entry with a depth above 0 (or the last one).
        bool windowsBegun = false;
        for (DispatchNode* node = m_DispatchRoot.next; node != &m_DispatchRoot && !used; node = node->next) {
            const bool beginHere =
                !windowsBegun && (hasModal || node->entry.depth > 0 || node->next == &m_DispatchRoot);
            if (beginHere) {
                windowsBegun = true;
                BeginWindows(state, true, !hasModal);
            }
            used = CallEntry(node->entry, display) || state.GetEvent().type == InputEvent::kUsed;
            if (beginHere)
                EndWindows(state, !hasModal);
        }
        if (incomingType == InputEvent::kMouseDown && !used)
            state.keyboardControl = 0;
        if (incomingType == InputEvent::kMouseDown || incomingType == InputEvent::kMouseUp)
            state.mouseUsed = (state.mouseUsed || used) ? 1 : 0;
    } else {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        BeginWindows(state, true, !hasModal);
        // The windows draw after the last entry whose front neighbour has a depth of 0 or less (or the frontmost).
        bool windowsEnded = false;
        for (DispatchNode* node = m_DispatchRoot.previous; node != &m_DispatchRoot; node = node->previous) {
            const bool endHere =
                !windowsEnded && (node->previous == &m_DispatchRoot || node->previous->entry.depth <= 0);
            windowsEnded = windowsEnded || endHere;
            CallEntry(node->entry, display);
            if (endHere) {
                state.clipStack.Begin(state.GetEvent());
                EndWindows(state, !hasModal);
                state.clipStack.End(state.GetEvent());
            }
        }
        if (hasModal) {
            state.clipStack.Begin(state.GetEvent());
            DrawModalWindow(state);
            state.clipStack.End(state.GetEvent());
        }
    }

    if (tabDirection != 0 && !used && m_DispatchCount > 0) {
        m_FocusLists.clear();
        // A focused window cycles through its own controls only.
        GUIWindow* focused = GetFocusedWindow(state);
        if (focused)
            m_FocusLists.push_back(&focused->ids);
        for (DispatchNode* node = m_DispatchRoot.next; node != &m_DispatchRoot && !focused; node = node->next) {
            if (MonoBehaviour* behaviour = FindBehaviour(node->entry.behaviourID))
                m_FocusLists.push_back(&node->entry.focusList(*behaviour));
        }
        CycleKeyboardFocus(state, m_FocusLists.data(), static_cast<int>(m_FocusLists.size()), tabDirection == 1);
    }

    ReleaseScriptReferences(state.windows);
    ReturnPersistentState(state, display);
    m_MouseUsed = state.mouseUsed != 0;
    if (m_MouseUsed)
        CallSetMouseMoved();
    // An input event a behaviour without layout used goes back used, so that it leaves the queue; a repaint it
    // used still reached the others above.
    event.type = frontToBack && used ? static_cast<int>(InputEvent::kUsed) : state.GetEvent().type;
    PopGUIDisplay();
}

void ProcessGUIInputEvents()
{
    GUIManager* manager = g_GUIManager;
    GUIEventManager* queue = GetGUIEventManagerPtr();
    if (!manager || !queue)
        return;
    // A pending authorization request gets its dialog before this frame's events reach the behaviours.
    UpdateUserAuthorizationDialog();
    for (int display = 0; display < kGUIDisplayCount; ++display) {
        if (const InputEvent* last = queue->FindLastEventForDisplay(display))
            *manager->GetLastEvent(display) = *last;
    }
    dynamic_array<int> usedEvents(kMemTempAlloc);
    for (int j = 0; j < queue->GetEventCount(); ++j) {
        InputEvent copy = queue->GetEvent(j);
        if (copy.type == InputEvent::kMouseMove)
            continue;
        if (copy.type == InputEvent::kMouseDown || copy.type == InputEvent::kMouseUp ||
            copy.type == InputEvent::kKeyDown)
            manager->SetLastInputTime(copy.displayIndex, RealtimeSinceStartup());
        manager->DoGUIEvent(copy, true);
        if (copy.type == InputEvent::kUsed)
            usedEvents.push_back(j);
    }
    for (size_t k = usedEvents.size(); k-- > 0;)
        queue->RemoveEvent(usedEvents[k]);
}

void RepaintGUI(int display)
{
    GUIManager* manager = g_GUIManager;
    const InputEvent* last = manager ? manager->GetLastEvent(display) : nullptr;
    if (!last)
        return;
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    InputEvent copy = *last;
    copy.type = InputEvent::kRepaint;
    copy.displayIndex = display;
    manager->DoGUIEvent(copy, false);
}

void GUIManager::ReleaseWindowReferences()
{
    for (GUIPersistentDisplayState& persistent : m_Persistent)
        ReleaseScriptReferences(persistent.windows);
}

void ReleaseAllGUIWindowReferences()
{
    for (int display = 0; display < kGUIDisplayCount; ++display)
        if (GUIDisplayState* state = FindGUIDisplayState(display))
            ReleaseScriptReferences(state->windows);
    if (g_GUIManager)
        g_GUIManager->ReleaseWindowReferences();
}

GUIManager* GetGUIManagerPtr()
{
    return g_GUIManager;
}

void CreateGUIManager()
{
    if (!g_GUIManager)
        g_GUIManager = NewWithLabel<GUIManager>(kMemEditorGui);
}

void DestroyGUIManager()
{
    if (g_GUIManager)
        DeleteWithLabel(g_GUIManager, kMemEditorGui);
    g_GUIManager = nullptr;
    if (g_DispatchPoolOwned)
        DeleteWithLabel(g_DispatchPool, kMemPoolAlloc);
    // A registered pool belongs to the pool list, which frees it at shutdown.
    g_DispatchPool = nullptr;
    g_DispatchPoolOwned = false;
}
