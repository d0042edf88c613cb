#pragma once

#include "Runtime/Foundation/Math/Ray.h"

#include <cstdint>

class GameObject;

// What the player loop asks of the 2D physics module through GetPhysics2DModuleInterface. The module's manager
// derives from this; the destructor comes first in the table, then the per-step operations. The collision,
// ray and particle operations join the table with the contacts and queries that answer them.
class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // One fixed step of the 2D world (player-loop slot of the fixed steps).
    virtual void FixedStep() = 0;
    // Once per frame after the fixed steps: pose interpolation of the bodies that ask for it.
    virtual void Interpolate() = 0;
    // Mouse events of cameras: the game object of the closest collider on a layer of the mask that the ray (unit
    // direction) hits within the distance; null when none.
    virtual GameObject* RaycastForCamera(const Ray& ray, float distance, uint32_t layerMask) = 0;
};
