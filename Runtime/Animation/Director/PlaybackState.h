#pragma once

#include "Runtime/Animation/Director/FrameData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class DirectorPlayer;
class Playable;

// Time update modes of a playback: 0 and 1 follow the scaled frame delta, 2 the unscaled real-time delta, 3 is
// manual (never scheduled).
enum DirectorTimeUpdateMode : int32_t
{
    kDirectorTimeScaled = 0,
    kDirectorTimeScaledAlt = 1,
    kDirectorTimeUnscaled = 2,
    kDirectorTimeManual = 3,
};

constexpr int kDirectorPhaseCount = 7;
constexpr int kDirectorDefaultPhase = 2;

// The record of one Play: its bindings (player, root, topology hash, output port at the same index), its frame
// data and its scheduling. Owned by the player until Stop, then by the DirectorManager until freed.
class PlaybackState
{
public:
    PlaybackState();
    ~PlaybackState();
    PlaybackState(const PlaybackState&) = delete;
    PlaybackState& operator=(const PlaybackState&) = delete;

    // A null root or player is reported and nothing is bound.
    void Bind(Playable* root, DirectorPlayer* player, int32_t outputPort, MonoObject* userData);
    void Start();
    // Hands the state to the manager's removal queue, which frees it; a state never scheduled is freed at once.
    void Destroy();
    void SetTimeUpdateMode(int32_t mode);
    // Only before Start: a scheduled state keeps its phase.
    void SetUpdatePhase(int32_t phase);
    void Advance(float delta);
    // The same with the time scale read once by the caller for every state of the frame.
    void Advance(float delta, float timeScale);
    void SetTime(double time);

    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }
    bool IsStarted() const { return m_Started; }
    bool IsDestroyRequested() const { return m_DestroyRequested; }
    size_t GetBindingCount() const { return m_Roots.size(); }
    bool HasPlayer(const DirectorPlayer* player) const;

    FrameData& GetFrameData() { return m_FrameData; }
    const FrameData& GetFrameData() const { return m_FrameData; }

    dynamic_array<DirectorPlayer*> m_Players;
    dynamic_array<Playable*> m_Roots;
    dynamic_array<uint64_t> m_TopologyHashes;
    dynamic_array<int32_t> m_OutputPorts;

private:
    void ReleaseUserDataHandle();

    int32_t m_TimeUpdateMode = kDirectorTimeScaled;
    FrameData m_FrameData;
    int32_t m_UpdatePhase = kDirectorDefaultPhase;
    bool m_Started = false;
    bool m_DestroyRequested = false;
    uint32_t m_UserDataHandle = 0;
};
