using System;
using System.Runtime.CompilerServices;
using OrbelEngine.Experimental.Director;

namespace OrbelEngine
{
    // What a state machine behaviour is told about a state. The engine hands it over by value: the fields and
    // their order are the engine's record.
    public partial struct AnimatorStateInfo
    {
        public int nameHash;
        public int pathHash;
        public int fullPathHash;
        public float normalizedTime;
        public float length;
        public float speed;
        public float speedMultiplier;
        public int tagHash;
        public int loop;
    }

    // Called by an Animator's controller when its state machines enter, update, leave, move or compute IK for a
    // state the behaviour is attached to, or enter or leave a state machine. Override either form of a method:
    // the engine calls the one the script declares, with the controller playable when it takes one.
    public abstract partial class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}

        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                         AnimatorControllerPlayable controller) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                        AnimatorControllerPlayable controller) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                          AnimatorControllerPlayable controller) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                        AnimatorControllerPlayable controller) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                      AnimatorControllerPlayable controller) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash,
                                                AnimatorControllerPlayable controller) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash,
                                               AnimatorControllerPlayable controller) {}
    }
}

namespace OrbelEngine.Experimental.Director
{
    // A controller run as a playable: its parameters, layers and states, driven by the script that made it.
    public class AnimatorControllerPlayable
    {
        internal IntPtr m_Ptr;

        internal AnimatorControllerPlayable() {}

        public AnimatorControllerPlayable(RuntimeAnimatorController controller)
        {
            InstantiateEnginePlayable(controller);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InstantiateEnginePlayable(RuntimeAnimatorController controller);

        public extern RuntimeAnimatorController animatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        public extern int layerCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetLayerName(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetLayerIndex(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerWeight(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerWeight(int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string ResolveHash(int hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInTransition(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasState(int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer,
                                                float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayInFixedTime(int stateNameHash, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(int stateNameHash, int layer, float normalizedTime);

        public void CrossFade(string stateName, float transitionDuration, int layer, float normalizedTime)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        public void Play(string stateName, int layer, float normalizedTime)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }

        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsParameterControlledByCurveID(int id);

        public extern int parameterCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern AnimatorControllerParameter[] parameters
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
