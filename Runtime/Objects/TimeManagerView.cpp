#include "Runtime/Objects/TimeManagerView.h"

namespace {
class ZeroTimeManagerView : public TimeManagerView
{
public:
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int GetFrameCount() const override { return 0; }
};

const ZeroTimeManagerView g_ZeroView;
const TimeManagerView* g_View = &g_ZeroView;
} // namespace

const TimeManagerView& GetTimeManager()
{
    return *g_View;
}

void SetTimeManagerView(const TimeManagerView* view)
{
    g_View = view ? view : &g_ZeroView;
}
