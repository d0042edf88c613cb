#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
void Rigidbody_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Rigidbody>(self).GetAngularVelocity();
}

void Rigidbody_INTERNAL_set_angularVelocity(MonoObject* self, const Vector3f* value)
{
    ScriptingThis<Rigidbody>(self).SetAngularVelocity(*value);
}

void Rigidbody_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = ScriptingThis<Rigidbody>(self).GetVelocity();
}

void Rigidbody_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    ScriptingThis<Rigidbody>(self).SetVelocity(*value);
}

float Rigidbody_get_mass(MonoObject* self)
{
    return ScriptingThis<Rigidbody>(self).GetMass();
}

void Rigidbody_set_mass(MonoObject* self, float mass)
{
    ScriptingThis<Rigidbody>(self).SetMass(mass);
}

void Rigidbody_INTERNAL_CALL_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                               float upwardsModifier, int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}

void Rigidbody_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddForce(*force, mode);
}

void Rigidbody_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position,
                                                int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddForceAtPosition(*force, *position, mode);
}

void Rigidbody_INTERNAL_CALL_AddRelativeForce(MonoObject* self, const Vector3f* force, int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddRelativeForce(*force, mode);
}

void Rigidbody_INTERNAL_CALL_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddRelativeTorque(*torque, mode);
}

void Rigidbody_INTERNAL_CALL_AddTorque(MonoObject* self, const Vector3f* torque, int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddTorque(*torque, mode);
}

MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Collider>(self).GetRigidbody());
}

void Joint_set_breakTorque(MonoObject* self, float torque)
{
    ScriptingThis<Joint>(self).SetBreakTorque(torque);
}

float HingeJoint_get_angle(MonoObject* self)
{
    return ScriptingThis<HingeJoint>(self).GetAngle();
}

MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    // A live object, or one loaded on demand.
    Object* object = instanceID != 0 ? ResolveNullable(instanceID) : nullptr;
    return object && IsDerivedFrom(*object, Collider::kClassID) ? ScriptingWrapperFor(object) : nullptr;
}

// The managed RaycastHit is the native record with its collider pointer replaced by the managed object.
static_assert(offsetof(RaycastHit, collider) + sizeof(void*) == sizeof(RaycastHit), "the collider comes last");

// A direction of length above 0.00001 made unit; false for a shorter one (the query then finds nothing).
bool NormalizeDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0.00001f))
        return false;
    unit = direction / length;
    return true;
}

PhysicsSceneQueries* SceneQueries()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager ? &manager->GetSceneQueries() : nullptr;
}

// Writes a hit into managed memory with its collider as the managed object.
void StoreManagedHit(const RaycastHit& hit, uint8_t* destination, bool inHeap)
{
    std::memcpy(destination, &hit, offsetof(RaycastHit, collider));
    MonoObject* collider = ScriptingWrapperFor(hit.collider);
    auto** slot = reinterpret_cast<MonoObject**>(destination + offsetof(RaycastHit, collider));
    if (inHeap)
        Mono().mono_gc_wbarrier_generic_store(slot, collider);
    else
        *slot = collider;
}

// A new managed RaycastHit array with the hits; empty when the class is missing or laid out otherwise.
MonoArray* NewManagedHitArray(const RaycastHit* hits, size_t count)
{
    MonoClass* klass = GetPhysicsScriptingClasses().raycastHit;
    if (!klass)
        return nullptr;
    MonoArray* array = NewScriptingArray(klass, count);
    if (!array || (count && ScriptingArrayElementSize(array) != sizeof(RaycastHit)))
        return array;
    uint8_t* elements = ScriptingArrayElements(array);
    for (size_t i = 0; i < count; ++i)
        StoreManagedHit(hits[i], elements + i * sizeof(RaycastHit), true);
    return array;
}

bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit,
                                            float maxDistance, int32_t mask, int32_t trigger)
{
    reinterpret_cast<MonoObject**>(reinterpret_cast<uint8_t*>(hit) + offsetof(RaycastHit, collider))[0] = nullptr;
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    RaycastHit found;
    if (!NormalizeDirection(*direction, unit) || !queries ||
        !queries->Raycast(*origin, unit, maxDistance, found, uint32_t(mask), trigger))
        return false;
    StoreManagedHit(found, reinterpret_cast<uint8_t*>(hit), false);
    return true;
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
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    if (!NormalizeDirection(*direction, unit) || !queries)
        return NewManagedHitArray(nullptr, 0);
    const dynamic_array<RaycastHit>& hits = queries->RaycastAll(*origin, unit, maxDistance, uint32_t(mask), trigger);
    return NewManagedHitArray(hits.data(), hits.size());
}

bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                                int32_t mask, int32_t trigger)
{
    reinterpret_cast<MonoObject**>(reinterpret_cast<uint8_t*>(hit) + offsetof(RaycastHit, collider))[0] = nullptr;
    Vector3f unit;
    PhysicsSceneQueries* queries = SceneQueries();
    RaycastHit found;
    if (!NormalizeDirection(*direction, unit) || !queries ||
        !queries->CapsuleCast(*point1, *point2, radius, unit, maxDistance, found, uint32_t(mask), trigger))
        return false;
    StoreManagedHit(found, reinterpret_cast<uint8_t*>(hit), false);
    return true;
}

MonoArray* Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* centre, float radius, int32_t mask, int32_t trigger)
{
    MonoClass* klass = GetPhysicsScriptingClasses().colliderClass;
    PhysicsSceneQueries* queries = SceneQueries();
    if (!klass)
        return nullptr;
    if (!queries)
        return NewScriptingArray(klass, 0);
    const dynamic_array<Collider*>& colliders = queries->OverlapSphere(*centre, radius, uint32_t(mask), trigger);
    MonoArray* array = NewScriptingArray(klass, colliders.size());
    if (array)
        FillScriptingArrayWithWrappers(array, reinterpret_cast<Object* const*>(colliders.data()), colliders.size(), 0);
    return array;
}

const char* const kPhysicsScriptNames[] = {
    "OrbelEngine.Rigidbody::INTERNAL_get_angularVelocity",
    "OrbelEngine.Rigidbody::INTERNAL_set_angularVelocity",
    "OrbelEngine.Rigidbody::INTERNAL_get_velocity",
    "OrbelEngine.Rigidbody::INTERNAL_set_velocity",
    "OrbelEngine.Rigidbody::get_mass",
    "OrbelEngine.Rigidbody::set_mass",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddForce",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddTorque",
    "OrbelEngine.Collider::get_attachedRigidbody",
    "OrbelEngine.Joint::set_breakTorque",
    "OrbelEngine.HingeJoint::get_angle",
    "OrbelEngine.ContactPoint::ColliderFromInstanceId",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_Raycast",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
    "OrbelEngine.Physics::INTERNAL_CALL_RaycastAll",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
    "OrbelEngine.Physics::INTERNAL_CALL_OverlapSphere",
    nullptr,
};

const void* const kPhysicsScriptFunctions[] = {
    InternalCallEntry(&Rigidbody_INTERNAL_get_angularVelocity),
    InternalCallEntry(&Rigidbody_INTERNAL_set_angularVelocity),
    InternalCallEntry(&Rigidbody_INTERNAL_get_velocity),
    InternalCallEntry(&Rigidbody_INTERNAL_set_velocity),
    InternalCallEntry(&Rigidbody_get_mass),
    InternalCallEntry(&Rigidbody_set_mass),
    InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddExplosionForce),
    InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddForce),
    InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddForceAtPosition),
    InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddRelativeForce),
    InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddRelativeTorque),
    InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddTorque),
    InternalCallEntry(&Collider_get_attachedRigidbody),
    InternalCallEntry(&Joint_set_breakTorque),
    InternalCallEntry(&HingeJoint_get_angle),
    InternalCallEntry(&ContactPoint_ColliderFromInstanceId),
    InternalCallEntry(&Physics_INTERNAL_CALL_Internal_Raycast),
    InternalCallEntry(&Physics_INTERNAL_CALL_Internal_RaycastTest),
    InternalCallEntry(&Physics_INTERNAL_CALL_RaycastAll),
    InternalCallEntry(&Physics_INTERNAL_CALL_Internal_CapsuleCast),
    InternalCallEntry(&Physics_INTERNAL_CALL_OverlapSphere),
};
static_assert(sizeof(kPhysicsScriptNames) / sizeof(kPhysicsScriptNames[0]) ==
                  sizeof(kPhysicsScriptFunctions) / sizeof(kPhysicsScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPhysicsBindings()
{
    RegisterInternalCallFamily(kPhysicsScriptNames, kPhysicsScriptFunctions);
    RegisterCharacterControllerBindings();
}
