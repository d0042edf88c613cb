#pragma once

// The internal calls of the managed ParticleSystem that games need to start, stop, query and tune an effect and
// to emit particles from it.
void RegisterParticleSystemScriptBindings();
