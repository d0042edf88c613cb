#include "Platform/Win32/GLContextHooks.h"

#include <atomic>

namespace {
std::atomic<int> g_GfxThreadingMode{kGfxThreadingDirect};
std::atomic<const GLContextHooks*> g_GLContextHooks{nullptr};

const GLContextHooks* Hooks()
{
    return g_GLContextHooks.load(std::memory_order_acquire);
}
} // namespace

GfxThreadingMode GetGfxThreadingMode()
{
    return static_cast<GfxThreadingMode>(g_GfxThreadingMode.load(std::memory_order_relaxed));
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    g_GfxThreadingMode.store(mode, std::memory_order_relaxed);
}

void SetGLContextHooks(const GLContextHooks* hooks)
{
    g_GLContextHooks.store(hooks, std::memory_order_release);
}

void PresentGraphicsContext()
{
    const GLContextHooks* hooks = Hooks();
    if (hooks && hooks->present)
        hooks->present();
}

void ReleaseGLContextForThread()
{
    const GLContextHooks* hooks = Hooks();
    if (GetGfxThreadingMode() != kGfxThreadingDirect && hooks && hooks->makeNoContextCurrent)
        hooks->makeNoContextCurrent();
}

bool HasMasterGLContext()
{
    const GLContextHooks* hooks = Hooks();
    return hooks && hooks->hasMasterContext && hooks->hasMasterContext();
}

bool CheckGLContext(bool* needsReset)
{
    if (needsReset)
        *needsReset = false;
    return HasMasterGLContext();
}

void DestroyMasterGraphicsContext()
{
    const GLContextHooks* hooks = Hooks();
    if (hooks && hooks->destroyMasterContext)
        hooks->destroyMasterContext();
}
