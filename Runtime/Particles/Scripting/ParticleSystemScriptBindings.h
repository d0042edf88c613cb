#pragma once

#include <span>

// The internal calls of the managed ParticleSystem, its module structs, its renderer and its collision events: one
// table, registered from the module's internal-call registration.
void RegisterParticleSystemScriptBindings();

// The managed names of that table in registration order.
std::span<const char* const> ParticleScriptCallNames();
