#pragma once

#include "Runtime/Animation/Components/AnimatorClipInfo.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"

#include <cstdint>

class AnimationClip;

namespace animation {
struct AnimationClipSetEntry;
struct AvatarConstant;
struct AvatarMemory;
struct SkeletonBinding;
struct ValueArray;
struct ValueArrayConstant;
} // namespace animation
namespace human {
struct HumanPoseMask;
}

// The constant data an Animator hands to every animation playable of its tree; refilled after every binding change.
// Everything it points to belongs to the Animator's bindings and outlives the tree's binding.
struct AnimatorEvaluationContext
{
    const animation::ValueArrayConstant* valueConstant = nullptr;
    const animation::ValueArray* defaultValues = nullptr;
    const animation::SkeletonBinding* skeletonBindings = nullptr;
    const animation::AvatarConstant* avatarConstant = nullptr;
    // The clip binding list: the entries of the bound clip set.
    const animation::AnimationClipSetEntry* clipEntries = nullptr;
    int32_t clipCount = 0;
    int32_t gravityWeightIndex = -1;
    int32_t objectReferenceParameter = -1;
    uint8_t allowConstantClipSamplingOptimization = 0;
    uint8_t hasGenericRootMotion = 0;
    uint8_t isHuman = 0;
    uint8_t layersAffectMassCenter = 0;
};

// What the caller of EvaluateAnimation hands one node; a layer mixer makes its own per layer.
struct AnimationEvaluationInput
{
    animation::AvatarMemory* avatarMemory = nullptr;
    uint8_t additive = 0;
    // Never null: the Animator passes the full mask.
    const human::HumanPoseMask* humanMask = nullptr;
    // When set, replaces the context's default values for a clip node that writes defaults.
    const animation::ValueArray* defaultValuesOverride = nullptr;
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
