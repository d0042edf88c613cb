#pragma once

#include "Runtime/Objects/TimeManagerView.h"

// A time view whose values the test sets (install it with SetTimeManagerView).
class TestClock : public TimeManagerView
{
public:
    double GetFixedTime() const override { return fixedTime; }
    double GetFrameTime() const override { return frameTime; }
    double GetCurTime() const override { return curTime; }
    int GetFrameCount() const override { return frameCount; }

    void SetAll(double time) { fixedTime = frameTime = curTime = time; }

    double fixedTime = 0.0;
    double frameTime = 0.0;
    double curTime = 0.0;
    int frameCount = 0;
};
