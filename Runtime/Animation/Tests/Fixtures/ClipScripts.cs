using System;
using OrbelEngine;
using Object = OrbelEngine.Object;

namespace ClipTests
{
    // Each call reads or writes clip and motion properties and answers what the script saw as text; an exception
    // comes back as "Type:message".
    public static partial class ClipCalls
    {
        // Thousandths by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string F(float value)
        {
            long thousandths = (long)Math.Round(value * 1000.0);
            string sign = thousandths < 0 ? "-" : "";
            long magnitude = Math.Abs(thousandths);
            string fraction = (magnitude % 1000 + 1000).ToString().Substring(1);
            return sign + (magnitude / 1000) + "." + fraction;
        }

        static string V(Vector3 value) { return "(" + F(value.x) + " " + F(value.y) + " " + F(value.z) + ")"; }

        static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

        public static string WrapperClass(Object target) { return target.GetType().FullName; }

        public static string DescribeClip(AnimationClip clip)
        {
            return clip.name + " length=" + F(clip.length) + " start=" + F(clip.startTime) + " stop=" +
                   F(clip.stopTime) + " rate=" + F(clip.frameRate) + " legacy=" + clip.legacy + " human=" +
                   clip.humanMotion;
        }

        // The line a game script prints about a clip field.
        public static string Summary(AnimationClip clip)
        {
            return "Gate clip " + clip.name + " lasts " + F(clip.length) + " s at " + F(clip.frameRate) + " fps";
        }

        public static string SetFrameRate(AnimationClip clip, float rate)
        {
            clip.frameRate = rate;
            return F(clip.frameRate);
        }

        public static string RoundTripWrapModes(AnimationClip clip)
        {
            string seen = "";
            foreach (WrapMode mode in new[] { WrapMode.Once, WrapMode.Loop, WrapMode.PingPong, WrapMode.ClampForever, WrapMode.Default })
            {
                clip.wrapMode = mode;
                seen += clip.wrapMode + ";";
            }
            return seen;
        }

        public static string RoundTripBounds(AnimationClip clip)
        {
            Bounds bounds;
            bounds.center = new Vector3(1.5f, -2f, 3.25f);
            bounds.extents = new Vector3(0.5f, 4f, 6.125f);
            clip.localBounds = bounds;
            Bounds read = clip.localBounds;
            return V(read.center) + " " + V(read.extents);
        }

        public static string SetLegacy(AnimationClip clip, bool legacy)
        {
            clip.legacy = legacy;
            Motion motion = clip;
            return clip.legacy + "/" + motion.legacy;
        }

        public static string DescribeMotion(Motion motion)
        {
            return "duration=" + F(motion.averageDuration) + " angular=" + F(motion.averageAngularSpeed) + " speed=" +
                   V(motion.averageSpeed) + " apparent=" + F(motion.apparentSpeed) + " looping=" + motion.isLooping +
                   " legacy=" + motion.legacy + " human=" + motion.isHumanMotion + " animator=" +
                   motion.isAnimatorMotion + " retargetable=" + motion.ValidateIfRetargetable(true);
        }

        // One member by name, read (or written with a valid value); what it answered or raised.
        public static string Touch(AnimationClip clip, string member)
        {
            try
            {
                Motion motion = clip;
                switch (member)
                {
                    case "length": return F(clip.length);
                    case "startTime": return F(clip.startTime);
                    case "stopTime": return F(clip.stopTime);
                    case "frameRate": return F(clip.frameRate);
                    case "frameRate=": clip.frameRate = 30f; return "set";
                    case "wrapMode": return clip.wrapMode.ToString();
                    case "wrapMode=": clip.wrapMode = WrapMode.Loop; return "set";
                    case "localBounds": return V(clip.localBounds.center);
                    case "localBounds=": clip.localBounds = new Bounds(); return "set";
                    case "legacy": return clip.legacy.ToString();
                    case "legacy=": clip.legacy = true; return "set";
                    case "humanMotion": return clip.humanMotion.ToString();
                    case "averageDuration": return F(motion.averageDuration);
                    case "averageAngularSpeed": return F(motion.averageAngularSpeed);
                    case "averageSpeed": return V(motion.averageSpeed);
                    case "apparentSpeed": return F(motion.apparentSpeed);
                    case "isLooping": return motion.isLooping.ToString();
                    case "Motion.legacy": return motion.legacy.ToString();
                    case "isHumanMotion": return motion.isHumanMotion.ToString();
                    case "isAnimatorMotion": return motion.isAnimatorMotion.ToString();
                    case "ValidateIfRetargetable": return motion.ValidateIfRetargetable(false).ToString();
                }
                return "unknown member " + member;
            }
            catch (Exception e) { return Describe(e); }
        }

        // "count: name,null,..." of a controller's clip list, or the exception it raised.
        public static string ControllerClips(RuntimeAnimatorController controller)
        {
            try
            {
                AnimationClip[] clips = controller.animationClips;
                string[] names = new string[clips.Length];
                for (int i = 0; i < clips.Length; ++i)
                    names[i] = clips[i] == null ? "null" : clips[i].name;
                return clips.Length + ": " + string.Join(",", names);
            }
            catch (Exception e) { return Describe(e); }
        }
    }

    // The legacy Animation and its states as a game script reaches them.
    public static partial class ClipCalls
    {
        static AnimationState kept;

        public static string PlayAndReport(Animation animation)
        {
            bool played = animation.Play("Walk");
            return played + " " + animation.isPlaying + " " + animation.IsPlaying("Walk") + " " +
                   animation.stateCount + " " + animation["Walk"].enabled;
        }

        public static string SameStateTwice(Animation animation)
        {
            AnimationState first = animation["Walk"];
            return (first != null && object.ReferenceEquals(first, animation["Walk"])) + " " +
                   (animation["Missing"] == null);
        }

        public static string QueueAndStop(Animation animation)
        {
            AnimationState clone = animation.PlayQueued("Walk");
            animation.CrossFade("Walk", 0.5f);
            string seen = clone.name + " " + animation.stateCount;
            animation.Stop();
            return seen + " " + animation.isPlaying;
        }

        public static string Keep(Animation animation)
        {
            kept = animation["Walk"];
            kept.time = 0.25f;
            return kept.name + " " + (int)Math.Round(kept.time * 100.0f);
        }

        public static string TouchKept(Animation unused)
        {
            try { return kept.name; }
            catch (Exception e) { return Describe(e); }
        }

        public static string TouchComponent(Animation animation)
        {
            try { return animation.isPlaying.ToString(); }
            catch (Exception e) { return Describe(e); }
        }
    }
}

namespace ClipTests
{
    // The legacy calls beyond playing and queueing: the state list's bounds, clips added and removed, sampling
    // and the component's flags.
    public static partial class ClipCalls
    {
        static string StateAt(Animation animation, int index)
        {
            System.Reflection.MethodInfo method = typeof(Animation).GetMethod(
                "GetStateAtIndex", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            try { return ((AnimationState)method.Invoke(animation, new object[] { index })).name; }
            catch (System.Reflection.TargetInvocationException e) { return Describe(e.InnerException); }
        }

        public static string StatesAtTheEnds(Animation animation)
        {
            int count = animation.stateCount;
            return StateAt(animation, -1) + "|" + StateAt(animation, count) + "|" + StateAt(animation, 0);
        }

        public static string RemoveKeptClip(Animation animation, AnimationClip clip)
        {
            AnimationState state = animation["Walk"];
            animation.RemoveClip(clip);
            try { return state.name; }
            catch (Exception e) { return animation.GetClipCount() + " " + Describe(e); }
        }

        public static string BoundsAndCulling(Animation animation)
        {
            Bounds given = new Bounds();
            given.center = new Vector3(1, 2, 3);
            given.extents = new Vector3(4, 5, 6);
            animation.localBounds = given;
            Bounds bounds = animation.localBounds;
            animation.cullingType = AnimationCullingType.BasedOnRenderers;
            bool onlyIfVisible = animation.animateOnlyIfVisible;
            animation.animateOnlyIfVisible = false;
            return V(bounds.center) + " " + V(bounds.extents) + " " + onlyIfVisible + " " + (int)animation.cullingType;
        }

        public static string AddNullClip(Animation animation)
        {
            try { animation.AddClip(null, "Nothing"); return "added"; }
            catch (Exception e) { return Describe(e); }
        }

        // The first half second of the clip under a new name, posed at its end without moving its time.
        public static string AddHalfAndSample(Animation animation, AnimationClip clip)
        {
            animation.AddClip(clip, "Half", 0, 30);
            AnimationState half = animation["Half"];
            half.enabled = true;
            half.weight = 1.0f;
            half.time = 0.5f;
            animation.Sample();
            return animation.GetClipCount() + " " + half.clip.name + " " + (half.clip == clip) + " " + F(half.length) +
                   " " + F(half.time);
        }
    }
}
