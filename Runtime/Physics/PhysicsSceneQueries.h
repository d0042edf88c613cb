#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"

#include <cstdint>

class Collider;

// The pre- and post-filter every query hands the kit: the ignored actor, triggers, bodies whose collisions are
// off, the layer mask; the post-filter drops hits at distance 0 (queries that start inside a collider).
class QueryFilter : public PxQueryFilterCallback
{
public:
    QueryFilter(PxQueryHitType::Enum hitType, uint32_t layerMask, int triggerHitMode,
                const PxRigidActor* ignoredActor = nullptr);
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxU32& hitFlags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;
    bool HitsTriggers() const { return m_HitsTriggers; }

private:
    PxQueryHitType::Enum m_HitType;
    const PxRigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitsTriggers;
};

// Whether a query with that mode hits triggers; modes outside 0-2 act as 0.
bool QueriesHitTriggers(int triggerHitMode);

// A kit hit as a hit record; sweeps have no uv and no point when they start overlapped.
void FillRaycastHit(const PxLocationHit& hit, RaycastHit& out, bool sweep, float u = 0, float v = 0);

// The kit capsule (radius, half height, pose) between two end points.
struct CapsuleBetween
{
    PxCapsuleGeometry geometry;
    PxTransform pose;
};
CapsuleBetween MakeCapsuleBetween(const Vector3f& p1, const Vector3f& p2, float radius);

// The questions the engine asks the main physics scene. List results stay valid until the next list query of the
// same kind. Directions are unit vectors; the ray casts and body sweeps take +infinity as the largest float.
class PhysicsSceneQueries
{
public:
    static constexpr int kHitBufferSize = 128;

    PhysicsSceneQueries();

    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask,
                 int trigger);
    bool RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t mask, int trigger);
    const dynamic_array<RaycastHit>& RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                uint32_t mask, int trigger);
    int RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction, RaycastHit* results, int length,
                        float maxDistance, uint32_t mask, int trigger);

    bool CapsuleCast(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, float maxDistance,
                     RaycastHit& hit, uint32_t mask, int trigger);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& p1, const Vector3f& p2, float radius,
                                                    const Vector3f& direction, float maxDistance, uint32_t mask,
                                                    int trigger);
    int CapsuleCastNonAlloc(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction,
                            RaycastHit* results, int length, float maxDistance, uint32_t mask, int trigger);
    bool BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                 const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t mask, int trigger);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents,
                                                const Vector3f& direction, const Quaternionf& orientation,
                                                float maxDistance, uint32_t mask, int trigger);
    int BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                        RaycastHit* results, int length, const Quaternionf& orientation, float maxDistance,
                        uint32_t mask, int trigger);

    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& centre, float radius, uint32_t mask, int trigger);
    int OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** results, int length, uint32_t mask,
                              int trigger);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& centre, const Vector3f& halfExtents,
                                               const Quaternionf& orientation, uint32_t mask, int trigger);
    int OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                           Collider** results, int length, uint32_t mask, int trigger);
    bool CheckSphere(const Vector3f& centre, float radius, uint32_t mask, int trigger);
    bool CheckCapsule(const Vector3f& start, const Vector3f& end, float radius, uint32_t mask, int trigger);
    bool CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask,
                  int trigger);

    bool SweepTest(PxRigidActor& body, const Vector3f& direction, float maxDistance, RaycastHit& hit, uint32_t mask,
                   int trigger);
    const dynamic_array<RaycastHit>& SweepTestAll(PxRigidActor& body, const Vector3f& direction, float maxDistance,
                                                  uint32_t mask, int trigger);

private:
    bool SweepSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
                     RaycastHit& hit, uint32_t mask, int trigger);
    const dynamic_array<RaycastHit>& SweepAll(const PxGeometry& geometry, const PxTransform& pose,
                                              const Vector3f& direction, float maxDistance, uint32_t mask, int trigger);
    int SweepNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                      RaycastHit* results, int length, float maxDistance, uint32_t mask, int trigger);
    const dynamic_array<Collider*>& OverlapAll(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask,
                                               int trigger);
    int OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** results, int length,
                        uint32_t mask, int trigger);
    bool Check(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask, int trigger);

    dynamic_array<PxSweepHit> m_SweepHits;
    dynamic_array<PxRaycastHit> m_RayHits;
    dynamic_array<PxOverlapHit> m_OverlapHits;
    dynamic_array<Collider*> m_ColliderResults;
    dynamic_array<RaycastHit> m_HitResults;
};
