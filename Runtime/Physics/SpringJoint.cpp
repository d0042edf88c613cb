#include "Runtime/Physics/SpringJoint.h"

#include "Runtime/Objects/ClassRegistry.h"

#include <algorithm>

using namespace JointValues;

void SpringJoint::RegisterClass()
{
    RegisterDerivedClass<SpringJoint, Joint>("SpringJoint", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SpringJoint)

void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Spring = ClampNonNegative(m_Spring);
    m_Damper = ClampNonNegative(m_Damper);
    m_MinDistance = ClampNonNegative(m_MinDistance);
    m_MaxDistance = ClampNonNegative(m_MaxDistance);
    m_Tolerance = Clamp(m_Tolerance, kMinTolerance, kClampCeiling);
}

void SpringJoint::Reset()
{
    Joint::Reset();
    m_MinDistance = 0;
    m_MaxDistance = 0;
    m_Spring = 10;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

void SpringJoint::Create()
{
    if (!EnsureKitJoint(&PxDistanceJointCreate))
        return;
    // Clamped again on the way: whatever path stored them, the kit only gets values in its ranges.
    PxDistanceJoint& distance = *Distance();
    distance.setStiffness(ClampNonNegative(m_Spring));
    distance.setDamping(ClampNonNegative(m_Damper));
    distance.setTolerance(Clamp(m_Tolerance, kMinTolerance, kClampCeiling));
    ApplyDistances();
    distance.setDistanceJointFlags(distance.getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                   PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    ConnectBodies(false);
}

void SpringJoint::ApplyDistances()
{
    if (!m_Joint)
        return;
    const float a = ClampNonNegative(m_MinDistance), b = ClampNonNegative(m_MaxDistance);
    Distance()->setMinDistance(std::min(a, b));
    Distance()->setMaxDistance(std::max(a, b));
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampNonNegative(spring);
    if (m_Joint)
        Distance()->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampNonNegative(damper);
    if (m_Joint)
        Distance()->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampNonNegative(distance);
    ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampNonNegative(distance);
    ApplyDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = Clamp(tolerance, kMinTolerance, kClampCeiling);
    if (m_Joint)
        Distance()->setTolerance(m_Tolerance);
}
