#include "Runtime/Particles/Scripting/LegacyParticleScriptingClasses.h"

#include "Runtime/Mono/ModuleScriptingCache.h"
#include "Runtime/Mono/ScriptingManager.h"

void LegacyParticleScriptingClasses::FillEntries(LegacyParticleScriptingClasses& classes)
{
    classes.particle = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Particle");
}

const LegacyParticleScriptingClasses& GetLegacyParticleScriptingClasses()
{
    return ModuleScriptingCache<LegacyParticleScriptingClasses>::Get();
}
