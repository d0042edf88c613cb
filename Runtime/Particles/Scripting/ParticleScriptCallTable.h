#pragma once

#include <span>

// One internal call of the particle module: its managed name and native function.
struct ParticleScriptCall
{
    const char* name;
    const void* function;
};

// The parts of the module's one table, each in its own order; RegisterParticleSystemScriptBindings joins them.
std::span<const ParticleScriptCall> ParticleSystemScriptCalls();
std::span<const ParticleScriptCall> ParticleModuleScriptCalls();
std::span<const ParticleScriptCall> ParticleRendererScriptCalls();
std::span<const ParticleScriptCall> ParticleCollisionScriptCalls();
