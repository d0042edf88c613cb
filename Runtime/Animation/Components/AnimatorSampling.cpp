// One clip sampled onto the Animator's hierarchy at once, outside the frame update, through bindings of its own:
// the frame's bindings, playables and state stay as they are.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/ControllerClipBindings.h"
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"
#include "Runtime/Animation/Evaluation/Clip/Clip.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/SingleClipController.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cstdint>

namespace {
// The blocks of one sampling, all given back when it ends.
struct SampleBlocks
{
    animation::ControllerConstant* controller = nullptr;
    animation::AnimationSetBindings* clipSet = nullptr;
    animation::GenericBindingConstant* bindings = nullptr;
    animation::ClipMemory* clipMemory = nullptr;
};

// The sampled values into the hierarchy: the human skeleton first, then properties, references and transforms.
void WriteSampledValues(const AvatarBindingSet& set, const animation::GenericBindingConstant& bindings,
                        const animation::ValueArray& values, bool human, bool hierarchy, Transform& root)
{
    if (human && hierarchy && set.skeleton && set.workspace->m_AvatarPose)
        animation::WriteSkeletonPoseToTransforms(*set.skeleton, *set.workspace->m_AvatarPose, true);
    animation::WriteFloatValues(bindings, values);
    animation::WriteObjectValues(bindings, values);
    if (hierarchy)
        animation::WriteTransformValues(bindings, values, root);
    animation::SendTransformChanges(root);
}
} // namespace

bool Animator::SampleAnimatorClip(AnimationClip& clip, float time)
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (clip.IsLegacy() || !controller)
        return false;
    // The one-clip controller takes its parameter layout from the controller's constant; one without a constant
    // (an override of nothing) has no layout to give.
    const animation::ControllerConstant* source = controller->GetAsset();
    const animation::ClipMuscleConstant* muscle = clip.GetMuscleClip();
    const animation::Clip* stores = muscle ? muscle->m_Clip.Get() : nullptr;
    if (!source)
        return false;

    Avatar* avatar = GetAvatar();
    AvatarBindingSet set;
    BuildAvatarSet(set, avatar ? avatar->GetConstant() : nullptr, true);
    SampleBlocks blocks;
    ControllerBindingSet curves;
    bool sampled = false;
    if (set.initialized)
        blocks.controller = animation::BuildSingleClipController(clip.GetName(), source, m_Allocator);
    if (blocks.controller) {
        const animation::AnimationClipView view = MakeAnimationClipView(&clip);
        blocks.clipSet = animation::CreateControllerBindings(blocks.controller, &view, 1, m_Allocator);
    }
    Transform& root = GetAvatarRoot();
    if (blocks.clipSet) {
        blocks.bindings =
            m_HasTransformHierarchy
                ? animation::CreateGenericBindingConstant(*blocks.clipSet, root, *set.constant, blocks.controller,
                                                          m_AllowConstantClipSamplingOptimization, m_Allocator)
                : animation::CreateOptimizedGenericBindingConstant(
                      *blocks.clipSet, root, *set.constant, blocks.controller, *set.skeleton,
                      m_AllowConstantClipSamplingOptimization, m_Allocator);
        curves.clipSet = blocks.clipSet;
        curves.bindings = blocks.bindings;
    }
    animation::AvatarWorkspace* workspace = set.workspace;
    const animation::AnimatorLayerBindingData* layer = blocks.bindings ? &blocks.bindings->m_Layer : nullptr;
    if (layer && layer->m_ValueConstant) {
        workspace->m_Values = animation::CreateValueArray(*layer->m_ValueConstant, m_Allocator);
        workspace->m_ValuesMask = animation::CreateValueArrayMask(*layer->m_ValueConstant, m_Allocator);
        if (workspace->m_Values && layer->m_DefaultValues)
            animation::CopyValueArray(*layer->m_DefaultValues, *workspace->m_Values);
    }
    const animation::AnimationClipSet* clips = blocks.clipSet ? blocks.clipSet->m_AnimationSet : nullptr;
    const animation::AnimationClipSetEntry* entry = clips && clips->m_ClipCount == 1 ? clips->m_Entries : nullptr;
    if (stores && entry && workspace->m_Values && workspace->m_ValuesMask) {
        // The same curve count the clip node samples: a record asking for more than the clip has is refused.
        const uint64_t total = animation::ClipCurveCountOf(*stores);
        const uint64_t count = m_AllowConstantClipSamplingOptimization
                                   ? uint64_t(entry->m_CurveCount < 0 ? 0 : entry->m_CurveCount)
                                   : total;
        if (count <= total)
            blocks.clipMemory = animation::CreateClipMemory(*stores, uint32_t(count), m_Allocator);
    }
    if (blocks.clipMemory) {
        AnimatorEvaluationContext context;
        FillEvaluationContext(context, set, curves, m_AllowConstantClipSamplingOptimization);
        animation::ClipNodeEvaluationState state;
        state.m_MuscleClip = muscle;
        state.m_BindingEntry = entry;
        state.m_ClipMemory = blocks.clipMemory;
        state.m_ClipLength = clip.GetLength();
        state.m_Time = time;
        state.m_PreviousTime = time;
        animation::EvaluationOutput output;
        output.m_Values = workspace->m_Values;
        output.m_ValuesMask = workspace->m_ValuesMask;
        output.m_MotionOutput = workspace->m_MotionOutput;
        output.m_HumanPose = workspace->m_HumanPose;
        output.m_HumanPoseBase = workspace->m_HumanPoseBase;
        AnimationEvaluationInput input;
        input.avatarInput = set.input;
        animation::BeginAnimationEvaluation(context, output);
        animation::EvaluateClipNode(state, context, input, output);
        animation::FinishAnimationEvaluation(context, input, output);
        if (context.isHuman) {
            animation::AvatarRetarget(*set.constant, *set.input, *workspace, *set.memory, *set.output, true);
            animation::AvatarWriteSkeleton(*set.constant, *set.input, *workspace, *set.memory, *set.output);
        }
        WriteSampledValues(set, *blocks.bindings, *workspace->m_Values, context.isHuman, m_HasTransformHierarchy, root);
        sampled = true;
    } else if (set.initialized && set.constant && animation::AvatarHasHuman(*set.constant) && workspace->m_HumanPose) {
        // Nothing to sample: a human still takes its neutral pose, so the skeleton never keeps a stale one.
        human::HumanPoseInit(*workspace->m_HumanPose);
        animation::AvatarRetarget(*set.constant, *set.input, *workspace, *set.memory, *set.output, true);
        animation::AvatarWriteSkeleton(*set.constant, *set.input, *workspace, *set.memory, *set.output);
        if (m_HasTransformHierarchy && set.skeleton && workspace->m_AvatarPose)
            animation::WriteSkeletonPoseToTransforms(*set.skeleton, *workspace->m_AvatarPose, true);
        animation::SendTransformChanges(root);
    }

    animation::DestroyClipMemory(blocks.clipMemory, m_Allocator);
    animation::DestroyGenericBindingConstant(blocks.bindings, m_Allocator);
    animation::DestroyAnimationSetBindings(blocks.clipSet, m_Allocator);
    animation::DestroySingleClipController(blocks.controller, m_Allocator);
    // The workspace takes its values and mask with it.
    DestroyAvatarSet(set);
    return sampled;
}
