#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include "Runtime/Animation/Playables/AnimationPlayableInputs.h"

void AnimationMixerPlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                               const AnimationEvaluationInput& input,
                                               animation::EvaluationOutput& output)
{
    // The blend of one animation input at weight 1 with nothing else weighted in is that input's own evaluation,
    // which the blend would run too: the ports are read here directly, the state machines' mixers being mostly so.
    AnimationPlayable* sole = nullptr;
    float soleWeight = 0.0f;
    for (const PlayableInput& port : GetConnections().inputs) {
        AnimationPlayable* child = port.input ? port.input->AsAnimation() : nullptr;
        if (!child || !(port.weight > 0.0f))
            continue;
        if (sole) {
            sole = nullptr;
            break;
        }
        sole = child;
        soleWeight = port.weight;
    }
    if (sole && soleWeight == 1.0f && animation::CanEvaluateInto(context, output)) {
        sole->EvaluateAnimation(context, input, output);
        return;
    }
    animation::EvaluateMixerInputs(AnimationPlayableInputs(*this), context, input, output);
}
