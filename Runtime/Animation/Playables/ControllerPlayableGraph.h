#pragma once

#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"

#include <cstdint>

class AnimationPlayable;
class BlobAllocator;

// A state machine's mixers, one per motion set: entry m is the mixer of the layer that runs the machine with
// motion set m (null until built).
struct StateMachinePlayables
{
    AnimationPlayable** playables = nullptr;
    uint32_t count = 0;
};

// The state machine evaluation's view of a controller playable's tree: its nodes are animation playables made in
// the playable's allocator and joined with ConnectAnimationPlayables. The root the evaluation is handed for state
// machine s stands for the table entry s: its inputs are that machine's motion-set mixers, which themselves hang
// below the layer mixer. That root is only an address the graph recognises; it is never a node.
class ControllerPlayableGraph final : public animation::StateMachinePlayableGraph
{
public:
    bool StructureStamp(uint64_t& stamp) const override;
    explicit ControllerPlayableGraph(BlobAllocator& allocator) : m_Allocator(allocator) {}

    // One empty entry per state machine; false when the allocator refuses (the table stays as it was).
    bool CreateTable(uint32_t stateMachineCount);
    // Gives the entry an array of count null mixers; false when the allocator refuses.
    bool CreateEntry(uint32_t stateMachine, uint32_t count);
    void FreeTable();
    uint32_t StateMachineCount() const { return m_Count; }
    bool HasTable() const { return m_Table != nullptr; }
    uint32_t MotionSetCount(uint32_t stateMachine) const
    {
        return stateMachine < m_Count ? m_Table[stateMachine].count : 0;
    }
    AnimationPlayable* Mixer(uint32_t stateMachine, uint32_t motionSet) const;
    void SetMixer(uint32_t stateMachine, uint32_t motionSet, AnimationPlayable* mixer);
    // What StateMachineFrameOutput::root holds for state machine s.
    Playable* Root(uint32_t stateMachine) const;

    Playable* CreateClipPlayable() override;
    Playable* CreateMixerPlayable() override;
    Playable* CreatePlaceholderPlayable() override;
    void Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort) override;
    void Disconnect(Playable* target, int32_t inputPort) override;
    int32_t InputCount(const Playable* playable) const override;
    Playable* Input(const Playable* playable, int32_t port) const override;
    float InputWeight(const Playable* playable, int32_t port) const override;
    void SetInputWeight(Playable* playable, int32_t port, float weight) override;
    void Teardown(Playable* playable) override;
    void Release(Playable* playable) override;
    void SetPlayState(Playable* playable, int32_t playState) override;
    void SetPlaceholder(Playable* playable) override;
    void SetClip(Playable* playable, const AnimationClip* clip) override;
    bool HoldsAnimationClip(const Playable* playable) const override;
    float ClipLength(const Playable* playable) const override;
    int32_t StateCode(const Playable* playable) const override;
    void SetStateCode(Playable* playable, int32_t code) override;
    void SetClipStateValues(Playable* playable, const animation::ClipPlayableStateValues& values) override;
    void SetClipTimes(Playable* playable, const animation::ClipPlayableTimes& times) override;
    int32_t ClipInstanceID(const AnimationClip& clip) const override;
    const AnimationClip* ResolveClip(int32_t instanceID) const override;

private:
    // The table entry a root stands for, or null for a real node.
    const StateMachinePlayables* EntryOf(const Playable* playable) const;

    BlobAllocator& m_Allocator;
    StateMachinePlayables* m_Table = nullptr;
    uint32_t m_Count = 0;
};
