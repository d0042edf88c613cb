// The 2D world's queries: line and ray casts, circle and box casts, 3D-ray picking, point, circle and area
// overlaps and the particles' path casts, over the adapter's broad phase with the engine's filters and orders.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace {
constexpr float kInfiniteReach = 100000.0f;

float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}

float Magnitude(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}

struct QueryFilter
{
    uint32_t layerMask = 0;
    float minDepth = -FLT_MAX;
    float maxDepth = FLT_MAX;
    bool hitTriggers = true;
};

// False (find nothing) for a NaN bound.
bool MakeFilter(uint32_t layerMask, float minDepth, float maxDepth, QueryFilter& filter)
{
    if (std::isnan(minDepth) || std::isnan(maxDepth))
        return false;
    filter.layerMask = layerMask;
    filter.minDepth = std::clamp(minDepth, -FLT_MAX, FLT_MAX);
    filter.maxDepth = std::clamp(maxDepth, -FLT_MAX, FLT_MAX);
    if (!(filter.maxDepth > filter.minDepth))
        std::swap(filter.minDepth, filter.maxDepth);
    const Physics2DSettings* settings = GetPhysics2DSettings();
    filter.hitTriggers = !settings || settings->GetQueriesHitTriggers();
    return true;
}

bool StartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return !settings || settings->GetQueriesStartInColliders();
}

float DepthOf(const Collider2D& collider)
{
    const Transform* transform = collider.GetGameObjectPtr() ? collider.GetGameObjectPtr()->QueryTransform() : nullptr;
    return transform ? transform->GetPosition().z : 0.0f;
}

// The collider of a fixture that passes the filter, else null.
Collider2D* Filtered(const b2Fixture& fixture, const QueryFilter& filter, float* depth = nullptr)
{
    if (Box2DBackend::IsSensor(fixture) && !filter.hitTriggers)
        return nullptr;
    auto* collider = static_cast<Collider2D*>(Box2DBackend::GetFixtureUserData(fixture));
    if (!collider)
        return nullptr;
    const GameObject* gameObject = collider->GetGameObjectPtr();
    if (!gameObject || gameObject->GetLayer() >= 32 || (filter.layerMask & (1u << gameObject->GetLayer())) == 0)
        return nullptr;
    const float z = DepthOf(*collider);
    if (depth)
        *depth = z;
    return z >= filter.minDepth && z <= filter.maxDepth ? collider : nullptr;
}

bool Finite(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

template <typename T> bool Holds(const dynamic_array<T>& items, const Collider2D* collider, size_t* at = nullptr)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if constexpr (std::is_same_v<T, RaycastHit2D>) {
            if (items[i].collider != collider)
                continue;
        } else if (items[i] != collider) {
            continue;
        }
        if (at)
            *at = i;
        return true;
    }
    return false;
}

void SortByFraction(dynamic_array<RaycastHit2D>& hits, size_t from)
{
    std::stable_sort(hits.begin() + from, hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

// Appends each filtered collider of a fixture the test accepts once, then sorts the new ones by depth.
struct DepthEntry
{
    float z;
    Collider2D* collider;
};

struct OverlapQuery
{
    const QueryFilter* filter;
    dynamic_array<Collider2D*>* results;
    bool (*test)(const b2Fixture& fixture, const OverlapQuery& query);
    Vector2f point;
    Physics2DQueryShape shape;
    dynamic_array<DepthEntry> found{kMemTempAlloc};
};

void VisitOverlap(b2Fixture& fixture, void* context)
{
    auto& query = *static_cast<OverlapQuery*>(context);
    float z = 0.0f;
    Collider2D* collider = Filtered(fixture, *query.filter, &z);
    if (!collider)
        return;
    for (const DepthEntry& known : query.found)
        if (known.collider == collider)
            return;
    if (query.test(fixture, query))
        query.found.push_back(DepthEntry{z, collider});
}

// The depth is taken once per collider, as the filter read it.
int RunOverlap(OverlapQuery& query, const Vector2f& lower, const Vector2f& upper)
{
    Box2DBackend::QueryBox(*GetPhysics2DWorld(), lower, upper, &VisitOverlap, &query);
    std::stable_sort(query.found.begin(), query.found.end(),
                     [](const DepthEntry& a, const DepthEntry& b) { return a.z < b.z; });
    for (const DepthEntry& entry : query.found)
        query.results->push_back(entry.collider);
    return static_cast<int>(query.found.size());
}

int OverlapPointQuery2D(const Vector2f& point, const QueryFilter& filter, dynamic_array<Collider2D*>& results)
{
    if (!GetPhysics2DWorld() || !Finite(point))
        return 0;
    OverlapQuery query{
        &filter,
        &results,
        [](const b2Fixture& fixture, const OverlapQuery& q) { return Box2DBackend::TestPoint(fixture, q.point); },
        point,
        {}};
    return RunOverlap(query, point, point);
}

int OverlapShapeQuery2D(const Physics2DQueryShape& shape, const Vector2f& position, const QueryFilter& filter,
                        dynamic_array<Collider2D*>& results)
{
    if (!GetPhysics2DWorld() || !Finite(position))
        return 0;
    OverlapQuery query{&filter, &results,
                       [](const b2Fixture& fixture, const OverlapQuery& q) {
                           return Box2DBackend::TestShapeOverlap(q.shape, q.point, 0.0f, fixture);
                       },
                       position, shape};
    Vector2f lower, upper;
    Box2DBackend::GetQueryShapeBounds(shape, position, 0.0f, lower, upper);
    return RunOverlap(query, lower, upper);
}

struct LineQuery
{
    const QueryFilter* filter;
    dynamic_array<RaycastHit2D>* hits;
    Vector2f start;
};

// One hit per collider, the nearest; sorting by collider first keeps long rays across many colliders linear-log.
void KeepNearestPerCollider(dynamic_array<RaycastHit2D>& hits, size_t from)
{
    if (hits.size() - from < 2)
        return;
    // Small keys sort faster than whole hits; each collider's farther hits are then dropped in place.
    struct Key
    {
        const Collider2D* collider;
        float fraction;
        uint32_t index;
    };
    dynamic_array<Key> keys(kMemTempAlloc);
    keys.reserve(hits.size() - from);
    for (size_t i = from; i < hits.size(); ++i)
        keys.push_back(Key{hits[i].collider, hits[i].fraction, static_cast<uint32_t>(i)});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.collider != b.collider ? std::less<const Collider2D*>()(a.collider, b.collider)
                                        : a.fraction < b.fraction;
    });
    bool dropped = false;
    for (size_t k = 1; k < keys.size(); ++k)
        if (keys[k].collider == keys[k - 1].collider) {
            hits[keys[k].index].collider = nullptr;
            dropped = true;
        }
    if (dropped)
        hits.erase(std::remove_if(hits.begin() + from, hits.end(),
                                  [](const RaycastHit2D& hit) { return hit.collider == nullptr; }),
                   hits.end());
}

void VisitCrossing(const Physics2DRayCrossing& crossing, void* context)
{
    auto& query = *static_cast<LineQuery*>(context);
    Collider2D* collider = Filtered(*crossing.fixture, *query.filter);
    if (!collider)
        return;
    RaycastHit2D hit;
    hit.centroid = hit.point = crossing.point;
    hit.normal = crossing.normal;
    hit.fraction = crossing.fraction;
    hit.distance = crossing.fraction > 0.0f ? Magnitude(crossing.point - query.start) : 0.0f;
    hit.collider = collider;
    query.hits->push_back(hit);
}

// Appends to the caller's array: the hits of this query are its tail from `before` on.
int RaycastQuery2D(const Vector2f& start, const Vector2f& end, const QueryFilter& filter, bool startInside,
                   dynamic_array<RaycastHit2D>& results)
{
    if (!GetPhysics2DWorld() || !Finite(start) || !Finite(end))
        return 0;
    const size_t before = results.size();
    const Vector2f along = start - end;
    const bool hasLength = SqrMagnitude(along) > 1.4210855e-14f;
    if (startInside || StartInColliders()) {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        OverlapPointQuery2D(start, filter, inside);
        const float length = Magnitude(along);
        const Vector2f normal = hasLength && std::isfinite(length) ? along / length : Vector2f();
        for (Collider2D* collider : inside)
            results.push_back(RaycastHit2D{start, start, normal, 0.0f, 0.0f, collider});
    }
    if (hasLength) {
        LineQuery query{&filter, &results, start};
        Box2DBackend::RayCastAll(*GetPhysics2DWorld(), start, end, &VisitCrossing, &query);
    }
    KeepNearestPerCollider(results, before);
    SortByFraction(results, before);
    return static_cast<int>(results.size() - before);
}

// A ray form's segment: the normalised direction over the distance (100000 for +inf or an end that overflows).
// False for a NaN; infinite tells the caller to scale the fractions.
bool RaySegment(const Vector2f& origin, const Vector2f& direction, float distance, Vector2f& end, bool& infinite)
{
    if (!Finite(origin) || !Finite(direction) || std::isnan(distance))
        return false;
    const float length = Magnitude(direction);
    if (!std::isfinite(length))
        return false;
    const Vector2f unit = length > 0.0f ? direction / length : Vector2f();
    infinite = distance == INFINITY;
    end = origin + unit * (infinite ? kInfiniteReach : distance);
    if (!std::isfinite(Magnitude(end - origin)) || !Finite(end))
        end = origin + unit * kInfiniteReach;
    return true;
}

int CopyFirst(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* results, int n)
{
    const int count = std::min(static_cast<int>(hits.size()), std::max(n, 0));
    std::copy(hits.begin(), hits.begin() + count, results);
    return count;
}

struct ShapeCandidate
{
    Collider2D* collider;
    const b2Fixture* fixture;
    int child = -1;
    float fraction = FLT_MAX;
};

struct CandidateQuery
{
    const QueryFilter* filter;
    dynamic_array<ShapeCandidate>* candidates;
};

void VisitCandidate(b2Fixture& fixture, void* context)
{
    auto& query = *static_cast<CandidateQuery*>(context);
    Collider2D* collider = Filtered(fixture, *query.filter);
    if (!collider)
        return;
    // A chain reports one proxy per child: one candidate per fixture.
    for (const ShapeCandidate& known : *query.candidates)
        if (known.fixture == &fixture)
            return;
    query.candidates->push_back(ShapeCandidate{collider, &fixture});
}

int ShapeCastQuery2D(const Physics2DQueryShape& shape, const Vector2f& origin, const Vector2f& end, float angle,
                     const QueryFilter& filter, dynamic_array<RaycastHit2D>& results)
{
    if (!GetPhysics2DWorld() || !Finite(origin) || !Finite(end) || !std::isfinite(angle))
        return 0;
    Vector2f lowerStart, upperStart, lowerEnd, upperEnd;
    Box2DBackend::GetQueryShapeBounds(shape, origin, angle, lowerStart, upperStart);
    Box2DBackend::GetQueryShapeBounds(shape, end, angle, lowerEnd, upperEnd);
    dynamic_array<ShapeCandidate> candidates(kMemDynamicArray);
    CandidateQuery query{&filter, &candidates};
    Box2DBackend::QueryBox(
        *GetPhysics2DWorld(), Vector2f(std::min(lowerStart.x, lowerEnd.x), std::min(lowerStart.y, lowerEnd.y)),
        Vector2f(std::max(upperStart.x, upperEnd.x), std::max(upperStart.y, upperEnd.y)), &VisitCandidate, &query);
    if (candidates.empty())
        return 0;
    const bool startInside = StartInColliders();
    dynamic_array<ShapeCandidate> accepted(kMemDynamicArray);
    for (ShapeCandidate& candidate : candidates) {
        float maxTime = 1.0f;
        for (int child = 0; child < Box2DBackend::GetChildCount(*candidate.fixture); ++child) {
            float time = 0.0f;
            if (Box2DBackend::ShapeCastChild(shape, origin, end, angle, *candidate.fixture, child, startInside, maxTime,
                                             time)) {
                candidate.child = child;
                candidate.fraction = maxTime = time;
            }
        }
        if (candidate.child >= 0)
            accepted.push_back(candidate);
    }
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const ShapeCandidate& a, const ShapeCandidate& b) { return a.fraction < b.fraction; });
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (const ShapeCandidate& candidate : accepted) {
        size_t at = 0;
        const bool known = Holds(hits, candidate.collider, &at);
        if (known && !(hits[at].fraction > candidate.fraction))
            continue;
        RaycastHit2D hit;
        hit.centroid = origin + (end - origin) * candidate.fraction;
        if (!Box2DBackend::ShapeContact(shape, hit.centroid, angle, *candidate.fixture, candidate.child, hit.point,
                                        hit.normal))
            continue;
        hit.fraction = candidate.fraction;
        hit.distance = Magnitude(hit.centroid - origin);
        hit.collider = candidate.collider;
        if (known)
            hits[at] = hit;
        else
            hits.push_back(hit);
    }
    SortByFraction(hits, 0);
    results.insert(results.end(), hits.begin(), hits.end());
    return static_cast<int>(hits.size());
}

void ScaleFractions(dynamic_array<RaycastHit2D>& hits, size_t from, bool infinite)
{
    if (infinite)
        for (size_t i = from; i < hits.size(); ++i)
            hits[i].fraction *= kInfiniteReach;
}
} // namespace

int Physics2DManager::LinecastAll(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth,
                                  float maxDepth, dynamic_array<RaycastHit2D>& results, bool startInside)
{
    QueryFilter filter;
    return MakeFilter(layerMask, minDepth, maxDepth, filter) ? RaycastQuery2D(start, end, filter, startInside, results)
                                                             : 0;
}

int Physics2DManager::Linecast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth,
                               float maxDepth, RaycastHit2D* results, int n, bool startInside)
{
    if (n <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    LinecastAll(start, end, layerMask, minDepth, maxDepth, hits, startInside);
    return CopyFirst(hits, results, n);
}

int Physics2DManager::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                                 float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& results, bool startInside)
{
    Vector2f end;
    bool infinite = false;
    if (!RaySegment(origin, direction, distance, end, infinite))
        return 0;
    const size_t before = results.size();
    const int count = LinecastAll(origin, end, layerMask, minDepth, maxDepth, results, startInside);
    ScaleFractions(results, before, infinite);
    return count;
}

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                              float minDepth, float maxDepth, RaycastHit2D* results, int n, bool startInside)
{
    if (n <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    RaycastAll(origin, direction, distance, layerMask, minDepth, maxDepth, hits, startInside);
    return CopyFirst(hits, results, n);
}

int Physics2DManager::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                    uint32_t layerMask, float minDepth, float maxDepth,
                                    dynamic_array<RaycastHit2D>& results)
{
    Vector2f end;
    bool infinite = false;
    QueryFilter filter;
    if (!(radius > 0.0001f) || !std::isfinite(radius) || !RaySegment(origin, direction, distance, end, infinite) ||
        !MakeFilter(layerMask, minDepth, maxDepth, filter))
        return 0;
    Physics2DQueryShape shape;
    shape.radius = radius;
    const size_t before = results.size();
    const int count = ShapeCastQuery2D(shape, origin, end, 0.0f, filter, results);
    ScaleFractions(results, before, infinite);
    return count;
}

int Physics2DManager::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                 uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int n)
{
    if (n <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, hits);
    return CopyFirst(hits, results, n);
}

int Physics2DManager::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                                 float distance, uint32_t layerMask, float minDepth, float maxDepth,
                                 dynamic_array<RaycastHit2D>& results)
{
    Vector2f end;
    bool infinite = false;
    QueryFilter filter;
    if (!(size.x > 0.0001f) || !(size.y > 0.0001f) || !Finite(size) || !std::isfinite(angle) ||
        !RaySegment(origin, direction, distance, end, infinite) || !MakeFilter(layerMask, minDepth, maxDepth, filter))
        return 0;
    Physics2DQueryShape shape;
    shape.isBox = true;
    shape.halfExtents = size * 0.5f;
    const size_t before = results.size();
    const int count = ShapeCastQuery2D(shape, origin, end, std::fmod(angle, 360.0f) * 0.0174533f, filter, results);
    ScaleFractions(results, before, infinite);
    return count;
}

int Physics2DManager::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                              float distance, uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* results,
                              int n)
{
    if (n <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, hits);
    return CopyFirst(hits, results, n);
}

int Physics2DManager::GetRayIntersectionAll(const Ray& ray, float distance, uint32_t layerMask,
                                            dynamic_array<RaycastHit2D>& results)
{
    const float length = Magnitude(ray.direction);
    if (!std::isfinite(length) || !(length > 0.0f) || std::isnan(distance) || !std::isfinite(ray.origin.x) ||
        !std::isfinite(ray.origin.y) || !std::isfinite(ray.origin.z))
        return 0;
    const Vector3f direction = ray.direction / length;
    const bool infinite = distance == INFINITY;
    const float reach = infinite ? kInfiniteReach : distance;
    const Vector3f end = ray.origin + direction * reach;
    // Parallel to the plane (a zero or tiny distance too): the 1 / distance below is reached only past this.
    if (!std::isfinite(end.x) || !std::isfinite(end.y) || !std::isfinite(end.z) ||
        !(std::fabs(ray.origin.z - end.z) > 0.000001f))
        return 0;
    const float scale = infinite ? 1.0f : 1.0f / distance;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (LinecastAll(Vector2f(ray.origin.x, ray.origin.y), Vector2f(end.x, end.y), layerMask, ray.origin.z, end.z, hits,
                    true) == 0)
        return 0;
    const bool towardsPositive = end.z > ray.origin.z;
    std::stable_sort(hits.begin(), hits.end(), [towardsPositive](const RaycastHit2D& a, const RaycastHit2D& b) {
        return towardsPositive ? DepthOf(*a.collider) < DepthOf(*b.collider)
                               : DepthOf(*a.collider) > DepthOf(*b.collider);
    });
    int count = 0;
    for (RaycastHit2D hit : hits) {
        // direction.z is not 0: the ray leaves its start plane by more than 0.000001 over a finite reach.
        const float t = (DepthOf(*hit.collider) - ray.origin.z) / direction.z;
        const Vector3f at = ray.origin + direction * t;
        const Vector2f point(at.x, at.y);
        if (!hit.collider->OverlapPoint(point))
            continue;
        hit.point = point;
        hit.fraction = t * scale;
        hit.distance = t;
        results.push_back(hit);
        ++count;
    }
    return count;
}

int Physics2DManager::GetRayIntersectionBuffered(const Ray& ray, float distance, uint32_t layerMask,
                                                 RaycastHit2D* results, int n)
{
    if (n <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetRayIntersectionAll(ray, distance, layerMask, hits);
    return CopyFirst(hits, results, n);
}

bool Physics2DManager::GetRayIntersection(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit)
{
    return GetRayIntersectionBuffered(ray, distance, layerMask, &hit, 1) == 1;
}

int Physics2DManager::OverlapPointAll(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth,
                                      dynamic_array<Collider2D*>& results)
{
    QueryFilter filter;
    return MakeFilter(layerMask, minDepth, maxDepth, filter) ? OverlapPointQuery2D(point, filter, results) : 0;
}

int Physics2DManager::OverlapCircleAll(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth,
                                       float maxDepth, dynamic_array<Collider2D*>& results)
{
    QueryFilter filter;
    if (!std::isfinite(radius) || !MakeFilter(layerMask, minDepth, maxDepth, filter))
        return 0;
    if (radius < 0.00001f)
        return OverlapPointQuery2D(centre, filter, results);
    Physics2DQueryShape shape;
    shape.radius = radius;
    return OverlapShapeQuery2D(shape, centre, filter, results);
}

int Physics2DManager::OverlapAreaAll(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth,
                                     float maxDepth, dynamic_array<Collider2D*>& results)
{
    QueryFilter filter;
    if (!Finite(a) || !Finite(b) || !MakeFilter(layerMask, minDepth, maxDepth, filter))
        return 0;
    const Vector2f lower(std::min(a.x, b.x), std::min(a.y, b.y));
    const Vector2f upper(std::max(a.x, b.x), std::max(a.y, b.y));
    const Vector2f half = (upper - lower) * 0.5f;
    if (!Finite(half))
        return 0;
    Physics2DQueryShape shape;
    shape.isBox = true;
    shape.halfExtents = half;
    return OverlapShapeQuery2D(shape, (lower + upper) * 0.5f, filter, results);
}

namespace {
Collider2D* FirstOf(const dynamic_array<Collider2D*>& colliders)
{
    return colliders.empty() ? nullptr : colliders[0];
}
} // namespace

Collider2D* Physics2DManager::OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapPointAll(point, layerMask, minDepth, maxDepth, colliders);
    return FirstOf(colliders);
}

Collider2D* Physics2DManager::OverlapCircle(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth,
                                            float maxDepth)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapCircleAll(centre, radius, layerMask, minDepth, maxDepth, colliders);
    return FirstOf(colliders);
}

Collider2D* Physics2DManager::OverlapArea(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth,
                                          float maxDepth)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapAreaAll(a, b, layerMask, minDepth, maxDepth, colliders);
    return FirstOf(colliders);
}

GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2D& hit)
{
    if (!hit.collider)
        return nullptr;
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

int Physics2DManager::CollideParticles(const dynamic_array<ParticleCollisionQuery2D>& queries,
                                       ParticleCollisionHit2D* results, int capacity, uint32_t layerMask,
                                       uint32_t lastIndex)
{
    int written = 0;
    const float skin = GetPhysics2DRuntimeSettings().polygonRadius;
    for (const ParticleCollisionQuery2D& query : queries) {
        if (written >= capacity)
            break;
        const Vector2f start(query.start.x, query.start.y);
        const Vector2f path(query.end.x - query.start.x, query.end.y - query.start.y);
        RaycastHit2D hit;
        if (CircleCast(start, query.radius, path, Magnitude(path), layerMask, -INFINITY, INFINITY, &hit, 1) == 1) {
            ParticleCollisionHit2D& out = results[written++];
            out.particleIndex = query.particleIndex;
            out.point = Vector3f(hit.point.x + hit.normal.x * skin, hit.point.y + hit.normal.y * skin, query.end.z);
            out.normal = Vector3f(hit.normal.x, hit.normal.y, 0.0f);
            out.colliderInstanceID = hit.collider->GetInstanceID();
            const Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
            out.bodyInstanceID = body ? body->GetInstanceID() : out.colliderInstanceID;
        }
        // The queries past the last live particle are not the caller's.
        if (query.particleIndex == lastIndex)
            break;
    }
    return written;
}
