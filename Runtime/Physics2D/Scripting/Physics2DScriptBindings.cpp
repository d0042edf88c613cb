#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"

#include <cstdint>

namespace {
void Physics2D_INTERNAL_get_gravity(Vector2f* gravity)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    *gravity = settings ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
}

void Physics2D_INTERNAL_set_gravity(const Vector2f* gravity)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetGravity(*gravity);
}

void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->IgnoreLayerCollision(layer1, layer2, ScriptingBoolArg(ignore));
}

int32_t Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return ScriptingBool(manager && manager->GetIgnoreLayerCollision(layer1, layer2));
}

void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript(ScriptingStringArg(name).ToUTF8().c_str());
    if (material && self)
        AttachScriptingWrapper(self, material);
}

float PhysicsMaterial2D_get_friction(MonoObject* self)
{
    return ScriptingThis<PhysicsMaterial2D>(self).GetFriction();
}

void PhysicsMaterial2D_set_friction(MonoObject* self, float value)
{
    ScriptingThis<PhysicsMaterial2D>(self).SetFriction(value);
}

float PhysicsMaterial2D_get_bounciness(MonoObject* self)
{
    return ScriptingThis<PhysicsMaterial2D>(self).GetBounciness();
}

void PhysicsMaterial2D_set_bounciness(MonoObject* self, float value)
{
    ScriptingThis<PhysicsMaterial2D>(self).SetBounciness(value);
}

void Rigidbody2D_INTERNAL_get_velocity(MonoObject* self, Vector2f* velocity)
{
    *velocity = ScriptingThis<Rigidbody2D>(self).GetVelocity();
}

void Rigidbody2D_INTERNAL_set_velocity(MonoObject* self, const Vector2f* velocity)
{
    ScriptingThis<Rigidbody2D>(self).SetVelocity(*velocity);
}

float Rigidbody2D_get_mass(MonoObject* self)
{
    return ScriptingThis<Rigidbody2D>(self).GetMass();
}

void Rigidbody2D_set_mass(MonoObject* self, float mass)
{
    ScriptingThis<Rigidbody2D>(self).SetMass(mass);
}

int32_t Rigidbody2D_get_isKinematic(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).GetIsKinematic());
}

void Rigidbody2D_set_isKinematic(MonoObject* self, int32_t kinematic)
{
    ScriptingThis<Rigidbody2D>(self).SetIsKinematic(ScriptingBoolArg(kinematic));
}

void Rigidbody2D_INTERNAL_CALL_AddForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddForce(*force, mode);
}

void Rigidbody2D_INTERNAL_get_position(MonoObject* self, Vector2f* position)
{
    *position = ScriptingThis<Rigidbody2D>(self).GetPosition();
}

void Rigidbody2D_INTERNAL_set_position(MonoObject* self, const Vector2f* position)
{
    ScriptingThis<Rigidbody2D>(self).SetPosition(*position);
}

void Rigidbody2D_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector2f* position)
{
    ScriptingThis<Rigidbody2D>(self).MovePosition(*position);
}

float Rigidbody2D_get_angularVelocity(MonoObject* self)
{
    return ScriptingThis<Rigidbody2D>(self).GetAngularVelocity();
}

void Rigidbody2D_AddTorque(MonoObject* self, float torque, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddTorque(torque, mode);
}

int32_t Rigidbody2D_IsSleeping(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).IsSleeping());
}

int32_t Rigidbody2D_IsAwake(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).IsAwake());
}

int32_t Collider2D_get_isTrigger(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Collider2D>(self).GetIsTrigger());
}

void Collider2D_set_isTrigger(MonoObject* self, int32_t trigger)
{
    ScriptingThis<Collider2D>(self).SetIsTrigger(ScriptingBoolArg(trigger));
}

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Collider2D>(self).GetAttachedRigidbody(true));
}

// The caller clears the record; without a hit it stays as it was.
void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth, void* record)
{
    Physics2DManager* manager = GetPhysics2DManager();
    RaycastHit2D hit;
    if (manager && manager->Raycast(*origin, *direction, distance, static_cast<uint32_t>(layerMask), minDepth, maxDepth,
                                    &hit, 1) == 1)
        WriteRaycastHit2D(record, hit);
}

const char* const kPhysics2DScriptNames[] = {
    "OrbelEngine.Physics2D::INTERNAL_get_gravity",
    "OrbelEngine.Physics2D::INTERNAL_set_gravity",
    "OrbelEngine.Physics2D::IgnoreLayerCollision",
    "OrbelEngine.Physics2D::GetIgnoreLayerCollision",
    "OrbelEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
    "OrbelEngine.PhysicsMaterial2D::Internal_Create",
    "OrbelEngine.PhysicsMaterial2D::get_friction",
    "OrbelEngine.PhysicsMaterial2D::set_friction",
    "OrbelEngine.PhysicsMaterial2D::get_bounciness",
    "OrbelEngine.PhysicsMaterial2D::set_bounciness",
    "OrbelEngine.Rigidbody2D::INTERNAL_get_velocity",
    "OrbelEngine.Rigidbody2D::INTERNAL_set_velocity",
    "OrbelEngine.Rigidbody2D::get_mass",
    "OrbelEngine.Rigidbody2D::set_mass",
    "OrbelEngine.Rigidbody2D::get_isKinematic",
    "OrbelEngine.Rigidbody2D::set_isKinematic",
    "OrbelEngine.Rigidbody2D::INTERNAL_CALL_AddForce",
    "OrbelEngine.Rigidbody2D::IsSleeping",
    "OrbelEngine.Rigidbody2D::IsAwake",
    "OrbelEngine.Rigidbody2D::INTERNAL_get_position",
    "OrbelEngine.Rigidbody2D::INTERNAL_set_position",
    "OrbelEngine.Rigidbody2D::INTERNAL_CALL_MovePosition",
    "OrbelEngine.Rigidbody2D::get_angularVelocity",
    "OrbelEngine.Rigidbody2D::AddTorque",
    "OrbelEngine.Collider2D::get_isTrigger",
    "OrbelEngine.Collider2D::set_isTrigger",
    "OrbelEngine.Collider2D::get_attachedRigidbody",
    nullptr,
};

const void* const kPhysics2DScriptFunctions[] = {
    InternalCallEntry(&Physics2D_INTERNAL_get_gravity),
    InternalCallEntry(&Physics2D_INTERNAL_set_gravity),
    InternalCallEntry(&Physics2D_IgnoreLayerCollision),
    InternalCallEntry(&Physics2D_GetIgnoreLayerCollision),
    InternalCallEntry(&Physics2D_INTERNAL_CALL_Internal_Raycast),
    InternalCallEntry(&PhysicsMaterial2D_Internal_Create),
    InternalCallEntry(&PhysicsMaterial2D_get_friction),
    InternalCallEntry(&PhysicsMaterial2D_set_friction),
    InternalCallEntry(&PhysicsMaterial2D_get_bounciness),
    InternalCallEntry(&PhysicsMaterial2D_set_bounciness),
    InternalCallEntry(&Rigidbody2D_INTERNAL_get_velocity),
    InternalCallEntry(&Rigidbody2D_INTERNAL_set_velocity),
    InternalCallEntry(&Rigidbody2D_get_mass),
    InternalCallEntry(&Rigidbody2D_set_mass),
    InternalCallEntry(&Rigidbody2D_get_isKinematic),
    InternalCallEntry(&Rigidbody2D_set_isKinematic),
    InternalCallEntry(&Rigidbody2D_INTERNAL_CALL_AddForce),
    InternalCallEntry(&Rigidbody2D_IsSleeping),
    InternalCallEntry(&Rigidbody2D_IsAwake),
    InternalCallEntry(&Rigidbody2D_INTERNAL_get_position),
    InternalCallEntry(&Rigidbody2D_INTERNAL_set_position),
    InternalCallEntry(&Rigidbody2D_INTERNAL_CALL_MovePosition),
    InternalCallEntry(&Rigidbody2D_get_angularVelocity),
    InternalCallEntry(&Rigidbody2D_AddTorque),
    InternalCallEntry(&Collider2D_get_isTrigger),
    InternalCallEntry(&Collider2D_set_isTrigger),
    InternalCallEntry(&Collider2D_get_attachedRigidbody),
};
static_assert(sizeof(kPhysics2DScriptNames) / sizeof(kPhysics2DScriptNames[0]) ==
                  sizeof(kPhysics2DScriptFunctions) / sizeof(kPhysics2DScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPhysics2DScriptBindings()
{
    RegisterInternalCallFamily(kPhysics2DScriptNames, kPhysics2DScriptFunctions);
}
