using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // Which transforms an Animator drives and which of them play human bones.
    public class Avatar : Object
    {
        protected Avatar() {}

        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Degrees; edits the avatar in place.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetAxisLength(int humanId);

        public Quaternion GetPreRotation(int humanId) { Quaternion value; INTERNAL_CALL_GetPreRotation(this, humanId, out value); return value; }
        public Quaternion GetPostRotation(int humanId) { Quaternion value; INTERNAL_CALL_GetPostRotation(this, humanId, out value); return value; }
        public Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q) { Quaternion value; INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value); return value; }
        public Quaternion GetZYRoll(int humanId, Vector3 uvw) { Quaternion value; INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value); return value; }
        public Vector3 GetLimitSign(int humanId) { Vector3 value; INTERNAL_CALL_GetLimitSign(this, humanId, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPreRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPostRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetZYPostQ(Avatar self, int humanId, ref Quaternion parentQ, ref Quaternion q, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetZYRoll(Avatar self, int humanId, ref Vector3 uvw, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetLimitSign(Avatar self, int humanId, out Vector3 value);
    }

    // Degrees per axis; the defaults of the human model apply unless useDefaultValues is false.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        int m_UseDefaultValues;
        public bool useDefaultValues { get { return m_UseDefaultValues != 0; } set { m_UseDefaultValues = value ? 1 : 0; } }
        public Vector3 min { get { return m_Min; } set { m_Min = value; } }
        public Vector3 max { get { return m_Max; } set { m_Max = value; } }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public float axisLength { get { return m_AxisLength; } set { m_AxisLength = value; } }
    }

    // Which transform (its own name) plays which human bone.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;
        public HumanLimit limit;
        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SkeletonBone
    {
        public string name;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
        public int transformModified;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        internal float m_ArmTwist;
        internal float m_ForeArmTwist;
        internal float m_UpperLegTwist;
        internal float m_LegTwist;
        internal float m_ArmStretch;
        internal float m_LegStretch;
        internal float m_FeetSpacing;
        internal bool m_HasTranslationDoF;
        public float upperArmTwist { get { return m_ArmTwist; } set { m_ArmTwist = value; } }
        public float lowerArmTwist { get { return m_ForeArmTwist; } set { m_ForeArmTwist = value; } }
        public float upperLegTwist { get { return m_UpperLegTwist; } set { m_UpperLegTwist = value; } }
        public float lowerLegTwist { get { return m_LegTwist; } set { m_LegTwist = value; } }
        public float armStretch { get { return m_ArmStretch; } set { m_ArmStretch = value; } }
        public float legStretch { get { return m_LegStretch; } set { m_LegStretch = value; } }
        public float feetSpacing { get { return m_FeetSpacing; } set { m_FeetSpacing = value; } }
        public bool hasTranslationDoF { get { return m_HasTranslationDoF; } set { m_HasTranslationDoF = value; } }
    }

    // Builds avatars from a live hierarchy; a description that does not fit is logged and the avatar comes back
    // invalid.
    public class AvatarBuilder
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);

        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription humanDescription)
        {
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref humanDescription);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Avatar INTERNAL_CALL_BuildHumanAvatarMono(GameObject go, ref HumanDescription desc);
    }

    // The fixed human model: 54 bones (24 body, 15 per hand) and 92 muscles.
    public class HumanTrait
    {
        public static extern int MuscleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] MuscleName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int BoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] BoneName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int RequiredBoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int MuscleFromBone(int i, int dofIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int BoneFromMuscle(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RequiredBone(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasCollider(Avatar avatar, int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetMuscleDefaultMin(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetMuscleDefaultMax(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetParentBone(int i);
    }
}
