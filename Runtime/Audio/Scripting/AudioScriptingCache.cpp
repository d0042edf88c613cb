#include "Runtime/Audio/Scripting/AudioScriptingCache.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <atomic>

namespace {
std::atomic<AudioScriptingCache*> g_AudioScriptingCache{nullptr};

void FillAudioScriptingCache(AudioScriptingCache& cache)
{
    cache.invokePCMReaderCallback =
        GetScriptingMethod("OrbelEngine.dll", "OrbelEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    cache.invokePCMSetPositionCallback =
        GetScriptingMethod("OrbelEngine.dll", "OrbelEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    cache.invokeOnAudioConfigurationChanged =
        GetScriptingMethod("OrbelEngine.dll", "OrbelEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    cache.webCamDevice = GetScriptingClass("OrbelEngine.dll", "OrbelEngine", "WebCamDevice");
}

void RefillAudioScriptingCache()
{
    if (AudioScriptingCache* cache = g_AudioScriptingCache.load())
        FillAudioScriptingCache(*cache);
}

void FreeAudioScriptingCache()
{
    if (AudioScriptingCache* cache = g_AudioScriptingCache.exchange(nullptr))
        DeleteWithLabel(cache, kMemScriptManager);
}
} // namespace

const AudioScriptingCache* GetAudioScriptingCache()
{
    if (AudioScriptingCache* cache = g_AudioScriptingCache.load())
        return cache;
    if (!GetScriptingDomain())
        return nullptr;
    auto* cache = NewWithLabel<AudioScriptingCache>(kMemScriptManager);
    FillAudioScriptingCache(*cache);
    g_AudioScriptingCache.store(cache);
    static const bool s_Registered =
        (RegisterScriptingCache(&RefillAudioScriptingCache, &FreeAudioScriptingCache), true);
    (void)s_Registered;
    return cache;
}

const AudioScriptingCache* PeekAudioScriptingCache()
{
    return g_AudioScriptingCache.load();
}
