#pragma once

// Colour spaces as the graphics device reports them.
enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// What the active colour space is read from. The graphics device layer fills it once the player settings
// and its capabilities exist; until then there are no settings and no linear support.
struct ColorSpaceSources
{
    // The player settings' colour space, or -1 while no player settings exist. Null counts as no settings.
    int (*getSettingsColorSpace)() = nullptr;
    // Whether the graphics capabilities report linear colour space support. Null counts as no support.
    bool (*supportsLinearColorSpace)() = nullptr;
};

// Also forgets the cached value.
void SetColorSpaceSources(const ColorSpaceSources& sources);

// Reads the active colour space (the settings' one when linear is supported, else gamma) and caches it.
// Without player settings returns -1 and leaves the cache unchanged.
int GetActiveColorSpace();

// The value last cached by GetActiveColorSpace; -1 before the first successful read since the sources were set.
int GetCachedActiveColorSpace();
