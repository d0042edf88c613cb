#pragma once

#include "Platform/AudioKit/AudioKit.h"

// The 27 fixed reverb presets that reverb zones and reverb filters select by number; 27 means user settings.
constexpr int kReverbPresetCount = 27;
constexpr int kReverbPresetUser = 27;

// Only 0 to 26 select a preset: any other number, negative ones too, means user settings.
inline bool IsReverbPreset(int preset)
{
    return preset >= 0 && preset < kReverbPresetCount;
}

// The preset's properties; preset must be 0 to 26.
const AudioKit::ReverbProperties& GetReverbPresetProperties(int preset);
