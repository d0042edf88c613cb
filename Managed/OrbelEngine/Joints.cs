using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The joints' value records, laid out as the engine's own. Angles are degrees.
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }

    public struct JointMotor
    {
        float m_TargetVelocity;
        float m_Force;
        int m_FreeSpin;

        public float targetVelocity { get { return m_TargetVelocity; } set { m_TargetVelocity = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public bool freeSpin { get { return m_FreeSpin != 0; } set { m_FreeSpin = value ? 1 : 0; } }
    }

    public struct JointLimits
    {
        float m_Min;
        float m_Max;
        float m_Bounciness;
        float m_BounceMinVelocity;
        float m_ContactDistance;

        public float min { get { return m_Min; } set { m_Min = value; } }
        public float max { get { return m_Max; } set { m_Max = value; } }
        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }
        public float bounceMinVelocity { get { return m_BounceMinVelocity; } set { m_BounceMinVelocity = value; } }
        public float contactDistance { get { return m_ContactDistance; } set { m_ContactDistance = value; } }
    }

    public struct SoftJointLimitSpring
    {
        float m_Spring;
        float m_Damper;

        public float spring { get { return m_Spring; } set { m_Spring = value; } }
        public float damper { get { return m_Damper; } set { m_Damper = value; } }
    }

    public struct SoftJointLimit
    {
        float m_Limit;
        float m_Bounciness;
        float m_ContactDistance;

        public float limit { get { return m_Limit; } set { m_Limit = value; } }
        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }
        public float contactDistance { get { return m_ContactDistance; } set { m_ContactDistance = value; } }
    }

    public struct JointDrive
    {
        float m_PositionSpring;
        float m_PositionDamper;
        float m_MaximumForce;

        public float positionSpring { get { return m_PositionSpring; } set { m_PositionSpring = value; } }
        public float positionDamper { get { return m_PositionDamper; } set { m_PositionDamper = value; } }
        public float maximumForce { get { return m_MaximumForce; } set { m_MaximumForce = value; } }
    }

    // Ties the body on its game object to another body or to the world; it breaks past its break force or
    // torque and the game object gets OnJointBreak.
    public class Joint : Component
    {
        public extern float breakTorque { [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Turns about one axis; angle is in degrees from where it was made, in (-180, 180].
    public sealed class HingeJoint : Joint
    {
        public extern float angle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // Pushes its game object's body with constant forces and torques every fixed step.
    public sealed class ConstantForce : Behaviour {}
}
