#pragma once

#include "Runtime/Animation/Director/FrameData.h"
#include "Runtime/Animation/Director/PlayableConnections.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

class DirectorPlayer;
struct ScriptPlayableCallbacks;
class Playable;

// The output-port target of a root bound to a player: never a real node, read as null wherever a port target
// becomes a managed object.
inline Playable* const PlayerOutputSentinel = reinterpret_cast<Playable*>(uintptr_t{1});

enum PlayablePlayState : int32_t
{
    kPlayablePaused = 0,
    kPlayablePlaying = 1,
};

class AnimationPlayable;

// A node of a playable graph: ordered weighted inputs (its children) and output ports (port 0 holds its parent,
// or the player that drives the tree). Script-created nodes call their script's frame methods; the animation
// playables derive from it. Not an engine Object.
class Playable
{
public:
    // Script construction with the managed object that represents the node (pinned, its callbacks looked up, and
    // announced to the director's manager), or native construction with null (owned by the code that built it).
    explicit Playable(MonoObject* managedObject = nullptr);
    // Disconnects the node from its parent and its inputs first, so no traversal reaches it once it is gone.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // True exactly when the node calls no script code.
    virtual bool CanPrepareOffMainThread() const;
    // The node as an animation node, or null: the walks ask every node, every frame, cheaper than a cast.
    virtual AnimationPlayable* AsAnimation() { return nullptr; }
    virtual void PrepareFrame(const FrameData& data, Playable* parent);
    // The script's OnSetTime, then every non-empty input in order.
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Stores the state, tells the script, then every non-empty input in order.
    virtual void SetPlayState(int32_t state);
    virtual int32_t GetPlayState() const;
    virtual void ForwardToInputs(void* a, void* b, void* c);
    virtual void ProcessFrame(int32_t outputPort, const FrameData& frame, DirectorPlayer* player, void* data);
    // Frees the pinned handle of the managed object.
    virtual void ReleaseResources();
    // Port -1 appends; an existing port is replaced and keeps its weight; any other port answers false silently.
    // Every call counts in the version, refused or not.
    virtual bool SetInputConnection(Playable* input, int32_t port);
    // Port -1 means 0. A port past the end (or below -1) and a port already holding a parent are reported and refused;
    // a port bound to a player may be given a parent.
    virtual bool SetOutputConnection(Playable* target, int32_t port);

    MonoObject* GetManagedObject() const { return m_ManagedObject; }
    uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    int16_t GetCallbackIndex() const { return m_CallbackIndex; }
    uint32_t GetVersion() const { return m_Version; }

    const PlayableConnections& GetConnections() const { return *m_Connections; }
    uint32_t GetInputCount() const { return static_cast<uint32_t>(m_Connections->inputs.size()); }
    uint32_t GetOutputCount() const { return static_cast<uint32_t>(m_Connections->outputs.size()); }
    // Null for an empty port or an index past the end.
    Playable* GetInput(uint32_t index) const;
    // The port's target (possibly PlayerOutputSentinel); null for a free port or an index past the end.
    Playable* GetOutput(uint32_t index) const;

protected:
    // The script's callbacks of this node's class, null when it has none.
    const ScriptPlayableCallbacks* GetScriptCallbacks();

    MonoObject* m_ManagedObject = nullptr;
    int32_t m_PlayState = kPlayablePlaying;
    PlayableConnections* m_Connections = nullptr;
    // -1 no script callbacks, 0 not looked up yet, from 1 the 1-based entry of the callback cache.
    int16_t m_CallbackIndex = -1;
    uint32_t m_ManagedHandle = 0;
    uint32_t m_Version = 1;

private:
    friend struct PlayableGraphAccess;
    void DisconnectFromGraph();
};

// Makes source an input of target: target's input port (-1 appends) and source's output port (-1 means 0).
// Refused (false) when either side refuses, and when target is source or lies below source, since the graph is a
// tree; a refused output side removes the input just made again.
bool ConnectPlayables(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
// Empties the input port (it keeps its place and weight) and clears the input's parent link. A port past the end
// is reported; a null target does nothing.
void DisconnectPlayableInput(Playable* target, uint32_t inputPort);
// Disconnects every input and leaves the node without input ports; its output ports (parent or player) stay.
void ClearInputs(Playable* node);
// A bad index or a negative weight changes nothing and reports nothing.
void SetInputWeight(Playable* node, uint32_t index, float weight);

// A process-wide count that moves whenever some node may have become reachable from a root without the data it
// evaluates with: on every input connection, and when an animation node is made or lets go of that data. A walk that
// found every node under a root bound may take them as still bound while the count stays where it was.
uint64_t GetPlayableBindingStamp();
void AdvancePlayableBindingStamp();
// A process-wide count that moves whenever some node's ports change: a connection made or refused on either side,
// an input emptied or cleared, a node taken out of its graph. Walks that keep a graph's nodes in a list between
// frames rebuild it once the count moved.
uint64_t GetPlayableShapeStamp();
// -1.0 for an index past the end.
float GetInputWeight(const Playable* node, uint32_t index);
// Null for a null node and for PlayerOutputSentinel.
MonoObject* GetPlayableManagedObject(const Playable* node);
