#pragma once

#include "Runtime/Animation/Components/AnimatorClipInfo.h"
#include "Runtime/Animation/Components/AnimatorStateInfo.h"
#include "Runtime/Animation/Components/StateMachineBehaviours.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/ControllerPlayableGraph.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <optional>
#include <vector>

class AnimationLayerMixerPlayable;
struct ControllerUpdatePlan;
class Object;
class RuntimeAnimatorController;

namespace animation {
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct StateMachineFrameOutput;
struct StateMachineMemory;
} // namespace animation

// Status bits of a parameter operation; several may be or'ed by callers that ask several playables.
enum ParameterResult : int32_t
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16,
};

struct AnimatorTransitionInfo
{
    int32_t fullPathHash = 0;
    int32_t userNameHash = 0;
    int32_t nameHash = 0;
    float normalizedTime = 0.0f;
    bool anyState = false;
    int32_t transitionType = 0;
};

struct AnimatorControllerParameter
{
    EngineString name;
    int32_t type = 1;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

using AnimatorClipInfoList = dynamic_array<AnimatorClipInfo>;
using AnimatorControllerParameterList = std::vector<AnimatorControllerParameter>;

// Moved whenever any controller playable makes its blocks anew, the speed factor's among them: a speed written
// into a controller playable's blocks at one value of the stamp is still there while the stamp stays.
uint64_t GetControllerInputStamp();

// Runs one controller: its per-instance parameter values, layer weights, state machine memories and goto
// requests, the tree below it (a layer mixer whose input i is layer i's state machine mixer), and the
// behaviour instances of its Animator. Every run-time block comes from the playable's own allocator.
// Aligned to a cache line so that the fields an update reads (after the bases: the controller, the blocks, the
// graph and the dispatcher) take as few lines as they can; thousands of playables update one after the other.
class alignas(64) AnimatorControllerPlayable : public AnimationPlayable, public StateMachineBehaviourOwner
{
public:
    // The Animator's construction: no managed object, no controller.
    explicit AnimatorControllerPlayable(BlobAllocator& allocator);
    ~AnimatorControllerPlayable() override;

    // A new controller rebuilds everything; the same one again does nothing.
    void SetController(RuntimeAnimatorController* controller);
    // Keeps the memory: the Animator's swap to an override of the controller already bound.
    void SetControllerKeepMemory(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void Rebind();
    void RebindIfConstantChanged();
    // The controller still holds the constant the blocks were made for.
    bool HoldsBoundConstant() const;
    // The memory exists and no rebind waits for the running update to end.
    bool IsInitialized() const { return m_Memory != nullptr && m_Pending == kNothingPending; }

    // Advances every state machine by dt and updates the layer weights of the tree.
    void UpdateController(float dt);
    // An Animator's own advance (manual updates, playback): the first evaluation counts from a step with time
    // passing, or from any step of a disabled Animator.
    void AdvanceFromAnimator(float dt, bool animatorEnabled);
    // After the Animator's first root motion of an evaluation with time passing.
    void MarkFirstEvaluationApplied();
    // Whether a playing state asks for foot IK (any state machine's output).
    bool WantsFootIK() const;
    const animation::ControllerConstant* GetControllerConstant() const { return m_Constant; }
    // State machine i's output of the last update; null when there is none.
    const animation::StateMachineFrameOutput* GetStateMachineOutput(uint32_t stateMachine) const;
    AnimatorBehaviourDispatcher* GetBehaviourDispatcher() { return m_Dispatcher ? &*m_Dispatcher : nullptr; }

    // StateMachineBehaviourOwner
    bool IsValid() const override { return IsInitialized(); }
    bool HasStateMachineBehaviours() const override { return !m_BehaviourInstances.IsEmpty(); }
    const StateMachineBehaviourList& GetStateMachineBehaviours() const override { return m_BehaviourInstances.Get(); }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override;

    // AnimationPlayable
    void PrepareFrame(const FrameData& data, Playable* parent) override;
    void ReleaseResources() override;
    void EvaluateAnimation(const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                           animation::EvaluationOutput& output) override;
    void CollectClipList(AnimationClipList& clips) override;
    void PrepareAnimation(const AnimatorEvaluationContext& context,
                          const animation::EvaluationOutput* previousOutput) override;
    void CollectControllerPlayables(ControllerPlayableList& playables) override;
    void BindAnimator(Animator& animator) override;
    void UnbindAnimator() override;
    void ReleaseAnimator() override;
    void LinkClipUsers(UserList& users) override;
    void DestroyNodeWithAllocator(BlobAllocator& allocator) override;

    // Copies the values that Animator curves drive from an evaluation output into the parameters.
    void CopyCurveDrivenParameters(const animation::EvaluationOutput& output);

    // Builds the behaviour instances for the Animator's engine object (null: none known); false when there is
    // nothing to build (no controller or constant, or instances already built).
    bool BindBehaviours(Object* animator);

    // Parameters by name hash; each returns ParameterResult bits.
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // One warning per set bit, with the controller as context.
    void ReportParameterResult(int32_t result, const char* name) const;
    void ReportParameterResultForHash(int32_t result, uint32_t id) const;
    void GetParameters(AnimatorControllerParameterList& parameters) const;
    int32_t GetParameterCount() const;

    // Layers.
    int32_t GetLayerCount() const;
    bool ValidateLayerIndex(int32_t layer) const;
    EngineString GetLayerName(int32_t layer) const;
    int32_t GetLayerIndex(const char* name) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);

    // States and transitions.
    bool GetStateInfoForIndex(int32_t layer, int32_t stateIndex, AnimatorStateInfo& info) const;
    // which: 0 current, 1 next (only during a transition), 2 exit.
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    bool IsInTransition(int32_t layer) const;
    bool HasState(int32_t layer, uint32_t stateHash) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, AnimatorClipInfoList& clips) const;
    EngineString ResolveHash(uint32_t id) const;
    void GotoStateFixedTime(int32_t layer, uint32_t stateHash, float fixedTime, float transitionDuration,
                            float transitionTime);
    void GotoStateNormalizedTime(int32_t layer, uint32_t stateHash, float normalizedTime, float transitionDuration,
                                 float transitionTime);
    // For the Animator, which has validated the layer.
    bool LayerInTransition(int32_t layer) const;
    const animation::StateMachineMemory* LayerStateMachineMemory(int32_t layer) const;

    // Behaviour instances whose managed class is klass or derives from it.
    MonoBehaviour* GetBehaviour(MonoClass* klass) const;
    dynamic_array<int32_t> GetBehaviours(MonoClass* klass) const;

    // Recording: the memory as one block of allocator (alignment 16), and a recorded block copied back (false,
    // keeping the memory, when the block does not fit it or no block could be had).
    void PackControllerMemory(BlobAllocator& allocator);
    bool RestoreControllerMemory(const void* block, uint32_t size, BlobAllocator& allocator);
    uint32_t GetMemoryBlockSize() const { return m_MemoryBlockSize; }

    const animation::ControllerMemory* GetControllerMemory() const { return m_Memory; }
    const animation::ControllerInput* GetControllerInput() const { return m_Input; }
    // The Animator's playback speed, the factor every update scales its state machines' time by; nothing
    // before the blocks exist.
    void SetSpeed(float speed);
    // Recording backwards plays the recorded frames, which the memory has to know.
    void SetInPlayback(bool inPlayback);
    // Input 0, the layer mixer; null before the tree is built.
    AnimationPlayable* GetLayerMixer() const { return GetAnimationInput(0); }
    // State machine s's mixer for motion set m; null when there is none.
    AnimationPlayable* GetStateMachinePlayable(uint32_t stateMachine, uint32_t motionSet) const;

private:
    void ReleaseControllerMemory();
    // Gives back the memory in either form; the fields are the caller's to reset.
    void FreeMemory();
    // Points the update plan at the memory after it moved or was overwritten.
    void RefreshPlan();
    AnimationLayerMixerPlayable* CurrentLayerMixer() const;
    // The last step of an update: every layer's input weight and additive flag on the layer mixer.
    void WeighLayers(AnimationLayerMixerPlayable& layerMixer);
    // UpdateController once the caller knows the controller still holds the bound constant.
    void StepBoundController(float dt);
    void BuildPlayableGraph();
    void DestroyInputTrees();
    bool ValidateGotoState(int32_t& layer, uint32_t stateHash) const;
    // The goto request both time forms share; time is fixed seconds or normalized, -infinity for none.
    void RequestGotoState(int32_t layer, uint32_t stateHash, float time, bool fixedTime, float transitionDuration,
                          float transitionTime);
    // The layer's state machine and its memory; false when the layer names none.
    bool LayerStateMachine(int32_t layer, const animation::StateMachineConstant*& stateMachine,
                           animation::StateMachineMemory*& memory) const;
    int32_t ControllerInstanceID() const;
    void BuildClipList();
    void ApplyPendingRebind();

    // A behaviour may replace or clear the controller while the state machines run on the current blocks and
    // nodes: the rebind waits until the update returns, and the playable answers as uninitialised meanwhile.
    enum PendingRebind : uint8_t
    {
        kNothingPending,
        kPendingGraph,
        kPendingRebind,
    };

    // What every update reads comes first, next to the bases, so that an update touches few cache lines of the
    // playable.
    RuntimeAnimatorController* m_Controller = nullptr;
    const animation::ControllerConstant* m_Constant = nullptr;
    // The controller's asset generation m_Constant was taken at.
    uint32_t m_ConstantGeneration = 0;
    // Made with the blocks below: exists exactly when they all do.
    ControllerUpdatePlan* m_Plan = nullptr;
    animation::ControllerInput* m_Input = nullptr;
    animation::ControllerMemory* m_Memory = nullptr;
    animation::ControllerWorkspace* m_Workspace = nullptr;
    // The tree's layer mixer while it is input 0 (checked by address before use).
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    // The controller's clips with their muscle clips, as the state machines read them.
    animation::ControllerClip* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    bool m_Updating = false;
    PendingRebind m_Pending = kNothingPending;
    ControllerPlayableGraph m_Graph;
    std::optional<AnimatorBehaviourDispatcher> m_Dispatcher;

    uint32_t m_MemoryBlockSize = 0;
    // The allocator that made the packed block, which frees it.
    BlobAllocator* m_MemoryBlockAllocator = nullptr;
    StateMachineBehaviourInstances m_BehaviourInstances;
};
