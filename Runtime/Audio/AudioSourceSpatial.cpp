#include "Runtime/Audio/AudioSource.h"

// The 3D half of the source: positions and velocities, distance rolloff, spatial blend, spread, pan, reverb
// send and the spatializer. Placeholder bodies until that half is written.

void AudioSource::SetPan(float pan)
{
    m_Pan = pan;
}

float AudioSource::GetSpatialBlend() const
{
    return m_Curves[kAudioSourceCurveSpatialBlend].GetKeyCount() ? m_Curves[kAudioSourceCurveSpatialBlend].GetKey(0).value
                                                                  : 0.0f;
}

void AudioSource::SetSpatialBlend(float)
{
}

float AudioSource::GetReverbZoneMix() const
{
    return m_Curves[kAudioSourceCurveReverbZoneMix].GetKeyCount()
               ? m_Curves[kAudioSourceCurveReverbZoneMix].GetKey(0).value
               : 0.0f;
}

void AudioSource::SetReverbZoneMix(float)
{
}

float AudioSource::GetSpread() const
{
    return m_Curves[kAudioSourceCurveSpread].GetKeyCount() ? m_Curves[kAudioSourceCurveSpread].GetKey(0).value * 360.0f
                                                           : 0.0f;
}

void AudioSource::SetSpread(float)
{
}

void AudioSource::SetRolloffMode(int mode)
{
    m_RolloffMode = mode;
}

bool AudioSource::SetCustomCurve(int, const AnimationCurve<float>&)
{
    return false;
}

AnimationCurve<float> AudioSource::GetCustomCurve(int type) const
{
    return type >= 0 && type < kAudioSourceCurveCount ? m_Curves[type] : AnimationCurve<float>();
}

bool AudioSource::SetSpatializerFloat(int, float)
{
    return false;
}

bool AudioSource::GetSpatializerFloat(int, float*)
{
    return false;
}

void AudioSource::UpdateChannel3D(SoundChannelInstance&)
{
}

void AudioSource::UpdateAllChannels3D()
{
}

float AudioSource::EvaluateRolloff(float)
{
    return 1.0f;
}

float AudioSource::GetDistanceAttenuation()
{
    return 1.0f;
}

void AudioSource::UpdateSpatializerActive(bool)
{
}

void AudioSource::RefreshConeOrientations()
{
}

float AudioSource::RolloffCallback(AudioKit::Channel*, float)
{
    return 1.0f;
}

float AudioSource::EvaluateDistanceCurve(int type, float)
{
    return m_Curves[type].GetKeyCount() ? m_Curves[type].GetKey(0).value : 0.0f;
}
