#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Particles/ParticleCollisionEvent.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays;

// A collision event as scripts see it: the native record without its body.
struct ScriptParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
};
static_assert(sizeof(ScriptParticleCollisionEvent) == 40, "the script's collision event is 40 bytes");

// Copies at most capacity of the readable events whose body belongs to the game object, in list order; the number
// copied. Only that object's events: the others after its first are not its collisions.
size_t CopyCollisionEventsOf(const ParticleArrays& particles, int gameObjectInstanceID,
                             ScriptParticleCollisionEvent* out, size_t capacity);
