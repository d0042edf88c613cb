#pragma once

#include "Platform/Win32/WindowClass.h"

#include <set>
#include <string>

// The OpenGL context module: one master context on a hidden window, a shared context per rendered window, and
// which one is current. Both OpenGL devices render through it. The handles and calls are the window stand-in's
// WGL-shaped ones (Platform/Win32/WGL.h), backed by SDL2.

struct DeviceContextRecord;
struct GLRenderContextRecord;
typedef DeviceContextRecord* DeviceContextHandle;  // a window's device context
typedef GLRenderContextRecord* GLRenderContextHandle; // a GL rendering context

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

// Feature levels shared with the device layer: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack,
// 5 legacy OpenGL, 6 to 13 desktop 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4 and 4.5.
typedef int GfxDeviceLevelGL;
bool IsGfxLevelES(GfxDeviceLevelGL level, GfxDeviceLevelGL atLeast);
bool IsGfxLevelCore(GfxDeviceLevelGL level, GfxDeviceLevelGL atLeast);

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
void SetGLContextLevel(GfxDeviceLevelGL level);
std::set<GraphicsContextHandle>& GetGLContexts();
void SetGLWindowClassName(const std::u16string& name);
const std::u16string& GetGLWindowClassName();

// The level reached, 0 on failure.
GfxDeviceLevelGL CreateMasterGraphicsContext(GfxDeviceLevelGL level);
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
// Returned by value and not registered: the calling thread's current device and GL context, no window.
GraphicsContextData GetThreadCurrentGraphicsContext();

namespace GLContext
{
// Threaded device: makes the current context current on the calling thread. Direct mode: nothing, true.
bool MakeCurrent();
}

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
