#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// A playback time. Every playback state keeps the rate at 0: the time then counts in seconds only and the tick
// count stays 0.
struct PlaybackTime
{
    double time = 0.0;
    int64_t count = 0;
    uint32_t rate = 0;
};

enum FrameDataFlags : int32_t
{
    // The frame's prepare pass found a changed topology hash.
    kFrameDataTopologyChanged = 1,
};

// What every PrepareFrame and ProcessFrame of one playback is told about the frame.
struct FrameData
{
    // Reset by every bind, incremented by every time advance.
    int32_t updateId = 0;
    PlaybackTime currentTime;
    // The current time before the last advance.
    PlaybackTime previousTime;
    float timeScale = 0.0f;
    // Whether every node the last bind's prepare pass reached may be prepared off the main thread.
    uint8_t allNative = 1;
    int32_t flags = 0;
    // The player's data object handed to script ProcessFrame methods, null when none.
    MonoObject* userData = nullptr;
};
