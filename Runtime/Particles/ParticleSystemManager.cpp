#include "Runtime/Particles/ParticleSystemManager.h"

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/ParticleFrameTime.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <algorithm>
#include <cstring>

namespace {
ParticleSystemManager* g_Manager = nullptr;

// Job lists below this size stay on the caller's stack.
constexpr size_t kStackJobBytes = 2000;
constexpr int32_t kCollisionQualityLow = 2;
constexpr int32_t kLowQualityFrameInterval = 4;

float FrameDeltaTime()
{
    return ParticleFrameTime::Current().deltaTime;
}

int32_t CurrentParticleRaycastBudget()
{
    const QualitySettings* quality = GetQualitySettings();
    if (!quality)
        return 0;
    const auto& levels = quality->GetLevels();
    const int index = quality->GetCurrentIndex();
    if (index < 0 || static_cast<size_t>(index) >= levels.size())
        return 0;
    return levels[index].particleRaycastBudget;
}

bool IsActiveInHierarchy(const ParticleSystem& system)
{
    const GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject && gameObject->IsActive();
}

// A job list on the stack when small, else in temporary memory.
class JobList
{
public:
    explicit JobList(size_t capacity)
    {
        if (capacity * sizeof(JobListEntry) + 15 < kStackJobBytes)
            m_Entries = m_Stack;
        else
            m_Entries = static_cast<JobListEntry*>(ORBEL_MALLOC(kMemTempAlloc, capacity * sizeof(JobListEntry)));
    }
    ~JobList()
    {
        if (m_Entries != m_Stack)
            FreeWithLabel(m_Entries, kMemTempAlloc);
    }
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    void Add(ParticleSystem& system) { m_Entries[m_Count++] = JobListEntry{&ParticleSystem::UpdateJob, &system}; }

    // Heaviest first so long jobs start early; long lists keep list order.
    void SortByParticleCount()
    {
        if (m_Count > ParticleSystemManager::kMaxSortedJobs)
            return;
        std::sort(m_Entries, m_Entries + m_Count, [](const JobListEntry& a, const JobListEntry& b) {
            return static_cast<ParticleSystem*>(a.userData)->GetParticleCount() >
                   static_cast<ParticleSystem*>(b.userData)->GetParticleCount();
        });
    }

    void Submit(JobTicket& ticket, int flags) { SubmitJobList(ticket, m_Entries, static_cast<unsigned>(m_Count), flags); }

private:
    JobListEntry m_Stack[kStackJobBytes / sizeof(JobListEntry)];
    JobListEntry* m_Entries = nullptr;
    size_t m_Count = 0;
};

void UpdateAllHook()
{
    if (g_Manager)
        g_Manager->UpdateAll();
}

void FinishFrameHook()
{
    if (g_Manager)
        g_Manager->FinishFrame();
}

// "OnParticleCollision" to both sides of every run of one body's events. The events are copied first: a handler
// may clear the system (and with it the list) or destroy it.
void SendCollisionMessages(ParticleSystem& system)
{
    const dynamic_array<ParticleCollisionEvent>& readable = system.GetParticleArrays()->GetReadableCollisionEvents();
    if (readable.empty())
        return;
    dynamic_array<int32_t> bodies(kMemTempAlloc);
    for (size_t k = 0; k < readable.size(); ++k)
        if (k == 0 || readable[k].bodyInstanceID != readable[k - 1].bodyInstanceID)
            bodies.push_back(readable[k].bodyInstanceID);
    const int systemID = system.GetInstanceID();
    for (int32_t bodyID : bodies) {
        Object* self = FindObjectInInstanceIDMap(systemID);
        if (!self)
            return;
        GameObject* systemObject = static_cast<ParticleSystem*>(self)->GetGameObjectPtr();
        Object* body = FindObjectInInstanceIDMap(bodyID);
        if (!systemObject || !body || !IsDerivedFrom(*body, Component::kClassID))
            continue;
        GameObject* bodyObject = static_cast<Component*>(body)->GetGameObjectPtr();
        if (!bodyObject)
            continue;
        const int bodyObjectID = bodyObject->GetInstanceID();
        MessageData toSystem = MessageData::ForObject(GameObject::kClassID, bodyObject);
        systemObject->SendMessage(kOnParticleCollision, toSystem);
        // The first handler may have destroyed either side.
        Object* again = FindObjectInInstanceIDMap(bodyObjectID);
        Object* selfAgain = FindObjectInInstanceIDMap(systemID);
        if (!again || !selfAgain)
            continue;
        GameObject* systemObjectAgain = static_cast<ParticleSystem*>(selfAgain)->GetGameObjectPtr();
        if (!systemObjectAgain)
            continue;
        MessageData toBody = MessageData::ForObject(GameObject::kClassID, systemObjectAgain);
        static_cast<GameObject*>(again)->SendMessage(kOnParticleCollision, toBody);
    }
}

// Scene integration runs the frame's two halves back to back.
void LevelObjectsIntegrated()
{
    UpdateAllHook();
    FinishFrameHook();
}
} // namespace

ParticleSystemManager* GetParticleSystemManager()
{
    return g_Manager;
}

ParticleSystemManager::ParticleSystemManager() : activeSystems(kMemDynamicArray)
{
    activeSystems.reserve(kInitialCapacity);
}

void ParticleSystemManager::Initialize()
{
    if (g_Manager)
        return;
    g_Manager = NewWithLabel<ParticleSystemManager>(kMemParticles);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.ParticlesPreLateUpdate = &UpdateAllHook;
    hooks.ParticlesPreRender = &FinishFrameHook;
    EngineEventCallbacks::Get().levelObjectsIntegrated.Register(&LevelObjectsIntegrated);
    EngineEventCallbacks::Get().renderNodes[kRendererParticleSystem].Register(&PrepareRenderingCallback);
}

void ParticleSystemManager::Cleanup()
{
    if (!g_Manager)
        return;
    EngineEventCallbacks::Get().levelObjectsIntegrated.Unregister(&LevelObjectsIntegrated);
    EngineEventCallbacks::Get().renderNodes[kRendererParticleSystem].Unregister(&PrepareRenderingCallback);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.ParticlesPreLateUpdate = nullptr;
    hooks.ParticlesPreRender = nullptr;
    // No job may outlive the list it walks.
    WaitForJobTicket(g_Manager->collidingJobs);
    WaitForJobTicket(g_Manager->updateJobs);
    // Systems outliving the list must not keep positions in it.
    for (ParticleSystem* system : g_Manager->activeSystems)
        system->managerIndex = -1;
    DeleteWithLabel(g_Manager, kMemParticles);
    g_Manager = nullptr;
}

void ParticleSystemManager::Add(ParticleSystem& system)
{
    if (system.managerIndex >= 0)
        return;
    const size_t index = activeSystems.size();
    activeSystems.push_back(&system);
    // A refused growth leaves the system out of the list, and saying so.
    if (activeSystems.size() > index)
        system.managerIndex = static_cast<int32_t>(index);
}

void ParticleSystemManager::Remove(ParticleSystem& system)
{
    const int32_t index = system.managerIndex;
    if (index < 0 || static_cast<size_t>(index) >= activeSystems.size())
        return;
    ParticleSystem* last = activeSystems.back();
    activeSystems[index] = last;
    last->managerIndex = index;
    activeSystems.pop_back();
    system.managerIndex = -1;
}

void ParticleSystemManager::UpdateAll()
{
    const float dt = FrameDeltaTime();
    if (dt == 0.0f)
        return;
    if (geometryFence != 0) {
        if (GfxDevice* device = GetGfxDevice())
            device->WaitOnCPUFence(geometryFence);
        geometryFence = 0;
    }
    for (size_t index = 0; index < activeSystems.size();) {
        ParticleSystem& system = *activeSystems[index];
        if (!IsActiveInHierarchy(system)) {
            Remove(system);
            continue;
        }
        system.GetState().frameUpdate = true;
        system.BeginUpdate(dt, false);
        ++index;
    }
    jobsPending = true;
    DistributeRayBudget();

    const size_t count = activeSystems.size();
    JobList colliding(count);
    JobList others(count);
    for (ParticleSystem* system : activeSystems) {
        system->jobDeltaTime = dt;
        if (system->GetCollisionModule().enabled)
            colliding.Add(*system);
        else
            others.Add(*system);
    }
    colliding.SortByParticleCount();
    others.SortByParticleCount();
    colliding.Submit(collidingJobs, kJobImmediate);
    others.Submit(updateJobs, kJobQueued);
    // These query the physics scene, which the late behaviours may change.
    WaitForJobTicket(collidingJobs);
}

void ParticleSystemManager::DistributeRayBudget()
{
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (ParticleSystem* system : activeSystems) {
        const CollisionModule& collision = system->GetCollisionModule();
        if (collision.quality != system->lastCollisionQuality) {
            system->collisionFrameInterval = collision.quality == kCollisionQualityLow ? kLowQualityFrameInterval : 0;
            system->collisionFrameCountdown = system->collisionFrameInterval;
            system->lastCollisionQuality = collision.quality;
        }
        system->frameRayBudget = 0;
        // Systems on inactive objects have left the list already.
        if (collision.enabled && collision.type == CollisionModule::kWorld && system->collisionFrameCountdown == 0) {
            if (collision.quality == 0)
                system->frameRayBudget = static_cast<int32_t>(system->GetParticleCount());
            else
                sharing.push_back(system);
        }
        if (system->collisionFrameCountdown > 0)
            --system->collisionFrameCountdown;
        else
            system->collisionFrameCountdown = system->collisionFrameInterval;
    }
    if (sharing.empty())
        return;
    int64_t total = std::max<int64_t>(CurrentParticleRaycastBudget(), 0);
    const int64_t share = total / static_cast<int64_t>(sharing.size());
    for (ParticleSystem* system : sharing) {
        const int64_t given = std::min<int64_t>(share, system->GetParticleCount());
        system->frameRayBudget = static_cast<int32_t>(given);
        total = std::max<int64_t>(total - given, 0);
    }
    for (ParticleSystem* system : sharing) {
        const int64_t more =
            std::min<int64_t>(int64_t(system->GetParticleCount()) - system->frameRayBudget, total);
        system->frameRayBudget += static_cast<int32_t>(more);
        total -= more;
    }
}

void ParticleSystemManager::SyncJobs(bool waitForGeometry)
{
    if (jobsPending) {
        WaitForJobTicket(updateJobs);
        if (FrameDeltaTime() == 0.0f)
            return;
        // Listeners of a system's Transform come back here and may remove systems: the notices go out once every
        // system is finished, to systems that still exist.
        jobsPending = false;
        dynamic_array<int> notices(kMemTempAlloc);
        // Sub-emitter requests may add children to the list while it is walked: those had no update to finish.
        const size_t count = activeSystems.size();
        for (size_t index = 0; index < count && index < activeSystems.size(); ++index)
            if (activeSystems[index]->FinishUpdate())
                notices.push_back(activeSystems[index]->GetInstanceID());
        for (int instanceID : notices)
            if (Object* object = FindObjectInInstanceIDMap(instanceID))
                if (IsDerivedFrom(*object, ParticleSystem::kClassID))
                    static_cast<ParticleSystem*>(object)->SendScalingModeNotice();
    }
    if (waitForGeometry && geometryFence != 0) {
        if (GfxDevice* device = GetGfxDevice())
            device->WaitOnCPUFence(geometryFence);
        geometryFence = 0;
    }
}

void ParticleSystemManager::FinishFrame()
{
    SyncJobs(true);
    // Collision message handlers may clear, deactivate or destroy systems: the walk goes over the instance IDs of
    // the list as it was and skips what no longer exists.
    dynamic_array<int> systems(kMemTempAlloc);
    for (ParticleSystem* system : activeSystems)
        systems.push_back(system->GetInstanceID());
    for (int instanceID : systems) {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (!object || !IsDerivedFrom(*object, ParticleSystem::kClassID))
            continue;
        ParticleSystem& system = *static_cast<ParticleSystem*>(object);
        const CollisionModule& collision = system.GetCollisionModule();
        if (collision.enabled && collision.collisionMessages && IsActiveInHierarchy(system)) {
            system.GetParticleArrays()->SwapCollisionEventLists();
            SendCollisionMessages(system);
        }
    }
    for (size_t index = 0; index < activeSystems.size();) {
        ParticleSystem& system = *activeSystems[index];
        ParticleRuntimeState& state = system.GetState();
        if (system.GetParticleCount() == 0 && state.playing && state.stopping) {
            state.playing = false;
            Remove(system);
            continue;
        }
        ++index;
    }
}
