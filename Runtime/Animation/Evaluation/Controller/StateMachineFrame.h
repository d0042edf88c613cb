#pragma once

#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"

#include <cstdint>

class AnimationClip;
class Playable;

// What a state machine's evaluation is given each frame, and the two services it drives: the playable graph below
// the state machine, and the state machine behaviours of the layer. The controller playable implements both; the
// evaluation only calls them, so it never depends on how playables or script messages work.
namespace animation {

// Values a clip playable takes from its state and blend tree each frame.
struct ClipPlayableStateValues
{
    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    uint32_t tagID = 0;
    bool loop = false;
};

// A clip playable's times after its state advanced.
struct ClipPlayableTimes
{
    float time = 0.0f;         // seconds of clip time
    float previousTime = 0.0f; // seconds of clip time at the previous evaluation
    const StateMachineMemory* memory = nullptr;
    uint32_t firstEval = 0;
    bool writeDefaultValues = true;
    float normalizedTime = 0.0f;
    float stateDuration = 0.0f;
    float stateSpeed = 1.0f;
    float speedModifier = 1.0f;
};

// The playables of one state machine: per motion set a mixer (an input of the root) whose input 0 plays the current
// state and input 1 the next, each state a mixer of clip playables. Ports are numbered from 0; a disconnected port
// stays, empty (Input answers null).
class StateMachinePlayableGraph
{
public:
    static constexpr int32_t kAppendInput = -1;

    virtual Playable* CreateClipPlayable() = 0;
    virtual Playable* CreateMixerPlayable() = 0;
    virtual Playable* CreatePlaceholderPlayable() = 0;
    // targetPort kAppendInput adds a new input.
    virtual void Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort) = 0;
    virtual void Disconnect(Playable* target, int32_t inputPort) = 0;
    virtual int32_t InputCount(const Playable* playable) const = 0;
    virtual Playable* Input(const Playable* playable, int32_t port) const = 0;
    virtual float InputWeight(const Playable* playable, int32_t port) const = 0;
    virtual void SetInputWeight(Playable* playable, int32_t port, float weight) = 0;
    // A playable's own teardown; the evaluation walks trees children first, then releases every node.
    virtual void Teardown(Playable* playable) = 0;
    virtual void Release(Playable* playable) = 0;
    virtual void SetPlayState(Playable* playable, int32_t playState) = 0;
    virtual void SetPlaceholder(Playable* playable) = 0;

    // Clip playables.
    virtual void SetClip(Playable* playable, const AnimationClip* clip) = 0;
    // Whether the playable holds a clip of class AnimationClip or one derived from it.
    virtual bool HoldsAnimationClip(const Playable* playable) const = 0;
    virtual float ClipLength(const Playable* playable) const = 0;
    virtual int32_t StateCode(const Playable* playable) const = 0;
    virtual void SetStateCode(Playable* playable, int32_t code) = 0;
    virtual void SetClipStateValues(Playable* playable, const ClipPlayableStateValues& values) = 0;
    virtual void SetClipTimes(Playable* playable, const ClipPlayableTimes& times) = 0;

    // Override controllers name clips by instance ID; null when the replacement no longer resolves.
    virtual int32_t ClipInstanceID(const AnimationClip& clip) const = 0;
    virtual const AnimationClip* ResolveClip(int32_t instanceID) const = 0;

    // A count that moves with every change of structure that could put other playables where the evaluation found
    // some: connections, and playables made or released. False for a graph that keeps none; the evaluation then
    // steps every state machine in full.
    virtual bool StructureStamp(uint64_t& stamp) const
    {
        stamp = 0;
        return false;
    }

protected:
    ~StateMachinePlayableGraph() = default;
};

// Messages sent to the state machine behaviours of a layer.
constexpr uint32_t kOnStateMachineEnter = 32;
constexpr uint32_t kOnStateMachineExit = 64;

// Sends the state machine behaviour messages of a layer. Script code runs inside Send and may destroy or disable
// the animator: IsValid then answers false and the evaluation stops at once.
class StateMachineBehaviourDispatcher
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours(int32_t layerIndex) const = 0;
    virtual void Send(uint32_t fullPathID, int32_t layerIndex, uint32_t messageMask) = 0;

protected:
    ~StateMachineBehaviourDispatcher() = default;
};

// A clip an override controller replaces: (instance ID of the overridden clip, instance ID of the replacement).
struct StateMachineClipOverride
{
    int32_t overriddenClipInstanceID = 0;
    int32_t replacementClipInstanceID = 0;
};

// Filled by the controller playable for each state machine before its evaluation.
struct StateMachineFrameInput
{
    float deltaTime = 0.0f; // seconds
    float speed = 1.0f;     // the playable's speed
    const StateMachineClipOverride* clipOverrides = nullptr;
    uint32_t clipOverrideCount = 0;
    ControllerClipList clips;
    const ValueArray* values = nullptr;
    const float* motionSetWeights = nullptr; // one per motion set of the state machine
    GotoStateRequest* gotoRequest = nullptr;
    uint32_t firstEval = 0;
    StateMachineBehaviourDispatcher* dispatcher = nullptr;
    int32_t layerIndex = 0;
    StateMachinePlayableGraph* graph = nullptr;
};

// State-change codes of an output and of clip playables, besides kStateNotEvaluated.
constexpr int32_t kStateEntered = 0x18 | 1;   // the controller's first evaluation, or entered by a transition
constexpr int32_t kStateContinued = 0x18 | 4; // evaluated later
constexpr int32_t kStateLeft = 0x18 | 2;      // the transition that left the state completed

// True when the input carries a dispatcher that says the evaluation may not go on.
bool EvaluationAborted(const StateMachineFrameInput& input);

} // namespace animation
