#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
// A NaN fails the lower test as well and stores 0: fixtures never receive one.
float ClampMaterialValue(float value)
{
    if (value > PhysicsMaterial2D::kMaxValue)
        return PhysicsMaterial2D::kMaxValue;
    return value >= 0.0f ? value : 0.0f;
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PhysicsMaterial2D)

void PhysicsMaterial2D::RegisterClass()
{
    RegisterDerivedClass<PhysicsMaterial2D, NamedObject>("PhysicsMaterial2D", false);
}

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float value)
{
    m_Friction = ClampMaterialValue(value);
}

void PhysicsMaterial2D::SetBounciness(float value)
{
    m_Bounciness = ClampMaterialValue(value);
}

PhysicsMaterial2D* PhysicsMaterial2D::CreateFromScript(const char* name)
{
    auto* material = static_cast<PhysicsMaterial2D*>(
        ProduceInstance<PhysicsMaterial2D>(kMemBaseObject, ObjectCreationMode::Default));
    if (!material)
        return nullptr;
    if (!Object::IssueInstanceID(material)) {
        DestroyUnregisteredObject(material);
        return nullptr;
    }
    ResetAndAwakeObject(*material);
    material->SetName(name);
    return material;
}
