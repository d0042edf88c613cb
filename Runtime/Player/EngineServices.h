#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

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
    // The screen window's client area has a new size; false when the device could not follow it.
    virtual bool ResizeScreen(int width, int height)
    {
        (void)width;
        (void)height;
        return true;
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
};
void SetPlayerEngineHooks(const PlayerEngineHooks& hooks);
const PlayerEngineHooks& GetPlayerEngineHooks();
