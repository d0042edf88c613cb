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

// The lifecycle the event handler and the event dispatcher share, as a base so that each names it as its own:
// Initialize leaves them stopped, Start runs them, Pause and Stop hold them, the owner's uninitialisation takes them
// back to not initialized.
struct CloudServiceLifecycle
{
    enum State : int32_t
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };
};

// The two clocks of the cloud services: calendar seconds since 1970 (block IDs) and seconds since start-up (the
// flush timer). Tests install their own; null restores the system's. Read from the job worker and the main thread.
using CloudCalendarClock = uint64_t (*)();
using CloudStartupClock = double (*)();
void SetCloudClocksForTests(CloudCalendarClock calendar, CloudStartupClock startup);
uint64_t GetCloudCalendarSeconds();
double GetCloudTimeSinceStartup();
