#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"

#include "Runtime/Particles/Scripting/ParticleCollisionScriptBindings.h"

#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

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

// Settings scripts tune at run time, passed as the native accessors take them; the setters themselves mark the
// system modified where closed-form playback depends on the value. maxParticles is stored as given, a negative
// limit too: emission and storage sizing treat a limit below 0 as 0.
template <auto Getter> auto GetSetting(MonoObject* self)
{
    return (System(self).*Getter)();
}

template <auto Setter, typename Value> void SetSetting(MonoObject* self, Value value)
{
    // A speed, rate, size or lifetime that is not a finite number would stall or poison the simulation.
    if constexpr (std::is_floating_point_v<Value>)
        if (!std::isfinite(value))
            RaiseArgumentException("Particle system settings take finite numbers");
    (System(self).*Setter)(value);
}

int32_t get_enableEmission(MonoObject* self)
{
    return ScriptingBool(System(self).GetEnableEmission());
}

void set_enableEmission(MonoObject* self, int32_t value)
{
    System(self).SetEnableEmission(ScriptingBoolArg(value));
}

void INTERNAL_CALL_Emit(MonoObject* self, int32_t count)
{
    System(self).Emit(count);
}

// Fills the script's records in place; a null array holds none.
int32_t GetParticles(MonoObject* self, MonoArray* records)
{
    ParticleSystem& system = System(self);
    if (!records)
        return 0;
    if (ScriptingArrayElementSize(records) != sizeof(ParticleSystemParticle))
        RaiseArgumentException("The particle records are not %zu bytes wide", sizeof(ParticleSystemParticle));
    const size_t length = std::min<size_t>(ScriptingArrayLength(records), ParticleArrays::kMaxParticleCount);
    auto* first = reinterpret_cast<ParticleSystemParticle*>(ScriptingArrayElements(records));
    return static_cast<int32_t>(system.GetParticles(first, static_cast<uint32_t>(length)));
}

// The two particle calls read modules only (the record is the script's): they do not wait for the jobs.
float Particle_GetCurrentSize(MonoObject* system, const ParticleSystemParticle* record)
{
    return ScriptingThis<ParticleSystem>(system).GetCurrentSize(*record);
}

void Particle_INTERNAL_CALL_GetCurrentColor(MonoObject* system, const ParticleSystemParticle* record,
                                            PackedColor32* color)
{
    *color = ScriptingThis<ParticleSystem>(system).GetCurrentColor(*record);
}

// ---- Simulation and script emission ----

int32_t Internal_Simulate(MonoObject* self, float time, int32_t restart)
{
    System(self).Simulate(time, ScriptingBoolArg(restart));
    return 0;
}

void Internal_EmitOld(MonoObject* self, const ParticleSystemParticle* record)
{
    ParticleSystem& system = System(self);
    if (record)
        system.EmitParticle(*record);
}

// The managed emission parameters: a particle record, then one byte per value the script set.
struct ScriptEmitParams
{
    ParticleSystemParticle particle;
    EmitOverrides overrides;
};
static_assert(offsetof(ScriptEmitParams, overrides) == 112 && sizeof(EmitOverrides) == 9,
              "the managed parameters are a record and nine flags");

void Internal_Emit(MonoObject* self, const ScriptEmitParams* params, int32_t count)
{
    ParticleSystem& system = System(self);
    if (params)
        system.EmitWithParameters(params->particle, params->overrides, count);
}

void SetParticles(MonoObject* self, MonoArray* records, int32_t size)
{
    ParticleSystem& system = System(self);
    const size_t length = records ? ScriptingArrayLength(records) : 0;
    if (records && ScriptingArrayElementSize(records) != sizeof(ParticleSystemParticle))
        RaiseArgumentException("The particle records are not %zu bytes wide", sizeof(ParticleSystemParticle));
    const size_t n = size >= 0 && size_t(size) <= length ? size_t(size) : length;
    const auto* first =
        records ? reinterpret_cast<const ParticleSystemParticle*>(ScriptingArrayElements(records)) : nullptr;
    system.SetParticles(first, static_cast<int64_t>(n));
}

const char* const kSimulationScriptNames[] = {
    "OrbelEngine.ParticleSystem::Internal_Simulate",
    "OrbelEngine.ParticleSystem::Internal_EmitOld",
    "OrbelEngine.ParticleSystem::Internal_Emit",
    "OrbelEngine.ParticleSystem::SetParticles",
    nullptr,
};

const void* const kSimulationScriptFunctions[] = {
    InternalCallEntry(&Internal_Simulate),
    InternalCallEntry(&Internal_EmitOld),
    InternalCallEntry(&Internal_Emit),
    InternalCallEntry(&SetParticles),
};
static_assert(sizeof(kSimulationScriptNames) / sizeof(kSimulationScriptNames[0]) ==
                  sizeof(kSimulationScriptFunctions) / sizeof(kSimulationScriptFunctions[0]) + 1,
              "one function per name");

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
    "OrbelEngine.ParticleSystem::get_playbackSpeed",
    "OrbelEngine.ParticleSystem::set_playbackSpeed",
    "OrbelEngine.ParticleSystem::get_enableEmission",
    "OrbelEngine.ParticleSystem::set_enableEmission",
    "OrbelEngine.ParticleSystem::get_emissionRate",
    "OrbelEngine.ParticleSystem::set_emissionRate",
    "OrbelEngine.ParticleSystem::get_startSpeed",
    "OrbelEngine.ParticleSystem::set_startSpeed",
    "OrbelEngine.ParticleSystem::get_startLifetime",
    "OrbelEngine.ParticleSystem::set_startLifetime",
    "OrbelEngine.ParticleSystem::get_startSize",
    "OrbelEngine.ParticleSystem::set_startSize",
    "OrbelEngine.ParticleSystem::get_gravityModifier",
    "OrbelEngine.ParticleSystem::set_gravityModifier",
    "OrbelEngine.ParticleSystem::get_maxParticles",
    "OrbelEngine.ParticleSystem::set_maxParticles",
    "OrbelEngine.ParticleSystem::INTERNAL_CALL_Emit",
    "OrbelEngine.ParticleSystem::GetParticles",
    "OrbelEngine.ParticleSystem/Particle::GetCurrentSize",
    "OrbelEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor",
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
    InternalCallEntry(&GetSetting<&ParticleSystem::GetPlaybackSpeed>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetPlaybackSpeed, float>),
    InternalCallEntry(&get_enableEmission),
    InternalCallEntry(&set_enableEmission),
    InternalCallEntry(&GetSetting<&ParticleSystem::GetEmissionRate>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetEmissionRate, float>),
    InternalCallEntry(&GetSetting<&ParticleSystem::GetStartSpeed>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetStartSpeed, float>),
    InternalCallEntry(&GetSetting<&ParticleSystem::GetStartLifetime>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetStartLifetime, float>),
    InternalCallEntry(&GetSetting<&ParticleSystem::GetStartSize>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetStartSize, float>),
    InternalCallEntry(&GetSetting<&ParticleSystem::GetGravityModifier>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetGravityModifier, float>),
    InternalCallEntry(&GetSetting<&ParticleSystem::GetMaxParticles>),
    InternalCallEntry(&SetSetting<&ParticleSystem::SetMaxParticles, int32_t>),
    InternalCallEntry(&INTERNAL_CALL_Emit),
    InternalCallEntry(&GetParticles),
    InternalCallEntry(&Particle_GetCurrentSize),
    InternalCallEntry(&Particle_INTERNAL_CALL_GetCurrentColor),
};
static_assert(sizeof(kParticleSystemScriptNames) / sizeof(kParticleSystemScriptNames[0]) ==
                  sizeof(kParticleSystemScriptFunctions) / sizeof(kParticleSystemScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterParticleSystemScriptBindings()
{
    RegisterInternalCallFamily(kParticleSystemScriptNames, kParticleSystemScriptFunctions);
    RegisterInternalCallFamily(kSimulationScriptNames, kSimulationScriptFunctions);

    // Collision events and their look-ups.
    RegisterParticleCollisionScriptBindings();
}
