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

        // Poses the game object's hierarchy with this clip at the time, through its Animator when it has one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);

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
    public enum AnimationBlendMode { Blend = 0, Additive = 1 }
    public enum AnimationCullingType { AlwaysAnimate = 0, BasedOnRenderers = 1 }

    // The legacy animation component: plays legacy clips by name, one AnimationState each.
    public sealed class Animation : Behaviour
    {
        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool playAutomatically
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool animatePhysics
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimationCullingType cullingType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool animateOnlyIfVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localBounds(ref Bounds value);

        public bool Play() { return PlayDefaultAnimation(PlayMode.StopSameLayer); }
        public bool Play(PlayMode mode) { return PlayDefaultAnimation(mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool PlayDefaultAnimation(PlayMode mode);
        public bool Play(string animation) { return Play(animation, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Play(string animation, PlayMode mode);

        public void CrossFade(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void CrossFade(string animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(string animation, float fadeLength, PlayMode mode);

        public void Blend(string animation) { Blend(animation, 1.0f, 0.3f); }
        public void Blend(string animation, float targetWeight) { Blend(animation, targetWeight, 0.3f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Blend(string animation, float targetWeight, float fadeLength);

        public AnimationState CrossFadeQueued(string animation)
        {
            return CrossFadeQueued(animation, 0.3f, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState CrossFadeQueued(string animation, float fadeLength)
        {
            return CrossFadeQueued(animation, fadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue)
        {
            return CrossFadeQueued(animation, fadeLength, queue, PlayMode.StopSameLayer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue, PlayMode mode);

        public AnimationState PlayQueued(string animation)
        {
            return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState PlayQueued(string animation, QueueMode queue) { return PlayQueued(animation, queue, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState PlayQueued(string animation, QueueMode queue, PlayMode mode);

        public void AddClip(AnimationClip clip, string newName)
        {
            AddClip(clip, newName, int.MinValue, int.MaxValue, false);
        }
        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame, bool addLoopFrame);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveClip(AnimationClip clip);
        public void RemoveClip(string clipName) { RemoveClip2(clipName); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveClip2(string clipName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetClipCount();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPlaying(string name);
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void Stop() { INTERNAL_CALL_Stop(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Stop(Animation self);
        public void Stop(string name) { Internal_StopByName(name); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_StopByName(string name);
        public void Rewind() { INTERNAL_CALL_Rewind(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Rewind(Animation self);
        public void Rewind(string name) { Internal_RewindByName(name); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_RewindByName(string name);
        public void Sample() { INTERNAL_CALL_Sample(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Sample(Animation self);
        public void SyncLayer(int layer) { INTERNAL_CALL_SyncLayer(this, layer); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SyncLayer(Animation self, int layer);

        public AnimationState this[string name] { get { return GetState(name); } }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationState GetState(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationState GetStateAtIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetStateCount();
        public int stateCount { get { return GetStateCount(); } }
    }

    // One clip's playback inside an Animation; the engine makes these, never scripts.
    public sealed class AnimationState
    {
        internal IntPtr m_Ptr;

        AnimationState() {}

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float weight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float normalizedTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float normalizedSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimationClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimationBlendMode blendMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void AddMixingTransform(Transform mix) { AddMixingTransform(mix, true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddMixingTransform(Transform mix, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveMixingTransform(Transform mix);
    }
}
