#include "Runtime/Animation/Evaluation/Human/Retarget.h"

#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"

#include <cmath>

namespace human {

namespace {

using animation::Axes;
using animation::Skeleton;
using animation::SkeletonPose;
using animation::xform;
using math::float4;

constexpr float kDegreesPerRadian = 57.29578f;

bool PoseFits(const Skeleton& skeleton, const SkeletonPose& pose)
{
    return pose.m_Count >= skeleton.m_Count && (skeleton.m_Count == 0 || !pose.m_X.IsNull());
}

// The skeleton a retarget can walk: present, with its reference pose, and Hips mapped inside it.
const Skeleton* RetargetSkeleton(const Human& human)
{
    if (human.m_Skeleton.IsNull() || human.m_SkeletonPose.IsNull() || human.m_Skeleton->m_Node.IsNull())
        return nullptr;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    if (hips < 0 || static_cast<uint32_t>(hips) >= skeleton.m_Count || !PoseFits(skeleton, *human.m_SkeletonPose))
        return nullptr;
    return &skeleton;
}

int32_t BoneNode(const Human& human, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    return node >= 0 && static_cast<uint32_t>(node) < human.m_Skeleton->m_Count ? node : -1;
}

const Axes* NodeAxesOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
        return nullptr;
    return &skeleton.m_AxesArray[axesId];
}

float4 NodePostQ(const Skeleton& skeleton, int32_t node)
{
    const Axes* axes = NodeAxesOf(skeleton, node);
    return axes ? axes->m_PostQ : float4(0.0f, 0.0f, 0.0f, 1.0f);
}

int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

float4 Vector3(const float4& v)
{
    return float4(v.x(), v.y(), v.z(), 0.0f);
}

// Whether node hangs below top. Stored humans can map a limb's bones onto unrelated nodes; such a limb has no chain
// to keep its end's rotation along and is skipped.
bool HangsBelow(const Skeleton& skeleton, int32_t node, int32_t top)
{
    for (uint32_t step = 0; step < skeleton.m_Count && node >= 0; ++step) {
        node = skeleton.m_Node[node].m_ParentId;
        if (node == top)
            return true;
    }
    return false;
}

// The rotation of node relative to top's parent (identity when top is a root), through scratch's rotations.
float4 RotationBelow(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& scratch, int32_t node,
                     int32_t top)
{
    const int32_t parent = ParentOf(skeleton, top);
    if (parent >= 0)
        scratch.m_X[parent].q = float4(0.0f, 0.0f, 0.0f, 1.0f);
    animation::ChainRotationsToGlobal(skeleton, local, scratch, node, top);
    return scratch.m_X[node].q;
}

// Gives node the local rotation that makes its rotation relative to top's parent equal to wanted.
void SetRotationBelow(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& scratch, int32_t node, int32_t top,
                      const float4& wanted)
{
    float4 above(0.0f, 0.0f, 0.0f, 1.0f);
    if (node != top)
        above = RotationBelow(skeleton, local, scratch, ParentOf(skeleton, node), top);
    local.m_X[node].q = math::normalize(math::QuatProduct(math::QuatConjugate(above), wanted));
}

// Turns top on the left so that node's rotation relative to top's parent becomes wanted, re-aims top's main axis
// onto that of aimQ, and gives node back the rotation wanted relative to top's parent.
void TurnTopKeepingEnd(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& scratch, int32_t top, int32_t node,
                       const float4& wanted, const float4& aimQ)
{
    const float4 current = RotationBelow(skeleton, local, scratch, node, top);
    float4& topQ = local.m_X[top].q;
    topQ = math::normalize(math::QuatProduct(math::QuatProduct(wanted, math::QuatConjugate(current)), topQ));
    animation::AlignBoneAxisRotation(skeleton, aimQ, topQ, top);
    SetRotationBelow(skeleton, local, scratch, node, top, wanted);
}

// The half-angle tangents of a local rotation in its axes frame, split into a twist about X (x) and the swing after
// it (y, z), as muscle type 1 does; w is 0.
float4 TwistSwingTangents(const float4& q, const Axes& axes)
{
    const float4 r =
        math::normalize(math::QuatProduct(math::QuatProduct(math::QuatConjugate(axes.m_PreQ), q), axes.m_PostQ));
    const float w = r.w() == 0.0f ? 0.000001f : r.w();
    const float tx = r.x() / w, y = r.y() / w, z = r.z() / w;
    const float d = 1.0f + tx * tx;
    return float4(tx, (y - tx * z) / d, (z + tx * y) / d, 0.0f);
}

// The local rotation of twist-swing tangents (the inverse of TwistSwingTangents).
float4 RotationFromTwistSwing(const float4& t, const Axes& axes)
{
    const float tx = t.x(), ty = t.y(), tz = t.z();
    const float4 r = math::normalize(float4(tx, ty + tx * tz, tz - tx * ty, 1.0f));
    return math::normalize(math::QuatProduct(math::QuatProduct(axes.m_PreQ, r), math::QuatConjugate(axes.m_PostQ)));
}

// What measured positions are divided by to come out in units of the human's scale: the scale, or 1 for a human
// whose scale is 0 (a stored one is refused; one set up from a pose with its centre of mass on the ground has it).
float4 MeasuringScale(const Human& human)
{
    return float4(human.m_Scale != 0.0f ? human.m_Scale : 1.0f);
}

float TangentDegrees(float t)
{
    return std::fabs(2.0f * static_cast<float>(std::atan(static_cast<double>(t)))) * kDegreesPerRadian;
}

// Foot goals sit at the sole: the foot axes' length along the goal rotation's X axis, which points down.
float4 SoleOffset(const Human& human, int32_t goal, const float4& goalQ, float length)
{
    if (goal != kLeftFootGoal && goal != kRightFootGoal)
        return float4(0.0f);
    const int32_t node = BoneNode(human, kGoalTable[goal].bone);
    const Axes* axes = node >= 0 ? NodeAxesOf(*human.m_Skeleton, node) : nullptr;
    if (!axes)
        return float4(0.0f);
    return animation::QuatMulVec(goalQ, float4(axes->m_Length * length, 0.0f, 0.0f, 0.0f));
}

xform BodyRoot(const Human& human, const SkeletonPose& global)
{
    xform root;
    root.t = Vector3(HumanCenterOfMass(human, global));
    root.q = HumanOrientation(human, global);
    return root;
}

void FoldAndApplyMuscles(const Human& human, HumanPose& work, SkeletonPose& local)
{
    HumanPoseFoldMissingMuscles(human, work);
    BodyFromMuscles(human, work, local);
}

// The chain top of a clamp-and-reaim step: the bone above when mapped, else the bone itself.
struct ClampStep
{
    int32_t bone;
    int32_t top;
};

constexpr ClampStep kClampSteps[] = {
    {kLeftShoulder, kLeftShoulder},   {kRightShoulder, kRightShoulder}, {kLeftUpperArm, kLeftShoulder},
    {kRightUpperArm, kRightShoulder}, {kLeftUpperLeg, kLeftUpperLeg},   {kRightUpperLeg, kRightUpperLeg},
    {kLeftLowerArm, kLeftUpperArm},   {kRightLowerArm, kRightUpperArm}, {kLeftLowerLeg, kLeftUpperLeg},
    {kRightLowerLeg, kRightUpperLeg},
};

struct BonePair
{
    int32_t first;
    int32_t second;
};

constexpr BonePair kMiddleBends[] = {
    {kLeftUpperArm, kLeftLowerArm},
    {kRightUpperArm, kRightLowerArm},
    {kLeftUpperLeg, kLeftLowerLeg},
    {kRightUpperLeg, kRightLowerLeg},
};
constexpr BonePair kLimbEnds[] = {
    {kLeftFoot, kLeftUpperLeg},
    {kRightFoot, kRightUpperLeg},
    {kLeftHand, kLeftUpperArm},
    {kRightHand, kRightUpperArm},
};
constexpr int32_t kGlobalRotationBones[] = {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead};
constexpr BonePair kEndTwists[] = {
    {kLeftLowerArm, kLeftHand},
    {kRightLowerArm, kRightHand},
    {kLeftLowerLeg, kLeftFoot},
    {kRightLowerLeg, kRightFoot},
};

// Reads a bone's muscles and writes them back, which drops what muscle space cannot express, then turns the bone
// back onto its measured main axis.
void ClampAndReaim(const Human& human, const ClampStep& step, const SkeletonPose& globalA, SkeletonPose& globalB,
                   SkeletonPose& localB, HumanPose& poseOut)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t node = BoneNode(human, step.bone);
    if (node < 0)
        return;
    const int32_t topNode = BoneNode(human, step.top);
    const int32_t stop = topNode >= 0 ? topNode : node;
    BoneToMuscles(human, localB, poseOut, step.bone);
    BoneFromMuscles(human, poseOut, localB, step.bone);
    animation::ChainRotationsToGlobal(skeleton, localB, globalB, node, stop);
    animation::AlignBoneAxis(skeleton, globalA, globalB, node);
    animation::ChainRotationsToLocal(skeleton, globalB, localB, node, stop);
}

void PlaceRootAndGoals(const Human& human, const SkeletonPose& globalA, const SkeletonPose& globalB, HumanPose& poseOut)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = BoneNode(human, kHips);
    const float4 scale = MeasuringScale(human);
    xform root =
        animation::xformMul(globalA.m_X[hips], animation::xformInvMul(globalB.m_X[hips], BodyRoot(human, globalB)));
    root.s = float4(1.0f);
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        const int32_t node = BoneNode(human, kGoalTable[goal].bone);
        if (node < 0)
            continue;
        xform x;
        x.q = math::normalize(math::QuatProduct(globalA.m_X[node].q, NodePostQ(skeleton, node)));
        x.t = Vector3(globalA.m_X[node].t) + SoleOffset(human, goal, x.q, 1.0f);
        x = animation::xformInvMulNS(root, x);
        x.t = x.t / scale;
        poseOut.m_GoalArray[goal].m_X = x;
    }
    root.t = root.t / scale;
    poseOut.m_RootX = root;
}

} // namespace

void RetargetTo(const Human& human, const HumanPose& humanPose, const HumanPose* goalPose, const xform& avatarX,
                HumanPose& work, SkeletonPose& localOut, SkeletonPose& globalWork)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, localOut) || !PoseFits(*found, globalWork))
        return;
    const Skeleton& skeleton = *found;
    const float4 scale(human.m_Scale);

    HumanPoseCopy(work, humanPose, false);
    work.m_RootX.t = work.m_RootX.t * scale;
    work.m_RootX = animation::xformMul(avatarX, work.m_RootX);
    const HumanPose& goalSource = goalPose ? *goalPose : humanPose;
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        xform x = goalSource.m_GoalArray[goal].m_X;
        x.t = x.t * scale;
        x = animation::xformMul(avatarX, x);
        x.t = x.t - SoleOffset(human, goal, x.q, x.s.x());
        work.m_GoalArray[goal].m_X = x;
    }

    CopyPose(*human.m_SkeletonPose, localOut);
    FoldAndApplyMuscles(human, work, localOut);
    animation::PoseToGlobal(skeleton, localOut, globalWork);

    // The hips hang from the body root, so the root stands at the body's centre of mass.
    const int32_t hips = BoneNode(human, kHips);
    const xform root = BodyRoot(human, globalWork);
    xform hipsX = animation::xformInvMulNS(root, globalWork.m_X[hips]);
    hipsX.s = globalWork.m_X[hips].s;
    localOut.m_X[hips] = hipsX;

    if (goalPose) {
        HumanPoseCopy(work, *goalPose, true);
        FoldAndApplyMuscles(human, work, localOut);
    }
    if (human.m_HasTDoF)
        ApplyTDoF(human, work, localOut, globalWork);
    localOut.m_X[0] = work.m_RootX;
}

void RetargetFrom(const Human& human, const SkeletonPose& localIn, HumanPose& poseOut, SkeletonPose& globalA,
                  SkeletonPose& globalB, SkeletonPose& localB, SkeletonPose& localC, const float4* tdofReference)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, localIn) || !PoseFits(*found, globalA) || !PoseFits(*found, globalB) ||
        !PoseFits(*found, localB) || !PoseFits(*found, localC))
        return;
    const Skeleton& skeleton = *found;
    const SkeletonPose& reference = *human.m_SkeletonPose;

    animation::PoseToGlobal(skeleton, localIn, globalA);
    CopyPose(globalA, globalB);
    CopyPose(localIn, localB);

    // Nodes that are not human bones fall back to their reference rotation.
    for (uint32_t node = 1; node < skeleton.m_Count; ++node) {
        const int32_t parent = skeleton.m_Node[node].m_ParentId;
        if (parent < 0 || NodeAxesOf(skeleton, static_cast<int32_t>(node)))
            continue;
        globalB.m_X[node].q = math::normalize(math::QuatProduct(globalB.m_X[parent].q, reference.m_X[node].q));
    }
    animation::PoseRotationsToLocal(skeleton, globalB, localB);

    if (human.m_HasTDoF) {
        localB.m_X[0] = xform();
        localB.m_X[BoneNode(human, kHips)] = globalA.m_X[BoneNode(human, kHips)];
        ReadTDoF(human, globalA, tdofReference, poseOut, localB, globalB);
    } else {
        for (float4& entry : poseOut.m_TDoFArray)
            entry = float4(0.0f);
    }

    for (const ClampStep& step : kClampSteps)
        ClampAndReaim(human, step, globalA, globalB, localB, poseOut);
    for (const BonePair& limb : kMiddleBends)
        RemoveMiddleBend(human, localB, localC, limb.first, limb.second, 0.1f, 10);

    BodyToMuscles(human, localB, poseOut);
    BodyFromMuscles(human, poseOut, localB);
    animation::PoseToGlobal(skeleton, localB, globalB);

    for (const BonePair& limb : kLimbEnds)
        AlignLimb(human, globalA, localB, globalB, limb.first, limb.second);
    for (int32_t bone : kGlobalRotationBones) {
        const int32_t node = BoneNode(human, bone);
        if (node < 0)
            continue;
        globalB.m_X[node].q = globalA.m_X[node].q;
        animation::ChainRotationsToLocal(skeleton, globalB, localB, node, node);
    }
    for (const BonePair& limb : kEndTwists)
        MoveEndTwist(human, localB, localC, limb.first, limb.second, 0.1f, 5);
    BodyToMuscles(human, localB, poseOut);

    CopyPose(reference, localB);
    BodyFromMuscles(human, poseOut, localB);
    animation::PoseToGlobal(skeleton, localB, globalB);
    PlaceRootAndGoals(human, globalA, globalB, poseOut);
}

void TwistSolve(const Human& human, SkeletonPose& localPose, SkeletonPose& globalWork)
{
    struct TwistStep
    {
        int32_t bone;
        int32_t child;
        float factor;
    };
    const TwistStep steps[] = {
        {kLeftLowerArm, kLeftHand, human.m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist},
        {kRightLowerArm, kRightHand, human.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, human.m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, human.m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, human.m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist},
    };
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, localPose) || !PoseFits(*found, globalWork))
        return;
    const Skeleton& skeleton = *found;
    for (const TwistStep& step : steps) {
        const int32_t node = BoneNode(human, step.bone);
        const int32_t child = BoneNode(human, step.child);
        if (node < 0 || child < 0 || !NodeAxesOf(skeleton, node) || !HangsBelow(skeleton, child, node))
            continue;
        const float4 kept = RotationBelow(skeleton, localPose, globalWork, child, node);
        const float4 before = localPose.m_X[node].q;
        float4 muscles = NodeMuscles(skeleton, localPose, node);
        muscles = muscles * float4(step.factor, 1.0f, 1.0f, 1.0f);
        SetNodeRotationFromMuscles(skeleton, localPose, node, muscles);
        animation::AlignBoneAxisRotation(skeleton, before, localPose.m_X[node].q, node);
        SetRotationBelow(skeleton, localPose, globalWork, child, node, kept);
    }
}

void ApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalWork)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, localPose) || !PoseFits(*found, globalWork))
        return;
    const Skeleton& skeleton = *found;
    for (int32_t entry = 0; entry < kTDoFCount; ++entry) {
        const int32_t bone = BoneNode(human, kTDoFTable[entry].bone);
        const int32_t reference = BoneNode(human, kTDoFTable[entry].reference);
        if (bone < 0 || reference < 0)
            continue;
        const int32_t parent = ParentOf(skeleton, reference);
        if (parent >= 0)
            globalWork.m_X[parent] = xform();
        animation::ChainToGlobal(skeleton, localPose, globalWork, bone, reference);
        const xform& frame = globalWork.m_X[reference];
        const float4 axes = math::normalize(math::QuatProduct(frame.q, NodePostQ(skeleton, reference)));
        const float4 offset = Vector3(pose.m_TDoFArray[entry]) * float4(human.m_Scale) * frame.s;
        globalWork.m_X[bone].t = globalWork.m_X[bone].t + animation::QuatMulVec(axes, offset);
        animation::ChainToLocal(skeleton, globalWork, localPose, bone, bone);
    }
}

void ReadTDoF(const Human& human, const SkeletonPose& globalIn, const float4* tdofReference, HumanPose& poseOut,
              SkeletonPose& localWork, SkeletonPose& globalWork)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, globalIn) || !PoseFits(*found, localWork) || !PoseFits(*found, globalWork))
        return;
    const Skeleton& skeleton = *found;
    for (int32_t entry = 0; entry < kTDoFCount; ++entry) {
        poseOut.m_TDoFArray[entry] = float4(0.0f);
        const int32_t bone = BoneNode(human, kTDoFTable[entry].bone);
        const int32_t reference = BoneNode(human, kTDoFTable[entry].reference);
        if (bone < 0 || reference < 0)
            continue;
        animation::ChainToGlobal(skeleton, localWork, globalWork, bone, -1);
        globalWork.m_X[bone] = globalIn.m_X[bone];
        animation::ChainToLocal(skeleton, globalWork, localWork, bone, -1);
        const xform& frame = globalWork.m_X[reference];
        const float4 axes = math::normalize(math::QuatProduct(frame.q, NodePostQ(skeleton, reference)));
        const float4 measured =
            animation::QuatMulVec(math::QuatConjugate(axes), Vector3(globalWork.m_X[bone].t - frame.t)) /
            animation::ScaleDivisor(frame.s);
        const float4 subtracted = tdofReference ? Vector3(tdofReference[entry]) : float4(0.0f);
        poseOut.m_TDoFArray[entry] = Vector3((measured - subtracted) / MeasuringScale(human));
    }
}

int32_t RemoveMiddleBend(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t upperBone,
                         int32_t lowerBone, float tolerance, int32_t passes)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, localPose) || !PoseFits(*found, scratch))
        return 0;
    const Skeleton& skeleton = *found;
    const int32_t upper = BoneNode(human, upperBone);
    const int32_t lower = BoneNode(human, lowerBone);
    const Axes* axes = lower >= 0 ? NodeAxesOf(skeleton, lower) : nullptr;
    if (upper < 0 || !axes || !HangsBelow(skeleton, lower, upper))
        return 0;
    const float4 kept = RotationBelow(skeleton, localPose, scratch, lower, upper);
    const float4 upperAim = localPose.m_X[upper].q;
    float previous = 360.0f;
    int32_t changed = 0;
    for (; changed < passes; ++changed) {
        float4 t = TwistSwingTangents(localPose.m_X[lower].q, *axes);
        const float bend = TangentDegrees(t.y() * axes->m_Sgn.y());
        if (bend < tolerance || (bend < 10.0f * tolerance && bend > previous))
            break;
        previous = bend;
        t = float4(t.x(), 0.0f, t.z(), 0.0f);
        localPose.m_X[lower].q = RotationFromTwistSwing(t, *axes);
        TurnTopKeepingEnd(skeleton, localPose, scratch, upper, lower, kept, upperAim);
    }
    return changed;
}

int32_t MoveEndTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t middleBone,
                     int32_t endBone, float tolerance, int32_t passes)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, localPose) || !PoseFits(*found, scratch))
        return 0;
    const Skeleton& skeleton = *found;
    const int32_t middle = BoneNode(human, middleBone);
    const int32_t end = BoneNode(human, endBone);
    const Axes* middleAxes = middle >= 0 ? NodeAxesOf(skeleton, middle) : nullptr;
    const Axes* endAxes = end >= 0 ? NodeAxesOf(skeleton, end) : nullptr;
    if (!middleAxes || !endAxes || !HangsBelow(skeleton, end, middle))
        return 0;
    const float4 middleAim = localPose.m_X[middle].q;
    const float4 kept = RotationBelow(skeleton, localPose, scratch, end, middle);
    const float4 neutral(0.0f);
    float previous = 360.0f;
    int32_t changed = 0;
    for (; changed < passes; ++changed) {
        const float4 t = TwistSwingTangents(localPose.m_X[end].q, *endAxes);
        const float twist = TangentDegrees(t.x());
        if (twist < tolerance || (changed >= 2 && twist > previous))
            break;
        previous = twist;
        if (changed == 0) {
            localPose.m_X[middle].q = RotationFromMuscles(neutral, *middleAxes);
            localPose.m_X[end].q = RotationFromMuscles(neutral, *endAxes);
        } else {
            localPose.m_X[end].q = RotationFromTwistSwing(float4(0.0f, t.y(), t.z(), 0.0f), *endAxes);
        }
        TurnTopKeepingEnd(skeleton, localPose, scratch, middle, end, kept, middleAim);
    }
    return changed;
}

void AlignLimb(const Human& human, const SkeletonPose& globalTarget, SkeletonPose& localPose, SkeletonPose& globalPose,
               int32_t endBone, int32_t topBone)
{
    const Skeleton* found = RetargetSkeleton(human);
    if (!found || !PoseFits(*found, globalTarget) || !PoseFits(*found, localPose) || !PoseFits(*found, globalPose))
        return;
    const Skeleton& skeleton = *found;
    const int32_t end = BoneNode(human, endBone);
    const int32_t top = BoneNode(human, topBone);
    if (end < 0 || top < 0)
        return;
    const float4 from = Vector3(globalPose.m_X[end].t - globalPose.m_X[top].t);
    const float4 to = Vector3(globalTarget.m_X[end].t - globalPose.m_X[top].t);
    // Two joints at one point give no direction; turning by a zero arc would spread NaN through the pose.
    const float4 turn = math::normalize(math::QuatFromToRotation(to, from));
    if (!(math::dot(turn, turn).x() > 0.5f))
        return;
    globalPose.m_X[top].q = math::normalize(math::QuatProduct(turn, globalPose.m_X[top].q));
    animation::ChainRotationsToLocal(skeleton, globalPose, localPose, top, top);
    animation::ChainToGlobal(skeleton, localPose, globalPose, end, top);
}

} // namespace human
