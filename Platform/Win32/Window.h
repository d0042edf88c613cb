#pragma once

#include "Platform/Win32/WindowClass.h"
#include "Platform/Win32/WindowMessage.h"

#include <cstdint>
#include <string>

// Window records and the per-thread message queue of the stand-in: the calls and message numbers the player's
// shell uses. A window belongs to the thread that made it; posting from another thread is allowed.

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;

constexpr uintptr_t WA_INACTIVE = 0;
constexpr uintptr_t WA_ACTIVE = 1;
constexpr uintptr_t SIZE_RESTORED = 0;
constexpr uintptr_t SIZE_MINIMIZED = 1;
constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr int GWL_STYLE = -16;
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOCOPYBITS = 0x0100;
// Z-order markers of SetWindowPos.
const WindowHandle HWND_TOP = nullptr;
const WindowHandle HWND_TOPMOST = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(-1));
const WindowHandle HWND_NOTOPMOST = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(-2));
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);
constexpr uintptr_t SC_KEYMENU = 0xF100;
constexpr uintptr_t SC_SCREENSAVE = 0xF140;
constexpr uintptr_t SC_MONITORPOWER = 0xF170;
constexpr uintptr_t VK_RETURN = 0x0D;

// The sizes a window may be given by the user (WM_GETMINMAXINFO's lParam points to it).
struct MinMaxInfo
{
    int32_t minTrackWidth = 0;
    int32_t minTrackHeight = 0;
    int32_t maxTrackWidth = 0;
    int32_t maxTrackHeight = 0;
};

// The record handed with WM_CREATE (lParam points to it).
struct WindowCreateRecord
{
    void* createParameter;
    const char16_t* className;
    uint32_t style;
};

// Makes a window of a registered class and sends it WM_CREATE; a procedure answering -1 makes the creation fail
// (the window is gone again). Null with errno ENOENT for an unknown class. Width and height of CW_USEDEFAULT
// give 640 x 480.
WindowHandle CreateWindowExW(uint32_t extendedStyle, const char16_t* className, const char16_t* title, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, WindowHandle parent,
                             void* createParameter);
// Sends WM_DESTROY and frees the record; false (errno EBADF) for a window that no longer exists. Messages still
// queued for it are dropped when they come up.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// WM_CLOSE destroys the window; everything else answers 0.
intptr_t DefWindowProcW(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Calls the window's procedure now; 0 for a window that no longer exists.
intptr_t SendMessageW(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The one extra word of a window (index 0). The setter returns the previous value and sets the last error to 0
// on success, EBADF for a window that does not exist.
intptr_t SetWindowLongPtrW(WindowHandle window, int index, intptr_t value);
intptr_t GetWindowLongPtrW(WindowHandle window, int index);
// The user data word (GWLP_USERDATA) beside the extra word; the previous value, 0 for a window that does not exist.
intptr_t SetWindowUserData(WindowHandle window, intptr_t value);
intptr_t GetWindowUserData(WindowHandle window);
int GetLastError();
void SetLastError(int error);

bool ShowWindow(WindowHandle window, int command);
bool IsWindowVisible(WindowHandle window);
// The title reaches the window's drawable too, when it has one (the title bar the user sees).
bool SetWindowTextW(WindowHandle window, const char16_t* text);
// Copies at most capacity - 1 characters of the title and a terminating zero; the number copied (0 for a window
// that does not exist).
int GetWindowTextW(WindowHandle window, char16_t* buffer, int capacity);
int GetWindowTextLengthW(WindowHandle window);
bool GetClientRect(WindowHandle window, ClientRect& rect);
// Gives the window a new client size and sends it WM_SIZE; the position is not kept. False for a window that does
// not exist or a negative size.
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
bool ValidateRect(WindowHandle window);

// A window's outer rectangle in screen coordinates: right and bottom exclusive.
struct WindowRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
// The frame a style adds around a client rectangle: a caption bar with a thin border, a thicker one for a sizing
// border; popup and child windows have none.
bool AdjustWindowRectEx(WindowRect& rect, uint32_t style, bool menu, uint32_t extendedStyle);
bool GetWindowRect(WindowHandle window, WindowRect& rect);
// Moves and sizes the outer rectangle (unless SWP_NOMOVE or SWP_NOSIZE), shows or hides the window; a new client
// size reaches the drawable and the window hears WM_SIZE, a new position WM_MOVE. The z-order is recorded only.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height, uint32_t flags);
// The last z-order marker SetWindowPos was given (tests).
WindowHandle GetWindowZOrder(WindowHandle window);
// GWL_STYLE only; the previous style. A window's drawable follows its frame and sizing border.
int32_t SetWindowLongA(WindowHandle window, int index, int32_t value);
int32_t GetWindowLongA(WindowHandle window, int index);
WindowHandle GetParent(WindowHandle window);
bool SetForegroundWindow(WindowHandle window);
// SW_SHOWNORMAL, or SW_MINIMIZE after ShowWindow minimised the window.
int GetWindowShowState(WindowHandle window);

// The system cursor: the display counter of ShowCursor (shown while 0 or more), the clip rectangle (none when
// null) and the position. With SDL2 video they are SDL2's cursor, mouse rectangle and warp.
int ShowCursor(bool show);
// Whether the display counter lets the cursor show.
bool IsCursorCounterShowing();
bool ClipCursor(const WindowRect* rect);
// The clip in force; false when none.
bool GetCursorClip(WindowRect& rect);
bool SetCursorPos(int x, int y);
// The position SetCursorPos last put the cursor at (tests).
void GetLastCursorPos(int& x, int& y);
// Back to a shown, unclipped cursor at 0,0 (tests).
void ResetSystemCursor();

// Whether the system may start its screen saver and power the monitor off (SDL2's screen saver while its video
// runs); the last value given, true at start.
void SetScreenSaverAllowed(bool allowed);
bool IsScreenSaverAllowed();
// Nothing is painted; false for a window that does not exist.
bool UpdateWindow(WindowHandle window);
uint32_t GetWindowStyle(WindowHandle window);
// Starts the video for windows a person can see (SDL2). False, with the reason, when no display opens: SDL2
// then falls back to a driver that shows nothing, which counts only when SDL_VIDEODRIVER names it.
bool OpenWindowDisplay(std::string& reason);
// The number of windows alive (for checks).
int GetLiveWindowCount();

// The message queue of the window's thread (of the calling thread when window is null).
bool PostMessageW(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// As the system's input does: the message carries extra information (GetMessageExtraInfo once it is taken).
bool PostMessageWithExtraInfo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              uintptr_t extraInfo);
// WM_QUIT comes up once the calling thread's queue is empty.
void PostQuitMessage(int exitCode);
// Takes the next message of the calling thread's queue; false when there is none. Filters are not supported
// (the player never filters).
bool PeekMessageA(WindowMessage& message, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                  uint32_t removeFlags);
// Waits for the next message; false for WM_QUIT. While waiting the idle hook runs about every 10 ms, so work
// that cannot post by itself (a signal handler's flag) can post from there.
bool GetMessageA(WindowMessage& message, WindowHandle window, uint32_t filterMin, uint32_t filterMax);
using MessageIdleHook = void (*)();
void SetMessageIdleHook(MessageIdleHook hook);
bool TranslateMessage(const WindowMessage& message);
intptr_t DispatchMessageA(const WindowMessage& message);
uintptr_t GetMessageExtraInfo();
// Empties the calling thread's queue and forgets a posted quit (tests).
void ResetMessageQueue();

// The system timer resolution; nothing to set here.
inline unsigned timeBeginPeriod(unsigned)
{
    return 0;
}
inline unsigned timeEndPeriod(unsigned)
{
    return 0;
}

// The shell library's major version, as its version call reports it.
int GetShellMajorVersion();
