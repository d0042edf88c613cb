#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Tests/Math/MathReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace humanposetests {
namespace {

using namespace human;
using animation::xform;
using math::float4;

using Lanes = std::array<float, 4>;

Lanes ToLanes(const float4& v)
{
    Lanes lanes;
    std::memcpy(lanes.data(), &v, sizeof(lanes));
    return lanes;
}

// A unit rotation whose axis and angle follow the seed, so every transform of the fixture is different.
float4 SeededRotation(float seed)
{
    const double ax = 1.0 + seed, ay = 2.0 - seed, az = 0.5 + 2.0 * seed;
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    const double half = 0.3 + seed;
    const double s = std::sin(half) / length;
    return math::normalize(float4(float(ax * s), float(ay * s), float(az * s), float(std::cos(half))));
}

xform SeededXform(float seed)
{
    xform x;
    x.t = float4(seed, 2.0f * seed - 1.0f, 0.5f - seed, 0.0f);
    x.q = SeededRotation(seed);
    return x;
}

// Every field distinct: unit rotations and scales for the transforms, so pose arithmetic round-trips.
HumanPose DistinctPose(float seed)
{
    HumanPose pose;
    pose.m_RootX = SeededXform(seed);
    pose.m_LookAtPosition = float4(seed + 10.0f, seed + 11.0f, seed + 12.0f, 0.0f);
    pose.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, seed);
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        HumanGoal& g = pose.m_GoalArray[goal];
        g.m_X = SeededXform(seed + 0.1f * float(goal + 1));
        g.m_WeightT = 0.2f + 0.1f * float(goal);
        g.m_WeightR = 0.25f + 0.1f * float(goal);
        g.m_HintT = float4(float(goal), seed, -seed, 0.0f);
        g.m_HintWeightT = 0.3f + 0.1f * float(goal);
    }
    HandPose* hands[2] = {&pose.m_LeftHandPose, &pose.m_RightHandPose};
    for (int32_t side = 0; side < 2; ++side) {
        HandPose& hand = *hands[side];
        hand.m_GrabX = SeededXform(seed + 0.7f + 0.05f * float(side));
        for (int32_t muscle = 0; muscle < kHandMuscleCount; ++muscle)
            hand.m_DoFArray[muscle] = seed + 0.5f * float(side) + 0.01f * float(muscle + 1);
        hand.m_Override = 1.0f + float(side);
        hand.m_CloseOpen = 2.0f + float(side);
        hand.m_InOut = 3.0f + float(side);
        hand.m_Grab = 4.0f + float(side);
    }
    for (int32_t muscle = 0; muscle < kMuscleCount; ++muscle)
        pose.m_DoFArray[muscle] = seed - 0.3f + 0.013f * float(muscle + 1);
    for (int32_t entry = 0; entry < kTDoFCount; ++entry)
        pose.m_TDoFArray[entry] = float4(seed + 0.1f * float(entry + 1), 0.02f * float(entry), -seed, 0.0f);
    return pose;
}

// One field of a pose as floats, with the mask bit that selects it (-1 for the fields no mask touches).
struct Field
{
    std::string name;
    int32_t bit;
    size_t offset;
    size_t count;
    bool isXform;
};

std::vector<Field> AllFields()
{
    static const HumanPose layout;
    const auto at = [](const void* field) {
        return size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&layout));
    };
    std::vector<Field> fields;
    fields.push_back({"root", kMaskRootBit, at(&layout.m_RootX), 12, true});
    fields.push_back({"look-at position", -1, at(&layout.m_LookAtPosition), 4, false});
    fields.push_back({"look-at weight", -1, at(&layout.m_LookAtWeight), 4, false});
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        const HumanGoal& g = layout.m_GoalArray[goal];
        const std::string name = "goal " + std::to_string(goal);
        fields.push_back({name, MaskGoalBit(goal), at(&g.m_X), 12, true});
        fields.push_back({name + " weights", -1, at(&g.m_WeightT), 2, false});
        fields.push_back({name + " hint", -1, at(&g.m_HintT), 4, false});
        fields.push_back({name + " hint weight", -1, at(&g.m_HintWeightT), 1, false});
    }
    const HandPose* hands[2] = {&layout.m_LeftHandPose, &layout.m_RightHandPose};
    for (int32_t side = 0; side < 2; ++side) {
        const std::string name = side == 0 ? "left hand" : "right hand";
        fields.push_back({name + " grab", -1, at(&hands[side]->m_GrabX), 12, true});
        fields.push_back({name + " floats", -1, at(&hands[side]->m_Override), 4, false});
        for (int32_t muscle = 0; muscle < kHandMuscleCount; ++muscle)
            fields.push_back({name + " muscle " + std::to_string(muscle), MaskHandBit(side),
                              at(&hands[side]->m_DoFArray[muscle]), 1, false});
    }
    for (int32_t muscle = 0; muscle < kMuscleCount; ++muscle)
        fields.push_back(
            {"muscle " + std::to_string(muscle), MaskMuscleBit(muscle), at(&layout.m_DoFArray[muscle]), 1, false});
    for (int32_t entry = 0; entry < kTDoFCount; ++entry)
        fields.push_back(
            {"tdof " + std::to_string(entry), MaskTDoFBit(entry), at(&layout.m_TDoFArray[entry]), 4, false});
    return fields;
}

std::vector<float> Read(const HumanPose& pose, const Field& field)
{
    std::vector<float> values(field.count);
    std::memcpy(values.data(), reinterpret_cast<const char*>(&pose) + field.offset, field.count * sizeof(float));
    return values;
}

// What a reset part holds: identity transforms, zero values.
std::vector<float> ResetValue(const Field& field)
{
    if (field.isXform)
        return {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    return std::vector<float>(field.count, 0.0f);
}

void ExpectFloats(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance,
                  const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (tolerance == 0.0f)
            EXPECT_EQ(expected[i], actual[i]) << what << " [" << i << "]";
        else
            EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " [" << i << "]";
    }
}

// Every field of the pose (or only those a mask can select), exactly (tolerance 0) or within tolerance.
void ExpectPose(const HumanPose& expected, const HumanPose& actual, float tolerance, bool maskableOnly = false)
{
    for (const Field& field : AllFields()) {
        if (!maskableOnly || field.bit >= 0)
            ExpectFloats(Read(expected, field), Read(actual, field), tolerance, field.name);
    }
}

HumanPoseMask MaskOf(std::initializer_list<int32_t> bits)
{
    HumanPoseMask mask;
    for (int32_t bit : bits)
        MaskSetBit(mask, bit, true);
    return mask;
}

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    HumanPoseFullMask(mask);
    return mask;
}

TEST(HumanPose, FullMaskAndBitHelpers)
{
    const HumanPoseMask full = FullMask();
    EXPECT_EQ(0xFFFFFFFFu, full.word0);
    EXPECT_EQ(0xFFFFFFFFu, full.word1);
    EXPECT_EQ(3u, full.word2);

    struct Case
    {
        const char* name;
        int32_t bit;
        std::function<bool(const HumanPoseMask&)> has;
        int32_t word;
        uint32_t value;
    };
    const Case cases[] = {
        {"root", kMaskRootBit, [](const HumanPoseMask& m) { return MaskHasRoot(m); }, 0, 1u},
        {"muscle 0", MaskMuscleBit(0), [](const HumanPoseMask& m) { return MaskHasMuscle(m, 0); }, 0, 2u},
        {"muscle 30", MaskMuscleBit(30), [](const HumanPoseMask& m) { return MaskHasMuscle(m, 30); }, 0, 1u << 31},
        {"muscle 31", MaskMuscleBit(31), [](const HumanPoseMask& m) { return MaskHasMuscle(m, 31); }, 1, 1u},
        {"left foot goal", 53, [](const HumanPoseMask& m) { return MaskHasGoal(m, kLeftFootGoal); }, 1, 1u << 21},
        {"right foot goal", 54, [](const HumanPoseMask& m) { return MaskHasGoal(m, kRightFootGoal); }, 1, 1u << 22},
        {"right hand", MaskHandBit(1), [](const HumanPoseMask& m) { return MaskHasHand(m, 1); }, 1, 1u << 26},
        {"tdof 4", MaskTDoFBit(4), [](const HumanPoseMask& m) { return MaskHasTDoF(m, 4); }, 1, 1u << 31},
        {"tdof 5", MaskTDoFBit(5), [](const HumanPoseMask& m) { return MaskHasTDoF(m, 5); }, 2, 1u},
        {"tdof 6", MaskTDoFBit(6), [](const HumanPoseMask& m) { return MaskHasTDoF(m, 6); }, 2, 2u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HumanPoseMask one = MaskOf({c.bit});
        const uint32_t words[3] = {one.word0, one.word1, one.word2};
        for (int32_t word = 0; word < 3; ++word)
            EXPECT_EQ(word == c.word ? c.value : 0u, words[word]) << "word " << word;
        EXPECT_TRUE(c.has(one));
        EXPECT_FALSE(c.has(HumanPoseMask()));
        HumanPoseMask allButOne = full;
        MaskSetBit(allButOne, c.bit, false);
        EXPECT_FALSE(c.has(allButOne));
        EXPECT_EQ(kMaskBitCount - 1, __builtin_popcount(allButOne.word0) + __builtin_popcount(allButOne.word1) +
                                         __builtin_popcount(allButOne.word2));
    }
}

TEST(HumanPose, InitClearZeroAndCopyTouchTheirFieldsOnly)
{
    const HumanPose in = DistinctPose(0.2f);
    const HumanPose start = DistinctPose(0.6f);
    const HumanPose neutral;

    HumanPose pose = start;
    HumanPoseInit(pose);
    ExpectPose(neutral, pose, 0.0f);
    EXPECT_EQ(1.0f, pose.m_RootX.q.w());
    EXPECT_EQ(1.0f, pose.m_GoalArray[3].m_X.s.z());

    HandPose hand = start.m_LeftHandPose;
    HandPoseInit(hand);
    EXPECT_EQ(0.0f, hand.m_Grab);
    EXPECT_EQ(0.0f, hand.m_DoFArray[19]);
    EXPECT_EQ(1.0f, hand.m_GrabX.q.w());
    HandPoseCopy(in.m_RightHandPose, hand);
    EXPECT_EQ(in.m_RightHandPose.m_DoFArray[7], hand.m_DoFArray[7]);
    EXPECT_EQ(0.0f, hand.m_Override);
    EXPECT_EQ(0.0f, hand.m_GrabX.t.x());

    // Per field: unmasked fields (bit -1) always keep their value; the rest follow the operation.
    struct Case
    {
        const char* name;
        std::function<void(HumanPose&)> run;
        std::function<std::vector<float>(const Field&)> expectedMasked;
    };
    const Case cases[] = {
        {"clear", [](HumanPose& p) { HumanPoseClear(p); }, ResetValue},
        {"zero", [](HumanPose& p) { HumanPoseZero(p); },
         [](const Field& f) {
             return f.isXform ? std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}
                              : std::vector<float>(f.count, 0.0f);
         }},
        {"copy", [&](HumanPose& p) { HumanPoseCopy(p, in, false); }, [&](const Field& f) { return Read(in, f); }},
        {"copy muscles only", [&](HumanPose& p) { HumanPoseCopy(p, in, true); },
         [&](const Field& f) { return f.isXform ? Read(start, f) : Read(in, f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pose = start;
        c.run(pose);
        for (const Field& field : AllFields()) {
            const std::vector<float> expected = field.bit < 0 ? Read(start, field) : c.expectedMasked(field);
            ExpectFloats(expected, Read(pose, field), 0.0f, field.name);
        }
    }
}

enum class MaskedOp
{
    kMaskedCopy,
    kApplyMask,
    kBlend,
    kAddMasked
};

// Blend of one field at weight w: linear for values, translations and scales, short-way normalised lerp for the
// rotation, in double precision.
std::vector<float> BlendReference(const Field& field, const std::vector<float>& o, const std::vector<float>& i, float w)
{
    std::vector<float> result(o.size());
    for (size_t k = 0; k < o.size(); ++k)
        result[k] = o[k] * (1.0f - w) + i[k] * w;
    if (!field.isXform)
        return result;
    double dot = 0.0;
    for (size_t k = 4; k < 8; ++k)
        dot += double(o[k]) * i[k];
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    double q[4], length = 0.0;
    for (size_t k = 0; k < 4; ++k) {
        q[k] = o[4 + k] + (sign * i[4 + k] - o[4 + k]) * w;
        length += q[k] * q[k];
    }
    for (size_t k = 0; k < 4; ++k)
        result[4 + k] = float(q[k] / std::sqrt(length));
    return result;
}

// Each partial mask against the four masked operations: masked parts follow the operation, the others are reset
// (copy, apply) or kept (blend, add), and fields no mask selects are never touched.
TEST(HumanPose, MaskedOperationsFollowEachMaskBit)
{
    const HumanPose start = DistinctPose(0.6f);
    HumanPose in = DistinctPose(0.2f);
    // The same rotation on the far hemisphere: blending must take the short way.
    in.m_GoalArray[2].m_X.q = -in.m_GoalArray[2].m_X.q;
    const float w = 0.4f;

    HumanPose weighted = start;
    HumanPoseWeight(weighted, in, w);
    HumanPose added;
    HumanPoseAdd(added, start, weighted);

    struct MaskCase
    {
        const char* name;
        HumanPoseMask mask;
    };
    const MaskCase masks[] = {
        {"empty", HumanPoseMask()},
        {"root", MaskOf({kMaskRootBit})},
        {"muscle 40", MaskOf({MaskMuscleBit(40)})},
        {"goal 2", MaskOf({MaskGoalBit(2)})},
        {"right hand", MaskOf({MaskHandBit(1)})},
        {"tdof 5", MaskOf({MaskTDoFBit(5)})},
        {"full", FullMask()},
    };
    const MaskedOp ops[] = {MaskedOp::kMaskedCopy, MaskedOp::kApplyMask, MaskedOp::kBlend, MaskedOp::kAddMasked};
    const char* opNames[] = {"masked copy", "apply mask", "blend", "add masked"};
    for (const MaskCase& m : masks) {
        for (MaskedOp op : ops) {
            SCOPED_TRACE(std::string(m.name) + " / " + opNames[int(op)]);
            HumanPose pose = start;
            switch (op) {
            case MaskedOp::kMaskedCopy:
                HumanPoseMaskedCopy(pose, in, m.mask);
                break;
            case MaskedOp::kApplyMask:
                HumanPoseApplyMask(pose, m.mask);
                break;
            case MaskedOp::kBlend:
                HumanPoseBlend(pose, in, w, m.mask);
                break;
            case MaskedOp::kAddMasked:
                HumanPoseAddMasked(pose, in, w, m.mask);
                break;
            }
            for (const Field& field : AllFields()) {
                const bool masked = field.bit >= 0 && MaskTestBit(m.mask, field.bit);
                const std::vector<float> before = Read(start, field);
                std::vector<float> expected = before;
                float tolerance = 0.0f;
                if (op == MaskedOp::kMaskedCopy && field.bit >= 0)
                    expected = masked ? Read(in, field) : ResetValue(field);
                else if (op == MaskedOp::kApplyMask && field.bit >= 0 && !masked)
                    expected = ResetValue(field);
                else if (op == MaskedOp::kBlend && masked) {
                    expected = BlendReference(field, before, Read(in, field), w);
                    tolerance = 1e-6f;
                } else if (op == MaskedOp::kAddMasked && masked)
                    expected = Read(added, field);
                ExpectFloats(expected, Read(pose, field), tolerance, field.name);
            }
        }
    }
}

TEST(HumanPose, BlendAtZeroKeepsAndAtOneOrMoreCopiesExactly)
{
    const HumanPose start = DistinctPose(0.6f);
    HumanPose in = DistinctPose(0.2f);
    // Rotations on the far hemisphere from start's: a copy keeps in's signs, a blend would turn them.
    in.m_RootX.q = -in.m_RootX.q;
    for (HumanGoal& goal : in.m_GoalArray)
        goal.m_X.q = -goal.m_X.q;
    in.m_RootX.s = float4(1.5f, 0.5f, 2.0f, 1.0f);
    const HumanPoseMask full = FullMask();

    HumanPose pose = start;
    HumanPoseBlend(pose, in, 0.0f, full);
    ExpectPose(start, pose, 0.0f);
    HumanPoseBlend(pose, in, -0.5f, full);
    ExpectPose(start, pose, 0.0f);

    HumanPose expected = start;
    HumanPoseCopy(expected, in, false);
    for (float w : {1.0f, 1.5f}) {
        SCOPED_TRACE(w);
        pose = start;
        HumanPoseBlend(pose, in, w, full);
        ExpectPose(expected, pose, 0.0f);
        EXPECT_EQ(in.m_RootX.q.w(), pose.m_RootX.q.w());
        EXPECT_EQ(1.5f, pose.m_RootX.s.x());
    }
    // Goal weights, hints, look-at and grab transforms are not in's.
    EXPECT_EQ(start.m_GoalArray[1].m_WeightR, pose.m_GoalArray[1].m_WeightR);
    EXPECT_EQ(start.m_LeftHandPose.m_GrabX.t.y(), pose.m_LeftHandPose.m_GrabX.t.y());
}

TEST(HumanPose, SubThenAddGivesBackThePose)
{
    const HumanPose a = DistinctPose(0.35f);
    const HumanPose b = DistinctPose(-0.15f);
    HumanPose d, r;
    HumanPoseSub(d, a, b);
    HumanPoseAdd(r, b, d);
    ExpectPose(a, r, 1e-5f, true);
    EXPECT_EQ(1.0f, d.m_RootX.s.y());
    // Out may be one of the inputs.
    HumanPose inPlace = b;
    HumanPoseAdd(inPlace, inPlace, d);
    ExpectPose(r, inPlace, 0.0f, true);
}

TEST(HumanPose, MirrorSwapsSidesAndTwiceGivesThePoseBack)
{
    const HumanPose start = DistinctPose(0.3f);
    HumanPose pose = start;
    HumanPoseMirror(pose);

    const float* before = start.m_DoFArray;
    const float* after = pose.m_DoFArray;
    const float centreSign[18] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int32_t muscle = 0; muscle < 18; ++muscle)
        EXPECT_EQ(centreSign[muscle] * before[muscle], after[muscle]) << "muscle " << muscle;
    for (int32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(before[34 + k], after[43 + k]) << "arm muscle " << k;
        EXPECT_EQ(before[43 + k], after[34 + k]) << "arm muscle " << k;
    }
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(before[18 + k], after[26 + k]) << "leg muscle " << k;
        EXPECT_EQ(before[26 + k], after[18 + k]) << "leg muscle " << k;
    }

    // Goals change slots with the turned half-turn; weights and hints stay with their slot.
    const int32_t goalFrom[kGoalCount] = {1, 0, 3, 2};
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        SCOPED_TRACE(goal);
        const xform& source = start.m_GoalArray[goalFrom[goal]].m_X;
        const xform& mirrored = pose.m_GoalArray[goal].m_X;
        EXPECT_EQ(-source.t.x(), mirrored.t.x());
        EXPECT_EQ(source.t.y(), mirrored.t.y());
        const mathref::Quat reflected = {source.q.x(), -source.q.y(), -source.q.z(), source.q.w()};
        const mathref::Quat turn = goal < 2 ? mathref::Quat{0, 1, 0, 0} : mathref::Quat{0, 0, 1, 0};
        const mathref::Quat expectedQ = mathref::Product(reflected, turn);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(expectedQ[lane], ToLanes(mirrored.q)[lane], 1e-6) << "lane " << lane;
        EXPECT_EQ(start.m_GoalArray[goal].m_WeightT, pose.m_GoalArray[goal].m_WeightT);
        EXPECT_EQ(start.m_GoalArray[goal].m_HintT.x(), pose.m_GoalArray[goal].m_HintT.x());
    }

    EXPECT_EQ(-start.m_RootX.t.x(), pose.m_RootX.t.x());
    EXPECT_EQ((Lanes{start.m_RootX.q.x(), -start.m_RootX.q.y(), -start.m_RootX.q.z(), start.m_RootX.q.w()}),
              ToLanes(pose.m_RootX.q));
    EXPECT_EQ(start.m_LeftHandPose.m_DoFArray[5], pose.m_RightHandPose.m_DoFArray[5]);
    EXPECT_EQ(start.m_RightHandPose.m_DoFArray[5], pose.m_LeftHandPose.m_DoFArray[5]);
    EXPECT_EQ(start.m_LeftHandPose.m_Grab, pose.m_LeftHandPose.m_Grab);

    const int32_t tdofFrom[kTDoFCount] = {0, 1, 2, 4, 3, 6, 5};
    for (int32_t entry = 0; entry < kTDoFCount; ++entry) {
        const Lanes source = ToLanes(start.m_TDoFArray[tdofFrom[entry]]);
        EXPECT_EQ((Lanes{-source[0], source[1], source[2], source[3]}), ToLanes(pose.m_TDoFArray[entry]))
            << "tdof " << entry;
    }
    EXPECT_EQ(ToLanes(start.m_LookAtPosition), ToLanes(pose.m_LookAtPosition));

    HumanPoseMirror(pose);
    ExpectPose(start, pose, 1e-6f);
}

// The rotation of one pose accumulated alone at weight 0.25, filled with 0.75 of the identity and normalised.
TEST(HumanPose, AccumulationFillsMissingWeightWithIdentity)
{
    const HumanPose in = DistinctPose(0.45f);
    HumanPose acc = DistinctPose(0.9f);
    HumanPoseZero(acc);
    HumanPoseAccumulate(acc, in, 0.25f);
    EXPECT_EQ(in.m_DoFArray[12] * 0.25f, acc.m_DoFArray[12]);
    EXPECT_EQ(in.m_GoalArray[1].m_X.t.z() * 0.25f, acc.m_GoalArray[1].m_X.t.z());
    EXPECT_EQ(1.0f, acc.m_RootX.s.x());
    HumanPoseFinishAccumulation(acc, 0.25f);

    const xform* sources[] = {&in.m_RootX, &in.m_GoalArray[0].m_X, &in.m_GoalArray[3].m_X};
    const xform* results[] = {&acc.m_RootX, &acc.m_GoalArray[0].m_X, &acc.m_GoalArray[3].m_X};
    for (size_t k = 0; k < 3; ++k) {
        const Lanes q = ToLanes(sources[k]->q);
        double filled[4] = {0.25 * q[0], 0.25 * q[1], 0.25 * q[2], 0.25 * q[3] + 0.75};
        const double length =
            std::sqrt(filled[0] * filled[0] + filled[1] * filled[1] + filled[2] * filled[2] + filled[3] * filled[3]);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(filled[lane] / length, ToLanes(results[k]->q)[lane], 1e-6) << k << " lane " << lane;
    }

    // A weight sum of 1 or more only normalises.
    HumanPose full;
    HumanPoseZero(full);
    HumanPoseAccumulate(full, in, 0.7f);
    HumanPoseAccumulate(full, in, 0.7f);
    HumanPoseFinishAccumulation(full, 1.4f);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(ToLanes(in.m_RootX.q)[lane], ToLanes(full.m_RootX.q)[lane], 1e-6) << "lane " << lane;
}

TEST(HumanPose, WeightAndAccumulateKeepRotationsOnOneHemisphere)
{
    HumanPose in;
    const mathref::Quat turn = mathref::AxisRotation(1, 1.2);
    in.m_RootX.q = mathref::ToFloat4(turn);
    in.m_RootX.t = float4(2.0f, -4.0f, 6.0f, 0.0f);

    // Weighting scales the vector part only, then normalises: half of the angle's tangent.
    HumanPose weighted;
    HumanPoseWeight(weighted, in, 0.5f);
    EXPECT_EQ(-2.0f, weighted.m_RootX.t.y());
    EXPECT_NEAR(2.0 * std::atan(0.5 * std::tan(0.6)), 2.0 * std::atan2(weighted.m_RootX.q.y(), weighted.m_RootX.q.w()),
                1e-6);
    EXPECT_NEAR(1.0, std::sqrt(math::dot(weighted.m_RootX.q, weighted.m_RootX.q).x()), 1e-6);

    // The first pose starts the sum with its own sign; a later pose on the far hemisphere is turned to it.
    HumanPose negated = in;
    negated.m_RootX.q = -in.m_RootX.q;
    HumanPose acc;
    HumanPoseZero(acc);
    HumanPoseAccumulate(acc, negated, 0.5f);
    EXPECT_EQ(ToLanes(negated.m_RootX.q * 0.5f), ToLanes(acc.m_RootX.q));
    HumanPoseAccumulate(acc, in, 0.5f);
    EXPECT_EQ(ToLanes(negated.m_RootX.q), ToLanes(acc.m_RootX.q));
}

TEST(HumanPose, FoldMovesMissingBonesMusclesOntoTheNextBone)
{
    int32_t boneIndex[kBoneCount];
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        boneIndex[bone] = bone + 1;
    const HumanPose start = DistinctPose(0.4f);
    HumanPose pose = start;
    HumanPoseFoldMissingMuscles(boneIndex, pose);
    ExpectPose(start, pose, 0.0f);

    // Values where the sum formed in double precision rounds differently from single precision.
    HumanPose shoulder = start;
    shoulder.m_DoFArray[34] = 0x1.5b22d2p-2f;
    shoulder.m_DoFArray[36] = 0x1.5f15f2p-5f;
    shoulder.m_DoFArray[35] = 0x1.9db22ep-2f;
    shoulder.m_DoFArray[37] = 0x1.d41d42p-4f;
    pose = shoulder;
    boneIndex[kLeftShoulder] = -1;
    HumanPoseFoldMissingMuscles(boneIndex, pose);
    EXPECT_EQ(0x1.7fd312p-4f, pose.m_DoFArray[36]);
    EXPECT_EQ(0x1.d2c2dap-3f, pose.m_DoFArray[37]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[34]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[35]);
    for (int32_t muscle = 0; muscle < kMuscleCount; ++muscle) {
        if (muscle < 34 || muscle > 37) {
            EXPECT_EQ(shoulder.m_DoFArray[muscle], pose.m_DoFArray[muscle]) << "muscle " << muscle;
        }
    }

    // A human without its left shoulder folds the same way.
    Human human;
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        human.m_HumanBoneIndex[bone] = boneIndex[bone];
    HumanPose fromHuman = shoulder;
    HumanPoseFoldMissingMuscles(human, fromHuman);
    ExpectPose(pose, fromHuman, 0.0f);

    // Neck into head and chest into spine, axis by axis; the right shoulder's share matches the left's.
    boneIndex[kLeftShoulder] = 3;
    boneIndex[kNeck] = -1;
    boneIndex[kChest] = -2;
    boneIndex[kRightShoulder] = -1;
    pose = start;
    HumanPoseFoldMissingMuscles(boneIndex, pose);
    const float* s = start.m_DoFArray;
    const float* p = pose.m_DoFArray;
    const int32_t pairs[][2] = {{6, 9}, {7, 10}, {8, 11}, {3, 0}, {4, 1}, {5, 2}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(float(double(s[pair[1]]) + double(s[pair[0]])), p[pair[1]]) << "muscle " << pair[1];
        EXPECT_EQ(0.0f, p[pair[0]]) << "muscle " << pair[0];
    }
    EXPECT_EQ(float(double(s[45]) + double(0.15f) * double(s[43])), p[45]);
    EXPECT_EQ(float(double(s[46]) + 0.28125 * double(s[44])), p[46]);
    EXPECT_EQ(s[36], p[36]);
}

TEST(HumanPose, GoalRotationOffsets)
{
    const Lanes expected[kGoalCount] = {{0.5f, -0.5f, 0.5f, 0.5f},
                                        {0.5f, -0.5f, 0.5f, 0.5f},
                                        {0.70710701f, 0.0f, 0.70710701f, 0.0f},
                                        {0.0f, 0.70710701f, 0.0f, 0.70710701f}};
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
        EXPECT_EQ(expected[goal], ToLanes(GoalRotationOffset(goal))) << "goal " << goal;
    // The stored constant sits just above the square root of one half.
    EXPECT_GT(GoalRotationOffset(2).x(), float(std::sqrt(0.5)));
}

} // namespace
} // namespace humanposetests
