#include "Runtime/Physics/PhysicsRaycastInterface.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/BatchRayBounds.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kBoundsSlack = 0.00001f;
constexpr float kShortestSegment = 0.000001f;

struct Candidate
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};

// Collects the shapes the query filter accepts instead of hits: height fields in a list of their own, everything
// else into the candidate array, each while its list has room.
class CandidateShapeFilter : public PxQueryFilterCallback
{
public:
    CandidateShapeFilter(uint32_t mask, int triggerHitMode, size_t limit, dynamic_array<Candidate>& candidates)
        : m_Filter(PxQueryHitType::eTOUCH, mask, triggerHitMode), m_Limit(limit), m_Candidates(candidates),
          m_HeightFields(kMemTempAlloc)
    {
        m_HeightFields.reserve(limit);
    }
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                   PxU32& flags) override
    {
        if (m_Filter.preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        const bool heightField = shape->getGeometryType() == PxGeometryType::eHEIGHTFIELD;
        dynamic_array<Candidate>& list = heightField ? m_HeightFields : m_Candidates;
        if (list.size() < m_Limit)
            list.push_back({const_cast<PxRigidActor*>(actor), const_cast<PxShape*>(shape), 0xFFFFFFFFu});
        return PxQueryHitType::eNONE;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eNONE; }

    // Height fields take the end of the array, the first one found last, displacing other shapes past the limit.
    size_t Finish()
    {
        const size_t count = std::min(m_Limit, m_Candidates.size() + m_HeightFields.size());
        m_Candidates.resize_initialized(count);
        for (size_t i = 0; i < m_HeightFields.size() && i < count; ++i)
            m_Candidates[count - 1 - i] = m_HeightFields[i];
        return count;
    }

private:
    QueryFilter m_Filter;
    size_t m_Limit;
    dynamic_array<Candidate>& m_Candidates;
    dynamic_array<Candidate> m_HeightFields;
};

AABB WorldBoundsOf(const PxShape& shape)
{
    PxVec3 low, high;
    shape.getWorldBounds(low, high, 1.0f);
    return AABB(Vector3f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f),
                Vector3f((high.x - low.x) * 0.5f + kBoundsSlack, (high.y - low.y) * 0.5f + kBoundsSlack,
                         (high.z - low.z) * 0.5f + kBoundsSlack));
}

int InstanceIDOfBody(const Collider& collider)
{
    const Rigidbody* body = collider.GetRigidbody();
    return body ? body->GetInstanceID() : collider.GetInstanceID();
}
} // namespace

int PhysicsRaycastInterface::BatchRaycast(const dynamic_array<BatchRaycastRay>& rays,
                                          dynamic_array<BatchRaycastHit>& hits, uint32_t mask, bool includeDynamic,
                                          int candidateLimit, int triggerHitMode, bool acceptStartOverlaps)
{
    PxScene* scene = GetDynamicsScene();
    if (candidateLimit <= 0 || rays.empty() || !scene)
        return 0;
    const MinMaxBounds all = CalculateBatchRayBounds(rays);
    // Rays of NaN alone leave the box empty: nothing to select.
    if (!all.IsValid())
        return 0;
    const Vector3f half = all.GetExtent() + Vector3f(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    const Vector3f centre = all.GetCenter();

    dynamic_array<Candidate> candidates(kMemTempAlloc);
    candidates.reserve(size_t(candidateLimit));
    CandidateShapeFilter filter(mask, triggerHitMode, size_t(candidateLimit), candidates);
    PxOverlapBuffer nothing;
    const PxU32 flags =
        PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER | (includeDynamic ? PxU32(PxQueryFlag::eDYNAMIC) : 0u);
    scene->overlap(PxBoxGeometry(half.x, half.y, half.z), PxTransform(PxVec3(centre.x, centre.y, centre.z)), nothing,
                   PxQueryFilterData(PxFilterData(), flags), &filter);
    const size_t count = filter.Finish();
    if (count == 0)
        return 0;
    dynamic_array<AABB> bounds(kMemTempAlloc);
    bounds.resize_initialized(count);
    for (size_t i = 0; i < count; ++i)
        bounds[i] = WorldBoundsOf(*candidates[i].shape);

    if (hits.size() < rays.size())
        hits.resize_initialized(rays.size());
    const float minimum = acceptStartOverlaps ? -1.0f : 0.0f;
    int written = 0;
    for (size_t r = 0; r < rays.size(); ++r) {
        const BatchRaycastRay& ray = rays[r];
        if (!BatchRayOverlapsAnyAABB(ray, bounds.data(), static_cast<uint32_t>(count)))
            continue;
        const Vector3f d = ray.end - ray.start;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!(length > kShortestSegment))
            continue;
        const PxVec3 origin(ray.start.x, ray.start.y, ray.start.z), direction(d.x / length, d.y / length, d.z / length);
        float best = std::numeric_limits<float>::infinity();
        BatchRaycastHit found;
        bool any = false;
        for (size_t c = 0; c < count; ++c) {
            if (!BatchRayOverlapsAnyAABB(ray, &bounds[c], 1))
                continue;
            const PxShape& shape = *candidates[c].shape;
            PxRaycastHit hit;
            const PxGeometryHolder geometry = shape.getGeometry();
            if (PxGeometryQuery::raycast(origin, direction, geometry.any(), shape.getWorldPose(), length,
                                         PxHitFlag::eDEFAULT, 1, &hit) == 0)
                continue;
            const Vector3f point(hit.position.x, hit.position.y, hit.position.z);
            const Vector3f offset = point - ray.start;
            const float squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
            const auto* collider = static_cast<const Collider*>(shape.userData);
            if (!(hit.distance > minimum) || !(squared < best) || !collider || collider->GetIsTrigger())
                continue;
            best = squared;
            found.rayIndex = static_cast<int32_t>(r);
            found.point = point;
            found.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
            found.colliderInstanceID = collider->GetInstanceID();
            found.bodyInstanceID = InstanceIDOfBody(*collider);
            any = true;
        }
        if (any)
            hits[size_t(written++)] = found;
    }
    return written;
}

bool PhysicsRaycastInterface::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                      uint32_t mask, int triggerHitMode, RaycastHit& hit)
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager && manager->GetSceneQueries().Raycast(origin, direction, maxDistance, hit, mask, triggerHitMode);
}

void PhysicsRaycastInterface::RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                         uint32_t mask, int triggerHitMode, dynamic_array<RaycastHit>& hits)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (!manager)
        return;
    const dynamic_array<RaycastHit>& found =
        manager->GetSceneQueries().RaycastAll(origin, direction, maxDistance, mask, triggerHitMode);
    hits.reserve(hits.size() + found.size());
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

GameObject* PhysicsRaycastInterface::GetHitGameObject(const RaycastHit& hit)
{
    if (!hit.collider)
        return nullptr;
    if (const Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}
