#include "Platform/Win32/Display.h"

#include <cstring>

struct DisplayMonitorRecord
{
    int index;
};

namespace {
constexpr float kDefaultVideoMemoryMB = 512.0f;
constexpr const char* kDefaultVideoMemorySource = "fallback";

DisplayMonitorRecord g_PrimaryMonitor = {0};
float g_VideoMemoryMB = kDefaultVideoMemoryMB;
const char* g_VideoMemorySource = kDefaultVideoMemorySource;
} // namespace

bool EnumDisplayDevicesA(uint32_t adapterIndex, DisplayDeviceRecord& device)
{
    if (adapterIndex != 0)
        return false;
    std::memset(&device, 0, sizeof(device));
    std::strncpy(device.deviceName, "\\\\.\\DISPLAY1", sizeof(device.deviceName) - 1);
    std::strncpy(device.deviceString, "Orbel Display Adapter", sizeof(device.deviceString) - 1);
    device.stateFlags = DISPLAY_DEVICE_PRIMARY_DEVICE;
    return true;
}

MonitorHandle GetPrimaryMonitor()
{
    return &g_PrimaryMonitor;
}

float GetVideoMemoryMB(MonitorHandle monitor, const char** outSource)
{
    if (outSource)
        *outSource = monitor ? g_VideoMemorySource : kDefaultVideoMemorySource;
    return monitor ? g_VideoMemoryMB : 0.0f;
}

void SetDisplayVideoMemory(float megabytes, const char* source)
{
    g_VideoMemoryMB = megabytes;
    g_VideoMemorySource = source ? source : kDefaultVideoMemorySource;
}

void ResetDisplayVideoMemory()
{
    SetDisplayVideoMemory(kDefaultVideoMemoryMB, kDefaultVideoMemorySource);
}

bool GetDisplayDriverInfo(EngineString&, uint64_t&)
{
    return false;
}
