#pragma once

#include "Platform/Win32/WindowMessage.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

class Object;
struct ShaderChannelMap;

// What the player shell needs of the areas above it (graphics device, managed runtime, modules' classes). The
// player program installs these at start; until then the shell runs without them (no device, no scripts).

// The graphics device as the shell drives it.
class PlayerGraphicsDevice
{
public:
    virtual ~PlayerGraphicsDevice() = default;
    // Device selection; batch mode forces the null renderer. False when no device could be made.
    virtual bool Create(bool batchMode) = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() const = 0;
    virtual int GetRendererKind() const = 0;
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() = 0;
    virtual bool RendersOnOtherThread() const = 0;
    virtual int GetMaxVSyncCount() const = 0;
    virtual void FinishRendering() = 0;
    virtual void InvalidateState() = 0;
    virtual void ResetFrameStats() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void FinishAllBufferFillJobs() = 0;
    virtual void ResetDynamicGeometryForFrame() = 0;
    // Empty when the device meets the minimum GPU requirements, else the reason.
    virtual EngineString CheckGpuRequirements() = 0;
    // The screen's resolution switch. Device work from the main thread runs with the device's thread ownership.
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}
    virtual bool SupportsStereo() const { return false; }
    // Direct3D 11: the swap chain takes the back-buffer size, and the display mode when exclusive; it may change
    // the four window-surface values (front, colour and depth bytes per pixel, samples).
    virtual bool SetBackBufferSize(int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate,
                                   bool exclusive, bool stereo, int vSyncCount, int samples, int* surfaceValues)
    {
        (void)backBufferWidth, (void)backBufferHeight, (void)width, (void)height, (void)refreshRate;
        (void)exclusive, (void)stereo, (void)vSyncCount, (void)samples, (void)surfaceValues;
        return false;
    }
    // The OpenGL kinds: the screen window's context is set up again for its size with that many samples.
    virtual bool SetupScreenContext(int samples)
    {
        (void)samples;
        return true;
    }
    // The OpenGL kinds' offscreen target for a fullscreen image below the monitor's size: made, bound as the back
    // buffer, copied into the letterbox of the window at present, released.
    virtual bool CreateDownscaleSurfaces(int width, int height, int samples)
    {
        (void)width, (void)height, (void)samples;
        return false;
    }
    virtual void UnbindDownscaleSurfaces() {}
    virtual void ReleaseDownscaleSurfaces(bool keepCurrentTarget) { (void)keepCurrentTarget; }
    virtual void BlitDownscaleSurfaces(int sourceWidth, int sourceHeight, int x, int y, int width, int height)
    {
        (void)sourceWidth, (void)sourceHeight, (void)x, (void)y, (void)width, (void)height;
    }
    // Colour, depth and stencil of the current target to 0, 1 and 0.
    virtual void ClearScreen() {}
    // After every size change: cached state goes, implicit camera aspects follow, the window-surface record takes
    // the size and the four values (-1 keeps one).
    virtual void OnScreenResolutionChanged(int width, int height, const int* surfaceValues)
    {
        (void)width, (void)height, (void)surfaceValues;
    }
    // The screen window's drawable was made anew (each size change makes it again): the window's context goes onto
    // the new one; false when it could not.
    virtual bool RebindScreenContext() { return true; }
    // The screen window's client area has a new size; false when the device could not follow it.
    virtual bool ResizeScreen(int width, int height)
    {
        (void)width;
        (void)height;
        return true;
    }
    // Direct3D 11: a swap chain made exclusive fullscreen that lost it (the window was deactivated) takes it back.
    virtual void RestoreExclusiveFullscreen() {}
    // The screen blit: when the device presents through it, present copies the engine's targets into the windows
    // with the first pass of a material of the built-in blit shader, whose main texture stands for the screen.
    virtual bool PresentsThroughScreenBlit() const { return false; }
    // A pixel-less texture (hide flags 61); null when none can be made.
    virtual Object* CreateScreenBlitTexture() { return nullptr; }
    virtual void SetScreenBlitTextureSize(Object& texture, int width, int height)
    {
        (void)texture, (void)width, (void)height;
    }
    // The blit material (hide flags 61) on that texture; null without the built-in shader.
    virtual Object* CreateScreenBlitMaterial(Object& texture)
    {
        (void)texture;
        return nullptr;
    }
    // Applies the material's first pass; its vertex channel map, null when it has none.
    virtual const ShaderChannelMap* ApplyScreenBlitPass(Object& material)
    {
        (void)material;
        return nullptr;
    }
    virtual void SetFlipProjectionY(bool flip) { (void)flip; }
    // Copies the displays' targets to their windows with the blit pass applied last (null: none) and presents.
    virtual void PresentFrameToDisplays(const ShaderChannelMap* channels)
    {
        (void)channels;
        PresentFrame();
    }
    // Opens the output window of an additional display and names it; false when the device cannot.
    virtual bool ActivateDisplay(int index, WindowHandle& window)
    {
        (void)index, (void)window;
        return false;
    }
};

// Null until installed; the shell then behaves as with no device.
void SetPlayerGraphicsDevice(PlayerGraphicsDevice* device);
PlayerGraphicsDevice* GetPlayerGraphicsDevice();
// The installed device when it has made a real device.
PlayerGraphicsDevice* GetExistingPlayerGraphicsDevice();

struct PlayerEngineHooks
{
    // Class callbacks of areas above the player, recorded before RegisterAllClasses.
    void (*registerClassCallbacks)() = nullptr;
    // The managed runtime's part of the quit sequence, before the shutdown unloads it.
    void (*cleanupManagedRuntime)() = nullptr;
    // A full collection after a scene load.
    void (*collectGarbage)() = nullptr;
    // Once per frame, after the load queue's step: the temporary render textures that went unused are dropped.
    void (*releaseUnusedTemporaryTextures)() = nullptr;
    // The renderer scene's frame: pending renderer changes after the load queue's step, the bounds update
    // before rendering, and at the end of the frame visibility moves on and one-frame renderers go.
    void (*applyPendingRendererChanges)() = nullptr;
    void (*updateRendererScene)() = nullptr;
    // The skinning of the visible skinned meshes, after the scene update while the device is valid.
    void (*prepareSkinnedMeshesForFrame)() = nullptr;
    void (*endRendererSceneFrame)() = nullptr;
    // The frame's cameras: with a screen (inside the device's frame) those of the displays, in batch mode only
    // those that draw into render textures.
    void (*renderCameras)(bool batchMode) = nullptr;
    // Once per frame after the load queue's step: the background workers' main-thread callbacks.
    void (*runBackgroundMainThreadCallbacks)() = nullptr;
    // The quit sequence, after the load queue stops: the background workers finish and go.
    void (*stopBackgroundWorkers)() = nullptr;
    // The engine clean-up, once every loaded object is gone: a screenshot still being written is waited for.
    void (*waitForScreenshotStore)() = nullptr;
    // One splash frame drawn and presented; without it no splash is shown.
    void (*drawSplashScreen)() = nullptr;
};
void SetPlayerEngineHooks(const PlayerEngineHooks& hooks);
const PlayerEngineHooks& GetPlayerEngineHooks();
