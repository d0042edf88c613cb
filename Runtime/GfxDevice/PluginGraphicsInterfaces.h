#pragma once

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PluginInterfaceRegistry.h"

#include <cstdint>

struct RenderSurface;

// Interfaces through which native plug-ins reach the graphics layer, each registered in the plug-in interface
// registry under its fixed identifier at start-up. The tables live in static storage.

constexpr InterfaceGUID kPluginGraphicsInterfaceGUID = {0xa4ddb544, 0x7cba0a9c, 0x6eb17b11, 0x8c5ad492};
constexpr InterfaceGUID kPluginGraphicsD3D9InterfaceGUID = {0x23d53c4c, 0xe90746a5, 0xb6f82ac3, 0xac825b19};
constexpr InterfaceGUID kPluginGraphicsD3D11InterfaceGUID = {0x7a87d748, 0xaab37ef8, 0x07efb177, 0xbf76967f};
constexpr InterfaceGUID kPluginGraphicsD3D12InterfaceGUID = {0xa45f4c4c, 0xef4cec88, 0x2a38d9de, 0xbd295b6f};

// Graphics device events, as plug-ins receive them.
enum GfxDeviceEventType
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
    kGfxDeviceEventBeforeReset = 2,
    kGfxDeviceEventAfterReset = 3,
};

struct PluginGraphicsInterface
{
    // The renderer kind of the last "initialise" device event.
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
};

// The Direct3D 9 objects; there is no Direct3D 9 device on this platform, so both answer null.
struct PluginGraphicsD3D9Interface
{
    void* (*GetD3D9Object)();
    void* (*GetD3D9Device)();
};

// Filled by the Direct3D 11 back-end while its device exists; null answers otherwise.
struct PluginGraphicsD3D11Interface
{
    void* (*GetD3D11Device)();
    void* (*TextureFromRenderSurface)(RenderSurface* surface);
};

// There is no Direct3D 12 device on this platform: every getter answers null, 0 or false.
struct PluginGraphicsD3D12Interface
{
    void* (*GetDevice)();
    void* (*GetCommandQueue)();
    void* (*GetFrameFence)();
    uint64_t (*GetNextFrameFenceValue)();
    bool (*GetResourceState)(void* resource, int* state);
    void (*SetResourceState)(void* resource, int state);
};

PluginGraphicsInterface& GetPluginGraphicsInterface();
PluginGraphicsD3D9Interface& GetPluginGraphicsD3D9Interface();
PluginGraphicsD3D11Interface& GetPluginGraphicsD3D11Interface();
PluginGraphicsD3D12Interface& GetPluginGraphicsD3D12Interface();

// Registers the four tables (also done by this file's static initialiser; a second call changes nothing).
void RegisterGraphicsPluginInterfaces();

// A graphics device event: on "initialise" remembers the renderer kind for plug-ins, then fires the device-event
// registry and every loaded plug-in's device-event entry point.
void SendGraphicsDeviceEvent(int rendererKind, int deviceEvent);
// Entry point of the plug-in loader that passes a device event to every loaded plug-in; null while none is set.
void SetPluginDeviceEventSink(void (*sink)(int deviceEvent));
