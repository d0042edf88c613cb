#include "Runtime/Animation/Director/Playable.h"

#include "Runtime/Animation/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"

#include <atomic>
#include <cstdlib>

// The graph's private hands on a node's fields, for the free functions below.
struct PlayableGraphAccess
{
    static PlayableConnections*& Connections(Playable& node) { return node.m_Connections; }
};

namespace {
// Moved by every change of a node's ports (GetPlayableShapeStamp).
std::atomic<uint64_t> g_PlayableShapeStamp{0};

void AdvanceShapeStamp()
{
    g_PlayableShapeStamp.fetch_add(1, std::memory_order_relaxed);
}

PlayableConnections& Ports(Playable& node)
{
    return *PlayableGraphAccess::Connections(node);
}

bool IsNode(const Playable* target)
{
    return target && target != PlayerOutputSentinel;
}

bool HoldsInput(const Playable& node, const Playable* input)
{
    for (const PlayableInput& port : node.GetConnections().inputs)
        if (port.input == input)
            return true;
    return false;
}

// Output port 0 of a node that names the parent is cleared, once the parent no longer holds the node anywhere.
void ClearParentLink(Playable& child, Playable& parent)
{
    PlayableConnections& ports = Ports(child);
    if (!ports.outputs.empty() && ports.outputs[0].target == &parent && !HoldsInput(parent, &child))
        ports.outputs[0].target = nullptr;
}

// Whether node is ancestor itself or lies below it along the parent links.
bool IsSelfOrBelow(const Playable* node, const Playable* ancestor)
{
    for (const Playable* current = node; IsNode(current); current = current->GetOutput(0))
        if (current == ancestor)
            return true;
    return false;
}
} // namespace

Playable::Playable(MonoObject* managedObject)
{
    m_Connections = AcquireConnections(0);
    // A node always has its block: without memory the player cannot go on.
    if (!m_Connections) {
        ReportMessage("Could not allocate the connections of a playable", 0, "", __LINE__, kReportFatalError);
        std::abort();
    }
    m_Connections->outputs.push_back(PlayableOutput{});
    m_ManagedObject = managedObject;
    if (!managedObject)
        return;
    m_ManagedHandle = Mono().mono_gchandle_new(managedObject, 1);
    const PlayableManagerHooks* hooks = GetPlayableManagerHooks();
    if (hooks && hooks->callbacks)
        m_CallbackIndex = hooks->callbacks->GetScriptCallbackIndex(Mono().mono_object_get_class(managedObject));
    if (hooks && hooks->announce)
        hooks->announce(this);
}

Playable::~Playable()
{
    DisconnectFromGraph();
    ReleaseConnections(m_Connections);
    m_Connections = nullptr;
}

void Playable::DisconnectFromGraph()
{
    AdvanceShapeStamp();
    for (PlayableOutput& output : m_Connections->outputs) {
        if (IsNode(output.target)) {
            for (PlayableInput& port : Ports(*output.target).inputs)
                if (port.input == this)
                    port.input = nullptr;
        }
        output.target = nullptr;
    }
    for (PlayableInput& port : m_Connections->inputs) {
        if (port.input)
            for (PlayableOutput& output : Ports(*port.input).outputs)
                if (output.target == this)
                    output.target = nullptr;
        port.input = nullptr;
    }
}

bool Playable::CanPrepareOffMainThread() const
{
    return m_CallbackIndex == -1;
}

double Playable::GetTime() const
{
    return 0.0;
}

int32_t Playable::GetPlayState() const
{
    return m_PlayState;
}

void Playable::ForwardToInputs(void* a, void* b, void* c)
{
    for (uint32_t port = 0; port < GetInputCount(); ++port)
        if (Playable* input = GetInput(port))
            input->ForwardToInputs(a, b, c);
}

void Playable::ReleaseResources()
{
    if (m_ManagedHandle)
        Mono().mono_gchandle_free(m_ManagedHandle);
    m_ManagedHandle = 0;
}

Playable* Playable::GetInput(uint32_t index) const
{
    return index < m_Connections->inputs.size() ? m_Connections->inputs[index].input : nullptr;
}

Playable* Playable::GetOutput(uint32_t index) const
{
    return index < m_Connections->outputs.size() ? m_Connections->outputs[index].target : nullptr;
}

bool Playable::SetInputConnection(Playable* input, int32_t port)
{
    ++m_Version;
    AdvanceShapeStamp();
    AdvancePlayableBindingStamp();
    PlayableConnections& ports = *m_Connections;
    if (port < -1 || (port >= 0 && static_cast<size_t>(port) >= ports.inputs.size()))
        return false;
    if (port != -1) {
        Playable* previous = ports.inputs[port].input;
        ports.inputs[port].input = input;
        // The replaced node is no longer this node's child, so it must not keep naming it as its parent.
        if (previous && previous != input)
            ClearParentLink(*previous, *this);
        return true;
    }
    if (ports.inputs.size() + 1 >= ports.inputs.capacity()) {
        PlayableConnections* grown = GrowConnections(m_Connections);
        if (!grown)
            return false;
        m_Connections = grown;
    }
    m_Connections->inputs.push_back(PlayableInput{1.0f, input});
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int32_t port)
{
    ++m_Version;
    AdvanceShapeStamp();
    if (port == -1)
        port = 0;
    PlayableConnections& ports = *m_Connections;
    if (port < 0 || static_cast<size_t>(port) >= ports.outputs.size()) {
        ORBEL_ERROR("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayableOutput& output = ports.outputs[port];
    if (!output.target || output.target == PlayerOutputSentinel) {
        output.target = target;
        return true;
    }
    ORBEL_ERROR(
        FormatString("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect "
                     "it first",
                     port)
            .c_str());
    return false;
}

bool ConnectPlayables(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    const bool targetIsNode = IsNode(target);
    if (source && targetIsNode && IsSelfOrBelow(target, source)) {
        ORBEL_ERROR("Cannot connect a playable to itself or to one of its own inputs, the tree topology would be "
                    "invalid");
        return false;
    }
    // What the input side replaces, to put back when the output side refuses.
    Playable* previous = nullptr;
    bool previousLinked = false;
    if (targetIsNode) {
        if (targetInputPort >= 0) {
            previous = target->GetInput(static_cast<uint32_t>(targetInputPort));
            previousLinked = previous && previous->GetOutput(0) == target;
        }
        if (!target->SetInputConnection(source, targetInputPort))
            return false;
    }
    if (!source || source->SetOutputConnection(target, sourceOutputPort))
        return true;
    if (targetIsNode) {
        PlayableConnections& ports = Ports(*target);
        if (targetInputPort == -1)
            ports.inputs.pop_back();
        else
            ports.inputs[targetInputPort].input = previous;
        if (previousLinked)
            Ports(*previous).outputs[0].target = target;
    }
    return false;
}

void DisconnectPlayableInput(Playable* target, uint32_t inputPort)
{
    if (!target)
        return;
    PlayableConnections& ports = Ports(*target);
    if (inputPort >= ports.inputs.size()) {
        ORBEL_ERROR(FormatString("Attempt to disconnect invalid input (%d)", static_cast<int>(inputPort)).c_str());
        return;
    }
    AdvanceShapeStamp();
    Playable* input = ports.inputs[inputPort].input;
    ports.inputs[inputPort].input = nullptr;
    if (input)
        ClearParentLink(*input, *target);
}

void ClearInputs(Playable* node)
{
    if (!node)
        return;
    AdvanceShapeStamp();
    PlayableConnections*& connections = PlayableGraphAccess::Connections(*node);
    for (uint32_t port = 0; port < connections->inputs.size(); ++port)
        DisconnectPlayableInput(node, port);
    PlayableConnections* fresh = AcquireConnections(0);
    if (!fresh) {
        connections->inputs.resize_uninitialized(0);
        return;
    }
    fresh->outputs.assign(connections->outputs.begin(), connections->outputs.end());
    ReleaseConnections(connections);
    connections = fresh;
}

void SetInputWeight(Playable* node, uint32_t index, float weight)
{
    if (!node || index >= node->GetInputCount() || weight < 0.0f)
        return;
    Ports(*node).inputs[index].weight = weight;
}

float GetInputWeight(const Playable* node, uint32_t index)
{
    if (!node || index >= node->GetInputCount())
        return -1.0f;
    return node->GetConnections().inputs[index].weight;
}

MonoObject* GetPlayableManagedObject(const Playable* node)
{
    return IsNode(node) ? node->GetManagedObject() : nullptr;
}

namespace {
std::atomic<uint64_t> g_PlayableBindingStamp{0};
} // namespace

uint64_t GetPlayableShapeStamp()
{
    return g_PlayableShapeStamp.load(std::memory_order_relaxed);
}

uint64_t GetPlayableBindingStamp()
{
    return g_PlayableBindingStamp.load(std::memory_order_relaxed);
}

void AdvancePlayableBindingStamp()
{
    g_PlayableBindingStamp.fetch_add(1, std::memory_order_relaxed);
}
