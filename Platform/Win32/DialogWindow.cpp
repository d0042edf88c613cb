#include "Platform/Win32/DialogWindow.h"

#include "Platform/Win32/BitmapFile.h"
#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/DialogTemplate.h"
#include "Platform/Win32/SystemQueries.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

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
constexpr int kTextPixels = 10;
// A label's lines (the capture prompt has two).
constexpr int kLinePixels = 13;
constexpr int kPollMilliseconds = 15;

// Labels rasterised with FreeType from the system font folder's DejaVu Sans; none when it cannot be read.
class LabelFont
{
public:
    LabelFont()
    {
        if (FT_Init_FreeType(&m_Library) != 0) {
            m_Library = nullptr;
            return;
        }
        const EngineString path = GetSystemFontFolder() + "/DejaVuSans.ttf";
        if (FT_New_Face(m_Library, path.c_str(), 0, &m_Face) != 0 || FT_Set_Pixel_Sizes(m_Face, 0, kTextPixels) != 0)
            m_Face = nullptr;
    }
    ~LabelFont()
    {
        if (m_Face)
            FT_Done_Face(m_Face);
        if (m_Library)
            FT_Done_FreeType(m_Library);
    }
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    // Draws one line from the left edge, vertically centred in the rectangle, clipped to it.
    void Draw(SDL_Surface* surface, const SDL_Rect& box, const EngineString& text, Uint32 colour) const
    {
        if (!m_Face || surface->format->BytesPerPixel != 4)
            return;
        WideString wide;
        ConvertUTF8ToWide(text, wide);
        const int lines = 1 + static_cast<int>(std::count(wide.begin(), wide.end(), u'\n'));
        int penX = box.x;
        int baseline = box.y + (box.h - (lines - 1) * kLinePixels + kTextPixels) / 2 - 2;
        for (char16_t unit : wide) {
            if (unit == u'\r')
                continue;
            if (unit == u'\n') {
                penX = box.x;
                baseline += kLinePixels;
                continue;
            }
            if (penX >= box.x + box.w || FT_Load_Char(m_Face, unit, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = m_Face->glyph;
            Blend(surface, box, glyph->bitmap, penX + glyph->bitmap_left, baseline - glyph->bitmap_top, colour);
            penX += static_cast<int>(glyph->advance.x >> 6);
        }
    }

private:
    static void Blend(SDL_Surface* surface, const SDL_Rect& clip, const FT_Bitmap& bitmap, int left, int top,
                      Uint32 colour)
    {
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = left + static_cast<int>(column);
                const int y = top + static_cast<int>(row);
                if (x < clip.x || y < clip.y || x >= clip.x + clip.w || y >= clip.y + clip.h || x < 0 || y < 0 ||
                    x >= surface->w || y >= surface->h)
                    continue;
                const unsigned coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
                if (coverage < 96)
                    continue;
                Uint32* pixel =
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch) + x;
                *pixel = SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
            }
    }

    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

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
std::vector<PlacedControl> PlaceControls(WindowHandle dialog)
{
    std::vector<PlacedControl> placed;
    for (DialogControlState& state : ReadDialogControls(dialog)) {
        if (!state.visible)
            continue;
        int x = state.x, y = state.y;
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

Uint32 Map(SDL_Surface* surface, Uint32 colour)
{
    return SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

void Fill(SDL_Surface* surface, SDL_Rect box, Uint32 colour)
{
    SDL_FillRect(surface, &box, Map(surface, colour));
}

void Outline(SDL_Surface* surface, const SDL_Rect& box, Uint32 colour)
{
    Fill(surface, {box.x, box.y, box.w, 1}, colour);
    Fill(surface, {box.x, box.y + box.h - 1, box.w, 1}, colour);
    Fill(surface, {box.x, box.y, 1, box.h}, colour);
    Fill(surface, {box.x + box.w - 1, box.y, 1, box.h}, colour);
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

// The image from the box's corner, cut at its edges.
void DrawImage(SDL_Surface* surface, const SDL_Rect& box, const BitmapImage& image)
{
    if (surface->format->BytesPerPixel != 4)
        return;
    const int width = std::min({box.w, image.width, surface->w - box.x});
    const int height = std::min({box.h, image.height, surface->h - box.y});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (box.x + x < 0 || box.y + y < 0)
                continue;
            const uint32_t colour = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            Uint32* pixel =
                reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + (box.y + y) * surface->pitch) + box.x +
                x;
            *pixel = Map(surface, colour);
        }
}

void DrawControl(SDL_Surface* surface, const LabelFont& font, const PlacedControl& control, bool focused)
{
    const DialogControlState& state = control.state;
    const SDL_Rect& box = control.box;
    const Uint32 text = state.enabled ? kText : kDisabledText;
    const uint32_t kind = state.style & 0xF;
    if (IsKind(state, "Button") && kind == BS_GROUPBOX) {
        Outline(surface, box, kFrame);
    } else if (IsKind(state, "Button") && kind == BS_AUTOCHECKBOX) {
        const SDL_Rect square{box.x, box.y + (box.h - 11) / 2, 11, 11};
        Fill(surface, square, kField);
        Outline(surface, square, focused ? kFocus : kFrame);
        if (state.checked)
            Fill(surface, Inset(square, 3), kText);
        font.Draw(surface, {box.x + 15, box.y, box.w - 15, box.h}, state.text, text);
    } else if (IsKind(state, "Button")) {
        Fill(surface, box, kButton);
        Outline(surface, box, kind == BS_DEFPUSHBUTTON ? kText : kFrame);
        font.Draw(surface, {box.x + 6, box.y, box.w - 6, box.h}, state.text, text);
    } else if (IsKind(state, "ComboBox")) {
        const SDL_Rect field = ComboBox(box);
        Fill(surface, field, kField);
        Outline(surface, field, focused ? kFocus : kFrame);
        Fill(surface, {field.x + field.w - 12, field.y + field.h / 2 - 1, 7, 3}, kFrame);
        if (state.selection >= 0 && static_cast<size_t>(state.selection) < state.rows.size())
            font.Draw(surface, {field.x + 4, field.y, field.w - 18, field.h},
                      state.rows[static_cast<size_t>(state.selection)], text);
    } else if (IsKind(state, "SysTabControl32")) {
        Outline(surface, {box.x, box.y + kTabItemHeight + 2, box.w, box.h - kTabItemHeight - 2}, kFrame);
        for (size_t i = 0; i < state.rows.size(); ++i) {
            ItemRect item{};
            SendMessageW(state.window, TCM_GETITEMRECT, i, reinterpret_cast<intptr_t>(&item));
            const SDL_Rect tab{box.x + item.left, box.y + item.top, item.right - item.left, item.bottom - item.top};
            Fill(surface, tab, static_cast<int>(i) == state.selection ? kField : kButton);
            Outline(surface, tab, kFrame);
            font.Draw(surface, {tab.x + 6, tab.y, tab.w - 6, tab.h}, state.rows[i], kText);
        }
    } else if (IsKind(state, "SysListView32")) {
        Fill(surface, box, kField);
        Outline(surface, box, focused ? kFocus : kFrame);
        const int columnWidth = std::max(1, (box.w - 20) / 3);
        const int line = kListLinePixels;
        for (size_t c = 0; c < state.columns.size(); ++c)
            font.Draw(surface, {box.x + 4 + static_cast<int>(c) * columnWidth, box.y + 1, columnWidth - 4, line},
                      state.columns[c], kText);
        for (size_t r = static_cast<size_t>(control.firstRow); r < state.cells.size(); ++r) {
            const int y = box.y + line * static_cast<int>(r - static_cast<size_t>(control.firstRow) + 1) + 1;
            if (y + line > box.y + box.h)
                break;
            if (static_cast<int>(r) == state.selection)
                Fill(surface, {box.x + 1, y, box.w - 2, line}, 0xCCE0FF);
            for (size_t c = 0; c < state.cells[r].size(); ++c)
                font.Draw(surface, {box.x + 4 + static_cast<int>(c) * columnWidth, y, columnWidth - 4, line},
                          state.cells[r][c], kText);
        }
    } else if (IsKind(state, "Static") && (state.style & 0xF) == SS_BITMAP && state.image) {
        DrawImage(surface, box, *reinterpret_cast<const BitmapImage*>(state.image));
    } else if (IsKind(state, "Static") && (state.style & 0xF) != SS_BITMAP) {
        font.Draw(surface, box, state.text, text);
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
    Uint32 windowID;
    bool closed;
};

int TakeCloseOf(void* user, SDL_Event* event)
{
    auto* seen = static_cast<CloseSeen*>(user);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != seen->windowID ||
        event->window.event != SDL_WINDOWEVENT_CLOSE)
        return 1;
    seen->closed = true;
    return 0;
}

class DialogWindowRun
{
public:
    explicit DialogWindowRun(WindowHandle dialog) : m_Dialog(dialog) {}

    bool Open()
    {
        ClientRect client;
        GetClientRect(m_Dialog, client);
        char16_t title[256] = {};
        GetWindowTextW(m_Dialog, title, 256);
        m_Window = SDL_CreateWindow(WideToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    client.right, client.bottom, SDL_WINDOW_SHOWN);
        return m_Window != nullptr;
    }

    ~DialogWindowRun()
    {
        if (m_Window)
            SDL_DestroyWindow(m_Window);
    }
    DialogWindowRun(const DialogWindowRun&) = delete;
    DialogWindowRun& operator=(const DialogWindowRun&) = delete;

    // The window's close was asked for (its close button, taken), or a quit request (left for the modal loop).
    bool TakeClose()
    {
        SDL_PumpEvents();
        CloseSeen seen{SDL_GetWindowID(m_Window), false};
        SDL_Event event;
        seen.closed = SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) == 1;
        SDL_FilterEvents(&TakeCloseOf, &seen);
        return seen.closed;
    }

    void Draw()
    {
        SDL_Surface* surface = SDL_GetWindowSurface(m_Window);
        if (!surface)
            return;
        SDL_FillRect(surface, nullptr, Map(surface, kBackground));
        m_Placed = PlaceControls(m_Dialog);
        for (PlacedControl& control : m_Placed)
            if (IsKind(control.state, "SysListView32")) {
                int& first = m_FirstRows[control.state.id];
                first = ScrollListTo(first, control.state.selection, static_cast<int>(control.state.cells.size()),
                                     VisibleListRows(control.box));
                control.firstRow = first;
            }
        for (const PlacedControl& control : m_Placed)
            DrawControl(surface, m_Font, control, control.state.id == m_FocusID);
        SDL_UpdateWindowSurface(m_Window);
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
    void Handle(const SDL_Event& event)
    {
        const Uint32 id = SDL_GetWindowID(m_Window);
        switch (event.type) {
        case SDL_QUIT:
            ClickDialogControl(m_Dialog, IDCANCEL);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_CLOSE)
                ClickDialogControl(m_Dialog, IDCANCEL);
            break;
        case SDL_KEYDOWN:
            // Without a window manager no window may hold the keyboard focus: such keys come with no window.
            if (event.key.windowID == id || event.key.windowID == 0)
                OnKey(event.key.keysym.sym);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT)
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
    SDL_Window* m_Window = nullptr;
    LabelFont m_Font;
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

bool ServeDialogWindow(WindowHandle dialog)
{
    if (!IsWindow(dialog))
        return false;
    auto& windows = ModelessWindows();
    auto found = windows.find(dialog);
    if (found == windows.end()) {
        auto run = std::make_unique<DialogWindowRun>(dialog);
        if (!run->Open())
            return false;
        found = windows.emplace(dialog, std::move(run)).first;
    }
    if (found->second->TakeClose())
        return false;
    found->second->Draw();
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
