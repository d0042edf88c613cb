#pragma once

// What the scripts' Time class reads and writes: the game's time manager, which lies above scripting and installs
// itself with SetScriptTimeSource. Without a source every value reads 0 and writes are dropped. Main thread only.
class ScriptTimeSource
{
public:
    virtual ~ScriptTimeSource() = default;
    virtual double GetTime() const = 0;
    virtual double GetTimeSinceLevelLoad() const = 0;
    virtual float GetDeltaTime() const = 0;
    virtual float GetSmoothDeltaTime() const = 0;
    virtual double GetFixedTimeValue() const = 0;
    virtual float GetFixedDeltaTime() const = 0;
    virtual double GetUnscaledTime() const = 0;
    virtual double GetUnscaledDeltaTime() const = 0;
    virtual float GetMaximumDeltaTime() const = 0;
    virtual float GetTimeScale() const = 0;
    virtual int GetFrameCount() const = 0;
    virtual int GetRenderedFrameCount() const = 0;
    virtual double GetRealtimeSinceStartup() const = 0;
    virtual int GetCaptureFramerate() const = 0;
    // The limits are the source's: a scale outside 0 to 100 is logged and dropped, the fixed step clamped.
    virtual void SetFixedDeltaTime(float value) = 0;
    virtual void SetMaximumDeltaTime(float value) = 0;
    virtual void SetTimeScale(float value) = 0;
    virtual void SetCaptureFramerate(int value) = 0;
};

void SetScriptTimeSource(ScriptTimeSource* source);
ScriptTimeSource* GetScriptTimeSource();
