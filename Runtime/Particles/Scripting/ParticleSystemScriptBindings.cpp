#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"

#include <cstdint>
#include <limits>

namespace {
// Update and geometry jobs may read a system while a script runs; every call here waits for both first.
void SyncParticleJobs()
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->SyncJobs(true);
}

// `this` of the call, checked before the wait so that a destroyed system raises without side effects.
ParticleSystem& System(MonoObject* self)
{
    ParticleSystem& system = ScriptingThis<ParticleSystem>(self);
    SyncParticleJobs();
    return system;
}

int32_t get_isPlaying(MonoObject* self)
{
    return ScriptingBool(System(self).IsPlaying());
}

int32_t get_isStopped(MonoObject* self)
{
    return ScriptingBool(System(self).IsStopped());
}

int32_t get_isPaused(MonoObject* self)
{
    return ScriptingBool(System(self).IsPaused());
}

int32_t get_particleCount(MonoObject* self)
{
    // The managed count is signed; the storage's cap keeps every count below its limit.
    static_assert(ParticleArrays::kMaxParticleCount <= uint32_t(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(System(self).GetParticleCount());
}

float get_time(MonoObject* self)
{
    return System(self).GetTime();
}

float get_duration(MonoObject* self)
{
    return System(self).GetDuration();
}

int32_t get_loop(MonoObject* self)
{
    return ScriptingBool(System(self).GetLoop());
}

void set_loop(MonoObject* self, int32_t value)
{
    System(self).SetLoop(ScriptingBoolArg(value));
}

// The playback calls answer false: the managed side combines the answers of a system and its children.
int32_t Internal_Play(MonoObject* self)
{
    System(self).Play(true);
    return 0;
}

int32_t Internal_Stop(MonoObject* self)
{
    System(self).Stop();
    return 0;
}

int32_t Internal_Pause(MonoObject* self)
{
    System(self).Pause();
    return 0;
}

int32_t Internal_Clear(MonoObject* self)
{
    System(self).Clear(true, false);
    return 0;
}

int32_t Internal_IsAlive(MonoObject* self)
{
    return ScriptingBool(System(self).IsAlive());
}

const char* const kParticleSystemScriptNames[] = {
    "OrbelEngine.ParticleSystem::get_isPlaying",
    "OrbelEngine.ParticleSystem::get_isStopped",
    "OrbelEngine.ParticleSystem::get_isPaused",
    "OrbelEngine.ParticleSystem::get_particleCount",
    "OrbelEngine.ParticleSystem::get_time",
    "OrbelEngine.ParticleSystem::get_duration",
    "OrbelEngine.ParticleSystem::get_loop",
    "OrbelEngine.ParticleSystem::set_loop",
    "OrbelEngine.ParticleSystem::Internal_Play",
    "OrbelEngine.ParticleSystem::Internal_Stop",
    "OrbelEngine.ParticleSystem::Internal_Pause",
    "OrbelEngine.ParticleSystem::Internal_Clear",
    "OrbelEngine.ParticleSystem::Internal_IsAlive",
    nullptr,
};

const void* const kParticleSystemScriptFunctions[] = {
    InternalCallEntry(&get_isPlaying),
    InternalCallEntry(&get_isStopped),
    InternalCallEntry(&get_isPaused),
    InternalCallEntry(&get_particleCount),
    InternalCallEntry(&get_time),
    InternalCallEntry(&get_duration),
    InternalCallEntry(&get_loop),
    InternalCallEntry(&set_loop),
    InternalCallEntry(&Internal_Play),
    InternalCallEntry(&Internal_Stop),
    InternalCallEntry(&Internal_Pause),
    InternalCallEntry(&Internal_Clear),
    InternalCallEntry(&Internal_IsAlive),
};
static_assert(sizeof(kParticleSystemScriptNames) / sizeof(kParticleSystemScriptNames[0]) ==
                  sizeof(kParticleSystemScriptFunctions) / sizeof(kParticleSystemScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterParticleSystemScriptBindings()
{
    RegisterInternalCallFamily(kParticleSystemScriptNames, kParticleSystemScriptFunctions);
}
