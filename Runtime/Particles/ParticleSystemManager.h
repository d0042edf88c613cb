#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"

#include <cstdint>

class Camera;
class ParticleSystem;
class RenderNodeSource;

// The systems that need updating, and the frame's update jobs. Each listed system keeps its position in
// `managerIndex`; removal moves the last entry into the freed place. Main thread only.
class ParticleSystemManager
{
public:
    static constexpr size_t kInitialCapacity = 32;
    // Lists up to this long start their heaviest systems first.
    static constexpr size_t kMaxSortedJobs = 64;

    ParticleSystemManager();

    // Class 198's start-up makes the one instance and hooks the frame; its clean-up unhooks and frees it.
    static void Initialize();
    static void Cleanup();

    void Add(ParticleSystem& system);
    void Remove(ParticleSystem& system);
    const dynamic_array<ParticleSystem*>& GetActiveSystems() const { return activeSystems; }

    // Early in the late update: prepares every listed system and starts its update job. Systems whose collision
    // module queries the physics scene are waited for at once; the others run alongside the late behaviours.
    void UpdateAll();
    // Before rendering: waits for the jobs, finishes every system, sends collision messages and drops finished
    // systems.
    void FinishFrame();
    // Waits for the update jobs and finishes the systems; with waitForGeometry also for the geometry jobs.
    // Every main-thread change of a system passes here first.
    void SyncJobs(bool waitForGeometry);
    // Per camera, before its particle renderers are drawn: one geometry job per renderer that needs this view's
    // quads, queued to the device's dynamic geometry buffer, and each renderer's draw record.
    void PrepareRendering(RenderNodeSource* const* nodes, int count, const Camera& camera);
    // The render loop's form of it (nodes, count, camera).
    static void PrepareRenderingCallback(void* nodes, int count, void* camera);
    // The collision ray budget of each listed system for this frame.
    void DistributeRayBudget();

    dynamic_array<ParticleSystem*> activeSystems;
    JobTicket collidingJobs;
    JobTicket updateJobs;
    // Device fence of the last scheduled geometry jobs; 0 when none.
    uint32_t geometryFence = 0;
    bool jobsPending = false;
};

// Null before class 198 is initialised and after its clean-up.
ParticleSystemManager* GetParticleSystemManager();
