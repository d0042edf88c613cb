#include "Runtime/Physics/FixedJoint.h"

#include "Runtime/Objects/ClassRegistry.h"

void FixedJoint::RegisterClass()
{
    RegisterDerivedClass<FixedJoint, Joint>("FixedJoint", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(FixedJoint)

void FixedJoint::Reset()
{
    Joint::Reset();
    m_Anchor = Vector3f(0, 0, 0);
}

void FixedJoint::Create()
{
    if (!m_Joint) {
        PxRigidActor* own = nullptr;
        PxRigidActor* connected = nullptr;
        if (!PrepareActors(own, connected))
            return;
        m_Joint = PxFixedJointCreate(*GetDynamicsSDK(), own, PxTransform(), connected, PxTransform());
        if (!m_Joint)
            return;
    }
    ConnectBodies(false);
}
