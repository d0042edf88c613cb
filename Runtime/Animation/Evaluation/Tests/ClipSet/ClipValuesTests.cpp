#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace animation;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;
using math::float4;

namespace {

constexpr float kEulerDegree = 0.017453292f;

// A value constant with count slots of each kind (bools one), each at the next index of its part.
ValueArrayConstant* MakeSlotLayout(BlobAllocator& allocator, const ValueSlotCounts& counts)
{
    const std::pair<uint32_t, uint32_t> parts[] = {
        {kFloatValue, counts.floats},         {kIntValue, counts.objects},  {kPositionValue, counts.positions},
        {kQuaternionValue, counts.rotations}, {kScaleValue, counts.scales}, {kBoolValue, 1}};
    uint32_t total = 0;
    for (const auto& part : parts)
        total += part.second;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatValue, total, allocator);
    uint32_t position = 0;
    for (const auto& [type, count] : parts)
        for (uint32_t index = 0; index < count; ++index) {
            constant->m_ValueArray[position].m_Type = type;
            constant->m_ValueArray[position++].m_Index = index;
        }
    return constant;
}

// Two slots of each kind, maps of one clip entry over them (all unbound to start with), default values that tell
// the slots apart and an object table of three instance IDs.
class ClipValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constant = MakeSlotLayout(allocator, counts);
        ASSERT_TRUE(CreateClipSetMaps(entry, counts, allocator));
        defaults = CreateValueArray(*constant, allocator);
        out = CreateValueArray(*constant, allocator);
        mask = CreateValueArrayMask(*constant, allocator);
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const float base = 10.0f * float(slot + 1);
            defaults->m_PositionValues[slot] = float4(base, base + 1, base + 2, 0.0f);
            defaults->m_QuaternionValues[slot] = float4(0.0f, 0.0f, slot ? 1.0f : 0.0f, slot ? 0.0f : 1.0f);
            defaults->m_ScaleValues[slot] = float4(base, base, base, 1.0f);
            defaults->m_FloatValues[slot] = -base;
            defaults->m_IntValues[slot] = -int32_t(slot + 1);
        }
        objects = {100, 200, 300};
        entry.m_Clip.pptrCurveMapping = objects.data();
        entry.m_Clip.pptrCurveMappingCount = uint32_t(objects.size());
    }

    void FromClip(const std::vector<float>& samples, bool defaultMaskValue = false, uint32_t entryCount = 3,
                  uint32_t stride = sizeof(int32_t))
    {
        ValuesFromClip(*defaults, samples.data(), uint32_t(samples.size()), entry, stride, entryCount, *out, *mask,
                       defaultMaskValue);
    }

    void TearDown() override
    {
        allocator.Deallocate(entry.m_MapBlock);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(out, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
        EXPECT_EQ(0u, allocator.LiveBlocks());
    }

    CountingBlobAllocator allocator;
    ValueSlotCounts counts{2, 2, 2, 2, 2};
    ValueArrayConstant* constant = nullptr;
    AnimationClipSetEntry entry;
    ValueArray* defaults = nullptr;
    ValueArray* out = nullptr;
    ValueArrayMask* mask = nullptr;
    std::vector<int32_t> objects;
};

TEST_F(ClipValuesTest, SlotsTakeTheirCurvesWithTheFourthLaneOfTheirKind)
{
    entry.m_PositionMap[1] = 0;
    entry.m_ScaleMap[0] = 3;
    entry.m_FloatMap[1] = 6;
    entry.m_RotationMap[0] = 7;
    const std::vector<float> samples = {1, 2, 3, 4, 5, 6, 7, 0.5f, -0.5f, 0.25f, 2.0f};
    defaults->m_BoolValues[0] = true;
    FromClip(samples);

    ExpectNear4(out->m_PositionValues[1], float4(1, 2, 3, 0), 0.0f);
    ExpectNear4(out->m_ScaleValues[0], float4(4, 5, 6, 1), 0.0f);
    EXPECT_EQ(out->m_FloatValues[1], 7.0f);
    // Rotations are taken as sampled, not normalised.
    ExpectNear4(out->m_QuaternionValues[0], float4(0.5f, -0.5f, 0.25f, 2.0f), 0.0f);
    EXPECT_TRUE(mask->m_PositionValues[1] && mask->m_ScaleValues[0] && mask->m_FloatValues[1] &&
                mask->m_QuaternionValues[0]);
    EXPECT_FALSE(out->m_BoolValues[0]);
}

// Slots the clip does not animate, or whose curves lie past the samples, copy the default and take the given
// mask flag.
TEST_F(ClipValuesTest, SlotsWithoutFittingCurvesTakeTheDefaultAndTheDefaultMaskValue)
{
    const std::vector<float> samples(8, 9.0f);
    entry.m_PositionMap[0] = 6; // needs curves 6-8
    entry.m_RotationMap[0] = 5; // needs 5-8
    entry.m_EulerMap[1] = 6;    // needs 6-8
    entry.m_ScaleMap[0] = -2;   // damaged
    entry.m_FloatMap[0] = 8;    // just past the samples
    entry.m_ObjectMap[0] = 8;
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        FromClip(samples, flag);
        for (uint32_t slot = 0; slot < 2; ++slot) {
            ExpectNear4(out->m_PositionValues[slot], defaults->m_PositionValues[slot], 0.0f);
            ExpectNear4(out->m_QuaternionValues[slot], defaults->m_QuaternionValues[slot], 0.0f);
            ExpectNear4(out->m_ScaleValues[slot], defaults->m_ScaleValues[slot], 0.0f);
            EXPECT_EQ(out->m_FloatValues[slot], defaults->m_FloatValues[slot]);
            EXPECT_EQ(out->m_IntValues[slot], defaults->m_IntValues[slot]);
            EXPECT_EQ(mask->m_PositionValues[slot], flag);
            EXPECT_EQ(mask->m_QuaternionValues[slot], flag);
            EXPECT_EQ(mask->m_ScaleValues[slot], flag);
            EXPECT_EQ(mask->m_FloatValues[slot], flag);
            EXPECT_EQ(mask->m_IntValues[slot], flag);
        }
    }
}

TEST_F(ClipValuesTest, EulerCurvesGiveTheQuaternionInTheSlotsOrderUnlessARotationCurveIsThere)
{
    // Slot 0 has only Euler curves; slot 1 has both, and its rotation curves win.
    const std::vector<float> samples = {90, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f};
    entry.m_EulerMap[0] = 0;
    entry.m_EulerMap[1] = 0;
    entry.m_RotationMap[1] = 3;
    FromClip(samples);
    ExpectSameRotation(out->m_QuaternionValues[0], float4checks::AxisAngle(1, 0, 0, float4checks::kTestPi / 2), 1e-4f);
    ExpectNear4(out->m_QuaternionValues[1], float4(0, 0, 0, 1), 0.0f);
    EXPECT_TRUE(mask->m_QuaternionValues[0] && mask->m_QuaternionValues[1]);

    // Two axes: the slot's order decides how they compose.
    const std::vector<float> twoAxes = {90, 30, 0};
    for (const RotationOrder order : {kOrderXYZ, kOrderZXY, kOrderYXZ}) {
        SCOPED_TRACE(order);
        entry.m_EulerOrderMap[0] = int16_t(order);
        FromClip(twoAxes);
        ExpectNear4(out->m_QuaternionValues[0], math::QuatFromEuler(float4(90, 30, 0, 0) * kEulerDegree, order), 1e-6f);
    }
    entry.m_EulerOrderMap[0] = kOrderXYZ;
    FromClip(twoAxes);
    const float4 xyz = out->m_QuaternionValues[0];
    entry.m_EulerOrderMap[0] = kOrderZYX;
    FromClip(twoAxes);
    EXPECT_GT(std::fabs(math::dot(xyz, out->m_QuaternionValues[0]).x()), 0.0f);
    EXPECT_LT(std::fabs(math::dot(xyz, out->m_QuaternionValues[0]).x()), 0.999f);
}

// An integer sample picks the object table entry it names after truncation toward zero; a sample naming no entry
// leaves the default.
TEST_F(ClipValuesTest, IntegerSamplesSelectObjectTableEntries)
{
    constexpr int32_t kDefault = -1; // slot 0's default
    struct Case
    {
        float sample;
        int32_t expected;
        uint32_t entryCount = 3;
        uint32_t stride = sizeof(int32_t);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 100},
        {2.9f, 300},
        {-0.5f, 100},
        {1.0f, 200},
        {-1.0f, kDefault},
        {3.0f, kDefault},
        {7.0f, kDefault},
        {nan, kDefault},
        {std::numeric_limits<float>::infinity(), kDefault},
        {-std::numeric_limits<float>::infinity(), kDefault},
        {3e9f, kDefault},
        {5.0f, kDefault, 10},                     // the caller claims more entries than the clip's table holds
        {1.0f, 300, 2, 2 * sizeof(int32_t)},      // wider entries: the first word of each
        {2.0f, kDefault, 3, 2 * sizeof(int32_t)}, // entry 2 would start past the table
    };
    entry.m_ObjectMap[0] = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.sample << " of " << test.entryCount << " stride " << test.stride);
        FromClip({test.sample}, false, test.entryCount, test.stride);
        EXPECT_EQ(out->m_IntValues[0], test.expected);
        EXPECT_EQ(mask->m_IntValues[0], test.expected != kDefault);
    }
}

TEST_F(ClipValuesTest, AnEntryWithoutMapsOrSamplesGivesTheDefaults)
{
    entry.m_FloatMap[0] = 0;
    const std::vector<float> none;
    FromClip(none, true);
    EXPECT_EQ(out->m_FloatValues[0], defaults->m_FloatValues[0]);
    EXPECT_TRUE(mask->m_FloatValues[0]);

    AnimationClipSetEntry bare;
    const float sample = 1.0f;
    ValuesFromClip(*defaults, &sample, 1, bare, sizeof(int32_t), 0, *out, *mask, false);
    EXPECT_EQ(out->m_FloatValues[0], defaults->m_FloatValues[0]);
    EXPECT_FALSE(mask->m_FloatValues[0]);
}

// A muscle clip whose stored start/stop values are those of the given curves, with or without a reference pose.
class ClipStartStopTest : public ClipValuesTest
{
protected:
    void SetUp() override
    {
        ClipValuesTest::SetUp();
        muscle = NewBlobElements<ClipMuscleConstant>(allocator, 1);
        stop = CreateValueArray(*constant, allocator);
        reference = CreateValueArray(*constant, allocator);
        FillValueArrayMask(*mask, true);
    }
    void TearDown() override
    {
        allocator.Deallocate(muscle->m_ValueArrayDelta.Get());
        allocator.Deallocate(muscle->m_ValueArrayReferencePose.Get());
        allocator.Deallocate(muscle);
        DestroyValueArray(reference, allocator);
        DestroyValueArray(stop, allocator);
        ClipValuesTest::TearDown();
    }

    // Curve c starts at starts[c] and stops at starts[c] + 100; the reference pose (when given) is starts[c] - 100.
    void StoreCurves(const std::vector<float>& starts, bool withReference)
    {
        allocator.Deallocate(muscle->m_ValueArrayDelta.Get());
        allocator.Deallocate(muscle->m_ValueArrayReferencePose.Get());
        muscle->m_ValueArrayReferencePose.Reset();
        muscle->m_ValueArrayReferencePoseCount = 0;
        ValueDelta* deltas = NewBlobElements<ValueDelta>(allocator, starts.size());
        float* pose = withReference ? NewBlobElements<float>(allocator, starts.size()) : nullptr;
        for (size_t curve = 0; curve < starts.size(); ++curve) {
            deltas[curve] = {starts[curve], starts[curve] + 100};
            if (pose)
                pose[curve] = starts[curve] - 100;
        }
        muscle->m_ValueArrayDelta.Set(deltas);
        muscle->m_ValueArrayDeltaCount = uint32_t(starts.size());
        if (pose) {
            muscle->m_ValueArrayReferencePose.Set(pose);
            muscle->m_ValueArrayReferencePoseCount = uint32_t(starts.size());
        }
    }

    void Run() { ClipStartStopValues(*muscle, entry, *mask, *out, *stop, *reference); }

    ClipMuscleConstant* muscle = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;
};

TEST_F(ClipStartStopTest, StartStopAndReferenceValuesOfEachKind)
{
    for (const bool withReference : {true, false}) {
        SCOPED_TRACE(withReference);
        StoreCurves({1, 2, 3, 4, 5, 6, 7, 0.5f, 0.5f, 0.5f, 0.5f}, withReference);
        entry.m_PositionMap[0] = 0;
        entry.m_ScaleMap[1] = 3;
        entry.m_FloatMap[0] = 6;
        entry.m_RotationMap[1] = 7;
        Run();
        const float shift = withReference ? -100.0f : 0.0f; // no reference pose: the start values
        ExpectNear4(out->m_PositionValues[0], float4(1, 2, 3, 0), 0.0f);
        ExpectNear4(stop->m_PositionValues[0], float4(101, 102, 103, 0), 0.0f);
        ExpectNear4(reference->m_PositionValues[0], float4(1 + shift, 2 + shift, 3 + shift, 0), 0.0f);
        ExpectNear4(out->m_ScaleValues[1], float4(4, 5, 6, 1), 0.0f);
        ExpectNear4(stop->m_ScaleValues[1], float4(104, 105, 106, 1), 0.0f);
        ExpectNear4(reference->m_ScaleValues[1], float4(4 + shift, 5 + shift, 6 + shift, 1), 0.0f);
        EXPECT_EQ(out->m_FloatValues[0], 7.0f);
        EXPECT_EQ(stop->m_FloatValues[0], 107.0f);
        EXPECT_EQ(reference->m_FloatValues[0], 7.0f + shift);
        ExpectNear4(out->m_QuaternionValues[1], float4(0.5f), 0.0f);
        ExpectNear4(stop->m_QuaternionValues[1], float4(100.5f), 0.0f);
        ExpectNear4(reference->m_QuaternionValues[1], float4(0.5f + shift), 0.0f);
    }
}

// Euler-only rotations are converted like sampled Euler curves, and only their three curves are read (the clip
// here has no fourth).
TEST_F(ClipStartStopTest, EulerOnlyRotationsAreConvertedFromTheirThreeCurves)
{
    StoreCurves({5, 90, 0, 0}, true);
    entry.m_EulerMap[0] = 1;
    entry.m_EulerOrderMap[0] = kOrderZXY;
    Run();
    const auto quaternion = [](float x, float y, float z) {
        return math::QuatFromEuler(float4(x, y, z, 0) * kEulerDegree, kOrderZXY);
    };
    ExpectSameRotation(out->m_QuaternionValues[0], float4checks::AxisAngle(1, 0, 0, float4checks::kTestPi / 2), 1e-4f);
    ExpectNear4(stop->m_QuaternionValues[0], quaternion(190, 100, 100), 1e-6f);
    ExpectNear4(reference->m_QuaternionValues[0], quaternion(-10, -100, -100), 1e-6f);
}

// Masked-out slots, slots the clip does not animate and slots whose curves the clip lacks keep their values.
TEST_F(ClipStartStopTest, OtherSlotsKeepTheirValues)
{
    StoreCurves({1, 2, 3, 4}, false);
    entry.m_PositionMap[0] = 0;
    mask->m_PositionValues[0] = false;
    entry.m_PositionMap[1] = 2; // needs curve 4
    entry.m_RotationMap[0] = 1; // needs curve 4
    entry.m_EulerMap[1] = 2;    // needs curve 4
    entry.m_FloatMap[1] = 4;
    entry.m_ScaleMap[0] = -7;
    CopyValueArray(*defaults, *out);
    CopyValueArray(*defaults, *stop);
    CopyValueArray(*defaults, *reference);
    Run();
    for (const ValueArray* values : {out, stop, reference})
        for (uint32_t slot = 0; slot < 2; ++slot) {
            ExpectNear4(values->m_PositionValues[slot], defaults->m_PositionValues[slot], 0.0f);
            ExpectNear4(values->m_QuaternionValues[slot], defaults->m_QuaternionValues[slot], 0.0f);
            ExpectNear4(values->m_ScaleValues[slot], defaults->m_ScaleValues[slot], 0.0f);
            EXPECT_EQ(values->m_FloatValues[slot], defaults->m_FloatValues[slot]);
        }
}

// A reference pose shorter than the curves serves the slots it holds; the others fall back to the start values.
TEST_F(ClipStartStopTest, AShortReferencePoseFallsBackToTheStartValues)
{
    StoreCurves({1, 2, 3, 4}, true);
    muscle->m_ValueArrayReferencePoseCount = 2;
    entry.m_FloatMap[0] = 1;
    entry.m_FloatMap[1] = 3;
    Run();
    EXPECT_EQ(reference->m_FloatValues[0], -98.0f);
    EXPECT_EQ(reference->m_FloatValues[1], 4.0f);
}

// Skeleton 0 <- 1 <- 2 <- 3 and a branch 4 under 1, mapped to avatar nodes 4, 3, 2, 1 and 0; avatar node slots
// bind some components of each.
class PoseValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constant = MakeSlotLayout(allocator, ValueSlotCounts{0, 0, 4, 4, 4});
        values = CreateValueArray(*constant, allocator);
        skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2, 1}, 0);
        pose = NewSkeletonPose(*skeleton, allocator);
        reference = NewSkeletonPose(*skeleton, allocator);
        result = NewSkeletonPose(*skeleton, allocator);
        for (uint32_t node = 0; node < 5; ++node) {
            const float n = float(node);
            pose->m_X[node] = {float4(n, n + 1, n + 2, 0), math::normalize(float4(n, 1, 0, 1)), float4(n + 1, 1, 1, 1)};
            reference->m_X[node] = {float4(-n, 0, 0, 0), float4(0, 0, 0, 1), float4(2, 2, 2, 1)};
        }
        // Avatar node 4 (skeleton root) binds everything; 3 position and rotation; 2 only scale; 1 nothing; 0 all.
        slots = {{3, 3, 3}, {-1, -1, -1}, {-1, -1, 2}, {1, 1, -1}, {0, 0, 0}};
    }
    void TearDown() override
    {
        FreeSkeletonPose(result, allocator);
        FreeSkeletonPose(reference, allocator);
        FreeSkeletonPose(pose, allocator);
        FreeSkeleton(skeleton, allocator);
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(constant, allocator);
        EXPECT_EQ(0u, allocator.LiveBlocks());
    }

    void ExpectSameX(const xform& actual, const xform& expected)
    {
        ExpectNear4(actual.t, expected.t, 0.0f);
        ExpectNear4(actual.q, expected.q, 0.0f);
        ExpectNear4(actual.s, expected.s, 0.0f);
    }

    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = nullptr;
    ValueArray* values = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    SkeletonPose* reference = nullptr; // indexed by avatar node
    SkeletonPose* result = nullptr;
    std::vector<ValueNodeSlots> slots;
    std::vector<int32_t> avatarNodes = {4, 3, 2, 1, 0};
};

TEST_F(PoseValuesTest, ValuesFromPoseWritesEachBoundComponent)
{
    const float4 untouched(-9.0f);
    for (uint32_t slot = 0; slot < 4; ++slot)
        values->m_PositionValues[slot] = values->m_QuaternionValues[slot] = values->m_ScaleValues[slot] = untouched;
    ValuesFromPose(4, *pose, slots.data(), *values); // node 4 is past the count
    ExpectNear4(values->m_PositionValues[3], pose->m_X[0].t, 0.0f);
    ExpectNear4(values->m_QuaternionValues[3], pose->m_X[0].q, 0.0f);
    ExpectNear4(values->m_ScaleValues[3], pose->m_X[0].s, 0.0f);
    ExpectNear4(values->m_ScaleValues[2], pose->m_X[2].s, 0.0f);
    ExpectNear4(values->m_PositionValues[1], pose->m_X[3].t, 0.0f);
    ExpectNear4(values->m_QuaternionValues[1], pose->m_X[3].q, 0.0f);
    for (const float4& value : {values->m_PositionValues[0], values->m_PositionValues[2], values->m_ScaleValues[1],
                                values->m_ScaleValues[0], values->m_QuaternionValues[0]})
        ExpectNear4(value, untouched, 0.0f);
}

// Values from the chain 3 -> root, then back into another pose: bound components make the round trip, the others
// come from the reference pose of the avatar node.
TEST_F(PoseValuesTest, ChainValuesMakeARoundTrip)
{
    ValuesFromPoseAlongChain(*skeleton, *pose, slots.data(), 5, avatarNodes.data(), *values, 3, -1);
    PoseFromValuesAlongChain(*skeleton, *reference, *values, slots.data(), 5, avatarNodes.data(), *result, 3, -1);
    ExpectSameX(result->m_X[0], pose->m_X[0]);                                          // avatar node 4: all bound
    ExpectSameX(result->m_X[1], {pose->m_X[1].t, pose->m_X[1].q, reference->m_X[3].s}); // avatar node 3
    ExpectSameX(result->m_X[2], {reference->m_X[2].t, reference->m_X[2].q, pose->m_X[2].s});
    ExpectSameX(result->m_X[3], reference->m_X[1]); // avatar node 1: nothing bound
    ExpectSameX(result->m_X[4], xform());           // off the chain
}

TEST_F(PoseValuesTest, ChainsEndBelowTheStopNode)
{
    struct Case
    {
        int32_t node;
        int32_t stop;
        std::vector<bool> changed;
    };
    const Case cases[] = {
        {3, 3, {false, false, false, false, false}}, {-1, 0, {false, false, false, false, false}},
        {3, 1, {false, false, true, true, false}},   {4, -1, {true, true, false, false, true}},
        {4, 2, {true, true, false, false, true}}, // a stop off the chain: up to the root
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.node << " stop " << test.stop);
        for (uint32_t node = 0; node < 5; ++node)
            result->m_X[node] = pose->m_X[node];
        PoseFromValuesAlongChain(*skeleton, *reference, *values, slots.data(), 5, avatarNodes.data(), *result,
                                 test.node, test.stop);
        for (uint32_t node = 0; node < 5; ++node)
            EXPECT_EQ(std::memcmp(&result->m_X[node], &pose->m_X[node], sizeof(xform)) != 0, test.changed[node])
                << "node " << node;
    }
}

// Slots outside the value array, avatar nodes outside the slots or the reference pose and skeleton nodes outside
// the pose are all treated as unbound or skipped.
TEST_F(PoseValuesTest, OutOfRangeSlotsAndNodesAreSkipped)
{
    slots[4] = {4, 99, -5}; // avatar node of the skeleton root: every slot past the four of each kind
    slots[0] = slots[4];
    avatarNodes = {4, 7, -3, 5, 1};
    ValueArray* before = CreateValueArray(*constant, allocator);
    CopyValueArray(*values, *before);
    ValuesFromPoseAlongChain(*skeleton, *pose, slots.data(), 5, avatarNodes.data(), *values, 3, -1);
    pose->m_Count = 2;
    ValuesFromPose(5, *pose, slots.data(), *values); // node 1 binds nothing, nodes 2-4 lie past the pose
    pose->m_Count = 5;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        ExpectNear4(values->m_PositionValues[slot], before->m_PositionValues[slot], 0.0f);
        ExpectNear4(values->m_QuaternionValues[slot], before->m_QuaternionValues[slot], 0.0f);
        ExpectNear4(values->m_ScaleValues[slot], before->m_ScaleValues[slot], 0.0f);
    }

    // Avatar node 4 with no slots in range takes the reference pose; the others map nowhere and stay.
    PoseFromValuesAlongChain(*skeleton, *reference, *values, slots.data(), 5, avatarNodes.data(), *result, 3, -1);
    ExpectSameX(result->m_X[0], reference->m_X[4]);
    for (uint32_t node = 1; node < 4; ++node)
        ExpectSameX(result->m_X[node], xform());
    // Fewer avatar node slots than the map names, a short reference pose and nodes past the pose.
    avatarNodes = {4, 4, 4, 4, 4};
    PoseFromValuesAlongChain(*skeleton, *reference, *values, slots.data(), 4, avatarNodes.data(), *result, 3, -1);
    ExpectSameX(result->m_X[1], xform());
    reference->m_Count = 4;
    PoseFromValuesAlongChain(*skeleton, *reference, *values, slots.data(), 5, avatarNodes.data(), *result, 3, -1);
    ExpectSameX(result->m_X[1], xform());
    reference->m_Count = 5;
    result->m_Count = 2;
    PoseFromValuesAlongChain(*skeleton, *reference, *values, slots.data(), 5, avatarNodes.data(), *result, 3, -1);
    result->m_Count = 5;
    ExpectSameX(result->m_X[1], xform());
    ExpectSameX(result->m_X[2], xform());
    DestroyValueArray(before, allocator);
}

// Chains longer than the walk's batches are still visited root first, each node once.
TEST(ClipValuesChains, LongChainsAreWalkedRootFirst)
{
    for (const uint32_t length : {127u, 128u, 129u, 300u}) {
        SCOPED_TRACE(length);
        CountingBlobAllocator allocator;
        Skeleton* skeleton = NewSkeleton(length, 0, allocator);
        for (uint32_t node = 0; node < length; ++node)
            skeleton->m_Node[node].m_ParentId = int32_t(node) - 1;
        SkeletonPose* pose = NewSkeletonPose(*skeleton, allocator);
        for (uint32_t node = 0; node < length; ++node)
            pose->m_X[node].t = float4(float(node));
        ValueArrayConstant* constant = CreateValueArrayConstant(kPositionValue, 1, allocator);
        ValueArray* values = CreateValueArray(*constant, allocator);
        const ValueNodeSlots slot{0, -1, -1};
        const std::vector<int32_t> map(length, 0); // every node writes the one slot; the last written wins
        ValuesFromPoseAlongChain(*skeleton, *pose, &slot, 1, map.data(), *values, int32_t(length - 1), -1);
        EXPECT_EQ(values->m_PositionValues[0].x(), float(length - 1));
        ValuesFromPoseAlongChain(*skeleton, *pose, &slot, 1, map.data(), *values, int32_t(length - 1), 0);
        EXPECT_EQ(values->m_PositionValues[0].x(), float(length - 1));

        SkeletonPose* reference = NewSkeletonPose(*skeleton, allocator);
        values->m_PositionValues[0] = float4(7.0f);
        PoseFromValuesAlongChain(*skeleton, *reference, *values, &slot, 1, map.data(), *pose, int32_t(length - 1), 0);
        EXPECT_EQ(pose->m_X[0].t.x(), 0.0f);
        for (uint32_t node = 1; node < length; ++node)
            ASSERT_EQ(pose->m_X[node].t.x(), 7.0f) << node;
    }
}

// A damaged parent link that loops still ends the walk.
TEST(ClipValuesChains, LoopingParentsEndTheWalk)
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator, {1, 2, 0}, 0);
    SkeletonPose* pose = NewSkeletonPose(*skeleton, allocator);
    SkeletonPose* reference = NewSkeletonPose(*skeleton, allocator);
    reference->m_X[0].t = float4(3.0f);
    ValueArrayConstant* constant = CreateValueArrayConstant(kPositionValue, 1, allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    const ValueNodeSlots slot;
    const int32_t map[] = {0, 0, 0};
    PoseFromValuesAlongChain(*skeleton, *reference, *values, &slot, 1, map, *pose, 2, -1);
    for (uint32_t node = 0; node < 3; ++node)
        EXPECT_EQ(pose->m_X[node].t.x(), 3.0f);
    ValuesFromPoseAlongChain(*skeleton, *pose, &slot, 1, map, *values, 2, -1);
}

TEST(ClipValuesQueries, CurveCountSumsTheClipsCurveKinds)
{
    CountingBlobAllocator allocator;
    RawClip raw;
    raw.streamedCurveCount = 2;
    raw.denseCurveCount = 3;
    raw.frameCount = 1;
    raw.sampleRate = 30.0f;
    raw.samples.assign(3, 0.0f);
    raw.constants = {1, 2, 3, 4};
    Clip* clip = raw.Build(allocator);
    ASSERT_NE(clip, nullptr);
    ClipMuscleConstant* muscle = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    EXPECT_EQ(ClipCurveCount(*muscle), 0u);
    muscle->m_Clip.Set(clip);
    EXPECT_EQ(ClipCurveCount(*muscle), 9u);
    allocator.Deallocate(muscle);
    DestroyBuiltClip(clip, allocator);
}

TEST(ClipValuesQueries, MotionCurvesAreTheFirstSevenMuscleCurves)
{
    ClipMuscleConstant muscle;
    EXPECT_FALSE(ClipHasMotionCurves(muscle));
    for (const int32_t muscleCurve : {0, 3, 6, 7, 100}) {
        SCOPED_TRACE(muscleCurve);
        ClipMuscleConstant one;
        one.m_IndexArray.m_Data[muscleCurve] = 0;
        EXPECT_EQ(ClipHasMotionCurves(one), muscleCurve < 7);
    }
}

} // namespace
