#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr const char* kWindowsFile = "GUIWindows";
size_t g_HeldReferences = 0;
GUIWindowCallFake g_WindowCallFake = nullptr;

// One drag for the whole process.
struct WindowDragState
{
    Vector2f offset;
    Vector2f size;
} g_Drag;

void ReportWindowError(const char* message, int line)
{
    ReportMessage(message, 0, kWindowsFile, line, kReportError);
}

bool IsFiniteWindowRect(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A rectangle a script made non-finite is under no mouse.
bool WindowContains(const Rectf& r, const Vector2f& point)
{
    return IsFiniteWindowRect(r) && GUIRectContains(r, point);
}

uint32_t PinWindowReference(MonoObject* object)
{
    const uint32_t handle = NewPinnedGCHandle(object);
    if (handle != 0)
        ++g_HeldReferences;
    return handle;
}

void UnpinWindowReference(uint32_t& handle)
{
    if (handle == 0)
        return;
    FreeGCHandle(handle);
    --g_HeldReferences;
    handle = 0;
}

// What the window passes change and put back: the GUI matrix, the colours and the enabled flag.
struct SavedWindowGUIState
{
    explicit SavedWindowGUIState(const GUIDisplayState& state)
        : matrix(state.clipStack.GetMatrix()), color(state.color), backgroundColor(state.backgroundColor),
          contentColor(state.contentColor), enabled(state.enabled)
    {
    }
    void Restore(GUIDisplayState& state) const
    {
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
        state.clipStack.SetMatrix(state.GetEvent(), matrix);
    }

    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;
};

void DestroyWindow(GUIWindow* window)
{
    DeleteWithLabel(window, kMemEditorGui);
}

// The affine part of the GUI matrix (x' = m00 x + m01 y + m03, y' = m10 x + m11 y + m13).
Vector2f WindowAffineTransform(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

// False when the affine part cannot be undone (a projective matrix can be invertible while its 2 x 2 part is not).
bool WindowAffineInverse(const Matrix4x4f& m, const Vector2f& p, Vector2f& result)
{
    const float a = m.Get(0, 0), b = m.Get(0, 1), c = m.Get(1, 0), d = m.Get(1, 1);
    const float determinant = a * d - b * c;
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12f)
        return false;
    const float x = p.x - m.Get(0, 3), y = p.y - m.Get(1, 3);
    result = Vector2f((d * x - b * y) / determinant, (a * y - c * x) / determinant);
    return std::isfinite(result.x) && std::isfinite(result.y);
}
} // namespace

GUIWindow::GUIWindow(int32_t windowID) : id(windowID)
{
    matrix.SetIdentity();
    inverseMatrix.SetIdentity();
}

GUIWindow::~GUIWindow()
{
    ReleaseScriptReferences();
}

// A handle that already holds the object stays (a window declared again in the same pass).
void GUIWindow::Renew(PinnedReference& reference, MonoObject* object)
{
    if (reference.handle != 0 && reference.object == object)
        return;
    Release(reference);
    reference.handle = PinWindowReference(object);
    reference.object = reference.handle != 0 ? object : nullptr;
}

void GUIWindow::Release(PinnedReference& reference)
{
    UnpinWindowReference(reference.handle);
    reference.object = nullptr;
}

// Null once the runtime stopped, as the handle's target would be.
MonoObject* GUIWindow::Target(const PinnedReference& reference)
{
    return reference.handle != 0 && IsMonoRuntimeRunning() ? reference.object : nullptr;
}

void GUIWindow::TakeScriptReferences(MonoObject* function, MonoObject* skin, MonoObject* style)
{
    Renew(m_Function, function);
    Renew(m_Skin, skin);
    Renew(m_Style, style);
}

void GUIWindow::ReleaseScriptReferences()
{
    Release(m_Function);
    Release(m_Skin);
    Release(m_Style);
}

void GUIWindow::DoWindowFunction(GUIDisplayState& state)
{
    GUIWindowList* list = state.windows;
    if (!list)
        return;
    InputEvent& event = state.GetEvent();
    state.color = color;
    state.backgroundColor = backgroundColor;
    state.contentColor = contentColor;
    state.enabled = enabled ? 1 : 0;
    state.clipStack.SetMatrix(event, matrix);
    list->windowBeingCalled = this;

    const bool hover = WindowContains(rect, event.mousePosition);
    if (event.type == InputEvent::kRepaint && hover)
        state.mouseUsed = 1;
    const int32_t focusVisible = state.keyboardFocusVisible;
    const bool focused = list->focusedWindow == id;
    state.keyboardFocusVisible = focusVisible && focused ? 1 : 0;

    MonoObject* styleObject = Target(m_Style);
    if (GUIStyle* style = styleObject ? GetWrappedNative<GUIStyle>(styleObject) : nullptr) {
        if (event.type == InputEvent::kRepaint)
            style->Draw(state, rect, title, hover, false, focused, false);
    }

    const size_t clipDepth = state.clipStack.GetCount();
    state.clipStack.Push(event, rect, Vector2f(), Vector2f(), false);
    ControlIDList* previousIDs = state.currentIDList;
    state.BeginOnGUI(ids);
    state.keyboardFocusVisible = list->focusedWindow == id ? 1 : 0;
    // Without a function (none given, or released after its pass) only the background draws.
    MonoObject* function = Target(m_Function);
    MonoObject* exception = nullptr;
    if (g_WindowCallFake)
        g_WindowCallFake(state, *this);
    else if (function)
        exception = CallWindowDelegate(function, id, Target(m_Skin), forceRect, rect.width, rect.height, styleObject);
    if (exception && !CallEndGUIFromException(exception))
        LogScriptingException(exception, 0, "");
    state.EndOnGUI();
    state.currentIDList = previousIDs;
    // Groups a throwing function left open go with the window's own.
    while (state.clipStack.GetCount() > clipDepth && state.clipStack.GetCount() > 1)
        state.clipStack.Pop(state.GetEvent());
    if (state.windows)
        state.windows->windowBeingCalled = nullptr;
    state.keyboardFocusVisible = focusVisible;
}

GUIWindowList::GUIWindowList() : windows(kMemEditorGui), m_SortScratch(kMemEditorGui)
{
}

GUIWindowList::~GUIWindowList()
{
    for (GUIWindow* window : windows)
        DestroyWindow(window);
    if (modalWindow)
        DestroyWindow(modalWindow);
}

GUIWindow* GUIWindowList::FindWindow(int32_t id) const
{
    for (GUIWindow* window : windows)
        if (window->id == id)
            return window;
    return modalWindow && modalWindow->id == id ? modalWindow : nullptr;
}

// Stable on the depth, then the depths become 0, 1, 2 ... in array order.
void GUIWindowList::SortIfFlagged()
{
    if (!resort)
        return;
    resort = false;
    std::stable_sort(windows.begin(), windows.end(),
                     [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = static_cast<int32_t>(i);
}

void GUIWindowList::ReleaseScriptReferences()
{
    for (GUIWindow* window : windows)
        window->ReleaseScriptReferences();
    if (modalWindow)
        modalWindow->ReleaseScriptReferences();
}

Rectf GUIWindowList::DoWindow(GUIDisplayState& state, int32_t id, const Rectf& rect, MonoObject* function,
                              const GUIContent& title, MonoObject* style, MonoObject* skin, bool forceRect, bool modal)
{
    Rectf answer;
    if (GUIWindow* window = Declare(state, id, rect, function, style, skin, forceRect, modal, answer)) {
        window->title = title;
        window->titleStamp = 0;
    }
    return answer;
}

GUIWindow* GUIWindowList::Declare(GUIDisplayState& state, int32_t id, const Rectf& rect, MonoObject* function,
                                  MonoObject* style, MonoObject* skin, bool forceRect, bool modal, Rectf& answer)
{
    if (!state.windows)
        state.windows = NewWithLabel<GUIWindowList>(kMemEditorGui);
    GUIWindowList& list = *state.windows;
    if (list.windowBeingCalled) {
        ReportWindowError("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                          "OnGUI code path.",
                          __LINE__);
        answer = Rectf();
        return nullptr;
    }
    GUIWindow* window = list.FindWindow(id);
    if (!window) {
        if (modal && list.modalWindow) {
            ReportWindowError("You cannot show two modal windows at once", __LINE__);
            answer = rect;
            return nullptr;
        }
        window = NewWithLabel<GUIWindow>(kMemEditorGui, id);
        if (modal) {
            list.modalWindow = window;
        } else {
            list.windows.push_back(window);
            list.resort = true;
        }
    } else if (modal && list.modalWindow != window) {
        if (!list.modalWindow) {
            list.windows.erase(std::find(list.windows.begin(), list.windows.end(), window));
            list.modalWindow = window;
            list.resort = true;
        } else {
            ReportWindowError("Attempting to show modal windows at once; the newer windows will not be modal",
                              __LINE__);
        }
    }
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->TakeScriptReferences(function, skin, style);
    window->used = true;
    window->enabled = state.enabled != 0;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clipStack.GetMatrix();
    window->inverseMatrix = state.clipStack.GetInverseMatrix();
    window->forceRect = forceRect;
    answer = window->rect;
    return window;
}

GUIWindow* FindWindowUnderMouse(GUIDisplayState& state)
{
    GUIWindowList* list = state.windows;
    if (!list)
        return nullptr;
    const Vector2f mouse = state.GetEvent().mousePosition;
    if (list->modalWindow && WindowContains(list->modalWindow->rect, mouse))
        return list->modalWindow;
    // Each window's own matrix, through the inverse kept with it: the clip stack and the event stay as they are.
    for (GUIWindow* window : list->windows) {
        if (WindowContains(window->rect, state.clipStack.GetLocalMouse(window->inverseMatrix, mouse)))
            return window;
    }
    return nullptr;
}

GUIWindow* GetFocusedWindow(GUIDisplayState& state)
{
    return state.windows ? state.windows->FindWindow(state.windows->focusedWindow) : nullptr;
}

void ReleaseScriptReferences(GUIWindowList* list)
{
    if (list)
        list->ReleaseScriptReferences();
}

void SetGUIWindowCallFake(GUIWindowCallFake fake)
{
    g_WindowCallFake = fake;
}

size_t GetHeldGUIWindowReferenceCount()
{
    return g_HeldReferences;
}

void BeginWindows(GUIDisplayState& state, bool setupClip, bool ignoreModal)
{
    GUIWindowList* list = state.windows;
    if (!list)
        return;
    InputEvent& event = state.GetEvent();
    const SavedWindowGUIState saved(state);
    if (setupClip)
        state.clipStack.Begin(event);
    list->SortIfFlagged();

    GUIWindow* modal = !ignoreModal ? list->modalWindow : nullptr;
    const bool hot = state.shared->hotControl != 0;
    GUIWindow* target = nullptr;
    switch (event.type) {
    case InputEvent::kMouseDown:
        list->focusedWindow = -1;
        target = modal ? modal : FindWindowUnderMouse(state);
        if (target) {
            target->depth = -1;
            list->focusedWindow = target->id;
            list->resort = true;
            list->SortIfFlagged();
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        target = modal ? modal : hot ? GetFocusedWindow(state) : FindWindowUnderMouse(state);
        break;
    case InputEvent::kScrollWheel:
    case 9:
    case 10:
    case 15:
        target = modal ? modal : FindWindowUnderMouse(state);
        break;
    case InputEvent::kRepaint:
        state.shared->hoverAllowed = modal || FindWindowUnderMouse(state) ? 0 : 1;
        // A begun clip stack stays begun.
        return;
    case InputEvent::kLayout:
        for (GUIWindow* window : list->windows)
            window->used = false;
        if (modal)
            modal->used = false;
        break;
    default:
        target = modal ? modal : GetFocusedWindow(state);
        break;
    }
    if (target)
        target->DoWindowFunction(state);
    if (modal) {
        const int type = event.type;
        if (type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel)
            event.type = InputEvent::kIgnore;
        else if ((type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag) &&
                 state.shared->hotControl == 0)
            event.type = InputEvent::kIgnore;
    }
    saved.Restore(state);
    if (setupClip)
        state.clipStack.End(event);
}

void EndWindows(GUIDisplayState& state, bool ignoreModal)
{
    GUIWindowList* list = state.windows;
    if (!list)
        return;
    InputEvent& event = state.GetEvent();
    const int type = event.type;
    const SavedWindowGUIState saved(state);
    if (type == InputEvent::kRepaint) {
        GUIWindow* hovered = list->modalWindow ? list->modalWindow : FindWindowUnderMouse(state);
        // By index: a function may flag a re-sort but never changes the array.
        for (size_t i = list->windows.size(); i-- > 0;) {
            if (i >= list->windows.size())
                continue;
            GUIWindow* window = list->windows[i];
            state.shared->hoverAllowed = window == hovered && !list->modalWindow ? 1 : 0;
            window->DoWindowFunction(state);
        }
        state.shared->hoverAllowed = ignoreModal || !list->modalWindow ? 1 : 0;
    } else if (type == InputEvent::kLayout) {
        size_t kept = 0;
        bool focusKept = false;
        for (GUIWindow* window : list->windows) {
            if (!window->used) {
                DestroyWindow(window);
                list->resort = true;
                continue;
            }
            focusKept = focusKept || window->id == list->focusedWindow;
            list->windows[kept++] = window;
        }
        list->windows.resize_uninitialized(kept);
        if (!focusKept)
            list->focusedWindow = -1;
        if (!ignoreModal && list->modalWindow && !list->modalWindow->used) {
            DestroyWindow(list->modalWindow);
            list->modalWindow = nullptr;
        }
        list->SortIfFlagged();
        if (!ignoreModal && list->modalWindow)
            list->modalWindow->DoWindowFunction(state);
        for (size_t i = 0; i < list->windows.size(); ++i)
            list->windows[i]->DoWindowFunction(state);
    }
    saved.Restore(state);
    // The type at the start: a function that used a layout event still keeps the references for the next pass.
    if (type != InputEvent::kLayout && (ignoreModal || !list->modalWindow))
        list->ReleaseScriptReferences();
}

void DrawModalWindow(GUIDisplayState& state)
{
    GUIWindowList* list = state.windows;
    if (!list)
        return;
    const int type = state.GetEvent().type;
    if (type == InputEvent::kRepaint && list->modalWindow) {
        state.shared->hoverAllowed = 1;
        list->modalWindow->DoWindowFunction(state);
    }
    if (type != InputEvent::kLayout)
        list->ReleaseScriptReferences();
}

void FocusWindow(GUIDisplayState& state, int32_t id)
{
    GUIWindowList* list = state.windows;
    if (list && (!list->modalWindow || list->modalWindow->id == id))
        list->focusedWindow = id;
}

namespace {
// An array window goes in front of (or behind) every other and 0: min(0, lowest) - 1 or max(0, largest) + 1.
void MoveWindowInDepth(GUIDisplayState& state, int32_t id, bool front)
{
    GUIWindowList* list = state.windows;
    GUIWindow* window = list ? list->FindWindow(id) : nullptr;
    if (!window || window == list->modalWindow)
        return;
    int32_t bound = 0;
    for (const GUIWindow* other : list->windows)
        bound = front ? std::min(bound, other->depth) : std::max(bound, other->depth);
    window->depth = front ? bound - 1 : bound + 1;
    list->resort = true;
}
} // namespace

void BringWindowToFront(GUIDisplayState& state, int32_t id)
{
    MoveWindowInDepth(state, id, true);
}

void BringWindowToBack(GUIDisplayState& state, int32_t id)
{
    MoveWindowInDepth(state, id, false);
}

void DragWindow(GUIDisplayState& state, const Rectf& rect)
{
    GUIWindow* window = state.windows ? state.windows->windowBeingCalled : nullptr;
    if (!window) {
        ReportWindowError("Dragwindow can only be called within a window callback", __LINE__);
        return;
    }
    InputEvent& event = state.GetEvent();
    GUISharedControlState& shared = *state.shared;
    const int id = state.GetControlID(0, kGUIFocusPassive);
    switch (GetTypeForControl(state, event, id)) {
    case InputEvent::kMouseDown:
        if (IsFiniteWindowRect(window->rect) && GUIRectContains(rect, event.mousePosition)) {
            shared.hotControl = id;
            event.type = InputEvent::kUsed;
            const Vector2f corner = WindowAffineTransform(window->matrix, Vector2f(window->rect.x, window->rect.y));
            g_Drag.offset = state.clipStack.GetAbsoluteMousePosition() - corner;
            g_Drag.size = Vector2f(window->rect.width, window->rect.height);
        }
        break;
    case InputEvent::kMouseUp:
        if (shared.hotControl == id && id != 0) {
            shared.hotControl = 0;
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseDrag:
        if (shared.hotControl == id && id != 0) {
            Vector2f corner;
            if (WindowAffineInverse(window->matrix, state.clipStack.GetAbsoluteMousePosition() - g_Drag.offset,
                                    corner)) {
                window->rect = Rectf(corner.x, corner.y, g_Drag.size.x, g_Drag.size.y);
                window->moved = true;
            }
            event.type = InputEvent::kUsed;
        }
        break;
    default:
        break;
    }
}

void MoveWindow(GUIDisplayState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = state.windows ? state.windows->FindWindow(id) : nullptr;
    if (!window)
        return;
    const Rectf& r = window->rect;
    if (r.x != rect.x || r.y != rect.y || r.width != rect.width || r.height != rect.height) {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(GUIDisplayState& state, int32_t id)
{
    GUIWindow* window = state.windows ? state.windows->FindWindow(id) : nullptr;
    return window ? window->rect : Rectf();
}

Rectf GetWindowsBounds(GUIDisplayState& state)
{
    GUIWindowList* list = state.windows;
    if (!list)
        return Rectf();
    const float largest = std::numeric_limits<float>::max();
    float left = largest, top = largest, right = -largest, bottom = -largest;
    auto add = [&](const GUIWindow* window) {
        const Rectf& r = window->rect;
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    };
    for (const GUIWindow* window : list->windows)
        add(window);
    if (list->modalWindow)
        add(list->modalWindow);
    if (list->windows.empty() && !list->modalWindow)
        return Rectf(largest, largest, -largest, -largest);
    return Rectf(left, top, right - left, bottom - top);
}

bool HasModalWindow(const GUIDisplayState& state)
{
    return state.windows && state.windows->modalWindow;
}
