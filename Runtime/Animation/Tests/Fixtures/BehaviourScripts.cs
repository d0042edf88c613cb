using System;
using System.Runtime.CompilerServices;
using OrbelEngine;
using OrbelEngine.Experimental.Director;
using ScriptTests;

namespace BehaviourTests
{
    // Test-only native calls: a behaviour switches itself on or off, or makes its owner stop the dispatch.
    public static class Hooks
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEnabled(OrbelEngine.Object behaviour, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InvalidateOwner();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearController();

        public static string Describe(Animator animator, AnimatorStateInfo info, int layer)
        {
            // Thousandths by integer arithmetic: the runtime's float formatting needs a native helper library.
            return (animator == null ? "no animator" : "animator") + " " + info.fullPathHash + "/" + layer + " t=" +
                   (int)Math.Round(info.normalizedTime * 1000.0) + " loop=" + info.loop;
        }
    }

    public class ThreeParameters : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("three enter " + Hooks.Describe(animator, info, layer));
        }
    }

    public class FourParameters : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer,
                                          AnimatorControllerPlayable controller)
        {
            Record.Add("four enter " + Hooks.Describe(animator, info, layer) + " " +
                       (controller == null ? "no playable" : controller.GetType().Name));
        }
    }

    public class SelfDisabling : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("disabling enter");
            Hooks.SetEnabled(this, false);
        }

        public override void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("disabling update");
        }
    }

    public class Throwing : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("throwing enter");
            throw new InvalidOperationException("gate jammed");
        }
    }

    public class Invalidating : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("invalidating enter");
            Hooks.InvalidateOwner();
        }
    }

    // Counts its own calls, so that a test sees whether two Animators reach one object or two.
    [SharedBetweenAnimators]
    public class Shared : StateMachineBehaviour
    {
        int m_Calls;
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            ++m_Calls;
            Record.Add("shared enter " + m_Calls);
        }
    }

    public class Counting : StateMachineBehaviour
    {
        int m_Calls;
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            ++m_Calls;
            Record.Add("counting enter " + m_Calls);
        }
    }

    public class StateMachineListener : StateMachineBehaviour
    {
        public override void OnStateMachineEnter(Animator animator, int hash)
        {
            Record.Add("machine enter " + (uint)hash);
        }

        public override void OnStateMachineExit(Animator animator, int hash, AnimatorControllerPlayable controller)
        {
            Record.Add("machine exit " + (uint)hash + " " + (controller == null ? "no playable" : "playable"));
        }
    }

    // Methods of the right names whose parameters are not the messages' own: never called.
    public class WrongSignatures : StateMachineBehaviour
    {
        public void OnStateEnter(Animator animator, string info, int layer) { Record.Add("wrong enter"); }
        public void OnStateExit(Animator animator, int layer) { Record.Add("wrong exit"); }
        public void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer, int extra, int more)
        {
            Record.Add("wrong update");
        }
    }

    // A parameterless method is called without arguments.
    public class Parameterless : StateMachineBehaviour
    {
        public void OnStateExit() { Record.Add("bare exit"); }
    }

    // Notes each enter and update of its state with the state's full path hash and the layer.
    public class StateTracking : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("enter " + info.fullPathHash + "/" + layer);
        }

        public override void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer)
        {
            Record.Add("update " + info.fullPathHash + "/" + layer);
        }
    }

    // A script on an animated object with the method an animation event names.
    public class ChimeListener : MonoBehaviour
    {
        public void Chime() { Record.Add("chime"); }
    }

    public enum Mood { Calm = 0, Lively = 3 }

    // Animation event methods of every parameter kind an event can fill, and of some it cannot. Numbers are logged
    // by integer arithmetic: the runtime's float formatting needs a native helper library.
    public class EventListener : MonoBehaviour
    {
        public void Bare() { Record.Add("bare"); }
        public void WithFloat(float value) { Record.Add("float " + (int)Math.Round(value * 100.0)); }
        public void WithInt(int value) { Record.Add("int " + value); }
        public void WithRefFloat(ref float value) { Record.Add("ref float " + (int)Math.Round(value * 100.0)); }
        public string Answering(float value) { Record.Add("answering " + (int)Math.Round(value * 100.0)); return "answer"; }
        public void WithString(string value) { Record.Add("string " + value); }
        public void WithEnum(Mood mood) { Record.Add("enum " + mood); }
        public void WithLight(Light light) { Record.Add(light == null ? "light null" : "light " + light.name); }
        public void WithObject(OrbelEngine.Object value) { Record.Add(value == null ? "object null" : "object " + value.name); }
        public void WithEvent(AnimationEvent e)
        {
            AnimatorClipInfo clipInfo = e.animatorClipInfo;
            Record.Add("event " + e.functionName + " source=" + (e.isFiredByAnimator ? "animator" : e.isFiredByLegacy ? "legacy" : "none") +
                       " time=" + (int)Math.Round(e.time * 100.0) + " float=" + (int)Math.Round(e.floatParameter * 100.0) +
                       " int=" + e.intParameter + " string=" + e.stringParameter + " options=" + e.messageOptions +
                       " state=" + e.animatorStateInfo.fullPathHash + " weight=" + (int)Math.Round(clipInfo.weight * 100.0) +
                       " clip=" + (clipInfo.clip != null ? clipInfo.clip.name : "none"));
        }
        public void TwoParameters(int a, int b) { Record.Add("two"); }
        public void WithArray(int[] values) { Record.Add("array"); }
        public void Throws() { Record.Add("throws"); throw new InvalidOperationException("event failure"); }
        public void DestroysAtOnce() { Native.DestroyImmediate(this); Record.Add("after destroy"); }
        public static void StaticOnly() { Record.Add("static"); }
    }

    // A second receiver on the same object, and one that has the method from its base class.
    public class SecondListener : MonoBehaviour
    {
        public void Bare() { Record.Add("second bare"); }
        public void Throws() { Record.Add("second throws"); }
    }

    public class DerivedListener : EventListener {}

    // Takes the controller away from the playable that runs it, in the middle of its update.
    public class ControllerClearing : StateMachineBehaviour
    {
        public override void OnStateMachineEnter(Animator animator, int hash)
        {
            Record.Add("clearing enter " + (uint)hash);
            Hooks.ClearController();
        }
    }
}
