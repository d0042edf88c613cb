#pragma once

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AudioMixer;

// Blocks of a mixer's constant (and run time), each given back on its own. They come from the one blob region:
// the constant's fields reach its other blocks by 32-bit offsets, which separate heap blocks need not be within.
class AudioMixerAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
};

// One group of a mixer's group tree (class 273); m_GroupID names it among the mixer's groupGUIDs.
class AudioMixerGroup : public NamedObject
{
public:
    static constexpr int kClassID = 273;

    AudioMixerGroup(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<AudioMixer> m_AudioMixer;
    AudioMixerGUID m_GroupID;
    dynamic_array<PPtr<AudioMixerGroup>> m_Children;

    static void RegisterClass();
};

// One snapshot of a mixer (class 272): its name is what the mixer looks up among its constant's snapshots.
class AudioMixerSnapshot : public NamedObject
{
public:
    static constexpr int kClassID = 272;

    AudioMixerSnapshot(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<AudioMixer> m_AudioMixer;
    AudioMixerGUID m_SnapshotID;

    static void RegisterClass();
};

// An authored mixer (class 240): its group, snapshot and output references, the suspend settings and the constant
// it owns through its own allocator.
class AudioMixer : public NamedObject
{
public:
    static constexpr int kClassID = 240;

    AudioMixer(int label, ObjectCreationMode mode);
    ~AudioMixer() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    // Joins the audio manager's mixers.
    void AwakeAfterLoad(int mode) override;
    // Releases the run time and the constant (ReleaseRuntimeData) and leaves the manager's mixers.
    void PrepareForDeletion() override;

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The constant, null until read (or after its release).
    const AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    BlobAllocator& GetBlobAllocator() { return m_Allocator; }
    // Takes a constant built in this mixer's allocator; the old one is released.
    void AdoptConstant(AudioMixerConstant* constant);
    // Never produces a constant in the player.
    virtual AudioMixerConstant* GenerateRuntimeData() { return nullptr; }

    // The first of m_Snapshots named name (byte for byte), or null.
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    // The snapshot's index in the constant by its name; an unknown (or missing) one reports and gives 0.
    int GetSnapshotIndex(const AudioMixerSnapshot* snapshot);
    int GetStartSnapshotIndex() { return GetSnapshotIndex(m_StartSnapshot.Resolve()); }
    // The instance IDs of the group objects whose path in the constant ("/Master/Music" ...) holds subPath, in the
    // order of the group tree from m_MasterGroup; empty without a constant. An empty sub-path matches every group.
    void FindMatchingGroups(const char* subPath, dynamic_array<int>& instanceIDs) const;
    // Whether routing this mixer into group would lead back to it: the walk goes group -> its mixer -> that
    // mixer's output group ...; a missing reference ends it. It stops after kMaxRoutingVisits mixers (a chain that
    // cycles without coming back here), and then the routing counts as circular.
    bool RoutesIntoItself(const AudioMixerGroup* group) const;
    static constexpr int kMaxRoutingVisits = 64;
    // Routes this mixer into another mixer's group; one that would lead back here is refused with "Cannot set
    // Output Mixer for AudioMixer: %s, creates curcular routing." and the output stays. Nothing happens without a
    // sound system.
    void SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group);
    // Attaches the run time's master group to the output group's channel group, or to the manager's "FX_UseVol"
    // without one (and, reported, when the output mixer gives none).
    void ApplyOutputRouting();
    // Wakes this mixer and every mixer it routes into (kMaxRoutingVisits at most).
    void WakeOutputChain();
    // The channel group sources of group guid play into: "MuteGroup" for a muted group, null for none.
    AudioKit::ChannelGroup* GetGroupChannelGroup(const AudioMixerGUID& guid);
    // The mute and solo flags to the run time, then every source and mixer routes again.
    void UpdateMuteSoloState();
    void UpdateBypassState();

    // The operations below do nothing (and give false) while the audio manager runs without a sound system. The
    // run time is made on first use from the constant; without one (a released mixer) they report "Mixer is not
    // initialized".
    bool EnsureRuntime();
    const AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    // Exposed parameters by name; an unknown name warns "Exposed name does not exist: %s" and gives false.
    bool SetFloat(const char* name, float value);
    bool ClearFloat(const char* name);
    // The override when set, else the parameter's current value.
    bool GetFloat(const char* name, float* value);
    void ClearAllFloats();
    // A snapshot whose name the constant lacks goes to the first (and is reported); a missing one does nothing.
    void TransitionToSnapshot(const AudioMixerSnapshot* snapshot, float seconds);
    // One snapshot the constant lacks (or a missing one) cancels the whole transition.
    void TransitionToSnapshots(const AudioMixerSnapshot* const* snapshots, const float* weights, int count,
                               float seconds);
    // Clears every override, then jumps to the start snapshot.
    void ResetToStartSnapshot();
    // One frame of the run time, made first when needed; a mixer that cannot make one says so once.
    void Update(float deltaTime);
    // The run time only; it is made again on next use.
    void DestroyRuntime();
    // The run time and the constant, then those of every mixer of the manager routed into one of this mixer's
    // groups (and so on down routing chains, kMaxRoutingVisits deep at most).
    void ReleaseRuntimeData(int depth = 0);

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;

    static void RegisterClass();

protected:
    void ReleaseConstant();

    // With audio on, EnsureRuntime; its failure is reported.
    bool IsReadyForUse();
    int FindExposed(const char* name);

    AudioMixerAllocator m_Allocator;
    AudioMixerConstant* m_MixerConstant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    bool m_ToldNotInitialized = false;
};

// Which groups a mixer's mute and solo flags silence: with any group soloed, every group that is neither soloed
// nor below a soloed one; otherwise every group that is muted or below a muted one. muted holds numGroups flags.
void ComputeAudioMixerGroupMutes(const AudioMixerConstant& constant, uint8_t* muted);
// The groups (constant indices) whose path holds subPath; a group's path is its parent's (none for the master),
// "/" and its name.
void FindAudioMixerGroupsByPath(const AudioMixerConstant& constant, const char* subPath,
                                dynamic_array<uint32_t>& groups);

// Classes 240, 272 and 273, joined to the audio module's class registration.
void RegisterAudioMixerClassCallbacks();
// The mixer calls scripts make ("OrbelEngine.Audio.AudioMixer::SetFloat" ...), from the audio module's internal
// calls.
void RegisterAudioMixerBindings();
