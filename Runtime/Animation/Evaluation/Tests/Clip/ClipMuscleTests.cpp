#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace animation;

namespace {
void ExpectFloat4(const math::float4& actual, float x, float y, float z, float w, float tolerance = 0.0f)
{
    EXPECT_NEAR(actual.x(), x, tolerance);
    EXPECT_NEAR(actual.y(), y, tolerance);
    EXPECT_NEAR(actual.z(), z, tolerance);
    EXPECT_NEAR(actual.w(), w, tolerance);
}

// The unit quaternion along (x, y, z, w), in double precision.
void ExpectRotation(const math::float4& q, double x, double y, double z, double w)
{
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    ExpectFloat4(q, float(x / length), float(y / length), float(z / length), float(w / length), 2e-6f);
}

TEST(ClipMuscleConstant, StartsWithTheStoredDefaults)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* constant = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_StartTime, 0.0f);
    EXPECT_EQ(constant->m_StopTime, 1.0f);
    for (int32_t index : constant->m_IndexArray.m_Data)
        EXPECT_EQ(index, -1);
    const bool flags[] = {constant->m_Mirror,
                          constant->m_LoopTime,
                          constant->m_LoopBlend,
                          constant->m_LoopBlendOrientation,
                          constant->m_LoopBlendPositionY,
                          constant->m_LoopBlendPositionXZ,
                          constant->m_KeepOriginalOrientation,
                          constant->m_KeepOriginalPositionY,
                          constant->m_KeepOriginalPositionXZ,
                          constant->m_HeightFromFeet};
    for (size_t flag = 0; flag < std::size(flags); ++flag)
        EXPECT_EQ(flags[flag], flag == 7) << "flag " << flag;
    EXPECT_TRUE(constant->m_Clip.IsNull());
    EXPECT_EQ(constant->m_ValueArrayDeltaCount, 0u);
    ExpectFloat4(constant->m_StartX.q, 0, 0, 0, 1);
    ExpectFloat4(constant->m_RightFootStartX.s, 1, 1, 1, 1);
    ExpectFloat4(constant->m_DeltaPose.m_RootX.q, 0, 0, 0, 1);
    allocator.Deallocate(constant);
}

// A clip keyed on the given muscle curves: curve m runs linearly from m / 10 by slope (m % 3 - 1), streamed or
// dense by turns.
struct MuscleClip
{
    CountingBlobAllocator allocator;
    std::vector<AnimationCurve<float>> curves;
    ClipMuscleConstant* constant = nullptr;
    ClipMemory* memory = nullptr;

    explicit MuscleClip(std::vector<int32_t> muscles)
    {
        std::vector<ClipCurveSource> sources;
        curves.reserve(muscles.size());
        for (size_t i = 0; i < muscles.size(); ++i) {
            const float start = float(muscles[i]) / 10.0f;
            const float slope = float(muscles[i] % 3 - 1);
            curves.push_back(CurveFromKeys(
                {SlopedKey(0.0f, start, slope, slope), SlopedKey(2.0f, start + 2.0f * slope, slope, slope)}));
            sources.push_back({&curves.back(), i % 2 ? ClipCurveForm::kDense : ClipCurveForm::kStreamed});
        }
        constant = BuildClipMuscleConstant(sources.data(), sources.size(), muscles.data(),
                                           ClipBuildSettings{0.0f, 2.0f, 30.0f}, allocator);
        if (constant)
            memory = CreateClipMemory(*constant->m_Clip, uint32_t(muscles.size()), allocator);
    }
    ~MuscleClip()
    {
        DestroyClipMemory(memory, allocator);
        DestroyBuiltClipMuscleConstant(constant, allocator);
        EXPECT_EQ(allocator.LiveBlocks(), 0u);
    }
    static float ValueAt(int32_t muscle, float time) { return float(muscle) / 10.0f + float(muscle % 3 - 1) * time; }
};

TEST(ReadMotionX, MissingCurvesGiveZeroAndTheIdentityRotation)
{
    // Motion translation only; the body root has a rotation, no translation.
    MuscleClip clip({0, 1, 2, 10, 11, 12, 13});
    ASSERT_NE(clip.memory, nullptr);
    EXPECT_TRUE(ValidateClipMuscleConstant(*clip.constant));
    const float time = 0.5f;
    const xform motion = ReadMotionX(*clip.constant, *clip.memory, time);
    ExpectFloat4(motion.t, MuscleClip::ValueAt(0, time), MuscleClip::ValueAt(1, time), MuscleClip::ValueAt(2, time), 0,
                 1e-6f);
    ExpectFloat4(motion.q, 0, 0, 0, 1);
    ExpectFloat4(motion.s, 1, 1, 1, 1);

    const xform root = ReadRootX(*clip.constant, *clip.memory, time);
    ExpectFloat4(root.t, 0, 0, 0, 0);
    ExpectRotation(root.q, MuscleClip::ValueAt(10, time), MuscleClip::ValueAt(11, time), MuscleClip::ValueAt(12, time),
                   MuscleClip::ValueAt(13, time));

    const xform goal = ReadGoalX(*clip.constant, *clip.memory, time, 3);
    ExpectFloat4(goal.t, 0, 0, 0, 0);
    ExpectFloat4(goal.q, 0, 0, 0, 1);
}

TEST(ReadGoalX, ReadsTheGoalsOwnCurves)
{
    // Goal 2 (left hand) has curves 28-34; goal 1's curves 21-27 are absent.
    MuscleClip clip({28, 29, 30, 31, 32, 33, 34});
    const float time = 1.25f;
    const xform goal = ReadGoalX(*clip.constant, *clip.memory, time, 2);
    ExpectFloat4(goal.t, MuscleClip::ValueAt(28, time), MuscleClip::ValueAt(29, time), MuscleClip::ValueAt(30, time), 0,
                 1e-6f);
    ExpectRotation(goal.q, MuscleClip::ValueAt(31, time), MuscleClip::ValueAt(32, time), MuscleClip::ValueAt(33, time),
                   MuscleClip::ValueAt(34, time));
    ExpectFloat4(ReadGoalX(*clip.constant, *clip.memory, time, 1).q, 0, 0, 0, 1);
}

TEST(ReadMotionStartX, StartAndStopReadTheDeltas)
{
    MuscleClip clip({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_NE(clip.constant, nullptr);
    const struct
    {
        xform x;
        int32_t first;
        float time;
    } cases[] = {{ReadMotionStartX(*clip.constant), 0, 0.0f},
                 {ReadMotionStopX(*clip.constant), 0, 2.0f},
                 {ReadRootStartX(*clip.constant), 7, 0.0f},
                 {ReadRootStopX(*clip.constant), 7, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SCOPED_TRACE(c.time);
        auto value = [&](int32_t muscle) { return muscle <= 9 ? MuscleClip::ValueAt(muscle, c.time) : 0.0f; };
        ExpectFloat4(c.x.t, value(c.first), value(c.first + 1), value(c.first + 2), 0, 1e-6f);
        ExpectRotation(c.x.q, value(c.first + 3), value(c.first + 4), value(c.first + 5),
                       c.first == 7 ? 1.0 : value(c.first + 6));
    }
}

// Muscle curve m is clip curve 154 - m, except the absent ones; value v[c] = 1000 + c, start 2000 + c.
struct PoseSource
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* constant = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    std::vector<float> values = std::vector<float>(human::kMuscleCurveCount);
    std::vector<ValueDelta> deltas = std::vector<ValueDelta>(human::kMuscleCurveCount);

    explicit PoseSource(std::initializer_list<int32_t> absent)
    {
        for (int32_t m = 0; m < human::kMuscleCurveCount; ++m) {
            constant->m_IndexArray[size_t(m)] = human::kMuscleCurveCount - 1 - m;
            values[size_t(m)] = 1000.0f + float(m);
            deltas[size_t(m)] = ValueDelta{2000.0f + float(m), -1.0f};
        }
        for (int32_t m : absent)
            constant->m_IndexArray[size_t(m)] = -1;
    }
    ~PoseSource() { allocator.Deallocate(constant); }
    // The value base + clip curve of muscle curve m.
    static float Of(int32_t m, float base) { return base + float(human::kMuscleCurveCount - 1 - m); }
};

// A pose whose untouched parts are recognisable.
human::HumanPose MarkedPose()
{
    human::HumanPose pose;
    pose.m_LookAtPosition = math::float4(9.0f, 9.0f, 9.0f, 9.0f);
    pose.m_LookAtWeight = math::float4(8.0f, 8.0f, 8.0f, 8.0f);
    for (human::HumanGoal& goal : pose.m_GoalArray) {
        goal.m_X.s = math::float4(5.0f, 5.0f, 5.0f, 5.0f);
        goal.m_WeightT = 7.0f;
    }
    pose.m_LeftHandPose.m_Grab = 3.0f;
    return pose;
}

void ExpectPoseFrom(const human::HumanPose& pose, float base)
{
    ExpectFloat4(pose.m_RootX.t, PoseSource::Of(7, base), PoseSource::Of(8, base), PoseSource::Of(9, base), 0);
    ExpectFloat4(pose.m_RootX.q, 0, 0, 0, 1); // curves 10-13 absent
    ExpectFloat4(pose.m_RootX.s, 1, 1, 1, 1);
    for (int32_t goal = 0; goal < human::kGoalCount; ++goal) {
        SCOPED_TRACE(goal);
        const int32_t first = human::kGoalCurveFirst + 7 * goal;
        const human::HumanGoal& g = pose.m_GoalArray[goal];
        ExpectFloat4(g.m_X.t, PoseSource::Of(first, base), PoseSource::Of(first + 1, base),
                     PoseSource::Of(first + 2, base), 0);
        ExpectRotation(g.m_X.q, PoseSource::Of(first + 3, base), PoseSource::Of(first + 4, base),
                       PoseSource::Of(first + 5, base), PoseSource::Of(first + 6, base));
        ExpectFloat4(g.m_X.s, 5, 5, 5, 5);
        EXPECT_EQ(g.m_WeightT, 7.0f);
    }
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        EXPECT_EQ(pose.m_DoFArray[muscle], muscle == 8 ? 0.0f : PoseSource::Of(human::kMuscleCurveFirst + muscle, base))
            << "muscle " << muscle;
    for (int32_t finger = 0; finger < human::kHandMuscleCount; ++finger) {
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[finger], PoseSource::Of(human::kLeftHandCurveFirst + finger, base));
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[finger], PoseSource::Of(human::kRightHandCurveFirst + finger, base));
    }
    EXPECT_EQ(pose.m_LeftHandPose.m_Grab, 3.0f);
    for (int32_t entry = 0; entry < human::kTDoFCount; ++entry) {
        const int32_t first = human::kTDoFCurveFirst + 3 * entry;
        ExpectFloat4(pose.m_TDoFArray[entry], PoseSource::Of(first, base), PoseSource::Of(first + 1, base),
                     PoseSource::Of(first + 2, base), 0);
    }
    ExpectFloat4(pose.m_LookAtPosition, 9, 9, 9, 9);
    ExpectFloat4(pose.m_LookAtWeight, 8, 8, 8, 8);
}

TEST(HumanPoseFromClipValues, FillsEveryPartButLookAt)
{
    PoseSource source({10, 11, 12, 13, human::kMuscleCurveFirst + 8});
    human::HumanPose pose = MarkedPose();
    HumanPoseFromClipValues(*source.constant, source.values.data(), pose);
    ExpectPoseFrom(pose, 1000.0f);

    human::HumanPose fromStart = MarkedPose();
    HumanPoseFromClipStartValues(*source.constant, source.deltas.data(), fromStart);
    ExpectPoseFrom(fromStart, 2000.0f);
}

TEST(ValidateClipMuscleConstant, RefusesIndicesAndArraysThatMissTheCurves)
{
    MuscleClip clip({0, 1, 2});
    ClipMuscleConstant& constant = *clip.constant;
    float reference[3] = {0, 0, 0};
    const char* field = nullptr;
    ASSERT_TRUE(ValidateClipMuscleConstant(constant, &field));
    constant.m_ValueArrayReferencePose.Set(reference);
    constant.m_ValueArrayReferencePoseCount = 3;
    EXPECT_TRUE(ValidateClipMuscleConstant(constant, &field));

    struct Case
    {
        const char* field;
        void (*change)(ClipMuscleConstant&);
        void (*undo)(ClipMuscleConstant&);
    };
    const Case cases[] = {
        {"m_IndexArray", [](ClipMuscleConstant& c) { c.m_IndexArray[50] = 3; },
         [](ClipMuscleConstant& c) { c.m_IndexArray[50] = -1; }},
        {"m_IndexArray", [](ClipMuscleConstant& c) { c.m_IndexArray[0] = -2; },
         [](ClipMuscleConstant& c) { c.m_IndexArray[0] = 0; }},
        {"m_ValueArrayDelta", [](ClipMuscleConstant& c) { c.m_ValueArrayDeltaCount = 2; },
         [](ClipMuscleConstant& c) { c.m_ValueArrayDeltaCount = 3; }},
        {"m_ValueArrayReferencePose", [](ClipMuscleConstant& c) { c.m_ValueArrayReferencePoseCount = 2; },
         [](ClipMuscleConstant& c) { c.m_ValueArrayReferencePoseCount = 3; }},
        {"m_DenseClip.m_FrameCount", [](ClipMuscleConstant& c) { c.m_Clip->m_DenseClip.m_FrameCount = -1; },
         [](ClipMuscleConstant& c) { c.m_Clip->m_DenseClip.m_FrameCount = 61; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        c.change(constant);
        EXPECT_FALSE(ValidateClipMuscleConstant(constant, &field));
        EXPECT_EQ(std::string(field), c.field);
        c.undo(constant);
        EXPECT_TRUE(ValidateClipMuscleConstant(constant));
    }

    CountingBlobAllocator allocator;
    ClipMuscleConstant* empty = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    EXPECT_FALSE(ValidateClipMuscleConstant(*empty, &field));
    EXPECT_EQ(std::string(field), "m_Clip");
    allocator.Deallocate(empty);
}
} // namespace
