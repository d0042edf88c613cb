#include "Runtime/Physics/PhysicMaterial.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <cstdio>
#include <string>

namespace {
float Clamp01(float value)
{
    return value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f; // NaN gives 0
}

// Stored values are not checked when read: the kit only ever gets values it accepts.
float Friction(float value)
{
    return value >= 0.0f && value <= 3.4e38f ? value : 0.0f;
}

PxCombineMode::Enum KitCombine(int stored)
{
    return stored >= 0 && stored <= 3 ? static_cast<PxCombineMode::Enum>(stored) : PxCombineMode::eAVERAGE;
}

void ReportValue(const PhysicMaterial& material, const char* field, float value)
{
    char text[512];
    std::snprintf(text, sizeof(text), "Physics material %s cannot have %s = %f", material.GetName(), field, value);
    ReportMessage(text, 0, "", __LINE__, kReportError, material.GetInstanceID());
}

template <typename Visit> void ForEachMaterial(Visit&& visit)
{
    ObjectPtrArray materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, materials, false);
    for (Object* object : materials)
        visit(*static_cast<PhysicMaterial*>(object));
}
} // namespace

PhysicMaterial::PhysicMaterial(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

void PhysicMaterial::RegisterClass()
{
    RegisterDerivedClass<PhysicMaterial, NamedObject>("PhysicMaterial", false);
}

void PhysicMaterial::InitializeClass()
{
    RegisterRenamedField("PhysicMaterial", "bounciness", "bouncyness");
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PhysicMaterial)

void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

int PhysicMaterial::ConvertCombineMode(int value)
{
    switch (value) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

void PhysicMaterial::CopyToKitMaterial(PxMaterial& material) const
{
    material.setDynamicFriction(Friction(m_DynamicFriction));
    material.setStaticFriction(Friction(m_StaticFriction));
    material.setRestitution(Clamp01(m_Bounciness));
    material.setFrictionCombineMode(KitCombine(m_FrictionCombine));
    material.setRestitutionCombineMode(KitCombine(m_BounceCombine));
}

void PhysicMaterial::UpdateKitDefaultMaterial() const
{
    if (PxMaterial* material = GetKitDefaultMaterial())
        CopyToKitMaterial(*material);
}

void PhysicMaterial::UpdateDefaultMaterialIfDefault() const
{
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager && manager->GetDefaultMaterialCache() == this)
        UpdateKitDefaultMaterial();
}

void PhysicMaterial::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (!m_KitMaterial && GetDynamicsSDK()) {
        m_KitMaterial = GetDynamicsSDK()->createMaterial(Friction(m_StaticFriction), Friction(m_DynamicFriction),
                                                         Clamp01(m_Bounciness));
        if (!m_KitMaterial)
            ReportMessage("Could not create Material. Maybe you have too many materials in your scene. Only 65535 "
                          "are allowed.",
                          0, "", __LINE__, kReportError, GetInstanceID());
    }
    if (m_KitMaterial)
        CopyToKitMaterial(*m_KitMaterial);
    UpdateDefaultMaterialIfDefault();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial)
        m_KitMaterial->release();
    m_KitMaterial = nullptr;
}

void PhysicMaterial::PrepareForDeletion()
{
    ReleaseKitMaterial();
    NamedObject::PrepareForDeletion();
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    if (!(value >= 0.0f)) {
        ReportValue(*this, "dynamicFriction", value);
        value = 0.0f;
    }
    m_DynamicFriction = value;
    if (m_KitMaterial)
        m_KitMaterial->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (!(value >= 0.0f)) {
        ReportValue(*this, "staticFriction", value);
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_KitMaterial)
        m_KitMaterial->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    if (!(value >= 0.0f && value <= 1.0f)) {
        ReportValue(*this, "bounciness", value);
        value = Clamp01(value);
    }
    m_Bounciness = value;
    if (m_KitMaterial)
        m_KitMaterial->setRestitution(value);
    UpdateDefaultMaterialIfDefault();
}

int PhysicMaterial::GetFrictionCombine() const
{
    return ConvertCombineMode(m_FrictionCombine);
}

int PhysicMaterial::GetBounceCombine() const
{
    return ConvertCombineMode(m_BounceCombine);
}

void PhysicMaterial::SetFrictionCombine(int scriptValue)
{
    m_FrictionCombine = ConvertCombineMode(scriptValue);
    if (m_KitMaterial)
        m_KitMaterial->setFrictionCombineMode(KitCombine(m_FrictionCombine));
    UpdateDefaultMaterialIfDefault();
}

void PhysicMaterial::SetBounceCombine(int scriptValue)
{
    m_BounceCombine = ConvertCombineMode(scriptValue);
    if (m_KitMaterial)
        m_KitMaterial->setRestitutionCombineMode(KitCombine(m_BounceCombine));
    UpdateDefaultMaterialIfDefault();
}

PhysicMaterial* InstantiatePhysicMaterial(PhysicMaterial* material, Collider* collider)
{
    const int owner = collider ? collider->GetInstanceID() : 0;
    if (material && material->m_Owner == owner)
        return material;
    auto* copy = static_cast<PhysicMaterial*>(
        ProduceObject(PhysicMaterial::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return nullptr;
    copy->Reset();
    if (material) {
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        copy->m_FrictionCombine = material->m_FrictionCombine;
        copy->m_BounceCombine = material->m_BounceCombine;
        copy->m_DynamicFriction = material->m_DynamicFriction;
        copy->m_StaticFriction = material->m_StaticFriction;
        copy->m_Bounciness = material->m_Bounciness;
    } else {
        copy->SetName("Default (Instance)");
    }
    copy->m_Owner = owner;
    copy->AwakeAfterLoad(0);
    return copy;
}

void ReleaseAllKitMaterials()
{
    ForEachMaterial([](PhysicMaterial& material) { material.ReleaseKitMaterial(); });
}

void AwakeAllPhysicMaterials()
{
    ForEachMaterial([](PhysicMaterial& material) { material.AwakeAfterLoad(0); });
}
