#include "Platform/Win32/Window.h"

#include "Platform/Win32/Imm.h"
#include "Platform/Win32/WGL.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <string>

// The queue is thread-local and goes away after the engine's memory system, so it takes its memory from the
// C library directly.
template <typename T> struct SystemAllocator
{
    using value_type = T;
    SystemAllocator() noexcept = default;
    template <typename U> SystemAllocator(const SystemAllocator<U>&) noexcept {}
    T* allocate(size_t count)
    {
        if (void* memory = std::malloc(count * sizeof(T)))
            return static_cast<T*>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T* memory, size_t) noexcept { std::free(memory); }
    template <typename U> bool operator==(const SystemAllocator<U>&) const noexcept { return true; }
};

// One message queue per thread; windows point at their thread's queue.
struct MessageQueue
{
    std::mutex lock;
    std::condition_variable posted;
    std::deque<WindowMessage, SystemAllocator<WindowMessage>> messages;
    bool quitPosted = false;
    int quitCode = 0;
    uintptr_t lastExtraInfo = 0;
};

struct Win32Window
{
    std::u16string className;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    uint32_t extendedStyle = 0;
    std::u16string title;
    intptr_t extraWord = 0;
    intptr_t userData = 0;
    WindowHandle parent = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    WindowHandle zOrder = nullptr;
    bool minimized = false;
    bool destroying = false;
    MessageQueue* queue = nullptr;
};

namespace {
constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;

thread_local MessageQueue t_Queue;
thread_local int t_LastError = 0;
MessageIdleHook g_IdleHook = nullptr;

std::mutex& WindowSetLock()
{
    static std::mutex lock;
    return lock;
}
std::set<WindowHandle>& LiveWindows()
{
    static std::set<WindowHandle> windows;
    return windows;
}

bool TakeMessage(MessageQueue& queue, WindowMessage& message, bool remove)
{
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.messages.empty()) {
        message = queue.messages.front();
        if (remove)
            queue.messages.pop_front();
        queue.lastExtraInfo = message.extraInfo;
        return true;
    }
    if (queue.quitPosted) {
        message = WindowMessage();
        message.message = WM_QUIT;
        message.wParam = static_cast<uintptr_t>(queue.quitCode);
        if (remove)
            queue.quitPosted = false;
        return true;
    }
    return false;
}
} // namespace

WindowHandle CreateWindowExW(uint32_t extendedStyle, const char16_t* className, const char16_t* title, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, WindowHandle parent,
                             void* createParameter)
{
    const WindowClassRecord* windowClass = FindWindowClass(className);
    if (!windowClass) {
        t_LastError = ENOENT;
        return nullptr;
    }
    WindowHandle window = new Win32Window;
    window->className = className;
    window->procedure = windowClass->procedure;
    window->style = style;
    window->extendedStyle = extendedStyle;
    window->title = title ? title : u"";
    window->parent = parent;
    // A default place is the origin; a given one is kept (a secondary display's window covers its monitor).
    window->x = x == CW_USEDEFAULT ? 0 : x;
    window->y = x == CW_USEDEFAULT ? 0 : y;
    window->width = width == CW_USEDEFAULT ? kDefaultWidth : width;
    window->height = height == CW_USEDEFAULT ? kDefaultHeight : height;
    window->queue = &t_Queue;
    {
        std::lock_guard<std::mutex> guard(WindowSetLock());
        LiveWindows().insert(window);
    }
    WindowCreateRecord record{createParameter, className, style};
    if (window->procedure && window->procedure(window, WM_CREATE, 0, reinterpret_cast<intptr_t>(&record)) == -1) {
        DestroyWindow(window);
        if (t_LastError == 0)
            t_LastError = ECANCELED;
        return nullptr;
    }
    return window;
}

bool IsWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(WindowSetLock());
    return window && LiveWindows().count(window) != 0;
}

bool DestroyWindow(WindowHandle window)
{
    if (!IsWindow(window) || window->destroying) {
        t_LastError = EBADF;
        return false;
    }
    window->destroying = true;
    if (window->procedure)
        window->procedure(window, WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> guard(WindowSetLock());
        LiveWindows().erase(window);
    }
    ForgetWindowPixelFormat(window);
    ForgetWindowInputContext(window);
    delete window;
    return true;
}

intptr_t DefWindowProcW(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

intptr_t SendMessageW(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsWindow(window) || !window->procedure)
        return 0;
    return window->procedure(window, message, wParam, lParam);
}

intptr_t SetWindowLongPtrW(WindowHandle window, int index, intptr_t value)
{
    if (!IsWindow(window) || index != 0) {
        t_LastError = EBADF;
        return 0;
    }
    t_LastError = 0;
    const intptr_t previous = window->extraWord;
    window->extraWord = value;
    return previous;
}

intptr_t GetWindowLongPtrW(WindowHandle window, int index)
{
    if (!IsWindow(window) || index != 0) {
        t_LastError = EBADF;
        return 0;
    }
    return window->extraWord;
}

int GetLastError()
{
    return t_LastError;
}

void SetLastError(int error)
{
    t_LastError = error;
}

bool ShowWindow(WindowHandle window, int command)
{
    if (!IsWindow(window))
        return false;
    const bool wasVisible = (window->style & WS_VISIBLE) != 0;
    const bool wasMinimized = window->minimized;
    window->minimized = command == SW_MINIMIZE;
    if (command == SW_HIDE || command == SW_MINIMIZE)
        window->style &= ~WS_VISIBLE;
    else
        window->style |= WS_VISIBLE;
    if (window->minimized != wasMinimized)
        PlaceWindowDrawable(window);
    return wasVisible;
}

bool IsWindowVisible(WindowHandle window)
{
    return IsWindow(window) && (window->style & WS_VISIBLE) != 0;
}

bool SetWindowTextW(WindowHandle window, const char16_t* text)
{
    if (!IsWindow(window))
        return false;
    window->title = text ? text : u"";
    RetitleWindowDrawable(window);
    return true;
}

int GetWindowTextW(WindowHandle window, char16_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = u'\0';
    if (!IsWindow(window))
        return 0;
    const size_t count = std::min(window->title.size(), static_cast<size_t>(capacity - 1));
    window->title.copy(buffer, count);
    buffer[count] = u'\0';
    return static_cast<int>(count);
}

int GetWindowTextLengthW(WindowHandle window)
{
    return IsWindow(window) ? static_cast<int>(window->title.size()) : 0;
}

bool GetClientRect(WindowHandle window, ClientRect& rect)
{
    if (!IsWindow(window))
        return false;
    rect = ClientRect{0, 0, window->width, window->height};
    return true;
}

bool MoveWindow(WindowHandle window, int, int, int width, int height, bool)
{
    if (!IsWindow(window) || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    window->width = width;
    window->height = height;
    ResizeWindowDrawable(window);
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, static_cast<intptr_t>((height << 16) | width));
    return true;
}

namespace {
constexpr int32_t kCaptionHeight = 23;
constexpr int32_t kThinBorder = 3;
constexpr int32_t kSizingBorder = 8;

int g_CursorCounter = 0;
bool g_CursorClipped = false;
WindowRect g_CursorClip;
int g_CursorX = 0;
int g_CursorY = 0;

bool SDLVideoRuns()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

bool AdjustWindowRectEx(WindowRect& rect, uint32_t style, bool, uint32_t)
{
    if ((style & WS_CHILD) != 0 || (style & WS_CAPTION) != WS_CAPTION)
        return true;
    const int32_t border = (style & WS_THICKFRAME) != 0 ? kSizingBorder : kThinBorder;
    rect.left -= border;
    rect.right += border;
    rect.top -= border + kCaptionHeight;
    rect.bottom += border;
    return true;
}

bool GetWindowRect(WindowHandle window, WindowRect& rect)
{
    if (!IsWindow(window))
        return false;
    WindowRect frame{0, 0, window->width, window->height};
    AdjustWindowRectEx(frame, window->style, false, 0);
    rect = WindowRect{window->x, window->y, window->x + frame.right - frame.left, window->y + frame.bottom - frame.top};
    return true;
}

bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height, uint32_t flags)
{
    if (!IsWindow(window))
        return false;
    if ((flags & SWP_NOZORDER) == 0)
        window->zOrder = insertAfter;
    const bool moved = (flags & SWP_NOMOVE) == 0 && (x != window->x || y != window->y);
    if ((flags & SWP_NOMOVE) == 0) {
        window->x = x;
        window->y = y;
    }
    bool resized = false;
    if ((flags & SWP_NOSIZE) == 0) {
        WindowRect frame;
        AdjustWindowRectEx(frame, window->style, false, 0);
        const int32_t clientWidth = std::clamp(width - (frame.right - frame.left), 0, 0xFFFF);
        const int32_t clientHeight = std::clamp(height - (frame.bottom - frame.top), 0, 0xFFFF);
        resized = clientWidth != window->width || clientHeight != window->height;
        window->width = clientWidth;
        window->height = clientHeight;
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        window->style |= WS_VISIBLE;
        window->minimized = false;
    }
    if ((flags & SWP_HIDEWINDOW) != 0)
        window->style &= ~WS_VISIBLE;
    if (resized)
        ResizeWindowDrawable(window);
    PlaceWindowDrawable(window);
    if (resized)
        SendMessageW(window, WM_SIZE, SIZE_RESTORED, static_cast<intptr_t>((window->height << 16) | window->width));
    if (moved)
        SendMessageW(window, WM_MOVE, 0, static_cast<intptr_t>(((window->y & 0xFFFF) << 16) | (window->x & 0xFFFF)));
    return true;
}

WindowHandle GetWindowZOrder(WindowHandle window)
{
    return IsWindow(window) ? window->zOrder : nullptr;
}

intptr_t SetWindowUserData(WindowHandle window, intptr_t value)
{
    if (!IsWindow(window))
        return 0;
    const intptr_t previous = window->userData;
    window->userData = value;
    return previous;
}

intptr_t GetWindowUserData(WindowHandle window)
{
    return IsWindow(window) ? window->userData : 0;
}

int32_t SetWindowLongA(WindowHandle window, int index, int32_t value)
{
    if (!IsWindow(window) || index != GWL_STYLE) {
        t_LastError = EBADF;
        return 0;
    }
    const int32_t previous = static_cast<int32_t>(window->style);
    window->style = static_cast<uint32_t>(value);
    PlaceWindowDrawable(window);
    return previous;
}

int32_t GetWindowLongA(WindowHandle window, int index)
{
    return IsWindow(window) && index == GWL_STYLE ? static_cast<int32_t>(window->style) : 0;
}

WindowHandle GetParent(WindowHandle window)
{
    return IsWindow(window) ? window->parent : nullptr;
}

bool SetForegroundWindow(WindowHandle window)
{
    if (!IsWindow(window))
        return false;
    RaiseWindowDrawable(window);
    return true;
}

int GetWindowShowState(WindowHandle window)
{
    return IsWindow(window) && window->minimized ? SW_MINIMIZE : SW_SHOWNORMAL;
}

int ShowCursor(bool show)
{
    g_CursorCounter += show ? 1 : -1;
    if (SDLVideoRuns())
        SDL_ShowCursor(g_CursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_CursorCounter;
}

bool IsCursorCounterShowing()
{
    return g_CursorCounter >= 0;
}

bool ClipCursor(const WindowRect* rect)
{
    g_CursorClipped = rect != nullptr;
    g_CursorClip = rect ? *rect : WindowRect();
    ClipWindowDrawableCursor(rect ? &g_CursorClip.left : nullptr);
    return true;
}

bool GetCursorClip(WindowRect& rect)
{
    rect = g_CursorClip;
    return g_CursorClipped;
}

bool SetCursorPos(int x, int y)
{
    g_CursorX = x;
    g_CursorY = y;
    if (SDLVideoRuns() && SDL_GetMouseFocus() != nullptr)
        SDL_WarpMouseGlobal(x, y);
    return true;
}

void GetLastCursorPos(int& x, int& y)
{
    x = g_CursorX;
    y = g_CursorY;
}

namespace {
bool g_ScreenSaverAllowed = true;
} // namespace

void SetScreenSaverAllowed(bool allowed)
{
    g_ScreenSaverAllowed = allowed;
    if (!SDLVideoRuns())
        return;
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

bool IsScreenSaverAllowed()
{
    return g_ScreenSaverAllowed;
}

void ResetSystemCursor()
{
    g_CursorCounter = 0;
    g_CursorClipped = false;
    g_CursorClip = WindowRect();
    g_CursorX = 0;
    g_CursorY = 0;
}

bool ValidateRect(WindowHandle window)
{
    return IsWindow(window);
}

uint32_t GetWindowStyle(WindowHandle window)
{
    return IsWindow(window) ? window->style : 0;
}

bool UpdateWindow(WindowHandle window)
{
    return IsWindow(window);
}

int GetLiveWindowCount()
{
    std::lock_guard<std::mutex> guard(WindowSetLock());
    return static_cast<int>(LiveWindows().size());
}

bool PostMessageW(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return PostMessageWithExtraInfo(window, message, wParam, lParam, 0);
}

bool PostMessageWithExtraInfo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              uintptr_t extraInfo)
{
    MessageQueue* queue = &t_Queue;
    if (window) {
        std::lock_guard<std::mutex> guard(WindowSetLock());
        if (LiveWindows().count(window) == 0) {
            t_LastError = EBADF;
            return false;
        }
        queue = window->queue;
    }
    WindowMessage record;
    record.window = window;
    record.message = message;
    record.wParam = wParam;
    record.lParam = lParam;
    record.extraInfo = extraInfo;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->messages.push_back(record);
    }
    queue->posted.notify_one();
    return true;
}

void PostQuitMessage(int exitCode)
{
    std::lock_guard<std::mutex> guard(t_Queue.lock);
    t_Queue.quitPosted = true;
    t_Queue.quitCode = exitCode;
}

bool PeekMessageA(WindowMessage& message, WindowHandle, uint32_t, uint32_t, uint32_t removeFlags)
{
    return TakeMessage(t_Queue, message, (removeFlags & PM_REMOVE) != 0);
}

bool GetMessageA(WindowMessage& message, WindowHandle, uint32_t, uint32_t)
{
    for (;;) {
        if (TakeMessage(t_Queue, message, true))
            return message.message != WM_QUIT;
        if (g_IdleHook) {
            g_IdleHook();
            if (TakeMessage(t_Queue, message, true))
                return message.message != WM_QUIT;
        }
        std::unique_lock<std::mutex> guard(t_Queue.lock);
        t_Queue.posted.wait_for(guard, std::chrono::milliseconds(10));
    }
}

void SetMessageIdleHook(MessageIdleHook hook)
{
    g_IdleHook = hook;
}

bool TranslateMessage(const WindowMessage&)
{
    return false;
}

intptr_t DispatchMessageA(const WindowMessage& message)
{
    return message.window ? SendMessageW(message.window, message.message, message.wParam, message.lParam) : 0;
}

uintptr_t GetMessageExtraInfo()
{
    return t_Queue.lastExtraInfo;
}

void ResetMessageQueue()
{
    std::lock_guard<std::mutex> guard(t_Queue.lock);
    t_Queue.messages.clear();
    t_Queue.quitPosted = false;
    t_Queue.quitCode = 0;
}

int GetShellMajorVersion()
{
    return 6;
}
