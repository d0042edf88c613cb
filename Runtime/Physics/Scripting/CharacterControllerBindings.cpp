// The character controller's internal calls, registered with the physics module's table.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"

#include <cstdint>

namespace {
int32_t CharacterController_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* motion)
{
    return ScriptingThis<CharacterController>(self).Move(*motion);
}

bool CharacterController_INTERNAL_CALL_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return ScriptingThis<CharacterController>(self).SimpleMove(*speed);
}

bool CharacterController_get_isGrounded(MonoObject* self)
{
    return ScriptingThis<CharacterController>(self).GetIsGrounded();
}

const char* const kControllerScriptNames[] = {
    "OrbelEngine.CharacterController::INTERNAL_CALL_Move",
    "OrbelEngine.CharacterController::INTERNAL_CALL_SimpleMove",
    "OrbelEngine.CharacterController::get_isGrounded",
    nullptr,
};

const void* const kControllerScriptFunctions[] = {
    InternalCallEntry(&CharacterController_INTERNAL_CALL_Move),
    InternalCallEntry(&CharacterController_INTERNAL_CALL_SimpleMove),
    InternalCallEntry(&CharacterController_get_isGrounded),
};
static_assert(sizeof(kControllerScriptNames) / sizeof(kControllerScriptNames[0]) ==
                  sizeof(kControllerScriptFunctions) / sizeof(kControllerScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCharacterControllerBindings()
{
    RegisterInternalCallFamily(kControllerScriptNames, kControllerScriptFunctions);
}
