#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"

// One per input of a layer mixer; the controller playable fills them.
struct AnimationLayerRecord
{
    // Blend the layer additively; also handed to the layer's input as its additive flag.
    uint8_t additive = 0;
    // The layer's body mask, null for none.
    const human::HumanPoseMask* humanMask = nullptr;
};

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
