using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // The library joint's limit state.
    public enum JointLimitState2D
    {
        Inactive = 0,
        LowerLimit = 1,
        UpperLimit = 2,
        EqualLimits = 3,
    }

    // The records the joints store, in their stored layouts. Angles in degrees, speeds in degrees (or units)
    // per second.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorForce;

        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;

        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;

        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;

        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    // The base of the 2D joints: breaks past its force or torque with "OnJointBreak2D".
    public class Joint2D : Behaviour
    {
        // The force the joint applied over the step; zero without a library joint.
        public Vector2 GetReactionForce(float timeStep)
        {
            Vector2 value;
            Joint2D_CUSTOM_INTERNAL_GetReactionForce(this, timeStep, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Joint2D_CUSTOM_INTERNAL_GetReactionForce(Joint2D joint, float timeStep, out Vector2 value);

        // At least 0; infinity never breaks.
        public extern float breakForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // The joints that pin an anchor on each body.
    public class AnchoredJoint2D : Joint2D {}

    public sealed class DistanceJoint2D : AnchoredJoint2D {}

    public sealed class SpringJoint2D : AnchoredJoint2D {}

    public sealed class HingeJoint2D : AnchoredJoint2D
    {
        public extern JointLimitState2D limitState
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    public sealed class SliderJoint2D : AnchoredJoint2D {}

    public sealed class WheelJoint2D : AnchoredJoint2D {}

    public sealed class FixedJoint2D : AnchoredJoint2D {}

    public sealed class FrictionJoint2D : AnchoredJoint2D {}

    // Keeps its body at an offset and angle from the connected body.
    public sealed class RelativeJoint2D : Joint2D {}

    // Pulls a point of its body towards a world target; it has no connected body.
    public sealed class TargetJoint2D : Joint2D {}

    // The 2D components that act once per fixed step.
    public class PhysicsUpdateBehaviour2D : Behaviour {}

    // Pushes its body every fixed step with a world force, a body-space force and a torque.
    public sealed class ConstantForce2D : PhysicsUpdateBehaviour2D {}
}
