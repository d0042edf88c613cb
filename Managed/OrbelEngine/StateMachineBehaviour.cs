using System;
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
    // The playable that runs an Animator's controller; its engine side comes with the controller playable.
    public class AnimatorControllerPlayable
    {
        internal IntPtr m_Ptr;
    }
}
