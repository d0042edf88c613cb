#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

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

MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    // A live object, or one loaded on demand.
    Object* object = instanceID != 0 ? ResolveNullable(instanceID) : nullptr;
    return object && IsDerivedFrom(*object, Collider::kClassID) ? ScriptingWrapperFor(object) : nullptr;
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
    "OrbelEngine.ContactPoint::ColliderFromInstanceId",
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
    InternalCallEntry(&ContactPoint_ColliderFromInstanceId),
};
static_assert(sizeof(kPhysicsScriptNames) / sizeof(kPhysicsScriptNames[0]) ==
                  sizeof(kPhysicsScriptFunctions) / sizeof(kPhysicsScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPhysicsBindings()
{
    RegisterInternalCallFamily(kPhysicsScriptNames, kPhysicsScriptFunctions);
}
