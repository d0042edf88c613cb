#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitBridges.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <cstring>

// The 3D half of the source: positions and velocities, distance rolloff, spatial blend, spread, pan, reverb
// send and the spatializer.

namespace {
constexpr int kRigidbodyClassID = 54;
constexpr const char* kSourceFile = "Runtime/Audio/AudioSource";
constexpr const char* kCallbacksFile = "Runtime/Audio/AudioSource.Callbacks";

// Reports a failed channel call of the 3D update; a channel the kit already ended is skipped quietly.
void CheckChannel(int result, int line, const char* call)
{
    if (result != AudioKit::kErrInvalidHandle)
        CheckAudioKitResult(result, kSourceFile, line, call);
}
#define CHECK_SPATIAL_CHANNEL(call, text) CheckChannel((call), __LINE__, text)

// The distance from a position to the active listener's last position; 0 without a listener.
float ListenerDistance(const Vector3f& position)
{
    const AudioManager* manager = GetAudioManagerPointer();
    const AudioListener* listener = manager ? manager->GetActiveListener() : nullptr;
    return listener ? Magnitude(position - listener->GetLastPosition()) : 0.0f;
}

// What scripts see of a distance curve they set as one value: its first key's value.
float FirstKeyValue(const AnimationCurve<float>& curve)
{
    return curve.GetKeyCount() ? curve.GetKey(0).value : 0.0f;
}

// Makes the curve one key at time 0 of the value clamped to low..high, then divided by `unit`. Not a number is
// ignored: the one-key curve would drop that key and be left with none.
void SetSingleKey(AnimationCurve<float>& curve, float value, float low, float high, float unit = 1.0f)
{
    if (std::isnan(value))
        return;
    const AnimationCurve<float>::Key key(0.0f, Clamped(value, low, high) / unit);
    curve.AssignKeys(&key, &key + 1);
}

// Millibels of the reverb-zone send for a mix of 0..1.1: above 1 boosts, 0 and below is silence.
int ReverbRoomLevel(float mix)
{
    if (mix > 1.0f)
        return static_cast<int>((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return static_cast<int>(2000.0f * std::log10(mix));
    return -10000;
}

void CopyMatrix(float (&to)[16], const Matrix4x4f& from)
{
    for (int i = 0; i < 16; ++i)
        to[i] = from[i];
}
} // namespace

void AudioSource::SetPan(float pan)
{
    pan = Clamped(pan, -1.0f, 1.0f);
    if (pan == m_Pan)
        return;
    m_Pan = pan;
    UpdateAllChannels3D();
}

float AudioSource::GetSpatialBlend() const
{
    return FirstKeyValue(m_Curves[kAudioSourceCurveSpatialBlend]);
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKey(m_Curves[kAudioSourceCurveSpatialBlend], blend, 0.0f, 1.0f);
}

float AudioSource::GetReverbZoneMix() const
{
    return FirstKeyValue(m_Curves[kAudioSourceCurveReverbZoneMix]);
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKey(m_Curves[kAudioSourceCurveReverbZoneMix], mix, 0.0f, 1.1f);
}

float AudioSource::GetSpread() const
{
    return FirstKeyValue(m_Curves[kAudioSourceCurveSpread]) * 360.0f;
}

void AudioSource::SetSpread(float degrees)
{
    SetSingleKey(m_Curves[kAudioSourceCurveSpread], degrees, 0.0f, 360.0f, 360.0f);
}

void AudioSource::SetRolloffMode(int mode)
{
    if (mode != m_RolloffMode)
        m_RolloffMode = mode;
}

bool AudioSource::SetCustomCurve(int type, const AnimationCurve<float>& curve)
{
    if (type < 0 || type >= kAudioSourceCurveCount)
        return false;
    AnimationCurve<float> scaled;
    if (!RescaleToUnitTime(curve, scaled))
        return false;
    m_Curves[type] = scaled;
    if (type == kAudioSourceCurveRolloff)
        RefreshConeOrientations();
    return true;
}

AnimationCurve<float> AudioSource::GetCustomCurve(int type) const
{
    AnimationCurve<float> copy;
    if (type >= 0 && type < kAudioSourceCurveCount)
        copy.AssignKeys(m_Curves[type].GetKeys().begin(), m_Curves[type].GetKeys().end());
    return copy;
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP && m_SpatializerDSP->setParameter(index, value) == AudioKit::kOK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value)
{
    return m_SpatializerDSP && value && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == AudioKit::kOK;
}

float AudioSource::EvaluateDistanceCurve(int type, float distance)
{
    return EvaluateDistanceCurve(m_Curves[type], distance);
}

float AudioSource::EvaluateDistanceCurve(AnimationCurve<float>& curve, float distance) const
{
    if (curve.GetKeyCount() <= 1 || !(m_MaxDistance > 0.0f))
        return FirstKeyValue(curve);
    return curve.Evaluate(distance / m_MaxDistance);
}

float AudioSource::EvaluateRolloff(float distance)
{
    float result = 1.0f;
    switch (m_RolloffMode) {
    case kRolloffLogarithmic: {
        const AudioManager* manager = GetAudioManagerPointer();
        const float scale = manager ? manager->GetRolloffScale() : 1.0f;
        const float scaled =
            distance > m_MinDistance && scale != 1.0f ? (distance - m_MinDistance) * scale + m_MinDistance : distance;
        result = m_MinDistance / std::max(scaled, 0.000001f);
        break;
    }
    case kRolloffLinear:
        if (m_MaxDistance - m_MinDistance > 0.0f)
            result = (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
        break;
    case kRolloffCustom:
        if (m_MaxDistance > 0.0f)
            result = m_Curves[kAudioSourceCurveRolloff].Evaluate(distance / m_MaxDistance);
        break;
    default:
        break;
    }
    return Clamped(result, 0.0f, 1.0f);
}

float AudioSource::GetDistanceAttenuation()
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const float distance = transform ? ListenerDistance(transform->GetPosition()) : 0.0f;
    const float attenuation = EvaluateRolloff(distance);
    if (m_SpatializerDSP && m_SpatializerData && m_SpatializerData->distanceAttenuation) {
        void* effect = nullptr;
        if (m_SpatializerDSP->getUserData(&effect) == AudioKit::kOK && effect) {
            float out = attenuation;
            if (m_SpatializerData->distanceAttenuation(static_cast<AudioEffectState*>(effect), distance, attenuation,
                                                       &out) == 0)
                return out;
        }
    }
    return attenuation;
}

float AudioSource::RolloffCallback(AudioKit::Channel* channel, float)
{
    void* userData = nullptr;
    if (!channel || channel->getUserData(&userData) != AudioKit::kOK || !userData)
        return 1.0f;
    auto* instance =
        static_cast<SoundChannelInstance*>(SoundUserDataGeneric::GetObject(userData, GetSoundChannelTypeTag()));
    if (!instance)
        return 1.0f;
    auto* source = dynamic_cast<AudioSource*>(instance->GetOwner());
    // A spatializer applies the attenuation through the volume instead.
    if (!source || source->m_SpatializerDSP)
        return 1.0f;
    return source->GetDistanceAttenuation();
}

void AudioSource::UpdateChannel3D(SoundChannelInstance& channel)
{
    bool playing = false;
    if (channel.isPlaying(&playing) == AudioKit::kErrInvalidHandle)
        return;
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return;
    const Vector3f position = transform->GetPosition();
    Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    // Audio reaches physics only through the module's interface.
    if (Component* body = GetGameObject().FindComponentExactClass(kRigidbodyClassID))
        if (PhysicsModuleInterface* physics = GetPhysicsModuleInterface())
            velocity = physics->GetRigidbodyVelocity(*body);
    const AudioKit::Vector kitPosition = ToKitVector(position);
    const AudioKit::Vector kitVelocity = ToKitVector(velocity);
    CHECK_SPATIAL_CHANNEL(channel.set3DAttributes(&kitPosition, &kitVelocity), "channel->set3DAttributes (&pos, &vel)");

    const float distance = ListenerDistance(position);
    // A low-pass filter on the game object follows the distance.
    if (auto* lowPass =
            static_cast<AudioLowPassFilter*>(GetGameObject().FindComponentDerivedFrom(AudioLowPassFilter::kClassID)))
        lowPass->SendCutoff(Clamped(EvaluateDistanceCurve(lowPass->GetCutoffCurve(), distance), 0.0f, 1.0f));

    const float spatialBlendLevel = Clamped(EvaluateDistanceCurve(kAudioSourceCurveSpatialBlend, distance), 0.0f, 1.0f);
    const float spread = Clamped(EvaluateDistanceCurve(kAudioSourceCurveSpread, distance), 0.0f, 1.0f);
    const float stereoPan = Clamped(m_Pan, -1.0f, 1.0f);
    if (m_SpatializerDSP) {
        // The plug-in does the spatial work.
        CHECK_SPATIAL_CHANNEL(channel.set3DPanLevel(1.0f), "channel->set3DPanLevel (1.0f)");
        CHECK_SPATIAL_CHANNEL(channel.set3DSpread(180.0f), "channel->set3DSpread (180.0f)");
        CHECK_SPATIAL_CHANNEL(channel.setPan(0.0f), "channel->setPan (0.0f)");
    } else {
        CHECK_SPATIAL_CHANNEL(channel.set3DPanLevel(spatialBlendLevel), "channel->set3DPanLevel (spatialBlendLevel)");
        CHECK_SPATIAL_CHANNEL(channel.set3DSpread(spread * 360.0f), "channel->set3DSpread (spread * 360.0f)");
        CHECK_SPATIAL_CHANNEL(channel.setPan(stereoPan), "channel->setPan (stereoPan)");
    }
    if (m_SpatializerData) {
        m_SpatializerData->spatialBlend = spatialBlendLevel;
        m_SpatializerData->spread = spread * 360.0f;
        m_SpatializerData->stereoPan = stereoPan;
    }

    const float mix = m_BypassReverbZones
                          ? 0.0f
                          : Clamped(EvaluateDistanceCurve(kAudioSourceCurveReverbZoneMix, distance), 0.0f, 1.1f);
    AudioKit::ReverbChannelProperties props;
    CHECK_SPATIAL_CHANNEL(channel.getReverbProperties(&props), "channel->getReverbProperties (&props)");
    props.room = ReverbRoomLevel(mix);
    CHECK_SPATIAL_CHANNEL(channel.setReverbProperties(&props), "channel->setReverbProperties(&props)");
    if (m_SpatializerData)
        m_SpatializerData->reverbZoneMix = mix;

    if (m_SpatializerDSP && m_SpatializerData) {
        const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
        CopyMatrix(m_SpatializerData->sourceMatrix, localToWorld);
        const AudioManager* manager = GetAudioManagerPointer();
        const AudioListener* listener = manager ? manager->GetActiveListener() : nullptr;
        CopyMatrix(m_SpatializerData->listenerMatrix, listener ? listener->GetWorldToLocalMatrix() : localToWorld);
    }
    m_LastPosition = position;
    SetVolume(m_Volume);
}

void AudioSource::UpdateAllChannels3D()
{
    if (m_OneShots.IsLinked())
        for (OwnedListNode<OneShot>* node = m_OneShots.next; node != &m_OneShots;) {
            OwnedListNode<OneShot>* next = node->next;
            if (SoundChannelInstance* instance = node->owner->channel.GetInstance())
                UpdateChannel3D(*instance);
            node = next;
        }
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        UpdateChannel3D(*instance);
}

void AudioSource::UpdateSpatializerActive(bool force)
{
    const AudioManager* manager = GetAudioManagerPointer();
    const bool virtualizeEffects = manager && manager->GetVirtualizeEffects();
    const bool active = !(virtualizeEffects && IsVirtual());
    if (!force && !virtualizeEffects)
        return;
    if (m_SpatializerDSP)
        CheckAudioKitResult(m_SpatializerDSP->setActive(active), kSourceFile, __LINE__,
                            "m_SpatializerDSP->setActive (active)");
    const GameObject* gameObject = GetGameObjectPtr();
    for (size_t i = 0; gameObject && i < gameObject->GetComponentCount(); ++i) {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (!component || !IsDerivedFrom(*component, AudioFilter::kClassID))
            continue;
        if (AudioKit::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
            CheckAudioKitResult(dsp->setActive(active && !m_BypassEffects), kSourceFile, __LINE__,
                                "dsp->setActive(active && !m_BypassEffects)");
    }
}

void AudioSource::RefreshConeOrientations()
{
    AudioKit::Vector vec;
    if (m_OneShots.IsLinked())
        for (OwnedListNode<OneShot>* node = m_OneShots.next; node != &m_OneShots; node = node->next) {
            SoundChannelInstance* instance = node->owner->channel.GetInstance();
            if (!instance)
                continue;
            CheckAudioKitResult(instance->get3DConeOrientation(&vec), kCallbacksFile, __LINE__,
                                "(*it)->channel->get3DConeOrientation (&vec)");
            CheckAudioKitResult(instance->set3DConeOrientation(&vec), kCallbacksFile, __LINE__,
                                "(*it)->channel->set3DConeOrientation (&vec)");
        }
    if (SoundChannelInstance* instance = m_Channel.GetInstance()) {
        CheckAudioKitResult(instance->get3DConeOrientation(&vec), kCallbacksFile, __LINE__,
                            "m_Channel->get3DConeOrientation (&vec)");
        CheckAudioKitResult(instance->set3DConeOrientation(&vec), kCallbacksFile, __LINE__,
                            "m_Channel->set3DConeOrientation (&vec)");
    }
}
