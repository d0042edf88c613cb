#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"

#include <new>

HLRTManager::HLRTManager(EnlightenThreadGroup* threadGroup)
    : Enlighten::MultithreadCpuUpdateManager(threadGroup), m_ThreadGroup(threadGroup)
{
}

HLRTManager::~HLRTManager()
{
    // The base class would stop the group after this destructor freed it.
    Stop();
    delete m_ThreadGroup;
}

EnlightenThreadGroup* CreateEnlightenThreadGroup(int threadCount)
{
    return new EnlightenThreadGroup(threadCount);
}

HLRTManager* CreateHLRTManager(EnlightenThreadGroup* threadGroup)
{
    void* memory = Geo::GetGlobalAllocator().Allocate(sizeof(HLRTManager), alignof(HLRTManager));
    if (!memory) {
        delete threadGroup;
        return nullptr;
    }
    return new (memory) HLRTManager(threadGroup);
}

void ReleaseHLRTManager(HLRTManager* manager)
{
    if (!manager)
        return;
    manager->~HLRTManager();
    Geo::GetGlobalAllocator().Free(manager);
}
