// The Rigidbody class's internal calls.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"

#include <cstdint>

using namespace physics_bindings;

namespace {
void Rigidbody_INTERNAL_CALL_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                               float upwardsModifier, int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}

// The force and torque calls: (vector, force mode).
template <void (Rigidbody::*Add)(const Vector3f&, int)>
void AddVector(MonoObject* self, const Vector3f* vector, int32_t mode)
{
    (ScriptingThis<Rigidbody>(self).*Add)(*vector, mode);
}

void Rigidbody_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position,
                                                int32_t mode)
{
    ScriptingThis<Rigidbody>(self).AddForceAtPosition(*force, *position, mode);
}

void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    float sqrDistance = 0;
    *result = ScriptingThis<Rigidbody>(self).ClosestPointOnBounds(*position, sqrDistance);
}

void Rigidbody_INTERNAL_CALL_GetPointVelocity(MonoObject* self, const Vector3f* worldPoint, Vector3f* result)
{
    *result = ScriptingThis<Rigidbody>(self).GetPointVelocity(*worldPoint);
}

void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(MonoObject* self, const Vector3f* offset, Vector3f* result)
{
    *result = ScriptingThis<Rigidbody>(self).GetRelativePointVelocity(*offset);
}

// The sweeps normalise the direction before the object test; a short one finds nothing.
int32_t Rigidbody_INTERNAL_CALL_SweepTest(MonoObject* self, const Vector3f* direction, RaycastHit* hit,
                                          float maxDistance, int32_t trigger)
{
    ClearManagedHitCollider(hit);
    Vector3f unit;
    if (!NormalizeDirection(*direction, unit))
        return 0;
    RaycastHit found;
    if (!ScriptingThis<Rigidbody>(self).SweepTest(unit, maxDistance, found, trigger))
        return 0;
    StoreManagedHit(found, reinterpret_cast<uint8_t*>(hit), false);
    return 1;
}

MonoArray* Rigidbody_INTERNAL_CALL_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance,
                                                int32_t trigger)
{
    Vector3f unit;
    if (!NormalizeDirection(*direction, unit))
        return NewManagedHitArray(nullptr, 0);
    const dynamic_array<RaycastHit>& hits = ScriptingThis<Rigidbody>(self).SweepTestAll(unit, maxDistance, trigger);
    return NewManagedHitArray(hits.data(), hits.size());
}

const PhysicsBinding kRigidbodyRows[] = {
    {"OrbelEngine.Rigidbody::INTERNAL_get_angularVelocity",
     InternalCallEntry(&GetValue<&Rigidbody::GetAngularVelocity>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_angularVelocity", InternalCallEntry(&Set<&Rigidbody::SetAngularVelocity>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_centerOfMass", InternalCallEntry(&GetValue<&Rigidbody::GetCenterOfMass>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_centerOfMass", InternalCallEntry(&Set<&Rigidbody::SetCenterOfMass>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_inertiaTensor", InternalCallEntry(&GetValue<&Rigidbody::GetInertiaTensor>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_inertiaTensor", InternalCallEntry(&Set<&Rigidbody::SetInertiaTensor>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation",
     InternalCallEntry(&GetValue<&Rigidbody::GetInertiaTensorRotation>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation",
     InternalCallEntry(&Set<&Rigidbody::SetInertiaTensorRotation>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_position", InternalCallEntry(&GetValue<&Rigidbody::GetPosition>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_position", InternalCallEntry(&Set<&Rigidbody::SetPosition>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_rotation", InternalCallEntry(&GetValue<&Rigidbody::GetRotation>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_rotation", InternalCallEntry(&Set<&Rigidbody::SetRotation>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_velocity", InternalCallEntry(&GetValue<&Rigidbody::GetVelocity>)},
    {"OrbelEngine.Rigidbody::INTERNAL_set_velocity", InternalCallEntry(&Set<&Rigidbody::SetVelocity>)},
    {"OrbelEngine.Rigidbody::INTERNAL_get_worldCenterOfMass",
     InternalCallEntry(&GetValue<&Rigidbody::GetWorldCenterOfMass>)},
    {"OrbelEngine.Rigidbody::get_angularDrag", InternalCallEntry(&Get<&Rigidbody::GetAngularDrag>)},
    {"OrbelEngine.Rigidbody::set_angularDrag", InternalCallEntry(&Set<&Rigidbody::SetAngularDrag>)},
    {"OrbelEngine.Rigidbody::get_collisionDetectionMode",
     InternalCallEntry(&Get<&Rigidbody::GetCollisionDetectionMode>)},
    {"OrbelEngine.Rigidbody::set_collisionDetectionMode",
     InternalCallEntry(&Set<&Rigidbody::SetCollisionDetectionMode>)},
    {"OrbelEngine.Rigidbody::get_constraints", InternalCallEntry(&Get<&Rigidbody::GetConstraints>)},
    {"OrbelEngine.Rigidbody::set_constraints", InternalCallEntry(&Set<&Rigidbody::SetConstraints>)},
    {"OrbelEngine.Rigidbody::get_detectCollisions", InternalCallEntry(&Get<&Rigidbody::GetDetectCollisions>)},
    {"OrbelEngine.Rigidbody::set_detectCollisions", InternalCallEntry(&Set<&Rigidbody::SetDetectCollisions>)},
    {"OrbelEngine.Rigidbody::get_drag", InternalCallEntry(&Get<&Rigidbody::GetDrag>)},
    {"OrbelEngine.Rigidbody::set_drag", InternalCallEntry(&Set<&Rigidbody::SetDrag>)},
    {"OrbelEngine.Rigidbody::get_freezeRotation", InternalCallEntry(&Get<&Rigidbody::GetFreezeRotation>)},
    {"OrbelEngine.Rigidbody::set_freezeRotation", InternalCallEntry(&Set<&Rigidbody::SetFreezeRotation>)},
    {"OrbelEngine.Rigidbody::get_interpolation", InternalCallEntry(&Get<&Rigidbody::GetInterpolationMode>)},
    {"OrbelEngine.Rigidbody::set_interpolation", InternalCallEntry(&Set<&Rigidbody::SetInterpolation>)},
    {"OrbelEngine.Rigidbody::get_isKinematic", InternalCallEntry(&Get<&Rigidbody::GetIsKinematic>)},
    {"OrbelEngine.Rigidbody::set_isKinematic", InternalCallEntry(&Set<&Rigidbody::SetIsKinematic>)},
    {"OrbelEngine.Rigidbody::get_mass", InternalCallEntry(&Get<&Rigidbody::GetMass>)},
    {"OrbelEngine.Rigidbody::set_mass", InternalCallEntry(&Set<&Rigidbody::SetMass>)},
    {"OrbelEngine.Rigidbody::get_maxAngularVelocity", InternalCallEntry(&Get<&Rigidbody::GetMaxAngularVelocity>)},
    {"OrbelEngine.Rigidbody::set_maxAngularVelocity", InternalCallEntry(&Set<&Rigidbody::SetMaxAngularVelocity>)},
    {"OrbelEngine.Rigidbody::get_maxDepenetrationVelocity",
     InternalCallEntry(&Get<&Rigidbody::GetMaxDepenetrationVelocity>)},
    {"OrbelEngine.Rigidbody::set_maxDepenetrationVelocity",
     InternalCallEntry(&Set<&Rigidbody::SetMaxDepenetrationVelocity>)},
    {"OrbelEngine.Rigidbody::get_sleepAngularVelocity", InternalCallEntry(&NoEffectGet<Rigidbody, float>)},
    {"OrbelEngine.Rigidbody::set_sleepAngularVelocity", InternalCallEntry(&NoEffectSet<Rigidbody, float>)},
    {"OrbelEngine.Rigidbody::get_sleepThreshold", InternalCallEntry(&Get<&Rigidbody::GetSleepThreshold>)},
    {"OrbelEngine.Rigidbody::set_sleepThreshold", InternalCallEntry(&Set<&Rigidbody::SetSleepThreshold>)},
    {"OrbelEngine.Rigidbody::get_sleepVelocity", InternalCallEntry(&NoEffectGet<Rigidbody, float>)},
    {"OrbelEngine.Rigidbody::set_sleepVelocity", InternalCallEntry(&NoEffectSet<Rigidbody, float>)},
    {"OrbelEngine.Rigidbody::get_solverIterationCount", InternalCallEntry(&Get<&Rigidbody::GetSolverIterationCount>)},
    {"OrbelEngine.Rigidbody::set_solverIterationCount", InternalCallEntry(&Set<&Rigidbody::SetSolverIterationCount>)},
    {"OrbelEngine.Rigidbody::get_useConeFriction", InternalCallEntry(&NoEffectGet<Rigidbody, int32_t>)},
    {"OrbelEngine.Rigidbody::set_useConeFriction", InternalCallEntry(&NoEffectSet<Rigidbody, int32_t>)},
    {"OrbelEngine.Rigidbody::get_useGravity", InternalCallEntry(&Get<&Rigidbody::GetUseGravity>)},
    {"OrbelEngine.Rigidbody::set_useGravity", InternalCallEntry(&Set<&Rigidbody::SetUseGravity>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
     InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddExplosionForce)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_AddForce", InternalCallEntry(&AddVector<&Rigidbody::AddForce>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
     InternalCallEntry(&Rigidbody_INTERNAL_CALL_AddForceAtPosition)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce",
     InternalCallEntry(&AddVector<&Rigidbody::AddRelativeForce>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
     InternalCallEntry(&AddVector<&Rigidbody::AddRelativeTorque>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_AddTorque", InternalCallEntry(&AddVector<&Rigidbody::AddTorque>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds",
     InternalCallEntry(&Rigidbody_INTERNAL_CALL_ClosestPointOnBounds)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
     InternalCallEntry(&Rigidbody_INTERNAL_CALL_GetPointVelocity)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity",
     InternalCallEntry(&Rigidbody_INTERNAL_CALL_GetRelativePointVelocity)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_IsSleeping", InternalCallEntry(&Call<&Rigidbody::IsSleeping>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_MovePosition", InternalCallEntry(&Set<&Rigidbody::MovePosition>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_MoveRotation", InternalCallEntry(&Set<&Rigidbody::MoveRotation>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_ResetCenterOfMass", InternalCallEntry(&Call<&Rigidbody::ResetCenterOfMass>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_ResetInertiaTensor",
     InternalCallEntry(&Call<&Rigidbody::ResetInertiaTensor>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_SetDensity", InternalCallEntry(&Set<&Rigidbody::SetDensity>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_Sleep", InternalCallEntry(&Call<&Rigidbody::Sleep>)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_SweepTest", InternalCallEntry(&Rigidbody_INTERNAL_CALL_SweepTest)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_SweepTestAll", InternalCallEntry(&Rigidbody_INTERNAL_CALL_SweepTestAll)},
    {"OrbelEngine.Rigidbody::INTERNAL_CALL_WakeUp", InternalCallEntry(&Call<&Rigidbody::WakeUp>)},
};
} // namespace

PhysicsBindingSpan GetRigidbodyBindings()
{
    return SpanOf(kRigidbodyRows);
}
