#pragma once

#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"

#include <cmath>
#include <cstdint>

// A controller's merged bindings tied to the live scene below an animator: transform entries written from the
// value slots each frame, float and object-reference properties bound through the generic binding registry, the
// root transform's slots, and the layer data the evaluation blends over (the value layout actually written, its
// defaults read from the scene, each avatar node's slots and the layers' root-motion flags). Constant transform
// curves that already hold the scene's values are cut off the written prefix. Targets that are destroyed drop out
// through object events. Records come from the animator's allocator.
namespace animation {

// One written transform binding. The slot is the binding's index in its kind's part of the value array, resolved
// and checked against that array when the constant is built; transform is none when unbound (no transform at the
// path, a human bone, destroyed), and the entry still keeps its place so later entries keep their slots.
struct BoundTransform
{
    int32_t channel = 0; // a TransformChannel
    int32_t slot = -1;
    Transform* transform = nullptr;
};

// What one transform takes each frame: the slots of all its written bindings, gathered at bind time so that the
// frame's write visits each transform once (as a hand-written loop would) whatever order the bindings sort in.
// Sixteen bytes, so a frame streams no more of them than it must; scales are rare and listed apart.
struct TransformWrite
{
    Transform* transform = nullptr; // none once destroyed
    int32_t positionSlot = -1;
    int32_t rotationSlot = -1;
};
static_assert(sizeof(TransformWrite) <= 16, "a frame reads one record per transform");

// A scale binding of a transform that has a write record.
struct TransformScaleWrite
{
    int32_t write = -1; // the transform's record among the writes
    int32_t slot = -1;
};

struct AnimatorLayerBindingData
{
    ValueArrayConstant* m_ValueConstant = nullptr; // the set's constant without the unwritten constant transforms
    ValueArray* m_DefaultValues = nullptr;         // the scene's values when bound
    uint32_t m_NodeCount = 0;
    ValueNodeSlots* m_NodeSlots = nullptr; // per avatar node
    uint32_t m_LayerCount = 0;
    uint8_t* m_LayerRootMotionFlags = nullptr; // per controller layer: 1 when the layer moves the root-motion bone
    const AvatarConstant* m_Avatar = nullptr;
    const ControllerConstant* m_Controller = nullptr;
    const AnimationClipSet* m_AnimationSet = nullptr;
};

struct GenericBindingConstant
{
    // What every frame's transform write reads comes first, in the record's first cache line.
    int32_t m_TransformWriteCount = 0; // the bound entries by transform, the animator's own transform left out
    bool m_UsesSetters = false;        // a rect transform is involved: every write goes through the notifying setters
    TransformWrite* m_TransformWrites = nullptr;
    int32_t m_TransformScaleWriteCount = 0;
    TransformScaleWrite* m_TransformScaleWrites = nullptr;
    int32_t m_TransformCount = 0; // the written prefix of the set's transform bindings
    BoundTransform* m_Transforms = nullptr;
    int32_t m_FloatCount = 0;
    BoundProperty* m_Floats = nullptr; // per float slot
    int32_t m_ObjectCount = 0;
    BoundProperty* m_Objects = nullptr; // per object slot (the integer part)
    int32_t m_RootPositionSlot = -1;    // slots of the bindings on the animator's own transform
    int32_t m_RootRotationSlot = -1;
    int32_t m_RootScaleSlot = -1;
    int32_t m_TransformChangeBits = 0; // position and rotation bits when a transform is bound, with scale's too
    AnimatorLayerBindingData m_Layer;
    bool m_ConstantsMatch = false; // every constant transform binding already holds its value in the scene
    int32_t m_ExposedCount = 0;
    uint8_t* m_ExposedScaleFlags = nullptr; // optimised mode: per exposed transform, whether its node is scaled
};

// Transform-hierarchy mode. controller may be null (an animator playing clips without one). With
// optimizeConstants, constant transform bindings whose value the scene already holds are not written. Null when
// the allocator refuses (keeping nothing).
GenericBindingConstant* CreateGenericBindingConstant(const AnimationSetBindings& bindings, Transform& root,
                                                     const AvatarConstant& avatar, const ControllerConstant* controller,
                                                     bool optimizeConstants, BlobAllocator& allocator);
// Optimised-hierarchy mode: transforms are the avatar's nodes (evaluated into the skeleton pose), only properties
// are bound, and the defaults come from the avatar's reference pose.
GenericBindingConstant* CreateOptimizedGenericBindingConstant(const AnimationSetBindings& bindings, Transform& root,
                                                              const AvatarConstant& avatar,
                                                              const ControllerConstant* controller,
                                                              const SkeletonBinding& exposed, bool optimizeConstants,
                                                              BlobAllocator& allocator);
// Removes the object events and gives back the layer data, the entry and property arrays and the record; null is
// ignored.
void DestroyGenericBindingConstant(GenericBindingConstant* constant, BlobAllocator& allocator);

// How many leading transform bindings must be written: the animated ones, and every constant one up to the last
// whose value differs from what the source reads (by more than 1e-5 in any component). readCurrent (binding
// index, 4 floats out) answers false for a binding it has nothing for, which is then skipped.
template <typename ReadCurrent>
int32_t CountTransformBindingsToWrite(const AnimationSetBindings& bindings, ReadCurrent readCurrent);

// The bound transforms' current values into their slots: positions (x, y, z, 0), rotations, scales (x, y, z, 1).
void ReadTransformValues(const GenericBindingConstant& constant, ValueArray& values);

// Whether the animator's own transform has slots to write: its scale, or, unless skipPositionRotation (root motion
// moves it), its position or rotation.
bool RootHasBoundValues(const GenericBindingConstant& constant, bool skipPositionRotation);
// The root transform's slots written to it, then the subtree's pending changes announced. Main thread.
void WriteRootTransformValues(const GenericBindingConstant& constant, const ValueArray& values, Transform& root,
                              bool skipPositionRotation);
// Every bound entry but the root's, from its slot. Without setters the writes only set pending change bits and
// touch only this constant's transforms, so one animator's write may run in a job of its own; a constant that
// uses setters (m_UsesSetters) announces each write and must be written on the main thread.
void WriteTransformValues(const GenericBindingConstant& constant, const ValueArray& values, Transform& root);
// Bound properties from the float and integer parts; each run of changed properties of one target wakes that target
// once with kAnimatedPropertyAwakeMode. Main thread.
void WriteFloatValues(const GenericBindingConstant& constant, const ValueArray& values);
void WriteObjectValues(const GenericBindingConstant& constant, const ValueArray& values);
// Announces the pending changes of the root's subtree. Main thread.
void SendTransformChanges(Transform& root);

// The awake mode that tells a component one of its properties was animated.
constexpr int kAnimatedPropertyAwakeMode = 16;

template <typename ReadCurrent>
int32_t CountTransformBindingsToWrite(const AnimationSetBindings& bindings, ReadCurrent readCurrent)
{
    const uint32_t total = bindings.m_TransformBindingCount;
    int32_t count = bindings.m_AnimatedTransformCount;
    if (count < 0 || uint32_t(count) > total)
        return int32_t(total);
    uint32_t valueOffset = 0;
    for (uint32_t index = uint32_t(count); index < total; ++index) {
        const uint32_t width = bindings.m_TransformBindings[index].m_Channel == kQuaternionChannel ? 4u : 3u;
        if (valueOffset + width > bindings.m_ConstantValueCount)
            return int32_t(total); // a short value list: write everything rather than trust it
        const float* constantValues = bindings.m_ConstantValues + valueOffset;
        valueOffset += width;
        float current[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!readCurrent(index, current))
            continue;
        for (uint32_t component = 0; component < width; ++component)
            if (!(std::fabs(current[component] - constantValues[component]) <= 1e-5f)) { // NaN differs too
                count = int32_t(index) + 1;
                break;
            }
    }
    return count;
}

} // namespace animation
