#include "Runtime/Animation/Playables/AnimationPlayable.h"

AnimationPlayable::AnimationPlayable(BlobAllocator& allocator) : Playable(nullptr), m_Allocator(&allocator)
{
    AdvancePlayableBindingStamp();
}

AnimationPlayable::~AnimationPlayable() = default;

bool AnimationPlayable::CanPrepareOffMainThread() const
{
    return false;
}

bool AnimationPlayable::SetInputConnection(Playable* input, int32_t port)
{
    const bool connected = Playable::SetInputConnection(input, port);
    m_NeedsRebind = 1;
    return connected;
}

void AnimationPlayable::ReleaseResources()
{
    m_Bound = 0;
    AdvancePlayableBindingStamp();
    Playable::ReleaseResources();
}

AnimationPlayable* AnimationPlayable::GetAnimationInput(uint32_t index) const
{
    return AsAnimationPlayable(GetInput(index));
}

void AnimationPlayable::SetEvaluationContext(const AnimatorEvaluationContext&)
{
    m_Bound = 1;
}

bool AnimationPlayable::GetClipEvaluationState(animation::ClipNodeEvaluationState&) const
{
    return false;
}

void AnimationPlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                          const AnimationEvaluationInput& input, animation::EvaluationOutput& output)
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->EvaluateAnimation(context, input, output);
}

void AnimationPlayable::CollectClipList(AnimationClipList& clips)
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->CollectClipList(clips);
}

void AnimationPlayable::PrepareAnimation(const AnimatorEvaluationContext& context,
                                         const animation::EvaluationOutput* previousOutput)
{
    ClearRebind();
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->PrepareAnimation(context, previousOutput);
}

void AnimationPlayable::CollectAnimationEvents(float weight, AnimationEventList& events)
{
    const PlayableConnections& connections = GetConnections();
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index)) {
            const double inputWeight = double(weight) * double(connections.inputs[index].weight);
            child->CollectAnimationEvents(static_cast<float>(inputWeight), events);
        }
}

void AnimationPlayable::CollectControllerPlayables(ControllerPlayableList& playables)
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->CollectControllerPlayables(playables);
}

void AnimationPlayable::BindAnimator(Animator& animator)
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->BindAnimator(animator);
}

void AnimationPlayable::UnbindAnimator()
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->UnbindAnimator();
}

void AnimationPlayable::ReleaseAnimator()
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->ReleaseAnimator();
}

void AnimationPlayable::LinkClipUsers(UserList& users)
{
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->LinkClipUsers(users);
}

bool AnimationPlayable::NeedsRebind() const
{
    bool needsRebind = m_NeedsRebind != 0;
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (const AnimationPlayable* child = GetAnimationInput(index))
            needsRebind = child->NeedsRebind() || needsRebind;
    return needsRebind;
}

AnimationClip* AnimationPlayable::GetAnimationClip() const
{
    return nullptr;
}

void AnimationPlayable::SetEventFlags(int32_t) {}

void AnimationPlayable::DestroyWithAllocator(BlobAllocator& allocator)
{
    // An input's destructor empties its port here but keeps the port's place, so the indices stay valid.
    for (uint32_t index = 0; index < GetInputCount(); ++index)
        if (AnimationPlayable* child = GetAnimationInput(index))
            child->DestroyWithAllocator(allocator);
    DestroyNodeWithAllocator(allocator);
}

void AnimationPlayable::DestroyNodeWithAllocator(BlobAllocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

AnimationPlayable* AsAnimationPlayable(Playable* node)
{
    return node ? node->AsAnimation() : nullptr;
}

void SetEvaluationContextOnTree(Playable* root, const AnimatorEvaluationContext& context)
{
    if (!root)
        return;
    if (AnimationPlayable* node = AsAnimationPlayable(root))
        node->SetEvaluationContext(context);
    for (uint32_t index = 0; index < root->GetInputCount(); ++index)
        SetEvaluationContextOnTree(root->GetInput(index), context);
}

void ReleaseResourcesOnTree(Playable* root)
{
    if (!root)
        return;
    for (uint32_t index = 0; index < root->GetInputCount(); ++index)
        ReleaseResourcesOnTree(root->GetInput(index));
    root->ReleaseResources();
}

bool ConnectAnimationPlayables(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    const bool connected = ConnectPlayables(source, target, sourceOutputPort, targetInputPort);
    if (AnimationPlayable* node = AsAnimationPlayable(source))
        node->ClearRebind();
    if (AnimationPlayable* node = AsAnimationPlayable(target))
        node->ClearRebind();
    return connected;
}

void DisconnectAnimationPlayableInput(Playable* target, uint32_t inputPort)
{
    DisconnectPlayableInput(target, inputPort);
    if (AnimationPlayable* node = AsAnimationPlayable(target))
        node->ClearRebind();
}
