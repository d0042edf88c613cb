#include "Runtime/Animation/Evaluation/Motion/MotionBlending.h"
#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"
#include "Runtime/Animation/Evaluation/Tests/Support/MotionOutputFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace motionblendingtests {
namespace {

using namespace animation;
using namespace motionfixtures;

constexpr float kRotationTolerance = 1e-6f;

MotionOutput ZeroedSum()
{
    MotionOutput sum = DistinctMotionOutput(0.9f);
    MotionOutputZero(sum);
    return sum;
}

bool IsSelected(const MotionField& field, const SelectionCase& c)
{
    return (field.group & c.groups) != 0;
}

float4 Normalized(const std::array<float, 4>& q)
{
    const double length =
        std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
    return float4(float(q[0] / length), float(q[1] / length), float(q[2] / length), float(q[3] / length));
}

void ExpectNearQuat(const float4& actual, const float4& expected, const char* what)
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(actual[lane], expected[lane], kRotationTolerance) << what << " lane " << lane;
}

// The selected fields of the sum, after two halves of the same source, are the source's: translations, rotations,
// velocities and weights summed by weight, foot speeds the larger. Scales are not summed; the rest stays zeroed.
TEST(AccumulateMotionOutput, SumsByWeightExactlyTheFieldsTheFlagsAndMaskSelect)
{
    const MotionOutput source = DistinctMotionOutput(0.2f);
    const MotionOutput zeroed = ZeroedSum();
    for (const SelectionCase& c : SelectionCases()) {
        SCOPED_TRACE(c.name);
        MotionOutput sum = zeroed;
        AccumulateMotionOutput(sum, source, 0.5f, c.hasRootMotion, c.isHuman, c.mask);
        AccumulateMotionOutput(sum, source, 0.5f, c.hasRootMotion, c.isHuman, c.mask);
        for (const MotionField& field : AllMotionFields()) {
            const bool summed = IsSelected(field, c) && field.kind != FieldKind::Scale;
            EXPECT_TRUE(SameField(sum, summed ? source : zeroed, field))
                << field.name << (summed ? " summed" : " untouched");
        }
    }
}

TEST(AccumulateMotionOutput, RotationsOnOppositeSidesSumToOneRotationNotToZero)
{
    const human::HumanPoseMask full = FullMask();
    const MotionOutput first = DistinctMotionOutput(0.2f);
    MotionOutput second = first;
    for (MotionXformField field : kMotionXformFields)
        (second.*field).q = -(first.*field).q;
    MotionOutput sum = ZeroedSum();
    AccumulateMotionOutput(sum, first, 0.5f, true, true, full);
    AccumulateMotionOutput(sum, second, 0.5f, true, true, full);
    for (const MotionField& field : AllMotionFields())
        if (field.kind == FieldKind::Rotation && field.group != kNoGroup) {
            EXPECT_TRUE(SameField(sum, first, field)) << field.name;
        }
}

// Into a zero sum the dot product is 0 (-0 for an input with no positive component): the input keeps its sign.
TEST(AccumulateMotionOutput, FirstInputIntoAZeroSumKeepsItsSign)
{
    MotionOutput source = DistinctMotionOutput(0.2f);
    source.MotionX.q = float4(-0.5f, -0.5f, -0.5f, -0.5f);
    MotionOutput sum = ZeroedSum();
    AccumulateMotionOutput(sum, source, 0.25f, true, false, FullMask());
    ExpectNearQuat(sum.MotionX.q, float4(-0.125f, -0.125f, -0.125f, -0.125f), "sum");
    FinishMotionOutput(sum, true, false, FullMask(), 0.25f);
    ExpectNearQuat(sum.MotionX.q, Normalized({-0.125f, -0.125f, -0.125f, 0.625f}), "finished");
}

TEST(AccumulateMotionOutput, FootSpeedsTakeTheFasterInputWhateverItsWeight)
{
    MotionOutput fast = DistinctMotionOutput(0.0f);
    MotionOutput slow = fast;
    slow.LeftFootSpeedT = 0.5f;  // below fast's 1
    slow.RightFootSpeedQ = 9.0f; // above fast's 4
    MotionOutput sum = ZeroedSum();
    AccumulateMotionOutput(sum, fast, 0.1f, false, true, {});
    AccumulateMotionOutput(sum, slow, 0.9f, false, true, {});
    EXPECT_EQ(sum.LeftFootSpeedT, 1.0f);
    EXPECT_EQ(sum.LeftFootSpeedQ, 2.0f);
    EXPECT_EQ(sum.RightFootSpeedT, 3.0f);
    EXPECT_EQ(sum.RightFootSpeedQ, 9.0f);
}

TEST(FinishMotionOutput, PartialWeightFillsTheRotationsWithTheIdentityAndDividesOnlyTheWeights)
{
    const MotionOutput source = DistinctMotionOutput(0.2f);
    for (const SelectionCase& c : SelectionCases()) {
        SCOPED_TRACE(c.name);
        MotionOutput sum = ZeroedSum();
        AccumulateMotionOutput(sum, source, 0.25f, c.hasRootMotion, c.isHuman, c.mask);
        const MotionOutput summed = sum;
        FinishMotionOutput(sum, c.hasRootMotion, c.isHuman, c.mask, 0.25f);
        for (const MotionField& field : AllMotionFields()) {
            if (!IsSelected(field, c)) {
                EXPECT_TRUE(SameField(sum, summed, field)) << field.name;
                continue;
            }
            const std::array<float, 4> in = FieldLanes(source, field);
            const std::array<float, 4> out = FieldLanes(sum, field);
            if (field.kind == FieldKind::Rotation) {
                // 0.25 of the source and 0.75 of the identity, then normalised.
                const std::array<float, 4> filled = {0.25f * in[0], 0.25f * in[1], 0.25f * in[2],
                                                     0.25f * in[3] + 0.75f};
                std::array<float, 4> expected;
                const float4 normalized = Normalized(filled);
                for (int lane = 0; lane < 4; ++lane)
                    expected[lane] = normalized[lane];
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_NEAR(out[lane], expected[lane], kRotationTolerance) << field.name << " lane " << lane;
            } else if (field.name == "GravityWeight" || field.name == "RootMotionXZWeight") {
                EXPECT_FLOAT_EQ(out[0], in[0]) << field.name << " divided by the total weight";
            } else {
                EXPECT_TRUE(SameField(sum, summed, field)) << field.name << " stays a weighted sum";
            }
        }
    }
}

TEST(FinishMotionOutput, NoWeightAtAllLeavesTheWeightsUndividedAndTheRotationsAtTheIdentity)
{
    MotionOutput sum = ZeroedSum();
    sum.GravityWeight = 0.3f;
    sum.RootMotionXZWeight = 0.6f;
    FinishMotionOutput(sum, true, true, FullMask(), 0.0f);
    EXPECT_EQ(sum.GravityWeight, 0.3f);
    EXPECT_EQ(sum.RootMotionXZWeight, 0.6f);
    for (MotionXformField field : kMotionXformFields)
        ExpectNearQuat((sum.*field).q, float4(0.0f, 0.0f, 0.0f, 1.0f), "identity");
}

TEST(FinishMotionOutput, FullWeightOnlyNormalises)
{
    MotionOutput sum = ZeroedSum();
    const MotionOutput a = DistinctMotionOutput(0.2f), b = DistinctMotionOutput(0.6f);
    AccumulateMotionOutput(sum, a, 0.75f, true, false, {});
    AccumulateMotionOutput(sum, b, 0.75f, true, false, {});
    const float4 summed = sum.MotionX.q;
    FinishMotionOutput(sum, true, false, {}, 1.5f);
    ExpectNearQuat(sum.MotionX.q, Normalized({summed.x(), summed.y(), summed.z(), summed.w()}), "MotionX");
    EXPECT_FLOAT_EQ(sum.GravityWeight, (0.75f * a.GravityWeight + 0.75f * b.GravityWeight) / 1.5f);
}

TEST(LerpMotionOutput, AtOneOrMoreCopiesTheSelectedFieldsExactly)
{
    for (float weight : {1.0f, 1.5f}) {
        SCOPED_TRACE(weight);
        ExpectCopiesSelectedFields(
            [weight](MotionOutput& destination, const MotionOutput& source, const SelectionCase& c) {
                LerpMotionOutput(destination, source, weight, c.hasRootMotion, c.isHuman, c.mask);
            });
    }
}

TEST(LerpMotionOutput, AtZeroLeavesTheDestinationButTakesTheFasterFootSpeeds)
{
    MotionOutput source = DistinctMotionOutput(0.2f);
    source.LeftFootSpeedT = 100.0f; // faster than the destination's; the other speeds are slower
    const MotionOutput before = DistinctMotionOutput(0.7f);
    for (const SelectionCase& c : SelectionCases()) {
        SCOPED_TRACE(c.name);
        MotionOutput destination = before;
        LerpMotionOutput(destination, source, 0.0f, c.hasRootMotion, c.isHuman, c.mask);
        for (const MotionField& field : AllMotionFields()) {
            if (field.name == "LeftFootSpeedT" && IsSelected(field, c)) {
                EXPECT_EQ(destination.LeftFootSpeedT, 100.0f);
            } else if (field.kind == FieldKind::Rotation && IsSelected(field, c)) {
                EXPECT_TRUE(NearField(destination, before, field, kRotationTolerance)) << field.name;
            } else {
                EXPECT_TRUE(SameField(destination, before, field)) << field.name;
            }
        }
    }
}

// Between the ends the selected fields move and nothing else does: with the root bit clear the humanoid root and
// target keep the destination's values.
TEST(LerpMotionOutput, PartWayMovesOnlyTheSelectedFields)
{
    const MotionOutput source = DistinctMotionOutput(0.2f);
    const MotionOutput before = DistinctMotionOutput(0.7f);
    for (const SelectionCase& c : SelectionCases()) {
        SCOPED_TRACE(c.name);
        MotionOutput destination = before;
        LerpMotionOutput(destination, source, 0.5f, c.hasRootMotion, c.isHuman, c.mask);
        for (const MotionField& field : AllMotionFields()) {
            if (!IsSelected(field, c)) {
                EXPECT_TRUE(SameField(destination, before, field)) << field.name << " kept";
                continue;
            }
            const std::array<float, 4> a = FieldLanes(before, field), b = FieldLanes(source, field);
            const std::array<float, 4> out = FieldLanes(destination, field);
            if (field.kind == FieldKind::FootSpeed) {
                EXPECT_EQ(out[0], std::max(a[0], b[0])) << field.name;
            } else if (field.kind == FieldKind::Rotation) {
                const float4 expected = Normalized({a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]});
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_NEAR(out[lane], expected[lane], kRotationTolerance) << field.name << " lane " << lane;
            } else {
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_FLOAT_EQ(out[lane], 0.5f * (a[lane] + b[lane])) << field.name << " lane " << lane;
            }
        }
    }
}

TEST(LerpMotionOutput, RotationsBlendTheShorterWay)
{
    const MotionOutput source = DistinctMotionOutput(0.2f);
    MotionOutput destination = DistinctMotionOutput(0.2f);
    destination.MotionX.q = -destination.MotionX.q;
    LerpMotionOutput(destination, source, 0.5f, true, false, {});
    // The same rotation on both sides: the result is that rotation (on the destination's side), not a zero blend.
    ExpectNearQuat(destination.MotionX.q, -source.MotionX.q, "MotionX");
}

} // namespace
} // namespace motionblendingtests
