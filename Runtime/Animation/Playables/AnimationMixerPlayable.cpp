#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include "Runtime/Animation/Playables/AnimationPlayableInputs.h"

void AnimationMixerPlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                               const AnimationEvaluationInput& input,
                                               animation::EvaluationOutput& output)
{
    animation::EvaluateMixerInputs(AnimationPlayableInputs(*this), context, input, output);
}
