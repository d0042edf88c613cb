using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // How a clip continues past its ends.
    public enum WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 }

    // Anything a state machine or a legacy animation can play. Wrappers come from the engine only.
    public class Motion : Object
    {
        protected Motion() {}

        public extern float averageDuration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float averageAngularSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Vector3 averageSpeed
        {
            get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; }
        }

        public extern float apparentSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isLooping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool legacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isHumanMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isAnimatorMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ValidateIfRetargetable(bool showWarning);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_averageSpeed(out Vector3 value);
    }

    // A clip of animation curves. Scripts reach loaded clips; creating one from a script is not available yet.
    public sealed class AnimationClip : Motion
    {
        AnimationClip() {}

        // Seconds; startTime and stopTime are the ends of the time the curves and events cover.
        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float startTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float stopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Keys per second; rates of 0 or less are refused with a log line.
        public extern float frameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }

        public new extern bool legacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool humanMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);
    }
}

namespace OrbelEngine
{
    public enum PlayMode { StopSameLayer = 0, StopAll = 4 }
    public enum QueueMode { CompleteOthers = 0, PlayNow = 2 }

    // The legacy animation component: plays legacy clips by name, one AnimationState each.
    public sealed class Animation : Behaviour
    {
        public bool Play(string animation) { return Play(animation, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Play(string animation, PlayMode mode);

        public void CrossFade(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void CrossFade(string animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(string animation, float fadeLength, PlayMode mode);

        public AnimationState PlayQueued(string animation)
        {
            return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState PlayQueued(string animation, QueueMode queue) { return PlayQueued(animation, queue, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState PlayQueued(string animation, QueueMode queue, PlayMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPlaying(string name);
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void Stop() { INTERNAL_CALL_Stop(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Stop(Animation self);

        public AnimationState this[string name] { get { return GetState(name); } }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationState GetState(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetStateCount();
        public int stateCount { get { return GetStateCount(); } }
    }

    // One clip's playback inside an Animation; the engine makes these, never scripts.
    public sealed class AnimationState
    {
        internal IntPtr m_Ptr;

        AnimationState() {}

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
