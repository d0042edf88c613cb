#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Math/QuatToEuler.h"

namespace human {
namespace {

using animation::Axes;
using animation::Limit;
using animation::Skeleton;
using animation::SkeletonPose;
using math::float4;

constexpr uint32_t kTwistSwing = 1;
constexpr uint32_t kSwingTwist = 2;
constexpr uint32_t kEuler = 3;

const float4 kXYZ = float4(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));

float4 WithW(const float4& v, float w)
{
    return math::select(float4(w), v, kXYZ);
}

// t + (0, t.z, t.y, 0) · t.x ⊙ row: with row (0, 1, -1, 0) the swing (0, t.y, t.z, 1) applied after the twist
// (t.x, 0, 0, 1), with (0, -1, 1, 0) the twist applied after the swing; the negated rows take them apart again
// once divided by 1 + t.x².
float4 TwistSwingMix(const float4& t, const float4& row)
{
    const float4 tx(_mm_shuffle_ps(t.v, t.v, _MM_SHUFFLE(0, 0, 0, 0)));
    const float4 zy(_mm_shuffle_ps(t.v, t.v, _MM_SHUFFLE(3, 1, 2, 0)));
    return t + zy * tx * row;
}

const float4 kSwingAfterTwist(0.0f, 1.0f, -1.0f, 0.0f);
const float4 kTwistAfterSwing(0.0f, -1.0f, 1.0f, 0.0f);

// The tangents of the twist and the swing that compose into the rotation of tangents t.
float4 SplitTwistSwing(const float4& t, const float4& composeRow)
{
    const float tx = t.x();
    const float4 divisor(1.0f, 1.0f + tx * tx, 1.0f + tx * tx, 1.0f);
    return TwistSwingMix(t, -composeRow) / divisor;
}

// How the limits turn an angle into a muscle value (divided by factor) and back (multiplied): per axis the limit on
// the value's side (minimum for a negative value, maximum otherwise) gives its magnitude when it lies on that side,
// and 1 when it lies on the other (the inverted default limits leave values unchanged); a limit of 0 (an axis
// without a muscle) gives 0 whatever the value.
struct LimitScale
{
    float4 factor;
    float4 isZero;
};

LimitScale LimitScaleOf(const float4& value, const Limit& limit)
{
    const float4 zero(0.0f);
    const float4 negative = math::cmplt(value, zero);
    const float4 bound = math::select(limit.m_Max, limit.m_Min, negative);
    const float4 onValueSide = math::select(math::cmpgt(bound, zero), math::cmplt(bound, zero), negative);
    return LimitScale{math::select(float4(1.0f), math::abs(bound), onValueSide), math::cmpeq(bound, zero)};
}

float4 ScaleByLimits(const float4& angles, const Limit& limit)
{
    const LimitScale scale = LimitScaleOf(angles, limit);
    return math::select(angles / scale.factor, float4(0.0f), scale.isZero);
}

float4 UnscaleByLimits(const float4& muscles, const Limit& limit)
{
    const LimitScale scale = LimitScaleOf(muscles, limit);
    return math::select(muscles * scale.factor, float4(0.0f), scale.isZero);
}

bool PoseHoldsNode(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < skeleton.m_Count && static_cast<uint32_t>(node) < pose.m_Count &&
           !skeleton.m_Node.IsNull() && !pose.m_X.IsNull();
}

// The node's axes record, or null for a node without one (an index outside the axes array counts as none).
const Axes* NodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
        return nullptr;
    return &skeleton.m_AxesArray[axesId];
}

// The muscle of each axis (X, Y, Z) of a body bone or a phalange, -1 where none.
struct AxisMuscles
{
    int32_t muscle[3];
};

AxisMuscles BoneAxisMuscles(int32_t bone)
{
    return AxisMuscles{{MuscleFromBone(bone, 0), MuscleFromBone(bone, 1), MuscleFromBone(bone, 2)}};
}

AxisMuscles PhalangeAxisMuscles(int32_t phalange)
{
    return AxisMuscles{
        {MuscleFromPhalange(phalange, 0), MuscleFromPhalange(phalange, 1), MuscleFromPhalange(phalange, 2)}};
}

// Node indices come from stored human and hand records: a node outside the skeleton or the pose is skipped.
void WriteNodeMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node, const AxisMuscles& axis,
                      float* muscles, float offset)
{
    if (!PoseHoldsNode(skeleton, pose, node))
        return;
    const float4 values = NodeMuscles(skeleton, pose, node);
    for (int32_t lane = 0; lane < 3; ++lane)
        if (axis.muscle[lane] >= 0)
            muscles[axis.muscle[lane]] = values[lane] + offset;
}

void ReadNodeMuscles(const Skeleton& skeleton, SkeletonPose& pose, int32_t node, const AxisMuscles& axis,
                     const float* muscles)
{
    float lanes[3];
    for (int32_t lane = 0; lane < 3; ++lane)
        lanes[lane] = axis.muscle[lane] >= 0 ? muscles[axis.muscle[lane]] : 0.0f;
    SetNodeRotationFromMuscles(skeleton, pose, node, float4(lanes[0], lanes[1], lanes[2], 0.0f));
}

bool IsBodyBone(int32_t bone)
{
    return bone >= 0 && bone < kBoneCount;
}

// The hands the human has, each with its muscles in the pose.
template <typename HumanPoseRef, typename Visit>
void ForEachHand(const Human& human, HumanPoseRef& humanPose, Visit visit)
{
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        visit(*human.m_LeftHand, humanPose.m_LeftHandPose.m_DoFArray);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        visit(*human.m_RightHand, humanPose.m_RightHandPose.m_DoFArray);
}

} // namespace

float4 MusclesFromRotation(const float4& q, const Axes& axes)
{
    const float4 r =
        math::normalize(math::QuatProduct(math::QuatProduct(math::QuatConjugate(axes.m_PreQ), q), axes.m_PostQ));
    if (axes.m_Type == kEuler)
        return WithW(ScaleByLimits(math::quatToEuler(r, kOrderXYZ), axes.m_Limit), 0.0f);

    float4 t = math::HalfAngleTangents(r);
    if (axes.m_Type == kTwistSwing)
        t = SplitTwistSwing(t, kSwingAfterTwist);
    else if (axes.m_Type == kSwingTwist)
        t = SplitTwistSwing(t, kTwistAfterSwing);
    const float4 angles = math::TwiceArcTangent(math::xorsign(t, axes.m_Sgn));
    return ScaleByLimits(angles, axes.m_Limit);
}

float4 RotationFromMuscles(const float4& m, const Axes& axes)
{
    float4 r;
    if (axes.m_Type == kEuler) {
        // The way to muscles divides the angles by the limits, so the way back multiplies them again; the limits of
        // an axes record never set up leave them as they are.
        r = math::QuatFromEuler(UnscaleByLimits(m, axes.m_Limit), kOrderXYZ);
    } else {
        float4 t = math::xorsign(math::TanHalfAngle(UnscaleByLimits(m, axes.m_Limit)), axes.m_Sgn);
        if (axes.m_Type == kTwistSwing)
            t = TwistSwingMix(t, kSwingAfterTwist);
        else if (axes.m_Type == kSwingTwist)
            t = TwistSwingMix(t, kTwistAfterSwing);
        r = math::normalize(WithW(t, 1.0f));
    }
    return math::normalize(math::QuatProduct(math::QuatProduct(axes.m_PreQ, r), math::QuatConjugate(axes.m_PostQ)));
}

float4 ProjectOnLimits(const float4& angles, const Limit& limit)
{
    return ScaleByLimits(angles, limit);
}

float4 UnprojectFromLimits(const float4& muscles, const Limit& limit)
{
    return UnscaleByLimits(muscles, limit);
}

float4 ZYRollFromMuscles(const float4& m, const Axes& axes)
{
    const float4 t = math::xorsign(math::TanHalfAngle(UnscaleByLimits(m, axes.m_Limit)), axes.m_Sgn);
    return math::normalize(WithW(TwistSwingMix(t, kSwingAfterTwist), 1.0f));
}

float4 NodeMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    if (!PoseHoldsNode(skeleton, pose, node))
        return float4(0.0f);
    const float4& q = pose.m_X[node].q;
    if (const Axes* axes = NodeAxes(skeleton, node))
        return MusclesFromRotation(q, *axes);
    return WithW(math::HalfAngleTangents(q), 0.0f);
}

void SetNodeRotationFromMuscles(const Skeleton& skeleton, SkeletonPose& pose, int32_t node, const float4& m)
{
    if (!PoseHoldsNode(skeleton, pose, node))
        return;
    const Axes* axes = NodeAxes(skeleton, node);
    pose.m_X[node].q = axes ? RotationFromMuscles(m, *axes) : math::normalize(WithW(m, 1.0f));
}

void BoneToMuscles(const Human& human, const SkeletonPose& pose, HumanPose& humanPose, int32_t bone)
{
    if (!IsBodyBone(bone) || human.m_Skeleton.IsNull())
        return;
    WriteNodeMuscles(*human.m_Skeleton, pose, human.m_HumanBoneIndex[size_t(bone)], BoneAxisMuscles(bone),
                     humanPose.m_DoFArray, 0.0f);
}

void BodyToMuscles(const Human& human, const SkeletonPose& pose, HumanPose& humanPose)
{
    if (human.m_Skeleton.IsNull())
        return;
    for (int32_t bone = kHips + 1; bone < kBoneCount; ++bone)
        BoneToMuscles(human, pose, humanPose, bone);
    ForEachHand(human, humanPose, [&](const Hand& hand, float(&handMuscles)[kHandMuscleCount]) {
        HandToMuscles(hand, *human.m_Skeleton, pose, handMuscles, 0.0f);
    });
}

void BoneFromMuscles(const Human& human, const HumanPose& humanPose, SkeletonPose& pose, int32_t bone)
{
    if (bone == kHips || !IsBodyBone(bone) || human.m_Skeleton.IsNull())
        return;
    ReadNodeMuscles(*human.m_Skeleton, pose, human.m_HumanBoneIndex[size_t(bone)], BoneAxisMuscles(bone),
                    humanPose.m_DoFArray);
}

void BodyFromMuscles(const Human& human, const HumanPose& humanPose, SkeletonPose& pose)
{
    if (human.m_Skeleton.IsNull())
        return;
    for (int32_t bone = kHips + 1; bone < kBoneCount; ++bone)
        BoneFromMuscles(human, humanPose, pose, bone);
    ForEachHand(human, humanPose, [&](const Hand& hand, const float(&handMuscles)[kHandMuscleCount]) {
        HandFromMuscles(hand, *human.m_Skeleton, handMuscles, pose);
    });
}

void HandToMuscles(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& pose,
                   float (&handMuscles)[kHandMuscleCount], float offset)
{
    for (int32_t phalange = 0; phalange < kHandPhalangeCount; ++phalange)
        WriteNodeMuscles(skeleton, pose, hand.m_HandBoneIndex[size_t(phalange)], PhalangeAxisMuscles(phalange),
                         handMuscles, offset);
}

void HandFromMuscles(const Hand& hand, const Skeleton& skeleton, const float (&handMuscles)[kHandMuscleCount],
                     SkeletonPose& pose)
{
    for (int32_t phalange = 0; phalange < kHandPhalangeCount; ++phalange)
        ReadNodeMuscles(skeleton, pose, hand.m_HandBoneIndex[size_t(phalange)], PhalangeAxisMuscles(phalange),
                        handMuscles);
}

} // namespace human
