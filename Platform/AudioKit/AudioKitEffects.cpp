// The built-in DSP units: the table of types by number with their parameters, each type's processing, and the
// unit calls that reach them (createDSPByType, parameters, reset). Each effect is a textbook form: second-order
// low- and high-pass sections (RBJ, Q = the resonance), an echo's delay line with decay, a soft clip, a chorus of
// three modulated taps, and the SFX reverb over the shared reverb core.
#include "Platform/AudioKit/AudioKitEffects.h"
#include "Platform/AudioKit/AudioKitObjects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace AudioKit {

namespace {
// ---- Parameter lists, in the kit's index order

constexpr DSPParameterDesc kFilterParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Cutoff frequency"},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Resonance (Q)"},
};

constexpr DSPParameterDesc kEchoParameters[] = {
    {1.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay"},
    {0.0f, 1.0f, 0.5f, "Decay", "", "Echo decay per delay"},
    {0.0f, 16.0f, 0.0f, "Max channels", "", "Channels the echo keeps"},
    {0.0f, 1.0f, 1.0f, "Drymix", "", "Original sound volume"},
    {0.0f, 1.0f, 1.0f, "Wetmix", "", "Echo volume"},
};

constexpr DSPParameterDesc kDistortionParameters[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion amount"},
};

constexpr DSPParameterDesc kChorusParameters[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Original sound volume"},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Volume of the first tap"},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", "Volume of the second tap"},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", "Volume of the third tap"},
    {0.0f, 100.0f, 40.0f, "Delay", "ms", "Chorus delay"},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Modulation rate"},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Modulation depth"},
    {-1.0f, 1.0f, 0.0f, "Feedback", "", "Taps fed back"},
};

constexpr DSPParameterDesc kReverbParameters[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry level"},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room effect level"},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room effect level at high frequencies"},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Reverberation decay time"},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "High-frequency to low-frequency decay time ratio"},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Early reflections level"},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "s", "Delay of the first reflection"},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Late reverberation level"},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Late reverberation delay after the first reflection"},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Echo density in the late reverberation"},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Modal density in the late reverberation"},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "Reference high frequency"},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Room effect level at low frequencies"},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "Reference low frequency"},
};

template <size_t N> constexpr int CountOf(const DSPParameterDesc (&)[N])
{
    return int(N);
}

// ---- Filters

// A second-order low- or high-pass section per channel, transposed direct form II.
template <bool kHighPass> class BiquadEffect final : public EffectState
{
public:
    void Process(const float* parameters, float* frames, unsigned length, int channels, int rate) override
    {
        Update(parameters[0], parameters[1], rate);
        const int kept = std::min(channels, kMaxEffectChannels);
        for (unsigned f = 0; f < length; ++f) {
            float* frame = frames + size_t(f) * size_t(channels);
            for (int c = 0; c < kept; ++c) {
                const float x = frame[c];
                const float y = m_B0 * x + m_Z1[c];
                m_Z1[c] = m_B1 * x - m_A1 * y + m_Z2[c];
                m_Z2[c] = m_B2 * x - m_A2 * y;
                frame[c] = y;
            }
        }
    }
    void Reset() override
    {
        std::fill(std::begin(m_Z1), std::end(m_Z1), 0.0f);
        std::fill(std::begin(m_Z2), std::end(m_Z2), 0.0f);
    }

private:
    void Update(float cutoff, float q, int rate)
    {
        if (cutoff == m_Cutoff && q == m_Q && rate == m_Rate)
            return;
        m_Cutoff = cutoff;
        m_Q = q;
        m_Rate = rate;
        // Held below the output's Nyquist frequency, where the section stays stable.
        const double frequency = std::min(double(cutoff), 0.45 * double(rate));
        const double w0 = 2.0 * 3.14159265358979323846 * frequency / double(rate);
        const double alpha = std::sin(w0) / (2.0 * double(q));
        const double cosine = std::cos(w0);
        const double a0 = 1.0 + alpha;
        const double b1 = kHighPass ? -(1.0 + cosine) : 1.0 - cosine;
        const double b0 = kHighPass ? (1.0 + cosine) / 2.0 : (1.0 - cosine) / 2.0;
        m_B0 = float(b0 / a0);
        m_B1 = float(b1 / a0);
        m_B2 = float(b0 / a0);
        m_A1 = float(-2.0 * cosine / a0);
        m_A2 = float((1.0 - alpha) / a0);
    }

    float m_Cutoff = -1.0f, m_Q = -1.0f;
    int m_Rate = 0;
    float m_B0 = 1.0f, m_B1 = 0.0f, m_B2 = 0.0f, m_A1 = 0.0f, m_A2 = 0.0f;
    float m_Z1[kMaxEffectChannels] = {};
    float m_Z2[kMaxEffectChannels] = {};
};

// Interleaved frames in a ring of kit memory, `frames` long.
class FrameRing
{
public:
    FrameRing() = default;
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;
    ~FrameRing() { KitFree(m_Data, kMemoryDSPBuffer); }

    // Cleared; false (and empty) when the memory cannot be had.
    bool Resize(unsigned frames, int channels)
    {
        if (frames != m_Frames || channels != m_Channels) {
            KitFree(m_Data, kMemoryDSPBuffer);
            m_Data =
                static_cast<float*>(KitAllocate(size_t(frames) * size_t(channels) * sizeof(float), kMemoryDSPBuffer));
            m_Frames = m_Data ? frames : 0;
            m_Channels = m_Data ? channels : 0;
        }
        Clear();
        return m_Data != nullptr;
    }
    void Clear()
    {
        if (m_Data)
            std::memset(m_Data, 0, size_t(m_Frames) * size_t(m_Channels) * sizeof(float));
        m_At = 0;
    }
    bool Fits(unsigned frames, int channels) const { return m_Data && m_Frames == frames && m_Channels == channels; }
    float* Frame(unsigned index) { return m_Data + size_t(index) * size_t(m_Channels); }
    unsigned frames() const { return m_Frames; }
    unsigned m_At = 0;

private:
    float* m_Data = nullptr;
    unsigned m_Frames = 0;
    int m_Channels = 0;
};

// y = dry x + wet d, where d is the line's frame of `delay` ago and the line takes x + decay d.
class EchoEffect final : public EffectState
{
public:
    void Process(const float* parameters, float* frames, unsigned length, int channels, int rate) override
    {
        const unsigned delay = std::max(1u, unsigned(std::lround(double(parameters[0]) * rate / 1000.0)));
        if (!m_Line.Fits(delay, channels) && !m_Line.Resize(delay, channels))
            return;
        const float decay = parameters[1], dry = parameters[3], wet = parameters[4];
        for (unsigned f = 0; f < length; ++f) {
            float* frame = frames + size_t(f) * size_t(channels);
            float* line = m_Line.Frame(m_Line.m_At);
            for (int c = 0; c < channels; ++c) {
                const float x = frame[c];
                const float delayed = line[c];
                line[c] = x + decay * delayed;
                frame[c] = dry * x + wet * delayed;
            }
            if (++m_Line.m_At == delay)
                m_Line.m_At = 0;
        }
    }
    void Reset() override { m_Line.Clear(); }

private:
    FrameRing m_Line;
};

// The soft clip y = (1 + k) x / (1 + k |x|), k = 2 level / (1 - level).
class DistortionEffect final : public EffectState
{
public:
    void Process(const float* parameters, float* frames, unsigned length, int channels, int) override
    {
        const float level = std::min(parameters[0], 0.999f);
        const float k = 2.0f * level / (1.0f - level);
        const size_t count = size_t(length) * size_t(channels);
        for (size_t i = 0; i < count; ++i)
            frames[i] = (1.0f + k) * frames[i] / (1.0f + k * std::fabs(frames[i]));
    }
    void Reset() override {}
};

// Three taps of one delay line, each at delay x (1 + depth x sin), their sines a third of a turn apart;
// y = dry x + the taps by their wet mixes, and the line takes x + feedback x the taps' mean.
class ChorusEffect final : public EffectState
{
public:
    void Process(const float* parameters, float* frames, unsigned length, int channels, int rate) override
    {
        // Room for the longest tap: twice the longest delay, and the frames the interpolation reads past it.
        const unsigned capacity = unsigned(std::ceil(0.2 * rate)) + 3;
        if (!m_Line.Fits(capacity, channels) && !m_Line.Resize(capacity, channels))
            return;
        const float dry = parameters[0];
        const float wet[3] = {parameters[1], parameters[2], parameters[3]};
        const float delay = parameters[4] * float(rate) / 1000.0f;
        const float depth = parameters[6];
        const float feedback = parameters[7] / 3.0f;
        // The sine turns by a fixed angle each frame; its length is set back to 1 every block.
        const double step = 2.0 * 3.14159265358979323846 * double(parameters[5]) / double(rate);
        const float stepCos = float(std::cos(step)), stepSin = float(std::sin(step));
        const float norm = 1.0f / std::sqrt(m_Sin * m_Sin + m_Cos * m_Cos);
        m_Sin *= norm;
        m_Cos *= norm;
        constexpr float kThirdCos = -0.5f, kThirdSin = 0.8660254f;
        const float lowest = 1.0f, highest = float(capacity - 3);
        for (unsigned f = 0; f < length; ++f) {
            const float sines[3] = {m_Sin, m_Sin * kThirdCos + m_Cos * kThirdSin,
                                    m_Sin * kThirdCos - m_Cos * kThirdSin};
            // Each tap reads between the frame `whole` back and the one before it.
            const float* nearer[3];
            const float* further[3];
            float part[3];
            for (int t = 0; t < 3; ++t) {
                const float at = std::clamp(delay * (1.0f + depth * sines[t]), lowest, highest);
                const unsigned whole = unsigned(at);
                part[t] = at - float(whole);
                const unsigned first = m_Line.m_At >= whole ? m_Line.m_At - whole : m_Line.m_At + capacity - whole;
                nearer[t] = m_Line.Frame(first);
                further[t] = m_Line.Frame(first == 0 ? capacity - 1 : first - 1);
            }
            float* frame = frames + size_t(f) * size_t(channels);
            float* written = m_Line.Frame(m_Line.m_At);
            for (int c = 0; c < channels; ++c) {
                float taps = 0.0f, out = dry * frame[c];
                for (int t = 0; t < 3; ++t) {
                    const float a = nearer[t][c], b = further[t][c];
                    const float tap = a + (b - a) * part[t];
                    taps += tap;
                    out += wet[t] * tap;
                }
                written[c] = frame[c] + feedback * taps;
                frame[c] = out;
            }
            if (++m_Line.m_At == capacity)
                m_Line.m_At = 0;
            const float sin = m_Sin * stepCos + m_Cos * stepSin;
            m_Cos = m_Cos * stepCos - m_Sin * stepSin;
            m_Sin = sin;
        }
    }
    void Reset() override
    {
        m_Line.Clear();
        m_Sin = 0.0f;
        m_Cos = 1.0f;
    }

private:
    FrameRing m_Line;
    float m_Sin = 0.0f;
    float m_Cos = 1.0f;
};

// The SFX reverb unit: out = dry level x in + the reverb of the parameters.
class SFXReverbEffect final : public EffectState
{
public:
    void Process(const float* p, float* frames, unsigned length, int channels, int rate) override
    {
        ReverbSettings settings;
        settings.roomGain = MillibelsToGain(p[1]);
        settings.roomHFGain = MillibelsToGain(p[2]);
        settings.decayTime = p[3];
        settings.decayHFRatio = p[4];
        settings.reflectionsGain = MillibelsToGain(p[5]);
        settings.reflectionsDelay = p[6];
        settings.reverbGain = MillibelsToGain(p[7]);
        settings.reverbDelay = p[8];
        settings.diffusion = p[9] / 100.0f;
        settings.density = p[10] / 100.0f;
        settings.hfReference = p[11];
        settings.roomLFGain = MillibelsToGain(p[12]);
        settings.lfReference = p[13];
        if (!m_Core.Configure(settings, rate))
            return;
        m_Core.Process(frames, 1.0f, frames, MillibelsToGain(p[0]), length, channels, false);
    }
    void Reset() override { m_Core.Reset(); }

private:
    ReverbCore m_Core;
};

template <typename T> EffectState* Make()
{
    return KitNew<T>("DSP state");
}

// Every built-in type; later kinds join here.
const BuiltInType kBuiltInTypes[] = {
    {kDSPTypeMixer, "FMOD Mixer", 0, nullptr, nullptr},
    {kDSPTypeLowPass, "FMOD Lowpass", CountOf(kFilterParameters), kFilterParameters, &Make<BiquadEffect<false>>},
    {kDSPTypeHighPass, "FMOD Highpass", CountOf(kFilterParameters), kFilterParameters, &Make<BiquadEffect<true>>},
    {kDSPTypeEcho, "FMOD Echo", CountOf(kEchoParameters), kEchoParameters, &Make<EchoEffect>},
    {kDSPTypeDistortion, "FMOD Distortion", CountOf(kDistortionParameters), kDistortionParameters,
     &Make<DistortionEffect>},
    {kDSPTypeChorus, "FMOD Chorus", CountOf(kChorusParameters), kChorusParameters, &Make<ChorusEffect>},
    {kDSPTypeSFXReverb, "SFX Reverb", CountOf(kReverbParameters), kReverbParameters, &Make<SFXReverbEffect>},
};
} // namespace

const BuiltInType* FindBuiltInType(int type)
{
    for (const BuiltInType& entry : kBuiltInTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

float MillibelsToGain(float millibels)
{
    if (!(millibels > -10000.0f))
        return 0.0f;
    return std::pow(10.0f, millibels / 2000.0f);
}

// ---- The units' calls

bool Kit::RunBuiltIn(UnitImpl& unit, float* frames, unsigned length, int channels)
{
    if (!unit.effect || channels <= 0)
        return false;
    unit.effect->Process(unit.parameters, frames, length, channels, s_System ? EffectiveRate(*s_System) : kNoSoundRate);
    return true;
}

Result System::createDSPByType(int type, DSP** dsp)
{
    KIT_ENTER("System::createDSPByType", "%d", type);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    const BuiltInType* builtIn = FindBuiltInType(type);
    if (!builtIn)
        return kErrUnsupported;
    UnitImpl* unit = Kit::NewUnit(UnitKind::BuiltIn, builtIn->name);
    if (!unit)
        return kErrMemory;
    unit->builtIn = builtIn;
    for (int i = 0; i < builtIn->parameterCount; ++i)
        unit->parameters[i] = builtIn->parameters[i].defaultval;
    if (builtIn->create && !(unit->effect = builtIn->create())) {
        Kit::FreeUnit(unit);
        return kErrMemory;
    }
    *dsp = unit;
    return kOK;
}

Result Kit::SetBuiltInParameter(UnitImpl& unit, int index, float value)
{
    if (!unit.builtIn || index < 0 || index >= unit.builtIn->parameterCount || std::isnan(value))
        return kErrInvalidParam;
    const DSPParameterDesc& parameter = unit.builtIn->parameters[index];
    unit.parameters[index] = std::clamp(value, parameter.min, parameter.max);
    return kOK;
}

Result Kit::GetBuiltInParameter(UnitImpl& unit, int index, float* value, char* valueText, int valueTextLength)
{
    if (!unit.builtIn || index < 0 || index >= unit.builtIn->parameterCount)
        return kErrInvalidParam;
    if (value)
        *value = unit.parameters[index];
    if (valueText && valueTextLength > 0)
        std::snprintf(valueText, size_t(valueTextLength), "%.2f", double(unit.parameters[index]));
    return kOK;
}

Result DSP::getNumParameters(int* count)
{
    KIT_ENTER("DSP::getNumParameters", "%s", Impl(this).name);
    if (!count)
        return kErrInvalidParam;
    const UnitImpl& self = Impl(this);
    *count = self.builtIn ? self.builtIn->parameterCount
                          : (self.kind == UnitKind::Custom ? self.description.numparameters : 0);
    return kOK;
}

Result DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min,
                             float* max)
{
    KIT_ENTER("DSP::getParameterInfo", "%s %d", Impl(this).name, index);
    const UnitImpl& self = Impl(this);
    const DSPParameterDesc* parameters = self.builtIn ? self.builtIn->parameters : self.description.paramdesc;
    const int count = self.builtIn ? self.builtIn->parameterCount : self.description.numparameters;
    if (!parameters || index < 0 || index >= count)
        return kErrInvalidParam;
    const DSPParameterDesc& parameter = parameters[index];
    if (name)
        CopyName(name, sizeof(parameter.name), parameter.name);
    if (label)
        CopyName(label, sizeof(parameter.label), parameter.label);
    if (description && descriptionLength > 0)
        CopyName(description, size_t(descriptionLength), parameter.description);
    if (min)
        *min = parameter.min;
    if (max)
        *max = parameter.max;
    return kOK;
}

} // namespace AudioKit
