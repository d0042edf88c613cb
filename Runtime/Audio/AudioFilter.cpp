#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cmath>

using namespace AudioKit;

namespace {
const char* const kFilterPath = "Runtime/Audio/AudioFilter";
constexpr float kMinCutoff = 10.0f;
constexpr float kCutoffRange = 21990.0f;
// The low-pass unit's parameters.
constexpr int kCutoffParameter = 0;
constexpr int kResonanceParameter = 1;

AnimationCurve<float> OneKeyCurve(float value)
{
    const AnimationCurve<float>::Key key(0.0f, value);
    AnimationCurve<float> curve;
    curve.AssignKeys(&key, &key + 1);
    return curve;
}
} // namespace

// ---- The common part

void AudioFilter::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    Update();
}

AudioKit::DSP* AudioFilter::GetDSP()
{
    if (!m_DSP)
        CreateDSP();
    return m_DSP;
}

void AudioFilter::CreateDSP()
{
    AudioManager* manager = GetEnabledAudioManager();
    if (!manager || m_DSP)
        return;
    if (CheckAudioKitResult(manager->GetFMODSystem()->createDSPByType(m_KitDSPType, &m_DSP), kFilterPath, __LINE__,
                            "GetAudioManager().GetFMODSystem()->createDSPByType(m_Type, &m_DSP)") != kOK) {
        m_DSP = nullptr;
        return;
    }
    CheckAudioKitResult(m_DSP->setBypass(!GetEnabled()), kFilterPath, __LINE__, "m_DSP->setBypass(!GetEnabled())");
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP)
        CheckAudioKitResult(m_DSP->release(), kFilterPath, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    if (!GetEnabledAudioManager())
        return;
    GetDSP();
    Update();
    if (m_DSP)
        CheckAudioKitResult(m_DSP->setBypass(false), kFilterPath, __LINE__, "m_DSP->setBypass(false)");
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP)
        CheckAudioKitResult(m_DSP->setBypass(true), kFilterPath, __LINE__, "m_DSP->setBypass(true)");
}

void AudioFilter::PrepareForDeletion()
{
    ReleaseDSP();
    Behaviour::PrepareForDeletion();
}

void AudioFilter::SendParameter(int index, float value)
{
    if (m_DSP)
        CheckAudioKitResult(m_DSP->setParameter(index, value), kFilterPath, __LINE__,
                            "m_DSP->setParameter(index, value)");
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioFilter)

void AudioFilter::RegisterClass()
{
    if (!FindClassInfo(Behaviour::kClassID))
        Behaviour::RegisterClass();
    RegisterObjectClass(kClassID, Behaviour::kClassID, "AudioFilter", static_cast<int>(sizeof(AudioFilter)),
                        &ProduceNothing, true, false);
}

AudioKit::DSP* GetAudioFilterDSP(Component& component, bool create)
{
    if (IsDerivedFrom(component, AudioFilter::kClassID)) {
        AudioFilter& filter = static_cast<AudioFilter&>(component);
        return create ? filter.GetDSP() : filter.GetDSPIfCreated();
    }
    if (IsDerivedFrom(component, MonoBehaviour::kClassID)) {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        return create ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP();
    }
    return nullptr;
}

std::vector<AudioKit::DSP*> CollectAudioFilterDSPs(GameObject& gameObject, bool create)
{
    std::vector<AudioKit::DSP*> dsps;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component* component = gameObject.GetComponentPtrAtIndex(i))
            if (AudioKit::DSP* dsp = GetAudioFilterDSP(*component, create))
                dsps.push_back(dsp);
    return dsps;
}

void ReleaseAudioFilterDSPs(GameObject& gameObject)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i) {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!component)
            continue;
        if (IsDerivedFrom(*component, AudioFilter::kClassID))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
        else if (IsDerivedFrom(*component, MonoBehaviour::kClassID))
            if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioFilter())
                filter->ReleaseDSP();
    }
}

#define IMPLEMENT_AUDIO_FILTER(Name, KitType)                                                                          \
    Name::Name(int label, ObjectCreationMode mode) : AudioFilter(label, mode, KitType)                                 \
    {                                                                                                                  \
    }                                                                                                                  \
    IMPLEMENT_OBJECT_TRANSFER_SLOTS(Name)                                                                              \
    void Name::RegisterClass()                                                                                         \
    {                                                                                                                  \
        RegisterDerivedClass<Name, AudioFilter>(#Name, false);                                                         \
    }

IMPLEMENT_AUDIO_FILTER(AudioHighPassFilter, kDSPTypeHighPass)
IMPLEMENT_AUDIO_FILTER(AudioEchoFilter, kDSPTypeEcho)
IMPLEMENT_AUDIO_FILTER(AudioDistortionFilter, kDSPTypeDistortion)
IMPLEMENT_AUDIO_FILTER(AudioChorusFilter, kDSPTypeChorus)
IMPLEMENT_AUDIO_FILTER(AudioReverbFilter, kDSPTypeSFXReverb)

// ---- Low-pass

AudioLowPassFilter::AudioLowPassFilter(int label, ObjectCreationMode mode)
    : AudioFilter(label, mode, kDSPTypeLowPass), m_CutoffCurve(OneKeyCurve(kDefaultCutoffValue))
{
}
IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioLowPassFilter)

void AudioLowPassFilter::RegisterClass()
{
    RegisterDerivedClass<AudioLowPassFilter, AudioFilter>("AudioLowPassFilter", false);
}

void AudioLowPassFilter::Reset()
{
    AudioFilter::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_CutoffCurve = OneKeyCurve(kDefaultCutoffValue);
}

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    KeepWithin(m_LowpassResonanceQ, 1.0f, 10.0f);
    if (m_CutoffCurve.GetKeyCount() == 0)
        m_CutoffCurve = OneKeyCurve(kDefaultCutoffValue);
}

void AudioLowPassFilter::AwakeAfterLoad(int mode)
{
    // Up to version 2 the curve's time axis was the distance: it becomes distance / MaxDistance, once.
    if (m_CurveTimesAreDistances && GetGameObjectPtr())
        if (const auto* source =
                static_cast<const AudioSource*>(GetGameObject().FindComponentDerivedFrom(AudioSource::kClassID))) {
            const float factor = 1.0f / source->GetMaxDistance();
            if (std::isfinite(factor) && factor > 0.0f) {
                m_CutoffCurve.ScaleTime(factor);
                m_CurveTimesAreDistances = false;
            }
        }
    AudioFilter::AwakeAfterLoad(mode);
}

void AudioLowPassFilter::Update()
{
    SendParameter(kResonanceParameter, m_LowpassResonanceQ);
}

float AudioLowPassFilter::CutoffForValue(float value)
{
    return kMinCutoff + kCutoffRange * Clamped(value, 0.0f, 1.0f);
}

void AudioLowPassFilter::SendCutoff(float value)
{
    SendParameter(kCutoffParameter, CutoffForValue(value));
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    return CutoffForValue(m_CutoffCurve.GetKeyCount() ? m_CutoffCurve.GetKey(0).value : 0.0f);
}

void AudioLowPassFilter::SetCutoffFrequency(float frequency)
{
    m_CutoffCurve = OneKeyCurve(Clamped((frequency - kMinCutoff) / kCutoffRange, 0.0f, 1.0f));
    Update();
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve<float>& curve)
{
    if (curve.GetKeyCount() == 0) {
        ReportMessage("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
                      0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    // One key at time 0 (or keys that end there) is a constant over distance: kept as it is.
    AnimationCurve<float> scaled;
    if (RescaleToUnitTime(curve, scaled))
        m_CutoffCurve = scaled;
    else
        m_CutoffCurve = curve;
    Update();
}

// ---- High-pass, echo, distortion, chorus

void AudioHighPassFilter::Reset()
{
    AudioFilter::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    KeepWithin(m_CutoffFrequency, 10.0f, 22000.0f);
    KeepWithin(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Update()
{
    SendParameter(0, m_CutoffFrequency);
    SendParameter(1, m_HighpassResonanceQ);
}

void AudioEchoFilter::Reset()
{
    AudioFilter::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = 1.0f;
    m_DryMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    KeepWithin(m_Delay, 10u, 5000u);
    KeepWithin(m_DecayRatio, 0.0f, 1.0f);
    KeepWithin(m_WetMix, 0.0f, 1.0f);
    KeepWithin(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::SetDelay(float milliseconds)
{
    // A float below 0 or past the unsigned range has no integer of its own: it stops at the end it passed.
    const double whole = std::trunc(double(milliseconds));
    m_Delay = whole > 0 ? (whole < 4294967295.0 ? uint32_t(whole) : UINT32_MAX) : 0u;
    Update();
}

void AudioEchoFilter::Update()
{
    SendParameter(0, float(m_Delay));
    SendParameter(1, m_DecayRatio);
    SendParameter(3, m_DryMix);
    SendParameter(4, m_WetMix);
}

void AudioDistortionFilter::Reset()
{
    AudioFilter::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    KeepWithin(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    SendParameter(0, m_DistortionLevel);
}

void AudioChorusFilter::Reset()
{
    AudioFilter::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    for (float* mix : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth})
        KeepWithin(*mix, 0.0f, 1.0f);
    KeepWithin(m_Delay, 0.1f, 100.0f);
    KeepWithin(m_Rate, 0.0f, 20.0f);
}

void AudioChorusFilter::Update()
{
    const float values[] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    for (int i = 0; i < 7; ++i)
        SendParameter(i, values[i]);
}

// ---- Reverb

void AudioReverbFilter::Reset()
{
    AudioFilter::Reset();
    m_DryLevel = m_Room = m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReverbPreset = kReverbPresetUser;
}

void AudioReverbFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    for (float* level : {&m_DryLevel, &m_Room, &m_RoomHF, &m_RoomRolloff, &m_RoomLF})
        KeepWithin(*level, -10000.0f, 0.0f);
    KeepWithin(m_DecayTime, 0.1f, 20.0f);
    KeepWithin(m_DecayHFRatio, 0.1f, 2.0f);
    KeepWithin(m_ReflectionsLevel, -10000.0f, 1000.0f);
    KeepWithin(m_ReverbLevel, -10000.0f, 2000.0f);
    KeepWithin(m_ReverbDelay, 0.0f, 0.1f);
    KeepWithin(m_Diffusion, 0.0f, 100.0f);
    KeepWithin(m_Density, 0.0f, 100.0f);
    KeepWithin(m_HFReference, 20.0f, 20000.0f);
    KeepWithin(m_LFReference, 20.0f, 10000.0f);
}

void AudioReverbFilter::CopyPresetToFields()
{
    const ReverbProperties& preset = GetReverbPresetProperties(m_ReverbPreset);
    m_Room = float(preset.room);
    m_RoomHF = float(preset.roomHF);
    m_RoomLF = float(preset.roomLF);
    m_DecayTime = preset.decayTime;
    m_DecayHFRatio = preset.decayHFRatio;
    m_ReflectionsLevel = float(preset.reflections);
    m_ReverbLevel = float(preset.reverb);
    m_ReverbDelay = preset.reverbDelay;
    m_HFReference = preset.hfReference;
    m_LFReference = preset.lfReference;
    m_Diffusion = preset.diffusion;
    m_Density = preset.density;
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    m_ReverbPreset = preset;
    if (IsReverbPreset(preset))
        CopyPresetToFields();
    Update();
}

void AudioReverbFilter::Update()
{
    if (IsReverbPreset(m_ReverbPreset))
        CopyPresetToFields();
    const float values[] = {
        m_DryLevel,    m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
        m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    for (int i = 0; i < 14; ++i)
        SendParameter(i, values[i]);
}

void RegisterAudioFilterClassCallbacks()
{
    RegisterClassCallbacks(AudioFilter::kClassID, &AudioFilter::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioLowPassFilter::kClassID, &AudioLowPassFilter::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioHighPassFilter::kClassID, &AudioHighPassFilter::RegisterClass, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(AudioEchoFilter::kClassID, &AudioEchoFilter::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioDistortionFilter::kClassID, &AudioDistortionFilter::RegisterClass, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(AudioChorusFilter::kClassID, &AudioChorusFilter::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioReverbFilter::kClassID, &AudioReverbFilter::RegisterClass, nullptr, nullptr, nullptr);
}
