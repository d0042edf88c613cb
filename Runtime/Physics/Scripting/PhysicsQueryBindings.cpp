// The Physics class's internal calls: the settings of the physics manager and the queries of the main scene.
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

#include <cstdint>
#include <cstring>

using namespace physics_bindings;

namespace {
// Static settings: no object test; without a physics manager a getter answers 0 and a setter does nothing.
template <auto Getter> auto ManagerGet()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager ? ToScript((manager->*Getter)()) : decltype(ToScript((manager->*Getter)()))(0);
}
template <auto Getter> void ManagerGetValue(ResultOf<Getter>* value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        *value = (manager->*Getter)();
}
template <auto Setter> void ManagerSet(ArgOf<Setter> value)
{
    using Native = typename Member<decltype(Setter)>::First;
    if (PhysicsManager* manager = GetPhysicsManager())
        (manager->*Setter)(ScriptArg<Native>::From(value));
}

int32_t Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    PhysicsManager* manager = GetPhysicsManager();
    return ScriptingBool(manager && manager->GetIgnoreLayerCollision(layer1, layer2));
}

void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreLayerCollision(layer1, layer2, ScriptingBoolArg(ignore));
}

void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, int32_t ignore)
{
    Collider& second = ScriptingThis<Collider>(collider2);
    Collider& first = ScriptingThis<Collider>(collider1);
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreCollision(first, second, ScriptingBoolArg(ignore));
}

// A single-hit query into the caller's hit: its collider null first, the managed collider after a hit.
template <typename Query> bool SingleHit(const Vector3f& direction, RaycastHit* hit, Query query)
{
    ClearManagedHitCollider(hit);
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    RaycastHit found;
    if (!NormalizeDirection(direction, unit) || !queries || !query(*queries, unit, found))
        return false;
    StoreManagedHit(found, reinterpret_cast<uint8_t*>(hit), false);
    return true;
}

template <typename Query> MonoArray* AllHits(const Vector3f& direction, Query query)
{
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    if (!NormalizeDirection(direction, unit) || !queries)
        return NewManagedHitArray(nullptr, 0);
    const dynamic_array<RaycastHit>& hits = query(*queries, unit);
    return NewManagedHitArray(hits.data(), hits.size());
}

// The records go straight into the script's array, then each written collider becomes its managed object. An
// array of another element size (not the engine's RaycastHit) gets nothing.
template <typename Query> int32_t NonAllocHits(const Vector3f& direction, MonoArray* results, Query query)
{
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    if (!results || !NormalizeDirection(direction, unit) || !queries)
        return 0;
    const size_t length = ScriptingArrayLength(results);
    if (length == 0 || ScriptingArrayElementSize(results) != sizeof(RaycastHit))
        return 0;
    auto* hits = reinterpret_cast<RaycastHit*>(ScriptingArrayElements(results));
    const int32_t count = query(*queries, unit, hits, int(std::min<size_t>(length, INT32_MAX)));
    for (int32_t i = 0; i < count; ++i) {
        Collider* collider = hits[i].collider;
        StoreScriptingReference(reinterpret_cast<uint8_t*>(&hits[i]) + offsetof(RaycastHit, collider),
                                ScriptingWrapperFor(collider));
    }
    return count;
}

MonoArray* ManagedColliders(const dynamic_array<Collider*>& colliders)
{
    MonoClass* klass = GetPhysicsScriptingClasses().colliderClass;
    if (!klass)
        return nullptr;
    MonoArray* array = NewScriptingArray(klass, colliders.size());
    if (array)
        FillScriptingArrayWithWrappers(array, reinterpret_cast<Object* const*>(colliders.data()), colliders.size(), 0);
    return array;
}

// Collider pointers go into the script's array, then each becomes its managed object in place.
template <typename Query> int32_t NonAllocColliders(MonoArray* results, Query query)
{
    PhysicsSceneQueries* queries = SceneQueries();
    if (!results || !queries || ScriptingArrayElementSize(results) != sizeof(void*))
        return 0;
    const size_t length = ScriptingArrayLength(results);
    if (length == 0)
        return 0;
    auto** slots = reinterpret_cast<Collider**>(ScriptingArrayElements(results));
    const int32_t count = query(*queries, slots, int(std::min<size_t>(length, INT32_MAX)));
    for (int32_t i = 0; i < count; ++i) {
        Collider* collider = slots[i];
        StoreScriptingReference(&slots[i], ScriptingWrapperFor(collider));
    }
    return count;
}

bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit,
                                            float maxDistance, int32_t mask, int32_t trigger)
{
    return SingleHit(*direction, hit, [&](PhysicsSceneQueries& q, const Vector3f& unit, RaycastHit& found) {
        return q.Raycast(*origin, unit, maxDistance, found, uint32_t(mask), trigger);
    });
}

bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                                int32_t mask, int32_t trigger)
{
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    return NormalizeDirection(*direction, unit) && queries &&
           queries->RaycastTest(*origin, unit, maxDistance, uint32_t(mask), trigger);
}

MonoArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance,
                                            int32_t mask, int32_t trigger)
{
    return AllHits(*direction, [&](PhysicsSceneQueries& q, const Vector3f& unit) -> const dynamic_array<RaycastHit>& {
        return q.RaycastAll(*origin, unit, maxDistance, uint32_t(mask), trigger);
    });
}

int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results,
                                              float maxDistance, int32_t mask, int32_t trigger)
{
    return NonAllocHits(*direction, results,
                        [&](PhysicsSceneQueries& q, const Vector3f& unit, RaycastHit* hits, int n) {
                            return q.RaycastNonAlloc(*origin, unit, hits, n, maxDistance, uint32_t(mask), trigger);
                        });
}

bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                                int32_t mask, int32_t trigger)
{
    return SingleHit(*direction, hit, [&](PhysicsSceneQueries& q, const Vector3f& unit, RaycastHit& found) {
        return q.CapsuleCast(*point1, *point2, radius, unit, maxDistance, found, uint32_t(mask), trigger);
    });
}

MonoArray* Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                                const Vector3f* direction, float maxDistance, int32_t mask,
                                                int32_t trigger)
{
    return AllHits(*direction, [&](PhysicsSceneQueries& q, const Vector3f& unit) -> const dynamic_array<RaycastHit>& {
        return q.CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, uint32_t(mask), trigger);
    });
}

int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius,
                                                  const Vector3f* direction, MonoArray* results, float maxDistance,
                                                  int32_t mask, int32_t trigger)
{
    return NonAllocHits(
        *direction, results, [&](PhysicsSceneQueries& q, const Vector3f& unit, RaycastHit* hits, int n) {
            return q.CapsuleCastNonAlloc(*point1, *point2, radius, unit, hits, n, maxDistance, uint32_t(mask), trigger);
        });
}

bool Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* centre, const Vector3f* halfExtents,
                                            const Vector3f* direction, RaycastHit* hit, const Quaternionf* orientation,
                                            float maxDistance, int32_t mask, int32_t trigger)
{
    return SingleHit(*direction, hit, [&](PhysicsSceneQueries& q, const Vector3f& unit, RaycastHit& found) {
        return q.BoxCast(*centre, *halfExtents, unit, *orientation, maxDistance, found, uint32_t(mask), trigger);
    });
}

MonoArray* Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* centre, const Vector3f* halfExtents,
                                            const Vector3f* direction, const Quaternionf* orientation,
                                            float maxDistance, int32_t mask, int32_t trigger)
{
    return AllHits(*direction, [&](PhysicsSceneQueries& q, const Vector3f& unit) -> const dynamic_array<RaycastHit>& {
        return q.BoxCastAll(*centre, *halfExtents, unit, *orientation, maxDistance, uint32_t(mask), trigger);
    });
}

int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* centre, const Vector3f* halfExtents,
                                              const Vector3f* direction, MonoArray* results,
                                              const Quaternionf* orientation, float maxDistance, int32_t mask,
                                              int32_t trigger)
{
    return NonAllocHits(*direction, results,
                        [&](PhysicsSceneQueries& q, const Vector3f& unit, RaycastHit* hits, int n) {
                            return q.BoxCastNonAlloc(*centre, *halfExtents, unit, hits, n, *orientation, maxDistance,
                                                     uint32_t(mask), trigger);
                        });
}

MonoArray* Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* centre, float radius, int32_t mask, int32_t trigger)
{
    PhysicsSceneQueries* queries = SceneQueries();
    if (!queries)
        return ManagedColliders(dynamic_array<Collider*>());
    return ManagedColliders(queries->OverlapSphere(*centre, radius, uint32_t(mask), trigger));
}

int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* centre, float radius, MonoArray* results,
                                                    int32_t mask, int32_t trigger)
{
    return NonAllocColliders(results, [&](PhysicsSceneQueries& q, Collider** slots, int n) {
        return q.OverlapSphereNonAlloc(*centre, radius, slots, n, uint32_t(mask), trigger);
    });
}

MonoArray* Physics_INTERNAL_CALL_OverlapBox(const Vector3f* centre, const Vector3f* halfExtents,
                                            const Quaternionf* orientation, int32_t mask, int32_t trigger)
{
    PhysicsSceneQueries* queries = SceneQueries();
    if (!queries)
        return ManagedColliders(dynamic_array<Collider*>());
    return ManagedColliders(queries->OverlapBox(*centre, *halfExtents, *orientation, uint32_t(mask), trigger));
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* centre, const Vector3f* halfExtents,
                                                 MonoArray* results, const Quaternionf* orientation, int32_t mask,
                                                 int32_t trigger)
{
    return NonAllocColliders(results, [&](PhysicsSceneQueries& q, Collider** slots, int n) {
        return q.OverlapBoxNonAlloc(*centre, *halfExtents, *orientation, slots, n, uint32_t(mask), trigger);
    });
}

int32_t Physics_INTERNAL_CALL_CheckSphere(const Vector3f* centre, float radius, int32_t mask, int32_t trigger)
{
    PhysicsSceneQueries* queries = SceneQueries();
    return ScriptingBool(queries && queries->CheckSphere(*centre, radius, uint32_t(mask), trigger));
}

int32_t Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int32_t mask,
                                           int32_t trigger)
{
    PhysicsSceneQueries* queries = SceneQueries();
    return ScriptingBool(queries && queries->CheckCapsule(*start, *end, radius, uint32_t(mask), trigger));
}

int32_t Physics_INTERNAL_CALL_CheckBox(const Vector3f* centre, const Vector3f* halfExtents,
                                       const Quaternionf* orientation, int32_t mask, int32_t trigger)
{
    PhysicsSceneQueries* queries = SceneQueries();
    return ScriptingBool(queries && queries->CheckBox(*centre, *halfExtents, *orientation, uint32_t(mask), trigger));
}

const PhysicsBinding kQueryRows[] = {
    {"OrbelEngine.Physics::INTERNAL_get_gravity", InternalCallEntry(&ManagerGetValue<&PhysicsManager::GetGravity>)},
    {"OrbelEngine.Physics::INTERNAL_set_gravity", InternalCallEntry(&ManagerSet<&PhysicsManager::SetGravity>)},
    {"OrbelEngine.Physics::get_bounceThreshold", InternalCallEntry(&ManagerGet<&PhysicsManager::GetBounceThreshold>)},
    {"OrbelEngine.Physics::set_bounceThreshold", InternalCallEntry(&ManagerSet<&PhysicsManager::SetBounceThreshold>)},
    {"OrbelEngine.Physics::get_defaultContactOffset",
     InternalCallEntry(&ManagerGet<&PhysicsManager::GetDefaultContactOffset>)},
    {"OrbelEngine.Physics::set_defaultContactOffset",
     InternalCallEntry(&ManagerSet<&PhysicsManager::SetDefaultContactOffset>)},
    {"OrbelEngine.Physics::get_maxAngularVelocity", InternalCallEntry(&NoEffectStaticGet<float>)},
    {"OrbelEngine.Physics::set_maxAngularVelocity", InternalCallEntry(&NoEffectStaticSet<float>)},
    {"OrbelEngine.Physics::get_minPenetrationForPenalty", InternalCallEntry(&NoEffectStaticGet<float>)},
    {"OrbelEngine.Physics::set_minPenetrationForPenalty", InternalCallEntry(&NoEffectStaticSet<float>)},
    {"OrbelEngine.Physics::get_penetrationPenaltyForce", InternalCallEntry(&NoEffectStaticGet<float>)},
    {"OrbelEngine.Physics::set_penetrationPenaltyForce", InternalCallEntry(&NoEffectStaticSet<float>)},
    {"OrbelEngine.Physics::get_queriesHitTriggers",
     InternalCallEntry(&ManagerGet<&PhysicsManager::GetQueriesHitTriggers>)},
    {"OrbelEngine.Physics::set_queriesHitTriggers",
     InternalCallEntry(&ManagerSet<&PhysicsManager::SetQueriesHitTriggers>)},
    {"OrbelEngine.Physics::get_sleepAngularVelocity", InternalCallEntry(&NoEffectStaticGet<float>)},
    {"OrbelEngine.Physics::set_sleepAngularVelocity", InternalCallEntry(&NoEffectStaticSet<float>)},
    {"OrbelEngine.Physics::get_sleepThreshold", InternalCallEntry(&ManagerGet<&PhysicsManager::GetSleepThreshold>)},
    {"OrbelEngine.Physics::set_sleepThreshold", InternalCallEntry(&ManagerSet<&PhysicsManager::SetSleepThreshold>)},
    {"OrbelEngine.Physics::get_sleepVelocity", InternalCallEntry(&NoEffectStaticGet<float>)},
    {"OrbelEngine.Physics::set_sleepVelocity", InternalCallEntry(&NoEffectStaticSet<float>)},
    {"OrbelEngine.Physics::get_solverIterationCount",
     InternalCallEntry(&ManagerGet<&PhysicsManager::GetSolverIterationCount>)},
    {"OrbelEngine.Physics::set_solverIterationCount",
     InternalCallEntry(&ManagerSet<&PhysicsManager::SetSolverIterationCount>)},
    {"OrbelEngine.Physics::GetIgnoreLayerCollision", InternalCallEntry(&Physics_GetIgnoreLayerCollision)},
    {"OrbelEngine.Physics::INTERNAL_CALL_BoxCastAll", InternalCallEntry(&Physics_INTERNAL_CALL_BoxCastAll)},
    {"OrbelEngine.Physics::INTERNAL_CALL_BoxCastNonAlloc", InternalCallEntry(&Physics_INTERNAL_CALL_BoxCastNonAlloc)},
    {"OrbelEngine.Physics::INTERNAL_CALL_CapsuleCastAll", InternalCallEntry(&Physics_INTERNAL_CALL_CapsuleCastAll)},
    {"OrbelEngine.Physics::INTERNAL_CALL_CapsuleCastNonAlloc",
     InternalCallEntry(&Physics_INTERNAL_CALL_CapsuleCastNonAlloc)},
    {"OrbelEngine.Physics::INTERNAL_CALL_CheckBox", InternalCallEntry(&Physics_INTERNAL_CALL_CheckBox)},
    {"OrbelEngine.Physics::INTERNAL_CALL_CheckCapsule", InternalCallEntry(&Physics_INTERNAL_CALL_CheckCapsule)},
    {"OrbelEngine.Physics::INTERNAL_CALL_CheckSphere", InternalCallEntry(&Physics_INTERNAL_CALL_CheckSphere)},
    {"OrbelEngine.Physics::INTERNAL_CALL_Internal_BoxCast", InternalCallEntry(&Physics_INTERNAL_CALL_Internal_BoxCast)},
    {"OrbelEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
     InternalCallEntry(&Physics_INTERNAL_CALL_Internal_CapsuleCast)},
    {"OrbelEngine.Physics::INTERNAL_CALL_Internal_Raycast", InternalCallEntry(&Physics_INTERNAL_CALL_Internal_Raycast)},
    {"OrbelEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
     InternalCallEntry(&Physics_INTERNAL_CALL_Internal_RaycastTest)},
    {"OrbelEngine.Physics::INTERNAL_CALL_OverlapBox", InternalCallEntry(&Physics_INTERNAL_CALL_OverlapBox)},
    {"OrbelEngine.Physics::INTERNAL_CALL_OverlapBoxNonAlloc",
     InternalCallEntry(&Physics_INTERNAL_CALL_OverlapBoxNonAlloc)},
    {"OrbelEngine.Physics::INTERNAL_CALL_OverlapSphere", InternalCallEntry(&Physics_INTERNAL_CALL_OverlapSphere)},
    {"OrbelEngine.Physics::INTERNAL_CALL_OverlapSphereNonAlloc",
     InternalCallEntry(&Physics_INTERNAL_CALL_OverlapSphereNonAlloc)},
    {"OrbelEngine.Physics::INTERNAL_CALL_RaycastAll", InternalCallEntry(&Physics_INTERNAL_CALL_RaycastAll)},
    {"OrbelEngine.Physics::INTERNAL_CALL_RaycastNonAlloc", InternalCallEntry(&Physics_INTERNAL_CALL_RaycastNonAlloc)},
    {"OrbelEngine.Physics::IgnoreCollision", InternalCallEntry(&Physics_IgnoreCollision)},
    {"OrbelEngine.Physics::IgnoreLayerCollision", InternalCallEntry(&Physics_IgnoreLayerCollision)},
};
} // namespace

PhysicsBindingSpan GetPhysicsQueryBindings()
{
    return SpanOf(kQueryRows);
}
