#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"

#include <cstdint>

// The three records every animation playable's evaluation takes: what the Animator binds once (context), what the
// caller asks of one node (input) and where the node writes (an EvaluationOutput).
namespace animation {

// The value slots of each avatar node, which the generic root motion reads a root-motion skeleton pose through.
struct SkeletonValueBindings
{
    const ValueNodeSlots* m_NodeSlots = nullptr; // one per avatar node
    uint32_t m_NodeSlotCount = 0;
};

// What the evaluation steps read of the Animator's bindings; read-only during an evaluation. Filled from the
// Animator's AnimatorEvaluationContext, which lacks the skeleton's value slots.
struct EvaluationContext
{
    const ValueArrayConstant* m_ValueConstant = nullptr; // the bound clip set's slots
    const ValueArray* m_DefaultValues = nullptr;         // what the bound properties held when bound
    const AvatarConstant* m_AvatarConstant = nullptr;
    const SkeletonValueBindings* m_SkeletonBindings = nullptr;
    const AnimationClipSetEntry* m_ClipBindings = nullptr; // the bound clip set's entries
    int32_t m_ClipBindingCount = 0;
    int32_t m_GravityWeightIndex = -1; // float slot of the root's gravity weight
    bool m_AllowConstantClipSamplingOptimization = false;
    bool m_GenericRootMotion = false;
    bool m_IsHuman = false;
    bool m_LayersAffectMassCenter = false;
};

// Made by the caller of each evaluation; a layer mixer makes one per layer. Carries the frame's avatar input and
// velocity blending, which AnimationEvaluationInput does not.
struct EvaluationInput
{
    const AvatarInput* m_AvatarInput = nullptr; // delta time and target; null reads as a new AvatarInput
    bool m_LinearVelocityBlending = false;
    bool m_Additive = false;
    const human::HumanPoseMask* m_HumanMask = &human::kFullHumanPoseMask; // never null
    const ValueArray* m_DefaultValuesOverride = nullptr; // replaces the context's defaults where a clip writes them
};

// An output shaped for the context (its flags pick the motion and poses), from the given allocator.
inline EvaluationOutput* CreateContextEvaluationOutput(const EvaluationContext& context, BlobAllocator& allocator)
{
    if (!context.m_ValueConstant)
        return nullptr;
    return CreateEvaluationOutput(*context.m_ValueConstant, context.m_GenericRootMotion, context.m_IsHuman,
                                  context.m_LayersAffectMassCenter, allocator);
}

} // namespace animation
