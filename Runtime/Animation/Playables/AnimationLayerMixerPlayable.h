#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"

// Stacks its inputs as layers, each with its mask, override or additive.
class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    explicit AnimationLayerMixerPlayable(BlobAllocator& allocator);
    ~AnimationLayerMixerPlayable() override;

    // Grows the layer records to the input count when the connection is made.
    bool SetInputConnection(Playable* input, int32_t port) override;
    void SetEvaluationContext(const AnimatorEvaluationContext& context) override;
    void ReleaseResources() override;
    // Kept outputs are used only while there is one per input; otherwise the layers share a temporary one.
    void EvaluateAnimation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                           animation::EvaluationOutput& output) override;

    // Null for an index past the records.
    AnimationLayerRecord* GetLayerRecord(uint32_t index);
    const AnimationLayerRecord* GetLayerRecord(uint32_t index) const;

    // One per input while the per-layer outputs flag is set and the node is bound.
    dynamic_array<animation::EvaluationOutput*> m_LayerOutputs{kMemDynamicArray};
    dynamic_array<AnimationLayerRecord> m_LayerRecords{kMemDynamicArray};
    uint8_t m_PerLayerOutputs = 1;

private:
    void DestroyLayerOutputs();
};
