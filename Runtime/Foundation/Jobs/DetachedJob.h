#pragma once

#include "Runtime/Foundation/Jobs/JobScheduler.h"

// A queued job nobody waits for on the scheduler: no dependency, its ticket dropped.
inline void ScheduleDetachedJob(JobScheduler& scheduler, JobFunction job, void* userData)
{
    JobTicket ticket;
    scheduler.ScheduleJob(ticket, job, userData, scheduler.GetNoDependency(), scheduler.GetNoDependencyValue(),
                          kJobQueued);
    ticket.Clear();
}
