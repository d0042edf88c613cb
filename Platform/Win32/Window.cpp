#include "Platform/Win32/Window.h"

#include "Platform/Win32/WGL.h"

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
    WindowHandle parent = nullptr;
    int32_t width = 0;
    int32_t height = 0;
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
                             int32_t, int32_t, int32_t width, int32_t height, WindowHandle parent,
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
    if (command == SW_HIDE || command == SW_MINIMIZE)
        window->style &= ~WS_VISIBLE;
    else
        window->style |= WS_VISIBLE;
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
