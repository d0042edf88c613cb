// The SDL functions the engine calls, loaded with the library at the first call (see DeferredLibrary.h): a
// batch-mode run never opens a window, an audio device or a controller, and then never loads SDL or the display,
// sound and bus libraries it needs. Every declaration comes from SDL's own header, so a signature here that does not
// match it fails to compile. A function the engine starts calling is added here, or the program does not link.
#include "Runtime/Foundation/Utilities/DeferredLibrary.h"

#include <SDL.h>

namespace {
DeferredLibrary g_SDL("libSDL2-2.0.so.0");
} // namespace

// Nothing was initialised before anything called into the library, and asking must not load it.
Uint32 SDL_WasInit(Uint32 flags)
{
    if (!g_SDL.IsLoaded())
        return 0;
    static const auto real = reinterpret_cast<decltype(&SDL_WasInit)>(g_SDL.Resolve("SDL_WasInit"));
    return real(flags);
}

#define ORBEL_SDL_IMPORT(Return, Name, Parameters, Arguments)                                                          \
    ORBEL_DEFERRED_IMPORT(g_SDL, Return, Name, Parameters, Arguments)

ORBEL_SDL_IMPORT(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))
ORBEL_SDL_IMPORT(void, SDL_ClearComposition, (), ())
ORBEL_SDL_IMPORT(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
ORBEL_SDL_IMPORT(SDL_Cursor*, SDL_CreateColorCursor, (SDL_Surface * surface, int hot_x, int hot_y),
                 (surface, hot_x, hot_y))
ORBEL_SDL_IMPORT(SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,
                 (Uint32 flags, int width, int height, int depth, Uint32 format), (flags, width, height, depth, format))
ORBEL_SDL_IMPORT(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))
ORBEL_SDL_IMPORT(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
                 (title, x, y, w, h, flags))
ORBEL_SDL_IMPORT(void, SDL_DestroyWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_DisableScreenSaver, (), ())
ORBEL_SDL_IMPORT(void, SDL_EnableScreenSaver, (), ())
ORBEL_SDL_IMPORT(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color))
ORBEL_SDL_IMPORT(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b))
ORBEL_SDL_IMPORT(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_FilterEvents, (SDL_EventFilter filter, void* userdata), (filter, userdata))
ORBEL_SDL_IMPORT(void, SDL_FlushEvents, (Uint32 minType, Uint32 maxType), (minType, maxType))
ORBEL_SDL_IMPORT(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor))
ORBEL_SDL_IMPORT(void, SDL_FreeSurface, (SDL_Surface * surface), (surface))
ORBEL_SDL_IMPORT(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
ORBEL_SDL_IMPORT(SDL_GLContext, SDL_GL_GetCurrentContext, (), ())
ORBEL_SDL_IMPORT(SDL_Window*, SDL_GL_GetCurrentWindow, (), ())
ORBEL_SDL_IMPORT(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ORBEL_SDL_IMPORT(void*, SDL_GL_GetProcAddress, (const char* proc), (proc))
ORBEL_SDL_IMPORT(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))
ORBEL_SDL_IMPORT(void, SDL_GL_ResetAttributes, (), ())
ORBEL_SDL_IMPORT(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
ORBEL_SDL_IMPORT(int, SDL_GL_SetSwapInterval, (int interval), (interval))
ORBEL_SDL_IMPORT(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller))
ORBEL_SDL_IMPORT(Sint16, SDL_GameControllerGetAxis, (SDL_GameController * gamecontroller, SDL_GameControllerAxis axis),
                 (gamecontroller, axis))
ORBEL_SDL_IMPORT(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller), (gamecontroller))
ORBEL_SDL_IMPORT(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index))
ORBEL_SDL_IMPORT(const char*, SDL_GetAudioDeviceName, (int index, int iscapture), (index, iscapture))
ORBEL_SDL_IMPORT(const char*, SDL_GetCurrentAudioDriver, (), ())
ORBEL_SDL_IMPORT(const char*, SDL_GetCurrentVideoDriver, (), ())
ORBEL_SDL_IMPORT(int, SDL_GetDefaultAudioInfo, (char** name, SDL_AudioSpec* spec, int iscapture),
                 (name, spec, iscapture))
ORBEL_SDL_IMPORT(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))
ORBEL_SDL_IMPORT(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ORBEL_SDL_IMPORT(int, SDL_GetDisplayDPI, (int displayIndex, float* ddpi, float* hdpi, float* vdpi),
                 (displayIndex, ddpi, hdpi, vdpi))
ORBEL_SDL_IMPORT(int, SDL_GetDisplayMode, (int displayIndex, int modeIndex, SDL_DisplayMode* mode),
                 (displayIndex, modeIndex, mode))
ORBEL_SDL_IMPORT(const char*, SDL_GetError, (), ())
ORBEL_SDL_IMPORT(SDL_Window*, SDL_GetMouseFocus, (), ())
ORBEL_SDL_IMPORT(SDL_Keymod, SDL_GetModState, (), ())
ORBEL_SDL_IMPORT(int, SDL_GetNumAudioDevices, (int iscapture), (iscapture))
ORBEL_SDL_IMPORT(int, SDL_GetNumDisplayModes, (int displayIndex), (displayIndex))
ORBEL_SDL_IMPORT(int, SDL_GetNumTouchDevices, (), ())
ORBEL_SDL_IMPORT(int, SDL_GetNumTouchFingers, (SDL_TouchID touchID), (touchID))
ORBEL_SDL_IMPORT(int, SDL_GetNumVideoDisplays, (), ())
ORBEL_SDL_IMPORT(Uint32, SDL_GetTicks, (), ())
ORBEL_SDL_IMPORT(SDL_TouchID, SDL_GetTouchDevice, (int index), (index))
ORBEL_SDL_IMPORT(SDL_Finger*, SDL_GetTouchFinger, (SDL_TouchID touchID, int index), (touchID, index))
ORBEL_SDL_IMPORT(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(SDL_Window*, SDL_GetWindowFromID, (Uint32 id), (id))
ORBEL_SDL_IMPORT(Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(const SDL_Rect*, SDL_GetWindowMouseRect, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ORBEL_SDL_IMPORT(const char*, SDL_GetWindowTitle, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_HideWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(int, SDL_InitSubSystem, (Uint32 flags), (flags))
ORBEL_SDL_IMPORT(SDL_bool, SDL_IsGameController, (int joystick_index), (joystick_index))
ORBEL_SDL_IMPORT(int, SDL_JoystickAttachVirtualEx, (const SDL_VirtualJoystickDesc* desc), (desc))
ORBEL_SDL_IMPORT(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(int, SDL_JoystickDetachVirtual, (int device_index), (device_index))
ORBEL_SDL_IMPORT(Sint16, SDL_JoystickGetAxis, (SDL_Joystick * joystick, int axis), (joystick, axis))
ORBEL_SDL_IMPORT(Uint8, SDL_JoystickGetButton, (SDL_Joystick * joystick, int button), (joystick, button))
ORBEL_SDL_IMPORT(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int device_index), (device_index))
ORBEL_SDL_IMPORT(Uint16, SDL_JoystickGetProduct, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(Uint16, SDL_JoystickGetVendor, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(SDL_bool, SDL_JoystickIsVirtual, (int device_index), (device_index))
ORBEL_SDL_IMPORT(const char*, SDL_JoystickName, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(int, SDL_JoystickNumAxes, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(int, SDL_JoystickNumButtons, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(int, SDL_JoystickNumHats, (SDL_Joystick * joystick), (joystick))
ORBEL_SDL_IMPORT(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index))
ORBEL_SDL_IMPORT(int, SDL_JoystickSetVirtualAxis, (SDL_Joystick * joystick, int axis, Sint16 value),
                 (joystick, axis, value))
ORBEL_SDL_IMPORT(int, SDL_JoystickSetVirtualButton, (SDL_Joystick * joystick, int button, Uint8 value),
                 (joystick, button, value))
ORBEL_SDL_IMPORT(int, SDL_JoystickSetVirtualHat, (SDL_Joystick * joystick, int hat, Uint8 value),
                 (joystick, hat, value))
ORBEL_SDL_IMPORT(void, SDL_MinimizeWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(int, SDL_NumJoysticks, (), ())
ORBEL_SDL_IMPORT(SDL_AudioDeviceID, SDL_OpenAudioDevice,
                 (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                  int allowed_changes),
                 (device, iscapture, desired, obtained, allowed_changes))
ORBEL_SDL_IMPORT(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
ORBEL_SDL_IMPORT(int, SDL_PeepEvents,
                 (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType),
                 (events, numevents, action, minType, maxType))
ORBEL_SDL_IMPORT(void, SDL_PumpEvents, (), ())
ORBEL_SDL_IMPORT(int, SDL_PushEvent, (SDL_Event * event), (event))
ORBEL_SDL_IMPORT(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
ORBEL_SDL_IMPORT(void, SDL_RaiseWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_RestoreWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor))
ORBEL_SDL_IMPORT(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
ORBEL_SDL_IMPORT(void, SDL_SetTextInputRect, (const SDL_Rect* rect), (rect))
ORBEL_SDL_IMPORT(void, SDL_SetWindowBordered, (SDL_Window * window, SDL_bool bordered), (window, bordered))
ORBEL_SDL_IMPORT(int, SDL_SetWindowMouseRect, (SDL_Window * window, const SDL_Rect* rect), (window, rect))
ORBEL_SDL_IMPORT(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
ORBEL_SDL_IMPORT(void, SDL_SetWindowResizable, (SDL_Window * window, SDL_bool resizable), (window, resizable))
ORBEL_SDL_IMPORT(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
ORBEL_SDL_IMPORT(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
ORBEL_SDL_IMPORT(int, SDL_ShowCursor, (int toggle), (toggle))
ORBEL_SDL_IMPORT(int, SDL_ShowSimpleMessageBox,
                 (Uint32 flags, const char* title, const char* message, SDL_Window* window),
                 (flags, title, message, window))
ORBEL_SDL_IMPORT(void, SDL_ShowWindow, (SDL_Window * window), (window))
ORBEL_SDL_IMPORT(void, SDL_StartTextInput, (), ())
ORBEL_SDL_IMPORT(void, SDL_TLSCleanup, (), ())
ORBEL_SDL_IMPORT(int, SDL_WarpMouseGlobal, (int x, int y), (x, y))
ORBEL_SDL_IMPORT(void, SDL_free, (void* mem), (mem))
ORBEL_SDL_IMPORT(int, SDL_strcasecmp, (const char* str1, const char* str2), (str1, str2))
