#pragma once

#include "Runtime/Culling/CullingGroup.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"

#include <atomic>
#include <cstdint>

// Delivers one pass of a group's events; the default calls the managed static "SendEvents" of CullingGroup with the
// group's managed object. Tests put a recorder here.
using CullingGroupEventSender = void (*)(CullingGroup& group, const CullingGroupEvent* events, int count);
void SendManagedCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int count);

// Spheres per culling-group job, at least.
constexpr int kMinimumSpheresPerCullingGroupJob = 256;

// Every culling group made, and the list of the enabled ones, which every camera's culling processes on jobs.
// Main thread only, except FinalizeCullingGroupFromAnyThread.
class CullingGroupRegistry
{
public:
    CullingGroupRegistry();
    // Frees the groups that were never destroyed (a script that never disposed its group).
    ~CullingGroupRegistry();
    CullingGroupRegistry(const CullingGroupRegistry&) = delete;
    CullingGroupRegistry& operator=(const CullingGroupRegistry&) = delete;

    // A new enabled group (label "Culling"); null when out of memory.
    CullingGroup* CreateGroup();
    // Disables and frees the group. While events are being sent the memory waits until they are.
    void DestroyGroup(CullingGroup* group);
    // DestroyGroup for a group this registry still holds; anything else (a group already freed) is left alone.
    bool DestroyGroupIfLive(CullingGroup* group);

    // Whether the group is one this registry made and still holds; the pointer is only compared.
    bool IsLive(const CullingGroup* group) const;
    bool IsEnabled(const CullingGroup& group) const { return group.m_RegistryIndex != -1; }
    void SetEnabled(CullingGroup& group, bool enabled);

    // One camera's pass (after the dependency, the camera's occlusion queries): bands for every enabled group,
    // visibility for those whose target is the camera, then those groups' events. True when any event record was
    // delivered: scripts ran and may have changed the scene.
    bool CullForCamera(const CameraCullingInput& input, int cameraInstanceID, const CameraCullingOutput& output,
                       const JobTicket& dependency);

    // Null restores the managed sender.
    void SetEventSender(CullingGroupEventSender sender);

    int GetEnabledCount() const { return static_cast<int>(m_Enabled.size()); }
    CullingGroup* GetEnabled(int index) const { return m_Enabled[static_cast<size_t>(index)]; }
    int GetLiveCount() const { return static_cast<int>(m_Live.size()); }
    // Jobs the last CullForCamera ran, and the sends it made.
    int GetLastJobCount() const { return m_JobsRun.load(std::memory_order_relaxed); }
    int GetLastSendCount() const { return m_LastSendCount; }

    // The lists agree with the groups' indices and each group is sound; reports the first broken rule.
    bool Validate() const;

private:
    void AddEnabled(CullingGroup& group);
    void RemoveEnabled(CullingGroup& group);
    void FreeGroup(CullingGroup* group);
    void RunSphereJobs(const CameraCullingInput& input, int cameraInstanceID, const CameraCullingOutput& output,
                       const JobTicket& dependency);
    bool SendEventsForCamera(int cameraInstanceID);
    int SendChangedStates(CullingGroup& group, bool visibleOnly, dynamic_array<CullingGroupEvent>& events);

    dynamic_array<CullingGroup*> m_Enabled;
    dynamic_array<CullingGroup*> m_Live;
    // Groups destroyed while events were being sent.
    dynamic_array<CullingGroup*> m_DeferredFrees;
    int m_SendingDepth = 0;
    CullingGroupEventSender m_Sender = &SendManagedCullingGroupEvents;
    std::atomic<int> m_JobsRun{0};
    int m_LastSendCount = 0;
};

// The process registry, made by the start-up table and destroyed at shutdown; null outside them.
CullingGroupRegistry* GetCullingGroupRegistry();
// For programs that run no start-up table (tests, benchmarks).
void CreateProcessCullingGroupRegistry();
void DestroyProcessCullingGroupRegistry();

// The finaliser's path for a group its script never disposed, from any thread (the runtime's finaliser thread while
// cameras cull on the main one): the error report and the destroy are queued to the main thread, which destroys the
// group only when the process registry still holds it.
void FinalizeCullingGroupFromAnyThread(CullingGroup* group);
