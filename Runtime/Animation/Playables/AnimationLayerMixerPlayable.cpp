#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"

#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimationPlayableInputs.h"

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator) {}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyLayerOutputs();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* input, int32_t port)
{
    const bool connected = AnimationPlayable::SetInputConnection(input, port);
    if (connected && m_LayerRecords.size() < GetInputCount())
        m_LayerRecords.resize_initialized(GetInputCount(), AnimationLayerRecord{});
    return connected;
}

void AnimationLayerMixerPlayable::SetEvaluationContext(const AnimatorEvaluationContext& context)
{
    if (m_PerLayerOutputs && !IsBound() && context.valueConstant) {
        if (m_LayerOutputs.size() != GetInputCount()) {
            DestroyLayerOutputs();
            for (uint32_t index = 0; index < GetInputCount(); ++index) {
                animation::EvaluationOutput* output = animation::CreateContextEvaluationOutput(context, GetAllocator());
                // All layers or none: the evaluation reads one kept output per input.
                if (!output) {
                    DestroyLayerOutputs();
                    break;
                }
                m_LayerOutputs.push_back(output);
            }
        }
        if (context.defaultValues)
            for (animation::EvaluationOutput* output : m_LayerOutputs)
                animation::CopyValueArray(*context.defaultValues, *output->m_Values);
    }
    AnimationPlayable::SetEvaluationContext(context);
}

void AnimationLayerMixerPlayable::ReleaseResources()
{
    if (IsBound())
        DestroyLayerOutputs();
    AnimationPlayable::ReleaseResources();
}

void AnimationLayerMixerPlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                                    const AnimationEvaluationInput& input,
                                                    animation::EvaluationOutput& output)
{
    // Inputs connected since the binding have no kept output until the Animator rebinds.
    const bool kept = m_PerLayerOutputs && !m_LayerOutputs.empty() && m_LayerOutputs.size() == GetInputCount();
    animation::EvaluateLayerInputs(AnimationPlayableInputs(*this), m_LayerRecords.data(),
                                   uint32_t(m_LayerRecords.size()), kept ? m_LayerOutputs.data() : nullptr, context,
                                   input, output);
}

void AnimationLayerMixerPlayable::DestroyLayerOutputs()
{
    for (animation::EvaluationOutput* output : m_LayerOutputs)
        animation::DestroyEvaluationOutput(output, GetAllocator());
    m_LayerOutputs.clear_dealloc();
}

AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayerRecord(uint32_t index)
{
    return index < m_LayerRecords.size() ? &m_LayerRecords[index] : nullptr;
}

const AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayerRecord(uint32_t index) const
{
    return index < m_LayerRecords.size() ? &m_LayerRecords[index] : nullptr;
}
