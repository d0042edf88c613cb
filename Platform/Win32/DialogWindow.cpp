#include "Platform/Win32/DialogWindow.h"

#include "Platform/Win32/BitmapFile.h"
#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/DialogTemplate.h"
#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace {
constexpr Uint32 kBackground = 0xF0F0F0;
constexpr Uint32 kFrame = 0x808080;
constexpr Uint32 kField = 0xFFFFFF;
constexpr Uint32 kButton = 0xD8D8D8;
constexpr Uint32 kFocus = 0x3070D0;
constexpr Uint32 kText = 0x000000;
constexpr Uint32 kDisabledText = 0xA0A0A0;
// The height of a line of text the controls are laid out for.
constexpr int kTextPixels = 10;
constexpr int kPollMilliseconds = 15;

DialogPainter g_Painter;

bool HasPainter()
{
    return g_Painter.open && g_Painter.beginFrame && g_Painter.fill && g_Painter.text && g_Painter.image &&
           g_Painter.present && g_Painter.close;
}

struct PlacedControl
{
    DialogControlState state;
    SDL_Rect box;
    // A list view's first row shown: the list scrolls to keep its selection in view.
    int firstRow = 0;
};

constexpr int kListLinePixels = kTextPixels + 6;

// How many rows a list view shows below its header line.
int VisibleListRows(const SDL_Rect& box)
{
    return std::max(1, (box.h - 1) / kListLinePixels - 1);
}

// The first row to show so that the selection is in view, moving as little as it can from the previous one.
int ScrollListTo(int previous, int selection, int rowCount, int visible)
{
    int first = previous;
    if (selection >= 0 && selection < first)
        first = selection;
    if (selection >= first + visible)
        first = selection - visible + 1;
    return std::clamp(first, 0, std::max(0, rowCount - visible));
}

// Controls of the dialog and its pages in the dialog's client coordinates, the shown ones only.
std::vector<PlacedControl> PlaceControls(WindowHandle dialog, int originX, int originY)
{
    std::vector<PlacedControl> placed;
    for (DialogControlState& state : ReadDialogControls(dialog)) {
        if (!state.visible)
            continue;
        int x = originX + state.x, y = originY + state.y;
        for (WindowHandle page = GetParent(state.window); page && page != dialog; page = GetParent(page)) {
            int pageX = 0, pageY = 0;
            GetChildPosition(page, pageX, pageY);
            x += pageX;
            y += pageY;
        }
        placed.push_back({std::move(state), SDL_Rect{x, y, 0, 0}});
        placed.back().box.w = placed.back().state.width;
        placed.back().box.h = placed.back().state.height;
    }
    return placed;
}

void Fill(const SDL_Rect& box, Uint32 colour)
{
    if (box.w > 0 && box.h > 0)
        g_Painter.fill(box.x, box.y, box.w, box.h, colour);
}

void Outline(const SDL_Rect& box, Uint32 colour)
{
    Fill({box.x, box.y, box.w, 1}, colour);
    Fill({box.x, box.y + box.h - 1, box.w, 1}, colour);
    Fill({box.x, box.y, 1, box.h}, colour);
    Fill({box.x + box.w - 1, box.y, 1, box.h}, colour);
}

void Label(const SDL_Rect& box, const EngineString& text, Uint32 colour)
{
    if (box.w > 0 && box.h > 0 && !text.empty())
        g_Painter.text(box.x, box.y, box.w, box.h, text.c_str(), colour);
}

SDL_Rect Inset(const SDL_Rect& box, int by)
{
    return SDL_Rect{box.x + by, box.y + by, std::max(0, box.w - 2 * by), std::max(0, box.h - 2 * by)};
}

// A drop-down shows its selected row at the height of one line.
SDL_Rect ComboBox(const SDL_Rect& box)
{
    return SDL_Rect{box.x, box.y, box.w, std::min(box.h, kTextPixels + 8)};
}

bool IsKind(const DialogControlState& state, const char* className)
{
    return state.className == className;
}

void DrawControl(const PlacedControl& control, bool focused)
{
    const DialogControlState& state = control.state;
    const SDL_Rect& box = control.box;
    const Uint32 text = state.enabled ? kText : kDisabledText;
    const uint32_t kind = state.style & 0xF;
    if (IsKind(state, "Button") && kind == BS_GROUPBOX) {
        Outline(box, kFrame);
    } else if (IsKind(state, "Button") && kind == BS_AUTOCHECKBOX) {
        const SDL_Rect square{box.x, box.y + (box.h - 11) / 2, 11, 11};
        Fill(square, kField);
        Outline(square, focused ? kFocus : kFrame);
        if (state.checked)
            Fill(Inset(square, 3), kText);
        Label({box.x + 15, box.y, box.w - 15, box.h}, state.text, text);
    } else if (IsKind(state, "Button")) {
        Fill(box, kButton);
        Outline(box, kind == BS_DEFPUSHBUTTON ? kText : kFrame);
        Label({box.x + 6, box.y, box.w - 6, box.h}, state.text, text);
    } else if (IsKind(state, "ComboBox")) {
        const SDL_Rect field = ComboBox(box);
        Fill(field, kField);
        Outline(field, focused ? kFocus : kFrame);
        Fill({field.x + field.w - 12, field.y + field.h / 2 - 1, 7, 3}, kFrame);
        if (state.selection >= 0 && static_cast<size_t>(state.selection) < state.rows.size())
            Label({field.x + 4, field.y, field.w - 18, field.h}, state.rows[static_cast<size_t>(state.selection)],
                  text);
    } else if (IsKind(state, "SysTabControl32")) {
        Outline({box.x, box.y + kTabItemHeight + 2, box.w, box.h - kTabItemHeight - 2}, kFrame);
        for (size_t i = 0; i < state.rows.size(); ++i) {
            ItemRect item{};
            SendMessageW(state.window, TCM_GETITEMRECT, i, reinterpret_cast<intptr_t>(&item));
            const SDL_Rect tab{box.x + item.left, box.y + item.top, item.right - item.left, item.bottom - item.top};
            Fill(tab, static_cast<int>(i) == state.selection ? kField : kButton);
            Outline(tab, kFrame);
            Label({tab.x + 6, tab.y, tab.w - 6, tab.h}, state.rows[i], kText);
        }
    } else if (IsKind(state, "SysListView32")) {
        Fill(box, kField);
        Outline(box, focused ? kFocus : kFrame);
        const int columnWidth = std::max(1, (box.w - 20) / 3);
        const int line = kListLinePixels;
        for (size_t c = 0; c < state.columns.size(); ++c)
            Label({box.x + 4 + static_cast<int>(c) * columnWidth, box.y + 1, columnWidth - 4, line}, state.columns[c],
                  kText);
        for (size_t r = static_cast<size_t>(control.firstRow); r < state.cells.size(); ++r) {
            const int y = box.y + line * static_cast<int>(r - static_cast<size_t>(control.firstRow) + 1) + 1;
            if (y + line > box.y + box.h)
                break;
            if (static_cast<int>(r) == state.selection)
                Fill({box.x + 1, y, box.w - 2, line}, 0xCCE0FF);
            for (size_t c = 0; c < state.cells[r].size(); ++c)
                Label({box.x + 4 + static_cast<int>(c) * columnWidth, y, columnWidth - 4, line}, state.cells[r][c],
                      kText);
        }
    } else if (IsKind(state, "Static") && (state.style & 0xF) == SS_BITMAP && state.image) {
        g_Painter.image(box.x, box.y, box.w, box.h, *reinterpret_cast<const BitmapImage*>(state.image));
    } else if (IsKind(state, "Static") && (state.style & 0xF) != SS_BITMAP) {
        Label(box, state.text, text);
    }
}

bool Contains(const SDL_Rect& box, int x, int y)
{
    return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}

bool TakesFocus(const DialogControlState& state)
{
    return state.enabled && (IsKind(state, "ComboBox") || IsKind(state, "SysListView32") ||
                             (IsKind(state, "Button") && (state.style & 0xF) == BS_AUTOCHECKBOX));
}

struct CloseSeen
{
    WindowHandle window;
    bool take;
    bool closed;
};

int SeeCloseOf(void* user, SDL_Event* event)
{
    auto* seen = static_cast<CloseSeen*>(user);
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_CLOSE ||
        FindWindowOfSDLWindow(event->window.windowID) != seen->window)
        return 1;
    seen->closed = true;
    return seen->take ? 0 : 1;
}

// The window's own size and place changes while it showed a dialog: no user's, so the game must not follow them.
int DropGeometryOf(void* user, SDL_Event* event)
{
    const bool geometry = event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                                             event->window.event == SDL_WINDOWEVENT_RESIZED ||
                                                             event->window.event == SDL_WINDOWEVENT_MOVED);
    return geometry && FindWindowOfSDLWindow(event->window.windowID) == static_cast<WindowHandle>(user) ? 0 : 1;
}

class DialogWindowRun;
// The run whose window shows now: a modeless dialog served meanwhile is drawn over it.
DialogWindowRun* g_Shown = nullptr;
std::map<WindowHandle, std::unique_ptr<DialogWindowRun>>& ModelessWindows();

class DialogWindowRun
{
public:
    explicit DialogWindowRun(WindowHandle dialog) : m_Dialog(dialog) {}

    bool Open()
    {
        if (!HasPainter())
            return false;
        ClientRect client;
        GetClientRect(m_Dialog, client);
        char16_t title[256] = {};
        GetWindowTextW(m_Dialog, title, 256);
        m_Window = g_Painter.open(WideToUtf8(title).c_str(), client.right, client.bottom);
        if (!m_Window)
            return false;
        m_Width = client.right;
        m_Height = client.bottom;
        m_Previous = g_Shown;
        g_Shown = this;
        return true;
    }

    ~DialogWindowRun()
    {
        if (!m_Window)
            return;
        g_Shown = m_Previous;
        g_Painter.close();
        SDL_PumpEvents();
        SDL_FilterEvents(&DropGeometryOf, m_Window);
    }
    DialogWindowRun(const DialogWindowRun&) = delete;
    DialogWindowRun& operator=(const DialogWindowRun&) = delete;

    // The window's close was asked for, or a quit request (left for the modal loop). A window of its own takes its
    // close; over another dialog the close stays for that one.
    bool TakeClose(WindowHandle window, bool take)
    {
        SDL_PumpEvents();
        CloseSeen seen{window, take, false};
        SDL_Event event;
        seen.closed = SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) == 1;
        SDL_FilterEvents(&SeeCloseOf, &seen);
        return seen.closed;
    }
    WindowHandle Window() const { return m_Window; }

    void Draw()
    {
        g_Painter.beginFrame();
        g_Painter.fill(0, 0, m_Width, m_Height, kBackground);
        m_Placed = Place(0, 0);
        for (const PlacedControl& control : m_Placed)
            DrawControl(control, control.state.id == m_FocusID);
        for (const auto& [dialog, run] : ModelessWindows())
            if (run.get() != this && IsWindow(dialog))
                run->DrawOver(m_Width, m_Height);
        g_Painter.present();
    }

    void Run()
    {
        // Polled, never waited for: SDL's wait arms the window to be woken by an event sent to it on a second
        // connection, one for each event queued meanwhile (the key that closes the dialog among them). Such an
        // event the server takes after the window is gone is a BadWindow error, and Xlib's default answer to it
        // ends the process when SDL closes that connection.
        bool changed = true;
        while (IsWindow(m_Dialog) && !IsDialogEnded(m_Dialog)) {
            if (changed)
                Draw();
            changed = false;
            SDL_PumpEvents();
            SDL_Event event;
            while (IsWindow(m_Dialog) && !IsDialogEnded(m_Dialog) &&
                   SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
                Handle(event);
                changed = true;
            }
            if (!changed)
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        }
    }

private:
    // Controls in client pixels from the origin, each list scrolled to its selection.
    std::vector<PlacedControl> Place(int originX, int originY)
    {
        std::vector<PlacedControl> placed = PlaceControls(m_Dialog, originX, originY);
        for (PlacedControl& control : placed)
            if (IsKind(control.state, "SysListView32")) {
                int& first = m_FirstRows[control.state.id];
                first = ScrollListTo(first, control.state.selection, static_cast<int>(control.state.cells.size()),
                                     VisibleListRows(control.box));
                control.firstRow = first;
            }
        return placed;
    }

    // Framed and centred over a window of the size.
    void DrawOver(int width, int height)
    {
        ClientRect client;
        GetClientRect(m_Dialog, client);
        const SDL_Rect box{(width - client.right) / 2, (height - client.bottom) / 2, client.right, client.bottom};
        Fill(box, kBackground);
        Outline(box, kFrame);
        for (const PlacedControl& control : Place(box.x, box.y))
            DrawControl(control, false);
    }

    bool IsOurs(Uint32 sdlWindowID) const { return FindWindowOfSDLWindow(sdlWindowID) == m_Window; }

    void Handle(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            ClickDialogControl(m_Dialog, IDCANCEL);
            break;
        case SDL_WINDOWEVENT:
            if (IsOurs(event.window.windowID) && event.window.event == SDL_WINDOWEVENT_CLOSE)
                ClickDialogControl(m_Dialog, IDCANCEL);
            break;
        case SDL_KEYDOWN:
            // Without a window manager no window may hold the keyboard focus: such keys come with no window.
            if (event.key.windowID == 0 || IsOurs(event.key.windowID))
                OnKey(event.key.keysym.sym);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (IsOurs(event.button.windowID) && event.button.button == SDL_BUTTON_LEFT)
                OnClick(event.button.x, event.button.y, event.button.clicks >= 2);
            break;
        default:
            break;
        }
    }

    const PlacedControl* Focused() const
    {
        for (const PlacedControl& control : m_Placed)
            if (control.state.id == m_FocusID && TakesFocus(control.state))
                return &control;
        return nullptr;
    }

    void MoveFocus()
    {
        std::vector<int> order;
        for (const PlacedControl& control : m_Placed)
            if (TakesFocus(control.state))
                order.push_back(control.state.id);
        if (order.empty())
            return;
        auto at = std::find(order.begin(), order.end(), m_FocusID);
        m_FocusID = at == order.end() || at + 1 == order.end() ? order.front() : *(at + 1);
    }

    void Step(const PlacedControl& control, int by)
    {
        const int count = static_cast<int>(control.state.rows.size());
        if (count == 0)
            return;
        const int row = std::clamp(control.state.selection + by, 0, count - 1);
        if (row != control.state.selection)
            SelectDialogRow(m_Dialog, control.state.id, row);
    }

    void OnKey(SDL_Keycode key)
    {
        const PlacedControl* focused = Focused();
        switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            ClickDialogControl(m_Dialog, IDOK);
            break;
        case SDLK_ESCAPE:
            ClickDialogControl(m_Dialog, IDCANCEL);
            break;
        case SDLK_TAB:
            MoveFocus();
            break;
        case SDLK_UP:
            if (focused)
                Step(*focused, -1);
            break;
        case SDLK_DOWN:
            if (focused)
                Step(*focused, 1);
            break;
        case SDLK_SPACE:
            if (focused && IsKind(focused->state, "Button"))
                ClickDialogControl(m_Dialog, focused->state.id);
            break;
        default:
            break;
        }
    }

    void OnClick(int x, int y, bool twice)
    {
        // The last control drawn at the point is the one on top.
        for (auto control = m_Placed.rbegin(); control != m_Placed.rend(); ++control) {
            const DialogControlState& state = control->state;
            SDL_Rect box = IsKind(state, "ComboBox") ? ComboBox(control->box) : control->box;
            if (!Contains(box, x, y) || !state.enabled)
                continue;
            if (TakesFocus(state))
                m_FocusID = state.id;
            if (IsKind(state, "Button") && (state.style & 0xF) != BS_GROUPBOX) {
                ClickDialogControl(m_Dialog, state.id);
            } else if (IsKind(state, "ComboBox") && !state.rows.empty()) {
                // Each click takes the next row, wrapping round.
                SelectDialogRow(m_Dialog, state.id, (state.selection + 1) % static_cast<int>(state.rows.size()));
            } else if (IsKind(state, "SysTabControl32")) {
                for (size_t i = 0; i < state.rows.size(); ++i) {
                    ItemRect item{};
                    SendMessageW(state.window, TCM_GETITEMRECT, i, reinterpret_cast<intptr_t>(&item));
                    if (Contains({box.x + item.left, box.y + item.top, item.right - item.left, item.bottom - item.top},
                                 x, y))
                        SelectDialogRow(m_Dialog, state.id, static_cast<int>(i));
                }
            } else if (IsKind(state, "SysListView32")) {
                const int slot = (y - box.y - 1) / kListLinePixels - 1;
                const int row = slot >= 0 ? control->firstRow + slot : -1;
                const int column = std::min(2, (x - box.x) / std::max(1, (box.w - 20) / 3));
                if (row >= 0 && twice)
                    DoubleClickListCell(m_Dialog, state.id, row, column);
                else if (row >= 0)
                    SelectDialogRow(m_Dialog, state.id, row);
            } else {
                continue;
            }
            return;
        }
    }

    WindowHandle m_Dialog;
    WindowHandle m_Window = nullptr;
    DialogWindowRun* m_Previous = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    std::vector<PlacedControl> m_Placed;
    std::map<int, int> m_FirstRows;
    int m_FocusID = 0;
};
// The modeless dialogs shown, by dialog.
std::map<WindowHandle, std::unique_ptr<DialogWindowRun>>& ModelessWindows()
{
    static std::map<WindowHandle, std::unique_ptr<DialogWindowRun>> windows;
    return windows;
}
} // namespace

void SetDialogPainter(const DialogPainter& painter)
{
    g_Painter = painter;
}

bool ServeDialogWindow(WindowHandle dialog)
{
    if (!IsWindow(dialog))
        return false;
    auto& windows = ModelessWindows();
    auto found = windows.find(dialog);
    if (found == windows.end()) {
        auto run = std::make_unique<DialogWindowRun>(dialog);
        if (!g_Shown && !run->Open())
            return false;
        found = windows.emplace(dialog, std::move(run)).first;
    }
    DialogWindowRun* shown = found->second->Window() ? found->second.get() : g_Shown;
    if (!shown || shown->TakeClose(shown->Window(), shown == found->second.get()))
        return false;
    shown->Draw();
    return true;
}

bool IsDialogInWindow(WindowHandle dialog)
{
    return ModelessWindows().count(dialog) != 0;
}

void CloseDialogWindow(WindowHandle dialog)
{
    ModelessWindows().erase(dialog);
}

bool RunDialogInWindow(WindowHandle dialog)
{
    DialogWindowRun run(dialog);
    if (!run.Open())
        return false;
    run.Run();
    return true;
}
