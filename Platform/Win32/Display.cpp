#include "Platform/Win32/Display.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

struct DisplayMonitorRecord
{
    int index;
};

namespace {
constexpr int kFallbackVideoMemoryMB = 64;
constexpr int kCardCount = 8;
constexpr size_t kSysfsTextLimit = 64;

DisplayMonitorRecord g_PrimaryMonitor = {0};

// One display as every call here sees it, whatever its source.
struct DisplayState
{
    int32_t left = 0;
    int32_t top = 0;
    ScriptedDisplayMode current = {1024, 768, 32, 60};
    std::vector<ScriptedDisplayMode> modes;
    float dpi = 96.0f;
};

bool g_Scripted = false;
std::vector<DisplayState> g_ScriptedDisplays;
DisplayModeTestHook g_ModeTestHook = nullptr;

constexpr float kDefaultDpi = 96.0f;

DisplayState DefaultDisplay()
{
    DisplayState display;
    display.modes.push_back(display.current);
    return display;
}

// What a pixel occupies, as the system reports a mode's depth: SDL2's 24-bit RGB888 is stored in 32.
int32_t BitsOfFormat(uint32_t format)
{
    return static_cast<int32_t>(SDL_BYTESPERPIXEL(format) * 8);
}

DisplayState ReadSDLDisplay(int index)
{
    DisplayState display;
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_GetDisplayBounds(index, &bounds);
    display.left = bounds.x;
    display.top = bounds.y;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(index, &desktop) == 0)
        display.current = {desktop.w, desktop.h, BitsOfFormat(desktop.format), desktop.refresh_rate};
    else
        display.current = {bounds.w, bounds.h, 32, 0};
    const int count = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < count; ++i) {
        // Headless drivers list an empty mode; the desktop mode stands for it below.
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(index, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            display.modes.push_back({mode.w, mode.h, BitsOfFormat(mode.format), mode.refresh_rate});
    }
    if (display.modes.empty())
        display.modes.push_back(display.current);
    float dpi = 0.0f;
    display.dpi = SDL_GetDisplayDPI(index, nullptr, &dpi, nullptr) == 0 && dpi > 0.0f ? dpi : kDefaultDpi;
    return display;
}

// The monitors ORBEL_MONITORS names, read once; empty when it is unset or unreadable (reported once).
const std::vector<DisplayState>& EnvironmentDisplays()
{
    static const std::vector<DisplayState> displays = [] {
        std::vector<DisplayState> found;
        const char* text = std::getenv("ORBEL_MONITORS");
        if (!text)
            return found;
        DisplayMonitorInfo monitors[kMaxDisplayMonitors];
        const int count = ParseMonitorList(text, monitors, kMaxDisplayMonitors);
        if (count <= 0) {
            PrintToLog("ORBEL_MONITORS is not a list of left,top,width,height; the video driver's monitors count\n");
            return found;
        }
        for (int i = 0; i < count; ++i) {
            DisplayState display;
            display.left = monitors[i].left;
            display.top = monitors[i].top;
            display.current = {monitors[i].width, monitors[i].height, 32, 60};
            display.modes.push_back(display.current);
            found.push_back(display);
        }
        return found;
    }();
    return displays;
}

// Scripted displays first, then the environment's, then SDL2's while its video runs, else the one default monitor.
std::vector<DisplayState> CurrentDisplays()
{
    if (g_Scripted)
        return g_ScriptedDisplays;
    if (!EnvironmentDisplays().empty())
        return EnvironmentDisplays();
    std::vector<DisplayState> displays;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        const int count = std::min(SDL_GetNumVideoDisplays(), kMaxDisplayMonitors);
        for (int i = 0; i < count; ++i)
            displays.push_back(ReadSDLDisplay(i));
    }
    if (displays.empty())
        displays.push_back(DefaultDisplay());
    return displays;
}

void WriteDeviceName(char (&name)[32], int index)
{
    std::snprintf(name, sizeof(name), "\\\\.\\DISPLAY%d", index + 1);
}

// The display a device name names: the first for a null or empty one, -1 when none has it.
int FindDisplay(const std::vector<DisplayState>& displays, const char* deviceName)
{
    if (!deviceName || deviceName[0] == '\0')
        return displays.empty() ? -1 : 0;
    for (int i = 0; i < static_cast<int>(displays.size()); ++i) {
        char name[32];
        WriteDeviceName(name, i);
        if (std::strcmp(name, deviceName) == 0)
            return i;
    }
    return -1;
}

void FillSettings(DEVMODEA& settings, const ScriptedDisplayMode& mode, int displayIndex)
{
    std::memset(&settings, 0, sizeof(settings));
    WriteDeviceName(settings.dmDeviceName, displayIndex);
    settings.dmSize = sizeof(DEVMODEA);
    settings.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    settings.dmBitsPerPel = static_cast<uint32_t>(mode.bitsPerPixel);
    settings.dmPelsWidth = static_cast<uint32_t>(mode.width);
    settings.dmPelsHeight = static_cast<uint32_t>(mode.height);
    settings.dmDisplayFrequency = static_cast<uint32_t>(mode.refreshRate);
}

struct VirtualScreen
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

VirtualScreen GetVirtualScreen(const std::vector<DisplayState>& displays)
{
    if (displays.empty())
        return VirtualScreen();
    int32_t left = displays[0].left;
    int32_t top = displays[0].top;
    int32_t right = left + displays[0].current.width;
    int32_t bottom = top + displays[0].current.height;
    for (const DisplayState& display : displays) {
        left = std::min(left, display.left);
        top = std::min(top, display.top);
        right = std::max(right, display.left + display.current.width);
        bottom = std::max(bottom, display.top + display.current.height);
    }
    return VirtualScreen{left, top, right - left, bottom - top};
}
bool g_VideoMemoryOverride = false;
float g_VideoMemoryMB = 0.0f;
const char* g_VideoMemorySource = "fallback";
DxgiAdapterMemoryQuery g_DxgiAdapterMemoryQuery = nullptr;
EngineString g_SysfsRoot;

EngineString SysfsRoot()
{
    return g_SysfsRoot.empty() ? EngineString("/sys") : g_SysfsRoot;
}

// A short kernel record; anything longer than kSysfsTextLimit is refused.
bool ReadSysfsText(const EngineString& path, EngineString& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char bytes[kSysfsTextLimit + 1];
    const size_t size = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    if (size == 0 || size > kSysfsTextLimit)
        return false;
    text.assign(bytes, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return true;
}

bool ParseDecimal(const EngineString& text, uint64_t& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// "a.b.c.d", each part a number below 65536.
bool ParseFourPartVersion(const EngineString& text, uint16_t (&words)[4])
{
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t end = part == 3 ? text.size() : text.find('.', start);
        uint64_t value = 0;
        if (end == EngineString::npos || !ParseDecimal(text.substr(start, end - start), value) || value > 0xFFFF)
            return false;
        words[part] = static_cast<uint16_t>(value);
        start = end + 1;
    }
    return true;
}

int DxgiVideoMemoryMB(MonitorHandle monitor)
{
    size_t dedicatedVideo = 0, dedicatedSystem = 0, shared = 0;
    if (!monitor || !g_DxgiAdapterMemoryQuery ||
        !g_DxgiAdapterMemoryQuery(monitor, dedicatedVideo, dedicatedSystem, shared))
        return 0;
    uint64_t megabytes = dedicatedVideo >> 20;
    if (megabytes != 0 && megabytes < 512)
        megabytes += shared >> 21;
    if (megabytes == 0)
        megabytes = dedicatedSystem >> 20;
    if (megabytes == 0)
        megabytes = shared >> 20;
    return static_cast<int>(std::min<uint64_t>(megabytes, INT32_MAX));
}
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
    const char* source = "fallback";
    int megabytes = kFallbackVideoMemoryMB;
    if (g_VideoMemoryOverride) {
        megabytes = static_cast<int>(g_VideoMemoryMB);
        source = g_VideoMemorySource;
    } else if (const int dxgi = DxgiVideoMemoryMB(monitor)) {
        megabytes = dxgi;
        source = "DXGI";
    } else if (const int registry = GetRegistryVideoMemory()) {
        megabytes = registry;
        source = "registry";
    }
    if (outSource)
        *outSource = source;
    return g_VideoMemoryOverride ? g_VideoMemoryMB : static_cast<float>(megabytes);
}

void SetDxgiAdapterMemoryQuery(DxgiAdapterMemoryQuery query)
{
    g_DxgiAdapterMemoryQuery = query;
}

int GetRegistryVideoMemory()
{
    for (int card = 0; card < kCardCount; ++card) {
        char path[64];
        std::snprintf(path, sizeof(path), "/class/drm/card%d/device/mem_info_vram_total", card);
        EngineString text;
        uint64_t bytes = 0;
        if (ReadSysfsText(SysfsRoot() + path, text) && ParseDecimal(text, bytes) && (bytes >> 20) != 0)
            return static_cast<int>(std::min<uint64_t>(bytes >> 20, INT32_MAX));
    }
    return 0;
}

void SetDisplayVideoMemory(float megabytes, const char* source)
{
    g_VideoMemoryOverride = true;
    g_VideoMemoryMB = megabytes;
    g_VideoMemorySource = source ? source : "fallback";
}

void ResetDisplayVideoMemory()
{
    g_VideoMemoryOverride = false;
}

bool GetDisplayDriverInfo(EngineString& outName, uint64_t& outVersion)
{
    char target[PATH_MAX];
    const EngineString link = SysfsRoot() + "/class/drm/card0/device/driver";
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = 0;
    const char* slash = std::strrchr(target, '/');
    const EngineString name(slash ? slash + 1 : target);
    if (name.empty() || name == "." || name == "..")
        return false;
    EngineString version;
    uint16_t words[4];
    if (!ReadSysfsText(SysfsRoot() + "/module/" + name + "/version", version) ||
        !ParseFourPartVersion(version, words) || words[0] == 0 || words[1] == 0)
        return false;
    outName = name;
    outVersion = (uint64_t(words[0]) << 48) | (uint64_t(words[1]) << 32) | (uint64_t(words[2]) << 16) | words[3];
    return true;
}

void SetDisplaySysfsRoot(const EngineString& root)
{
    g_SysfsRoot = root;
}

bool EnumDisplaySettingsA(const char* deviceName, uint32_t modeNumber, DEVMODEA& mode)
{
    const std::vector<DisplayState> displays = CurrentDisplays();
    const int index = FindDisplay(displays, deviceName);
    if (index < 0)
        return false;
    const DisplayState& display = displays[static_cast<size_t>(index)];
    if (modeNumber == ENUM_CURRENT_SETTINGS) {
        FillSettings(mode, display.current, index);
        return true;
    }
    if (modeNumber >= display.modes.size())
        return false;
    FillSettings(mode, display.modes[modeNumber], index);
    return true;
}

int32_t ChangeDisplaySettingsExA(const char* deviceName, const DEVMODEA* mode, uint32_t flags)
{
    if (!mode || (flags & CDS_TEST) == 0)
        return DISP_CHANGE_FAILED;
    if (g_ModeTestHook)
        return g_ModeTestHook(*mode);
    const std::vector<DisplayState> displays = CurrentDisplays();
    const int index = FindDisplay(displays, deviceName);
    if (index < 0)
        return DISP_CHANGE_BADMODE;
    for (const ScriptedDisplayMode& listed : displays[static_cast<size_t>(index)].modes) {
        const bool sameSize = static_cast<uint32_t>(listed.width) == mode->dmPelsWidth &&
                              static_cast<uint32_t>(listed.height) == mode->dmPelsHeight;
        const bool sameBits =
            (mode->dmFields & DM_BITSPERPEL) == 0 || static_cast<uint32_t>(listed.bitsPerPixel) == mode->dmBitsPerPel;
        const bool sameRate = (mode->dmFields & DM_DISPLAYFREQUENCY) == 0 ||
                              static_cast<uint32_t>(listed.refreshRate) == mode->dmDisplayFrequency;
        if (sameSize && sameBits && sameRate)
            return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_BADMODE;
}

constexpr int kSystemCursorSize = 32;

int GetSystemMetrics(int index)
{
    const std::vector<DisplayState> displays = CurrentDisplays();
    const VirtualScreen screen = GetVirtualScreen(displays);
    const ScriptedDisplayMode primary = displays.empty() ? ScriptedDisplayMode{0, 0, 0, 0} : displays[0].current;
    switch (index) {
    case SM_CXSCREEN:
        return primary.width;
    case SM_CYSCREEN:
        return primary.height;
    case SM_XVIRTUALSCREEN:
        return screen.left;
    case SM_YVIRTUALSCREEN:
        return screen.top;
    case SM_CXVIRTUALSCREEN:
        return screen.width;
    case SM_CYVIRTUALSCREEN:
        return screen.height;
    case SM_CMONITORS:
        return static_cast<int>(displays.size());
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return kSystemCursorSize;
    default:
        return 0;
    }
}

int GetScreenDeviceCaps(int index)
{
    const std::vector<DisplayState> displays = CurrentDisplays();
    if (displays.empty())
        return 0;
    const DisplayState& primary = displays[0];
    switch (index) {
    case HORZRES:
        return primary.current.width;
    case VERTRES:
        return primary.current.height;
    case BITSPIXEL:
        return primary.current.bitsPerPixel;
    case PLANES:
        return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return static_cast<int>(primary.dpi + 0.5f);
    default:
        return 0;
    }
}

int EnumDisplayMonitors(DisplayMonitorInfo* monitors, int capacity)
{
    const std::vector<DisplayState> displays = CurrentDisplays();
    const int count = std::min({static_cast<int>(displays.size()), capacity, kMaxDisplayMonitors});
    for (int i = 0; i < count; ++i) {
        const DisplayState& display = displays[static_cast<size_t>(i)];
        DisplayMonitorInfo& monitor = monitors[i];
        std::memset(&monitor, 0, sizeof(monitor));
        monitor.left = display.left;
        monitor.top = display.top;
        monitor.width = display.current.width;
        monitor.height = display.current.height;
        WriteDeviceName(monitor.deviceName, i);
    }
    return count;
}

void SetScriptedDisplays(const ScriptedDisplay* displays, int count)
{
    g_Scripted = true;
    g_ScriptedDisplays.clear();
    for (int i = 0; i < count; ++i) {
        DisplayState state;
        state.left = displays[i].left;
        state.top = displays[i].top;
        state.current = displays[i].current;
        state.dpi = displays[i].dpi;
        if (displays[i].modes)
            state.modes.assign(displays[i].modes, displays[i].modes + std::max(displays[i].modeCount, 0));
        g_ScriptedDisplays.push_back(state);
    }
}

void ClearScriptedDisplays()
{
    g_Scripted = false;
    g_ScriptedDisplays.clear();
    g_ScriptedDisplays.shrink_to_fit();
}

void SetDisplayModeTestHook(DisplayModeTestHook hook)
{
    g_ModeTestHook = hook;
}

namespace {
constexpr long kMaxMonitorSize = 16384;
constexpr long kMaxMonitorCorner = 65536;

// One decimal number of the list, within [low, high]; text moves past it.
bool ReadBoundedNumber(const char*& text, long low, long high, long& value)
{
    if (*text != '-' && (*text < '0' || *text > '9'))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || value < low || value > high)
        return false;
    text = end;
    return true;
}
} // namespace

int ParseMonitorList(const char* text, DisplayMonitorInfo* monitors, int capacity)
{
    if (!text || !monitors || capacity <= 0)
        return -1;
    int count = 0;
    while (true) {
        if (count == std::min(capacity, kMaxDisplayMonitors))
            return -1;
        long values[4] = {};
        for (int i = 0; i < 4; ++i) {
            const bool size = i >= 2;
            if ((i > 0 && *text++ != ',') || !ReadBoundedNumber(text, size ? 1 : -kMaxMonitorCorner,
                                                                size ? kMaxMonitorSize : kMaxMonitorCorner, values[i]))
                return -1;
        }
        DisplayMonitorInfo& monitor = monitors[count];
        std::memset(&monitor, 0, sizeof(monitor));
        monitor.left = static_cast<int32_t>(values[0]);
        monitor.top = static_cast<int32_t>(values[1]);
        monitor.width = static_cast<int32_t>(values[2]);
        monitor.height = static_cast<int32_t>(values[3]);
        WriteDeviceName(monitor.deviceName, count);
        ++count;
        if (*text == '\0')
            return count;
        if (*text++ != ';')
            return -1;
    }
}
