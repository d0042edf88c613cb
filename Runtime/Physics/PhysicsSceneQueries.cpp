#include "Runtime/Physics/PhysicsSceneQueries.h"

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>
#include <limits>

using namespace PhysicsConversions;

namespace {
constexpr float kLargestFloat = std::numeric_limits<float>::max();
constexpr PxU32 kLocationFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
constexpr PxU32 kBothQueries = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;

float RayDistance(float distance)
{
    return distance == std::numeric_limits<float>::infinity() ? kLargestFloat : distance;
}

PxVec3 Kit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

PxQueryFilterData Flags(PxU32 flags)
{
    return PxQueryFilterData(PxFilterData(), flags);
}

// Touching hits converted and appended to a list.
template <typename KitHit> struct AppendHits : PxHitCallback<KitHit>
{
    dynamic_array<RaycastHit>& out;
    bool sweep;
    AppendHits(KitHit* buffer, dynamic_array<RaycastHit>& list, bool isSweep)
        : PxHitCallback<KitHit>(buffer, PhysicsSceneQueries::kHitBufferSize), out(list), sweep(isSweep)
    {
    }
    bool processTouches(const KitHit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i) {
            RaycastHit record;
            FillHit(hits[i], record);
            out.push_back(record);
        }
        return true;
    }
    void FillHit(const PxRaycastHit& hit, RaycastHit& record) const
    {
        FillRaycastHit(hit, record, false, hit.u, hit.v);
    }
    void FillHit(const PxSweepHit& hit, RaycastHit& record) const { FillRaycastHit(hit, record, true); }
};

// Touching hits written into the caller's array until it is full; then the kit stops.
template <typename KitHit> struct WriteHits : AppendHits<KitHit>
{
    RaycastHit* results;
    int length;
    int written = 0;
    dynamic_array<RaycastHit> unused;
    WriteHits(KitHit* buffer, RaycastHit* array, int size, bool isSweep)
        : AppendHits<KitHit>(buffer, unused, isSweep), results(array), length(size)
    {
    }
    bool processTouches(const KitHit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count && written < length; ++i)
            this->FillHit(hits[i], results[written++]);
        return written < length;
    }
};

struct AppendColliders : PxOverlapCallback
{
    dynamic_array<Collider*>& out;
    AppendColliders(PxOverlapHit* buffer, dynamic_array<Collider*>& list)
        : PxOverlapCallback(buffer, PhysicsSceneQueries::kHitBufferSize), out(list)
    {
    }
    bool processTouches(const PxOverlapHit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            out.push_back(static_cast<Collider*>(hits[i].shape->userData));
        return true;
    }
};

struct WriteColliders : PxOverlapCallback
{
    Collider** results;
    int length;
    int written = 0;
    WriteColliders(PxOverlapHit* buffer, Collider** array, int size)
        : PxOverlapCallback(buffer, PhysicsSceneQueries::kHitBufferSize), results(array), length(size)
    {
    }
    bool processTouches(const PxOverlapHit* hits, PxU32 count) override
    {
        for (PxU32 i = 0; i < count && written < length; ++i)
            results[written++] = static_cast<Collider*>(hits[i].shape->userData);
        return written < length;
    }
};

template <typename T> void PrepareHits(dynamic_array<T>& hits)
{
    hits.resize_initialized(PhysicsSceneQueries::kHitBufferSize);
    for (T& hit : hits) {
        hit = T();
        hit.faceIndex = 0xFFFFFFFFu;
    }
}

PxTransform BoxPose(const Vector3f& centre, const Quaternionf& orientation)
{
    return PxTransform(Kit(centre), PxQuat(orientation.x, orientation.y, orientation.z, orientation.w));
}
} // namespace

bool QueriesHitTriggers(int triggerHitMode)
{
    if (triggerHitMode == kTriggerHitModeIgnore)
        return false;
    if (triggerHitMode == kTriggerHitModeCollide)
        return true;
    const PhysicsManager* manager = GetPhysicsManager();
    return manager ? manager->GetQueriesHitTriggers() : true;
}

QueryFilter::QueryFilter(PxQueryHitType::Enum hitType, uint32_t layerMask, int triggerHitMode,
                         const PxRigidActor* ignoredActor)
    : m_HitType(hitType), m_IgnoredActor(ignoredActor), m_LayerMask(layerMask),
      m_HitsTriggers(QueriesHitTriggers(triggerHitMode))
{
}

PxQueryHitType::Enum QueryFilter::preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor* actor,
                                            PxU32&)
{
    if (actor == m_IgnoredActor)
        return PxQueryHitType::eNONE;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) && !m_HitsTriggers)
        return PxQueryHitType::eNONE;
    if (const auto* body = static_cast<const Rigidbody*>(actor->userData); body && !body->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    if (!(m_LayerMask & (1u << (shape->getQueryFilterData().word0 % 32))))
        return PxQueryHitType::eNONE;
    return m_HitType;
}

PxQueryHitType::Enum QueryFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    return static_cast<const PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

void FillRaycastHit(const PxLocationHit& hit, RaycastHit& out, bool sweep, float u, float v)
{
    out.collider = static_cast<Collider*>(hit.shape->userData);
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.distance = hit.distance;
    out.faceIndex = -1;
    PxTriangleMeshGeometry mesh;
    if (hit.shape->getTriangleMeshGeometry(mesh) && mesh.triangleMesh &&
        hit.faceIndex < mesh.triangleMesh->getNbTriangles())
        out.faceIndex = static_cast<int32_t>(mesh.triangleMesh->getTrianglesRemap()[hit.faceIndex]);
    out.uv = sweep ? Vector2f(0, 0) : Vector2f(u, v);
    if (sweep && !(hit.distance > 0.0f))
        out.point = Vector3f(0, 0, 0);
}

CapsuleBetween MakeCapsuleBetween(const Vector3f& p1, const Vector3f& p2, float radius)
{
    const Vector3f d = p2 - p1;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float w = length + d.x;
    PxQuat rotation(0.0f, -d.z, d.y, w);
    if (w < 0.0001f)
        rotation = PxQuat(-0.0f, 0.0f, 1.0f, 0.0f);
    const float norm = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                 rotation.w * rotation.w);
    if (norm != 0.0f)
        rotation = PxQuat(rotation.x / norm, rotation.y / norm, rotation.z / norm, rotation.w / norm);
    const Vector3f centre = (p1 + p2) * 0.5f;
    return {PxCapsuleGeometry(radius, length * 0.5f), PxTransform(Kit(centre), rotation)};
}

PhysicsSceneQueries::PhysicsSceneQueries()
    : m_SweepHits(kMemPhysics), m_RayHits(kMemPhysics), m_OverlapHits(kMemPhysics), m_ColliderResults(kMemPhysics),
      m_HitResults(kMemPhysics)
{
    PrepareHits(m_SweepHits);
    PrepareHits(m_RayHits);
    PrepareHits(m_OverlapHits);
    m_ColliderResults.reserve(kHitBufferSize);
    m_HitResults.reserve(kHitBufferSize);
}

bool PhysicsSceneQueries::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                                  uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    QueryFilter filter(PxQueryHitType::eBLOCK, mask, trigger);
    PxRaycastBuffer buffer;
    scene->raycast(Kit(origin), Kit(direction), RayDistance(maxDistance), buffer, kLocationFlags,
                   Flags(kBothQueries | PxQueryFlag::ePOSTFILTER), &filter);
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit, false, buffer.block.u, buffer.block.v);
    return true;
}

bool PhysicsSceneQueries::RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                      uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    QueryFilter filter(PxQueryHitType::eBLOCK, mask, trigger);
    PxRaycastBuffer buffer;
    scene->raycast(Kit(origin), Kit(direction), RayDistance(maxDistance), buffer, 0,
                   Flags(kBothQueries | PxQueryFlag::ePOSTFILTER | PxQueryFlag::eANY_HIT), &filter);
    return buffer.hasBlock;
}

const dynamic_array<RaycastHit>& PhysicsSceneQueries::RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                                 float maxDistance, uint32_t mask, int trigger)
{
    m_HitResults.clear();
    if (PxScene* scene = GetDynamicsScene()) {
        QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger);
        AppendHits<PxRaycastHit> hits(m_RayHits.data(), m_HitResults, false);
        scene->raycast(Kit(origin), Kit(direction), RayDistance(maxDistance), hits, kLocationFlags,
                       Flags(kBothQueries | PxQueryFlag::ePOSTFILTER), &filter);
    }
    return m_HitResults;
}

int PhysicsSceneQueries::RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction, RaycastHit* results,
                                         int length, float maxDistance, uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene || !results || length <= 0)
        return 0;
    QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger);
    WriteHits<PxRaycastHit> hits(m_RayHits.data(), results, length, false);
    scene->raycast(Kit(origin), Kit(direction), RayDistance(maxDistance), hits, kLocationFlags,
                   Flags(kBothQueries | PxQueryFlag::ePOSTFILTER), &filter);
    return hits.written;
}

bool PhysicsSceneQueries::SweepSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                                      float maxDistance, RaycastHit& hit, uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    QueryFilter filter(PxQueryHitType::eBLOCK, mask, trigger);
    PxSweepBuffer buffer;
    scene->sweep(geometry, pose, Kit(direction), maxDistance, buffer, kLocationFlags,
                 Flags(kBothQueries | PxQueryFlag::ePOSTFILTER), &filter, nullptr, 0.0f);
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit, true);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsSceneQueries::SweepAll(const PxGeometry& geometry, const PxTransform& pose,
                                                               const Vector3f& direction, float maxDistance,
                                                               uint32_t mask, int trigger)
{
    m_HitResults.clear();
    if (PxScene* scene = GetDynamicsScene()) {
        QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger);
        AppendHits<PxSweepHit> hits(m_SweepHits.data(), m_HitResults, true);
        scene->sweep(geometry, pose, Kit(direction), maxDistance, hits, kLocationFlags | PxHitFlag::eMESH_BOTH_SIDES,
                     Flags(kBothQueries), &filter, nullptr, 0.0f);
    }
    return m_HitResults;
}

int PhysicsSceneQueries::SweepNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                                       RaycastHit* results, int length, float maxDistance, uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene || !results || length <= 0)
        return 0;
    QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger);
    WriteHits<PxSweepHit> hits(m_SweepHits.data(), results, length, true);
    scene->sweep(geometry, pose, Kit(direction), maxDistance, hits, kLocationFlags | PxHitFlag::eMESH_BOTH_SIDES,
                 Flags(kBothQueries), &filter, nullptr, 0.0f);
    return hits.written;
}

bool PhysicsSceneQueries::CapsuleCast(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction,
                                      float maxDistance, RaycastHit& hit, uint32_t mask, int trigger)
{
    const CapsuleBetween capsule = MakeCapsuleBetween(p1, p2, radius);
    return SweepSingle(capsule.geometry, capsule.pose, direction, maxDistance, hit, mask, trigger);
}

const dynamic_array<RaycastHit>& PhysicsSceneQueries::CapsuleCastAll(const Vector3f& p1, const Vector3f& p2,
                                                                     float radius, const Vector3f& direction,
                                                                     float maxDistance, uint32_t mask, int trigger)
{
    const CapsuleBetween capsule = MakeCapsuleBetween(p1, p2, radius);
    return SweepAll(capsule.geometry, capsule.pose, direction, maxDistance, mask, trigger);
}

int PhysicsSceneQueries::CapsuleCastNonAlloc(const Vector3f& p1, const Vector3f& p2, float radius,
                                             const Vector3f& direction, RaycastHit* results, int length,
                                             float maxDistance, uint32_t mask, int trigger)
{
    const CapsuleBetween capsule = MakeCapsuleBetween(p1, p2, radius);
    return SweepNonAlloc(capsule.geometry, capsule.pose, direction, results, length, maxDistance, mask, trigger);
}

bool PhysicsSceneQueries::BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                                  const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t mask,
                                  int trigger)
{
    return SweepSingle(PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), BoxPose(centre, orientation),
                       direction, maxDistance, hit, mask, trigger);
}

const dynamic_array<RaycastHit>& PhysicsSceneQueries::BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents,
                                                                 const Vector3f& direction,
                                                                 const Quaternionf& orientation, float maxDistance,
                                                                 uint32_t mask, int trigger)
{
    return SweepAll(PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), BoxPose(centre, orientation), direction,
                    maxDistance, mask, trigger);
}

int PhysicsSceneQueries::BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                                         RaycastHit* results, int length, const Quaternionf& orientation,
                                         float maxDistance, uint32_t mask, int trigger)
{
    return SweepNonAlloc(PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), BoxPose(centre, orientation),
                         direction, results, length, maxDistance, mask, trigger);
}

const dynamic_array<Collider*>& PhysicsSceneQueries::OverlapAll(const PxGeometry& geometry, const PxTransform& pose,
                                                                uint32_t mask, int trigger)
{
    m_ColliderResults.clear();
    if (PxScene* scene = GetDynamicsScene()) {
        QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger);
        AppendColliders hits(m_OverlapHits.data(), m_ColliderResults);
        scene->overlap(geometry, pose, hits, Flags(kBothQueries), &filter);
    }
    return m_ColliderResults;
}

int PhysicsSceneQueries::OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** results,
                                         int length, uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene || !results || length <= 0)
        return 0;
    QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger);
    WriteColliders hits(m_OverlapHits.data(), results, length);
    scene->overlap(geometry, pose, hits, Flags(kBothQueries), &filter);
    return hits.written;
}

bool PhysicsSceneQueries::Check(const PxGeometry& geometry, const PxTransform& pose, uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    QueryFilter filter(PxQueryHitType::eBLOCK, mask, trigger);
    PxOverlapBuffer buffer;
    return scene->overlap(geometry, pose, buffer, Flags(kBothQueries | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK),
                          &filter);
}

const dynamic_array<Collider*>& PhysicsSceneQueries::OverlapSphere(const Vector3f& centre, float radius, uint32_t mask,
                                                                   int trigger)
{
    return OverlapAll(PxSphereGeometry(radius), PxTransform(Kit(centre)), mask, trigger);
}

int PhysicsSceneQueries::OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** results, int length,
                                               uint32_t mask, int trigger)
{
    return OverlapNonAlloc(PxSphereGeometry(radius), PxTransform(Kit(centre)), results, length, mask, trigger);
}

const dynamic_array<Collider*>& PhysicsSceneQueries::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents,
                                                                const Quaternionf& orientation, uint32_t mask,
                                                                int trigger)
{
    return OverlapAll(PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), BoxPose(centre, orientation), mask,
                      trigger);
}

int PhysicsSceneQueries::OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents,
                                            const Quaternionf& orientation, Collider** results, int length,
                                            uint32_t mask, int trigger)
{
    return OverlapNonAlloc(PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), BoxPose(centre, orientation),
                           results, length, mask, trigger);
}

bool PhysicsSceneQueries::CheckSphere(const Vector3f& centre, float radius, uint32_t mask, int trigger)
{
    return Check(PxSphereGeometry(radius), PxTransform(Kit(centre)), mask, trigger);
}

bool PhysicsSceneQueries::CheckCapsule(const Vector3f& start, const Vector3f& end, float radius, uint32_t mask,
                                       int trigger)
{
    const CapsuleBetween capsule = MakeCapsuleBetween(start, end, radius);
    return Check(capsule.geometry, capsule.pose, mask, trigger);
}

bool PhysicsSceneQueries::CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                   uint32_t mask, int trigger)
{
    return Check(PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), BoxPose(centre, orientation), mask,
                 trigger);
}

bool PhysicsSceneQueries::SweepTest(PxRigidActor& body, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                                    uint32_t mask, int trigger)
{
    PxScene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    QueryFilter filter(PxQueryHitType::eBLOCK, mask, trigger, &body);
    PxSweepHit closest;
    PxU32 shapeIndex = 0;
    if (!PxRigidBodyExt::linearSweepSingle(body, *scene, Kit(direction), RayDistance(maxDistance), kLocationFlags,
                                           closest, shapeIndex, Flags(kBothQueries | PxQueryFlag::ePOSTFILTER), &filter,
                                           nullptr, 0.0f))
        return false;
    FillRaycastHit(closest, hit, true);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsSceneQueries::SweepTestAll(PxRigidActor& body, const Vector3f& direction,
                                                                   float maxDistance, uint32_t mask, int trigger)
{
    m_HitResults.clear();
    PxScene* scene = GetDynamicsScene();
    if (!scene)
        return m_HitResults;
    QueryFilter filter(PxQueryHitType::eTOUCH, mask, trigger, &body);
    PxU32 shapeIndices[kHitBufferSize];
    PxSweepHit block;
    PxI32 blockShape = -1;
    bool overflow = false;
    const PxI32 count = PxRigidBodyExt::linearSweepMultiple(
        body, *scene, Kit(direction), RayDistance(maxDistance), kLocationFlags, m_SweepHits.data(), shapeIndices,
        kHitBufferSize, block, blockShape, overflow, Flags(kBothQueries | PxQueryFlag::ePOSTFILTER), &filter, nullptr,
        0.0f);
    m_HitResults.resize_initialized(count > 0 ? size_t(count) : 0);
    for (PxI32 i = 0; i < count; ++i)
        FillRaycastHit(m_SweepHits[size_t(i)], m_HitResults[size_t(i)], true);
    return m_HitResults;
}
