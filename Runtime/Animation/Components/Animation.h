#pragma once

#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"

#include <climits>
#include <cstdint>
#include <vector>

class AnimationClip;
class Animation;
class Transform;

// A state waiting in a component's queue to be cross-faded in.
struct QueuedAnimation
{
    int32_t playMode = 0;
    int32_t reserved = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

// The link by which a component sits in one of the two legacy animation lists.
struct AnimationListNode : IntrusiveListNode
{
    Animation* owner = nullptr;
};

// The frame list and the fixed-step list of legacy components.
struct LegacyAnimationLists
{
    IntrusiveList frame;
    IntrusiveList fixedStep;
};
LegacyAnimationLists* GetLegacyAnimationLists();
// Walks the fixed-step list inside a fixed step, else the frame list: each member advanced to the time once.
void UpdateAnimationList(LegacyAnimationLists& lists, double time, bool fixedStep);

// Publishes and withdraws the legacy networking's access to the states (allocated under "Animation").
void CreateAnimationStateSyncProvider();
void DestroyAnimationStateSyncProvider();

// The legacy animation component (class ID 111): plays legacy clips by name, one state each.
class Animation : public Behaviour
{
public:
    static constexpr int kClassID = 111;
    static constexpr int kLayoutVersion = 3;
    static constexpr uint32_t kClipMetaFlags = 0x800;
    using States = std::vector<AnimationState*>;

    Animation(int label, ObjectCreationMode mode);
    ~Animation() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Script operations.
    bool Play(const EngineString& name, int32_t playMode);
    void CrossFade(const EngineString& name, float fadeLength, int32_t playMode);
    void Blend(const EngineString& name, float targetWeight, float fadeLength);
    AnimationState* CrossFadeQueued(const EngineString& name, float fadeLength, int32_t queueMode, int32_t playMode);
    AnimationState* PlayQueued(const EngineString& name, int32_t queueMode, int32_t playMode)
    {
        return CrossFadeQueued(name, 0.0f, queueMode, playMode);
    }
    bool PlayDefaultAnimation(int32_t playMode);
    void Stop();
    void Stop(const EngineString& name);
    void Rewind();
    void Rewind(const EngineString& name);
    bool IsPlaying() const;
    bool IsPlaying(const EngineString& name);
    // Frames kWholeClipFirstFrame to kWholeClipLastFrame mean the whole clip.
    static constexpr int32_t kWholeClipFirstFrame = INT32_MIN;
    static constexpr int32_t kWholeClipLastFrame = INT32_MAX;
    void AddClip(AnimationClip& clip, const EngineString& newName, int32_t firstFrame, int32_t lastFrame,
                 bool addLoopFrame);
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const EngineString& name);
    int32_t GetClipCount() const { return static_cast<int32_t>(m_Animations.size()); }
    AnimationState* GetState(const EngineString& name) { return FindState(name); }
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
    void SyncLayer(int32_t layer);
    void SetWrapModeAll(int32_t mode);
    void SetAnimatePhysics(bool animatePhysics);
    void SetCullingType(int32_t type);

    // Internal operations.
    void EnsureStates();
    AnimationState* FindState(const EngineString& name);
    void CrossFadeState(AnimationState& state, float fadeLength, int32_t playMode, bool removeQueued);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueState(AnimationState& state, float fadeLength, int32_t queueMode, int32_t playMode);
    AnimationState* CloneForQueue(AnimationState& state);
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    void Advance(double time);
    // A hint to the cache: the state list and the first state are what Advance reads first.
    void PrefetchStates() const
    {
        __builtin_prefetch(m_States.data());
        __builtin_prefetch(m_FirstState);
    }
    void SyncLayerTime(int32_t layer);
    void RemainingTime(int32_t layer, float& all, float& one) const;

    // The pose: the states' clips bound to the hierarchy, sampled, blended by layer and written.
    void ApplyPose();
    // The script's Sample: the pose of the states at their current times; no time moves.
    void SampleNow();
    void Rebind();
    void SortStates();
    // False when more states are active than the cache holds: the pose then blends binding by binding.
    bool RefreshActiveStates();
    // False when outside code run by a write ended the pose (the component or an animated object went).
    bool BlendActive();
    bool BlendPerBinding();
    void ApplyAdditive();
    void NotifyAnimatedTransforms();
    // True when every binding's target is still the object it was bound to; else the bindings go and a rebind waits.
    bool CheckBoundTargets();
    static constexpr int32_t kMaxActiveStates = 32;
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }

    const States& GetStates() const { return m_States; }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    bool IsInAnimationList() const { return m_ListNode.IsLinked(); }
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<int32_t>& GetRenderers() const { return m_Renderers; }

    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = 0;

private:
    void DestroyStates();
    bool HasState(const AnimationState& state) const;
    void DestroyStateAt(size_t index);
    void ReportNotFound(const EngineString& name) const;
    void ReportNotAttached(const AnimationState& state) const;
    void CollectRenderers(Transform& transform);
    void ReleaseRenderers();
    void UpdateVisibility();
    void AddToManagerAndCatchUp();
    static void OnRendererEvent(void* userData, Object* renderer, ObjectEventKind kind);
    bool OutsideCodeStopsPose(const bool* destroyed);

    // What the frame step reads sits together, beside the link the walk reaches the component by.
    AnimationListNode m_ListNode;
    States m_States;
    // The front of m_States, kept beside the link so the walk can prefetch it without loading the vector's block.
    AnimationState* m_FirstState = nullptr;
    int32_t m_DirtyMask = 0;
    // Above 0 while states advance: removed states wait for the step to free them.
    int32_t m_Advancing = 0;
    // Set by the destructor, so a step that outlives its component (a callback destroyed it) stops.
    bool* m_DestroyedFlag = nullptr;
    std::vector<int32_t> m_SyncedLayers;
    std::vector<QueuedAnimation> m_Queue;
    dynamic_array<int32_t> m_Renderers;
    bool m_Visible = false;

    // The pose: one record per bound curve key with the mask of the cached active states animating it.
    dynamic_array<LegacyBoundCurve> m_BoundCurves{kMemAnimation};
    dynamic_array<uint32_t> m_StateMasks{kMemAnimation};
    dynamic_array<Transform*> m_AnimatedTransforms{kMemAnimation};
    int m_ChangeMask = 0;
    int32_t m_ActiveCount = 0;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
};

template <typename TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Animation, "m_Animation", kClipMetaFlags);
    transfer.Transfer(m_Animations, "m_Animations", kClipMetaFlags);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if (transfer.IsStoredVersion(2)) {
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = onlyIfVisible ? 1 : 0;
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kClipMetaFlags);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if (m_CullingType == 2 || m_CullingType == 3)
        m_CullingType = 1;
}
