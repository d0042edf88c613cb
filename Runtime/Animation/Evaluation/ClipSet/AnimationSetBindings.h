#pragma once

#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstddef>
#include <cstdint>

// The bindings of all clips of a controller merged into ordered, distinct bindings, each with one slot in the
// controller's value arrays, and every clip's maps from those slots to its curves. Transform bindings that hold one
// constant value in every clip are listed after the animated ones with their values, so they are written once and
// never sampled. Built once when an animator binds its controller; pure data, no live objects.
namespace animation {

// Transform channels, the attribute of a class-4 binding.
enum TransformChannel : uint32_t
{
    kPositionChannel = 1,
    kQuaternionChannel = 2,
    kScaleChannel = 3,
    kEulerChannel = 4,
};

struct TransformBinding
{
    uint32_t m_Path = 0;    // CRC-32 of the transform's path
    uint32_t m_Channel = 0; // a TransformChannel
};

struct AnimationSetBindings
{
    uint32_t m_FloatBindingCount = 0;
    GenericBinding* m_FloatBindings = nullptr; // float slots in order
    uint32_t m_ObjectBindingCount = 0;
    GenericBinding* m_ObjectBindings = nullptr; // object-reference slots in order
    int32_t m_AnimatedTransformCount = 0;       // the leading transform bindings some clip animates
    uint32_t m_TransformBindingCount = 0;
    TransformBinding* m_TransformBindings = nullptr; // animated, then constant
    uint32_t m_ConstantValueCount = 0;
    float* m_ConstantValues = nullptr; // per constant transform binding: 4 values for rotations, else 3
    AnimationClipSet* m_AnimationSet = nullptr;
};

// Equal for merging: quaternion (2) and Euler (4) attributes count as one, so both rotations of a transform, and
// Euler curves of any order, share a slot.
bool GenericBindingsEqual(const GenericBinding& a, const GenericBinding& b);
// Whether a sorts before b: transforms first (by channel, rotations as one, then path), then by class, object
// reference flag, custom type, path, script and attribute.
bool CompareGenericBindings(const GenericBinding& a, const GenericBinding& b);

// The builder. clips[i] is clip i of the set (a view with no muscle clip takes no part and keeps no maps); the
// parameter constant (or none) sizes the parameter map. The set's value count is 4 and its layer masks stay null.
// Null, keeping nothing, when the allocator refuses. Temporary memory is freed before return.
AnimationSetBindings* CreateAnimationSetBindings(const AnimationClipView* clips, uint32_t clipCount,
                                                 uint32_t layerCount, const ValueArrayConstant* parameters,
                                                 BlobAllocator& allocator);
// One layer, no parameters.
AnimationSetBindings* CreateAnimationSetBindingsForClips(const AnimationClipView* clips, uint32_t clipCount,
                                                         BlobAllocator& allocator);
// The controller's layers and parameters, with each layer's mask made from its skeleton mask. Null for a null
// controller. The controller must have passed ValidateControllerConstant.
AnimationSetBindings* CreateControllerBindings(const ControllerConstant* controller, const AnimationClipView* clips,
                                               uint32_t clipCount, BlobAllocator& allocator);
// Gives back the four lists, the animation set and the record; null is ignored.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, BlobAllocator& allocator);

// The slots a layer may write: all of them under an empty (or no) skeleton mask; otherwise floats always, and other
// values only when a mask element of positive weight has the value's ID as path (a value ID of 0, the root, matches
// any such element). mask is made from the same value constant; entries outside its parts are skipped.
void BuildLayerValueMask(const ValueArrayConstant& values, const SkeletonMask* skeletonMask, ValueArrayMask& mask);

} // namespace animation
