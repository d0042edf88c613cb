#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// The cloud service kinds scripts ask for; only Analytics and EditorAnalytics have handlers.
enum CloudServiceType : int32_t
{
    kCloudServiceUnknownType = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditorAnalytics = 2,
    kCloudServiceTypeCount = 3,
};

// "UnknownType", "Analytics" or "EditorAnalytics"; values outside the enumeration give "UnknownType".
const char* GetCloudServiceTypeName(CloudServiceType type);

// The two clocks of the cloud services: calendar seconds since 1970 (block IDs) and seconds since start-up (the
// flush timer). Tests install their own; null restores the system's. Read from the job worker and the main thread.
using CloudCalendarClock = uint64_t (*)();
using CloudStartupClock = double (*)();
void SetCloudClocksForTests(CloudCalendarClock calendar, CloudStartupClock startup);
uint64_t GetCloudCalendarSeconds();
double GetCloudTimeSinceStartup();
