using System;
using System.Reflection;
using OrbelEngine;
using OrbelEngine.Experimental.Director;
using Object = OrbelEngine.Object;

namespace AnimatorTests
{
    // Each call drives an Animator through its managed members and answers what the script saw as text; an
    // exception comes back as "Type:message".
    public static class AnimatorCalls
    {
        static string Describe(Exception e)
        {
            if (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().Name + ":" + e.Message;
        }

        // Hundredths by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string F(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        static object Behaviours(Animator animator, Type type)
        {
            MethodInfo method = typeof(Animator).GetMethod("GetBehaviours", BindingFlags.Instance | BindingFlags.NonPublic,
                                                           null, new[] { typeof(Type) }, null);
            return method.Invoke(animator, new object[] { type });
        }

        public static Animator Unbound() { return new Animator(); }

        public static int Hash(string text) { return Animator.StringToHash(text); }

        public static string Touch(Animator animator, string member)
        {
            try
            {
                switch (member)
                {
                    case "SetFloat": animator.SetFloat("Speed", 1f); return "set";
                    case "GetFloatID": return F(animator.GetFloat(7));
                    case "SetFloatDamp": animator.SetFloat("Speed", 1f, 0.5f, 0.1f); return "set";
                    case "SetBool": animator.SetBool("Open", true); return "set";
                    case "GetInteger": return animator.GetInteger("Count").ToString();
                    case "SetTriggerID": animator.SetTrigger(3); return "set";
                    case "IsParameterControlledByCurve": return animator.IsParameterControlledByCurve("Lift").ToString();
                    case "parameters": return animator.parameters.Length.ToString();
                    case "parameterCount": return animator.parameterCount.ToString();
                    case "layerCount": return animator.layerCount.ToString();
                    case "GetLayerName": return animator.GetLayerName(0);
                    case "SetLayerWeight": animator.SetLayerWeight(0, 1f); return "set";
                    case "GetCurrentAnimatorStateInfo": return animator.GetCurrentAnimatorStateInfo(0).nameHash.ToString();
                    case "GetAnimatorTransitionInfo": return animator.GetAnimatorTransitionInfo(0).nameHash.ToString();
                    case "GetCurrentAnimatorClipInfo": return animator.GetCurrentAnimatorClipInfo(0).Length.ToString();
                    case "IsInTransition": return animator.IsInTransition(0).ToString();
                    case "HasState": return animator.HasState(0, 5).ToString();
                    case "Play": animator.Play("Idle"); return "set";
                    case "CrossFadeInFixedTime": animator.CrossFadeInFixedTime(5, 0.25f); return "set";
                    case "GetBehaviours": return Behaviours(animator, typeof(StateMachineBehaviour)) == null ? "null" : "array";
                    case "leftFeetBottomHeight": return F(animator.leftFeetBottomHeight);
                    case "isHuman": return animator.isHuman.ToString();
                    case "avatarRoot": return animator.avatarRoot == null ? "null" : "root";
                    case "GetBoneTransform": return animator.GetBoneTransform(HumanBodyBones.Head) == null ? "null" : "bone";
                    case "runtimeAnimatorController=": animator.runtimeAnimatorController = null; return "set";
                    case "speed=": animator.speed = 2f; return "set";
                    case "avatar=": animator.avatar = null; return "set";
                    case "cullingMode": return animator.cullingMode.ToString();
                    case "logWarnings=": animator.logWarnings = false; return "set";
                    case "Rebind": animator.Rebind(); return "set";
                    case "isInitialized": return animator.isInitialized.ToString();
                    case "deltaPosition": return F(animator.deltaPosition.x);
                    case "rootRotation=": animator.rootRotation = new Quaternion(); return "set";
                    case "isRootPositionOrRotationControlledByCurves": return animator.isRootPositionOrRotationControlledByCurves.ToString();
                    case "ApplyBuiltinRootMotion": animator.ApplyBuiltinRootMotion(); return "set";
                    case "MatchTarget": animator.MatchTarget(new Vector3(), new Quaternion(), AvatarTarget.Root, new MatchTargetWeightMask(new Vector3(1f, 1f, 1f), 0f), 0f); return "set";
                    case "SetTarget": animator.SetTarget(AvatarTarget.Body, 0.5f); return "set";
                    case "targetRotation": return F(animator.targetRotation.w);
                    case "stabilizeFeet=": animator.stabilizeFeet = true; return "set";
                    case "Update": animator.Update(0.1f); return "set";
                    case "bodyPosition": return F(animator.bodyPosition.y);
                    case "bodyRotation=": animator.bodyRotation = Quaternion.identity; return "set";
                    case "GetIKPosition": return F(animator.GetIKPosition(AvatarIKGoal.LeftHand).x);
                    case "SetIKRotation": animator.SetIKRotation(AvatarIKGoal.RightFoot, Quaternion.identity); return "set";
                    case "GetIKHintPositionWeight": return F(animator.GetIKHintPositionWeight(AvatarIKHint.LeftElbow));
                    case "SetLookAtWeight": animator.SetLookAtWeight(1f, 0.5f, 1f, 0f, 0.5f); return "set";
                    case "SetBoneLocalRotation": animator.SetBoneLocalRotation(HumanBodyBones.Head, Quaternion.identity); return "set";
                    case "StartRecording": animator.StartRecording(0); return "set";
                    case "StopRecording": animator.StopRecording(); return "set";
                    case "StartPlayback": animator.StartPlayback(); return "set";
                    case "StopPlayback": animator.StopPlayback(); return "set";
                    case "playbackTime": return F(animator.playbackTime);
                    case "playbackTime=": animator.playbackTime = 0.5f; return "set";
                    case "recorderStartTime": return F(animator.recorderStartTime);
                    case "recorderStartTime=": animator.recorderStartTime = 1f; return "set";
                    case "recorderStopTime": return F(animator.recorderStopTime);
                    case "recorderStopTime=": animator.recorderStopTime = 2f; return "set";
                    case "recorderMode": return animator.recorderMode.ToString();
                }
                return "unknown member " + member;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Records two updates by hand and tries to move the recorded range; the range and the modes as seen after
        // each step.
        public static string RecorderSteps(Animator animator)
        {
            string steps = animator.recorderMode + " " + F(animator.playbackTime);
            animator.StartRecording(0);
            animator.Update(0.25f);
            animator.Update(0.25f);
            animator.StartPlayback();
            steps += " | " + animator.recorderMode + " " + F(animator.recorderStartTime) + "-" + F(animator.recorderStopTime);
            animator.recorderStartTime = 5f;
            animator.recorderStopTime = 7f;
            steps += " | " + F(animator.recorderStartTime) + "-" + F(animator.recorderStopTime);
            animator.StopRecording();
            animator.StartPlayback();
            animator.playbackTime = 0.1f;
            steps += " | " + animator.recorderMode + " " + F(animator.playbackTime);
            animator.StopPlayback();
            return steps + " | " + animator.recorderMode + " " + F(animator.playbackTime);
        }

        public static string BehavioursOfNullType(Animator animator)
        {
            try
            {
                return Behaviours(animator, null) == null ? "null" : "array";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Everything an Animator without controller or avatar tells a script.
        public static string DescribeUnbound(Animator animator)
        {
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(0);
            AnimatorTransitionInfo transition = animator.GetAnimatorTransitionInfo(0);
            AnimatorClipInfo[] clips = animator.GetCurrentAnimatorClipInfo(0);
            AnimatorClipInfo[] nextClips = animator.GetNextAnimatorClipInfo(0);
            return "float=" + F(animator.GetFloat("Speed")) + " bool=" + animator.GetBool("Open") + " int=" +
                   animator.GetInteger(4) + " curve=" + animator.IsParameterControlledByCurve("Missing") +
                   " parameters=" + animator.parameters.Length + "/" + animator.parameterCount +
                   " layers=" + animator.layerCount + " name='" + animator.GetLayerName(0) + "' index=" +
                   animator.GetLayerIndex("Base") + " weight=" + F(animator.GetLayerWeight(0)) +
                   " state=" + state.nameHash + "," + state.fullPathHash + "," + F(state.normalizedTime) + "," + state.loop +
                   " next=" + next.nameHash + " transition=" + transition.nameHash + "," + transition.anyState +
                   " clips=" + (clips == null ? "null" : clips.Length.ToString()) + "/" +
                   (nextClips == null ? "null" : nextClips.Length.ToString()) +
                   " inTransition=" + animator.IsInTransition(0) + " hasState=" + animator.HasState(0, 5) +
                   " behaviours=" + animator.GetBehaviours<StateMachineBehaviour>().Length +
                   " behaviour=" + (animator.GetBehaviour<StateMachineBehaviour>() == null ? "null" : "found");
        }

        public static string DescribeSetUp(Animator animator)
        {
            return "optimizable=" + animator.isOptimizable + " human=" + animator.isHuman + " rootMotion=" +
                   animator.hasRootMotion + " scale=" + F(animator.humanScale) + " feet=" +
                   F(animator.leftFeetBottomHeight) + "/" + F(animator.rightFeetBottomHeight) + " initialized=" +
                   animator.isInitialized + " root=" + (animator.avatarRoot == animator.transform) + " bone=" +
                   (animator.GetBoneTransform(HumanBodyBones.Hips) == null ? "null" : "found") + " isBone=" +
                   animator.IsBoneTransform(animator.transform) + " hierarchy=" + animator.hasTransformHierarchy +
                   " stats='" + animator.GetStats() + "'";
        }

        // Outside an IK pass (and without a human avatar) every IK member answers zero or identity and keeps nothing;
        // a rotation that is no rotation is refused.
        public static string DescribeIKOutsideThePass(Animator animator)
        {
            animator.SetIKPosition(AvatarIKGoal.LeftHand, new Vector3(1f, 2f, 3f));
            animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1f);
            animator.SetIKRotationWeight(AvatarIKGoal.LeftHand, 1f);
            animator.SetIKHintPosition(AvatarIKHint.LeftElbow, new Vector3(1f, 2f, 3f));
            animator.SetIKHintPositionWeight(AvatarIKHint.LeftElbow, 1f);
            animator.SetLookAtPosition(new Vector3(1f, 2f, 3f));
            animator.SetLookAtWeight(1f);
            animator.bodyPosition = new Vector3(1f, 2f, 3f);
            Quaternion rotation = animator.GetIKRotation(AvatarIKGoal.RightHand);
            Quaternion body = animator.bodyRotation;
            string seen = "position=" + F(animator.GetIKPosition(AvatarIKGoal.LeftHand).y) + " weights=" +
                          F(animator.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + "/" +
                          F(animator.GetIKRotationWeight(AvatarIKGoal.LeftHand)) + " hint=" +
                          F(animator.GetIKHintPosition(AvatarIKHint.LeftElbow).y) + "/" +
                          F(animator.GetIKHintPositionWeight(AvatarIKHint.LeftElbow)) + " rotation=" + F(rotation.w) +
                          " body=" + F(animator.bodyPosition.y) + "/" + F(body.w);
            try
            {
                animator.SetIKRotation(AvatarIKGoal.LeftHand, new Quaternion());
                seen += " zero rotation taken";
            }
            catch (Exception e)
            {
                seen += " " + Describe(e);
            }
            return seen;
        }

        // Writes every set-up property and reads it back.
        public static string RoundTripSetUp(Animator animator, RuntimeAnimatorController controller, Avatar avatar)
        {
            string seen = "";
            animator.speed = -1f;
            seen += "speed=" + F(animator.speed);
            animator.speed = 1.5f;
            seen += "," + F(animator.speed);
            animator.cullingMode = AnimatorCullingMode.CullCompletely;
            animator.updateMode = AnimatorUpdateMode.UnscaledTime;
            seen += " modes=" + animator.cullingMode + "/" + animator.updateMode;
            animator.applyRootMotion = true;
            animator.linearVelocityBlending = true;
            animator.allowConstantClipSamplingOptimization = false;
            seen += " flags=" + animator.applyRootMotion + "/" + animator.linearVelocityBlending + "/" +
                    animator.allowConstantClipSamplingOptimization;
            animator.logWarnings = false;
            animator.fireEvents = false;
            seen += " logs=" + animator.logWarnings + "/" + animator.fireEvents;
            animator.runtimeAnimatorController = controller;
            seen += " controller=" + (animator.runtimeAnimatorController == null ? "null" : animator.runtimeAnimatorController.name);
            animator.runtimeAnimatorController = null;
            seen += "," + (animator.runtimeAnimatorController == null ? "null" : "kept");
            animator.avatar = avatar;
            seen += " avatar=" + (animator.avatar == null ? "null" : animator.avatar.name);
            return seen;
        }

        // A missing parameter warns while logWarnings is on; answers whether the Animator is bound.
        public static string MissingParameter(Animator animator, bool logWarnings)
        {
            animator.logWarnings = logWarnings;
            animator.SetBool("Nope", true);
            return animator.isInitialized.ToString();
        }

        // A bound controller's parameters and layers as a script reads them.
        public static string DescribeBound(Animator animator)
        {
            animator.SetFloat("Speed", 2f);
            string names = "";
            foreach (AnimatorControllerParameter parameter in animator.parameters)
                if (parameter.name == "Speed" || parameter.name == "Jump")
                    names += parameter.name + ":" + parameter.type + " ";
            return animator.parameterCount + " " + names + F(animator.GetFloat("Speed")) + " " + animator.layerCount +
                   " " + animator.GetLayerName(0);
        }

        // Root motion and target members of a bound Animator, written and read back.
        public static string RootMotionRoundTrip(Animator animator)
        {
            animator.rootPosition = new Vector3(1f, 2f, 3f);
            Quaternion turn = new Quaternion();
            turn.y = 2f;
            turn.w = 0f;
            animator.rootRotation = turn;
            animator.feetPivotActive = 0.25f;
            animator.stabilizeFeet = true;
            animator.layersAffectMassCenter = true;
            string before = F(animator.rootPosition.y) + " " + F(animator.rootRotation.y) + " " +
                            F(animator.feetPivotActive) + " " + animator.stabilizeFeet + " " + animator.layersAffectMassCenter;
            animator.SetTarget(AvatarTarget.Body, 0.5f);
            string target = F(animator.targetRotation.w) + " " + F(animator.targetPosition.x);
            animator.MatchTarget(new Vector3(), new Quaternion(), (AvatarTarget)6, new MatchTargetWeightMask(new Vector3(1f, 1f, 1f), 1f), 0f, 0.5f);
            string ignored = animator.isMatchingTarget.ToString();
            animator.MatchTarget(new Vector3(), new Quaternion(), AvatarTarget.Root, new MatchTargetWeightMask(new Vector3(1f, 1f, 1f), 1f), 0.5f, 0.75f);
            string matching = animator.isMatchingTarget.ToString();
            animator.InterruptMatchTarget(false);
            animator.ApplyBuiltinRootMotion();
            animator.Update(0f);
            return before + " | " + target + " | " + ignored + " " + matching + " " + animator.isMatchingTarget + " | " +
                   F(animator.deltaPosition.x) + " " + F(animator.deltaRotation.w) + " " + F(animator.velocity.x) + " " +
                   F(animator.angularVelocity.x) + " " + F(animator.gravityWeight) + " " + F(animator.pivotWeight) + " " +
                   F(animator.pivotPosition.x) + " " + animator.isRootPositionOrRotationControlledByCurves;
        }

        public static string ClipOf(int instanceID)
        {
            AnimatorClipInfo[] none = new AnimatorClipInfo[1];
            AnimationClip clip = ClipField(instanceID).clip;
            return (none[0].clip == null ? "null" : "clip") + "/" + (clip == null ? "null" : clip.name);
        }

        // An AnimatorClipInfo as the engine fills it.
        static AnimatorClipInfo ClipField(int instanceID)
        {
            object boxed = new AnimatorClipInfo();
            typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(boxed, instanceID);
            return (AnimatorClipInfo)boxed;
        }
    }

    // A script's own controller playable and the hierarchy optimizer, each answering what the script saw as text.
    public static class PlayableCalls
    {
        static string Describe(Exception e)
        {
            if (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().Name + ":" + e.Message;
        }

        static string Try(Func<string> call)
        {
            try { return call(); }
            catch (Exception e) { return Describe(e); }
        }

        static string Done(Action call)
        {
            return Try(() => { call(); return "set"; });
        }

        static string F(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        // Missing parameters, a layer out of range, the controller it was made with and a cross-fade on the synced
        // layer; the warnings go to the log.
        public static string Drive(RuntimeAnimatorController controller)
        {
            var playable = new AnimatorControllerPlayable(controller);
            playable.SetFloat("Foo", 1f);
            playable.SetFloat(123, 1f);
            playable.SetFloat("Speed", 2.5f);
            string answer = F(playable.GetLayerWeight(5)) + " " + F(playable.GetFloat("Speed")) + " " +
                            F(playable.GetFloat(AnimatorControllerPlayable.StringToHash("Speed"))) + " " +
                            playable.layerCount + " " + playable.parameterCount + " " + playable.parameters[0].name + " " +
                            playable.GetLayerName(2) + " " + playable.GetLayerIndex("Synced") + " " +
                            playable.IsParameterControlledByCurve("Lift") + " " +
                            playable.IsParameterControlledByCurve("Speed") + " " +
                            (playable.animatorController == controller) + " " + playable.animatorController.name;
            playable.CrossFade("Idle", 0.25f, 2, 0f);
            playable.Play(AnimatorControllerPlayable.StringToHash("Idle"), 0, 0f);
            return answer;
        }

        // Members of a playable whose engine side is gone.
        public static string Released(RuntimeAnimatorController controller)
        {
            var p = new AnimatorControllerPlayable(controller);
            typeof(AnimatorControllerPlayable).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(p, IntPtr.Zero);
            return Done(() => p.SetFloat("Speed", 1f)) + " " + Try(() => F(p.GetFloat(7))) + " " +
                   Try(() => p.layerCount.ToString()) + " " + Try(() => p.parameters.Length.ToString()) + " " +
                   Try(() => p.animatorController == null ? "null" : "controller") + " " +
                   Done(() => p.CrossFadeInFixedTime(5, 0.1f, 0, 0f)) + " " +
                   Try(() => p.GetCurrentAnimatorClipInfo(0).Length.ToString());
        }

        public static string WithoutController()
        {
            var playable = new AnimatorControllerPlayable(null);
            playable.SetBool("Open", true);
            return (playable.animatorController == null ? "null" : "controller") + " " + playable.layerCount + " " +
                   playable.GetCurrentAnimatorClipInfo(0).Length;
        }

        public static string NullGameObjects(AnimationClip clip)
        {
            return Done(() => AnimatorUtility.OptimizeTransformHierarchy(null, new[] { "Hand" })) + " " +
                   Done(() => AnimatorUtility.DeoptimizeTransformHierarchy(null)) + " " +
                   Done(() => clip.SampleAnimation(null, 0f));
        }

        // A null name passes no array at all.
        public static string Optimize(GameObject rig, string exposed)
        {
            string[] names = exposed == null ? null : new[] { exposed };
            return Done(() => AnimatorUtility.OptimizeTransformHierarchy(rig, names));
        }

        public static string Deoptimize(GameObject rig)
        {
            return Done(() => AnimatorUtility.DeoptimizeTransformHierarchy(rig));
        }
    }
}
