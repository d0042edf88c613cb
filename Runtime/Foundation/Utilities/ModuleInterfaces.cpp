#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <atomic>

// Release on store and acquire on load: a reader on another thread that sees the pointer also sees the object the
// module finished building before publishing it.
#define ORBEL_MODULE_INTERFACE_SLOT(Type, Name)                                                                        \
    namespace {                                                                                                        \
    std::atomic<Type*> g_##Name{nullptr};                                                                              \
    }                                                                                                                  \
    Type* Get##Name()                                                                                                  \
    {                                                                                                                  \
        return g_##Name.load(std::memory_order_acquire);                                                               \
    }                                                                                                                  \
    void Set##Name(Type* moduleInterface)                                                                              \
    {                                                                                                                  \
        g_##Name.store(moduleInterface, std::memory_order_release);                                                    \
    }

ORBEL_MODULE_INTERFACE_SLOT(AnimationStateSyncProvider, AnimationStateSyncProvider)
ORBEL_MODULE_INTERFACE_SLOT(AnimationModuleInterface, AnimationModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(GIModuleInterface, GIModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(IMGUIModuleInterface, IMGUIModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(Physics2DModuleInterface, Physics2DModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(PhysicsModuleInterface, PhysicsModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(TextRenderingInterface, TextRenderingInterface)
ORBEL_MODULE_INTERFACE_SLOT(RaycastInterface, RaycastInterface)
ORBEL_MODULE_INTERFACE_SLOT(TerrainModuleInterface, TerrainModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(TerrainPhysicsInterface, TerrainPhysicsInterface)
ORBEL_MODULE_INTERFACE_SLOT(AudioModuleInterface, AudioModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(OcclusionModuleInterface, OcclusionModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(ClusterRendererInterface, ClusterRendererInterface)
ORBEL_MODULE_INTERFACE_SLOT(ParticlesModuleInterface, ParticlesModuleInterface)
ORBEL_MODULE_INTERFACE_SLOT(VRDevice, VRModuleInterface)

bool HasAudioOutputDrivers()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    return audio && audio->GetOutputDriverCount() != 0;
}
