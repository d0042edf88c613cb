#pragma once

#include "Runtime/Foundation/Jobs/JobScheduler.h"

// The global job system as the player starts it (one worker fewer than the processors it may run on, unless a count
// is given) for one benchmark run, or none when not asked for.
class PlayerJobSystemScope
{
public:
    explicit PlayerJobSystemScope(bool start, int workerCount = -1) : m_Started(start)
    {
        if (m_Started)
            CreateJobSystem(workerCount);
    }
    ~PlayerJobSystemScope()
    {
        if (m_Started)
            DestroyJobSystem();
    }
    PlayerJobSystemScope(const PlayerJobSystemScope&) = delete;
    PlayerJobSystemScope& operator=(const PlayerJobSystemScope&) = delete;

private:
    bool m_Started;
};
