// Internal calls of OrbelEngine.Screen and OrbelEngine.Cursor: the screen manager's request, sizes, resolutions,
// orientation and sleep timeout, and its cursor visibility and lock.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"

#include <cstring>

namespace {
// Before the engine starts and after it stops there is no screen: sizes read 0 and setters do nothing.
template <typename Result, typename Read> Result ReadScreen(Read read, Result absent)
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen ? read(*screen) : absent;
}

void Screen_INTERNAL_get_currentResolution(Resolution* result)
{
    if (result)
        *result = ReadScreen([](ScreenManagerWin& screen) { return screen.GetCurrentResolution(); }, Resolution());
}

void Screen_SetResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t preferredRefreshRate)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->RequestResolution(width, height, ScriptingBoolArg(fullscreen), preferredRefreshRate);
}

// A Resolution array in the screen manager's order; empty without a screen manager.
MonoArray* Screen_get_resolutions()
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Resolution");
    if (!klass)
        return nullptr;
    ResolutionList resolutions;
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->GetResolutions(resolutions);
    MonoArray* array = NewScriptingArray(klass, resolutions.size());
    if (!array || ScriptingArrayElementSize(array) != sizeof(Resolution))
        return array;
    for (size_t index = 0; index < resolutions.size(); ++index)
        std::memcpy(ScriptingArrayElements(array) + index * sizeof(Resolution), &resolutions[index],
                    sizeof(Resolution));
    return array;
}

int32_t Screen_get_width()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetWidth(); }, 0);
}

int32_t Screen_get_height()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetHeight(); }, 0);
}

float Screen_get_dpi()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetDPI(); }, 0.0f);
}

int32_t Screen_get_fullScreen()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.IsFullscreen(); }, false);
}

void Screen_set_fullScreen(int32_t fullscreen)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->RequestSetFullscreen(ScriptingBoolArg(fullscreen));
}

int32_t Screen_GetAutorotation(int bit)
{
    return ReadScreen([bit](ScreenManagerWin& screen) { return (screen.GetAllowedAutorotations() & bit) != 0; }, false);
}

void Screen_SetAutorotation(int bit, int32_t allowed)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetAllowedAutorotation(bit, ScriptingBoolArg(allowed));
}

int32_t Screen_get_autorotateToPortrait()
{
    return Screen_GetAutorotation(1);
}
void Screen_set_autorotateToPortrait(int32_t allowed)
{
    Screen_SetAutorotation(1, allowed);
}
int32_t Screen_get_autorotateToPortraitUpsideDown()
{
    return Screen_GetAutorotation(2);
}
void Screen_set_autorotateToPortraitUpsideDown(int32_t allowed)
{
    Screen_SetAutorotation(2, allowed);
}
int32_t Screen_get_autorotateToLandscapeLeft()
{
    return Screen_GetAutorotation(4);
}
void Screen_set_autorotateToLandscapeLeft(int32_t allowed)
{
    Screen_SetAutorotation(4, allowed);
}
int32_t Screen_get_autorotateToLandscapeRight()
{
    return Screen_GetAutorotation(8);
}
void Screen_set_autorotateToLandscapeRight(int32_t allowed)
{
    Screen_SetAutorotation(8, allowed);
}

int32_t Screen_get_orientation()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetScreenOrientation(); }, 0);
}

void Screen_set_orientation(int32_t orientation)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetRequestedOrientation(orientation);
}

int32_t Screen_get_sleepTimeout()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetSleepTimeout(); }, kSleepTimeoutNever);
}

void Screen_set_sleepTimeout(int32_t timeout)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetSleepTimeout(timeout);
}

int32_t Cursor_get_visible()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetShowCursor(); }, true);
}

void Cursor_set_visible(int32_t visible)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetShowCursor(ScriptingBoolArg(visible));
}

int32_t Cursor_get_lockState()
{
    return ReadScreen([](ScreenManagerWin& screen) { return screen.GetLockCursor(); }, int(kCursorLockNone));
}

void Cursor_set_lockState(int32_t mode)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetLockCursor(mode);
}

const char* const kScreenNames[] = {
    "OrbelEngine.Screen::INTERNAL_get_currentResolution",
    "OrbelEngine.Screen::SetResolution",
    "OrbelEngine.Screen::get_resolutions",
    "OrbelEngine.Screen::get_width",
    "OrbelEngine.Screen::get_height",
    "OrbelEngine.Screen::get_dpi",
    "OrbelEngine.Screen::get_fullScreen",
    "OrbelEngine.Screen::set_fullScreen",
    "OrbelEngine.Screen::get_autorotateToPortrait",
    "OrbelEngine.Screen::set_autorotateToPortrait",
    "OrbelEngine.Screen::get_autorotateToPortraitUpsideDown",
    "OrbelEngine.Screen::set_autorotateToPortraitUpsideDown",
    "OrbelEngine.Screen::get_autorotateToLandscapeLeft",
    "OrbelEngine.Screen::set_autorotateToLandscapeLeft",
    "OrbelEngine.Screen::get_autorotateToLandscapeRight",
    "OrbelEngine.Screen::set_autorotateToLandscapeRight",
    "OrbelEngine.Screen::get_orientation",
    "OrbelEngine.Screen::set_orientation",
    "OrbelEngine.Screen::get_sleepTimeout",
    "OrbelEngine.Screen::set_sleepTimeout",
    "OrbelEngine.Cursor::get_visible",
    "OrbelEngine.Cursor::set_visible",
    "OrbelEngine.Cursor::get_lockState",
    "OrbelEngine.Cursor::set_lockState",
    nullptr,
};

const void* const kScreenFunctions[] = {
    reinterpret_cast<const void*>(&Screen_INTERNAL_get_currentResolution),
    reinterpret_cast<const void*>(&Screen_SetResolution),
    reinterpret_cast<const void*>(&Screen_get_resolutions),
    reinterpret_cast<const void*>(&Screen_get_width),
    reinterpret_cast<const void*>(&Screen_get_height),
    reinterpret_cast<const void*>(&Screen_get_dpi),
    reinterpret_cast<const void*>(&Screen_get_fullScreen),
    reinterpret_cast<const void*>(&Screen_set_fullScreen),
    reinterpret_cast<const void*>(&Screen_get_autorotateToPortrait),
    reinterpret_cast<const void*>(&Screen_set_autorotateToPortrait),
    reinterpret_cast<const void*>(&Screen_get_autorotateToPortraitUpsideDown),
    reinterpret_cast<const void*>(&Screen_set_autorotateToPortraitUpsideDown),
    reinterpret_cast<const void*>(&Screen_get_autorotateToLandscapeLeft),
    reinterpret_cast<const void*>(&Screen_set_autorotateToLandscapeLeft),
    reinterpret_cast<const void*>(&Screen_get_autorotateToLandscapeRight),
    reinterpret_cast<const void*>(&Screen_set_autorotateToLandscapeRight),
    reinterpret_cast<const void*>(&Screen_get_orientation),
    reinterpret_cast<const void*>(&Screen_set_orientation),
    reinterpret_cast<const void*>(&Screen_get_sleepTimeout),
    reinterpret_cast<const void*>(&Screen_set_sleepTimeout),
    reinterpret_cast<const void*>(&Cursor_get_visible),
    reinterpret_cast<const void*>(&Cursor_set_visible),
    reinterpret_cast<const void*>(&Cursor_get_lockState),
    reinterpret_cast<const void*>(&Cursor_set_lockState),
};
static_assert(sizeof(kScreenNames) / sizeof(kScreenNames[0]) ==
                  sizeof(kScreenFunctions) / sizeof(kScreenFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterScreenBindings()
{
    RegisterInternalCallFamily(kScreenNames, kScreenFunctions);
}
