// A blend step on an evaluation worker whose temporaries outgrow the worker's whole temporary stack: they still all
// lie within an offset of each other, and the pose is the blend, not a neutral one.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Tests/Playables/DenseClipFixture.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace animation;

namespace worker_step_temporaries_tests {
using clipsetfixtures::TransformCurve;
using denseclipfixture::BoundCurves;
using denseclipfixture::DenseClip;

// A rig of this many transforms, each with a position and a scale: one value array of it takes 80 KB.
constexpr uint32_t kTransforms = 2500;

// Clip side 0 puts transform t at (t, 1, 2) with scale 1, side 1 at (-t, 3, 4) with scale 3, constant over time.
std::vector<BoundCurves> RigCurves(int side)
{
    std::vector<BoundCurves> curves;
    for (uint32_t transform = 0; transform < kTransforms; ++transform) {
        const float x = side == 0 ? float(transform) : -float(transform);
        const float y = side == 0 ? 1.0f : 3.0f;
        const float z = side == 0 ? 2.0f : 4.0f;
        const float scale = side == 0 ? 1.0f : 3.0f;
        curves.push_back({TransformCurve(transform + 1, kPositionChannel), {{x, x}, {y, y}, {z, z}}});
        curves.push_back(
            {TransformCurve(transform + 1, kScaleChannel), {{scale, scale}, {scale, scale}, {scale, scale}}});
    }
    return curves;
}

// Clip ports that evaluate their node into an output of the mixer's own, never straight into its sum.
class ClipPorts : public AnimationEvaluationInputs
{
public:
    std::vector<ClipNodeEvaluationState> clips;

    int32_t Count() const override { return int32_t(clips.size()); }
    float Weight(int32_t) const override { return 0.5f; }
    bool IsEmpty(int32_t) const override { return false; }
    void Evaluate(int32_t port, const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                  EvaluationOutput& output) const override
    {
        EvaluateClipNode(clips[size_t(port)], context, input, output);
    }
};

struct Step
{
    const ClipPorts* ports;
    const AnimatorEvaluationContext* context;
    EvaluationOutput* output;
};

TEST(WorkerStepTemporaries, ABlendLargerThanAWorkersTemporaryStackGivesTheBlendedPose)
{
    BlobRegionAllocator allocator;
    DenseClip clip0(allocator, RigCurves(0));
    DenseClip clip1(allocator, RigCurves(1));
    const AnimationClipView views[] = {clip0.View(), clip1.View()};
    AnimationSetBindings* bindings = CreateAnimationSetBindingsForClips(views, 2, allocator);
    ASSERT_NE(bindings, nullptr);
    const AnimationClipSet& set = *bindings->m_AnimationSet;
    ValueArray* defaults = CreateValueArray(*set.m_ValueConstant, allocator);
    ASSERT_NE(defaults, nullptr);
    ASSERT_EQ(defaults->m_PositionCount, kTransforms);
    ASSERT_EQ(defaults->m_ScaleCount, kTransforms);
    // The mixer's output for its ports and its weights alone outgrow the stack.
    ASSERT_GT(2 * size_t(kTransforms) * sizeof(math::float4), MemorySystem::kOtherThreadTempSize);

    AnimatorEvaluationContext context;
    context.valueConstant = set.m_ValueConstant;
    context.defaultValues = defaults;
    context.clipEntries = set.m_Entries;
    context.clipCount = set.m_ClipCount;
    ClipPorts ports;
    std::vector<ClipMemory*> memories;
    for (int entry = 0; entry < 2; ++entry) {
        const AnimationClipSetEntry& setEntry = set.m_Entries[entry];
        ClipNodeEvaluationState clip;
        clip.m_MuscleClip = setEntry.m_Clip.muscleClip;
        clip.m_BindingEntry = &setEntry;
        clip.m_ClipMemory = CreateClipMemory(*clip.m_MuscleClip->m_Clip, ClipCurveCount(*clip.m_MuscleClip), allocator);
        clip.m_ClipLength = 1.0f;
        clip.m_Time = 0.25f + 0.5f * float(entry);
        memories.push_back(clip.m_ClipMemory);
        ports.clips.push_back(clip);
    }
    EvaluationOutput* output = CreateContextEvaluationOutput(context, allocator);
    ASSERT_NE(output, nullptr);

    ReportCapture capture;
    Step step{&ports, &context, output};
    Thread worker;
    worker.Run(
        [](void* argument) -> void* {
            const Step& step = *static_cast<Step*>(argument);
            const AnimationEvaluationInput input;
            BeginAnimationEvaluation(*step.context, *step.output);
            EvaluateMixerInputs(*step.ports, *step.context, input, *step.output);
            FinishAnimationEvaluation(*step.context, input, *step.output);
            return nullptr;
        },
        &step);
    worker.WaitForExit(false);
    EXPECT_EQ(capture.Finish(), "");

    // Every transform at the halfway point between the two clips: (0, 2, 3) with scale 2.
    const ValueArray& values = *output->m_Values;
    int wrong = 0;
    for (uint32_t slot = 0; slot < kTransforms; ++slot) {
        const math::float4 position = values.m_PositionValues[slot];
        const math::float4 scale = values.m_ScaleValues[slot];
        const bool right = std::fabs(position.x()) < 1e-3f && std::fabs(position.y() - 2.0f) < 1e-5f &&
                           std::fabs(position.z() - 3.0f) < 1e-5f && std::fabs(scale.x() - 2.0f) < 1e-5f &&
                           std::fabs(scale.y() - 2.0f) < 1e-5f && std::fabs(scale.z() - 2.0f) < 1e-5f;
        if (!right && ++wrong <= 3)
            ADD_FAILURE() << "slot " << slot << ": position (" << position.x() << ", " << position.y() << ", "
                          << position.z() << "), scale " << scale.x();
    }
    EXPECT_EQ(wrong, 0);

    DestroyEvaluationOutput(output, allocator);
    for (ClipMemory* memory : memories)
        DestroyClipMemory(memory, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyAnimationSetBindings(bindings, allocator);
    clip0.Release(allocator);
    clip1.Release(allocator);
}

} // namespace worker_step_temporaries_tests
