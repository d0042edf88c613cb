#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// The legacy particle emitter's managed class, looked up once per script domain (ModuleScriptingCache); the
// emitter's particle array binding reads it.
struct LegacyParticleScriptingClasses
{
    // Optional: the engine assembly may not carry the legacy particle struct.
    MonoClass* particle = nullptr;
    static void FillEntries(LegacyParticleScriptingClasses& classes);
};
const LegacyParticleScriptingClasses& GetLegacyParticleScriptingClasses();
