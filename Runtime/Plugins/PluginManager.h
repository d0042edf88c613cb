#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>

// Native plug-ins: shared libraries in the data folder's "Plugins" folder (its "x86_64" subfolder when that
// exists), found and loaded on demand and never unloaded. A library exporting the plug-in entry points is
// registered once: it hears of the graphics device and its events, receives render events and gets the
// engine's event queue.

// What the loader needs of the graphics device, filled by the program once the device layer exists. Without
// them there is no device: plug-ins load and are told of nothing.
struct PluginDeviceHooks
{
    // The device layer's full device event (renderer kind memory, engine callbacks, then the plug-ins).
    void (*sendGraphicsDeviceEvent)(int rendererKind, int deviceEvent) = nullptr;
    bool (*hasDevice)() = nullptr;
    void* (*getNativeDevice)() = nullptr;
    int (*getRendererKind)() = nullptr;
    bool (*isRealDeviceThread)() = nullptr;
    void (*acquireThreadOwnership)() = nullptr;
    void (*releaseThreadOwnership)() = nullptr;
    void (*invalidateState)() = nullptr;
    void (*beforePluginRender)() = nullptr;
    void (*afterPluginRender)() = nullptr;
};
void SetPluginDeviceHooks(const PluginDeviceHooks& hooks);

// The library of a plug-in name: "<data>/Plugins[/x86_64]/<name>.so" when that file exists, else the name
// unchanged. A name holding "/", "\" or ".." is never resolved.
EngineString FindPluginPath(const char* name);
// Resolves the name once (kept for the process), loads and registers the library when the name resolved to a
// file; module (when given) receives it. Returns the resolved path, which lives as long as the process.
const char* FindAndLoadPlugin(const char* name, void** module);
// Loads with RTLD_NOW; on failure reports why, naming the file's machine when it is not x86-64.
void* LoadPluginLibrary(const char* path);
// The name of a PE machine field.
EngineString MachineTypeName(uint16_t machine);
// Looks up the entry points and registers the module once.
void RegisterPluginEntryPoints(void* module);

// Every registered plug-in's device entry point, in registration order.
void SendDeviceEventToPlugins(void* device, int rendererKind, int deviceEvent);
// Each plug-in's render entry point, bracketed by the device's plug-in render calls; nothing without a device.
void IssuePluginRenderEvent(int eventID);
int GetPluginCount();
// Whether the address lies in the code of a plug-in loaded here (the library dladdr names is a registered module).
bool IsAddressInLoadedPlugin(const void* address);
int GetPluginAudioEffectDefinitions(int pluginIndex, void** definitions);
// Loads each named plug-in, then sends the null renderer's initialise once per plug-in.
void LoadPreloadedPlugins(const EngineString* names, size_t count);
