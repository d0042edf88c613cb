#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"

#include "Runtime/Particles/Scripting/ParticleScriptCallTable.h"

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/NumberRounding.h"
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

// ---- Start values, play-on-awake, time and space ----

int32_t get_playOnAwake(MonoObject* self)
{
    return ScriptingBool(System(self).GetPlayOnAwake());
}

void set_playOnAwake(MonoObject* self, int32_t value)
{
    System(self).SetPlayOnAwake(ScriptingBoolArg(value));
}

// The start colour as scripts see it: the four bytes of the constant colour as floats, whatever the state.
void INTERNAL_get_startColor(MonoObject* self, ColorRGBAf* color)
{
    const PackedColor32 stored = System(self).GetInitialModule().startColor.maxColor;
    *color = ColorRGBAf(stored.r / 255.0f, stored.g / 255.0f, stored.b / 255.0f, stored.a / 255.0f);
}

void INTERNAL_set_startColor(MonoObject* self, const ColorRGBAf* color)
{
    // Each channel is held to a byte, NaN to 0: nothing a script gives can leave the range.
    System(self).GetInitialModule().startColor.maxColor =
        PackedColor32(uint8_t(NormalizedFloatToByte(color->r)), uint8_t(NormalizedFloatToByte(color->g)),
                      uint8_t(NormalizedFloatToByte(color->b)), uint8_t(NormalizedFloatToByte(color->a)));
}

void INTERNAL_get_startRotation3D(MonoObject* self, Vector3f* rotation)
{
    *rotation = System(self).GetStartRotation3D();
}

void INTERNAL_set_startRotation3D(MonoObject* self, const Vector3f* rotation)
{
    ParticleSystem& system = System(self);
    if (!std::isfinite(rotation->x) || !std::isfinite(rotation->y) || !std::isfinite(rotation->z))
        RaiseArgumentException("Particle system settings take finite numbers");
    system.SetStartRotation3D(*rotation);
}

#define SYSTEM_CALL(name, function)                                                                                    \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystem::" name, InternalCallEntry(function)                                               \
    }

// The system's calls: the fields read directly, the properties, playback, then the particle calls.
const ParticleScriptCall kSystemScriptCalls[] = {
    SYSTEM_CALL("get_startDelay", &GetSetting<&ParticleSystem::GetStartDelay>),
    SYSTEM_CALL("get_duration", &get_duration),
    SYSTEM_CALL("get_playbackSpeed", &GetSetting<&ParticleSystem::GetPlaybackSpeed>),
    SYSTEM_CALL("get_time", &get_time),
    SYSTEM_CALL("get_emissionRate", &GetSetting<&ParticleSystem::GetEmissionRate>),
    SYSTEM_CALL("get_startSpeed", &GetSetting<&ParticleSystem::GetStartSpeed>),
    SYSTEM_CALL("get_startSize", &GetSetting<&ParticleSystem::GetStartSize>),
    SYSTEM_CALL("get_startRotation", &GetSetting<&ParticleSystem::GetStartRotation>),
    SYSTEM_CALL("get_startLifetime", &GetSetting<&ParticleSystem::GetStartLifetime>),
    SYSTEM_CALL("get_gravityModifier", &GetSetting<&ParticleSystem::GetGravityModifier>),
    SYSTEM_CALL("get_isPlaying", &get_isPlaying),
    SYSTEM_CALL("get_isStopped", &get_isStopped),
    SYSTEM_CALL("get_isPaused", &get_isPaused),
    SYSTEM_CALL("get_loop", &get_loop),
    SYSTEM_CALL("set_loop", &set_loop),
    SYSTEM_CALL("get_playOnAwake", &get_playOnAwake),
    SYSTEM_CALL("set_playOnAwake", &set_playOnAwake),
    SYSTEM_CALL("set_time", (&SetSetting<&ParticleSystem::SetTime, float>)),
    SYSTEM_CALL("set_playbackSpeed", (&SetSetting<&ParticleSystem::SetPlaybackSpeed, float>)),
    SYSTEM_CALL("set_startDelay", (&SetSetting<&ParticleSystem::SetStartDelay, float>)),
    SYSTEM_CALL("get_particleCount", &get_particleCount),
    SYSTEM_CALL("get_enableEmission", &get_enableEmission),
    SYSTEM_CALL("set_enableEmission", &set_enableEmission),
    SYSTEM_CALL("set_emissionRate", (&SetSetting<&ParticleSystem::SetEmissionRate, float>)),
    SYSTEM_CALL("set_startSpeed", (&SetSetting<&ParticleSystem::SetStartSpeed, float>)),
    SYSTEM_CALL("set_startSize", (&SetSetting<&ParticleSystem::SetStartSize, float>)),
    SYSTEM_CALL("set_startRotation", (&SetSetting<&ParticleSystem::SetStartRotation, float>)),
    SYSTEM_CALL("set_startLifetime", (&SetSetting<&ParticleSystem::SetStartLifetime, float>)),
    SYSTEM_CALL("INTERNAL_get_startColor", &INTERNAL_get_startColor),
    SYSTEM_CALL("INTERNAL_set_startColor", &INTERNAL_set_startColor),
    SYSTEM_CALL("INTERNAL_get_startRotation3D", &INTERNAL_get_startRotation3D),
    SYSTEM_CALL("INTERNAL_set_startRotation3D", &INTERNAL_set_startRotation3D),
    SYSTEM_CALL("set_gravityModifier", (&SetSetting<&ParticleSystem::SetGravityModifier, float>)),
    SYSTEM_CALL("get_maxParticles", &GetSetting<&ParticleSystem::GetMaxParticles>),
    SYSTEM_CALL("set_maxParticles", (&SetSetting<&ParticleSystem::SetMaxParticles, int32_t>)),
    SYSTEM_CALL("get_simulationSpace", &GetSetting<&ParticleSystem::GetSimulationSpace>),
    SYSTEM_CALL("set_simulationSpace", (&SetSetting<&ParticleSystem::SetSimulationSpace, int>)),
    SYSTEM_CALL("get_scalingMode", &GetSetting<&ParticleSystem::GetScalingMode>),
    SYSTEM_CALL("set_scalingMode", (&SetSetting<&ParticleSystem::SetScalingMode, int32_t>)),
    SYSTEM_CALL("get_randomSeed", &GetSetting<&ParticleSystem::GetRandomSeed>),
    SYSTEM_CALL("set_randomSeed", (&SetSetting<&ParticleSystem::SetRandomSeed, uint32_t>)),
    SYSTEM_CALL("Internal_Simulate", &Internal_Simulate),
    SYSTEM_CALL("Internal_Play", &Internal_Play),
    SYSTEM_CALL("Internal_Stop", &Internal_Stop),
    SYSTEM_CALL("Internal_Pause", &Internal_Pause),
    SYSTEM_CALL("Internal_Clear", &Internal_Clear),
    SYSTEM_CALL("Internal_IsAlive", &Internal_IsAlive),
    SYSTEM_CALL("INTERNAL_CALL_Emit", &INTERNAL_CALL_Emit),
    SYSTEM_CALL("Internal_EmitOld", &Internal_EmitOld),
    SYSTEM_CALL("Internal_Emit", &Internal_Emit),
    SYSTEM_CALL("GetParticles", &GetParticles),
    SYSTEM_CALL("SetParticles", &SetParticles),
    {"OrbelEngine.ParticleSystem/Particle::GetCurrentSize", InternalCallEntry(&Particle_GetCurrentSize)},
    {"OrbelEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor",
     InternalCallEntry(&Particle_INTERNAL_CALL_GetCurrentColor)},
};
#undef SYSTEM_CALL

// The module's whole table, joined once: names ended by null and the parallel functions.
struct JoinedTable
{
    static constexpr size_t kCapacity = 280;
    const char* names[kCapacity + 1] = {};
    const void* functions[kCapacity] = {};
    size_t count = 0;

    JoinedTable()
    {
        for (auto part : {ParticleSystemScriptCalls(), ParticleModuleScriptCalls(), ParticleRendererScriptCalls(),
                          ParticleCollisionScriptCalls()})
            for (const ParticleScriptCall& call : part) {
                names[count] = call.name;
                functions[count] = call.function;
                ++count;
            }
    }
};

const JoinedTable& Joined()
{
    static const JoinedTable table;
    return table;
}
} // namespace

std::span<const ParticleScriptCall> ParticleSystemScriptCalls()
{
    return kSystemScriptCalls;
}

void RegisterParticleSystemScriptBindings()
{
    RegisterInternalCallFamily(Joined().names, Joined().functions);
}

std::span<const char* const> ParticleScriptCallNames()
{
    return {Joined().names, Joined().count};
}
