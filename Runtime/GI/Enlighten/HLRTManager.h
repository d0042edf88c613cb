#pragma once

#include "Platform/GIKit/GIKitUpdateManager.h"

class EnlightenThreadGroup;

// The engine's update manager: the kit's own over an EnlightenThreadGroup that it owns. Its systems keep their
// output in their own memory until the atlases take it.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(EnlightenThreadGroup* threadGroup);
    // Stops the workers, then frees the group.
    ~HLRTManager() override;
    EnlightenThreadGroup* GetThreadGroup() const { return m_ThreadGroup; }

private:
    EnlightenThreadGroup* m_ThreadGroup;
};

// The group is not started; the update manager starts it.
EnlightenThreadGroup* CreateEnlightenThreadGroup(int threadCount);
// Through the kit's allocator; null (and the group freed) when the allocator refuses.
HLRTManager* CreateHLRTManager(EnlightenThreadGroup* threadGroup);
void ReleaseHLRTManager(HLRTManager* manager);
