#pragma once

#include "Runtime/Audio/AudioKitBridges.h"

#include <atomic>
#include <cstdint>

// The mixer's own DSP units, created through the plug-in bridge from the definitions below: the fader and meter
// at the end of a group ("VUFader"), the same fader inside an effect chain ("EmbeddedFader"), "Send" and
// "Receive" over side-chain buffers, and "Duck Volume". Their callbacks run on the kit's mixer thread; the main
// thread writes single 32-bit words of the shared states (target gains, wet levels, the countdown) and reads the
// meters, all relaxed and without locks, so a value may change between blocks. No callback allocates while
// processing.

enum MixerFaderFlags : uint32_t
{
    kMixerFaderApplyGain = 1,
    kMixerFaderMetering = 2,
    kMixerFaderLevelTracking = 4,
};

constexpr int kMixerMeteredChannels = 8;

struct MixerChannelMeter
{
    std::atomic<float> peak{0.0f};
    std::atomic<float> peakHold{0.0f};
    std::atomic<float> rms{0.0f};
    std::atomic<float> rmsHold{0.0f};
    std::atomic<int32_t> peakHoldCounter{0};
    std::atomic<int32_t> rmsHoldCounter{0};
};

// One per group for its "VUFader" and one for its "EmbeddedFader"; all zero at creation.
struct MixerFaderState
{
    std::atomic<float> targetGain{0.0f};
    std::atomic<float> currentGain{0.0f};
    std::atomic<float> rmsCoefficient{0.0f};
    std::atomic<float> peakDecay{0.0f};
    std::atomic<float> holdDecay{0.0f};
    // Smoothed power of the loudest channel, used for suspending.
    std::atomic<float> level{0.0f};
    std::atomic<int32_t> holdTime{0};
    std::atomic<uint32_t> flags{0};
    // Re-armed by the main thread, counted down here.
    std::atomic<int32_t> suspendCountdown{0};
    MixerChannelMeter channels[kMixerMeteredChannels];
    std::atomic<float> overallPeak{0.0f};
    std::atomic<float> overallPeakHold{0.0f};
    std::atomic<float> overallRMS{0.0f};
    std::atomic<float> overallRMSHold{0.0f};
};

// What a Send or Receive reads of its effect; the runtime keeps the rest of an effect's state beside it.
struct MixerEffectState
{
    AudioKit::DSP* unit = nullptr;
    // Linear; a Send's send level.
    std::atomic<float> wetLevel{0.0f};
    // The send level reached at the end of the last block (Send only).
    std::atomic<float> sendLevel{0.0f};
    float* sideChainBuffer = nullptr;
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free &&
                  sizeof(std::atomic<float>) == 4,
              "the shared state words are single lock-free 32-bit words");
static_assert(sizeof(MixerFaderState) == (9 + 6 * kMixerMeteredChannels + 4) * 4, "the fader state is 61 words");

// The meter coefficients for a sample rate: RMS smoothing 1 - 0.01^(1/(0.3 R)), peak decay 0.1^(1/(1.7 R)) and
// hold decay 10^(-0.5/R), all from the fast base-2 functions, and a hold of 2 R samples.
void InitMeter(MixerFaderState& state, float sampleRate);

// The definitions the mixer creates its units from (every other field zero). The effect data, and for Send and
// Receive the side-chain buffer, are given when the unit is created.
const AudioEffectDefinition& GetVUFaderDefinition();
const AudioEffectDefinition& GetEmbeddedFaderDefinition();
const AudioEffectDefinition& GetSendDefinition();
const AudioEffectDefinition& GetReceiveDefinition();
const AudioEffectDefinition& GetDuckVolumeDefinition();

enum DuckVolumeParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount,
};

// Duck Volume's state (16 words, label "Audio"): the detected power, the last gain, the parameters.
struct DuckVolumeState
{
    float envelope;
    float lastGain;
    float parameters[kDuckParameterCount];
    float unused[16 - 2 - kDuckParameterCount];
};
static_assert(sizeof(DuckVolumeState) == 64, "Duck Volume's state is 16 words");

// The callbacks, for the tests and the benchmark to call as the bridge does.
int MixerFaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int MixerSendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
int MixerReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                        int outChannels);
int DuckVolumeCreate(AudioEffectState* state);
int DuckVolumeRelease(AudioEffectState* state);
int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);
// Holds the value within the parameter's range; other indices and NaN are ignored.
int DuckVolumeSetParameter(AudioEffectState* state, int index, float value);
// Writes 10 log10(envelope) and 20 log10(last gain), as many as frames allows.
int DuckVolumeGetMetering(AudioEffectState* state, const char* name, float* buffer, int frames);
