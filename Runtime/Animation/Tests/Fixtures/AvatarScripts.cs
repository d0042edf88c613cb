using System;
using System.Collections.Generic;
using OrbelEngine;

namespace ClipTests
{
    // The avatar builder, the avatar's queries and the human traits as a game script reaches them; an exception
    // comes back as "Type:message".
    public static class AvatarCalls
    {
        static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

        public static string BuildGenericWithoutObject()
        {
            try { AvatarBuilder.BuildGenericAvatar(null, "Bar"); return "built"; }
            catch (Exception e) { return Describe(e); }
        }

        public static string BuildHumanWithoutObject()
        {
            try { AvatarBuilder.BuildHumanAvatar(null, new HumanDescription()); return "built"; }
            catch (Exception e) { return Describe(e); }
        }

        public static Avatar BuildGeneric(GameObject go, string rootMotion)
        {
            return AvatarBuilder.BuildGenericAvatar(go, rootMotion);
        }

        static void Collect(Transform transform, List<HumanBone> human, List<SkeletonBone> skeleton, string[] names)
        {
            SkeletonBone bone = new SkeletonBone();
            bone.name = transform.name;
            bone.position = transform.localPosition;
            bone.rotation = transform.localRotation;
            bone.scale = transform.localScale;
            bone.transformModified = 1;
            skeleton.Add(bone);
            if (Array.IndexOf(names, transform.name) >= 0)
            {
                HumanBone mapped = new HumanBone();
                mapped.boneName = transform.name;
                mapped.humanName = transform.name;
                HumanLimit limit = new HumanLimit();
                limit.useDefaultValues = transform.name != "LeftUpperArm";
                limit.min = new Vector3(-30f, -20f, -10f);
                limit.max = new Vector3(40f, 50f, 60f);
                mapped.limit = limit;
                human.Add(mapped);
            }
            for (int i = 0; i < transform.childCount; i++)
                Collect(transform.GetChild(i), human, skeleton, names);
        }

        // Maps every transform named after a human bone to that bone, with its local pose as the reference; only
        // LeftUpperArm has its own limits.
        public static Avatar BuildHumanFromHierarchy(GameObject go, float armTwist)
        {
            List<HumanBone> human = new List<HumanBone>();
            List<SkeletonBone> skeleton = new List<SkeletonBone>();
            Collect(go.transform, human, skeleton, HumanTrait.BoneName);
            HumanDescription description = new HumanDescription();
            description.human = human.ToArray();
            description.skeleton = skeleton.ToArray();
            description.upperArmTwist = armTwist;
            description.lowerArmTwist = 0.5f;
            description.upperLegTwist = 0.5f;
            description.lowerLegTwist = 0.5f;
            description.armStretch = 0.05f;
            description.legStretch = 0.05f;
            description.hasTranslationDoF = true;
            return AvatarBuilder.BuildHumanAvatar(go, description);
        }

        public static string Flags(Avatar avatar)
        {
            try { return "valid " + avatar.isValid + ", human " + avatar.isHuman; }
            catch (Exception e) { return Describe(e); }
        }

        // Whole numbers only: float formatting needs a native helper library the tests do not load.
        // An edit and a query of each kind, on whatever the avatar is.
        public static string EditAndQuery(Avatar avatar)
        {
            try
            {
                avatar.SetMuscleMinMax(36, -30f, 45f);
                avatar.SetParameter(6, 0.25f);
                Vector3 sign = avatar.GetLimitSign(54);
                Quaternion roll = avatar.GetZYRoll(54, new Vector3(1f, 1f, 1f));
                return "sign " + (int)sign.x + " " + (int)sign.y + " " + (int)sign.z + ", roll " + (int)roll.w +
                       ", length " + (int)avatar.GetAxisLength(-1) + ", collider " + HumanTrait.HasCollider(avatar, 0);
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string Traits()
        {
            string[] muscles = HumanTrait.MuscleName;
            string[] bones = HumanTrait.BoneName;
            return HumanTrait.MuscleCount + " " + muscles.Length + " " + muscles[55] + "; " + HumanTrait.BoneCount + " " +
                   bones.Length + " " + bones[53] + "; " + HumanTrait.RequiredBoneCount + " " +
                   HumanTrait.RequiredBone(10) + " " + HumanTrait.MuscleFromBone(41, 2) + " " +
                   HumanTrait.BoneFromMuscle(55) + " " + (int)HumanTrait.GetMuscleDefaultMin(21) + " " +
                   (int)HumanTrait.GetMuscleDefaultMax(53) + " " + HumanTrait.GetParentBone(26);
        }
    }
}
