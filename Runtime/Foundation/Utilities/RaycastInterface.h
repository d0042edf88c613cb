#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class Collider;
class GameObject;

// The hit record of every physics query, laid out as scripts receive it (the managed RaycastHit copies it bit for
// bit, with the collider replaced by its managed object).
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The hit triangle in the cooked mesh's triangle order; -1 for anything but a triangle mesh.
    int32_t faceIndex = -1;
    float distance = 0;
    // Barycentric coordinates of the hit in its triangle (ray casts only).
    Vector2f uv;
    Collider* collider = nullptr;
};

// How a query treats triggers: 0 as the physics settings say, 1 never hits them, 2 always does. Other values
// act as 0.
enum TriggerHitMode : int
{
    kTriggerHitModeUseGlobal = 0,
    kTriggerHitModeIgnore = 1,
    kTriggerHitModeCollide = 2,
};

// One segment of a batched ray cast (particle collision): only the two points are read.
struct BatchRaycastRay
{
    uint32_t userWord0 = 0;
    Vector3f start;
    Vector3f end;
    uint32_t userWord1 = 0;
};

// One result of a batched ray cast: the ray's index, the hit, the collider's instance ID and that of its body (or
// of the collider itself without one).
struct BatchRaycastHit
{
    int32_t rayIndex = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    int32_t bodyInstanceID = 0;
};

// Ray casts for modules that do not depend on 3D physics (cameras, lens flares, particles), found through
// GetRaycastInterface while the physics module runs. Slot order: destroy, BatchRaycast, Raycast, RaycastAll,
// GetHitGameObject.
class RaycastInterface
{
public:
    virtual ~RaycastInterface() = default;
    // Appends at most one record per ray to `hits` (room for one per ray); the number written. Triggers are never
    // hit here.
    virtual int BatchRaycast(const dynamic_array<BatchRaycastRay>& rays, dynamic_array<BatchRaycastHit>& hits,
                             uint32_t mask, bool includeDynamic, int candidateLimit, int triggerHitMode,
                             bool acceptStartOverlaps) = 0;
    // The direction is used as given (a unit vector).
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t mask,
                         int triggerHitMode, RaycastHit& hit) = 0;
    // Appends every hit, in the kit's order, after what `hits` already holds.
    virtual void RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t mask,
                            int triggerHitMode, dynamic_array<RaycastHit>& hits) = 0;
    // The game object of the hit collider's body, else of the collider; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
