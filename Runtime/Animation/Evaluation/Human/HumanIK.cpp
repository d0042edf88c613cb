#include "Runtime/Animation/Evaluation/Human/HumanIK.h"

#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Human/Retarget.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <algorithm>

namespace human {

using animation::Skeleton;
using animation::SkeletonPose;
using math::float4;

namespace {

constexpr float kIKPi = 3.14159265f;
constexpr float kHintTolerance = 0.05f;
constexpr float kEndTwistTolerance = 0.05f; // degrees

const float4 kIdentityQ(0.0f, 0.0f, 0.0f, 1.0f);
const float4 kHeadLookAxis(0.0f, 1.0f, 0.0f, 0.0f);
const float4 kEyeLookAxis(-1.0f, 0.0f, 0.0f, 0.0f);

float ClampWeight(float weight)
{
    return std::clamp(weight, 0.0f, 1.0f);
}

float4 PositionOf(const SkeletonPose& pose, int32_t node)
{
    return pose.m_X[node].t;
}

float4 PostQOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    return axes < 0 || uint32_t(axes) >= skeleton.m_AxesCount ? kIdentityQ : skeleton.m_AxesArray[axes].m_PostQ;
}

// The bone's axes frame in global space.
float4 AxesFrame(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return math::normalize(math::QuatProduct(global.m_X[node].q, PostQOf(skeleton, node)));
}

bool IsZeroLength(const float4& v)
{
    return math::dot(v, v).x() == 0.0f;
}

// The shortest rotation turning from onto to, normalised (opposite directions give a half turn); the identity where
// it is undefined (a zero-length vector), where the bare formula gives a zero quaternion.
float4 ShortestArc(const float4& to, const float4& from)
{
    const float4 q = math::QuatFromToRotation(to, from);
    if (IsZeroLength(q))
        return kIdentityQ;
    return math::normalize(q);
}

// The rotation q with its vector part scaled by weight, normalised.
float4 WeightRotation(const float4& q, float weight)
{
    return math::normalize(q * float4(weight, weight, weight, 1.0f));
}

// Turns a node's global rotation by turn and recomputes its local rotation (look-at) or whole local transform
// from the parent's global one (the limb solvers).
void TurnGlobalRotation(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node,
                        const float4& turn)
{
    global.m_X[node].q = math::normalize(math::QuatProduct(turn, global.m_X[node].q));
    animation::ChainRotationsToLocal(skeleton, global, local, node, node);
}
void TurnLimbNode(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, const float4& turn)
{
    global.m_X[node].q = math::normalize(math::QuatProduct(turn, global.m_X[node].q));
    animation::ChainToLocal(skeleton, global, local, node, node);
}

struct LookAtNodes
{
    int32_t spine, chest, neck, head, leftEye, rightEye;
};

LookAtNodes FindLookAtNodes(const Human& human)
{
    const auto& bones = human.m_HumanBoneIndex;
    return LookAtNodes{bones[size_t(kSpine)], bones[size_t(kChest)],   bones[size_t(kNeck)],
                       bones[size_t(kHead)],  bones[size_t(kLeftEye)], bones[size_t(kRightEye)]};
}

// Where the head looks from: between the eyes' default positions placed by the head, or the head itself.
float4 LookOrigin(const Human& human, const LookAtNodes& nodes, const SkeletonPose& global)
{
    if (nodes.leftEye < 0 || nodes.rightEye < 0)
        return PositionOf(global, nodes.head);
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const float4 middle = (reference.m_X[nodes.leftEye].t + reference.m_X[nodes.rightEye].t) * float4(0.5f);
    return animation::xformMulVec(global.m_X[nodes.head], middle);
}

// The look-at target with the clamp applied: a target outside the cone the clamp weight allows is pulled in.
float4 ClampedTarget(const Skeleton& skeleton, const SkeletonPose& global, const LookAtNodes& nodes,
                     const float4& origin, const float4& target, float clampWeight)
{
    const float4 toTarget = target - origin;
    const float4 look =
        animation::QuatMulVec(AxesFrame(skeleton, global, nodes.head), -(kHeadLookAxis * math::length(toTarget)));
    const float4 clamped = ClampRotation(ShortestArc(toTarget, look), (1.0f - clampWeight) * kIKPi);
    return origin + animation::QuatMulVec(clamped, look);
}

void TurnTowards(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node,
                 const float4& origin, const float4& frame, const float4& axis, const float4& target, float weight)
{
    const float4 turn = LookAtRotation(PositionOf(global, node), origin, frame, axis, target, weight);
    TurnGlobalRotation(skeleton, local, global, node, turn);
}

void SolveLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const LookAtNodes nodes = FindLookAtNodes(human);
    if (nodes.spine < 0 || nodes.head < 0)
        return;
    const float clampWeight = ClampWeight(pose.m_LookAtWeight.x());
    const float bodyWeight = ClampWeight(pose.m_LookAtWeight.y());
    const float headWeight = ClampWeight(pose.m_LookAtWeight.z());
    const float eyesWeight = ClampWeight(pose.m_LookAtWeight.w());
    const auto headFrame = [&] { return AxesFrame(skeleton, global, nodes.head); };
    const auto headChainToGlobal = [&] { animation::ChainToGlobal(skeleton, local, global, nodes.head, nodes.spine); };

    float4 target = pose.m_LookAtPosition;
    if (clampWeight > 0.0f)
        target = ClampedTarget(skeleton, global, nodes, LookOrigin(human, nodes, global), target, clampWeight);

    if (bodyWeight > 0.0f) {
        const bool hasChest = nodes.chest >= 0;
        TurnTowards(skeleton, local, global, nodes.spine, PositionOf(global, nodes.head), headFrame(), kHeadLookAxis,
                    target, hasChest ? bodyWeight * 0.5f : bodyWeight);
        if (hasChest) {
            headChainToGlobal();
            TurnTowards(skeleton, local, global, nodes.chest, PositionOf(global, nodes.head), headFrame(),
                        kHeadLookAxis, target, bodyWeight);
        }
    }

    if (headWeight > 0.0f) {
        headChainToGlobal();
        if (nodes.neck >= 0) {
            TurnTowards(skeleton, local, global, nodes.neck, LookOrigin(human, nodes, global), headFrame(),
                        kHeadLookAxis, target, headWeight * 0.5f);
            headChainToGlobal();
        }
        for (int turn = 0; turn < 3; ++turn) {
            TurnTowards(skeleton, local, global, nodes.head, LookOrigin(human, nodes, global), headFrame(),
                        kHeadLookAxis, target, headWeight * headWeight);
            headChainToGlobal();
        }
    }

    if (eyesWeight > 0.0f) {
        for (const int32_t eye : {nodes.leftEye, nodes.rightEye}) {
            if (eye < 0)
                continue;
            animation::ChainToGlobal(skeleton, local, global, eye, nodes.spine);
            TurnTowards(skeleton, local, global, eye, PositionOf(global, eye), AxesFrame(skeleton, global, eye),
                        kEyeLookAxis, target, eyesWeight);
        }
    }
}

struct LimbNodes
{
    int32_t top, middle, end;
    bool mapped() const { return top >= 0 && middle >= 0 && end >= 0; }
};

LimbNodes FindLimbNodes(const Human& human, int32_t goal)
{
    const GoalInfo& info = kGoalTable[goal];
    const auto& bones = human.m_HumanBoneIndex;
    return LimbNodes{bones[size_t(info.top)], bones[size_t(info.middle)], bones[size_t(info.end)]};
}

bool IsHandGoal(int32_t goal)
{
    return goal == kLeftHandGoal || goal == kRightHandGoal;
}

void SolveGoalPositions(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = human.m_HumanBoneIndex[size_t(kHips)];
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        const HumanGoal& record = pose.m_GoalArray[goal];
        const LimbNodes limb = FindLimbNodes(human, goal);
        if (!limb.mapped())
            continue;
        const float weight = ClampWeight(record.m_WeightT);
        if (weight > 0.0f) {
            animation::ChainToGlobal(skeleton, local, global, limb.end, hips);
            const float4 end = PositionOf(global, limb.end);
            const float4 target = end + (record.m_X.t - end) * float4(weight);
            const float stretch = IsHandGoal(goal) ? human.m_ArmStretch : human.m_LegStretch;
            LimbStretch(skeleton, local, global, limb.top, limb.middle, limb.end, target, weight * stretch);
            animation::ChainToGlobal(skeleton, local, global, limb.end, limb.top);
            LimbReach(skeleton, local, global, limb.top, limb.middle, limb.end, record.m_X.t, weight);
        }
        const float hintWeight = ClampWeight(record.m_HintWeightT);
        if (hintWeight > 0.0f) {
            // From the hips, not the top: after a look-at turn the globals above the top may be stale when no
            // position goal refreshed them.
            animation::ChainToGlobal(skeleton, local, global, limb.end, hips);
            LimbHint(skeleton, local, global, limb.top, limb.middle, limb.end, record.m_HintT, hintWeight,
                     kHintTolerance);
        }
    }
}

// Gives node the global rotation and recomputes its local rotation from the parent's global one.
void SetGlobalRotation(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node,
                       const float4& rotation)
{
    global.m_X[node].q = rotation;
    animation::ChainRotationsToLocal(skeleton, global, local, node, node);
}

void SolveGoalRotations(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                        SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = human.m_HumanBoneIndex[size_t(kHips)];
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        const HumanGoal& record = pose.m_GoalArray[goal];
        const float weight = ClampWeight(record.m_WeightR);
        const int32_t node = human.m_HumanBoneIndex[size_t(kGoalTable[goal].bone)];
        if (weight <= 0.0f || node < 0 || !FindLimbNodes(human, goal).mapped())
            continue;
        animation::ChainToGlobal(skeleton, local, global, node, hips);
        const float4 postQ = PostQOf(skeleton, node);
        const float4 frame = math::QuatBlendShortest(AxesFrame(skeleton, global, node), record.m_X.q, float4(weight));
        EndRotation(human, local, global, scratch, goal,
                    math::normalize(math::QuatProduct(frame, math::QuatConjugate(postQ))));
    }
}

bool PosesFit(const Skeleton& skeleton, const SkeletonPose& pose)
{
    return pose.m_Count >= skeleton.m_Count && (skeleton.m_Count == 0 || !pose.m_X.IsNull());
}

} // namespace

float4 LookAtRotation(const float4& bonePosition, const float4& origin, const float4& lookFrame, const float4& lookAxis,
                      const float4& target, float weight)
{
    const float4 distance = math::length(target - origin);
    const float4 lookPoint = origin - animation::QuatMulVec(lookFrame, distance * lookAxis);
    return WeightRotation(ShortestArc(target - bonePosition, lookPoint - bonePosition), weight);
}

float4 ClampRotation(const float4& q, float angle)
{
    float4 d = math::normalize(q);
    if (d.w() < 0.0f)
        d = -d;
    const float c = math::PolyHalfCos(float4(angle)).x();
    if (!(d.w() < c))
        return q;
    const float h = (c - d.w()) / c;
    return float4(d.x() * (1.0f - h), d.y() * (1.0f - h), d.z() * (1.0f - h), c + (1.0f - c) * h);
}

void LimbStretch(const Skeleton& skeleton, SkeletonPose& local, const SkeletonPose& global, int32_t top, int32_t middle,
                 int32_t end, const float4& target, float stretch)
{
    (void)skeleton;
    const float upper = math::length(PositionOf(global, middle) - PositionOf(global, top)).x();
    const float lower = math::length(PositionOf(global, end) - PositionOf(global, middle)).x();
    // Without stretch allowed (a human's stretch setting of 0) there is nothing to ramp up.
    if (upper == 0.0f || lower == 0.0f || !(stretch > 0.0f))
        return;
    const float ratio = math::length(target - PositionOf(global, top)).x() / (upper + lower);
    if (!(ratio > 1.0f - stretch))
        return;
    const float ramp = std::clamp((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f, 1.0f);
    const float4 scale(1.0f + stretch * ramp * ramp);
    local.m_X[middle].t *= scale;
    local.m_X[end].t *= scale;
}

void LimbReach(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t top, int32_t middle,
               int32_t end, const float4& goalPosition, float weight)
{
    // Relaxing the middle joint changes neither segment's length, so a limb with two joints at one point is found
    // on the globals as given.
    if (IsZeroLength(PositionOf(global, middle) - PositionOf(global, top)) ||
        IsZeroLength(PositionOf(global, end) - PositionOf(global, middle)))
        return;
    const float4 savedTop = local.m_X[top].q;
    const float4 savedMiddle = local.m_X[middle].q;
    // Relaxing the middle joint gives a straight limb a bend to work from.
    SetNodeRotationFromMuscles(skeleton, local, middle,
                               NodeMuscles(skeleton, local, middle) * float4(1.0f, 0.0f, 0.9f, 1.0f));
    animation::ChainToGlobal(skeleton, local, global, end, middle);

    const float4 topPosition = PositionOf(global, top);
    const float4 upper = PositionOf(global, middle) - topPosition;
    const float4 lower = PositionOf(global, end) - PositionOf(global, middle);
    const float4 a = math::length(upper);
    const float4 b = math::length(lower);
    const float4 current = math::TriangleAngle(a, b, math::length(PositionOf(global, end) - topPosition));
    const float4 wanted = math::TriangleAngle(a, b, math::length(goalPosition - topPosition));

    // A limb without a bend plane (upper and lower in line) keeps its middle as relaxed.
    const float4 bendAxis = math::cross(upper, lower);
    if (!IsZeroLength(bendAxis)) {
        const float4 angle = current - wanted;
        const float4 axis = bendAxis / math::length(bendAxis) * math::PolyHalfSin(angle);
        const float4 bend(axis.x(), axis.y(), axis.z(), math::PolyHalfCos(angle).x());
        TurnLimbNode(skeleton, local, global, middle, bend);
    }
    local.m_X[middle].q = math::QuatBlendShortest(savedMiddle, local.m_X[middle].q, float4(weight));
    animation::ChainToGlobal(skeleton, local, global, end, middle);

    const float4 aim = ShortestArc(goalPosition - topPosition, PositionOf(global, end) - topPosition);
    TurnLimbNode(skeleton, local, global, top, aim);
    const float4 keep = math::PolyPow(float4(1.0f - weight), float4(4.0f));
    local.m_X[top].q = math::QuatBlendShortest(local.m_X[top].q, savedTop, keep);
}

void LimbHint(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t top, int32_t middle,
              int32_t end, const float4& hintPosition, float weight, float tolerance)
{
    const float4 topPosition = PositionOf(global, top);
    const float4 line = PositionOf(global, end) - topPosition;
    if (IsZeroLength(line))
        return;
    const float4 axis = line / math::length(line);
    const auto across = [&](const float4& v) { return v - axis * math::dot(v, axis); };
    const float4 middleAcross = across(PositionOf(global, middle) - topPosition);
    const float4 hintAcross = across(hintPosition - topPosition);
    if (IsZeroLength(middleAcross) || IsZeroLength(hintAcross))
        return;

    const float a = math::length(PositionOf(global, middle) - topPosition).x();
    const float b = math::length(PositionOf(global, end) - PositionOf(global, middle)).x();
    const float bend = math::length(middleAcross).x();
    const float straight = (a + b) * tolerance;
    if (!(bend > straight))
        return;
    const float ramp = bend > 2.0f * straight ? 1.0f : 1.0f - (2.0f * straight - bend) / straight;
    const float4 swing = ShortestArc(hintAcross, middleAcross);
    TurnLimbNode(skeleton, local, global, top, WeightRotation(swing, weight * ramp));
}

float4 GoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    const LimbNodes limb = FindLimbNodes(human, goal);
    if (limb.middle < 0)
        return float4(0.0f);
    const float4 knee = PositionOf(global, limb.middle);
    if (IsHandGoal(goal))
        return knee;
    if (limb.end < 0)
        return float4(0.0f);
    const float4 forward = animation::QuatMulVec(AxesFrame(*human.m_Skeleton, global, limb.end), kHeadLookAxis);
    return knee - forward * float4(0.25f * human.m_Scale);
}

void EndRotation(const Human& human, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch, int32_t goal,
                 const float4& rotation)
{
    const GoalInfo& info = kGoalTable[goal];
    const int32_t end = human.m_HumanBoneIndex[size_t(info.end)];
    if (end < 0)
        return;
    SetGlobalRotation(*human.m_Skeleton, local, global, end, rotation);
    MoveEndTwist(human, local, scratch, info.middle, info.end, kEndTwistTolerance, 1);
}

void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch)
{
    if (human.m_Skeleton.IsNull() || human.m_SkeletonPose.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton;
    if (!PosesFit(skeleton, local) || !PosesFit(skeleton, global) || !PosesFit(skeleton, scratch) ||
        !PosesFit(skeleton, *human.m_SkeletonPose))
        return;
    SolveLookAt(human, pose, local, global);
    SolveGoalPositions(human, pose, local, global);
    SolveGoalRotations(human, pose, local, global, scratch);
}

} // namespace human
