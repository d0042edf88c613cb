#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>

// The process-wide map from texture ID to the back-end's texture object: created when the device is
// initialised and destroyed with it. Values are pointer-sized. IDs -1 and -2 mark empty and deleted buckets, so
// they are never stored: updating them does nothing and finding them gives null.
class TextureIdMap
{
public:
    static void Initialize();
    static void Uninitialize();
    static bool IsInitialized();

    // Insert or assign.
    static void Update(TextureID id, void* texture);
    // The texture stored under the ID, or null (also while the map does not exist).
    static void* Find(TextureID id);
    // Nothing when the ID is absent.
    static void Remove(TextureID id);
    static size_t Count();
};
