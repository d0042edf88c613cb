#include "Runtime/Animation/Components/Animator.h"

#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Components/AnimatorValues.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <cmath>

using animation::xform;
using math::float4;
using namespace animatorvalues;

namespace {

constexpr int32_t kMaxAvatarTarget = 5;
constexpr int32_t kFirstGoalTarget = 2;
// Below this an axis of a node matrix has no direction to speak of.
constexpr float kDegenerateAxisLength = 1e-6f;

bool IsGoalTarget(int32_t target)
{
    return target >= kFirstGoalTarget && target <= kMaxAvatarTarget;
}

float4 WithGoalOffset(const float4& rotation, int32_t target)
{
    return math::normalize(math::QuatProduct(rotation, human::GoalRotationOffset(target - kFirstGoalTarget)));
}

float HumanScaleOf(const animation::AvatarConstant* avatar)
{
    return avatar && animation::AvatarHasHuman(*avatar) ? avatar->m_Human.Get()->m_Scale : 1.0f;
}

bool IsExactlyZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// A node matrix as position, rotation and scale; an axis too short to have a direction leaves the identity axes.
xform DecomposeNodeMatrix(const math::AffineMatrix& matrix)
{
    const float4 noW(1.0f, 1.0f, 1.0f, 0.0f);
    const float lengths[] = {math::length(matrix.col0 * noW).x(), math::length(matrix.col1 * noW).x(),
                             math::length(matrix.col2 * noW).x()};
    const bool degenerate =
        std::any_of(std::begin(lengths), std::end(lengths), [](float l) { return !(l >= kDegenerateAxisLength); });
    if (!degenerate) {
        xform x = animation::AffineToXform(matrix);
        x.q = math::normalize(x.q);
        return x;
    }
    xform x;
    x.t = matrix.col3 * noW;
    x.s = float4(lengths[0], lengths[1], lengths[2], 1.0f);
    return x;
}

} // namespace

// ---- Root motion and targets: accessors ----

Vector3f Animator::GetRootPosition() const
{
    return IsInitialized() ? ToVector3(m_AvatarSet.memory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (IsInitialized())
        m_AvatarSet.memory->m_AvatarX.t = ToFloat4(position);
}

Quaternionf Animator::GetRootRotation() const
{
    return IsInitialized() ? ToQuaternion(math::normalize(m_AvatarSet.memory->m_AvatarX.q)) : Quaternionf::Identity();
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (IsInitialized())
        m_AvatarSet.memory->m_AvatarX.q = ToFloat4(rotation);
}

float Animator::GetPivotWeight() const
{
    return IsInitialized() ? m_AvatarSet.memory->m_PivotWeight : 0.0f;
}

float Animator::GetFeetPivotActive() const
{
    return IsInitialized() ? m_AvatarSet.input->m_FeetPivotActive : 0.0f;
}

void Animator::SetFeetPivotActive(float value)
{
    if (IsInitialized())
        m_AvatarSet.input->m_FeetPivotActive = value;
}

bool Animator::GetStabilizeFeet() const
{
    return IsInitialized() && m_AvatarSet.input->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (IsInitialized())
        m_AvatarSet.input->m_StabilizeFeet = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return IsInitialized() && m_AvatarSet.input->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (IsInitialized())
        m_AvatarSet.input->m_LayersAffectMassCenter = value;
}

float Animator::GetGravityWeight() const
{
    const animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (!IsInitialized() || !workspace || !workspace->m_MotionOutput)
        return 0.0f;
    return workspace->m_MotionOutput->GravityWeight;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
    return bindings && (bindings->m_RootPositionSlot >= 0 || bindings->m_RootRotationSlot >= 0);
}

void Animator::SetTarget(int32_t target, float normalizedTime)
{
    if (target < 0 || target > kMaxAvatarTarget || !IsInitialized())
        return;
    m_AvatarSet.input->m_TargetIndex = target;
    m_AvatarSet.input->m_TargetTime = normalizedTime;
}

Quaternionf Animator::GetTargetRotation() const
{
    if (IsInitialized() && IsGoalTarget(m_AvatarSet.input->m_TargetIndex))
        return ToQuaternion(WithGoalOffset(ToFloat4(m_TargetRotation), m_AvatarSet.input->m_TargetIndex));
    return m_TargetRotation;
}

// ---- Target matching ----

void Animator::MatchTarget(const Vector3f& matchPosition, const Quaternionf& matchRotation, int32_t target,
                           const MatchTargetWeightMask& weightMask, float startNormalizedTime,
                           float targetNormalizedTime)
{
    if (target < 0 || target > kMaxAvatarTarget || IsMatchingTarget() || !IsInitialized() || IsInTransition(0))
        return;
    AnimatorStateInfo info;
    if (!GetAnimatorStateInfo(0, 0, info))
        return;
    float loops = 0.0f;
    const float fraction = std::modf(info.normalizedTime, &loops);
    float end = loops + targetNormalizedTime;
    float start;
    if (startNormalizedTime >= fraction) {
        start = loops + startNormalizedTime;
    } else if (targetNormalizedTime > fraction) {
        start = loops + fraction;
    } else {
        // Both times have passed in this cycle: match in the next one.
        start = loops + startNormalizedTime + 1.0f;
        end += 1.0f;
    }
    if (!info.loop && start > targetNormalizedTime)
        return;

    m_MatchPositionWeight = weightMask.positionXYZWeight;
    m_MatchRotationWeight = weightMask.rotationWeight;
    m_MatchStartTime = start;
    m_MatchStateId = info.fullPathHash;
    m_MatchPosition = matchPosition;
    const float4 rotation = ToFloat4(matchRotation);
    m_MatchRotation = math::dot(rotation, rotation).x() > 0.0f ? matchRotation : Quaternionf::Identity();
    m_AvatarSet.input->m_TargetIndex = target;
    m_AvatarSet.input->m_TargetTime = start > end ? end + 1.0f : end;
}

void Animator::InterruptMatchTarget(bool completeMatch)
{
    if (completeMatch) {
        m_MatchComplete = true;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchStateId = -1;
}

void Animator::ApplyTargetMatching()
{
    // Job step: the controller playable is only read.
    const AnimatorControllerPlayable* playable = m_ControllerPlayable;
    AnimatorStateInfo info;
    const bool hasState = playable && playable->GetAnimatorStateInfo(0, 0, info);
    if (IsMatchingTarget()) {
        const bool sameState = hasState && (m_MatchStateId == info.fullPathHash || m_MatchStateId == info.nameHash ||
                                            m_MatchStateId == info.pathHash);
        if (!sameState || playable->IsInTransition(0))
            m_MatchComplete = true;
    }
    animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (!m_AvatarSet.initialized || !IsMatchingTarget() || !workspace || !workspace->m_MotionOutput)
        return;
    const animation::AvatarInput& input = *m_AvatarSet.input;
    animation::MotionOutput& motion = *workspace->m_MotionOutput;
    const float humanScale = HumanScaleOf(m_AvatarSet.constant);

    const xform delta = animation::MotionDeltaX(motion);
    xform scaledDelta = delta;
    scaledDelta.t = scaledDelta.t * float4(humanScale);
    const xform nextRoot = animation::xformMul(m_AvatarSet.memory->m_AvatarX, scaledDelta);

    const float normalizedTime = hasState ? info.normalizedTime : 0.0f;
    const float length = hasState ? info.length : 1.0f;
    if (normalizedTime < m_MatchStartTime)
        return;
    const float step = input.m_DeltaTime / length;
    const float remaining = std::max(input.m_TargetTime - normalizedTime, 0.0f);
    float factor = remaining != 0.0f ? step / remaining : 1.0f;
    // A zero-length state without time passing gives no number: no correction then.
    factor = factor > 0.0f ? std::min(factor, 1.0f) : 0.0f;

    const int32_t target = input.m_TargetIndex;
    xform goal = motion.TargetX;
    if (m_MatchComplete) {
        factor = 1.0f;
        const human::HumanPose* pose = workspace->m_HumanPose;
        if (target == 0)
            goal = xform();
        else if (target == 1 && pose)
            goal = pose->m_RootX;
        else if (IsGoalTarget(target) && pose)
            goal = pose->m_GoalArray[target - kFirstGoalTarget].m_X;
    }
    if (IsGoalTarget(target))
        goal.q = WithGoalOffset(goal.q, target);

    xform match;
    match.t = ToFloat4(m_MatchPosition);
    match.q = ToFloat4(m_MatchRotation);
    const xform matchLocal = animation::xformInvMul(nextRoot, match);

    xform correction;
    correction.t = (matchLocal.t - goal.t) / float4(humanScale) * (ToFloat4(m_MatchPositionWeight) * float4(factor));
    correction.q =
        math::QuatBlendShortest(xform().q, math::QuatProduct(matchLocal.q, math::QuatConjugate(goal.q)),
                                float4(m_MatchRotationWeight * factor));
    // The motion output carries the frame's delta as velocities over its delta time.
    animation::SetVelocitiesFromDelta(motion, animation::xformMul(delta, correction));

    if (factor >= 1.0f) {
        m_MatchStartTime = -1.0f;
        m_MatchStateId = -1;
    }
}

// ---- Root motion results (job step) ----

void Animator::ComputeRootMotionResults()
{
    animation::AvatarMemory* memory = m_AvatarSet.memory;
    animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (!m_AvatarSet.constant || !m_AvatarSet.input || !memory || !workspace || !m_AvatarSet.output ||
        !workspace->m_MotionOutput)
        return;
    animation::MotionOutput& motion = *workspace->m_MotionOutput;
    const bool human = m_EvaluationContext.isHuman;
    const float humanScale = human ? HumanScaleOf(m_AvatarSet.constant) : 1.0f;
    if (human) {
        motion.TargetX.t = motion.TargetX.t * float4(humanScale);
        ApplyTargetMatching();
        m_MatchComplete = false;
    }
    if (!human && !m_EvaluationContext.hasGenericRootMotion)
        return;

    const float4 rootRotation = math::normalize(memory->m_AvatarX.q);
    const float4 scale = memory->m_AvatarX.s * float4(humanScale);
    const xform delta = animation::MotionDeltaX(motion);
    m_DeltaPosition = ToVector3(animation::QuatMulVec(rootRotation, delta.t * scale));
    m_DeltaRotation = ToQuaternion(math::normalize(delta.q));
    m_Velocity = ToVector3(animation::QuatMulVec(rootRotation, motion.Velocity * scale));
    m_AngularVelocity = ToVector3(animation::QuatMulVec(rootRotation, motion.AngularVelocity));

    animation::AvatarIntegrateRootMotion(*m_AvatarSet.constant, *m_AvatarSet.input, *workspace, *memory,
                                         *m_AvatarSet.output);
    if (!human)
        return;
    const xform& root = memory->m_AvatarX;
    m_TargetPosition = ToVector3(animation::xformMulVec(root, motion.TargetX.t));
    m_TargetRotation = ToQuaternion(math::normalize(math::QuatProduct(math::normalize(root.q), motion.TargetX.q)));
    m_PivotPosition = ToVector3(animation::xformMulVec(root, memory->m_Pivot * float4(humanScale)));
}

// ---- Applying root motion (main thread) ----

namespace {

bool InRecorderPlayback(int32_t recorderMode, float speed)
{
    return recorderMode == kRecorderPlayback || (recorderMode == kRecorderRecording && speed < 0.0f);
}

} // namespace

void Animator::ApplyRootMotion()
{
    m_AnimatorFlags |= kAnimatorApplyingRootMotion;
    // The root's animated values that root motion does not own: its scale, and its place unless root motion moves it.
    const auto writeRootCurves = [this] {
        const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
        const animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
        Transform* transform = GetGameObject().QueryTransform();
        if (bindings && workspace && workspace->m_Values && transform &&
            animation::RootHasBoundValues(*bindings, m_ApplyRootMotion))
            animation::WriteRootTransformValues(*bindings, *workspace->m_Values, *transform, m_ApplyRootMotion);
    };

    if (InRecorderPlayback(m_RecorderMode, m_Speed)) {
        Transform* transform = GetGameObject().QueryTransform();
        if (m_ApplyRootMotion && transform)
            transform->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
        writeRootCurves();
        m_AnimatorFlags &= ~kAnimatorApplyingRootMotion;
        return;
    }

    bool handled = false;
    GameObject& gameObject = GetGameObject();
    // A handler destroying this Animator at once would leave the driver holding it: destruction waits.
    const bool destroyForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    if (gameObject.WillHandleMessage(kOnAnimatorMove)) {
        handled = true;
        MessageData none;
        gameObject.SendMessage(kOnAnimatorMove, none);
    }
    if (HasStateMachineBehaviours())
        handled = SendStateMachineBehaviourMessages(kOnStateMoveMessage) || handled;
    SetImmediateDestroyForbidden(destroyForbidden);

    if (!handled) {
        if (m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        writeRootCurves();
    }
    // The next evaluation starts from where scripts or the built-in motion left the object.
    if (IsInitialized())
        if (Transform* transform = GetGameObject().QueryTransform()) {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            m_AvatarSet.memory->m_AvatarX.t = ToFloat4(position);
            m_AvatarSet.memory->m_AvatarX.q = ToFloat4(rotation);
        }
    m_AnimatorFlags &= ~kAnimatorApplyingRootMotion;
}

void Animator::ApplyBuiltinRootMotion()
{
    if (InRecorderPlayback(m_RecorderMode, m_Speed) || !(m_AnimatorFlags & kAnimatorApplyingRootMotion))
        return;
    AnimatorMoveRecord record;
    record.deltaPosition = m_DeltaPosition;
    record.rotation = GetRootRotation();
    record.gravityWeight = GetGravityWeight();
    MessageData data(kMessageParameterAnimatorMove, reinterpret_cast<intptr_t>(&record));
    GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);
    if (record.applied)
        return;
    // A user-interface hierarchy at rest keeps its layout.
    const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
    if (bindings && bindings->m_UsesSetters && IsExactlyZero(m_Velocity) && IsExactlyZero(m_AngularVelocity))
        return;
    if (Transform* transform = GetGameObject().QueryTransform())
        transform->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
}

// ---- Write-back (job step) ----

void Animator::WriteBackPose()
{
    const animation::AvatarConstant* avatar = m_AvatarSet.constant;
    animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (!avatar || !workspace)
        return;
    if (m_HasTransformHierarchy) {
        if (m_EvaluationContext.isHuman && m_AvatarSet.skeleton && workspace->m_AvatarPose)
            animation::WriteSkeletonPoseToTransforms(*m_AvatarSet.skeleton, *workspace->m_AvatarPose, true);
        const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
        Transform* root = GetGameObject().QueryTransform();
        if (bindings && workspace->m_Values && root)
            animation::WriteTransformValues(*bindings, *workspace->m_Values, *root);
        return;
    }

    const animation::Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
    animation::AffinePose* matrices = workspace->m_AvatarMatrices;
    // An empty skeleton (possible in game data) has no root node to write.
    if (!skeleton || skeleton->m_Count == 0 || !matrices || matrices->m_X.IsNull() ||
        matrices->m_Count < skeleton->m_Count)
        return;
    const uint32_t count = skeleton->m_Count;
    const animation::SkeletonPose* reference =
        avatar->m_DefaultPose.IsNull() ? avatar->m_AvatarSkeletonPose.Get() : avatar->m_DefaultPose.Get();
    const uint32_t referenceCount = reference && !reference->m_X.IsNull() ? reference->m_Count : 0;

    // Nodes the retargeting placed keep their matrices.
    dynamic_array<uint8_t> retargeted(kMemTempJobAlloc);
    retargeted.resize_initialized(count, 0);
    const int32_t* humanNodes = avatar->m_HumanSkeletonIndexArray.Get();
    if (m_EvaluationContext.isHuman && humanNodes)
        for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
            if (humanNodes[i] >= 0 && uint32_t(humanNodes[i]) < count)
                retargeted[humanNodes[i]] = 1;

    const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
    const animation::ValueNodeSlots* slots = bindings ? bindings->m_Layer.m_NodeSlots : nullptr;
    const uint32_t slotCount = slots ? bindings->m_Layer.m_NodeCount : 0;
    const animation::ValueArray* values = workspace->m_Values;
    for (uint32_t node = 1; node < count; ++node) {
        if (retargeted[node] || node >= referenceCount)
            continue;
        xform x = reference->m_X[node];
        if (values && node < slotCount)
            x = animation::NodeFromValues(*values, slots[node], x);
        matrices->m_X[node] = animation::XformToAffine(x);
    }
    if (!m_EvaluationContext.isHuman && m_AvatarSet.memory)
        matrices->m_X[0] = animation::XformToAffine(m_AvatarSet.memory->m_AvatarX);
    animation::AffinePoseToGlobal(*skeleton, *matrices, *matrices);

    if (const animation::SkeletonBinding* exposed = m_AvatarSet.skeleton) {
        const uint8_t* scaleFlags = bindings ? bindings->m_ExposedScaleFlags : nullptr;
        const int32_t scaleFlagCount = scaleFlags ? bindings->m_ExposedCount : 0;
        for (int32_t i = 0; i < exposed->m_ExposedCount; ++i) {
            const animation::ExposedTransform& entry = exposed->m_Exposed[i];
            if (!entry.transform || entry.nodeIndex < 0 || uint32_t(entry.nodeIndex) >= count)
                continue;
            const xform local =
                DecomposeNodeMatrix(math::AffineRelative(matrices->m_X[0], matrices->m_X[entry.nodeIndex]));
            entry.transform->SetLocalPositionWithoutNotification(ToVector3(local.t));
            entry.transform->SetLocalRotationWithoutNotification(ToQuaternion(local.q));
            if (i < scaleFlagCount && scaleFlags[i])
                entry.transform->SetLocalScaleWithoutNotification(ToVector3(local.s));
        }
    }
    m_AvatarSet.writeBackDone = true;
}
