#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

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

const char* const kPhysics2DScriptNames[] = {
    "OrbelEngine.Physics2D::INTERNAL_get_gravity",    "OrbelEngine.Physics2D::INTERNAL_set_gravity",
    "OrbelEngine.Physics2D::IgnoreLayerCollision",    "OrbelEngine.Physics2D::GetIgnoreLayerCollision",
    "OrbelEngine.PhysicsMaterial2D::Internal_Create", "OrbelEngine.PhysicsMaterial2D::get_friction",
    "OrbelEngine.PhysicsMaterial2D::set_friction",    "OrbelEngine.PhysicsMaterial2D::get_bounciness",
    "OrbelEngine.PhysicsMaterial2D::set_bounciness",  nullptr,
};

const void* const kPhysics2DScriptFunctions[] = {
    InternalCallEntry(&Physics2D_INTERNAL_get_gravity),    InternalCallEntry(&Physics2D_INTERNAL_set_gravity),
    InternalCallEntry(&Physics2D_IgnoreLayerCollision),    InternalCallEntry(&Physics2D_GetIgnoreLayerCollision),
    InternalCallEntry(&PhysicsMaterial2D_Internal_Create), InternalCallEntry(&PhysicsMaterial2D_get_friction),
    InternalCallEntry(&PhysicsMaterial2D_set_friction),    InternalCallEntry(&PhysicsMaterial2D_get_bounciness),
    InternalCallEntry(&PhysicsMaterial2D_set_bounciness),
};
static_assert(sizeof(kPhysics2DScriptNames) / sizeof(kPhysics2DScriptNames[0]) ==
                  sizeof(kPhysics2DScriptFunctions) / sizeof(kPhysics2DScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPhysics2DScriptBindings()
{
    RegisterInternalCallFamily(kPhysics2DScriptNames, kPhysics2DScriptFunctions);
}
