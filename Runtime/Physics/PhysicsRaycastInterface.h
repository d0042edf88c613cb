#pragma once

#include "Runtime/Foundation/Utilities/RaycastInterface.h"

// The physics module's ray casts for other modules, published while the module runs.
class PhysicsRaycastInterface : public RaycastInterface
{
public:
    int BatchRaycast(const dynamic_array<BatchRaycastRay>& rays, dynamic_array<BatchRaycastHit>& hits, uint32_t mask,
                     bool includeDynamic, int candidateLimit, int triggerHitMode, bool acceptStartOverlaps) override;
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t mask,
                 int triggerHitMode, RaycastHit& hit) override;
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t mask,
                    int triggerHitMode, dynamic_array<RaycastHit>& hits) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;
};
