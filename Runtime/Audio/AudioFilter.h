#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cstdint>
#include <vector>

class GameObject;

// The built-in audio filters: components that put one kit DSP effect into the path of the audio source or
// listener on their game object (the source and listener attach the DSPs, in component order). `AudioFilter`
// (class ID 181, abstract) owns the DSP: made on first need unless audio is disabled, bypassed while the filter is
// disabled, released before deletion and when the sound system closes. Each concrete filter stores its
// parameters and sends them to its DSP's parameter indices at load, when enabled and after every setter; setters
// store what they are given (CheckConsistency holds stored data within range), the kit holds its own ranges.
class AudioFilter : public Behaviour
{
public:
    static constexpr int kClassID = 181;

    AudioFilter(int label, ObjectCreationMode mode, int kitDSPType) : Behaviour(label, mode), m_KitDSPType(kitDSPType)
    {
    }

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDeletion() override;
    // Sends the parameters to the DSP, when it exists.
    void Update() override = 0;

    // The DSP, made first when missing (null with audio disabled).
    AudioKit::DSP* GetDSP();
    AudioKit::DSP* GetDSPIfCreated() const { return m_DSP; }
    void CreateDSP();
    void ReleaseDSP();
    int GetKitDSPType() const { return m_KitDSPType; }

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }

protected:
    // One parameter to the DSP, failures reported.
    void SendParameter(int index, float value);

private:
    int32_t m_KitDSPType;
    AudioKit::DSP* m_DSP = nullptr;
};

// A filter class's registration, its factory slots and transfer slots.
#define DECLARE_AUDIO_FILTER(Name, ClassID)                                                                            \
    static constexpr int kClassID = ClassID;                                                                           \
    explicit Name(int label, ObjectCreationMode mode);                                                                 \
    int GetClassIDVirtual() const override                                                                             \
    {                                                                                                                  \
        return kClassID;                                                                                               \
    }                                                                                                                  \
    void CheckConsistency() override;                                                                                  \
    void Reset() override;                                                                                             \
    void Update() override;                                                                                            \
    static void RegisterClass();                                                                                       \
    DECLARE_OBJECT_TRANSFER_SLOTS                                                                                      \
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

// A stored parameter with its getter and its script setter (store, then send every parameter).
#define AUDIO_FILTER_PARAMETER(Type, Name, field)                                                                      \
    Type Get##Name() const                                                                                             \
    {                                                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void Set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        field = value;                                                                                                 \
        Update();                                                                                                      \
    }

// Low-pass (class 169, kit type 3): its cutoff is a curve over the normalised distance whose values are
// fractions of 10..22000 Hz, set by the source's 3D update at the listener's distance and by the listener from
// its first key; Update sends only the resonance.
class AudioLowPassFilter : public AudioFilter
{
public:
    DECLARE_AUDIO_FILTER(AudioLowPassFilter, 169)
    static constexpr int kStoredVersion = 3;
    // The float of 5000 / 22000: a cutoff of 5007.7 Hz.
    static constexpr float kDefaultCutoffValue = 0.22727273f;

    void AwakeAfterLoad(int mode) override;

    // 10 + 21990 x the first key's value (held within 0..1).
    float GetCutoffFrequency() const;
    // The curve becomes one key of (f - 10) / 21990, held within 0..1.
    void SetCutoffFrequency(float frequency);
    AnimationCurve<float> GetCustomCutoffCurve() const { return m_CutoffCurve; }
    // A copy rescaled so that its last key falls at 1; an empty curve is refused with an error and changes nothing.
    void SetCustomCutoffCurve(const AnimationCurve<float>& curve);
    const AnimationCurve<float>& GetCutoffCurve() const { return m_CutoffCurve; }
    // Evaluation keeps a cache in the curve.
    AnimationCurve<float>& GetCutoffCurve() { return m_CutoffCurve; }
    AUDIO_FILTER_PARAMETER(float, LowpassResonanceQ, m_LowpassResonanceQ)
    bool WasReadWithDistanceTimes() const { return m_CurveTimesAreDistances; }
    // The kit cutoff for a curve value: 10 + 21990 x value, the value held within 0..1.
    static float CutoffForValue(float value);
    // Sends that cutoff.
    void SendCutoff(float value);

private:
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurve<float> m_CutoffCurve;
    // Read from version 2 or older: the curve's time axis is the distance itself.
    bool m_CurveTimesAreDistances = false;
};

// High-pass (class 165, kit type 5).
class AudioHighPassFilter : public AudioFilter
{
public:
    DECLARE_AUDIO_FILTER(AudioHighPassFilter, 165)
    AUDIO_FILTER_PARAMETER(float, CutoffFrequency, m_CutoffFrequency)
    AUDIO_FILTER_PARAMETER(float, HighpassResonanceQ, m_HighpassResonanceQ)

private:
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

// Echo (class 168, kit type 6). The delay is whole milliseconds, sent as a float.
class AudioEchoFilter : public AudioFilter
{
public:
    DECLARE_AUDIO_FILTER(AudioEchoFilter, 168)
    uint32_t GetDelay() const { return m_Delay; }
    // Scripts pass a float: truncated toward zero, and held within what an unsigned integer can hold.
    void SetDelay(float milliseconds);
    AUDIO_FILTER_PARAMETER(float, DecayRatio, m_DecayRatio)
    AUDIO_FILTER_PARAMETER(float, WetMix, m_WetMix)
    AUDIO_FILTER_PARAMETER(float, DryMix, m_DryMix)

private:
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_WetMix = 1.0f;
    float m_DryMix = 1.0f;
};

// Distortion (class 170, kit type 8).
class AudioDistortionFilter : public AudioFilter
{
public:
    DECLARE_AUDIO_FILTER(AudioDistortionFilter, 170)
    AUDIO_FILTER_PARAMETER(float, DistortionLevel, m_DistortionLevel)

private:
    float m_DistortionLevel = 0.5f;
};

// Chorus (class 166, kit type 12). The kit's feedback is never set.
class AudioChorusFilter : public AudioFilter
{
public:
    DECLARE_AUDIO_FILTER(AudioChorusFilter, 166)
    AUDIO_FILTER_PARAMETER(float, DryMix, m_DryMix)
    AUDIO_FILTER_PARAMETER(float, WetMix1, m_WetMix1)
    AUDIO_FILTER_PARAMETER(float, WetMix2, m_WetMix2)
    AUDIO_FILTER_PARAMETER(float, WetMix3, m_WetMix3)
    AUDIO_FILTER_PARAMETER(float, Delay, m_Delay)
    AUDIO_FILTER_PARAMETER(float, Rate, m_Rate)
    AUDIO_FILTER_PARAMETER(float, Depth, m_Depth)

private:
    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
};

// Reverb (class 164, kit type 17, the SFX reverb). While a preset (0 to 26) is selected every Update copies it
// into the fields first, so script writes to those fields do not last.
class AudioReverbFilter : public AudioFilter
{
public:
    DECLARE_AUDIO_FILTER(AudioReverbFilter, 164)
    int GetReverbPreset() const { return m_ReverbPreset; }
    // Stores the preset, copies it into the fields when it is one, then Update.
    void SetReverbPreset(int preset);
    AUDIO_FILTER_PARAMETER(float, DryLevel, m_DryLevel)
    AUDIO_FILTER_PARAMETER(float, Room, m_Room)
    AUDIO_FILTER_PARAMETER(float, RoomHF, m_RoomHF)
    AUDIO_FILTER_PARAMETER(float, RoomRolloff, m_RoomRolloff)
    AUDIO_FILTER_PARAMETER(float, DecayTime, m_DecayTime)
    AUDIO_FILTER_PARAMETER(float, DecayHFRatio, m_DecayHFRatio)
    AUDIO_FILTER_PARAMETER(float, ReflectionsLevel, m_ReflectionsLevel)
    AUDIO_FILTER_PARAMETER(float, ReflectionsDelay, m_ReflectionsDelay)
    AUDIO_FILTER_PARAMETER(float, ReverbLevel, m_ReverbLevel)
    AUDIO_FILTER_PARAMETER(float, ReverbDelay, m_ReverbDelay)
    AUDIO_FILTER_PARAMETER(float, Diffusion, m_Diffusion)
    AUDIO_FILTER_PARAMETER(float, Density, m_Density)
    AUDIO_FILTER_PARAMETER(float, HFReference, m_HFReference)
    AUDIO_FILTER_PARAMETER(float, RoomLF, m_RoomLF)
    AUDIO_FILTER_PARAMETER(float, LFReference, m_LFReference)

private:
    void CopyPresetToFields();

    // In the kit's parameter order, the room rolloff after the room HF level.
    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_RoomRolloff = 10.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReflectionsDelay = 0.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    int32_t m_ReverbPreset = 27;
};

#undef AUDIO_FILTER_PARAMETER

template <typename TransferFunction> void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    if constexpr (TransferFunction::kIsReading)
        if (transfer.IsStoredVersionAtMost(2))
            m_CurveTimesAreDistances = true;
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_CutoffCurve, "lowpassLevelCustomCurve");
}

template <typename TransferFunction> void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

template <typename TransferFunction> void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

template <typename TransferFunction> void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

template <typename TransferFunction> void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

template <typename TransferFunction> void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

// The kit DSP of a filter component (a built-in filter's, or a script behaviour's audio filter), made when missing
// and `create` is set; null for every other component.
AudioKit::DSP* GetAudioFilterDSP(Component& component, bool create);
// Those of every component of the game object, in component order.
std::vector<AudioKit::DSP*> CollectAudioFilterDSPs(GameObject& gameObject, bool create);
// Every filter component of the game object releases its DSP (built-in filters and script filters).
void ReleaseAudioFilterDSPs(GameObject& gameObject);
// Publishes the filter classes (the audio module's registration calls it).
void RegisterAudioFilterClassCallbacks();
