#pragma once

#include "Runtime/Animation/Evaluation/Motion/HumanoidClip.h"
#include "Runtime/Animation/Evaluation/Motion/RootMotion.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <cstdint>
#include <vector>

namespace motionclipfixture {

using namespace animation;

// A one-second clip whose curves run linearly between two values; muscle curves 0-6 are the motion (tx, ty, tz,
// qx, qy, qz, qw), 7-13 the body root in the same order.
struct LinearCurve
{
    int32_t muscle;
    float from;
    float to;
};

struct MotionClip
{
    CountingBlobAllocator allocator;
    std::vector<AnimationCurve<float>> curves;
    ClipMuscleConstant* constant = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* values = nullptr;

    explicit MotionClip(const std::vector<LinearCurve>& linear)
    {
        std::vector<ClipCurveSource> sources;
        std::vector<int32_t> muscles;
        curves.reserve(linear.size());
        for (const LinearCurve& curve : linear) {
            const float slope = curve.to - curve.from;
            curves.push_back(
                CurveFromKeys({SlopedKey(0.0f, curve.from, slope, slope), SlopedKey(1.0f, curve.to, slope, slope)}));
            sources.push_back({&curves.back(), ClipCurveForm::kStreamed});
            muscles.push_back(curve.muscle);
        }
        constant = BuildClipMuscleConstant(sources.data(), sources.size(), muscles.data(),
                                           ClipBuildSettings{0.0f, 1.0f, 30.0f}, allocator);
        if (constant) {
            memory = CreateClipMemory(*constant->m_Clip, uint32_t(linear.size()), allocator);
            values = CreateClipOutput(*constant->m_Clip, allocator);
        }
    }
    ~MotionClip()
    {
        DestroyClipOutput(values, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyBuiltClipMuscleConstant(constant, allocator);
    }

    static ClipInput Input(float previous, float current, float speed = 1.0f)
    {
        ClipInput input;
        input.m_PreviousNormalizedTime = previous;
        input.m_NormalizedTime = current;
        input.m_Speed = speed;
        return input;
    }

    MotionOutput Evaluate(float previous, float current, float speed = 1.0f)
    {
        MotionOutput output;
        ComputeClipRootMotion(*constant, Input(previous, current, speed), output, *memory);
        return output;
    }

    // The humanoid path as the clip playable runs it: the previous time's motion and goals, the curves at the
    // current time, then the evaluation.
    MotionOutput EvaluateHumanoid(const ClipInput& input, human::HumanPose& pose, MotionOutput output = {})
    {
        SampleMotionAndGoals(output, *constant, input, *memory);
        const float time = ClipTimeOf(*constant, input, input.m_NormalizedTime).time;
        SampleClipValues(*constant->m_Clip, time, *memory, *values);
        EvaluateHumanoidClip(*constant, input, values->m_Values.Get(), output, pose, *memory);
        return output;
    }
};

} // namespace motionclipfixture
