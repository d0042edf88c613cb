#pragma once

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <cstdint>

// Moving generic (non-muscle) values into value arrays: from a clip's sampled curves through one clip's slot maps
// of a clip set, from a clip's stored start, stop and reference values, and between skeleton poses and the value
// slots each avatar node is bound to. Nothing here allocates.
//
// Curve indices come from stored clips and node slots from scene bindings, so every map entry is checked against
// the curves there are, every slot against the value array's parts and every node against the pose; whatever does
// not fit is treated as unbound. The value arrays (and masks) must be made for the set's value constant or a prefix
// of it, since the maps hold one entry per slot of the set and carry no length of their own. Parts of records that
// are combined are walked as far as every record involved has elements.
namespace animation {

// The value slots one avatar node's transform is bound to, -1 for a component that is not bound.
struct ValueNodeSlots
{
    int32_t m_PositionSlot = -1;
    int32_t m_RotationSlot = -1;
    int32_t m_ScaleSlot = -1;
};

// Fills out from samples (one float per clip curve, sampleCount of them) through indexTable's maps. A slot whose
// curves the clip has takes them and its mask flag becomes true; any other slot copies the same slot of defaults
// and its flag becomes defaultMaskValue. Positions are (x, y, z, 0), scales (x, y, z, 1), rotations the four
// quaternion curves as sampled, or, with only Euler curves, the quaternion of those angles (degrees) in the slot's
// rotation order. An integer slot's sample is truncated toward zero to an entry n of the object table (the entry
// clip's pptrCurveMapping, entryCount entries of entryStride bytes) and takes the entry's first 32-bit word; a
// sample that names no entry takes the default. Bools are left alone.
void ValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                    const AnimationClipSetEntry& indexTable, uint32_t entryStride, uint32_t entryCount, ValueArray& out,
                    ValueArrayMask& outMask, bool defaultMaskValue);

// ValuesFromClip followed by AccumulateValueArray of what it wrote, without the array in between: every slot
// ValuesFromClip would flag is added at weight to accumulation (its value, or its default when the clip lacks it).
// Slots run as far as defaults and the accumulation's records have elements. first tells that nothing has been
// added since the accumulation's touched mask was cleared.
void AccumulateClipValues(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                          const AnimationClipSetEntry& indexTable, uint32_t entryStride, uint32_t entryCount,
                          ValueAccumulation& accumulation, bool defaultMaskValue, float weight, bool first);

// For each masked position, rotation, scale and float slot that the clip animates, the clip's stored values at its
// start and stop (m_ValueArrayDelta) and its reference value (m_ValueArrayReferencePose, or the start value for a
// clip without one). Rotations from Euler curves are converted as ValuesFromClip converts them. Slots the clip does
// not animate keep their values.
void ClipStartStopValues(const ClipMuscleConstant& muscleConstant, const AnimationClipSetEntry& indexTable,
                         const ValueArrayMask& mask, ValueArray& startValues, ValueArray& stopValues,
                         ValueArray& referenceValues);

// One node's transform: each component's bound value, or reference's component where unbound or outside values.
xform NodeFromValues(const ValueArray& values, const ValueNodeSlots& slots, const xform& reference);
// Sets outPose along the chain from node up to (not including) stopNode or the root: each node's transform takes,
// component by component, the bound value of avatar node nodeIndexMap[node] or else that avatar node's component in
// referencePose. nodeIndexMap has one entry per skeleton node; nodeSlots has nodeSlotCount entries, one per avatar
// node. Nothing happens when node is -1 or stopNode.
void PoseFromValuesAlongChain(const Skeleton& skeleton, const SkeletonPose& referencePose, const ValueArray& values,
                              const ValueNodeSlots* nodeSlots, uint32_t nodeSlotCount, const int32_t* nodeIndexMap,
                              SkeletonPose& outPose, int32_t node, int32_t stopNode);
// The reverse, root of the chain first: each bound component of the chain's transforms in pose goes to its slot.
void ValuesFromPoseAlongChain(const Skeleton& skeleton, const SkeletonPose& pose, const ValueNodeSlots* nodeSlots,
                              uint32_t nodeSlotCount, const int32_t* nodeIndexMap, ValueArray& values, int32_t node,
                              int32_t stopNode);
// Each bound component of nodes 0 to count - 1 of pose (t to positions, q to rotations, s to scales) goes to its
// slot; nodeSlots has count entries.
void ValuesFromPose(uint32_t count, const SkeletonPose& pose, const ValueNodeSlots* nodeSlots, ValueArray& values);

// Streamed + dense + constant curves of the muscle constant's clip; 0 without a clip.
uint32_t ClipCurveCount(const ClipMuscleConstant& muscleConstant);
// Whether the clip has any motion translation or rotation curve (the first seven muscle curves).
bool ClipHasMotionCurves(const ClipMuscleConstant& muscleConstant);

} // namespace animation
