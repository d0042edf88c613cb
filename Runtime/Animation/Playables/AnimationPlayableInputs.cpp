#include "Runtime/Animation/Playables/AnimationPlayableInputs.h"

int32_t AnimationPlayableInputs::Count() const
{
    return int32_t(m_Node.GetInputCount());
}

float AnimationPlayableInputs::Weight(int32_t port) const
{
    return GetInputWeight(&m_Node, uint32_t(port));
}

bool AnimationPlayableInputs::IsEmpty(int32_t port) const
{
    return !m_Node.GetAnimationInput(uint32_t(port));
}

bool AnimationPlayableInputs::ClipState(int32_t port, animation::ClipNodeEvaluationState& state) const
{
    const AnimationPlayable* child = m_Node.GetAnimationInput(uint32_t(port));
    return child && child->GetClipEvaluationState(state);
}

void AnimationPlayableInputs::Evaluate(int32_t port, const AnimatorEvaluationContext& context,
                                       const AnimationEvaluationInput& input, animation::EvaluationOutput& output) const
{
    if (AnimationPlayable* child = m_Node.GetAnimationInput(uint32_t(port)))
        child->EvaluateAnimation(context, input, output);
}
