#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class ParticleSystem;

// The systems that need updating. Each listed system keeps its position in `managerIndex`; removal moves the last
// entry into the freed place. Main thread only.
class ParticleSystemManager
{
public:
    static constexpr size_t kInitialCapacity = 32;

    ParticleSystemManager();

    // Class 198's start-up makes the one instance and its clean-up frees it.
    static void Initialize();
    static void Cleanup();

    void Add(ParticleSystem& system);
    void Remove(ParticleSystem& system);
    const dynamic_array<ParticleSystem*>& GetActiveSystems() const { return activeSystems; }

    // Waits for the system update jobs and, when asked, the geometry jobs; nothing runs as jobs yet.
    void SyncJobs(bool waitForGeometry);

    dynamic_array<ParticleSystem*> activeSystems;
};

// Null before class 198 is initialised and after its clean-up.
ParticleSystemManager* GetParticleSystemManager();
