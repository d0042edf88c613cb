#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// One recorded particle collision, world space. Scripts see the first four fields; the body ID stays native.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID = 0;
    int32_t bodyInstanceID = 0;
};

static_assert(sizeof(ParticleCollisionEvent) == 44, "the collision event record is 44 bytes");
