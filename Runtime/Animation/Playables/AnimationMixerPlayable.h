#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"

// Blends its inputs by weight; it keeps no data of its own.
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    explicit AnimationMixerPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator) {}

    void EvaluateAnimation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                           animation::EvaluationOutput& output) override;
};
