#pragma once

// The recording device as the drawing fuzz programs use it: made once, current, and quiet (nothing kept of the
// calls, so long runs do not grow).
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

inline RecordingGfxDevice& QuietRecordingDeviceOnce()
{
    static RecordingGfxDevice* device = [] {
        InitializeFastPropertyNames();
        auto* made = new RecordingGfxDevice;
        made->logCalls = false;
        SetGfxDevice(made);
        return made;
    }();
    return *device;
}
