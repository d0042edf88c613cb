// The collision step: planes or world candidates per particle, the reflection, life loss, sub-emitters, events
// and removal.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/Physics2DModuleInterface.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
// Below this an approach counts as parallel to the plane.
constexpr float kParallelEpsilon = 1.1920929e-7f;
// The contact offset of world hits.
constexpr float kWorldContactRadius = 0.00001f;
// Collision sub-emitters emit what a child gives over the first instant of its loop.
constexpr float kCollisionEmitWindow = 0.0001f;

struct GatheredPlane
{
    float normal[3];
    float d;
};
static_assert(sizeof(GatheredPlane) == 16, "a gathered plane is four floats");

ParticleCollisionHit NoCandidate(bool exact)
{
    return ParticleCollisionHit{Vector3f(0.0f, 0.0f, 0.0f), FLT_MAX, -1, -1, exact};
}

float Radius(const CollisionModule& module, const ParticleArrays& particles, uint32_t i)
{
    return particles.size[i] * 0.5f * module.radiusScale;
}

Vector3f PreviousPosition(const ParticleArrays& particles, uint32_t i, float dt)
{
    return particles.position[i] - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
}

// The 2D cast stops after the hit numbered as the shape limit; a negative limit never stops it.
int Capacity2D(int32_t shapeLimit, size_t window)
{
    if (shapeLimit < 0)
        return static_cast<int>(window);
    return static_cast<int>(std::min<int64_t>(int64_t(shapeLimit) + 1, int64_t(window)));
}
} // namespace

void CollisionModule::GatherPlanes(ParticleRuntimeState& state) const
{
    FreePlanes(state);
    if (!enabled || type != kPlanes)
        return;
    Transform* found[kMaxPlanes];
    int count = 0;
    for (const PPtr<Transform>& reference : planes) {
        Object* object = ::ResolveNullable(reference.GetInstanceID());
        if (!object || !IsDerivedFrom(*object, Component::kClassID))
            continue;
        GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
        if (Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr)
            found[count++] = transform;
    }
    if (count == 0)
        return;
    auto* block = static_cast<GatheredPlane*>(AllocateWithOptions(
        sizeof(GatheredPlane) * count, 16, kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, __FILE__, __LINE__));
    if (!block)
        return;
    int written = 0;
    for (int k = 0; k < count; ++k) {
        const Matrix4x4f matrix = found[k]->GetLocalToWorldMatrixNoScale();
        const Vector3f n = matrix.GetAxisY();
        const float length = Magnitude(n);
        if (!(length > 0.0f))
            continue;
        const float d = -Dot(matrix.GetPosition(), n);
        block[written++] = GatheredPlane{{n.x / length, n.y / length, n.z / length}, d / length};
    }
    state.collisionPlanes = block;
    state.collisionPlaneCount = written;
}

void CollisionModule::FreePlanes(ParticleRuntimeState& state)
{
    if (state.collisionPlanes)
        FreeWithLabel(const_cast<void*>(state.collisionPlanes), kMemTempAlloc);
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
}

void CollisionModule::PlanesToSimulationSpace(const ParticleSystemSettings& settings, ParticleRuntimeState& state) const
{
    if (type != kPlanes || !settings.moveWithTransform || !state.collisionPlanes)
        return;
    auto* planesIn = static_cast<GatheredPlane*>(const_cast<void*>(state.collisionPlanes));
    for (int k = 0; k < state.collisionPlaneCount; ++k) {
        GatheredPlane& plane = planesIn[k];
        const Vector3f n(plane.normal[0], plane.normal[1], plane.normal[2]);
        const Vector3f p = state.worldToLocal.MultiplyPoint3(n * -plane.d);
        const Vector3f n2 = state.worldToLocal.MultiplyVector3(n);
        const float length = Magnitude(n2);
        if (!(length > 0.0f))
            continue;
        const float d2 = -Dot(n2, p);
        plane = GatheredPlane{{n2.x / length, n2.y / length, n2.z / length}, d2 / length};
    }
}

void CollisionModule::ReseedRandom(const ParticleSystemSettings& settings)
{
    random.SetSeed(ConfiguredOrAutomaticSeed(settings.randomSeed));
}

void CollisionModule::QueryWorld(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                 const ParticleArrays& particles, uint32_t first, uint32_t start, int32_t budget,
                                 float dt, ParticleCollisionHitList& list)
{
    const uint32_t count = particles.GetParticleCount();
    list.hits.resize_uninitialized(count);
    if (list.hits.size() != count)
        return;
    const bool cached = quality > 0;
    const float voxel = ParticleCollisionCache::UsableVoxelSize(voxelSize);
    const bool local = settings.moveWithTransform;
    RaycastInterface* physics3D = collisionMode == kCollide3D ? GetRaycastInterface() : nullptr;
    Physics2DModuleInterface* physics2D = collisionMode == kCollide2D ? GetPhysics2DModuleInterface() : nullptr;
    if (!physics3D && !physics2D)
        return;

    const uint32_t windowStart = cached ? std::min(start, count) : first;
    const uint32_t windowEnd =
        cached ? static_cast<uint32_t>(std::min<int64_t>(int64_t(windowStart) + std::max(budget, 0), count)) : count;
    list.raysCast = windowEnd - windowStart;
    list.cachedParticles = (count - windowEnd) + (windowStart - first);
    for (uint32_t i = first; i < count; ++i)
        list.hits[i] = NoCandidate(!cached);

    if (windowEnd > windowStart) {
        const size_t window = windowEnd - windowStart;
        dynamic_array<BatchRaycastRay> rays(kMemTempAlloc);
        rays.resize_uninitialized(window);
        if (rays.size() != window)
            return;
        const float cast = voxel * 4.0f;
        for (uint32_t i = windowStart; i < windowEnd; ++i) {
            const Vector3f previous = PreviousPosition(particles, i, dt);
            Vector3f end = particles.position[i];
            if (cached) {
                const Vector3f moved = particles.position[i] - previous;
                const float length = Magnitude(moved);
                end = length > 0.0f ? previous + moved * (cast / length) : previous;
            }
            BatchRaycastRay& ray = rays[i - windowStart];
            ray.userWord0 = i - windowStart;
            ray.start = local ? state.localToWorld.MultiplyPoint3(previous) : previous;
            ray.end = local ? state.localToWorld.MultiplyPoint3(end) : end;
            const float radius = Radius(*this, particles, i);
            std::memcpy(&ray.userWord1, &radius, sizeof(radius));
        }

        dynamic_array<BatchRaycastHit> results(kMemTempAlloc);
        results.resize_uninitialized(window);
        if (results.size() != window)
            return;
        int found = 0;
        if (physics3D) {
            found = physics3D->BatchRaycast(rays, results, collidesWith.m_Bits, collidesWithDynamic, maxCollisionShapes,
                                            0, interiorCollisions);
        } else {
            dynamic_array<ParticleCollisionQuery2D> queries(kMemTempAlloc);
            dynamic_array<ParticleCollisionHit2D> hits2D(kMemTempAlloc);
            queries.resize_uninitialized(window);
            hits2D.resize_uninitialized(window);
            if (queries.size() != window || hits2D.size() != window)
                return;
            for (size_t k = 0; k < window; ++k) {
                queries[k].particleIndex = static_cast<uint32_t>(k);
                queries[k].start = rays[k].start;
                queries[k].end = rays[k].end;
                std::memcpy(&queries[k].radius, &rays[k].userWord1, sizeof(float));
            }
            found = physics2D->CollideParticles(queries, hits2D.data(), Capacity2D(maxCollisionShapes, window),
                                                collidesWith.m_Bits, static_cast<uint32_t>(window - 1));
            found = std::clamp<int>(found, 0, static_cast<int>(window));
            for (int k = 0; k < found; ++k) {
                const ParticleCollisionHit2D& in = hits2D[k];
                results[k] = BatchRaycastHit{static_cast<int32_t>(in.particleIndex), in.point, in.normal,
                                             in.colliderInstanceID, in.bodyInstanceID};
            }
        }
        found = std::clamp<int>(found, 0, static_cast<int>(std::min(window, results.size())));
        for (int k = 0; k < found; ++k) {
            BatchRaycastHit& result = results[k];
            // The slot comes back from another module: anything outside the window is dropped.
            if (result.rayIndex < 0 || static_cast<size_t>(result.rayIndex) >= window)
                continue;
            if (local) {
                result.point = state.worldToLocal.MultiplyPoint3(result.point);
                result.normal = state.worldToLocal.MultiplyVector3(result.normal);
            }
            ParticleCollisionHit& hit = list.hits[windowStart + uint32_t(result.rayIndex)];
            hit.normal = result.normal;
            hit.d = -Dot(result.point, result.normal);
            hit.colliderInstanceID = result.colliderInstanceID;
            hit.bodyInstanceID = result.bodyInstanceID;
            if (cached) {
                const BatchRaycastRay& ray = rays[size_t(result.rayIndex)];
                cache.Insert(
                    ray.start, ray.end - ray.start,
                    ParticleCollisionCache::Plane{hit.normal, hit.d, hit.colliderInstanceID, hit.bodyInstanceID},
                    voxel);
            }
        }
    }

    if (!cached)
        return;
    const auto lookUp = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            Vector3f previous = PreviousPosition(particles, i, dt);
            Vector3f current = particles.position[i];
            if (local) {
                previous = state.localToWorld.MultiplyPoint3(previous);
                current = state.localToWorld.MultiplyPoint3(current);
            }
            ParticleCollisionCache::Plane plane;
            if (cache.Lookup(previous, current - previous, voxel, plane))
                list.hits[i] =
                    ParticleCollisionHit{plane.normal, plane.d, plane.colliderInstanceID, plane.bodyInstanceID, false};
        }
    };
    lookUp(first, windowStart);
    lookUp(windowEnd, count);
}

void CollisionModule::Update(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles,
                             uint32_t first, float dt)
{
    const uint32_t count = particles.GetParticleCount();
    if (first >= count)
        return;
    particles.SetRecordCollisionEvents(collisionMessages);
    const int32_t budget = state.rayBudget;
    const uint32_t start = state.nextRayIndex < 0 || uint32_t(state.nextRayIndex) >= count
                               ? first
                               : std::max(uint32_t(state.nextRayIndex), first);
    ParticleCollisionHitList list;
    list.hits = std::move(m_HitScratch);
    Run(system, state, particles, first, dt, start, budget, list);
    m_HitScratch = std::move(list.hits);
}

void CollisionModule::Run(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles,
                          uint32_t first, float dt, uint32_t start, int32_t budget, ParticleCollisionHitList& list)
{
    const uint32_t count = particles.GetParticleCount();
    if (type == kPlanes) {
        // One pass: a plane's candidate depends on the particle alone, so testing and answering it at once gives
        // what two passes would, without the hit array.
        CollidePlanes(system, state, particles, first);
        state.nextRayIndex = static_cast<int32_t>(std::min<int64_t>(int64_t(start) + std::max(budget, 0), INT32_MAX));
        state.rayBudget = std::max(budget, 0);
        return;
    }
    QueryWorld(system.GetSettings(), state, particles, first, start, budget, dt, list);
    state.nextRayIndex = static_cast<int32_t>(std::min<int64_t>(int64_t(start) + std::max(budget, 0), INT32_MAX));
    state.rayBudget = static_cast<int32_t>(std::max<int64_t>(int64_t(budget) - list.raysCast, 0));
    if (list.raysCast + list.cachedParticles + list.planeHits == 0 || list.hits.size() != count)
        return;
    ApplyHits(system, state, particles, first, dt, list);
    if (particles.RecordsCollisionEvents())
        particles.SortRecordingCollisionEventsByBody();
}

// What every response of one step shares, read once: the module's fields could otherwise be reloaded after every
// particle write they might alias.
struct CollisionModule::ResponseContext
{
    bool constantCurves;
    float bounce, energyLoss, dampen;
    bool record;
    bool local;
    int32_t collisionSubEmitters;
    float minKillSqr;
};

CollisionModule::ResponseContext CollisionModule::MakeResponseContext(const ParticleSystem& system,
                                                                      const ParticleRuntimeState& state,
                                                                      const ParticleArrays& particles) const
{
    const auto scalarOnly = [](const MinMaxCurve& curve) { return curve.minMaxState == MinMaxCurveState::ScalarValue; };
    ResponseContext context;
    context.constantCurves = scalarOnly(m_Bounce) && scalarOnly(m_EnergyLossOnCollision) && scalarOnly(m_Dampen);
    context.bounce = m_Bounce.scalar;
    context.energyLoss = m_EnergyLossOnCollision.scalar;
    context.dampen = m_Dampen.scalar;
    context.record = particles.RecordsCollisionEvents();
    context.local = system.GetSettings().moveWithTransform;
    context.collisionSubEmitters = state.collisionSubEmitterCount;
    context.minKillSqr = minKillSpeed * minKillSpeed;
    return context;
}

// The response of one particle; false when it is then to be removed (life spent or slower than the kill speed).
// Kept small so the loops take it inline; sub-emitters and events go out of line.
__attribute__((always_inline)) inline bool
CollisionModule::RespondAndKeep(const ResponseContext& context, ParticleSystem& system, ParticleRuntimeState& state,
                                ParticleArrays& particles, uint32_t i, const Vector3f& contact, const Vector3f& n,
                                const ParticleCollisionHit& hit)
{
    // Three draws whatever the curves, so one seed collides alike.
    const float r1 = random.GetFloat();
    const float r2 = random.GetFloat();
    const float r3 = random.GetFloat();
    float bounce = context.bounce, energyLoss = context.energyLoss, dampen = context.dampen;
    if (!context.constantCurves) {
        bounce = m_Bounce.ValueAt(0.0f, r1);
        energyLoss = m_EnergyLossOnCollision.ValueAt(0.0f, r2);
        dampen = m_Dampen.ValueAt(0.0f, r3);
    }

    const Vector3f animated = particles.animatedVelocity[i];
    const Vector3f v = particles.velocity[i] + animated;
    const Vector3f o = particles.position[i] - contact;
    const Vector3f reflectedOffset = (o - n * (2.0f * Dot(n, o))) * (1.0f - dampen);
    const Vector3f reflectedVelocity = (v - n * (2.0f * Dot(n, v))) * (1.0f - dampen);
    particles.position[i] = contact + reflectedOffset - n * (Dot(n, reflectedOffset) * (1.0f - bounce));
    const Vector3f motion = reflectedVelocity - n * (Dot(n, reflectedVelocity) * (1.0f - bounce));
    particles.velocity[i] = motion - animated;

    if (context.collisionSubEmitters > 0)
        FireCollisionSubEmitters(system, state, particles, i);
    const float life = particles.lifetimePercent[i] + energyLoss * 100.0f;
    particles.lifetimePercent[i] = life;
    if (context.record && hit.colliderInstanceID != 0)
        RecordEvent(context, state, particles, contact, n, v, hit);
    return !(life > 100.0f || SqrMagnitude(particles.velocity[i] + animated) < context.minKillSqr);
}

void CollisionModule::CollidePlanes(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles,
                                    uint32_t first)
{
    // Copied out of the module and the frame: the particle writes below could otherwise alias them.
    GatheredPlane planesIn[kMaxPlanes];
    const int planeCount = state.collisionPlanes ? std::clamp(state.collisionPlaneCount, 0, int(kMaxPlanes)) : 0;
    if (planeCount == 0)
        return;
    std::memcpy(planesIn, state.collisionPlanes, sizeof(GatheredPlane) * size_t(planeCount));
    const ResponseContext context = MakeResponseContext(system, state, particles);
    const float halfScale = 0.5f * radiusScale;
    uint32_t count = particles.GetParticleCount();
    for (uint32_t i = first; i < count;) {
        const float r = particles.size[i] * halfScale;
        const Vector3f position = particles.position[i];
        const GatheredPlane* candidate = nullptr;
        float dist = 0.0f;
        for (int k = 0; k < planeCount && !candidate; ++k) {
            const GatheredPlane& plane = planesIn[k];
            dist = plane.normal[0] * position.x + plane.normal[1] * position.y + plane.normal[2] * position.z + plane.d;
            if (dist <= r)
                candidate = &plane;
        }
        if (!candidate) {
            ++i;
            continue;
        }
        const Vector3f n(candidate->normal[0], candidate->normal[1], candidate->normal[2]);
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const float approach = Dot(v, n);
        if (std::fabs(approach) < kParallelEpsilon) {
            ++i;
            continue;
        }
        const ParticleCollisionHit hit{n, candidate->d, 0, 0, false};
        if (RespondAndKeep(context, system, state, particles, i, position + v * (-(dist - r) / approach), n, hit)) {
            ++i;
            continue;
        }
        system.KillParticle(particles, i, count);
    }
    static_cast<void>(particles.Resize(count));
}

void CollisionModule::ApplyHits(ParticleSystem& system, ParticleRuntimeState& state, ParticleArrays& particles,
                                uint32_t first, float dt, ParticleCollisionHitList& list)
{
    const ResponseContext context = MakeResponseContext(system, state, particles);
    uint32_t count = particles.GetParticleCount();
    for (uint32_t i = first; i < count;) {
        const ParticleCollisionHit hit = list.hits[i];
        if (hit.d == FLT_MAX) {
            ++i;
            continue;
        }
        const Vector3f n = hit.normal;
        const Vector3f s = (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
        const Vector3f previous = particles.position[i] - s;
        const float a = Dot(s, n);
        if (!(std::fabs(a) >= kParallelEpsilon && (hit.exact || a < 0.0f))) {
            ++i;
            continue;
        }
        const float u = -((Dot(previous, n) + hit.d) / a);
        if (!hit.exact && !(u >= 0.0f && u <= 1.0f)) {
            ++i;
            continue;
        }
        if (RespondAndKeep(context, system, state, particles, i, previous + s * u + n * kWorldContactRadius, n, hit)) {
            ++i;
            continue;
        }
        list.hits[i] = list.hits[count - 1];
        system.KillParticle(particles, i, count);
    }
    static_cast<void>(particles.Resize(count));
}

void CollisionModule::FireCollisionSubEmitters(ParticleSystem& system, ParticleRuntimeState& state,
                                               const ParticleArrays& particles, uint32_t i)
{
    for (int32_t k = 0; k < state.collisionSubEmitterCount; ++k) {
        float spacing = 0.0f;
        float remainder = 0.0f;
        system.TriggerSubEmitterForParticle(spacing, remainder, state.collisionSubEmitters[k], SubModule::kCollision, k,
                                            particles, i, kCollisionEmitWindow, kCollisionEmitWindow, 1.0f);
    }
}

void CollisionModule::RecordEvent(const ResponseContext& context, const ParticleRuntimeState& state,
                                  ParticleArrays& particles, const Vector3f& contact, const Vector3f& n,
                                  const Vector3f& v, const ParticleCollisionHit& hit)
{
    ParticleCollisionEvent event;
    event.intersection = contact;
    event.normal = n;
    event.velocity = v;
    if (context.local) {
        event.intersection = state.localToWorld.MultiplyPoint3(contact);
        event.normal = state.localToWorld.MultiplyVector3(n);
        event.velocity = state.localToWorld.MultiplyVector3(v);
    }
    event.colliderInstanceID = hit.colliderInstanceID;
    event.bodyInstanceID = hit.bodyInstanceID;
    particles.AddCollisionEvent(event);
}
