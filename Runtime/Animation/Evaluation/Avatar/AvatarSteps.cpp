#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"

#include "Runtime/Animation/Evaluation/Human/HumanIK.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Human/Retarget.h"
#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"

#include <algorithm>

namespace animation {

namespace {

using math::float4;

// Below these a foot's allowed speed counts as none; above the second ones it is doubled.
constexpr float kMinFootSpeedT = 0.1f;
constexpr float kDoubledFootSpeedT = 1.0f;
constexpr float kMinFootSpeedQ = 0.17453292f;    // 10 degrees per second
constexpr float kDoubledFootSpeedQ = 1.7453293f; // 100 degrees per second

// The human when it has a skeleton with nodes.
const human::Human* HumanOf(const AvatarConstant& avatar)
{
    return AvatarHasHuman(avatar) ? avatar.m_Human.Get() : nullptr;
}

template <typename Pose> bool PoseHolds(const Pose* pose, const Skeleton& skeleton)
{
    return pose && pose->m_Count >= skeleton.m_Count && !pose->m_X.IsNull();
}

bool OutputPosesHold(const AvatarOutput& output, const Skeleton& skeleton)
{
    return PoseHolds(output.m_SkeletonPose0.Get(), skeleton) && PoseHolds(output.m_SkeletonPose1.Get(), skeleton) &&
           PoseHolds(output.m_SkeletonPose2.Get(), skeleton);
}

float Length3(const float4& v)
{
    return math::length(v * float4(1.0f, 1.0f, 1.0f, 0.0f)).x();
}

// The goals' weights and hint weights and the look-at weights back to 0, once a step has used them.
void ClearGoalWeights(human::HumanPose& pose)
{
    for (human::HumanGoal& goal : pose.m_GoalArray) {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4(0.0f);
}

bool IKRequested(const human::HumanPose& pose)
{
    if (_mm_movemask_ps(math::cmpgt(pose.m_LookAtWeight, float4(0.0f)).v) != 0)
        return true;
    return std::any_of(std::begin(pose.m_GoalArray), std::end(pose.m_GoalArray), [](const human::HumanGoal& goal) {
        return goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    });
}

// How far a limit lets something move in deltaTime: nothing up to the lower bound, double beyond the upper.
float AllowedSpeed(float limit, float lower, float upper)
{
    if (!(limit > lower))
        return 0.0f;
    return limit > upper ? 2.0f * limit : limit;
}

// The part of a foot's step its speed limit allows: the translation shortened, the rotation's angles scaled down.
float4 LimitedTranslation(const float4& t, float limit, float deltaTime)
{
    const float distance = Length3(t);
    if (!(distance > 0.0f))
        return t;
    const float speed = distance / deltaTime;
    return t * float4(std::min(speed, AllowedSpeed(limit, kMinFootSpeedT, kDoubledFootSpeedT)) / speed);
}

float4 LimitedRotation(const float4& q, float limit, float deltaTime)
{
    const float4 angles = math::QuatAxisAngles(q);
    const float angle = Length3(angles);
    if (!(angle > 0.0f))
        return q;
    const float speed = angle / deltaTime;
    const float allowed = std::min(speed, AllowedSpeed(limit, kMinFootSpeedQ, kDoubledFootSpeedQ)) / speed;
    return QuatFromVectorPart(math::TanHalfAngle(angles * float4(allowed)));
}

} // namespace

void AvatarRootMotionWithPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                               AvatarMemory& memory, AvatarOutput& output)
{
    const human::Human* human = HumanOf(avatar);
    MotionOutput* motion = workspace.m_MotionOutput;
    if (!human || !motion || !workspace.m_HumanPose)
        return;
    xform delta = MotionDeltaX(*motion);
    const xform& leftFoot = motion->LeftFootX;
    const xform& rightFoot = motion->RightFootX;
    const xform& leftGoal = workspace.m_HumanPose->m_GoalArray[human::kLeftFootGoal].m_X;
    const xform& rightGoal = workspace.m_HumanPose->m_GoalArray[human::kRightFootGoal].m_X;

    const float deltaTime = motion->DeltaTime;
    float leftSpeed = 0.0f, rightSpeed = 0.0f;
    if (deltaTime != 0.0f) {
        leftSpeed = Length3(xformInvMul(leftFoot, xformMul(delta, leftGoal)).t) / deltaTime;
        rightSpeed = Length3(xformInvMul(rightFoot, xformMul(delta, rightGoal)).t) / deltaTime;
    }

    // Turning about last frame's pivot instead of where the feet put it now keeps the planted foot from sliding.
    if (!memory.m_FirstEval) {
        const float4 pivot = leftFoot.t + (rightFoot.t - leftFoot.t) * float4(memory.m_PivotWeight);
        const double k = static_cast<double>(motion->RootMotionXZWeight) * static_cast<double>(input.m_FeetPivotActive);
        const float4 offset = memory.m_Pivot - pivot;
        const float4 correction(static_cast<float>(k * static_cast<double>(offset.x())), 0.0f,
                                static_cast<float>(k * static_cast<double>(offset.z())), offset.w());
        delta.t = delta.t + QuatMulVec(delta.q, delta.s * correction);
        SetVelocityFromTranslation(*motion, delta.t);
    }

    // The pivot moves to the slower foot: weight 0 is the left foot, 1 the right.
    const float speedSum = leftSpeed + rightSpeed;
    const float w = speedSum > 0.0f ? std::clamp(leftSpeed / speedSum, 0.0f, 1.0f) : 0.5f;
    memory.m_PivotWeight =
        static_cast<float>((static_cast<double>(w) - 0.5) * static_cast<double>(motion->RootMotionXZWeight) + 0.5);
    memory.m_Pivot = leftGoal.t + (rightGoal.t - leftGoal.t) * float4(memory.m_PivotWeight);

    delta.t = delta.t * float4(human->m_Scale);
    output.m_NextAvatarX = xformMul(memory.m_AvatarX, delta);
}

void AvatarIntegrateRootMotion(const AvatarConstant& avatar, const AvatarInput&, const AvatarWorkspace& workspace,
                               AvatarMemory& memory, const AvatarOutput&)
{
    const MotionOutput* motion = workspace.m_MotionOutput;
    if (!motion)
        return;
    xform delta = MotionDeltaX(*motion);
    if (const human::Human* human = HumanOf(avatar))
        delta.t = delta.t * float4(human->m_Scale);
    memory.m_AvatarX = xformMul(memory.m_AvatarX, delta);
}

void AvatarRetarget(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                    AvatarMemory& memory, AvatarOutput& output, bool updateBasePose)
{
    const human::Human* human = HumanOf(avatar);
    if (!human || !workspace.m_HumanPose || !workspace.m_HumanPoseBase || !OutputPosesHold(output, *human->m_Skeleton))
        return;
    const xform avatarX = memory.m_AvatarX;
    human::HumanPose& pose = *workspace.m_HumanPose;
    // The working pose is rewritten by retargeting, so the goals and muscles it supplies are read from a copy.
    human::HumanPose reference;
    if (updateBasePose)
        human::HumanPoseCopy(*workspace.m_HumanPoseBase, pose, false);
    else
        human::HumanPoseCopy(reference, pose, false);
    human::RetargetTo(*human, *workspace.m_HumanPoseBase, updateBasePose ? nullptr : &reference, avatarX, pose,
                      *output.m_SkeletonPose0, *output.m_SkeletonPose1);
    ClearGoalWeights(pose);
    if (input.m_FootGoalPass) {
        AvatarFootGoal(avatar, input, workspace, memory, output, true);
        AvatarFootGoal(avatar, input, workspace, memory, output, false);
    }
}

void AvatarFootGoal(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                    AvatarMemory& memory, const AvatarOutput& output, bool isLeft)
{
    const human::Human* human = HumanOf(avatar);
    const MotionOutput* motion = workspace.m_MotionOutput;
    if (!human || !motion || !workspace.m_HumanPose)
        return;
    human::HumanGoal& goal = workspace.m_HumanPose->m_GoalArray[isLeft ? human::kLeftFootGoal : human::kRightFootGoal];
    xform& previous = isLeft ? memory.m_LeftFootX : memory.m_RightFootX;
    const xform placed = goal.m_X;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    // A foot may move no faster than its own motion plus the avatar's, so it does not slide when the pose does. A
    // frame in which no time passes has no speeds to limit (an update by 0 shows the pose as it is).
    if (input.m_StabilizeFeet && !memory.m_FirstEval && input.m_DeltaTime != 0.0f) {
        const float deltaTime = input.m_DeltaTime;
        const xform moved = xformInvMulNS(memory.m_AvatarX, output.m_NextAvatarX);
        const float avatarSpeed = Length3(moved.t) / deltaTime;
        const float avatarTurn = Length3(math::QuatAxisAngles(moved.q)) / deltaTime;
        const float limitT = (isLeft ? motion->LeftFootSpeedT : motion->RightFootSpeedT) + avatarSpeed;
        const float limitQ = (isLeft ? motion->LeftFootSpeedQ : motion->RightFootSpeedQ) + avatarTurn;
        xform step = xformInvMulNS(previous, placed);
        step.t = LimitedTranslation(step.t, limitT, deltaTime);
        step.q = LimitedRotation(step.q, limitQ, deltaTime);
        previous = xformMul(previous, step);
        goal.m_X = previous;
    }

    // The feet apart sideways by the human's spacing, along the ground.
    const float side = isLeft ? -1.0f : 1.0f;
    const float4 spacing =
        QuatMulVec(placed.q, float4(0.0f, 0.0f, side * human->m_Scale * human->m_FeetSpacing, 0.0f)) *
        float4(1.0f, 0.0f, 1.0f, 1.0f);
    goal.m_X.t = goal.m_X.t + spacing * memory.m_AvatarX.s;
}

void AvatarIKPass(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory,
                  AvatarOutput& output, bool updateGoals)
{
    const human::Human* human = HumanOf(avatar);
    if (!human || !workspace.m_HumanPose || !OutputPosesHold(output, *human->m_Skeleton))
        return;
    const Skeleton& skeleton = *human->m_Skeleton;
    human::HumanPose& pose = *workspace.m_HumanPose;
    const bool solve = IKRequested(pose);
    output.m_SkeletonPose0->m_X[0] = pose.m_RootX;
    if (updateGoals || solve) {
        PoseToGlobal(skeleton, *output.m_SkeletonPose0, *output.m_SkeletonPose1);
        if (updateGoals) {
            for (int32_t goal = 0; goal < human::kGoalCount; ++goal)
                pose.m_GoalArray[goal].m_HintT = human::GoalHintPosition(*human, *output.m_SkeletonPose1, goal);
        }
        if (solve)
            human::HumanSolveIK(*human, pose, *output.m_SkeletonPose0, *output.m_SkeletonPose1,
                                *output.m_SkeletonPose2);
    }
    memory.m_LeftFootX = pose.m_GoalArray[human::kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[human::kRightFootGoal].m_X;
    ClearGoalWeights(pose);
}

void AvatarWriteSkeleton(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace,
                         const AvatarMemory& memory, AvatarOutput& output)
{
    const human::Human* human = HumanOf(avatar);
    const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* reference = avatar.m_AvatarSkeletonPose.Get();
    const int32_t* indices = avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t indexCount = avatar.m_HumanSkeletonIndexCount;
    if (!human || !avatarSkeleton || !reference || !indices || indexCount == 0)
        return;
    // The human root's avatar node carries the whole human; without one there is nowhere to hang it.
    const int32_t root = indices[0];
    if (root < 0 || static_cast<uint32_t>(root) >= avatarSkeleton->m_Count)
        return;
    // Node 1 is the hips, hung from the human root.
    const Skeleton& humanSkeleton = *human->m_Skeleton;
    if (humanSkeleton.m_Count < 2 || !OutputPosesHold(output, humanSkeleton))
        return;
    SkeletonPose* avatarPose = workspace.m_AvatarPose;
    AffinePose* matrices = workspace.m_AvatarMatrices;
    if (avatarPose ? !PoseHolds(avatarPose, *avatarSkeleton) : !PoseHolds(matrices, *avatarSkeleton))
        return;

    SkeletonPose& pose = *output.m_SkeletonPose1;
    human::CopyPose(*output.m_SkeletonPose0, pose);
    human::TwistSolve(*human, pose, *output.m_SkeletonPose2);

    // The hips are re-expressed under the human root's avatar node, which keeps its reference transform below
    // m_AvatarX; every other human node keeps its local transform.
    if (avatarPose) {
        human::CopyPose(*reference, *avatarPose);
        avatarPose->m_X[0] = memory.m_AvatarX;
        ChainToGlobal(humanSkeleton, pose, pose, 1, 1);
        ChainToGlobal(*avatarSkeleton, *avatarPose, *avatarPose, root, 0);
        pose.m_X[0] = avatarPose->m_X[root];
        ChainToLocal(*avatarSkeleton, *avatarPose, *avatarPose, root, 0);
        ChainToLocal(humanSkeleton, pose, pose, 1, 1);
        pose.m_X[0] = avatarPose->m_X[root];
        human::ScatterPose(pose, *avatarPose, indexCount, indices);
    } else {
        PoseToAffine(*reference, *matrices);
        matrices->m_X[0] = XformToAffine(memory.m_AvatarX);
        ChainToGlobal(humanSkeleton, pose, pose, 1, 1);
        AffineChainToGlobal(*avatarSkeleton, *matrices, *matrices, root, 0);
        pose.m_X[0] = AffineToXform(matrices->m_X[root]);
        AffineChainToLocal(*avatarSkeleton, *matrices, *matrices, root, 0);
        ChainToLocal(humanSkeleton, pose, pose, 1, 1);
        pose.m_X[0] = AffineToXform(matrices->m_X[root]);
        PoseToAffineRemapped(pose, *matrices, indexCount, indices);
    }
}

} // namespace animation
