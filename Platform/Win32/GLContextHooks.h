#pragma once

// How the graphics device runs, as the device layer reports it once it exists (direct until then).
enum GfxThreadingMode : int
{
    kGfxThreadingDirect = 0,
    kGfxThreadingClientWithWorker = 1,
    kGfxThreadingClientWithoutWorker = 2,
};

GfxThreadingMode GetGfxThreadingMode();
// Set by the graphics device layer when it creates the device.
void SetGfxThreadingMode(GfxThreadingMode mode);

// What the OpenGL device does for the window layer. The device fills the table when it creates its master
// context; until then there is no context and every call below does nothing. Any entry may be null.
struct GLContextHooks
{
    void (*present)();              // presents the current context
    void (*makeNoContextCurrent)(); // detaches the calling thread from every context
    bool (*hasMasterContext)();
    void (*destroyMasterContext)(); // context, its hidden window and its window class
};

// The table must outlive its use; null removes it.
void SetGLContextHooks(const GLContextHooks* hooks);

void PresentGraphicsContext();
// Only when the device runs on a worker thread of its own.
void ReleaseGLContextForThread();
bool HasMasterGLContext();
// Clears the reset flag; true when the master context exists.
bool CheckGLContext(bool* needsReset);
void DestroyMasterGraphicsContext();
