// The wheel collider's internal calls, registered with the physics module's table.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/WheelCollider.h"

namespace {
bool WheelCollider_get_isGrounded(MonoObject* self)
{
    return ScriptingThis<WheelCollider>(self).IsGrounded();
}

float WheelCollider_get_sprungMass(MonoObject* self)
{
    return ScriptingThis<WheelCollider>(self).GetSprungMass();
}

const char* const kWheelScriptNames[] = {
    "OrbelEngine.WheelCollider::get_isGrounded",
    "OrbelEngine.WheelCollider::get_sprungMass",
    nullptr,
};

const void* const kWheelScriptFunctions[] = {
    InternalCallEntry(&WheelCollider_get_isGrounded),
    InternalCallEntry(&WheelCollider_get_sprungMass),
};
static_assert(sizeof(kWheelScriptNames) / sizeof(kWheelScriptNames[0]) ==
                  sizeof(kWheelScriptFunctions) / sizeof(kWheelScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterWheelColliderBindings()
{
    RegisterInternalCallFamily(kWheelScriptNames, kWheelScriptFunctions);
}
