#pragma once

#include "Platform/Win32/GLContextHooks.h"
#include "Platform/Win32/WGL.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <set>
#include <string>

// The OpenGL context module: one master context on a hidden window, a shared context per rendered window, and
// which one is current. Both OpenGL devices render through it. The handles and calls are the window stand-in's
// WGL-shaped ones (Platform/Win32/WGL.h), backed by SDL2.

struct GraphicsContextData
{
    DeviceContextHandle deviceContext = nullptr;
    GLRenderContextHandle renderContext = nullptr;
    WindowHandle window = nullptr; // none for a record read back from the thread
};

// The module allocates and frees the record; everyone else compares handles by identity.
struct GraphicsContextHandle
{
    GraphicsContextData* data = nullptr;
    bool IsValid() const { return data != nullptr; }
    bool operator==(const GraphicsContextHandle& other) const { return data == other.data; }
    bool operator<(const GraphicsContextHandle& other) const { return data < other.data; }
};

// Feature levels (GfxDeviceLevelGL, GfxDeviceSetup.h): 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension
// pack, 5 legacy OpenGL, 6 to 13 desktop 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4 and 4.5. Levels are taken as int so
// that plain numbers and the enumeration both pass.
bool IsGfxLevelES(int level, int atLeast);
bool IsGfxLevelCore(int level, int atLeast);

// Bits of keepFlags for making a context current.
enum
{
    kGLContextKeepState = 1,
    kGLContextKeepBufferBindings = 2,
    kGLContextKeepAll = 7,
};

GraphicsContextHandle GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle handle);
bool HasMasterGraphicsContext();
GraphicsContextHandle GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle handle);
GfxDeviceLevelGL GetGLContextLevel();
void SetGLContextLevel(int level);
std::set<GraphicsContextHandle>& GetGLContexts();
// "WindowGLClassName" until set.
void SetGLWindowClassName(const std::u16string& name);
const std::u16string& GetGLWindowClassName();

// The level reached, 0 on failure.
GfxDeviceLevelGL CreateMasterGraphicsContext(int level);
GraphicsContextHandle CreateGraphicsContext(WindowHandle window, int width, int height, int antiAliasing,
                                            int* outSamples);
GraphicsContextHandle CreateAndActivateGraphicsContext(WindowHandle window, int width, int height, int antiAliasing,
                                                       int* outSamples);
bool MakeGraphicsContextCurrent(GraphicsContextHandle handle, bool skipDeviceNotify, int keepFlags);
bool ActivateGraphicsContext(GraphicsContextHandle handle, int keepFlags);
void ActivateMasterGraphicsContext();
void ReturnToMasterGraphicsContext();
void DestroyGraphicsContext(GraphicsContextHandle& handle);
void PresentGraphicsContext(GraphicsContextHandle handle);
// DestroyMasterGraphicsContext() is the window layer's (GLContextHooks.h): the module fills that seam when it
// creates a master, and the seam's call runs the module's destruction.
// Returned by value and not registered: the calling thread's current device and GL context, no window.
GraphicsContextData GetThreadCurrentGraphicsContext();

// What the module needs of the OpenGL core/ES device, which sits above it; installed by that device. Called
// only while the real device is a core/ES one.
struct GLCoreDeviceHooks
{
    void (*afterPresent)(); // after a buffer swap
    void (*finish)();       // waits for the GPU work sent so far
};
void SetGLCoreDeviceHooks(const GLCoreDeviceHooks* hooks);
// Runs before a core or ES device's buffer swap, with the swapped context current: the screen copies a downscaled
// fullscreen image into the window there. Null for none.
void SetGLBeforePresentHook(void (*hook)());

// Context versions per level are fixed at their first lookup of the process; tests start a new table.
void ResetGLContextVersionTable();

namespace GLContext {
// Threaded device: makes the current context current on the calling thread. Direct mode: nothing, true.
bool MakeCurrent();
} // namespace GLContext

// Acquires the device's thread ownership when the caller is not the device's thread, and releases it on exit.
class GraphicsThreadOwnershipScope
{
public:
    GraphicsThreadOwnershipScope();
    ~GraphicsThreadOwnershipScope();
    GraphicsThreadOwnershipScope(const GraphicsThreadOwnershipScope&) = delete;
    GraphicsThreadOwnershipScope& operator=(const GraphicsThreadOwnershipScope&) = delete;

private:
    bool m_Acquired = false;
};
