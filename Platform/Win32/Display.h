#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// The display part of the window stand-in: one primary adapter with one monitor. Nothing here asks the machine;
// the video-memory figure is configurable so that tests and the device's capabilities see a known value.

constexpr uint32_t DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;

struct DisplayDeviceRecord
{
    char deviceName[32];
    char deviceString[128];
    uint32_t stateFlags;
    char deviceID[128]; // "PCI\VEN_xxxx&DEV_xxxx..." on real hardware; empty here
};

// False when there is no adapter with that index.
bool EnumDisplayDevicesA(uint32_t adapterIndex, DisplayDeviceRecord& device);

struct DisplayMonitorRecord;
typedef DisplayMonitorRecord* MonitorHandle;

// The monitor that shows the desktop window.
MonitorHandle GetPrimaryMonitor();

// The adapter memory of the monitor in megabytes and where the figure came from ("DXGI", "registry" or
// "fallback"); 0 and "fallback" for a null monitor.
float GetVideoMemoryMB(MonitorHandle monitor, const char** outSource);
// Replaces the figure that GetVideoMemoryMB reports, with its source name (kept, not copied).
void SetDisplayVideoMemory(float megabytes, const char* source);
void ResetDisplayVideoMemory();

// The display driver file of the primary adapter and its 64-bit file version; false when unknown, which it
// always is here.
bool GetDisplayDriverInfo(EngineString& outName, uint64_t& outVersion);
