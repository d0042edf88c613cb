#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"

// Replays an output captured from the previous evaluation when the state-machine evaluation asked for one.
class AnimationPoseCapturePlayable : public AnimationPlayable
{
public:
    explicit AnimationPoseCapturePlayable(BlobAllocator& allocator) : AnimationPlayable(allocator) {}
    ~AnimationPoseCapturePlayable() override;

    void SetEvaluationContext(const AnimatorEvaluationContext& context) override;
    void ReleaseResources() override;
    void PrepareAnimation(const AnimatorEvaluationContext& context,
                          const animation::EvaluationOutput* previousOutput) override;
    // Replays the captured output; nothing before the node is bound.
    void EvaluateAnimation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                           animation::EvaluationOutput& output) override;

    uint8_t m_CaptureRequest = 0;
    animation::EvaluationOutput* m_CapturedOutput = nullptr;

private:
    void DestroyCapturedOutput();
};
