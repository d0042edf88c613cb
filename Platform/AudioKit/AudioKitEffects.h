#pragma once

// The kit's built-in DSP units (one table of types with their parameters and their processing, in
// AudioKitEffects.cpp) and the reverb that the SFX reverb unit and the 3D reverbs share (AudioKitReverb.cpp).

#include "Platform/AudioKit/AudioKitInternal.h"

namespace AudioKit {

inline constexpr int kMaxEffectParameters = 16;
// Channels an effect keeps state for; the output has at most this many.
inline constexpr int kMaxEffectChannels = kMaxSoundChannels;

// What a built-in unit keeps between blocks. Process works in place on `channels` interleaved channels, with the
// unit's parameters as they are (held within their ranges) and the output rate.
class EffectState
{
public:
    virtual ~EffectState() = default;
    virtual void Process(const float* parameters, float* frames, unsigned length, int channels, int rate) = 0;
    // Forgets what it heard (delay lines, filter memory).
    virtual void Reset() = 0;
};

// One built-in type: its number, the name getInfo gives, its parameters and its state (none for the mixer).
struct BuiltInType
{
    int type;
    const char* name;
    int parameterCount;
    const DSPParameterDesc* parameters;
    EffectState* (*create)();
};

// The type of that number; null when the kit has none.
const BuiltInType* FindBuiltInType(int type);

// Millibels as a gain: 0 at -10000 and below.
float MillibelsToGain(float millibels);

// What the reverb is made from, in linear gains, seconds, hertz and fractions.
struct ReverbSettings
{
    float roomGain = 0.0f;
    float roomHFGain = 1.0f;
    float roomLFGain = 1.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    float reflectionsGain = 0.0f;
    float reflectionsDelay = 0.02f;
    float reverbGain = 1.0f;
    float reverbDelay = 0.04f;
    float diffusion = 1.0f;
    float density = 1.0f;

    bool operator==(const ReverbSettings& other) const = default;
};
// A 3D reverb's properties held within the SFX reverb unit's parameter ranges (not a number: the default).
ReverbSettings SettingsFromProperties(const ReverbProperties& properties);

// A small feedback-delay network: the input summed to one channel, shelved at the HF and LF references, a
// pre-delay with an early tap at the reflections delay and the late input after the reverb delay, two all-pass
// diffusers, four delay lines (lengths scaled by density) through a Hadamard matrix with per-line gains for the
// decay time and one-pole damping for the HF ratio; each output channel takes the lines with its own signs.
class ReverbCore
{
public:
    ReverbCore() = default;
    ~ReverbCore();
    ReverbCore(const ReverbCore&) = delete;
    ReverbCore& operator=(const ReverbCore&) = delete;

    // False when its lines cannot be had (the reverb then stays silent).
    bool Configure(const ReverbSettings& settings, int rate);
    // With `accumulate`, adds its output into out; otherwise writes out = dry x in + its output (out may be in).
    void Process(const float* in, float inputGain, float* out, float dryGain, unsigned length, int channels,
                 bool accumulate);
    void Reset();
    // Nothing has gone in for longer than its tail lasts.
    bool IsQuiet() const { return m_QuietFrames > m_TailFrames; }

private:
    static constexpr int kLines = 4;
    struct Ring
    {
        float* data = nullptr;
        unsigned capacity = 0;
    };
    bool Allocate(int rate);
    void Free();
    template <bool kAccumulate>
    void Run(const float* in, float inputGain, float* out, float dryGain, unsigned length, int channels);

    ReverbSettings m_Settings;
    int m_Rate = 0;
    bool m_Configured = false;
    Ring m_PreDelay;
    Ring m_Diffusers[2];
    Ring m_Lines[kLines];
    unsigned m_PreDelayAt = 0;
    unsigned m_DiffuserAt[2] = {};
    unsigned m_LineAt[kLines] = {};
    unsigned m_LineLength[kLines] = {};
    unsigned m_EarlyDelay = 0;
    unsigned m_LateDelay = 0;
    unsigned m_DiffuserLength[2] = {};
    float m_DiffuserGain = 0.0f;
    float m_LineGain[kLines] = {};
    float m_Damping[kLines] = {};
    float m_DampState[kLines] = {};
    float m_HFCoefficient = 0.0f;
    float m_LFCoefficient = 0.0f;
    float m_HFState = 0.0f;
    float m_LFState = 0.0f;
    uint64_t m_QuietFrames = 0;
    uint64_t m_TailFrames = 0;
};

} // namespace AudioKit
