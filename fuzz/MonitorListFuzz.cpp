// The monitor list a run is given in ORBEL_MONITORS: any text is a list of at most eight checked rectangles or
// nothing.
#include "Platform/Win32/Display.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DisplayMonitorInfo monitors[kMaxDisplayMonitors];
    const int count = ParseMonitorList(text.c_str(), monitors, kMaxDisplayMonitors);
    if (count < -1 || count == 0 || count > kMaxDisplayMonitors)
        std::abort();
    for (int i = 0; i < count; ++i) {
        const DisplayMonitorInfo& monitor = monitors[i];
        if (monitor.width < 1 || monitor.width > 16384 || monitor.height < 1 || monitor.height > 16384 ||
            monitor.left < -65536 || monitor.left > 65536 || monitor.top < -65536 || monitor.top > 65536)
            std::abort();
    }
    return 0;
}
