#pragma once

#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Doubles of the services a state machine evaluation drives: a playable graph that keeps every node it ever made
// (so a use after release is seen, not undefined) and a behaviour dispatcher that records its messages.
namespace statemachinedoubles {

using namespace animation;

struct FakePlayable
{
    enum Kind
    {
        Clip,
        Mixer,
        Placeholder,
    };
    struct Port
    {
        FakePlayable* source = nullptr;
        float weight = 0.0f;
    };

    Kind kind = Mixer;
    int id = 0;
    std::vector<Port> inputs;
    const AnimationClip* clip = nullptr;
    int32_t code = kStateNotEvaluated;
    int32_t playState = -1;
    bool placeholder = false;
    bool tornDown = false;
    bool released = false;
    bool connected = false; // is some node's input
    ClipPlayableStateValues stateValues;
    ClipPlayableTimes times;
    int timesWritten = 0;
};

inline FakePlayable* Fake(Playable* playable)
{
    return reinterpret_cast<FakePlayable*>(playable);
}
inline const FakePlayable* Fake(const Playable* playable)
{
    return reinterpret_cast<const FakePlayable*>(playable);
}
inline Playable* AsPlayable(FakePlayable* node)
{
    return reinterpret_cast<Playable*>(node);
}

// Clips are addresses in a small array; their lengths and instance IDs are the test's.
class FakeClips
{
public:
    const AnimationClip* Clip(size_t index) const { return reinterpret_cast<const AnimationClip*>(&m_Storage[index]); }
    size_t IndexOf(const AnimationClip* clip) const
    {
        return static_cast<size_t>(reinterpret_cast<const char*>(clip) - &m_Storage[0]);
    }
    float lengths[8] = {1, 1, 1, 1, 1, 1, 1, 1};

private:
    char m_Storage[8] = {};
};

class FakePlayableGraph final : public StateMachinePlayableGraph
{
public:
    explicit FakePlayableGraph(const FakeClips* clips = nullptr) : m_Clips(clips) {}

    Playable* CreateClipPlayable() override { return Make(FakePlayable::Clip); }
    Playable* CreateMixerPlayable() override { return Make(FakePlayable::Mixer); }
    Playable* CreatePlaceholderPlayable() override { return Make(FakePlayable::Placeholder); }
    void Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort) override
    {
        ++stamp;
        FakePlayable* from = Live(source);
        FakePlayable* to = Live(target);
        Check(sourcePort == 0 && !from->connected, "a playable connected twice");
        if (targetPort == kAppendInput) {
            to->inputs.push_back({from, 0.0f});
        } else {
            Check(targetPort >= 0 && size_t(targetPort) < to->inputs.size() && !to->inputs[targetPort].source,
                  "connected to a missing or busy port");
            if (targetPort >= 0 && size_t(targetPort) < to->inputs.size())
                to->inputs[targetPort].source = from;
        }
        from->connected = true;
    }
    void Disconnect(Playable* target, int32_t inputPort) override
    {
        FakePlayable* to = Live(target);
        Check(inputPort >= 0 && size_t(inputPort) < to->inputs.size(), "disconnected a missing port");
        if (inputPort < 0 || size_t(inputPort) >= to->inputs.size())
            return;
        if (FakePlayable* source = to->inputs[inputPort].source)
            source->connected = false;
        to->inputs[inputPort].source = nullptr;
    }
    int32_t InputCount(const Playable* playable) const override { return int32_t(Live(playable)->inputs.size()); }
    Playable* Input(const Playable* playable, int32_t port) const override
    {
        const FakePlayable* node = Live(playable);
        Check(port >= 0 && size_t(port) < node->inputs.size(), "read a missing port");
        return port >= 0 && size_t(port) < node->inputs.size() ? AsPlayable(node->inputs[port].source) : nullptr;
    }
    float InputWeight(const Playable* playable, int32_t port) const override
    {
        const FakePlayable* node = Live(playable);
        return port >= 0 && size_t(port) < node->inputs.size() ? node->inputs[port].weight : 0.0f;
    }
    void SetInputWeight(Playable* playable, int32_t port, float weight) override
    {
        FakePlayable* node = Live(playable);
        Check(port >= 0 && size_t(port) < node->inputs.size(), "weighted a missing port");
        if (port >= 0 && size_t(port) < node->inputs.size())
            node->inputs[port].weight = weight;
    }
    void Teardown(Playable* playable) override
    {
        FakePlayable* node = Live(playable);
        for (const FakePlayable::Port& port : node->inputs)
            Check(!port.source || port.source->tornDown, "a parent torn down before its children");
        node->tornDown = true;
        log.push_back("teardown " + std::to_string(node->id));
    }
    void Release(Playable* playable) override
    {
        FakePlayable* node = Live(playable);
        Check(node->tornDown, "released before its teardown");
        node->released = true;
        ++stamp;
        log.push_back("release " + std::to_string(node->id));
    }
    void SetPlayState(Playable* playable, int32_t playState) override { Live(playable)->playState = playState; }
    void SetPlaceholder(Playable* playable) override { Live(playable)->placeholder = true; }
    void SetClip(Playable* playable, const AnimationClip* clip) override { Live(playable)->clip = clip; }
    bool HoldsAnimationClip(const Playable* playable) const override
    {
        const FakePlayable* node = Live(playable);
        return node->kind == FakePlayable::Clip && node->clip;
    }
    float ClipLength(const Playable* playable) const override
    {
        const FakePlayable* node = Live(playable);
        return m_Clips && node->clip ? m_Clips->lengths[m_Clips->IndexOf(node->clip)] : 0.0f;
    }
    int32_t StateCode(const Playable* playable) const override { return Live(playable)->code; }
    void SetStateCode(Playable* playable, int32_t code) override { Live(playable)->code = code; }
    void SetClipStateValues(Playable* playable, const ClipPlayableStateValues& values) override
    {
        Live(playable)->stateValues = values;
    }
    void SetClipTimes(Playable* playable, const ClipPlayableTimes& times) override
    {
        FakePlayable* node = Live(playable);
        node->times = times;
        ++node->timesWritten;
    }
    int32_t ClipInstanceID(const AnimationClip& clip) const override
    {
        return m_Clips ? int32_t(100 + m_Clips->IndexOf(&clip)) : 0;
    }
    const AnimationClip* ResolveClip(int32_t instanceID) const override
    {
        const int32_t index = instanceID - 100;
        return m_Clips && index >= 0 && index < 8 ? m_Clips->Clip(size_t(index)) : nullptr;
    }

    // As the real graph's, when the test asks for one: it moves with every playable made, connected or released.
    bool StructureStamp(uint64_t& value) const override
    {
        value = stamp;
        return keepsStamp;
    }

    // A root with one mixer per motion set, as the controller makes them.
    Playable* MakeRoot(uint32_t motionSets)
    {
        Playable* root = CreateMixerPlayable();
        for (uint32_t i = 0; i < motionSets; ++i)
            Connect(CreateMixerPlayable(), root, 0, kAppendInput);
        return root;
    }
    size_t LiveNodes() const
    {
        size_t live = 0;
        for (const auto& node : m_Nodes)
            live += node->released ? 0 : 1;
        return live;
    }

    std::vector<std::string> log;
    mutable std::vector<std::string> faults; // misuse seen; a test expects none
    bool keepsStamp = false;
    uint64_t stamp = 0;

private:
    Playable* Make(FakePlayable::Kind kind)
    {
        ++stamp;
        m_Nodes.push_back(std::make_unique<FakePlayable>());
        m_Nodes.back()->kind = kind;
        m_Nodes.back()->id = int(m_Nodes.size() - 1);
        return AsPlayable(m_Nodes.back().get());
    }
    FakePlayable* Live(Playable* playable)
    {
        return const_cast<FakePlayable*>(Live(const_cast<const Playable*>(playable)));
    }
    const FakePlayable* Live(const Playable* playable) const
    {
        const FakePlayable* node = Fake(playable);
        Check(node && !node->released, "used a released or null playable");
        if (!node || node->released) {
            m_Dummy = FakePlayable();
            return &m_Dummy;
        }
        return node;
    }
    void Check(bool holds, const char* fault) const
    {
        if (!holds)
            faults.push_back(fault);
    }

    const FakeClips* m_Clips;
    std::vector<std::unique_ptr<FakePlayable>> m_Nodes;
    mutable FakePlayable m_Dummy; // stands in for a null or released node after the fault is noted
};

class FakeDispatcher final : public StateMachineBehaviourDispatcher
{
public:
    bool IsValid() const override { return valid; }
    bool HasBehaviours(int32_t) const override { return hasBehaviours; }
    void Send(uint32_t fullPathID, int32_t layerIndex, uint32_t messageMask) override
    {
        sent.push_back({fullPathID, layerIndex, messageMask});
        if (stopOnSend)
            valid = false;
    }

    struct Message
    {
        uint32_t fullPathID;
        int32_t layerIndex;
        uint32_t mask;
    };
    bool valid = true;
    bool hasBehaviours = false;
    bool stopOnSend = false;
    std::vector<Message> sent;
};

} // namespace statemachinedoubles
