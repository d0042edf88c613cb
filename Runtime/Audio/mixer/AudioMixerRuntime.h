#pragma once

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerDSP.h"

#include <cstdint>

// The parameter side of a mixer's run time: every parameter's value this frame, where the current transition
// started and what was last pushed, the transition's progress, and the scripts' overrides of exposed parameters.
// The record and every array come from the owning mixer's allocator. Built only from a constant that passed
// CheckAudioMixerConstant, so every index it holds lies inside its array.
struct AudioMixerRuntime
{
    const AudioMixerConstant* constant = nullptr; // not owned
    uint32_t parameterCount = 0;                  // the first snapshot's value count
    float* startValues = nullptr;
    float* currentValues = nullptr;
    // Negative infinity before the first push: everything counts as changed then.
    float* appliedValues = nullptr;
    uint8_t* changed = nullptr;
    float* weightedTargets = nullptr;
    uint32_t exposedCount = 0;
    // Negative infinity where no script value is set.
    float* exposedOverrides = nullptr;
    float progress = 1.0f;
    float duration = 0.0f;
    bool weighted = false;
    int32_t snapshotIndex = 0;

    // The kit graph (CreateRuntime): one channel group per group with its effects and a fader, all parked under
    // "MuteGroup" until ConnectOutput. Empty for a values-only run time.
    uint32_t groupCount = 0;
    uint32_t effectCount = 0;
    AudioKit::ChannelGroup** groupChannelGroups = nullptr;
    AudioKit::DSP** groupFaderUnits = nullptr;
    MixerFaderState* embeddedFaders = nullptr;
    MixerFaderState* groupFaders = nullptr;
    MixerEffectState* effects = nullptr;
    // Per effect: the link from its unit to its output, and the link around it (wet/dry effects only).
    AudioKit::DSPConnection** wetConnections = nullptr;
    AudioKit::DSPConnection** dryConnections = nullptr;
    uint8_t* groupMuted = nullptr;
    AudioKit::ChannelGroup* muteGroup = nullptr;
    float* sideChain = nullptr;
    int sampleRate = 48000;
};

// A negative request gives 0, one past the snapshots the last; 0 without snapshots.
int32_t ClampStartSnapshotIndex(int32_t requested, uint32_t snapshotCount);

// The parameter arrays of a run time in the given start snapshot, every applied value and override unset, no
// transition running. Null when the constant has no group or no snapshot, or the allocator refuses.
AudioMixerRuntime* CreateMixerRuntimeValues(const AudioMixerConstant& constant, BlobAllocator& allocator,
                                            int32_t requestedStartSnapshot);
// Gives back every array and the record; null is ignored.
void DestroyMixerRuntimeValues(AudioMixerRuntime* runtime, BlobAllocator& allocator);

// A value between a (start) and b (target) at progress t along curve type: 0 linear, 1 smooth step, 2 squared,
// 3 square root, 4 switch at start (b once t > 1e-9), 5 switch at end (b at t >= 1); any other type gives 0. Equal
// ends give b.
float EvaluateTransition(uint32_t type, float a, float b, float t);
// 0 at or below -80 dB; otherwise 10^(dB / 20) through the fast base-2 approximations.
float FastDecibelToGain(float decibels);

// Starts a transition to one snapshot over seconds from the current values, unless that snapshot's transition is
// already running: then only its duration changes. An index outside the snapshots does nothing.
void StartSnapshotTransition(AudioMixerRuntime& runtime, int32_t index, float seconds);
// Starts a transition to the weighted sum of snapshots (weights below 0 count as 0, the rest normalised to sum 1;
// all 0 gives targets of 0). Indices outside the snapshots add nothing.
void StartWeightedTransition(AudioMixerRuntime& runtime, const int32_t* indices, const float* weights, int32_t count,
                             float seconds);

// One frame of values: the progress moves on by deltaTime (at once to 1 for a duration of 0), the current values
// follow the transition's curves, overrides replace their parameters, and changed marks what differs from the
// applied values.
void AdvanceMixerValues(AudioMixerRuntime& runtime, float deltaTime);
// After a push: the applied values are the current ones.
void MarkMixerValuesApplied(AudioMixerRuntime& runtime);

// Exposed parameters by their index in the constant's table (indices outside it do nothing, and read as unset).
void SetExposedValue(AudioMixerRuntime& runtime, uint32_t exposed, float value);
void ClearExposedValue(AudioMixerRuntime& runtime, uint32_t exposed);
void ClearAllExposedValues(AudioMixerRuntime& runtime);
// The override when set, else the current value of the exposed parameter's parameter.
float GetExposedValue(const AudioMixerRuntime& runtime, uint32_t exposed);

// The whole run time: the values above in the start snapshot, and the kit graph on system (see the struct). Every
// value is pushed once before it returns; with suspend enabled a mixer that nothing plays in is suspended at once.
// Null when the values cannot be made or the allocator refuses; kit failures are printed and leave parts out.
AudioMixerRuntime* CreateRuntime(const AudioMixerConstant& constant, AudioKit::System* system, BlobAllocator& allocator,
                                 int32_t requestedStartSnapshot, bool suspendEnabled);
// Releases every unit and channel group, lets the kit settle, then gives back the arrays; null is ignored.
void DestroyMixerRuntime(AudioMixerRuntime* runtime, AudioKit::System* system, BlobAllocator& allocator);
// One frame: advance the values, push what changed, then wake or suspend by what plays and the master level
// (threshold a power ratio; 0 never suspends).
void UpdateRuntime(AudioMixerRuntime& runtime, float deltaTime, AudioKit::System* system, float suspendThreshold);
// Pushes changed values: group gains and pitch, wet and dry mixes, effect parameters; then marks them applied.
void ApplyValues(AudioMixerRuntime& runtime);
// The bypass rule for every effect with a unit.
void UpdateEffectBypass(AudioMixerRuntime& runtime);
void SetGroupMuted(AudioMixerRuntime& runtime, uint32_t group, bool muted);
// The group's channel group, "MuteGroup" for a muted group, null for an unknown GUID.
AudioKit::ChannelGroup* FindGroupChannelGroup(const AudioMixerRuntime& runtime, const AudioMixerGUID& guid);
// Moves the master group's channel group under target.
void ConnectOutput(AudioMixerRuntime& runtime, AudioKit::ChannelGroup* target);
void SetSuspended(AudioMixerRuntime& runtime, bool suspended);
