#pragma once

// The internal calls of the managed ParticleSystem that games need to start, stop and query an effect.
void RegisterParticleSystemScriptBindings();
