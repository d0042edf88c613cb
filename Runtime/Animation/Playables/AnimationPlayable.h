#pragma once

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Animation/Playables/AnimatorEvaluationContext.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <new>
#include <utility>

class AnimationClip;
class AnimationClipPlayable;
class Animator;
class AnimatorControllerPlayable;
class UserList;

namespace animation {
struct ClipNodeEvaluationState;
struct EvaluationOutput;
} // namespace animation

using AnimationClipList = dynamic_array<AnimationClip*>;
using AnimationEventList = dynamic_array<AnimationEventFiring>;
using ControllerPlayableList = dynamic_array<AnimatorControllerPlayable*>;

// The base of every node an Animator plays: a pass-through that forwards each animation operation to its
// non-empty inputs in input order. Everything a node builds for evaluation comes from its allocator (label
// "Animation"), which must hand out blob-region blocks since the evaluation records hold 32-bit offsets.
class AnimationPlayable : public Playable
{
public:
    // Native construction: no managed object, never announced to the director's manager.
    explicit AnimationPlayable(BlobAllocator& allocator);
    ~AnimationPlayable() override;

    // Animation nodes read the Animator's bindings, which only the main thread may touch.
    bool CanPrepareOffMainThread() const override;
    AnimationPlayable* AsAnimation() override { return this; }
    // The node as a clip node, or null.
    virtual AnimationClipPlayable* AsClip() { return nullptr; }
    // Any connection made through the node itself asks the Animator for a rebind, refused or not.
    bool SetInputConnection(Playable* input, int32_t port) override;
    void ReleaseResources() override;

    virtual void SetEvaluationContext(const AnimatorEvaluationContext& context);
    virtual void EvaluateAnimation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                                   animation::EvaluationOutput& output);
    virtual void CollectClipList(AnimationClipList& clips);
    // A clip node fills what its evaluation reads of it, so that a mixer can add its samples into a blend without
    // an output of its own; every other node answers false.
    virtual bool GetClipEvaluationState(animation::ClipNodeEvaluationState& state) const;
    // previousOutput is null on the first evaluation.
    virtual void PrepareAnimation(const AnimatorEvaluationContext& context,
                                  const animation::EvaluationOutput* previousOutput);
    virtual void CollectAnimationEvents(float weight, AnimationEventList& events);
    virtual void CollectControllerPlayables(ControllerPlayableList& playables);
    virtual void BindAnimator(Animator& animator);
    virtual void UnbindAnimator();
    virtual void ReleaseAnimator();
    virtual void LinkClipUsers(UserList& users);
    virtual bool NeedsRebind() const;
    virtual AnimationClip* GetAnimationClip() const;
    virtual void SetEventFlags(int32_t flags);
    // Inputs first, in input order, then the node itself; every node must come from allocator.
    virtual void DestroyWithAllocator(BlobAllocator& allocator);
    // Runs the destructor and gives the node's memory back to allocator.
    virtual void DestroyNodeWithAllocator(BlobAllocator& allocator);

    BlobAllocator& GetAllocator() const { return *m_Allocator; }
    bool IsBound() const { return m_Bound != 0; }
    // Stores only a change: the flag's line is read by the evaluation on a worker each frame.
    void ClearRebind()
    {
        if (m_NeedsRebind)
            m_NeedsRebind = 0;
    }

    // Input index as an animation node; null for an empty port, an index past the end, and a node of another kind
    // (a script may connect any node), which the animation operations pass over.
    AnimationPlayable* GetAnimationInput(uint32_t index) const;

protected:
    uint8_t m_NeedsRebind = 0;
    BlobAllocator* m_Allocator;
    uint8_t m_Bound = 0;
};

// A node of type T built by engine code in allocator (which also becomes the node's own allocator). Null when the
// allocator refuses.
template <typename T, typename... Args> T* NewAnimationPlayable(BlobAllocator& allocator, Args&&... args)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    if (!block)
        return nullptr;
    return new (block) T(allocator, std::forward<Args>(args)...);
}

// Null for null and for a node that is not an animation node.
AnimationPlayable* AsAnimationPlayable(Playable* node);
// SetEvaluationContext on root and then on every input's subtree, pre-order, whatever the weights.
void SetEvaluationContextOnTree(Playable* root, const AnimatorEvaluationContext& context);
// ReleaseResources on every input's subtree, then on root (post-order).
void ReleaseResourcesOnTree(Playable* root);
// ConnectPlayables without asking for a rebind: engine code that builds trees connects through it.
bool ConnectAnimationPlayables(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
void DisconnectAnimationPlayableInput(Playable* target, uint32_t inputPort);
