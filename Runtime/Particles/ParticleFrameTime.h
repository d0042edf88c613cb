#pragma once

#include "Runtime/Player/TimeManager.h"

// The time manager's values the particle update reads: without one no time passes and the fixed step is the
// default.
struct ParticleFrameTime
{
    float deltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float unscaledDeltaTime = 0.0f;

    static ParticleFrameTime Current()
    {
        ParticleFrameTime times;
        if (const TimeManager* time = GetTimeManagerObject()) {
            times.deltaTime = time->GetDeltaTime();
            times.fixedDeltaTime = time->GetFixedDeltaTime();
            times.unscaledDeltaTime = static_cast<float>(time->GetUnscaledDeltaTime());
        }
        return times;
    }
};
