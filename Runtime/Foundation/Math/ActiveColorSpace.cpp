#include "Runtime/Foundation/Math/ActiveColorSpace.h"

#include <atomic>

namespace {
// Texture code on loading and worker threads reads the cache while the main thread may refresh it.
std::atomic<int> g_CachedColorSpace{kUninitializedColorSpace};
std::atomic<int (*)()> g_GetSettingsColorSpace{nullptr};
std::atomic<bool (*)()> g_SupportsLinearColorSpace{nullptr};
} // namespace

void SetColorSpaceSources(const ColorSpaceSources& sources)
{
    g_GetSettingsColorSpace.store(sources.getSettingsColorSpace);
    g_SupportsLinearColorSpace.store(sources.supportsLinearColorSpace);
    // A value read from the sources that go no longer holds.
    g_CachedColorSpace.store(kUninitializedColorSpace);
}

int GetActiveColorSpace()
{
    int (*getSettingsColorSpace)() = g_GetSettingsColorSpace.load();
    int settingsColorSpace = getSettingsColorSpace ? getSettingsColorSpace() : kUninitializedColorSpace;
    if (settingsColorSpace == kUninitializedColorSpace)
        return kUninitializedColorSpace;

    bool (*supportsLinear)() = g_SupportsLinearColorSpace.load();
    int active = supportsLinear && supportsLinear() ? settingsColorSpace : kGammaColorSpace;
    g_CachedColorSpace.store(active);
    return active;
}

int GetCachedActiveColorSpace()
{
    return g_CachedColorSpace.load();
}
