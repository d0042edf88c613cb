#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimatorEvaluationContext.h"

#include <cstdint>

// How each kind of animation playable writes its result into an evaluation output, and the Animator's finishing
// step. The node classes hand their own fields to these steps; everything temporary comes from the evaluating
// thread's temporary memory and is given back before a step returns. Runs on the worker of one Animator's job.
namespace animation {

// What a clip node's evaluation reads of the node.
struct ClipNodeEvaluationState
{
    const ClipMuscleConstant* m_MuscleClip = nullptr;      // null when unbound or the clip has none
    const AnimationClipSetEntry* m_BindingEntry = nullptr; // the clip's maps in the bound clip set
    ClipMemory* m_ClipMemory = nullptr;
    float m_ClipLength = 0.0f; // seconds
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_DirectionFactor = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    bool m_KeepUnanimatedValues = true;
};

// A node's input ports as the blending steps see them; each node class answers for its own ports.
class AnimationEvaluationInputs
{
public:
    virtual ~AnimationEvaluationInputs() = default;
    virtual int32_t Count() const = 0;
    virtual float Weight(int32_t port) const = 0;
    virtual bool IsEmpty(int32_t port) const = 0;
    virtual void Evaluate(int32_t port, const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                          EvaluationOutput& output) const = 0;
    // Fills state when the port holds a clip node, whose samples a blend may then add straight into its sum (the
    // result is the one Evaluate gives); false for every other kind of input.
    virtual bool ClipState(int32_t port, ClipNodeEvaluationState& state) const
    {
        (void)port;
        (void)state;
        return false;
    }
};

// An output shaped for the context (its flags pick the motion and poses), from the given allocator; null without a
// value constant or when refused.
EvaluationOutput* CreateContextEvaluationOutput(const AnimatorEvaluationContext& context, BlobAllocator& allocator);

// Whether the context and the output allow an evaluation at all: without them every step writes nothing.
bool CanEvaluateInto(const AnimatorEvaluationContext& context, const EvaluationOutput& output);

void EvaluateClipNode(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                      const AnimationEvaluationInput& input, EvaluationOutput& output);

// Weighted blend of the ports of positive weight; a single port of weight 1 writes straight into the output.
void EvaluateMixerInputs(const AnimationEvaluationInputs& inputs, const AnimatorEvaluationContext& context,
                         const AnimationEvaluationInput& input, EvaluationOutput& output);

// Layers stacked in port order. A port past the recordCount records reads as a zero record; keptOutputs (null when
// the node keeps none) holds one output per port, which each layer then evaluates into and keeps.
void EvaluateLayerInputs(const AnimationEvaluationInputs& inputs, const AnimationLayerRecord* records,
                         uint32_t recordCount, EvaluationOutput* const* keptOutputs,
                         const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                         EvaluationOutput& output);

// A capture node replays what it captured; nothing when it has not captured.
void EvaluateCapturedOutput(const EvaluationOutput* captured, const AnimatorEvaluationContext& context,
                            const AnimationEvaluationInput& input, EvaluationOutput& output);

// Before the root's evaluation: nothing written yet, a neutral motion and neutral poses as the context wants them.
void BeginAnimationEvaluation(const AnimatorEvaluationContext& context, EvaluationOutput& output);
// After the root's evaluation: unwritten values take their defaults, and the motion covers the frame's delta time.
void FinishAnimationEvaluation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                               EvaluationOutput& output);

// The generic root motion of a clip from the avatar's root-motion bone: the motion's current root transform (and
// with loop blend its start and stop) carried from the root down to the bone through the values. The two poses are
// root-motion skeleton poses (NewRootMotionSkeletonPose).
void ComputeGenericRootMotion(const AvatarConstant& avatar, const SkeletonValueBindings& bindings, MotionOutput& motion,
                              const ValueArray& values, const ValueArray& startValues, const ValueArray& stopValues,
                              SkeletonPose& pose, SkeletonPose& globalPose, bool loopBlend);
// root becomes the bone's transform when the root-motion skeleton's node 0 stands at root.
void RootTransformFromValues(const AvatarConstant& avatar, const SkeletonValueBindings& bindings, xform& root,
                             const ValueArray& values, SkeletonPose& pose, SkeletonPose& globalPose);
// A pose of the avatar's root-motion skeleton holding its default pose; null without one or when refused.
SkeletonPose* NewRootMotionSkeletonPose(const AvatarConstant& avatar, BlobAllocator& allocator);

} // namespace animation
