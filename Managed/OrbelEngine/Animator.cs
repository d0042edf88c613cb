using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 }

    // While no watched renderer is visible: AlwaysAnimate updates fully, CullUpdateTransforms skips IK and the
    // write-back, CullCompletely skips everything.
    public enum AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 }

    public enum AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 }

    public enum AnimatorRecorderMode { Offline = 0, Playback = 1, Record = 2 }

    // The humanoid IK goals and the hints that bend their limbs.
    public enum AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 }
    public enum AvatarIKHint { LeftKnee = 0, RightKnee = 1, LeftElbow = 2, RightElbow = 3 }

    // What root motion and target matching aim at: the root, the body, then the four humanoid goals.
    public enum AvatarTarget { Root = 0, Body = 1, LeftFoot = 2, RightFoot = 3, LeftHand = 4, RightHand = 5 }

    // How much of a target match each position axis and the rotation take.
    public struct MatchTargetWeightMask
    {
        Vector3 m_PositionXYZWeight;
        float m_RotationWeight;
        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }
        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    public enum HumanBodyBones
    {
        Hips = 0, LeftUpperLeg = 1, RightUpperLeg = 2, LeftLowerLeg = 3, RightLowerLeg = 4, LeftFoot = 5,
        RightFoot = 6, Spine = 7, Chest = 8, Neck = 9, Head = 10, LeftShoulder = 11, RightShoulder = 12,
        LeftUpperArm = 13, RightUpperArm = 14, LeftLowerArm = 15, RightLowerArm = 16, LeftHand = 17, RightHand = 18,
        LeftToes = 19, RightToes = 20, LeftEye = 21, RightEye = 22, Jaw = 23,
        LeftThumbProximal = 24, LeftThumbIntermediate = 25, LeftThumbDistal = 26,
        LeftIndexProximal = 27, LeftIndexIntermediate = 28, LeftIndexDistal = 29,
        LeftMiddleProximal = 30, LeftMiddleIntermediate = 31, LeftMiddleDistal = 32,
        LeftRingProximal = 33, LeftRingIntermediate = 34, LeftRingDistal = 35,
        LeftLittleProximal = 36, LeftLittleIntermediate = 37, LeftLittleDistal = 38,
        RightThumbProximal = 39, RightThumbIntermediate = 40, RightThumbDistal = 41,
        RightIndexProximal = 42, RightIndexIntermediate = 43, RightIndexDistal = 44,
        RightMiddleProximal = 45, RightMiddleIntermediate = 46, RightMiddleDistal = 47,
        RightRingProximal = 48, RightRingIntermediate = 49, RightRingDistal = 50,
        RightLittleProximal = 51, RightLittleIntermediate = 52, RightLittleDistal = 53,
        LastBone = 54
    }

    public partial struct AnimatorStateInfo
    {
        public int shortNameHash { get { return nameHash; } }
        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == fullPathHash || hash == nameHash || hash == pathHash;
        }
        public bool IsTag(string tag) { return Animator.StringToHash(tag) == tagHash; }
    }

    // The transition a layer is in. The engine hands it over by value: the fields and their order are its record.
    public struct AnimatorTransitionInfo
    {
        int m_FullPath;
        int m_UserName;
        int m_Name;
        float m_NormalizedTime;
        bool m_AnyState;
        int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int userNameHash { get { return m_UserName; } }
        public int nameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
        public bool IsName(string name) { return Animator.StringToHash(name) == m_Name || Animator.StringToHash(name) == m_FullPath; }
        public bool IsUserName(string name) { return Animator.StringToHash(name) == m_UserName; }
    }

    // One clip a state plays and its weight: the clip's instance ID and the weight, as the engine stores them.
    public struct AnimatorClipInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        public AnimationClip clip
        {
            get { return m_ClipInstanceID != 0 ? ClipInstanceToScriptingObject(m_ClipInstanceID) : null; }
        }
        public float weight { get { return m_Weight; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimationClip ClipInstanceToScriptingObject(int instanceID);
    }

    // A parameter of an Animator's controller as the controller defines it.
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal AnimatorControllerParameterType m_Type = AnimatorControllerParameterType.Float;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
        public int nameHash { get { return Animator.StringToHash(m_Name); } }
        public AnimatorControllerParameterType type { get { return m_Type; } set { m_Type = value; } }
        public float defaultFloat { get { return m_DefaultFloat; } set { m_DefaultFloat = value; } }
        public int defaultInt { get { return m_DefaultInt; } set { m_DefaultInt = value; } }
        public bool defaultBool { get { return m_DefaultBool; } set { m_DefaultBool = value; } }
    }

    // Animates its game object's hierarchy from a controller through an avatar.
    public partial class Animator : Behaviour
    {
        // Parameters. A failed access changes nothing and warns while logWarnings is on.
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime) { SetFloatStringDamp(name, value, dampTime, deltaTime); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime) { SetFloatIDDamp(id, value, dampTime, deltaTime); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatStringDamp(string name, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatIDDamp(int id, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsParameterControlledByCurveID(int id);

        public extern AnimatorControllerParameter[] parameters { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int parameterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public AnimatorControllerParameter GetParameter(int index)
        {
            AnimatorControllerParameter[] all = parameters;
            if (index < 0 || index >= all.Length)
                throw new IndexOutOfRangeException("index");
            return all[index];
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern string ResolveHash(int hash);

        // Layers and states.
        public extern int layerCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetLayerName(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetLayerIndex(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLayerWeight(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLayerWeight(int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInTransition(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasState(int layerIndex, int stateID);

        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f);
        public void CrossFade(string stateName, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity);
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity);
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity);

        // State machine behaviours of the played controllers.
        public T GetBehaviour<T>() where T : StateMachineBehaviour { return GetBehaviour(typeof(T)) as T; }
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour { return GetBehaviours(typeof(T)) as T[]; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern ScriptableObject GetBehaviour(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern ScriptableObject[] GetBehaviours(Type type);

        // Root motion of the last evaluation, the root's place and the humanoid targets.
        public Vector3 deltaPosition { get { Vector3 value; INTERNAL_get_deltaPosition(out value); return value; } }
        public Quaternion deltaRotation { get { Quaternion value; INTERNAL_get_deltaRotation(out value); return value; } }
        public Vector3 velocity { get { Vector3 value; INTERNAL_get_velocity(out value); return value; } }
        public Vector3 angularVelocity { get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; } }
        public Vector3 rootPosition
        {
            get { Vector3 value; INTERNAL_get_rootPosition(out value); return value; }
            set { INTERNAL_set_rootPosition(ref value); }
        }
        public Quaternion rootRotation
        {
            get { Quaternion value; INTERNAL_get_rootRotation(out value); return value; }
            set { INTERNAL_set_rootRotation(ref value); }
        }
        // The humanoid body, in world space.
        public Vector3 bodyPosition
        {
            get { Vector3 value; INTERNAL_get_bodyPosition(out value); return value; }
            set { INTERNAL_set_bodyPosition(ref value); }
        }
        public Quaternion bodyRotation
        {
            get { Quaternion value; INTERNAL_get_bodyRotation(out value); return value; }
            set { INTERNAL_set_bodyRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bodyPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_bodyPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bodyRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_bodyRotation(ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_deltaPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_deltaRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rootPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rootPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rootRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rootRotation(ref Quaternion value);
        public extern bool isRootPositionOrRotationControlledByCurves { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float gravityWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ApplyBuiltinRootMotion();

        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
                                MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime = 1.0f)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask,
                                      startNormalizedTime, targetNormalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MatchTarget(Animator self, ref Vector3 matchPosition, ref Quaternion matchRotation,
                                                     AvatarTarget targetBodyPart, ref MatchTargetWeightMask weightMask,
                                                     float startNormalizedTime, float targetNormalizedTime);
        public void InterruptMatchTarget() { InterruptMatchTarget(true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InterruptMatchTarget(bool completeMatch);
        public extern bool isMatchingTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTarget(AvatarTarget targetIndex, float targetNormalizedTime);
        public Vector3 targetPosition { get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; } }
        public Quaternion targetRotation { get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_targetPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_targetRotation(out Quaternion value);
        public extern float pivotWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 pivotPosition { get { Vector3 value; INTERNAL_get_pivotPosition(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pivotPosition(out Vector3 value);
        public extern float feetPivotActive
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stabilizeFeet
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool layersAffectMassCenter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Humanoid IK, in world space: what these read and write counts only in OnAnimatorIK and OnStateIK; elsewhere
        // the setters do nothing and the getters answer zero.
        public Vector3 GetIKPosition(AvatarIKGoal goal) { Vector3 value; INTERNAL_CALL_GetIKPositionInternal(this, goal, out value); return value; }
        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition) { INTERNAL_CALL_SetIKPositionInternal(this, goal, ref goalPosition); }
        public Quaternion GetIKRotation(AvatarIKGoal goal) { Quaternion value; INTERNAL_CALL_GetIKRotationInternal(this, goal, out value); return value; }
        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation) { INTERNAL_CALL_SetIKRotationInternal(this, goal, ref goalRotation); }
        public float GetIKPositionWeight(AvatarIKGoal goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(AvatarIKGoal goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(AvatarIKGoal goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(AvatarIKGoal goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(AvatarIKHint hint) { Vector3 value; INTERNAL_CALL_GetIKHintPositionInternal(this, hint, out value); return value; }
        public void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition) { INTERNAL_CALL_SetIKHintPositionInternal(this, hint, ref hintPosition); }
        public float GetIKHintPositionWeight(AvatarIKHint hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(AvatarIKHint hint, float value) { SetIKHintPositionWeightInternal(hint, value); }
        public void SetLookAtPosition(Vector3 lookAtPosition) { INTERNAL_CALL_SetLookAtPositionInternal(this, ref lookAtPosition); }
        public void SetLookAtWeight(float weight) { SetLookAtWeightInternal(weight, 0.0f, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight) { SetLookAtWeightInternal(weight, bodyWeight, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight) { SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
        }
        // The bone's local rotation in the pose the next IK solve starts from.
        public void SetBoneLocalRotation(HumanBodyBones humanBoneId, Quaternion rotation)
        {
            INTERNAL_CALL_SetBoneLocalRotationInternal(this, humanBoneId, ref rotation);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetIKPositionInternal(Animator self, AvatarIKGoal goal, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetIKPositionInternal(Animator self, AvatarIKGoal goal, ref Vector3 goalPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetIKRotationInternal(Animator self, AvatarIKGoal goal, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetIKRotationInternal(Animator self, AvatarIKGoal goal, ref Quaternion goalRotation);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetIKPositionWeightInternal(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIKPositionWeightInternal(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetIKRotationWeightInternal(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIKRotationWeightInternal(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetIKHintPositionInternal(Animator self, AvatarIKHint hint, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetIKHintPositionInternal(Animator self, AvatarIKHint hint, ref Vector3 hintPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHintWeightPositionInternal(AvatarIKHint hint);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIKHintPositionWeightInternal(AvatarIKHint hint, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetLookAtPositionInternal(Animator self, ref Vector3 lookAtPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLookAtWeightInternal(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetBoneLocalRotationInternal(Animator self, HumanBodyBones humanBoneId, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool CheckIfInIKPassInternal();

        // Avatar, controller and set-up.
        public extern float leftFeetBottomHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float rightFeetBottomHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isOptimizable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasRootMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float humanScale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isInitialized { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Transform avatarRoot { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsBoneTransform(Transform transform);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetBoneTransform(HumanBodyBones humanBoneId);
        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Avatar avatar
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool applyRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool linearVelocityBlending
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimatorUpdateMode updateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimatorCullingMode cullingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool hasTransformHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool allowConstantClipSamplingOptimization
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool logWarnings
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool fireEvents
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Rebind();
        // One whole update by deltaTime, enabled or not.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Update(float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetStats();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool IsControlled(Transform transform);

        // Recording keeps frameCount frames (0: without limit); playback puts back the frame of playbackTime.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StartPlayback();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopPlayback();
        public extern float playbackTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StartRecording(int frameCount);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopRecording();
        public extern float recorderStartTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float recorderStopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimatorRecorderMode recorderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // A script method a clip calls when playback passes its time. The engine fills the fields of the events it
    // fires and reads them back by name; the parameter the method gets is picked by the method's parameter type.
    public sealed class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName = "";
        internal string m_StringParameter = "";
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        // 0 made by a script, 1 fired by a legacy animation state, 2 fired by an Animator.
        internal int m_Source;
        internal object m_StateSender;
        internal AnimatorStateInfo m_AnimatorStateInfo;
        internal AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent() {}

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public Object objectReferenceParameter
        {
            get { return m_ObjectReferenceParameter; }
            set { m_ObjectReferenceParameter = value; }
        }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public int messageOptions { get { return m_MessageOptions; } set { m_MessageOptions = value; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        // Zero unless an Animator fired the event.
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }

    // Strips the transforms an Animator needs only for its skeleton (keeping the exposed ones) and rebuilds them.
    public sealed class AnimatorUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OptimizeTransformHierarchy(GameObject go, string[] exposedTransforms);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeoptimizeTransformHierarchy(GameObject go);
    }
}
