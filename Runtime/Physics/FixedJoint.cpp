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
    if (EnsureKitJoint(&PxFixedJointCreate))
        ConnectBodies(false);
}
