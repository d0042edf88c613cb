#pragma once

// What the object model reads of the time manager: the fixed-step time (the time of the current or last fixed
// step), the frame time (the time of the current frame), the current time (the fixed-step time during a fixed
// step, the frame time otherwise) and the frame count. The player's time manager installs itself with
// SetTimeManagerView; until then every value reads 0.
class TimeManagerView
{
public:
    virtual ~TimeManagerView() = default;
    virtual double GetFixedTime() const = 0;
    virtual double GetFrameTime() const = 0;
    virtual double GetCurTime() const = 0;
    virtual int GetFrameCount() const = 0;
};

const TimeManagerView& GetTimeManager();
// Null goes back to the zero answers.
void SetTimeManagerView(const TimeManagerView* view);
