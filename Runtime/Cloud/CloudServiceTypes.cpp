#include "Runtime/Cloud/CloudServiceTypes.h"

#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"

#include <atomic>
#include <ctime>

namespace {
const char* const kCloudServiceTypeNames[kCloudServiceTypeCount] = {"UnknownType", "Analytics", "EditorAnalytics"};

std::atomic<CloudCalendarClock> g_CalendarClock{nullptr};
std::atomic<CloudStartupClock> g_StartupClock{nullptr};
} // namespace

const char* GetCloudServiceTypeName(CloudServiceType type)
{
    return type >= 0 && type < kCloudServiceTypeCount ? kCloudServiceTypeNames[type] : kCloudServiceTypeNames[0];
}

void SetCloudClocksForTests(CloudCalendarClock calendar, CloudStartupClock startup)
{
    g_CalendarClock.store(calendar, std::memory_order_release);
    g_StartupClock.store(startup, std::memory_order_release);
}

uint64_t GetCloudCalendarSeconds()
{
    if (CloudCalendarClock clock = g_CalendarClock.load(std::memory_order_acquire))
        return clock();
    return static_cast<uint64_t>(std::time(nullptr));
}

double GetCloudTimeSinceStartup()
{
    if (CloudStartupClock clock = g_StartupClock.load(std::memory_order_acquire))
        return clock();
    return GetTimeSinceStartup();
}
