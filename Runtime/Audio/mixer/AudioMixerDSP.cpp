#include "Runtime/Audio/mixer/AudioMixerDSP.h"

#include "Runtime/Audio/mixer/MixerFastMath.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr float kDenormalGuard = 1e-16f;

AudioEffectDefinition MakeMixerDefinition(const char* name, uint32_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition{};
    definition.structSize = kAudioEffectDefinitionSize;
    definition.parameterStructSize = kAudioEffectParameterDefinitionSize;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, const char* description, float min,
                                             float max, float defaultValue, float scale, float exponent)
{
    AudioEffectParameterDefinition parameter{};
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    parameter.displayScale = scale;
    parameter.displayExponent = exponent;
    return parameter;
}

void CopyBlock(const float* in, float* out, size_t samples)
{
    if (in != out && samples > 0)
        std::memmove(out, in, samples * sizeof(float));
}

size_t SamplesOf(unsigned length, int channels)
{
    return channels > 0 ? size_t(length) * size_t(channels) : 0;
}

// A hold value follows its level upward at once, stays for the hold time, then decays.
void FollowHold(float value, float& hold, int32_t& counter, int32_t holdTime, float holdDecay)
{
    if (value > hold) {
        hold = value;
        counter = holdTime;
    } else {
        if (counter >= 0)
            --counter; // stops at -1, so it never wraps
        if (counter < 0)
            hold = hold * holdDecay + kDenormalGuard;
    }
}

// Metering (the first 8 channels) and level tracking (all channels) in one pass over the frames, on local copies
// of the state's words, stored once at the end of the block.
// kChannels above 0 fixes the channel count at compile time (the common stereo block), 0 takes it from channels.
template <int kChannels>
void MeterAndTrack(MixerFaderState& fader, const float* out, unsigned length, int channelCount, uint32_t flags)
{
    const int channels = kChannels > 0 ? kChannels : channelCount;
    const bool tracking = (flags & kMixerFaderLevelTracking) != 0;
    const int metered = (flags & kMixerFaderMetering) ? std::min(channels, kMixerMeteredChannels) : 0;
    const float coefficient = fader.rmsCoefficient.load(kRelaxed);
    const float peakDecay = fader.peakDecay.load(kRelaxed);
    const float holdDecay = fader.holdDecay.load(kRelaxed);
    const int32_t holdTime = fader.holdTime.load(kRelaxed);
    float peak[kMixerMeteredChannels], peakHold[kMixerMeteredChannels];
    float rms[kMixerMeteredChannels], rmsHold[kMixerMeteredChannels];
    int32_t peakCounter[kMixerMeteredChannels], rmsCounter[kMixerMeteredChannels];
    for (int c = 0; c < metered; ++c) {
        const MixerChannelMeter& meter = fader.channels[c];
        peak[c] = meter.peak.load(kRelaxed);
        peakHold[c] = meter.peakHold.load(kRelaxed);
        rms[c] = meter.rms.load(kRelaxed);
        rmsHold[c] = meter.rmsHold.load(kRelaxed);
        peakCounter[c] = meter.peakHoldCounter.load(kRelaxed);
        rmsCounter[c] = meter.rmsHoldCounter.load(kRelaxed);
    }
    float level = fader.level.load(kRelaxed);
    for (unsigned frame = 0; frame < length; ++frame) {
        const float* x = out + size_t(frame) * size_t(channels);
        for (int c = 0; c < metered; ++c) {
            const float v = x[c];
            rms[c] = rms[c] + (v * v - rms[c]) * coefficient + kDenormalGuard;
            FollowHold(rms[c], rmsHold[c], rmsCounter[c], holdTime, holdDecay);
            const float magnitude = std::fabs(v);
            peak[c] = magnitude >= peak[c] ? magnitude : peak[c] * peakDecay + kDenormalGuard;
            FollowHold(peak[c], peakHold[c], peakCounter[c], holdTime, holdDecay);
        }
        if (tracking) {
            float loudest = 0.0f;
            for (int c = 0; c < channels; ++c)
                loudest = std::max(loudest, std::fabs(x[c]));
            level = level + (loudest * loudest - level) * coefficient + kDenormalGuard;
        }
    }
    if (metered > 0) {
        // The overall values are the largest at the block's last frame.
        float overall[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < metered; ++c) {
            MixerChannelMeter& meter = fader.channels[c];
            meter.peak.store(peak[c], kRelaxed);
            meter.peakHold.store(peakHold[c], kRelaxed);
            meter.rms.store(rms[c], kRelaxed);
            meter.rmsHold.store(rmsHold[c], kRelaxed);
            meter.peakHoldCounter.store(peakCounter[c], kRelaxed);
            meter.rmsHoldCounter.store(rmsCounter[c], kRelaxed);
            overall[0] = std::max(overall[0], peak[c]);
            overall[1] = std::max(overall[1], peakHold[c]);
            overall[2] = std::max(overall[2], rms[c]);
            overall[3] = std::max(overall[3], rmsHold[c]);
        }
        fader.overallPeak.store(overall[0], kRelaxed);
        fader.overallPeakHold.store(overall[1], kRelaxed);
        fader.overallRMS.store(overall[2], kRelaxed);
        fader.overallRMSHold.store(overall[3], kRelaxed);
    }
    if (tracking) {
        fader.level.store(level, kRelaxed);
        const int32_t countdown = fader.suspendCountdown.load(kRelaxed);
        if (countdown > 0)
            fader.suspendCountdown.store(int64_t(countdown) > int64_t(length) ? countdown - int32_t(length) : 0,
                                         kRelaxed);
    }
}

// Every frame's samples times the gain, which then advances by its step; the gain reached.
template <int kChannels>
float Ramp(const float* in, float* out, unsigned length, int channelCount, float gain, float target)
{
    const int channels = kChannels > 0 ? kChannels : channelCount;
    const float step = (target - gain) / float(length);
    for (unsigned frame = 0; frame < length; ++frame) {
        const size_t first = size_t(frame) * size_t(channels);
        for (int channel = 0; channel < channels; ++channel)
            out[first + size_t(channel)] = in[first + size_t(channel)] * gain;
        gain += step;
    }
    return gain;
}

// The library functions, not the fast ones: the detector's coefficients follow the stored parameters closely.
float DetectorCoefficient(float time, float sampleRate, int channels)
{
    const double samples = double(time) * double(sampleRate) * double(channels);
    return samples > 0.0 ? float(1.0 - std::pow(0.009999990463256836, 1.0 / samples)) : 1.0f;
}
} // namespace

void InitMeter(MixerFaderState& state, float sampleRate)
{
    using namespace mixermath;
    state.rmsCoefficient.store(FastOneMinusPow(0.99f, 0.3f * sampleRate), kRelaxed);
    state.peakDecay.store(1.0f - FastOneMinusPow(0.9f, 1.7f * sampleRate), kRelaxed);
    const float holdExponent = sampleRate > 0.0f ? -0.5f / sampleRate * FastLog2(10.0f) : -127.0f;
    state.holdDecay.store(FastExp2(holdExponent), kRelaxed);
    state.holdTime.store(int32_t(std::clamp(2.0f * sampleRate, 0.0f, 1e9f)), kRelaxed);
}

int MixerFaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                      int /*outChannels*/)
{
    const int channels = inChannels;
    const size_t samples = SamplesOf(length, channels);
    auto* fader = state ? static_cast<MixerFaderState*>(state->effectData) : nullptr;
    if (!fader || samples == 0) {
        CopyBlock(in, out, samples);
        return 0;
    }
    const uint32_t flags = fader->flags.load(kRelaxed);
    const float target = fader->targetGain.load(kRelaxed);
    if ((flags & kMixerFaderApplyGain) && std::fabs(target - 1.0f) >= 0.001f) {
        const float start = fader->currentGain.load(kRelaxed);
        fader->currentGain.store(channels == 2 ? Ramp<2>(in, out, length, channels, start, target)
                                               : Ramp<0>(in, out, length, channels, start, target),
                                 kRelaxed);
    } else {
        CopyBlock(in, out, samples);
    }
    if (!(flags & (kMixerFaderMetering | kMixerFaderLevelTracking)))
        return 0;
    if (channels == 2)
        MeterAndTrack<2>(*fader, out, length, channels, flags);
    else
        MeterAndTrack<0>(*fader, out, length, channels, flags);
    return 0;
}

int MixerSendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                     int /*outChannels*/)
{
    const size_t samples = SamplesOf(length, inChannels);
    auto* effect = state ? static_cast<MixerEffectState*>(state->effectData) : nullptr;
    float* sideChain = state ? state->sideChainBuffer : nullptr;
    if (!effect || samples == 0) {
        CopyBlock(in, out, samples);
        return 0;
    }
    float level = effect->sendLevel.load(kRelaxed);
    const float step = (effect->wetLevel.load(kRelaxed) - level) / float(samples);
    if (!sideChain) {
        CopyBlock(in, out, samples);
        level += step * float(samples);
    } else {
        for (size_t i = 0; i < samples; ++i) {
            const float x = in[i];
            out[i] = x;
            sideChain[i] += x * level;
            level += step;
        }
    }
    effect->sendLevel.store(level, kRelaxed);
    return 0;
}

int MixerReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                        int /*outChannels*/)
{
    const size_t samples = SamplesOf(length, inChannels);
    const float* sideChain = state ? state->sideChainBuffer : nullptr;
    if (!sideChain) {
        CopyBlock(in, out, samples);
        return 0;
    }
    for (size_t i = 0; i < samples; ++i)
        out[i] = in[i] + sideChain[i];
    return 0;
}

int DuckVolumeCreate(AudioEffectState* state)
{
    void* block = AllocateWithLabel(sizeof(DuckVolumeState), kMemAudio, 16, "", __LINE__);
    if (!block)
        return 1;
    std::memset(block, 0, sizeof(DuckVolumeState));
    state->effectData = block;
    return 0;
}

int DuckVolumeRelease(AudioEffectState* state)
{
    FreeWithLabel(state->effectData, kMemAudio);
    state->effectData = nullptr;
    return 0;
}

int DuckVolumeSetParameter(AudioEffectState* state, int index, float value)
{
    auto* duck = static_cast<DuckVolumeState*>(state->effectData);
    if (!duck || index < 0 || index >= kDuckParameterCount || std::isnan(value))
        return 0;
    // Values come from stored snapshots: held to the declared range, so the ratio and times never divide by 0.
    const AudioEffectParameterDefinition& range = GetDuckVolumeDefinition().parameters[index];
    duck->parameters[index] = std::clamp(value, range.min, range.max);
    return 0;
}

int DuckVolumeGetMetering(AudioEffectState* state, const char* /*name*/, float* buffer, int frames)
{
    const auto* duck = static_cast<const DuckVolumeState*>(state->effectData);
    if (!duck || !buffer)
        return 0;
    const float values[2] = {10.0f * std::log10(duck->envelope), 20.0f * std::log10(duck->lastGain)};
    for (int at = 0; at < frames && at < 2; ++at)
        buffer[at] = values[at];
    return 0;
}

int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                      int /*outChannels*/)
{
    const size_t samples = SamplesOf(length, inChannels);
    auto* duck = state ? static_cast<DuckVolumeState*>(state->effectData) : nullptr;
    if (!duck || samples == 0) {
        CopyBlock(in, out, samples);
        return 0;
    }
    const float* p = duck->parameters;
    const float rate = float(state->sampleRate);
    const float attack = DetectorCoefficient(p[kDuckAttackTime], rate, inChannels);
    const float release = DetectorCoefficient(p[kDuckReleaseTime], rate, inChannels);
    const float makeUp = std::pow(10.0f, p[kDuckMakeUpGain] * 0.05f);
    const float scale = std::pow(10.0f, p[kDuckThreshold] * -0.1f);
    const float kneeStart = std::pow(10.0f, p[kDuckKnee] * -0.1f);
    const float kneeEnd = 1.0f / kneeStart;
    const float slope = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    const float kneeCurve = slope * 0.025f / (p[kDuckKnee] > 0.0f ? p[kDuckKnee] : 1.0f);
    const float mix = p[kDuckSidechainMix];
    const float knee = p[kDuckKnee];
    const float* sideChain = state->sideChainBuffer;
    float envelope = duck->envelope;
    float gain = duck->lastGain;
    for (size_t i = 0; i < samples; ++i) {
        const float x = in[i];
        const float y = ((sideChain ? sideChain[i] : 0.0f) - x) * mix + x;
        const float power = y * y + 1e-11f;
        envelope = envelope + (power - envelope) * (power > envelope ? attack : release) + kDenormalGuard;
        const float w = envelope * scale;
        gain = makeUp;
        if (w >= kneeStart) {
            if (w >= kneeEnd) {
                gain = makeUp * std::pow(w, slope);
            } else {
                const float d = 10.0f * std::log10(w) + knee;
                gain = makeUp * std::pow(10.0f, d * d * kneeCurve);
            }
        }
        out[i] = x * gain;
    }
    duck->envelope = envelope;
    duck->lastGain = gain;
    return 0;
}

const AudioEffectDefinition& GetVUFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeMixerDefinition("VUFader", 0, MixerFaderProcess);
    return definition;
}

const AudioEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeMixerDefinition("EmbeddedFader", 0, MixerFaderProcess);
    return definition;
}

const AudioEffectDefinition& GetSendDefinition()
{
    static const AudioEffectDefinition definition = MakeMixerDefinition("Send", 0, MixerSendProcess);
    return definition;
}

const AudioEffectDefinition& GetReceiveDefinition()
{
    static const AudioEffectDefinition definition =
        MakeMixerDefinition("Receive", kAudioEffectSideChainTarget, MixerReceiveProcess);
    return definition;
}

const AudioEffectDefinition& GetDuckVolumeDefinition()
{
    static AudioEffectParameterDefinition parameters[kDuckParameterCount] = {
        DuckParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1),
        DuckParameter("Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1),
        DuckParameter("Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3),
        DuckParameter("Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3),
        DuckParameter("Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1),
        DuckParameter("Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1),
        DuckParameter("Sidechain Mix", "%",
                      "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain "
                      "signal.",
                      0, 1, 1, 100, 1),
    };
    static const AudioEffectDefinition definition = [] {
        AudioEffectDefinition made = MakeMixerDefinition("Duck Volume", kAudioEffectSideChainTarget, DuckVolumeProcess);
        made.parameterCount = kDuckParameterCount;
        made.parameters = parameters;
        made.create = DuckVolumeCreate;
        made.release = DuckVolumeRelease;
        made.setFloatParameter = DuckVolumeSetParameter;
        made.getFloatBuffer = DuckVolumeGetMetering;
        return made;
    }();
    return definition;
}
