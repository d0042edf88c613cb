// Materials, and how the materials of two actors in contact combine.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>

using namespace physicskit;

namespace {
float Combine(PxCombineMode::Enum mode, float a, float b)
{
    switch (mode) {
    case PxCombineMode::eMIN:
        return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

const PxMaterial* FirstMaterial(const btCollisionObject* object)
{
    const auto* actor = static_cast<const PxRigidActor*>(object->getUserPointer());
    return actor ? actor->impl()->firstMaterial : nullptr;
}
} // namespace

PxMaterial::PxMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    : m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction), m_Restitution(restitution)
{
    State().materials.push_back(this);
}

void PxMaterial::release()
{
    std::vector<PxMaterial*>& materials = State().materials;
    materials.erase(std::remove(materials.begin(), materials.end(), this), materials.end());
    PxBase::release();
}

void PxMaterial::setStaticFriction(PxReal value)
{
    Enter("PxMaterial::setStaticFriction", Format("%g", value));
    PX_CHECK_FINITE("PxMaterial::setStaticFriction", IsFinite(value) && value >= 0);
    m_StaticFriction = value;
}

void PxMaterial::setDynamicFriction(PxReal value)
{
    Enter("PxMaterial::setDynamicFriction", Format("%g", value));
    PX_CHECK_FINITE("PxMaterial::setDynamicFriction", IsFinite(value) && value >= 0);
    m_DynamicFriction = value;
}

void PxMaterial::setRestitution(PxReal value)
{
    Enter("PxMaterial::setRestitution", Format("%g", value));
    PX_CHECK_FINITE("PxMaterial::setRestitution", IsFinite(value) && value >= 0 && value <= 1);
    m_Restitution = value;
}

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    Enter("PxMaterial::setFrictionCombineMode", Format("%d", static_cast<int>(mode)));
    PX_CHECK_FINITE("PxMaterial::setFrictionCombineMode",
                    mode >= PxCombineMode::eAVERAGE && mode <= PxCombineMode::eMAX);
    m_FrictionCombine = mode;
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    Enter("PxMaterial::setRestitutionCombineMode", Format("%d", static_cast<int>(mode)));
    PX_CHECK_FINITE("PxMaterial::setRestitutionCombineMode",
                    mode >= PxCombineMode::eAVERAGE && mode <= PxCombineMode::eMAX);
    m_RestitutionCombine = mode;
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    if (Enter("PxPhysics::createMaterial", Format("%g %g %g", staticFriction, dynamicFriction, restitution)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createMaterial", "failed"), nullptr;
    if (!IsFinite(staticFriction) || !IsFinite(dynamicFriction) || !IsFinite(restitution) || staticFriction < 0 ||
        dynamicFriction < 0 || restitution < 0 || restitution > 1)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createMaterial", "invalid material values"), nullptr;
    return new PxMaterial(staticFriction, dynamicFriction, restitution);
}

PxU32 PxPhysics::getNbMaterials() const
{
    return static_cast<PxU32>(State().materials.size());
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    const std::vector<PxMaterial*>& materials = State().materials;
    PxU32 written = 0;
    for (size_t i = startIndex; i < materials.size() && written < bufferSize; ++i)
        buffer[written++] = materials[i];
    return written;
}

namespace physicskit {
btScalar SceneImpl::CombinedFriction(const btCollisionObject* body0, const btCollisionObject* body1)
{
    const PxMaterial* a = FirstMaterial(body0);
    const PxMaterial* b = FirstMaterial(body1);
    if (!a || !b)
        return body0->getFriction() * body1->getFriction();
    const auto mode = std::max(a->getFrictionCombineMode(), b->getFrictionCombineMode());
    return Combine(mode, a->getDynamicFriction(), b->getDynamicFriction());
}

btScalar SceneImpl::CombinedRestitution(const btCollisionObject* body0, const btCollisionObject* body1)
{
    const PxMaterial* a = FirstMaterial(body0);
    const PxMaterial* b = FirstMaterial(body1);
    if (!a || !b)
        return body0->getRestitution() * body1->getRestitution();
    const auto mode = std::max(a->getRestitutionCombineMode(), b->getRestitutionCombineMode());
    return Combine(mode, a->getRestitution(), b->getRestitution());
}
} // namespace physicskit
