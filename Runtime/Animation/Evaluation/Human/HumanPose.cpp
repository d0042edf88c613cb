#include "Runtime/Animation/Evaluation/Human/HumanPose.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"

#include <algorithm>
#include <utility>

namespace human {
namespace {

using animation::xform;
using math::float4;

template <typename... Ops> struct Overloaded : Ops...
{
    using Ops::operator()...;
};
template <typename... Ops> Overloaded(Ops...) -> Overloaded<Ops...>;

// Calls op(masked, outPart, inPart...) for every part a mask can select: the root and goal transforms, the body
// muscles, both hands' muscles and the translation DoF. Parts are independent, so out may be one of the inputs.
template <typename Op, typename... In>
void ForEachPart(const HumanPoseMask& mask, const Op& op, HumanPose& out, const In&... in)
{
    op(MaskHasRoot(mask), out.m_RootX, in.m_RootX...);
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
        op(MaskHasGoal(mask, goal), out.m_GoalArray[goal].m_X, in.m_GoalArray[goal].m_X...);
    for (int32_t muscle = 0; muscle < kMuscleCount; ++muscle)
        op(MaskHasMuscle(mask, muscle), out.m_DoFArray[muscle], in.m_DoFArray[muscle]...);
    const bool left = MaskHasHand(mask, 0);
    const bool right = MaskHasHand(mask, 1);
    for (int32_t muscle = 0; muscle < kHandMuscleCount; ++muscle) {
        op(left, out.m_LeftHandPose.m_DoFArray[muscle], in.m_LeftHandPose.m_DoFArray[muscle]...);
        op(right, out.m_RightHandPose.m_DoFArray[muscle], in.m_RightHandPose.m_DoFArray[muscle]...);
    }
    for (int32_t entry = 0; entry < kTDoFCount; ++entry)
        op(MaskHasTDoF(mask, entry), out.m_TDoFArray[entry], in.m_TDoFArray[entry]...);
}

void Reset(xform& x)
{
    x = xform();
}
void Reset(float& value)
{
    value = 0.0f;
}
void Reset(float4& value)
{
    value = float4();
}

const auto kCopyIfMasked = [](bool masked, auto& out, const auto& in) {
    if (masked)
        out = in;
};

// q, or -q when it lies in the other hemisphere from reference; a zero dot product keeps the sign.
float4 OnHemisphereOf(const float4& q, const float4& reference)
{
    return select(q, -q, math::cmplt(math::dot(q, reference), float4(0.0f)));
}

// The transform scaled by w: translation times w, rotation normalise(w·x, w·y, w·z, w), unit scale.
xform WeightedXform(const xform& x, float w)
{
    xform result;
    result.t = x.t * w;
    result.q = math::normalize(x.q * float4(w, w, w, 1.0f));
    return result;
}

// A left-right reflection of a transform: across the YZ plane for the translation, the matching rotation.
void MirrorXform(xform& x)
{
    x.t *= float4(-1.0f, 1.0f, 1.0f, 1.0f);
    x.q *= float4(1.0f, -1.0f, -1.0f, 1.0f);
}

// Mirroring signs of muscles 0-17 (spine, chest, neck, head, eyes, jaw): the left-right and twist muscles turn over.
constexpr int32_t kCentreMuscleCount = 18;
constexpr float kCentreMuscleMirrorSign[kCentreMuscleCount] = {1, -1, -1, 1, -1, -1, 1,  -1, -1,
                                                               1, -1, -1, 1, -1, 1,  -1, 1,  -1};

// The limb muscle runs exchanged by mirroring: each starts at its limb's first bone's Z muscle.
constexpr int32_t kLeftLegFirstMuscle = kBoneTable[kLeftUpperLeg].muscle[2];
constexpr int32_t kRightLegFirstMuscle = kBoneTable[kRightUpperLeg].muscle[2];
constexpr int32_t kLeftArmFirstMuscle = kBoneTable[kLeftShoulder].muscle[2];
constexpr int32_t kRightArmFirstMuscle = kBoneTable[kRightShoulder].muscle[2];
constexpr int32_t kLegMuscleCount = kRightLegFirstMuscle - kLeftLegFirstMuscle;
constexpr int32_t kArmMuscleCount = kRightArmFirstMuscle - kLeftArmFirstMuscle;
static_assert(kLeftLegFirstMuscle == kCentreMuscleCount &&
                  kRightLegFirstMuscle + kLegMuscleCount == kLeftArmFirstMuscle &&
                  kRightArmFirstMuscle + kArmMuscleCount == kMuscleCount,
              "the centre, leg and arm muscle runs cover the body muscles");

// Translation DoF entries exchanged by mirroring.
constexpr int32_t kTDoFLeftUpperLeg = 3;
constexpr int32_t kTDoFRightUpperLeg = 4;
constexpr int32_t kTDoFLeftShoulder = 5;
constexpr int32_t kTDoFRightShoulder = 6;
static_assert(kTDoFTable[kTDoFLeftUpperLeg].bone == kLeftUpperLeg &&
                  kTDoFTable[kTDoFRightUpperLeg].bone == kRightUpperLeg &&
                  kTDoFTable[kTDoFLeftShoulder].bone == kLeftShoulder &&
                  kTDoFTable[kTDoFRightShoulder].bone == kRightShoulder,
              "mirrored translation DoF entries");

// A missing bone's muscles move onto the next bone, axis by axis, scaled per axis X, Y, Z. The shoulder's share
// is the single-precision 0.15 widened, as avatars were tuned with.
struct MuscleFold
{
    int32_t missing;
    int32_t into;
    double factor[3];
};
constexpr MuscleFold kMuscleFolds[] = {
    {kNeck, kHead, {1.0, 1.0, 1.0}},
    {kChest, kSpine, {1.0, 1.0, 1.0}},
    {kLeftShoulder, kLeftUpperArm, {0.0, 0.28125, double(0.15f)}},
    {kRightShoulder, kRightUpperArm, {0.0, 0.28125, double(0.15f)}},
};

} // namespace

void HandPoseInit(HandPose& hand)
{
    hand = HandPose();
}

void HandPoseCopy(const HandPose& src, HandPose& dst)
{
    std::copy(std::begin(src.m_DoFArray), std::end(src.m_DoFArray), dst.m_DoFArray);
}

void HumanPoseInit(HumanPose& pose)
{
    pose = HumanPose();
}

void HumanPoseClear(HumanPose& pose)
{
    HumanPoseApplyMask(pose, HumanPoseMask());
}

void HumanPoseZero(HumanPose& pose)
{
    ForEachPart(kFullHumanPoseMask,
                Overloaded{[](bool, xform& x) {
                               x.t = float4();
                               x.q = float4();
                               x.s = float4(1.0f);
                           },
                           [](bool, auto& value) { Reset(value); }},
                pose);
}

void HumanPoseCopy(HumanPose& out, const HumanPose& in, bool musclesOnly)
{
    HumanPoseMask mask = kFullHumanPoseMask;
    if (musclesOnly) {
        MaskSetBit(mask, kMaskRootBit, false);
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
            MaskSetBit(mask, MaskGoalBit(goal), false);
    }
    ForEachPart(mask, kCopyIfMasked, out, in);
}

void HumanPoseFullMask(HumanPoseMask& mask)
{
    mask = kFullHumanPoseMask;
}

void HumanPoseMaskedCopy(HumanPose& out, const HumanPose& in, const HumanPoseMask& mask)
{
    ForEachPart(
        mask,
        [](bool masked, auto& o, const auto& i) {
            if (masked)
                o = i;
            else
                Reset(o);
        },
        out, in);
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachPart(
        mask,
        [](bool masked, auto& value) {
            if (!masked)
                Reset(value);
        },
        pose);
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    ForEachPart(kFullHumanPoseMask,
                Overloaded{[](bool, xform& o, const xform& x, const xform& y) { o = animation::xformMul(x, y); },
                           [](bool, auto& o, const auto& x, const auto& y) { o = x + y; }},
                out, a, b);
}

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    ForEachPart(kFullHumanPoseMask,
                Overloaded{[](bool, xform& o, const xform& x, const xform& y) { o = animation::xformInvMulNS(y, x); },
                           [](bool, auto& o, const auto& x, const auto& y) { o = x - y; }},
                out, a, b);
}

void HumanPoseWeight(HumanPose& out, const HumanPose& in, float w)
{
    ForEachPart(kFullHumanPoseMask,
                Overloaded{[w](bool, xform& o, const xform& i) { o = WeightedXform(i, w); },
                           [w](bool, auto& o, const auto& i) { o = i * w; }},
                out, in);
}

void HumanPoseAccumulate(HumanPose& acc, const HumanPose& in, float w)
{
    ForEachPart(kFullHumanPoseMask,
                Overloaded{[w](bool, xform& o, const xform& i) {
                               o.t += i.t * w;
                               o.q += OnHemisphereOf(i.q, o.q) * w;
                           },
                           [w](bool, auto& o, const auto& i) { o += i * w; }},
                acc, in);
}

void HumanPoseFinishAccumulation(HumanPose& acc, float weightSum)
{
    const float k = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    const float4 identityShare(0.0f, 0.0f, 0.0f, k);
    acc.m_RootX.q = math::normalize(acc.m_RootX.q + identityShare);
    for (HumanGoal& goal : acc.m_GoalArray)
        goal.m_X.q = math::normalize(goal.m_X.q + identityShare);
}

void HumanPoseBlend(HumanPose& out, const HumanPose& in, float w, const HumanPoseMask& mask)
{
    if (w <= 0.0f)
        return;
    if (w >= 1.0f) {
        ForEachPart(mask, kCopyIfMasked, out, in);
        return;
    }
    ForEachPart(mask,
                Overloaded{[w](bool masked, xform& o, const xform& i) {
                               if (!masked)
                                   return;
                               o.t = o.t * (1.0f - w) + i.t * w;
                               o.s = o.s * (1.0f - w) + i.s * w;
                               o.q = math::normalize(o.q + (OnHemisphereOf(i.q, o.q) - o.q) * w);
                           },
                           [w](bool masked, auto& o, const auto& i) {
                               if (masked)
                                   o = o * (1.0f - w) + i * w;
                           }},
                out, in);
}

void HumanPoseAddMasked(HumanPose& out, const HumanPose& in, float w, const HumanPoseMask& mask)
{
    if (w <= 0.0f)
        return;
    ForEachPart(mask,
                Overloaded{[w](bool masked, xform& o, const xform& i) {
                               if (masked)
                                   o = animation::xformMul(o, WeightedXform(i, w));
                           },
                           [w](bool masked, auto& o, const auto& i) {
                               if (masked)
                                   o += i * w;
                           }},
                out, in);
}

void HumanPoseMirror(HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    for (int32_t muscle = 0; muscle < kCentreMuscleCount; ++muscle)
        dof[muscle] *= kCentreMuscleMirrorSign[muscle];
    std::swap_ranges(dof + kLeftArmFirstMuscle, dof + kRightArmFirstMuscle, dof + kRightArmFirstMuscle);
    std::swap_ranges(dof + kLeftLegFirstMuscle, dof + kRightLegFirstMuscle, dof + kRightLegFirstMuscle);

    HumanGoal* goals = pose.m_GoalArray;
    std::swap(goals[kLeftFootGoal].m_X, goals[kRightFootGoal].m_X);
    std::swap(goals[kLeftHandGoal].m_X, goals[kRightHandGoal].m_X);
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        // The end bone's frame is turned half a turn about its own axis so the mirrored limb keeps its handedness.
        const float4 halfTurn = goal < kLeftHandGoal ? float4(0.0f, 1.0f, 0.0f, 0.0f) : float4(0.0f, 0.0f, 1.0f, 0.0f);
        xform& x = goals[goal].m_X;
        MirrorXform(x);
        x.q = math::normalize(math::QuatProduct(x.q, halfTurn));
    }

    MirrorXform(pose.m_RootX);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);

    for (float4& entry : pose.m_TDoFArray)
        entry *= float4(-1.0f, 1.0f, 1.0f, 1.0f);
    std::swap(pose.m_TDoFArray[kTDoFLeftShoulder], pose.m_TDoFArray[kTDoFRightShoulder]);
    std::swap(pose.m_TDoFArray[kTDoFLeftUpperLeg], pose.m_TDoFArray[kTDoFRightUpperLeg]);
}

void HumanPoseFoldMissingMuscles(const int32_t (&humanBoneIndex)[kBoneCount], HumanPose& pose)
{
    for (const MuscleFold& fold : kMuscleFolds) {
        if (humanBoneIndex[fold.missing] >= 0)
            continue;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const int32_t from = kBoneTable[fold.missing].muscle[axis];
            if (from < 0)
                continue;
            float& to = pose.m_DoFArray[kBoneTable[fold.into].muscle[axis]];
            to = float(double(to) + fold.factor[axis] * double(pose.m_DoFArray[from]));
            pose.m_DoFArray[from] = 0.0f;
        }
    }
}

math::float4 GoalRotationOffset(int32_t goal)
{
    static constexpr float kOffsets[kGoalCount][4] = {
        {0.5f, -0.5f, 0.5f, 0.5f},
        {0.5f, -0.5f, 0.5f, 0.5f},
        {0.70710701f, 0.0f, 0.70710701f, 0.0f},
        {0.0f, 0.70710701f, 0.0f, 0.70710701f},
    };
    const float* offset = kOffsets[goal];
    return float4(offset[0], offset[1], offset[2], offset[3]);
}

} // namespace human
