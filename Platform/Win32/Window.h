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
