#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"

// The kit's sound types the player names by file extension.
enum AudioType : int
{
    kAudioTypeUnknown = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOGGVORBIS = 14,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};

// The type of a file extension (exact and case-sensitive, without the dot); 0 when unknown.
int GetAudioTypeFromExtension(const char* extension);

// Keeps value within [low, high]; a NaN fails both tests and ends at the low bound.
template <typename T> void KeepWithin(T& value, T low, T high)
{
    if (!(value >= low))
        value = low;
    else if (value > high)
        value = high;
}

template <typename T> T Clamped(T value, T low, T high)
{
    KeepWithin(value, low, high);
    return value;
}

// A copy of the curve (keys and infinity modes) whose time axis is scaled so that its last key falls at 1: key
// times multiplied, slopes divided. A curve whose last key lies at or before time 0 cannot be; false then.
bool RescaleToUnitTime(const AnimationCurve<float>& curve, AnimationCurve<float>& scaled);
