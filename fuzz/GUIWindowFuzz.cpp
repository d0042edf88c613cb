// Scripts declare windows (modal ones, and from inside window functions), focus, order, move and drag them under
// GUI matrices and rectangles of any value, while mouse, key, layout and repaint events pass: the window list must
// stay consistent (one window per ID, the modal one outside the array, no function left running, no reference kept).
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "fuzz/GUIFuzzReader.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {
struct Reader : GUIFuzzReader
{
    Rectf Rect() { return Rectf(Float(), Float(), Float(), Float()); }
    // A few IDs, so that declarations meet existing windows; now and then any value.
    int32_t ID()
    {
        const uint8_t byte = Byte();
        if (byte < 250)
            return byte % 6;
        int32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = static_cast<int32_t>((static_cast<uint32_t>(value) << 8) | Byte());
        return value;
    }
};

Reader* g_In = nullptr;

// One call a script makes on the current display.
void ScriptCall(GUIDisplayState& state, Reader& in)
{
    switch (in.Byte() % 9) {
    case 0:
    case 1:
        GUIWindowList::DoWindow(state, in.ID(), in.Rect(), nullptr, GUIContent(), nullptr, nullptr, in.Byte() & 1,
                                (in.Byte() % 4) == 0);
        break;
    case 2:
        FocusWindow(state, in.ID());
        break;
    case 3:
        BringWindowToFront(state, in.ID());
        break;
    case 4:
        BringWindowToBack(state, in.ID());
        break;
    case 5:
        MoveWindow(state, in.ID(), in.Rect());
        break;
    case 6:
        DragWindow(state, in.Rect());
        break;
    case 7: {
        Matrix4x4f matrix;
        for (int i = 0; i < 16; ++i)
            matrix[i] = in.Float();
        state.clipStack.SetMatrix(state.GetEvent(), matrix);
        break;
    }
    default:
        (void)GetWindowRect(state, in.ID());
        (void)GetWindowsBounds(state);
        break;
    }
}

// The window's function: a few calls, drags and declarations among them, and now and then a group left open.
void FakeWindowFunction(GUIDisplayState& state, GUIWindow& window)
{
    Reader& in = *g_In;
    if (state.windows == nullptr || state.windows->windowBeingCalled != &window)
        std::abort();
    const int calls = in.Byte() % 4;
    for (int i = 0; i < calls && in.More(); ++i)
        ScriptCall(state, in);
    if ((in.Byte() % 8) == 0)
        state.clipStack.Push(state.GetEvent(), in.Rect(), Vector2f(), Vector2f(), false);
}

void CheckList(const GUIDisplayState& state)
{
    const GUIWindowList* list = state.windows;
    if (GetHeldGUIWindowReferenceCount() != 0)
        std::abort();
    if (!list)
        return;
    if (list->windowBeingCalled)
        std::abort();
    std::set<int32_t> ids;
    for (size_t i = 0; i < list->GetCount(); ++i) {
        const GUIWindow* window = list->GetWindow(i);
        if (!window || window == list->modalWindow || !ids.insert(window->id).second)
            std::abort();
    }
    if (list->modalWindow && ids.count(list->modalWindow->id))
        std::abort();
}

const int kEventTypes[] = {InputEvent::kMouseDown,
                           InputEvent::kMouseUp,
                           InputEvent::kMouseMove,
                           InputEvent::kMouseDrag,
                           InputEvent::kKeyDown,
                           InputEvent::kKeyUp,
                           InputEvent::kScrollWheel,
                           InputEvent::kRepaint,
                           InputEvent::kLayout,
                           InputEvent::kIgnore,
                           InputEvent::kUsed,
                           9,
                           10,
                           15};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{{data, size}};
    g_In = &in;
    CreateGUIDisplayStates();
    SetGUIWindowCallFake(&FakeWindowFunction);
    GUIDisplayState& state = *FindGUIDisplayState(0);
    for (int pass = 0; in.More() && pass < 256; ++pass) {
        InputEvent& event = state.GetEvent();
        event.type = kEventTypes[in.Byte() % (sizeof(kEventTypes) / sizeof(kEventTypes[0]))];
        event.mousePosition = Vector2f(in.Float(), in.Float());
        event.delta = Vector2f(in.Float(), in.Float());
        state.shared->hotControl = (in.Byte() % 4) == 0 ? in.ID() : state.shared->hotControl;
        const bool hasModal = HasModalWindow(state);
        const int incoming = event.type;
        // A layout pass first, as the dispatch makes one before every event.
        event.type = InputEvent::kLayout;
        BeginWindows(state, true, !hasModal);
        state.clipStack.Begin(event);
        const int declarations = in.Byte() % 6;
        for (int i = 0; i < declarations && in.More(); ++i)
            ScriptCall(state, in);
        state.clipStack.End(event);
        state.clipStack.Begin(event);
        EndWindows(state, !hasModal);
        state.clipStack.End(event);
        CheckList(state);

        event.type = incoming;
        BeginWindows(state, true, !hasModal);
        state.clipStack.Begin(event);
        ScriptCall(state, in);
        EndWindows(state, !hasModal);
        if (hasModal)
            DrawModalWindow(state);
        state.clipStack.EndFromException(event);
        ReleaseScriptReferences(state.windows);
        CheckList(state);
    }
    SetGUIWindowCallFake(nullptr);
    DestroyGUIDisplayStates();
    g_In = nullptr;
    return 0;
}
