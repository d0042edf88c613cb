#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"

#include "Runtime/Animation/Evaluation/Motion/HumanoidClip.h"
#include "Runtime/Animation/Evaluation/Motion/MotionBlending.h"
#include "Runtime/Animation/Evaluation/Motion/RootMotion.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Playables/TempBlobAllocator.h"

#include <algorithm>

namespace animation {

namespace {
const AvatarInput& AvatarInputOf(const AnimationEvaluationInput& input)
{
    static const AvatarInput kNewInput;
    return input.avatarInput ? *input.avatarInput : kNewInput;
}

bool LinearVelocityBlending(const AnimationEvaluationInput& input)
{
    return AvatarInputOf(input).m_LinearVelocityBlending;
}

bool WantsMotion(const AnimatorEvaluationContext& context)
{
    return context.hasGenericRootMotion || context.isHuman;
}

bool CanEvaluate(const AnimatorEvaluationContext& context, const EvaluationOutput& output)
{
    return CanEvaluateInto(context, output);
}

void ForEachHumanPose(EvaluationOutput& output, void (*fn)(human::HumanPose&))
{
    if (output.m_HumanPose)
        fn(*output.m_HumanPose);
    if (output.m_HumanPoseBase)
        fn(*output.m_HumanPoseBase);
}

void ResetMotionAndPoses(const AnimatorEvaluationContext& context, EvaluationOutput& output)
{
    if (WantsMotion(context) && output.m_MotionOutput)
        MotionOutputClear(*output.m_MotionOutput);
    if (context.isHuman)
        ForEachHumanPose(output, human::HumanPoseClear);
}

// Nothing written: an empty mask and a neutral motion and pose.
void WriteNothing(const AnimatorEvaluationContext& context, EvaluationOutput& output)
{
    ClearValueArrayMask(*output.m_ValuesMask);
    ResetMotionAndPoses(context, output);
}

bool HasRootMotionBone(const AvatarConstant* avatar)
{
    return avatar && avatar->m_RootMotionBoneIndex != -1;
}

void EvaluateUnboundClip(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                         const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    if (clip.m_KeepUnanimatedValues) {
        WriteNothing(context, output);
        return;
    }
    FillValueArrayMask(*output.m_ValuesMask, true);
    const ValueArray* defaults = input.defaultValuesOverride ? input.defaultValuesOverride : context.defaultValues;
    CopyValueArrayMasked(*defaults, *output.m_Values, *output.m_ValuesMask);
    ResetMotionAndPoses(context, output);
}

ClipInput MakeClipInput(const ClipNodeEvaluationState& clip, const AnimationEvaluationInput& input)
{
    ClipInput clipInput;
    if (clip.m_ClipLength != 0.0f) {
        clipInput.m_NormalizedTime = clip.m_Time / clip.m_ClipLength;
        clipInput.m_PreviousNormalizedTime = clip.m_PreviousTime / clip.m_ClipLength;
    }
    const AvatarInput& avatarInput = AvatarInputOf(input);
    clipInput.m_TargetIndex = std::clamp(avatarInput.m_TargetIndex, 0, 5);
    clipInput.m_TargetNormalizedTime = avatarInput.m_TargetTime;
    clipInput.m_Speed = clip.m_DirectionFactor;
    clipInput.m_Mirror = clip.m_Mirror;
    clipInput.m_CycleOffset = clip.m_CycleOffset;
    return clipInput;
}

// The start, stop and reference values of the clip's animated slots; all null when one cannot be made.
struct ClipDeltaValues
{
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;

    bool Make(const AnimatorEvaluationContext& context, BlobAllocator& allocator)
    {
        start = CreateValueArray(*context.valueConstant, allocator);
        stop = CreateValueArray(*context.valueConstant, allocator);
        reference = CreateValueArray(*context.valueConstant, allocator);
        if (start && stop && reference)
            return true;
        Destroy(allocator);
        return false;
    }
    void Destroy(BlobAllocator& allocator)
    {
        DestroyValueArray(reference, allocator);
        DestroyValueArray(stop, allocator);
        DestroyValueArray(start, allocator);
        start = stop = reference = nullptr;
    }
};

// The additive humanoid clip as a pose relative to the clip's reference pose, with neutral goals and no motion.
void MakeHumanPoseAdditive(const ClipMuscleConstant& muscle, MotionOutput& motion, human::HumanPose& pose)
{
    human::HumanPose reference;
    human::HumanPoseInit(reference);
    if (muscle.m_ValueArrayReferencePoseCount > 0)
        HumanPoseFromClipValues(muscle, muscle.m_ValueArrayReferencePose.Get(), reference);
    else
        HumanPoseFromClipStartValues(muscle, muscle.m_ValueArrayDelta.Get(), reference);
    if (muscle.m_Mirror)
        human::HumanPoseMirror(reference);
    pose.m_RootX = xformMul(motion.MotionX, reference.m_RootX);
    human::HumanPoseSub(pose, pose, reference);
    for (human::HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform();
    MotionOutputClear(motion);
}

void EvaluateGenericClipRoot(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                             const ClipDeltaValues& deltas, bool loopBlend, EvaluationOutput& output,
                             BlobAllocator& allocator)
{
    MotionOutput& motion = *output.m_MotionOutput;
    if (input.additive) {
        MotionOutputClear(motion);
        return;
    }
    if (!context.skeletonBindings.m_NodeSlots)
        return;
    SkeletonPose* pose = NewRootMotionSkeletonPose(*context.avatarConstant, allocator);
    SkeletonPose* globalPose = pose ? NewRootMotionSkeletonPose(*context.avatarConstant, allocator) : nullptr;
    if (globalPose) {
        const ValueArray& values = *output.m_Values;
        ComputeGenericRootMotion(*context.avatarConstant, context.skeletonBindings, motion, values,
                                 deltas.start ? *deltas.start : values, deltas.stop ? *deltas.stop : values, *pose,
                                 *globalPose, loopBlend && deltas.start);
    }
    FreeSkeletonPose(globalPose, allocator);
    FreeSkeletonPose(pose, allocator);
}

float GravityWeight(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                    const EvaluationOutput& output)
{
    const int32_t index = context.gravityWeightIndex;
    const ValueArray& values = *output.m_Values;
    const ValueArrayMask& mask = *output.m_ValuesMask;
    if (index >= 0 && uint32_t(index) < values.m_FloatCount && uint32_t(index) < mask.m_FloatCount &&
        mask.m_FloatValues[index])
        return values.m_FloatValues[index];
    if (!context.isHuman && !HasRootMotionBone(context.avatarConstant))
        return 1.0f;
    return clip.m_MuscleClip->m_LoopBlendPositionY ? 1.0f : 0.0f;
}

bool IsBoundClip(const ClipNodeEvaluationState& clip)
{
    return clip.m_MuscleClip && clip.m_BindingEntry && clip.m_ClipMemory && !clip.m_MuscleClip->m_Clip.IsNull();
}

// The clip's curves at time, in a clip output of its own: in place for a clip of few curves, which is most of
// them (the evaluation then takes no temporary block for them), else from the allocator; Get() is null when that
// refuses. The node is bound: its clip memory was made from this clip, which checked it.
class ClipSamples
{
public:
    static constexpr uint32_t kInPlaceCount = 32;

    ClipSamples(const ClipNodeEvaluationState& clip, float time, BlobAllocator& allocator) : m_Allocator(allocator)
    {
        const Clip& sampled = *clip.m_MuscleClip->m_Clip;
        const uint64_t count = ClipCurveCountOf(sampled);
        if (count <= kInPlaceCount) {
            std::fill_n(m_Values, count, 0.0f);
            m_InPlace.m_Count = uint32_t(count);
            if (count > 0)
                m_InPlace.m_Values.Set(m_Values);
            m_Output = &m_InPlace;
        } else {
            m_Output = m_Allocated = CreateClipOutputOfCheckedClip(sampled, allocator);
        }
        if (m_Output)
            SampleClipValues(sampled, time, *clip.m_ClipMemory, *m_Output);
    }
    ~ClipSamples() { DestroyClipOutput(m_Allocated, m_Allocator); }
    ClipSamples(const ClipSamples&) = delete;
    ClipSamples& operator=(const ClipSamples&) = delete;

    const ClipOutput* Get() const { return m_Output; }

private:
    BlobAllocator& m_Allocator;
    ClipOutput* m_Output = nullptr;
    ClipOutput* m_Allocated = nullptr;
    ClipOutput m_InPlace;
    alignas(16) float m_Values[kInPlaceCount];
};

// What a clip node writes where its clip has no curve, when it writes defaults.
const ValueArray& ClipDefaults(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                               const AnimationEvaluationInput& input)
{
    return clip.m_KeepUnanimatedValues || !input.defaultValuesOverride ? *context.defaultValues
                                                                       : *input.defaultValuesOverride;
}

// A bound clip node that writes values only: no motion or pose wanted, not additive, no loop blend. Its
// evaluation is its samples through the slot maps and nothing more.
bool IsPlainClip(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                 const AnimationEvaluationInput& input)
{
    return IsBoundClip(clip) && !WantsMotion(context) && !input.additive && !LoopBlends(*clip.m_MuscleClip);
}

// A plain clip node adds its samples straight into a blend's sum through its slot maps, with the result its own
// evaluation and the blend of that would give. False, having done nothing, for any other node.
bool AccumulatePlainClip(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                         const AnimationEvaluationInput& input, float weight, bool first,
                         ValueAccumulation& accumulation, BlobAllocator& allocator)
{
    if (!IsPlainClip(clip, context, input))
        return false;
    const ClipMuscleConstant& muscle = *clip.m_MuscleClip;
    const ClipInput clipInput = MakeClipInput(clip, input);
    // A refused clip output writes nothing, as the node's own evaluation does.
    const ClipSamples sampled(clip, ClipTimeOf(muscle, clipInput, clipInput.m_NormalizedTime).time, allocator);
    if (const ClipOutput* samples = sampled.Get()) {
        const AnimationClipSetEntry& entry = *clip.m_BindingEntry;
        AccumulateClipValues(ClipDefaults(clip, context, input), samples->m_Values.Get(), samples->m_Count, entry,
                             sizeof(int32_t), entry.m_Clip.pptrCurveMappingCount, accumulation,
                             !clip.m_KeepUnanimatedValues, weight, first);
    }
    return true;
}

void EvaluateBoundClip(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                       const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    const ClipMuscleConstant& muscle = *clip.m_MuscleClip;
    const bool human = context.isHuman && output.m_HumanPose;
    const bool rootMotion = context.hasGenericRootMotion;
    MotionOutput* motion = WantsMotion(context) ? output.m_MotionOutput : nullptr;
    const ClipInput clipInput = MakeClipInput(clip, input);
    const ClipTimeAt at = ClipTimeOf(muscle, clipInput, clipInput.m_NormalizedTime);

    if (motion && human)
        SampleMotionAndGoals(*motion, muscle, clipInput, *clip.m_ClipMemory);
    else if (motion && rootMotion)
        ComputeClipRootMotion(muscle, clipInput, *motion, *clip.m_ClipMemory);

    TempBlobAllocator allocator;
    const ClipSamples sampled(clip, at.time, allocator);
    const ClipOutput* samples = sampled.Get();
    if (!samples) {
        WriteNothing(context, output);
        return;
    }
    const AnimationClipSetEntry& entry = *clip.m_BindingEntry;
    ValuesFromClip(ClipDefaults(clip, context, input), samples->m_Values.Get(), samples->m_Count, entry,
                   sizeof(int32_t), entry.m_Clip.pptrCurveMappingCount, *output.m_Values, *output.m_ValuesMask,
                   !clip.m_KeepUnanimatedValues);

    const bool loopBlend = LoopBlends(muscle);
    ClipDeltaValues deltas;
    if ((input.additive || loopBlend) && deltas.Make(context, allocator))
        ClipStartStopValues(muscle, entry, *output.m_ValuesMask, *deltas.start, *deltas.stop, *deltas.reference);

    if (motion && human) {
        EvaluateHumanoidClip(muscle, clipInput, samples->m_Values.Get(), *motion, *output.m_HumanPose,
                             *clip.m_ClipMemory);
        if (input.additive)
            MakeHumanPoseAdditive(muscle, *motion, *output.m_HumanPose);
        if (output.m_HumanPoseBase)
            human::HumanPoseCopy(*output.m_HumanPoseBase, *output.m_HumanPose, false);
    } else if (motion && rootMotion && HasRootMotionBone(context.avatarConstant)) {
        EvaluateGenericClipRoot(context, input, deltas, loopBlend, output, allocator);
    }

    if (motion) {
        motion->GravityWeight = GravityWeight(clip, context, output);
        if (!LinearVelocityBlending(input)) {
            // Velocities are blended as displacements; the finishing step turns them back by the frame's delta.
            const math::float4 deltaTime(motion->DeltaTime);
            motion->Velocity = motion->Velocity * deltaTime;
            motion->AngularVelocity = motion->AngularVelocity * deltaTime;
        }
    }

    if (input.additive && deltas.reference)
        SubtractReferenceValues(*deltas.reference, *output.m_Values, *output.m_ValuesMask);
    if (loopBlend && deltas.start)
        ApplyLoopPoseCorrection(*deltas.start, *deltas.stop, *output.m_Values, at.normalized, *output.m_ValuesMask);

    deltas.Destroy(allocator);
}

void ClearForBlend(const AnimatorEvaluationContext& context, EvaluationOutput& output)
{
    ClearValueArrayMask(*output.m_ValuesMask);
    if (WantsMotion(context) && output.m_MotionOutput)
        MotionOutputZero(*output.m_MotionOutput);
    if (context.isHuman)
        ForEachHumanPose(output, human::HumanPoseZero);
}

void AccumulateInput(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                     const EvaluationOutput& source, float weight, ValueArrayWeights& weights, EvaluationOutput& output)
{
    AccumulateValueArray(*output.m_Values, weights, *output.m_ValuesMask, *source.m_Values, *source.m_ValuesMask,
                         weight);
    if (WantsMotion(context) && output.m_MotionOutput && source.m_MotionOutput)
        AccumulateMotionOutput(*output.m_MotionOutput, *source.m_MotionOutput, weight, context.hasGenericRootMotion,
                               context.isHuman, *input.humanMask);
    if (!context.isHuman)
        return;
    if (output.m_HumanPose && source.m_HumanPose)
        human::HumanPoseAccumulate(*output.m_HumanPose, *source.m_HumanPose, weight);
    if (output.m_HumanPoseBase && source.m_HumanPoseBase)
        human::HumanPoseAccumulate(*output.m_HumanPoseBase, *source.m_HumanPoseBase, weight);
}

void FinishBlend(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                 const ValueArrayWeights& weights, float weightSum, EvaluationOutput& output)
{
    FinishAccumulatedValueArray(*output.m_Values, *output.m_ValuesMask, weights, context.defaultValues);
    if (WantsMotion(context) && output.m_MotionOutput)
        FinishMotionOutput(*output.m_MotionOutput, context.hasGenericRootMotion, context.isHuman, *input.humanMask,
                           weightSum);
    if (!context.isHuman)
        return;
    if (output.m_HumanPose)
        human::HumanPoseFinishAccumulation(*output.m_HumanPose, weightSum);
    if (output.m_HumanPoseBase)
        human::HumanPoseFinishAccumulation(*output.m_HumanPoseBase, weightSum);
}

AnimationLayerRecord RecordOf(const AnimationLayerRecord* records, uint32_t recordCount, int32_t layer)
{
    return uint32_t(layer) < recordCount ? records[layer] : AnimationLayerRecord{};
}

AnimationEvaluationInput LayerInput(const AnimationEvaluationInput& input, const AnimationLayerRecord& record,
                                    EvaluationOutput* const* keptOutputs)
{
    AnimationEvaluationInput layer = input;
    layer.additive = record.additive;
    layer.humanMask = record.humanMask ? record.humanMask : input.humanMask;
    layer.defaultValuesOverride = keptOutputs && keptOutputs[0] ? keptOutputs[0]->m_Values : nullptr;
    return layer;
}

// The layer's mask without the hands the avatar's human lacks.
human::HumanPoseMask HandFilteredMask(const human::HumanPoseMask& mask, const AvatarConstant* avatar)
{
    const human::Human* humanDescription = avatar ? avatar->m_Human.Get() : nullptr;
    human::HumanPoseMask filtered = mask;
    const bool leftHand = humanDescription && humanDescription->m_HasLeftHand;
    const bool rightHand = humanDescription && humanDescription->m_HasRightHand;
    human::MaskSetBit(filtered, human::kMaskLeftHandBit, leftHand && human::MaskTestBit(mask, human::kMaskLeftHandBit));
    human::MaskSetBit(filtered, human::kMaskRightHandBit,
                      rightHand && human::MaskTestBit(mask, human::kMaskRightHandBit));
    return filtered;
}

void BlendLayer(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& layerInput, float weight,
                const EvaluationOutput& layer, EvaluationOutput& output)
{
    const bool additive = layerInput.additive;
    BlendValueArrayLayer(*context.defaultValues, *layer.m_Values, *layer.m_ValuesMask, weight, additive,
                         *output.m_Values, *output.m_ValuesMask);
    if (!additive && WantsMotion(context) && output.m_MotionOutput && layer.m_MotionOutput)
        LerpMotionOutput(*output.m_MotionOutput, *layer.m_MotionOutput, weight, false, context.isHuman,
                         *layerInput.humanMask);
    if (!context.isHuman || !output.m_HumanPose || !layer.m_HumanPose)
        return;
    const human::HumanPoseMask mask = HandFilteredMask(*layerInput.humanMask, context.avatarConstant);
    auto blend = additive ? human::HumanPoseAddMasked : human::HumanPoseBlend;
    blend(*output.m_HumanPose, *layer.m_HumanPose, weight, mask);
    if (output.m_HumanPoseBase && layer.m_HumanPoseBase && human::MaskHasRoot(mask))
        blend(*output.m_HumanPoseBase, *layer.m_HumanPoseBase, weight, mask);
}

void EvaluateSingleLayer(const AnimationEvaluationInputs& inputs, const AnimationLayerRecord& record,
                         EvaluationOutput* const* keptOutputs, const AnimatorEvaluationContext& context,
                         const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    const AnimationEvaluationInput layerInput = LayerInput(input, record, keptOutputs);
    if (!inputs.IsEmpty(0))
        inputs.Evaluate(0, context, layerInput, output);
    if (context.isHuman && output.m_HumanPose)
        human::HumanPoseApplyMask(*output.m_HumanPose, *layerInput.humanMask);
    if (keptOutputs && keptOutputs[0])
        CopyEvaluationOutput(output, *keptOutputs[0], context.hasGenericRootMotion, context.isHuman,
                             *layerInput.humanMask);
}
} // namespace

bool CanEvaluateInto(const AnimatorEvaluationContext& context, const EvaluationOutput& output)
{
    return context.valueConstant && context.defaultValues && output.m_Values && output.m_ValuesMask;
}

void EvaluateClipNode(const ClipNodeEvaluationState& clip, const AnimatorEvaluationContext& context,
                      const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    if (!CanEvaluate(context, output))
        return;
    if (IsBoundClip(clip))
        EvaluateBoundClip(clip, context, input, output);
    else
        EvaluateUnboundClip(clip, context, input, output);
}

void EvaluateMixerInputs(const AnimationEvaluationInputs& inputs, const AnimatorEvaluationContext& context,
                         const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    if (!CanEvaluate(context, output))
        return;
    int32_t activeCount = 0;
    int32_t lastActive = -1;
    for (int32_t port = 0; port < inputs.Count(); ++port) {
        if (!inputs.IsEmpty(port) && inputs.Weight(port) > 0.0f) {
            ++activeCount;
            lastActive = port;
        }
    }
    if (activeCount == 0) {
        WriteNothing(context, output);
        return;
    }
    if (activeCount == 1 && inputs.Weight(lastActive) == 1.0f) {
        inputs.Evaluate(lastActive, context, input, output);
        return;
    }

    ClearForBlend(context, output);
    TempBlobAllocator allocator;
    // Temporaries take the output's layout: it was made from the value constant, which need not be walked again.
    const ValueArrayLayout layout = LayoutOfValueArray(*output.m_Values);
    ValueArrayWeights* weights = CreateValueArrayWeights(layout, allocator);
    if (!weights) {
        WriteNothing(context, output);
        return;
    }
    ValueAccumulation accumulation(*output.m_Values, *weights, *output.m_ValuesMask);
    // An output for the inputs that need one of their own, made for the first of them.
    EvaluationOutput* source = nullptr;
    float weightSum = 0.0f;
    for (int32_t port = 0; port < inputs.Count(); ++port) {
        const float weight = inputs.Weight(port);
        if (inputs.IsEmpty(port) || !(weight > 0.0f))
            continue;
        // Nothing has been added yet while the sum is still zero.
        const bool first = weightSum == 0.0f;
        weightSum += weight;
        ClipNodeEvaluationState clip;
        if (inputs.ClipState(port, clip) &&
            AccumulatePlainClip(clip, context, input, weight, first, accumulation, allocator))
            continue;
        if (!source)
            source = CreateEvaluationOutput(layout, context.hasGenericRootMotion, context.isHuman,
                                            context.layersAffectMassCenter, allocator);
        if (!source) {
            DestroyValueArrayWeights(weights, allocator);
            WriteNothing(context, output);
            return;
        }
        inputs.Evaluate(port, context, input, *source);
        AccumulateInput(context, input, *source, weight, *weights, output);
    }
    FinishBlend(context, input, *weights, weightSum, output);
    DestroyEvaluationOutput(source, allocator);
    DestroyValueArrayWeights(weights, allocator);
}

void EvaluateLayerInputs(const AnimationEvaluationInputs& inputs, const AnimationLayerRecord* records,
                         uint32_t recordCount, EvaluationOutput* const* keptOutputs,
                         const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                         EvaluationOutput& output)
{
    if (!CanEvaluate(context, output))
        return;
    const int32_t count = inputs.Count();
    if (count == 1) {
        EvaluateSingleLayer(inputs, RecordOf(records, recordCount, 0), keptOutputs, context, input, output);
        return;
    }
    // A set flag means "not written yet" until the final inversion.
    FillValueArrayMask(*output.m_ValuesMask, true);
    ResetMotionAndPoses(context, output);
    TempBlobAllocator allocator;
    EvaluationOutput* shared = keptOutputs ? nullptr : CreateContextEvaluationOutput(context, allocator);
    for (int32_t layer = 0; layer < count; ++layer) {
        const float weight = inputs.Weight(layer);
        EvaluationOutput* layerOutput = keptOutputs ? keptOutputs[layer] : shared;
        if (!(weight > 0.0f) || inputs.IsEmpty(layer) || !layerOutput)
            continue;
        const AnimationEvaluationInput layerInput =
            LayerInput(input, RecordOf(records, recordCount, layer), keptOutputs);
        inputs.Evaluate(layer, context, layerInput, *layerOutput);
        BlendLayer(context, layerInput, weight, *layerOutput, output);
    }
    DestroyEvaluationOutput(shared, allocator);
    InvertValueArrayMask(*output.m_ValuesMask);
}

void EvaluateCapturedOutput(const EvaluationOutput* captured, const AnimatorEvaluationContext& context,
                            const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    if (captured)
        CopyEvaluationOutput(*captured, output, context.hasGenericRootMotion, context.isHuman, *input.humanMask);
}

void BeginAnimationEvaluation(const AnimatorEvaluationContext& context, EvaluationOutput& output)
{
    if (output.m_ValuesMask)
        WriteNothing(context, output);
    else
        ResetMotionAndPoses(context, output);
}

void FinishAnimationEvaluation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                               EvaluationOutput& output)
{
    if (!CanEvaluate(context, output))
        return;
    InvertValueArrayMask(*output.m_ValuesMask);
    CopyValueArrayMasked(*context.defaultValues, *output.m_Values, *output.m_ValuesMask);
    if (!WantsMotion(context) || !output.m_MotionOutput)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    motion.DeltaTime = AvatarInputOf(input).m_DeltaTime;
    if (LinearVelocityBlending(input))
        return;
    if (motion.DeltaTime != 0.0f) {
        const math::float4 deltaTime(motion.DeltaTime);
        motion.Velocity = motion.Velocity / deltaTime;
        motion.AngularVelocity = motion.AngularVelocity / deltaTime;
    } else {
        motion.Velocity = math::float4(0.0f);
        motion.AngularVelocity = math::float4(0.0f);
    }
}

EvaluationOutput* CreateContextEvaluationOutput(const AnimatorEvaluationContext& context, BlobAllocator& allocator)
{
    if (!context.valueConstant)
        return nullptr;
    return CreateEvaluationOutput(*context.valueConstant, context.hasGenericRootMotion, context.isHuman,
                                  context.layersAffectMassCenter, allocator);
}

SkeletonPose* NewRootMotionSkeletonPose(const AvatarConstant& avatar, BlobAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_RootMotionSkeleton.Get();
    if (!skeleton)
        return nullptr;
    SkeletonPose* pose = NewSkeletonPose(*skeleton, allocator);
    const SkeletonPose* defaults = avatar.m_RootMotionSkeletonPose.Get();
    if (pose && defaults && defaults->m_X.Get()) {
        const uint32_t count = std::min(pose->m_Count, defaults->m_Count);
        std::copy(defaults->m_X.Get(), defaults->m_X.Get() + count, pose->m_X.Get());
    }
    return pose;
}

void RootTransformFromValues(const AvatarConstant& avatar, const SkeletonValueBindings& bindings, xform& root,
                             const ValueArray& values, SkeletonPose& pose, SkeletonPose& globalPose)
{
    const Skeleton* skeleton = avatar.m_RootMotionSkeleton.Get();
    const SkeletonPose* reference =
        avatar.m_DefaultPose.IsNull() ? avatar.m_AvatarSkeletonPose.Get() : avatar.m_DefaultPose.Get();
    const int32_t* avatarNodeOf = avatar.m_RootMotionSkeletonIndexArray.Get();
    if (!skeleton || !reference || !avatarNodeOf || pose.m_Count == 0 || globalPose.m_Count == 0)
        return;
    // The root-motion skeleton's node for the avatar's root-motion bone.
    const uint32_t nodeCount = std::min({avatar.m_RootMotionSkeletonIndexCount, pose.m_Count, globalPose.m_Count});
    const int32_t* found = std::find(avatarNodeOf, avatarNodeOf + nodeCount, avatar.m_RootMotionBoneIndex);
    if (found == avatarNodeOf + nodeCount)
        return;
    const int32_t bone = int32_t(found - avatarNodeOf);
    PoseFromValuesAlongChain(*skeleton, *reference, values, bindings.m_NodeSlots, bindings.m_NodeSlotCount,
                             avatarNodeOf, pose, bone, -1);
    if (bone > 0) {
        pose.m_X[0] = root;
        ChainToGlobal(*skeleton, pose, globalPose, bone, -1);
        root = globalPose.m_X[bone];
    }
    pose.m_X[0] = xform();
    globalPose.m_X[0] = xform();
}

void ComputeGenericRootMotion(const AvatarConstant& avatar, const SkeletonValueBindings& bindings, MotionOutput& motion,
                              const ValueArray& values, const ValueArray& startValues, const ValueArray& stopValues,
                              SkeletonPose& pose, SkeletonPose& globalPose, bool loopBlend)
{
    if (loopBlend) {
        RootTransformFromValues(avatar, bindings, motion.MotionStartX, startValues, pose, globalPose);
        RootTransformFromValues(avatar, bindings, motion.MotionStopX, stopValues, pose, globalPose);
    }
    RootTransformFromValues(avatar, bindings, motion.MotionX, values, pose, globalPose);
}

} // namespace animation
