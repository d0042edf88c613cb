#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <atomic>

// Release on store and acquire on load: a reader on another thread that sees the pointer also sees the object the
// module finished building before publishing it.
#define ORBEL_DEFINE_MODULE_INTERFACE_SLOT(Type, Name)                                                                 \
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
ORBEL_MODULE_INTERFACE_SLOTS(ORBEL_DEFINE_MODULE_INTERFACE_SLOT)
#undef ORBEL_DEFINE_MODULE_INTERFACE_SLOT

namespace {
std::atomic<SkeletonSkinningHook> g_SkeletonSkinningHook{nullptr};
} // namespace

SkeletonSkinningHook GetSkeletonSkinningHook()
{
    return g_SkeletonSkinningHook.load(std::memory_order_acquire);
}

void SetSkeletonSkinningHook(SkeletonSkinningHook hook)
{
    g_SkeletonSkinningHook.store(hook, std::memory_order_release);
}

bool HasAudioOutputDrivers()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    return audio && audio->GetOutputDriverCount() != 0;
}
