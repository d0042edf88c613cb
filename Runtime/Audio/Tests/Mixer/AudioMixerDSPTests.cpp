#include "Runtime/Audio/mixer/AudioMixerDSP.h"
#include "Runtime/Audio/mixer/MixerFastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
AudioEffectState StateFor(void* effectData, float* sideChain = nullptr, uint32_t sampleRate = 48000)
{
    AudioEffectState state{};
    state.structSize = kAudioEffectStateSize;
    state.sampleRate = sampleRate;
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    return state;
}

// Frames of ones over the channels, so each output sample is the gain it got.
std::vector<float> Ones(unsigned frames, int channels)
{
    return std::vector<float>(size_t(frames) * size_t(channels), 1.0f);
}

void ExpectSamples(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance = 1e-6f)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "sample " << i;
}

// Threshold -10 dB (scale 10), ratio 2 (slope -0.25), no make-up, hard knee, detectors that follow at once.
void SetDuck(AudioEffectState& state, float mix, float knee = 0.0f, float attack = 0.0f)
{
    const float values[kDuckParameterCount] = {-10.0f, 2.0f, attack, 0.0f, 0.0f, knee, mix};
    for (int index = 0; index < kDuckParameterCount; ++index)
        DuckVolumeSetParameter(&state, index, values[index]);
}
} // namespace

TEST(MixerFastMath, ApproximationsFollowTheirQuadratics)
{
    using namespace mixermath;
    EXPECT_FLOAT_EQ(3.0f, FastLog2(8.0f));
    EXPECT_NEAR(0.58517914f, FastLog2(1.5f), 1e-6f);
    EXPECT_NEAR(-6.41482f, FastLog2(0.0117187500f * 1.0f), 1e-4f); // 2^-7 x 1.5
    EXPECT_FLOAT_EQ(8.0f, FastExp2(3.0f));
    EXPECT_NEAR(1.42056753f, FastExp2(0.5f), 1e-6f);
    EXPECT_NEAR(0.71028376f, FastExp2(-0.5f), 1e-6f);
    EXPECT_EQ(0.0f, FastExp2(-500.0f)); // clamped at -127, whose power of two has no exponent bits
    EXPECT_EQ(1.0f, FastOneMinusPow(0.5f, 0.0f));
    EXPECT_EQ(1.0f, FastOneMinusPow(0.5f, -3.0f));
    EXPECT_NEAR(0.5f, FastOneMinusPow(0.75f, 2.0f), 0.01f); // 1 - 0.25^(1/2)
}

TEST(MixerFader, InitMeterAt48000GivesTheFastCoefficients)
{
    MixerFaderState fader;
    InitMeter(fader, 48000.0f);
    const float rms = fader.rmsCoefficient.load();
    const float peak = fader.peakDecay.load();
    const float hold = fader.holdDecay.load();
    EXPECT_EQ(mixermath::FastOneMinusPow(0.99f, 14400.0f), rms);
    EXPECT_EQ(1.0f - mixermath::FastOneMinusPow(0.9f, 81600.0f), peak);
    EXPECT_EQ(mixermath::FastExp2(-0.5f / 48000.0f * mixermath::FastLog2(10.0f)), hold);
    // By hand: log2(0.01) = -7 + q(0.28) = -6.6426887; 2^(-6.6426887 / 14400) = 0.5 q'(0.9995387) = 0.9996961.
    EXPECT_NEAR(0.00030391f, rms, 1e-7f);
    // Near the exact values; the RMS step loses 5% to the cancellation in 1 - 2^y.
    EXPECT_NEAR(1.0 - std::pow(0.01, 1.0 / 14400.0), rms, 0.06 * rms);
    EXPECT_NEAR(std::pow(0.1, 1.0 / 81600.0), peak, 2e-6);
    EXPECT_NEAR(std::pow(10.0, -0.5 / 48000.0), hold, 2e-6);
    EXPECT_EQ(96000, fader.holdTime.load());
}

TEST(MixerFader, GainRampsOnlyWhenItMatters)
{
    MixerFaderState fader;
    fader.flags = kMixerFaderApplyGain;
    AudioEffectState state = StateFor(&fader);
    std::vector<float> in = Ones(4, 2), out(8, -1.0f);

    // From 0 to 0.5 over 4 frames; the next block starts at 0.5 and stays there.
    fader.targetGain = 0.5f;
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    ExpectSamples({0, 0, 0.125f, 0.125f, 0.25f, 0.25f, 0.375f, 0.375f}, out);
    EXPECT_FLOAT_EQ(0.5f, fader.currentGain.load());
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    ExpectSamples(std::vector<float>(8, 0.5f), out);

    // A target within 0.001 of 1 copies and keeps the old current gain, so the next ramp starts from 0.5.
    fader.targetGain = 0.9995f;
    in = {0.2f, -0.4f, 0.6f, -0.8f, 1.0f, 0.1f, 0.3f, 0.7f};
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    ExpectSamples(in, out, 0.0f);
    EXPECT_EQ(0.5f, fader.currentGain.load());
    fader.targetGain = 0.0f;
    in = Ones(4, 2);
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    ExpectSamples({0.5f, 0.5f, 0.375f, 0.375f, 0.25f, 0.25f, 0.125f, 0.125f}, out);

    // Without the apply-gain flag nothing is scaled, in place too.
    fader.flags = 0;
    MixerFaderProcess(&state, in.data(), in.data(), 4, 2, 2);
    ExpectSamples(Ones(4, 2), in, 0.0f);
}

// Coefficients of 0.5 and a hold of one frame, over one impulse: each value by hand.
TEST(MixerFader, MetersFollowPeakRmsAndTheirHolds)
{
    MixerFaderState fader;
    fader.flags = kMixerFaderMetering;
    fader.rmsCoefficient = 0.5f;
    fader.peakDecay = 0.5f;
    fader.holdDecay = 0.5f;
    fader.holdTime = 1;
    AudioEffectState state = StateFor(&fader);
    // Stereo, the impulse on the second channel; the first stays silent.
    std::vector<float> in = {0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, out(8);
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    EXPECT_LT(fader.channels[0].peakHold.load(), 1e-15f);
    const MixerChannelMeter& meter = fader.channels[1];
    EXPECT_NEAR(0.125f, meter.peak.load(), 1e-6f);
    EXPECT_NEAR(0.25f, meter.peakHold.load(), 1e-6f);
    EXPECT_NEAR(0.0625f, meter.rms.load(), 1e-6f);
    EXPECT_NEAR(0.125f, meter.rmsHold.load(), 1e-6f);
    EXPECT_EQ(-1, meter.peakHoldCounter.load());
    EXPECT_NEAR(0.125f, fader.overallPeak.load(), 1e-6f);
    EXPECT_NEAR(0.25f, fader.overallPeakHold.load(), 1e-6f);
    EXPECT_NEAR(0.0625f, fader.overallRMS.load(), 1e-6f);
    EXPECT_NEAR(0.125f, fader.overallRMSHold.load(), 1e-6f);
    ExpectSamples(in, out, 0.0f);
}

TEST(MixerFader, MeteringCoversEightChannelsAndLevelTrackingAll)
{
    constexpr int kChannels = 10;
    MixerFaderState fader;
    fader.flags = kMixerFaderMetering | kMixerFaderLevelTracking;
    fader.rmsCoefficient = 0.5f;
    fader.peakDecay = 0.5f;
    AudioEffectState state = StateFor(&fader);
    std::vector<float> in(kChannels, 0.0f), out(kChannels);
    in[7] = 0.25f;
    in[9] = 0.5f; // the loudest, on a channel that is not metered
    MixerFaderProcess(&state, in.data(), out.data(), 1, kChannels, kChannels);
    EXPECT_EQ(0.25f, fader.channels[7].peak.load());
    EXPECT_EQ(0.25f, fader.overallPeak.load());
    EXPECT_NEAR(0.125f, fader.level.load(), 1e-7f); // (0.5^2 - 0) x 0.5
}

TEST(MixerFader, CountdownFallsByTheBlockLengthAndStopsAtZero)
{
    MixerFaderState fader;
    fader.flags = kMixerFaderLevelTracking;
    fader.suspendCountdown = 10;
    AudioEffectState state = StateFor(&fader);
    std::vector<float> block = Ones(4, 2);
    for (int32_t expected : {6, 2, 0, 0}) {
        MixerFaderProcess(&state, block.data(), block.data(), 4, 2, 2);
        EXPECT_EQ(expected, fader.suspendCountdown.load());
    }
}

TEST(MixerSendReceive, SendsRampIntoOneBufferThatTheReceiveAdds)
{
    std::vector<float> sideChain(4, 0.0f);
    MixerEffectState first, second;
    first.wetLevel = 1.0f;
    second.wetLevel = 0.5f;
    second.sendLevel = 0.5f;
    AudioEffectState firstState = StateFor(&first, sideChain.data());
    AudioEffectState secondState = StateFor(&second, sideChain.data());
    std::vector<float> in = Ones(2, 2), out(4);

    // The first block ramps from 0 to the level over all four samples.
    MixerSendProcess(&firstState, in.data(), out.data(), 2, 2, 2);
    ExpectSamples({0.0f, 0.25f, 0.5f, 0.75f}, sideChain);
    ExpectSamples(in, out, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, first.sendLevel.load());
    MixerSendProcess(&secondState, in.data(), out.data(), 2, 2, 2);
    ExpectSamples({0.5f, 0.75f, 1.0f, 1.25f}, sideChain);
    MixerSendProcess(&firstState, in.data(), out.data(), 2, 2, 2);
    ExpectSamples({1.5f, 1.75f, 2.0f, 2.25f}, sideChain);

    MixerEffectState receive;
    AudioEffectState receiveState = StateFor(&receive, sideChain.data());
    std::vector<float> input = {0.5f, -0.5f, 1.0f, 0.0f};
    MixerReceiveProcess(&receiveState, input.data(), out.data(), 2, 2, 2);
    ExpectSamples({2.0f, 1.25f, 3.0f, 2.25f}, out);
}

TEST(MixerDuckVolume, DefinitionsCarryTheirTables)
{
    struct Expected
    {
        const AudioEffectDefinition& definition;
        const char* name;
        uint32_t flags;
        uint32_t parameters;
    };
    const Expected units[] = {
        {GetVUFaderDefinition(), "VUFader", 0, 0},
        {GetEmbeddedFaderDefinition(), "EmbeddedFader", 0, 0},
        {GetSendDefinition(), "Send", 0, 0},
        {GetReceiveDefinition(), "Receive", 1, 0},
        {GetDuckVolumeDefinition(), "Duck Volume", 1, 7},
    };
    for (const Expected& unit : units) {
        EXPECT_STREQ(unit.name, unit.definition.name);
        EXPECT_EQ(104u, unit.definition.structSize);
        EXPECT_EQ(56u, unit.definition.parameterStructSize);
        EXPECT_EQ(unit.flags, unit.definition.flags) << unit.name;
        EXPECT_EQ(unit.parameters, unit.definition.parameterCount) << unit.name;
        EXPECT_NE(nullptr, unit.definition.process);
    }
    const AudioEffectParameterDefinition& mix = GetDuckVolumeDefinition().parameters[kDuckSidechainMix];
    EXPECT_STREQ("Sidechain Mix", mix.name);
    EXPECT_EQ(100.0f, mix.displayScale);
    EXPECT_EQ(3.0f, GetDuckVolumeDefinition().parameters[kDuckAttackTime].displayExponent);
    EXPECT_EQ(0.2f, GetDuckVolumeDefinition().parameters[kDuckRatio].min);
    // The bridge makes a kit description from it, with every parameter.
    AudioEffectDefinitionWrapper* wrapper = AudioEffectDefinitionWrapper::Create(GetDuckVolumeDefinition());
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(7, wrapper->GetParameterCount());
    EXPECT_STREQ("Make-up Gain", wrapper->GetParameters()[kDuckMakeUpGain].name);
    wrapper->Release();
}

// Each case by hand: scale 10 and slope -0.25 over the detected power; a 10 dB knee spans 0.1 to 10.
TEST(MixerDuckVolume, DetectsFromInputOrSideChainByTheMix)
{
    struct Case
    {
        float mix, knee, input, sideChain, gain;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, 0.0f, 0.7952707f},  // own input: w 2.5, 2.5^-0.25
        {0.0f, 0.0f, 0.1f, 1.0f, 1.0f},        // a loud side chain is ignored
        {1.0f, 0.0f, 0.1f, 1.0f, 0.5623413f},  // side chain only: w 10
        {1.0f, 0.0f, 0.5f, 0.0f, 1.0f},        // a silent side chain leaves a loud input alone
        {0.0f, 10.0f, 0.5f, 0.0f, 0.7548493f}, // inside the knee: 10^(d^2 x -0.000625), d = 13.9794
    };
    for (const Case& test : cases) {
        AudioEffectState state = StateFor(nullptr);
        ASSERT_EQ(0, DuckVolumeCreate(&state));
        SetDuck(state, test.mix, test.knee);
        std::vector<float> sideChain(4, test.sideChain), in(4, test.input), out(4);
        state.sideChainBuffer = sideChain.data();
        DuckVolumeProcess(&state, in.data(), out.data(), 2, 2, 2);
        ExpectSamples(std::vector<float>(4, test.input * test.gain), out, 2e-6f);
        DuckVolumeRelease(&state);
        EXPECT_EQ(nullptr, state.effectData);
    }
}

TEST(MixerDuckVolume, AttackZeroFollowsAtOnceAndMetersInDecibels)
{
    AudioEffectState instant = StateFor(nullptr), slow = StateFor(nullptr);
    ASSERT_EQ(0, DuckVolumeCreate(&instant));
    ASSERT_EQ(0, DuckVolumeCreate(&slow));
    SetDuck(instant, 0.0f);
    SetDuck(slow, 0.0f, 0.0f, 0.1f);
    std::vector<float> sideChain(2, 0.0f), in(2, 0.5f), out(2);
    instant.sideChainBuffer = slow.sideChainBuffer = sideChain.data();
    DuckVolumeProcess(&instant, in.data(), out.data(), 1, 2, 2);
    DuckVolumeProcess(&slow, in.data(), out.data(), 1, 2, 2);
    const auto* instantState = static_cast<const DuckVolumeState*>(instant.effectData);
    EXPECT_NEAR(0.25f, instantState->envelope, 1e-7f);
    // 0.1 s at 48 kHz over two channels: two samples move the envelope a tiny step.
    EXPECT_LT(static_cast<const DuckVolumeState*>(slow.effectData)->envelope, 0.001f);

    float meters[2] = {0, 0};
    DuckVolumeGetMetering(&instant, "", meters, 2);
    EXPECT_NEAR(-6.0206f, meters[0], 1e-4f); // 10 log10(0.25)
    EXPECT_NEAR(-1.9897f, meters[1], 1e-4f); // 20 log10(2.5^-0.25)
    DuckVolumeRelease(&instant);
    DuckVolumeRelease(&slow);
}

TEST(MixerDuckVolume, ParametersOutsideTheTableAreIgnoredOrHeld)
{
    AudioEffectState state = StateFor(nullptr);
    ASSERT_EQ(0, DuckVolumeCreate(&state));
    SetDuck(state, 0.5f);
    DuckVolumeState before;
    std::memcpy(&before, state.effectData, sizeof(before));
    DuckVolumeSetParameter(&state, 7, 99.0f);
    DuckVolumeSetParameter(&state, -1, 99.0f);
    DuckVolumeSetParameter(&state, kDuckRatio, std::nanf(""));
    EXPECT_EQ(0, std::memcmp(&before, state.effectData, sizeof(before)));
    EXPECT_EQ(0.5f, before.parameters[kDuckSidechainMix]);

    // Stored values outside a parameter's range are held to it: a ratio of 0 would divide by zero.
    const auto* duck = static_cast<const DuckVolumeState*>(state.effectData);
    DuckVolumeSetParameter(&state, kDuckRatio, 0.0f);
    DuckVolumeSetParameter(&state, kDuckMakeUpGain, 100.0f);
    DuckVolumeSetParameter(&state, kDuckAttackTime, -1.0f);
    EXPECT_EQ(0.2f, duck->parameters[kDuckRatio]);
    EXPECT_EQ(40.0f, duck->parameters[kDuckMakeUpGain]);
    EXPECT_EQ(0.0f, duck->parameters[kDuckAttackTime]);
    DuckVolumeRelease(&state);
}
