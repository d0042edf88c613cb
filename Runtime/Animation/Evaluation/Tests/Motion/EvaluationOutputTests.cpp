#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/MotionOutputFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace evaluationoutputtests {
namespace {

using namespace animation;
using namespace motionfixtures;

constexpr uint32_t kValueCount = 3;

bool Aligned16(const void* address)
{
    return reinterpret_cast<uintptr_t>(address) % 16 == 0;
}

// The state of a new record: transforms identity, everything else 0.
std::array<float, 4> NewStateLanes(const MotionField& field)
{
    switch (field.kind) {
    case FieldKind::Rotation:
        return {0.0f, 0.0f, 0.0f, 1.0f};
    case FieldKind::Scale:
        return {1.0f, 1.0f, 1.0f, 1.0f};
    default:
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

void ExpectNeutralPose(const human::HumanPose& pose)
{
    EXPECT_TRUE(Aligned16(&pose));
    EXPECT_EQ(pose.m_RootX.q.w(), 1.0f);
    EXPECT_EQ(pose.m_RootX.t.x(), 0.0f);
    EXPECT_EQ(pose.m_GoalArray[1].m_X.q.w(), 1.0f);
    EXPECT_EQ(pose.m_DoFArray[0], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, 0.0f);
}

struct FlagCase
{
    bool hasRootMotion;
    bool isHuman;
    bool noBasePose;
    bool motion;
    bool pose;
    bool basePose;
};

const FlagCase kFlagCases[] = {
    {false, false, false, false, false, false}, {true, false, false, true, false, false},
    {false, true, false, true, true, true},     {false, true, true, true, true, false},
    {true, true, false, true, true, true},      {true, false, true, true, false, false},
};

std::string Describe(const FlagCase& c)
{
    return std::string("root motion ") + (c.hasRootMotion ? "on" : "off") + ", human " + (c.isHuman ? "yes" : "no") +
           ", noBasePose " + (c.noBasePose ? "yes" : "no");
}

class EvaluationOutputTest : public ::testing::Test
{
protected:
    EvaluationOutputTest() { constant = CreateValueArrayConstant(kFloatValue, kValueCount, constantAllocator); }

    CountingBlobAllocator constantAllocator;
    ValueArrayConstant* constant = nullptr;
};

TEST_F(EvaluationOutputTest, CreateMakesThePartsTheFlagsAskForInTheirNewStateAndDestroyGivesEveryBlockBack)
{
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(Describe(c));
        CountingBlobAllocator allocator;
        EvaluationOutput* output =
            CreateEvaluationOutput(*constant, c.hasRootMotion, c.isHuman, c.noBasePose, allocator);
        ASSERT_NE(output, nullptr);
        ASSERT_NE(output->m_Values, nullptr);
        ASSERT_NE(output->m_ValuesMask, nullptr);
        EXPECT_EQ(output->m_Values->m_FloatCount, kValueCount);
        EXPECT_EQ(output->m_ValuesMask->m_FloatCount, kValueCount);
        EXPECT_EQ(output->m_MotionOutput != nullptr, c.motion);
        EXPECT_EQ(output->m_HumanPose != nullptr, c.pose);
        EXPECT_EQ(output->m_HumanPoseBase != nullptr, c.basePose);
        if (output->m_MotionOutput) {
            EXPECT_TRUE(Aligned16(output->m_MotionOutput));
            for (const MotionField& field : AllMotionFields())
                EXPECT_EQ(FieldLanes(*output->m_MotionOutput, field), NewStateLanes(field)) << field.name;
        }
        if (output->m_HumanPose)
            ExpectNeutralPose(*output->m_HumanPose);
        if (output->m_HumanPoseBase)
            ExpectNeutralPose(*output->m_HumanPoseBase);
        DestroyEvaluationOutput(output, allocator);
        EXPECT_EQ(allocator.LiveBlocks(), 0u);
    }
    CountingBlobAllocator allocator;
    DestroyEvaluationOutput(nullptr, allocator);
    EXPECT_EQ(allocator.requests, 0u);
}

TEST_F(EvaluationOutputTest, CreateRefusedAtAnyAllocationGivesNullAndKeepsNothing)
{
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(Describe(c));
        CountingBlobAllocator counter;
        DestroyEvaluationOutput(CreateEvaluationOutput(*constant, c.hasRootMotion, c.isHuman, c.noBasePose, counter),
                                counter);
        const size_t needed = counter.requests;
        ASSERT_GE(needed, 5u); // record, values and mask with their float parts
        for (size_t allowance = 0; allowance < needed; ++allowance) {
            CountingBlobAllocator allocator(allowance);
            EXPECT_EQ(CreateEvaluationOutput(*constant, c.hasRootMotion, c.isHuman, c.noBasePose, allocator), nullptr)
                << "allowance " << allowance;
            EXPECT_EQ(allocator.LiveBlocks(), 0u) << "allowance " << allowance;
        }
    }
}

// Source and destination outputs made with the same flags, every source part distinct from the destination's.
struct OutputPair
{
    OutputPair(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman, bool srcBasePose, bool dstBasePose)
    {
        src = CreateEvaluationOutput(constant, hasRootMotion, isHuman, !srcBasePose, allocator);
        dst = CreateEvaluationOutput(constant, hasRootMotion, isHuman, !dstBasePose, allocator);
        for (uint32_t index = 0; index < kValueCount; ++index) {
            src->m_Values->m_FloatValues[index] = 1.5f + float(index);
            dst->m_Values->m_FloatValues[index] = -7.0f;
            src->m_ValuesMask->m_FloatValues[index] = index != 1;
            dst->m_ValuesMask->m_FloatValues[index] = index == 1;
        }
        if (src->m_MotionOutput) {
            *src->m_MotionOutput = DistinctMotionOutput(0.2f);
            *dst->m_MotionOutput = DistinctMotionOutput(0.7f);
        }
        for (human::HumanPose* pose : {src->m_HumanPose, src->m_HumanPoseBase})
            if (pose) {
                pose->m_RootX.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
                pose->m_DoFArray[0] = 0.25f;
                pose->m_DoFArray[1] = 0.5f;
            }
        for (human::HumanPose* pose : {dst->m_HumanPose, dst->m_HumanPoseBase})
            if (pose) {
                pose->m_RootX.t = float4(-4.0f, 0.0f, 0.0f, 0.0f);
                pose->m_DoFArray[0] = 0.75f;
                pose->m_DoFArray[1] = -0.5f;
            }
    }
    ~OutputPair()
    {
        DestroyEvaluationOutput(src, allocator);
        DestroyEvaluationOutput(dst, allocator);
    }

    void ExpectValuesAndMaskCopied() const
    {
        for (uint32_t index = 0; index < kValueCount; ++index) {
            EXPECT_EQ(dst->m_Values->m_FloatValues[index], src->m_Values->m_FloatValues[index]) << index;
            EXPECT_EQ(dst->m_ValuesMask->m_FloatValues[index], src->m_ValuesMask->m_FloatValues[index]) << index;
        }
    }

    CountingBlobAllocator allocator;
    EvaluationOutput* src = nullptr;
    EvaluationOutput* dst = nullptr;
};

TEST_F(EvaluationOutputTest, CopyOfGenericOutputsWithoutRootMotionCopiesValuesAndMaskOnly)
{
    OutputPair pair(*constant, false, false, false, false);
    ASSERT_EQ(pair.dst->m_MotionOutput, nullptr);
    CopyEvaluationOutput(*pair.src, *pair.dst, false, false, FullMask());
    pair.ExpectValuesAndMaskCopied();
    EXPECT_EQ(pair.dst->m_MotionOutput, nullptr);
    EXPECT_EQ(pair.dst->m_HumanPose, nullptr);
}

TEST_F(EvaluationOutputTest, CopyOfHumanOutputsCopiesTheMotionAndBothPosesThroughTheMask)
{
    OutputPair pair(*constant, false, true, true, true);
    const MotionOutput dstBefore = *pair.dst->m_MotionOutput;
    const human::HumanPoseMask mask = MaskWithBits({human::kMaskRootBit, human::MaskMuscleBit(0)});
    CopyEvaluationOutput(*pair.src, *pair.dst, false, true, mask);
    pair.ExpectValuesAndMaskCopied();
    const MotionOutput& motion = *pair.dst->m_MotionOutput;
    EXPECT_EQ(motion.TargetX.t.x(), pair.src->m_MotionOutput->TargetX.t.x()); // root bit
    EXPECT_EQ(motion.MotionX.t.x(), dstBefore.MotionX.t.x());                 // no root motion
    EXPECT_EQ(motion.DeltaTime, dstBefore.DeltaTime);                         // never copied
    for (const human::HumanPose* pose : {pair.dst->m_HumanPose, pair.dst->m_HumanPoseBase}) {
        EXPECT_EQ(pose->m_RootX.t.x(), 1.0f);
        EXPECT_EQ(pose->m_DoFArray[0], 0.25f);
        EXPECT_EQ(pose->m_DoFArray[1], 0.0f) << "a muscle outside the mask is reset";
    }
}

// An output made without a base pose has none to give: the destination keeps its own instead of reading a null
// record.
TEST_F(EvaluationOutputTest, CopyFromAnOutputWithoutBasePoseLeavesTheDestinationsBasePose)
{
    OutputPair pair(*constant, false, true, false, true);
    ASSERT_EQ(pair.src->m_HumanPoseBase, nullptr);
    CopyEvaluationOutput(*pair.src, *pair.dst, false, true, FullMask());
    EXPECT_EQ(pair.dst->m_HumanPose->m_DoFArray[0], 0.25f);
    EXPECT_EQ(pair.dst->m_HumanPoseBase->m_DoFArray[0], 0.75f);
    EXPECT_EQ(pair.dst->m_HumanPoseBase->m_RootX.t.x(), -4.0f);
}

TEST(MotionOutputCopy, CopiesExactlyTheFieldsTheFlagsAndMaskSelect)
{
    ExpectCopiesSelectedFields([](MotionOutput& dst, const MotionOutput& src, const SelectionCase& c) {
        MotionOutputCopy(dst, src, c.hasRootMotion, c.isHuman, c.mask);
    });
}

TEST(MotionOutputClear, ResetsEverythingButPrevMotionXAndTheFootSpeeds)
{
    const MotionOutput before = DistinctMotionOutput(0.4f);
    MotionOutput motion = before;
    MotionOutputClear(motion);
    for (const MotionField& field : AllMotionFields()) {
        const bool kept = field.name.rfind("PrevMotionX", 0) == 0 || field.kind == FieldKind::FootSpeed;
        if (kept) {
            EXPECT_TRUE(SameField(motion, before, field)) << field.name;
        } else {
            EXPECT_EQ(FieldLanes(motion, field), NewStateLanes(field)) << field.name;
        }
    }
}

TEST(MotionOutputZero, StartsAnAccumulationWithZeroRotationsAndKeepsDeltaTimeAndPrevMotionX)
{
    const MotionOutput before = DistinctMotionOutput(0.4f);
    MotionOutput motion = before;
    MotionOutputZero(motion);
    for (const MotionField& field : AllMotionFields()) {
        if (field.name == "DeltaTime" || field.name.rfind("PrevMotionX", 0) == 0) {
            EXPECT_TRUE(SameField(motion, before, field)) << field.name;
        } else if (field.kind == FieldKind::Scale) {
            EXPECT_EQ(FieldLanes(motion, field), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f})) << field.name;
        } else {
            EXPECT_EQ(FieldLanes(motion, field), (std::array<float, 4>{})) << field.name << " (rotations too)";
        }
    }
}

} // namespace
} // namespace evaluationoutputtests
