#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class Collider2D;
class GameObject;

// What every 2D cast reports about one collider. The normal points from the hit collider towards the query.
struct RaycastHit2D
{
    // The hit point of a line or ray cast; the cast shape's position at impact for a shape cast.
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    // 0 at the query's start, 1 at its end.
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

// One particle's path for the 2D world collision of particles.
struct ParticleCollisionQuery2D
{
    uint32_t particleIndex = 0;
    Vector3f start;
    Vector3f end;
    float radius = 0.0f;
};

// Where a particle's path met a collider: the point moved out by the polygon skin radius along the normal, z the
// path's end z; the normal's z is 0.
struct ParticleCollisionHit2D
{
    uint32_t particleIndex = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    // The collider's attached rigid body, else the collider itself.
    int32_t bodyInstanceID = 0;
};

// What the player loop, the cameras and the particles ask of the 2D physics module through
// GetPhysics2DModuleInterface. The module's manager derives from this; the destructor comes first in the table,
// then the per-step operations, then the queries.
class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // One fixed step of the 2D world (player-loop slot of the fixed steps).
    virtual void FixedStep() = 0;
    // Once per frame after the fixed steps: pose interpolation of the bodies that ask for it.
    virtual void Interpolate() = 0;
    // The first 2D collider a 3D ray meets (lowest depth along the ray first) within the distance on a layer of
    // the mask; true when one was written.
    virtual bool GetRayIntersection(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) = 0;
    // The game object of the hit collider's attached rigid body, else the collider's own; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2D& hit) = 0;
    // Circle casts of the particles' paths, in order, up to and including the query of particle lastIndex; at
    // most capacity results; returns the number written. Keeps no shared state, so jobs may call it at once while
    // the world is idle.
    virtual int CollideParticles(const dynamic_array<ParticleCollisionQuery2D>& queries,
                                 ParticleCollisionHit2D* results, int capacity, uint32_t layerMask,
                                 uint32_t lastIndex) = 0;
};
