#include "Runtime/Textures/ScreenReadPermission.h"

#include <atomic>

namespace {
// Downloads finish on the loading thread while scripts read the screen on the main thread.
std::atomic<bool> g_ScreenReadGranted{true};
} // namespace

bool ScreenReadPermission::IsGranted()
{
    return g_ScreenReadGranted.load(std::memory_order_acquire);
}

void ScreenReadPermission::Revoke()
{
    g_ScreenReadGranted.store(false, std::memory_order_release);
}

void ScreenReadPermission::Reset()
{
    g_ScreenReadGranted.store(true, std::memory_order_release);
}

const char* ScreenReadPermission::CheckReadScreen()
{
    return IsGranted() ? nullptr : kDeniedMessage;
}
