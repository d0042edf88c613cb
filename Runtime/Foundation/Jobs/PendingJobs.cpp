#include "Runtime/Foundation/Jobs/PendingJobs.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"

bool ExecutePendingJob()
{
    return RunOneReadyJob();
}
