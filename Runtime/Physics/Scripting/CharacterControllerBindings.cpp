// The character controller's internal calls.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"

#include <cstdint>

using namespace physics_bindings;

namespace {
int32_t CharacterController_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* motion)
{
    return ScriptingThis<CharacterController>(self).Move(*motion);
}

int32_t CharacterController_INTERNAL_CALL_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return ScriptingBool(ScriptingThis<CharacterController>(self).SimpleMove(*speed));
}

const PhysicsBinding kControllerRows[] = {
    {"OrbelEngine.CharacterController::INTERNAL_get_center",
     InternalCallEntry(&GetValue<&CharacterController::GetCenter>)},
    {"OrbelEngine.CharacterController::INTERNAL_set_center", InternalCallEntry(&Set<&CharacterController::SetCenter>)},
    {"OrbelEngine.CharacterController::INTERNAL_get_velocity",
     InternalCallEntry(&GetValue<&CharacterController::GetVelocity>)},
    {"OrbelEngine.CharacterController::get_collisionFlags",
     InternalCallEntry(&Get<&CharacterController::GetCollisionFlags>)},
    {"OrbelEngine.CharacterController::get_detectCollisions",
     InternalCallEntry(&Get<&CharacterController::GetDetectCollisions>)},
    {"OrbelEngine.CharacterController::set_detectCollisions",
     InternalCallEntry(&Set<&CharacterController::SetDetectCollisions>)},
    {"OrbelEngine.CharacterController::get_height", InternalCallEntry(&Get<&CharacterController::GetHeight>)},
    {"OrbelEngine.CharacterController::set_height", InternalCallEntry(&Set<&CharacterController::SetHeight>)},
    {"OrbelEngine.CharacterController::get_isGrounded", InternalCallEntry(&Get<&CharacterController::GetIsGrounded>)},
    {"OrbelEngine.CharacterController::get_radius", InternalCallEntry(&Get<&CharacterController::GetRadius>)},
    {"OrbelEngine.CharacterController::set_radius", InternalCallEntry(&Set<&CharacterController::SetRadius>)},
    {"OrbelEngine.CharacterController::get_skinWidth", InternalCallEntry(&Get<&CharacterController::GetSkinWidth>)},
    {"OrbelEngine.CharacterController::set_skinWidth", InternalCallEntry(&Set<&CharacterController::SetSkinWidth>)},
    {"OrbelEngine.CharacterController::get_slopeLimit", InternalCallEntry(&Get<&CharacterController::GetSlopeLimit>)},
    {"OrbelEngine.CharacterController::set_slopeLimit", InternalCallEntry(&Set<&CharacterController::SetSlopeLimit>)},
    {"OrbelEngine.CharacterController::get_stepOffset", InternalCallEntry(&Get<&CharacterController::GetStepOffset>)},
    {"OrbelEngine.CharacterController::set_stepOffset", InternalCallEntry(&Set<&CharacterController::SetStepOffset>)},
    {"OrbelEngine.CharacterController::INTERNAL_CALL_Move", InternalCallEntry(&CharacterController_INTERNAL_CALL_Move)},
    {"OrbelEngine.CharacterController::INTERNAL_CALL_SimpleMove",
     InternalCallEntry(&CharacterController_INTERNAL_CALL_SimpleMove)},
};
} // namespace

PhysicsBindingSpan GetCharacterControllerBindings()
{
    return SpanOf(kControllerRows);
}
