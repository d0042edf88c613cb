#pragma once

#include "Runtime/Animation/Playables/AnimationPlayable.h"

namespace animation {
struct ClipMemory;
struct ClipMuscleConstant;
struct StateMachineMemory;
} // namespace animation

enum AnimationClipStartState : int32_t
{
    kClipNotStarted = 0,
    kClipFirstUpdate = 1,
    kClipRunning = 2,
};

enum AnimationClipEventFlags : int32_t
{
    kClipEventFirstUpdate = 1,
    kClipEventTransitionRange = 2,
    kClipEventDefault = 128,
};

// Samples one clip at its own time. Its time moves in the prepare pass; the state-machine evaluation writes the
// fields of the nodes it builds directly.
class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable(BlobAllocator& allocator, AnimationClip* clip);
    ~AnimationClipPlayable() override;

    void PrepareFrame(const FrameData& data, Playable* parent) override;
    AnimationClipPlayable* AsClip() override { return this; }
    // Moves the time without advancing it: the old time becomes the previous time; inputs are not told.
    void SetTime(double time) override;
    double GetTime() const override;
    void ReleaseResources() override;

    void SetEvaluationContext(const AnimatorEvaluationContext& context) override;
    // Samples the clip at the node's time; without a muscle clip it writes nothing, or the defaults.
    void EvaluateAnimation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                           animation::EvaluationOutput& output) override;
    void CollectClipList(AnimationClipList& clips) override;
    bool GetClipEvaluationState(animation::ClipNodeEvaluationState& state) const override;
    void CollectAnimationEvents(float weight, AnimationEventList& events) override;
    // Drops the clip memory; the inputs are not told.
    void ReleaseAnimator() override;
    AnimationClip* GetAnimationClip() const override;
    void SetEventFlags(int32_t flags) override;

    const animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    const animation::AnimationClipSetEntry* m_BindingEntry = nullptr;
    animation::ClipMemory* m_ClipMemory = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_DirectionFactor = 1.0f;
    float m_CycleOffset = 0.0f;
    uint8_t m_Mirror = 0;
    uint8_t m_KeepUnanimatedValues = 1;
    int32_t m_StartState = kClipNotStarted;
    int32_t m_EventFlags = kClipEventDefault;
    const animation::StateMachineMemory* m_TransitionRecord = nullptr;
    AnimatorStateInfo m_StateInfo;
    AnimationClip* m_Clip = nullptr;
    float m_Speed = 1.0f;
    int32_t m_LastPreparedUpdateId = -1;

private:
    void DropClipMemory();
    void CollectOwnEvents(float weight, AnimationEventList& events);
};
