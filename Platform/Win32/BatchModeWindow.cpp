#include "Platform/Win32/BatchModeWindow.h"

#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include <cerrno>

namespace {
constexpr char16_t kBatchModeWindowClass[] = u"Orbel.BatchModeWindow";

BatchModeQuitHandler g_QuitHandler = nullptr;
int g_ClassUsers = 0;

bool RunQuitSequence(bool force)
{
    return g_QuitHandler ? g_QuitHandler(force) : true;
}

BatchModeWindow* FetchWindowObject(WindowHandle window)
{
    SetLastError(0);
    auto* object = reinterpret_cast<BatchModeWindow*>(GetWindowLongPtrW(window, 0));
    if (!object && GetLastError() != 0) {
        RunQuitSequence(true);
        ExitWithFatalError("Invalid batch mode window handle.");
    }
    return object;
}

intptr_t BatchModeWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* object = static_cast<BatchModeWindow*>(reinterpret_cast<WindowCreateRecord*>(lParam)->createParameter);
        object->window = window;
        SetLastError(0);
        if (SetWindowLongPtrW(window, 0, reinterpret_cast<intptr_t>(object)) == 0 && GetLastError() != 0) {
            AddErrorDetails("Failed to initialize batch mode window: %s", GetWindowsErrorText(GetLastError()).c_str());
            return -1;
        }
        return 0;
    }
    case WM_CLOSE:
        if (RunQuitSequence(false) && !DestroyWindow(window))
            PrintToLog("Failed to destroy batch mode window: %s\n", GetWindowsErrorText(GetLastError()).c_str());
        return 0;
    case WM_DESTROY: {
        BatchModeWindow* object = FetchWindowObject(window);
        PostQuitMessage(0);
        if (object)
            object->window = nullptr;
        SetWindowLongPtrW(window, 0, 0);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The shell library must be newer than version 4; ours always is, the check stays for its failure text.
bool IsShellUsable()
{
    return GetShellMajorVersion() > 4;
}
} // namespace

void SetBatchModeQuitHandler(BatchModeQuitHandler handler)
{
    g_QuitHandler = handler;
}

bool RegisterBatchModeWindowClass()
{
    if (g_ClassUsers == 0) {
        if (!IsShellUsable()) {
            AddErrorDetails("Unsupported platform.");
            return false;
        }
        if (RegisterWindowClass(kBatchModeWindowClass, &BatchModeWindowProc, 0) == 0) {
            AddErrorDetails("Failed to register batch mode window class: %s", GetWindowsErrorText(errno).c_str());
            return false;
        }
    }
    ++g_ClassUsers;
    return true;
}

void UnregisterBatchModeWindowClass()
{
    if (g_ClassUsers == 0 || --g_ClassUsers != 0)
        return;
    if (!UnregisterWindowClass(kBatchModeWindowClass))
        PrintToLog("Failed to unregister batch mode window class: %s\n", GetWindowsErrorText(ENOENT).c_str());
}

int GetBatchModeWindowClassUsers()
{
    return g_ClassUsers;
}

BatchModeWindow* CreateBatchModeWindow(const char16_t* title)
{
    if (!RegisterBatchModeWindowClass()) {
        AddErrorDetails("Failed to create batch mode window.");
        return nullptr;
    }
    auto* object = NewWithLabel<BatchModeWindow>(kMemUtility);
    if (!object) {
        AddErrorDetails("Failed to create batch mode window: Out of memory.");
        UnregisterBatchModeWindowClass();
        return nullptr;
    }
    if (!CreateWindowExW(0, kBatchModeWindowClass, title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         nullptr, object)) {
        AddErrorDetails("Failed to create batch mode window: %s", GetWindowsErrorText(GetLastError()).c_str());
        DeleteWithLabel(object, kMemUtility);
        UnregisterBatchModeWindowClass();
        return nullptr;
    }
    return object;
}

void DestroyBatchModeWindow(BatchModeWindow* object)
{
    if (!object)
        return;
    if (object->window && !DestroyWindow(object->window))
        PrintToLog("Failed to destroy batch mode window: %s\n", GetWindowsErrorText(GetLastError()).c_str());
    DeleteWithLabel(object, kMemUtility);
    UnregisterBatchModeWindowClass();
}
