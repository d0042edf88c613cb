#pragma once

// What the engine asks of the particles module through GetParticlesModuleInterface: before rendering, and before a
// camera renders on request, no particle update or geometry job may still be writing.
class ParticlesModuleInterface
{
public:
    virtual ~ParticlesModuleInterface() = default;
    // Waits for the system update jobs and the geometry jobs.
    virtual void SyncJobs() = 0;
};
