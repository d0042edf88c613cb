#include "Runtime/Particles/ParticleSystemManager.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

namespace {
ParticleSystemManager* g_Manager = nullptr;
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
    if (!g_Manager)
        g_Manager = NewWithLabel<ParticleSystemManager>(kMemParticles);
}

void ParticleSystemManager::Cleanup()
{
    if (!g_Manager)
        return;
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

void ParticleSystemManager::SyncJobs(bool /*waitForGeometry*/)
{
}
