#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>

// The display part of the window stand-in: one primary adapter with one monitor. The video memory and the
// display driver come from the graphics interface and the kernel's records of the cards.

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

// The adapter memory of the monitor in megabytes and where the figure came from: "DXGI" (the adapter whose
// output shows the monitor; below 512 MB dedicated, half the shared memory is added), "registry" (the kernel's
// record of the first of cards 0 to 7 that reports one) or "fallback" (64 MB).
float GetVideoMemoryMB(MonitorHandle monitor, const char** outSource);
// The memory figures in bytes of the adapter whose output shows the monitor; false when none does. The program
// installs one over the graphics interface; without one the step is skipped.
using DxgiAdapterMemoryQuery = bool (*)(MonitorHandle monitor, size_t& dedicatedVideo, size_t& dedicatedSystem,
                                        size_t& sharedSystem);
void SetDxgiAdapterMemoryQuery(DxgiAdapterMemoryQuery query);
// Megabytes of the first of cards 0 to 7 whose "device/mem_info_vram_total" is a non-zero number; 0 when none.
int GetRegistryVideoMemory();
// Tests: replaces the figure GetVideoMemoryMB reports, with its source name (kept, not copied); Reset returns
// to the machine's sources.
void SetDisplayVideoMemory(float megabytes, const char* source);
void ResetDisplayVideoMemory();

// Card 0's kernel driver name and, when its module reports a version of four numbers whose first two are not
// zero, the version as four 16-bit words (most significant first); false otherwise.
bool GetDisplayDriverInfo(EngineString& outName, uint64_t& outVersion);
// Tests: the folder standing for "/sys" (empty restores it).
void SetDisplaySysfsRoot(const EngineString& root);

// Monitors and display settings. The displays are SDL2's while its video runs, the ones a test scripted, or else
// (batch mode, no display) one 1024 x 768 monitor at 60 Hz and 32 bits.

constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr uint32_t DM_BITSPERPEL = 0x00040000;
constexpr uint32_t DM_PELSWIDTH = 0x00080000;
constexpr uint32_t DM_PELSHEIGHT = 0x00100000;
constexpr uint32_t DM_DISPLAYFREQUENCY = 0x00400000;
constexpr uint32_t CDS_TEST = 0x00000002;
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int32_t DISP_CHANGE_FAILED = -1;
constexpr int32_t DISP_CHANGE_BADMODE = -2;

// The fields of the display-settings record that the engine reads and writes.
struct DEVMODEA
{
    char dmDeviceName[32];
    uint16_t dmSize;
    uint32_t dmFields;
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFrequency;
};

// Mode number modeNumber of the named display (the primary one for a null or empty name), or its current settings
// for ENUM_CURRENT_SETTINGS; false past the last mode or for an unknown display.
bool EnumDisplaySettingsA(const char* deviceName, uint32_t modeNumber, DEVMODEA& mode);
// Only CDS_TEST is served: a mode that the display lists (width, height and bits; the frequency too when its field
// is set) is accepted. Nothing is ever switched: exclusive modes are not used here.
int32_t ChangeDisplaySettingsExA(const char* deviceName, const DEVMODEA* mode, uint32_t flags);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXCURSOR = 13; // the system cursor size: 32 x 32
constexpr int SM_CYCURSOR = 14;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
int GetSystemMetrics(int index);

// Device capabilities of the screen's device context (the only one the engine asks).
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetScreenDeviceCaps(int index);

// One monitor of the desktop, in virtual-screen coordinates.
struct DisplayMonitorInfo
{
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    char deviceName[32];
};
constexpr int kMaxDisplayMonitors = 8;
// The monitors in the system's order, at most kMaxDisplayMonitors; the number found.
int EnumDisplayMonitors(DisplayMonitorInfo* monitors, int capacity);

// The monitors a run is given in ORBEL_MONITORS instead of the video driver's (a headless driver has one): up to
// kMaxDisplayMonitors entries "left,top,width,height" apart by ';', sizes 1 to 16384, corners within +-65536. The
// number read into monitors, -1 for a text that does not hold such a list (nothing is used of it then).
int ParseMonitorList(const char* text, DisplayMonitorInfo* monitors, int capacity);

// Scripted displays (tests): each with its rectangle, its current mode and the modes it lists.
struct ScriptedDisplayMode
{
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate;
};
struct ScriptedDisplay
{
    int32_t left = 0;
    int32_t top = 0;
    ScriptedDisplayMode current = {1024, 768, 32, 60};
    const ScriptedDisplayMode* modes = nullptr;
    int modeCount = 0;
    float dpi = 96.0f;
};
// Replaces the displays until ClearScriptedDisplays; the arrays are copied.
void SetScriptedDisplays(const ScriptedDisplay* displays, int count);
void ClearScriptedDisplays();
// Decides the mode tests of ChangeDisplaySettingsExA instead of the mode list (tests); null restores the list.
using DisplayModeTestHook = int32_t (*)(const DEVMODEA& mode);
void SetDisplayModeTestHook(DisplayModeTestHook hook);
