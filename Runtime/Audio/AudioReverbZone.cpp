#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

using namespace AudioKit;

namespace {
const char* const kZonePath = "Runtime/Audio/AudioReverbZone";
#define CHECK_ZONE(call, text) CheckAudioKitResult((call), kZonePath, __LINE__, text)
} // namespace

AudioReverbZone::AudioReverbZone(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    CopyPresetToFields(m_ReverbPreset);
}

void AudioReverbZone::Reset()
{
    Behaviour::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    CopyPresetToFields(m_ReverbPreset);
}

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = m_MinDistance;
    KeepWithin(m_Room, -10000, 0);
    KeepWithin(m_RoomHF, -10000, 0);
    KeepWithin(m_DecayTime, 0.1f, 20.0f);
    KeepWithin(m_DecayHFRatio, 0.1f, 2.0f);
    KeepWithin(m_Reflections, -10000, 1000);
    KeepWithin(m_ReflectionsDelay, 0.0f, 0.3f);
    KeepWithin(m_Reverb, -10000, 2000);
    KeepWithin(m_ReverbDelay, 0.0f, 0.1f);
    KeepWithin(m_HFReference, 1000.0f, 20000.0f);
    KeepWithin(m_RoomRolloffFactor, 0.0f, 10.0f);
    KeepWithin(m_Diffusion, 0.0f, 100.0f);
    KeepWithin(m_Density, 0.0f, 100.0f);
    KeepWithin(m_LFReference, 20.0f, 1000.0f);
    KeepWithin(m_RoomLF, -10000, 0);
}

void AudioReverbZone::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    CopyPresetToFields(m_ReverbPreset);
    ApplyToKit();
}

AudioKit::ReverbProperties AudioReverbZone::GetReverbProperties(int preset) const
{
    if (IsReverbPreset(preset))
        return GetReverbPresetProperties(preset);
    ReverbProperties properties;
    properties.instance = 0;
    properties.environment = -1;
    properties.envDiffusion = 1.0f;
    properties.room = m_Room;
    properties.roomHF = m_RoomHF;
    properties.roomLF = m_RoomLF;
    properties.decayTime = m_DecayTime;
    properties.decayHFRatio = m_DecayHFRatio;
    properties.decayLFRatio = 1.0f;
    properties.reflections = m_Reflections;
    properties.reflectionsDelay = m_ReflectionsDelay;
    properties.reverb = m_Reverb;
    properties.reverbDelay = m_ReverbDelay;
    properties.modulationTime = 0.25f;
    properties.modulationDepth = 0.0f;
    properties.hfReference = m_HFReference;
    properties.lfReference = m_LFReference;
    properties.diffusion = m_Diffusion;
    properties.density = m_Density;
    properties.flags = 0x33f;
    return properties;
}

void AudioReverbZone::CopyPresetToFields(int preset)
{
    const ReverbProperties properties = GetReverbProperties(preset);
    m_Room = properties.room;
    m_RoomHF = properties.roomHF;
    m_RoomLF = properties.roomLF;
    m_DecayTime = properties.decayTime;
    m_DecayHFRatio = properties.decayHFRatio;
    m_Reflections = properties.reflections;
    m_ReflectionsDelay = properties.reflectionsDelay;
    m_Reverb = properties.reverb;
    m_ReverbDelay = properties.reverbDelay;
    m_HFReference = properties.hfReference;
    m_LFReference = properties.lfReference;
    m_Diffusion = properties.diffusion;
    m_Density = properties.density;
    m_RoomRolloffFactor = 0.0f;
}

void AudioReverbZone::Set3DAttributes()
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const Vector position = ToKitVector(transform ? transform->GetPosition() : Vector3f(0, 0, 0));
    CHECK_ZONE(m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance),
               "m_FMODReverb->set3DAttributes(&pos, m_MinDistance, m_MaxDistance)");
}

void AudioReverbZone::ApplyToKit()
{
    if (!m_KitReverb)
        return;
    Set3DAttributes();
    const ReverbProperties properties = GetReverbProperties(m_ReverbPreset);
    CHECK_ZONE(m_KitReverb->setProperties(&properties), "m_FMODReverb->setProperties(&prop)");
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    CopyPresetToFields(preset);
}

void AudioReverbZone::SetMinDistance(float distance)
{
    SetProperty(m_MinDistance, distance);
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    SetProperty(m_MaxDistance, distance);
}

void AudioReverbZone::CreateReverb()
{
    AudioManager* manager = GetEnabledAudioManager();
    if (!manager)
        return;
    if (!m_KitReverb) {
        const int result = manager->GetFMODSystem()->createReverb(&m_KitReverb);
        if (result != kOK) {
            m_KitReverb = nullptr;
            ReportMessage(ErrorString(result), 0, "", __LINE__, kReportError, GetInstanceID());
            return;
        }
    }
    CHECK_ZONE(m_KitReverb->setActive(true), "m_FMODReverb->setActive(true)");
    manager->RerouteReverb();
    ApplyToKit();
    CHECK_ZONE(manager->GetFMODSystem()->update(), "GetAudioManager().GetFMODSystem()->update()");
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb)
        CHECK_ZONE(m_KitReverb->release(), "m_FMODReverb->release()");
    m_KitReverb = nullptr;
}

void AudioReverbZone::AddToManager()
{
    CreateReverb();
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->AddReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    if (m_KitReverb)
        CHECK_ZONE(m_KitReverb->setActive(false), "m_FMODReverb->setActive(false)");
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->RemoveReverbZone(*this);
}

void AudioReverbZone::Update()
{
    if (m_KitReverb && GetEnabledAudioManager())
        Set3DAttributes();
}

void AudioReverbZone::PrepareForDeletion()
{
    ReleaseReverb();
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->RemoveReverbZone(*this);
    Behaviour::PrepareForDeletion();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioReverbZone)

void AudioReverbZone::RegisterClass()
{
    RegisterDerivedClass<AudioReverbZone, Behaviour>("AudioReverbZone", false);
}
