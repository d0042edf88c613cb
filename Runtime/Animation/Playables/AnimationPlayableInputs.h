#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"

// A node's input ports as the blending steps read them. A port that holds no animation node (empty, or a node a
// script connected that is of another kind) counts as empty.
class AnimationPlayableInputs final : public animation::AnimationEvaluationInputs
{
public:
    explicit AnimationPlayableInputs(const AnimationPlayable& node) : m_Node(node) {}

    int32_t Count() const override;
    float Weight(int32_t port) const override;
    bool IsEmpty(int32_t port) const override;
    bool ClipState(int32_t port, animation::ClipNodeEvaluationState& state) const override;
    void Evaluate(int32_t port, const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                  animation::EvaluationOutput& output) const override;

private:
    const AnimationPlayable& m_Node;
};
