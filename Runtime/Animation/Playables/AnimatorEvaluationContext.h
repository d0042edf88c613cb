#pragma once

#include "Runtime/Animation/Components/AnimatorClipInfo.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"

#include <cstdint>

class AnimationClip;

namespace animation {
struct AnimationClipSetEntry;
struct AvatarConstant;
struct AvatarInput;
struct ValueArray;
struct ValueArrayConstant;
struct ValueNodeSlots;

// The value slots of each avatar node, through which the generic root motion reads a root-motion skeleton pose.
struct SkeletonValueBindings
{
    const ValueNodeSlots* m_NodeSlots = nullptr; // one per avatar node
    uint32_t m_NodeSlotCount = 0;
};
} // namespace animation

// The constant data an Animator hands to every animation playable of its tree; refilled after every binding change
// and read-only during an evaluation. Everything it points to belongs to the Animator's bindings and outlives the
// tree's binding.
struct AnimatorEvaluationContext
{
    const animation::ValueArrayConstant* valueConstant = nullptr; // the bound clip set's slots
    const animation::ValueArray* defaultValues = nullptr;         // what the bound properties held when bound
    animation::SkeletonValueBindings skeletonBindings;
    const animation::AvatarConstant* avatarConstant = nullptr;
    // The clip binding list: the entries of the bound clip set.
    const animation::AnimationClipSetEntry* clipEntries = nullptr;
    int32_t clipCount = 0;
    int32_t gravityWeightIndex = -1; // float slot of the root's gravity weight
    int32_t objectReferenceParameter = -1;
    uint8_t allowConstantClipSamplingOptimization = 0;
    uint8_t hasGenericRootMotion = 0;
    uint8_t isHuman = 0;
    uint8_t layersAffectMassCenter = 0;
};

// What the caller of EvaluateAnimation hands one node; a layer mixer makes its own per layer.
struct AnimationEvaluationInput
{
    // The frame's delta time, target and velocity blending; null reads as a new AvatarInput.
    const animation::AvatarInput* avatarInput = nullptr;
    uint8_t additive = 0;
    // Never null: the Animator passes the full mask.
    const human::HumanPoseMask* humanMask = &human::kFullHumanPoseMask;
    // When set, replaces the context's default values for a clip node that writes defaults.
    const animation::ValueArray* defaultValuesOverride = nullptr;
};

// One per input of a layer mixer; the controller playable fills them.
struct AnimationLayerRecord
{
    // Blend the layer additively; also handed to the layer's input as its additive flag.
    uint8_t additive = 0;
    // The layer's body mask, null for none.
    const human::HumanPoseMask* humanMask = nullptr;
};

// One collected event range of one clip, fired on the main thread after the evaluation job.
struct AnimationEventFiring
{
    AnimationClip* clip = nullptr;
    // The range to fire, in the order the clip's event firing takes them: from, then to (clip seconds).
    float fromTime = 0.0f;
    float toTime = 0.0f;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
    // Effective playback speed; its sign bit selects reverse firing.
    float speed = 0.0f;
};
