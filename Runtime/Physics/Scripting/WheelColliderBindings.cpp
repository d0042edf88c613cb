// The wheel collider's internal calls.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"
#include "Runtime/Physics/WheelCollider.h"

#include <cstdint>
#include <cstring>

using namespace physics_bindings;

namespace {
// The managed WheelHit is the native record with its collider pointer replaced by the managed object.
static_assert(offsetof(WheelHit, collider) + sizeof(void*) == sizeof(WheelHit), "the collider comes last");

void WheelCollider_ConfigureVehicleSubsteps(MonoObject* self, float speedThreshold, int32_t stepsBelow,
                                            int32_t stepsAbove)
{
    ScriptingThis<WheelCollider>(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelow, stepsAbove);
}

// On success the record is copied field for field, its collider as the managed object.
int32_t WheelCollider_GetGroundHit(MonoObject* self, WheelHit* managedHit)
{
    WheelHit hit;
    if (!ScriptingThis<WheelCollider>(self).GetGroundHit(hit))
        return 0;
    std::memcpy(static_cast<void*>(managedHit), &hit, offsetof(WheelHit, collider));
    *reinterpret_cast<MonoObject**>(reinterpret_cast<uint8_t*>(managedHit) + offsetof(WheelHit, collider)) =
        ScriptingWrapperFor(hit.collider);
    return 1;
}

void WheelCollider_GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation)
{
    ScriptingThis<WheelCollider>(self).GetWorldPose(*position, *rotation);
}

const PhysicsBinding kWheelRows[] = {
    {"OrbelEngine.WheelCollider::INTERNAL_get_center", InternalCallEntry(&GetValue<&WheelCollider::GetCenter>)},
    {"OrbelEngine.WheelCollider::INTERNAL_set_center", InternalCallEntry(&Set<&WheelCollider::SetCenter>)},
    {"OrbelEngine.WheelCollider::INTERNAL_get_forwardFriction",
     InternalCallEntry(&GetValue<&WheelCollider::GetForwardFriction>)},
    {"OrbelEngine.WheelCollider::INTERNAL_set_forwardFriction",
     InternalCallEntry(&Set<&WheelCollider::SetForwardFriction>)},
    {"OrbelEngine.WheelCollider::INTERNAL_get_sidewaysFriction",
     InternalCallEntry(&GetValue<&WheelCollider::GetSidewaysFriction>)},
    {"OrbelEngine.WheelCollider::INTERNAL_set_sidewaysFriction",
     InternalCallEntry(&Set<&WheelCollider::SetSidewaysFriction>)},
    {"OrbelEngine.WheelCollider::INTERNAL_get_suspensionSpring",
     InternalCallEntry(&GetValue<&WheelCollider::GetSuspensionSpring>)},
    {"OrbelEngine.WheelCollider::INTERNAL_set_suspensionSpring",
     InternalCallEntry(&Set<&WheelCollider::SetSuspensionSpring>)},
    {"OrbelEngine.WheelCollider::get_brakeTorque", InternalCallEntry(&Get<&WheelCollider::GetBrakeTorque>)},
    {"OrbelEngine.WheelCollider::set_brakeTorque", InternalCallEntry(&Set<&WheelCollider::SetBrakeTorque>)},
    {"OrbelEngine.WheelCollider::get_forceAppPointDistance",
     InternalCallEntry(&Get<&WheelCollider::GetForceAppPointDistance>)},
    {"OrbelEngine.WheelCollider::set_forceAppPointDistance",
     InternalCallEntry(&Set<&WheelCollider::SetForceAppPointDistance>)},
    {"OrbelEngine.WheelCollider::get_isGrounded", InternalCallEntry(&Get<&WheelCollider::IsGrounded>)},
    {"OrbelEngine.WheelCollider::get_mass", InternalCallEntry(&Get<&WheelCollider::GetMass>)},
    {"OrbelEngine.WheelCollider::set_mass", InternalCallEntry(&Set<&WheelCollider::SetMass>)},
    {"OrbelEngine.WheelCollider::get_motorTorque", InternalCallEntry(&Get<&WheelCollider::GetMotorTorque>)},
    {"OrbelEngine.WheelCollider::set_motorTorque", InternalCallEntry(&Set<&WheelCollider::SetMotorTorque>)},
    {"OrbelEngine.WheelCollider::get_radius", InternalCallEntry(&Get<&WheelCollider::GetRadius>)},
    {"OrbelEngine.WheelCollider::set_radius", InternalCallEntry(&Set<&WheelCollider::SetRadius>)},
    {"OrbelEngine.WheelCollider::get_rpm", InternalCallEntry(&Get<&WheelCollider::GetRpm>)},
    {"OrbelEngine.WheelCollider::get_sprungMass", InternalCallEntry(&Get<&WheelCollider::GetSprungMass>)},
    {"OrbelEngine.WheelCollider::get_steerAngle", InternalCallEntry(&Get<&WheelCollider::GetSteerAngle>)},
    {"OrbelEngine.WheelCollider::set_steerAngle", InternalCallEntry(&Set<&WheelCollider::SetSteerAngle>)},
    {"OrbelEngine.WheelCollider::get_suspensionDistance",
     InternalCallEntry(&Get<&WheelCollider::GetSuspensionDistance>)},
    {"OrbelEngine.WheelCollider::set_suspensionDistance",
     InternalCallEntry(&Set<&WheelCollider::SetSuspensionDistance>)},
    {"OrbelEngine.WheelCollider::get_wheelDampingRate", InternalCallEntry(&Get<&WheelCollider::GetWheelDampingRate>)},
    {"OrbelEngine.WheelCollider::set_wheelDampingRate", InternalCallEntry(&Set<&WheelCollider::SetWheelDampingRate>)},
    {"OrbelEngine.WheelCollider::ConfigureVehicleSubsteps", InternalCallEntry(&WheelCollider_ConfigureVehicleSubsteps)},
    {"OrbelEngine.WheelCollider::GetGroundHit", InternalCallEntry(&WheelCollider_GetGroundHit)},
    {"OrbelEngine.WheelCollider::GetWorldPose", InternalCallEntry(&WheelCollider_GetWorldPose)},
};
} // namespace

PhysicsBindingSpan GetWheelColliderBindings()
{
    return SpanOf(kWheelRows);
}
