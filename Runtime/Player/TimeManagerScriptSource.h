#pragma once

#include "Runtime/Mono/ScriptTimeSource.h"
#include "Runtime/Player/TimeManager.h"

// Scripts' Time class reads the manager of the moment: none (before the managers load) reads 0, writes nothing.
class TimeManagerScriptSource final : public ScriptTimeSource
{
public:
    double GetTime() const override { return Read(&TimeManager::GetTime); }
    double GetTimeSinceLevelLoad() const override { return Read(&TimeManager::GetTimeSinceLevelLoad); }
    float GetDeltaTime() const override { return Read(&TimeManager::GetDeltaTime); }
    float GetSmoothDeltaTime() const override { return Read(&TimeManager::GetSmoothDeltaTime); }
    double GetFixedTimeValue() const override { return Read(&TimeManager::GetFixedTimeValue); }
    float GetFixedDeltaTime() const override { return Read(&TimeManager::GetFixedDeltaTime); }
    double GetUnscaledTime() const override { return Read(&TimeManager::GetUnscaledTime); }
    double GetUnscaledDeltaTime() const override { return Read(&TimeManager::GetUnscaledDeltaTime); }
    float GetMaximumDeltaTime() const override { return Read(&TimeManager::GetMaximumDeltaTime); }
    float GetTimeScale() const override { return Read(&TimeManager::GetTimeScale); }
    int GetFrameCount() const override { return Read(&TimeManager::GetFrameCount); }
    int GetRenderedFrameCount() const override { return Read(&TimeManager::GetRenderedFrameCount); }
    double GetRealtimeSinceStartup() const override { return Read(&TimeManager::GetRealtimeSinceStartup); }
    int GetCaptureFramerate() const override { return Read(&TimeManager::GetCaptureFramerate); }
    void SetFixedDeltaTime(float value) override { Write(&TimeManager::SetFixedDeltaTime, value); }
    void SetMaximumDeltaTime(float value) override { Write(&TimeManager::SetMaximumDeltaTime, value); }
    void SetTimeScale(float value) override { Write(&TimeManager::SetTimeScale, value); }
    void SetCaptureFramerate(int value) override { Write(&TimeManager::SetCaptureFramerate, value); }

private:
    template <typename Value> static Value Read(Value (TimeManager::*getter)() const)
    {
        const TimeManager* time = GetTimeManagerObject();
        return time ? (time->*getter)() : Value();
    }
    template <typename Value> static void Write(void (TimeManager::*setter)(Value), Value value)
    {
        if (TimeManager* time = GetTimeManagerObject())
            (time->*setter)(value);
    }
};
