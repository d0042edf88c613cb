#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstring>

using namespace AudioKit;

namespace {
const char* const kChannelSourcePath = "Runtime/Audio/sound/SoundChannel";
#define CHECK_CHANNEL(call, text) CheckAudioKitResult((call), kChannelSourcePath, __LINE__, text)

bool ValidDelayType(int type)
{
    return type >= kDelayDSPClockStart && type < kDelayMax;
}
} // namespace

void ParameterBuffer::Apply(Channel* channel)
{
    if (!channel || !(marks & kAny))
        return;
    marks &= ~kAny;
    auto take = [this](uint32_t bit) {
        if (!(marks & bit))
            return false;
        marks &= ~bit;
        return true;
    };
    if (take(kMute))
        CHECK_CHANNEL(channel->setMute(mute), "channel->setMute(mute)");
    if (take(kCallback))
        CHECK_CHANNEL(channel->setCallback(callback), "channel->setCallback(callback)");
    if (take(kLoop))
        channel->setMode(loop ? kModeLoopNormal : kModeLoopOff);
    if (take(kPositionPCM))
        CHECK_CHANNEL(channel->setPosition(positionPCM, kTimeUnitPCM),
                      "channel->setPosition(pcmPosition, FMOD_TIMEUNIT_PCM)");
    if (take(kPositionMS))
        CHECK_CHANNEL(channel->setPosition(positionMS, kTimeUnitMS),
                      "channel->setPosition(msPosition, FMOD_TIMEUNIT_MS)");
    if (take(kChannelGroup))
        CHECK_CHANNEL(channel->setChannelGroup(channelGroup), "channel->setChannelGroup(channelGroup)");
    if (take(kPriority))
        CHECK_CHANNEL(channel->setPriority(priority), "channel->setPriority(priority)");
    if (take(kReverb))
        CHECK_CHANNEL(channel->setReverbProperties(&reverb), "channel->setReverbProperties(&reverbProperties)");
    for (int type = kDelayDSPClockStart; type < kDelayMax; ++type) {
        if (!(delayPending & (1u << type)))
            continue;
        ClearDelay(type);
        CHECK_CHANNEL(channel->setDelay(type, delayHigh[type], delayLow[type]),
                      "channel->setDelay(delaytype, delayhi, delaylo)");
    }
    if (take(kPan))
        CHECK_CHANNEL(channel->setPan(pan), "channel->setPan(pan)");
    if (take(k3DAttributes))
        CHECK_CHANNEL(channel->set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
    if (take(kConeOrientation))
        CHECK_CHANNEL(channel->set3DConeOrientation(&coneOrientation),
                      "channel->set3DConeOrientation(&coneOrientation)");
    if (take(kDopplerLevel))
        CHECK_CHANNEL(channel->set3DDopplerLevel(dopplerLevel), "channel->set3DDopplerLevel(dopplerLevel)");
    if (take(kMinMaxDistance))
        CHECK_CHANNEL(channel->set3DMinMaxDistance(minDistance, maxDistance),
                      "channel->set3DMinMaxDistance(minDistance, maxDistance)");
    if (take(kPanLevel3D))
        CHECK_CHANNEL(channel->set3DPanLevel(panLevel3D), "channel->set3DPanLevel(panLevel3D)");
    if (take(kSpread))
        CHECK_CHANNEL(channel->set3DSpread(spread), "channel->set3DSpread(spread)");
}

// ---- SoundChannelInstance

template <typename Call> int SoundChannelInstance::SetOrMark(uint32_t mark, Call&& call, const char* text)
{
    if (!m_FMODChannel) {
        m_Buffer.Mark(mark);
        return kOK;
    }
    return CheckAudioKitResult(call(*m_FMODChannel), kChannelSourcePath, __LINE__, text);
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused) : m_Sound(sound), m_Paused(paused)
{
    m_UserData.Set(kSoundChannelTypeText, GetSoundChannelTypeTag(), this);
    m_Shared = Shared::Create(this);
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    CheckSoundMainThread("SoundChannelInstance::~SoundChannelInstance()");
    if (m_Owner)
        m_Owner->OnChannelStopped(this);
    m_Owner = nullptr;
    m_InstanceNode.RemoveFromList();
    m_WaitingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    Shared::Detach(m_Shared);
    m_Sound.Release();
}

int SoundChannelInstance::isPlaying(bool* playing)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool*)");
    if (!playing)
        return kErrInvalidParam;
    if (!m_FMODChannel) {
        *playing = false;
        return kOK;
    }
    return m_FMODChannel->isPlaying(playing);
}

int SoundChannelInstance::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR*, const FMOD_VECTOR*)");
    if (position)
        m_Buffer.position = *position;
    if (velocity)
        m_Buffer.velocity = *velocity;
    return SetOrMark(
        ParameterBuffer::k3DAttributes, [&](Channel& channel) { return channel.set3DAttributes(position, velocity); },
        "m_FMODChannel->set3DAttributes(pos, vel)");
}

int SoundChannelInstance::set3DConeOrientation(Vector* orientation)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR*)");
    if (!orientation)
        return kErrInvalidParam;
    m_Buffer.coneOrientation = *orientation;
    return SetOrMark(
        ParameterBuffer::kConeOrientation, [&](Channel& channel) { return channel.set3DConeOrientation(orientation); },
        "m_FMODChannel->set3DConeOrientation(orientation)");
}

int SoundChannelInstance::get3DConeOrientation(Vector* orientation)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR*)");
    if (!orientation)
        return kErrInvalidParam;
    *orientation = m_Buffer.coneOrientation;
    if (!m_FMODChannel)
        return kOK;
    return CHECK_CHANNEL(m_FMODChannel->get3DConeOrientation(orientation),
                         "m_FMODChannel->get3DConeOrientation(orientation)");
}

int SoundChannelInstance::set3DDopplerLevel(float level)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)");
    m_Buffer.dopplerLevel = level;
    return SetOrMark(
        ParameterBuffer::kDopplerLevel, [&](Channel& channel) { return channel.set3DDopplerLevel(level); },
        "m_FMODChannel->set3DDopplerLevel(level)");
}

int SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    const float low = minDistance > 0 ? minDistance : 0.0f;
    const float high = maxDistance > low ? maxDistance : low;
    return SetOrMark(
        ParameterBuffer::kMinMaxDistance, [&](Channel& channel) { return channel.set3DMinMaxDistance(low, high); },
        "m_FMODChannel->set3DMinMaxDistance(minDistance, maxDistance)");
}

int SoundChannelInstance::set3DPanLevel(float level)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panLevel3D = level;
    return SetOrMark(
        ParameterBuffer::kPanLevel3D,
        [&](Channel& channel) { return channel.set3DPanLevel(Clamped(level, 0.0f, 1.0f)); },
        "m_FMODChannel->set3DPanLevel(level)");
}

int SoundChannelInstance::set3DSpread(float angle)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = angle;
    return SetOrMark(
        ParameterBuffer::kSpread, [&](Channel& channel) { return channel.set3DSpread(Clamped(angle, 0.0f, 360.0f)); },
        "m_FMODChannel->set3DSpread(angle)");
}

int SoundChannelInstance::setChannelGroup(ChannelGroup* group)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup*)");
    m_Buffer.channelGroup = group;
    return SetOrMark(
        ParameterBuffer::kChannelGroup, [&](Channel& channel) { return channel.setChannelGroup(group); },
        "m_FMODChannel->setChannelGroup(channelGroup)");
}

int SoundChannelInstance::setDelay(int type, unsigned high, unsigned low)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    if (!ValidDelayType(type))
        return kErrInvalidParam;
    m_Buffer.delayHigh[type] = high;
    m_Buffer.delayLow[type] = low;
    if (!m_FMODChannel) {
        m_Buffer.MarkDelay(type);
        m_Buffer.marks |= ParameterBuffer::kAny;
        return kOK;
    }
    m_Buffer.ClearDelay(type);
    return CHECK_CHANNEL(m_FMODChannel->setDelay(type, high, low),
                         "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

int SoundChannelInstance::getDelay(int type, unsigned* high, unsigned* low)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int*, unsigned int*)");
    if (!ValidDelayType(type))
        return kErrInvalidParam;
    if (high)
        *high = m_Buffer.delayHigh[type];
    if (low)
        *low = m_Buffer.delayLow[type];
    return kOK;
}

int SoundChannelInstance::setMute(bool mute)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    return SetOrMark(
        ParameterBuffer::kMute, [&](Channel& channel) { return channel.setMute(mute); },
        "m_FMODChannel->setMute(mute)");
}

int SoundChannelInstance::setPan(float pan)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    return SetOrMark(
        ParameterBuffer::kPan, [&](Channel& channel) { return channel.setPan(pan); }, "m_FMODChannel->setPan(pan)");
}

int SoundChannelInstance::setPriority(int priority)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    return SetOrMark(
        ParameterBuffer::kPriority, [&](Channel& channel) { return channel.setPriority(priority); },
        "m_FMODChannel->setPriority(priority)");
}

int SoundChannelInstance::setReverbProperties(const ReverbChannelProperties* properties)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES*)");
    if (!properties)
        return kErrInvalidParam;
    m_Buffer.reverb = *properties;
    return SetOrMark(
        ParameterBuffer::kReverb, [&](Channel& channel) { return channel.setReverbProperties(properties); },
        "m_FMODChannel->setReverbProperties(prop)");
}

int SoundChannelInstance::getReverbProperties(ReverbChannelProperties* properties)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    if (!properties)
        return kErrInvalidParam;
    *properties = m_Buffer.reverb;
    if (!m_FMODChannel)
        return kOK;
    return CHECK_CHANNEL(m_FMODChannel->getReverbProperties(properties), "m_FMODChannel->getReverbProperties(prop)");
}

int SoundChannelInstance::isVirtual(bool* isVirtual)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool*)");
    if (!isVirtual)
        return kErrInvalidParam;
    if (!m_FMODChannel) {
        *isVirtual = true;
        return kOK;
    }
    return m_FMODChannel->isVirtual(isVirtual);
}

int SoundChannelInstance::GetPositionPCM(unsigned* position)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int*)");
    if (!position)
        return kErrInvalidParam;
    if (!m_FMODChannel) {
        *position = m_Buffer.positionPCM;
        return kOK;
    }
    return m_FMODChannel->getPosition(position, kTimeUnitPCM);
}

int SoundChannelInstance::SetPositionPCM(unsigned position)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.positionPCM = position;
    if (!m_FMODChannel) {
        m_Buffer.Mark(ParameterBuffer::kPositionPCM);
        return kOK;
    }
    const int result = m_FMODChannel->setPosition(position, kTimeUnitPCM);
    if (result == kErrNotReady)
        m_Buffer.Mark(ParameterBuffer::kPositionPCM);
    else
        CHECK_CHANNEL(result, "result");
    return result;
}

int SoundChannelInstance::SetLoop(bool loop)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    return SetOrMark(
        ParameterBuffer::kLoop,
        [&](Channel& channel) { return channel.setMode(loop ? kModeLoopNormal : kModeLoopOff); },
        "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

int SoundChannelInstance::Stop()
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::Stop()");
    if (m_WaitingNode.IsInList()) {
        if (m_Owner)
            m_Owner->OnChannelStopped(this);
        m_Owner = nullptr;
        m_StoppedWhileWaiting = true;
    }
    if (!m_FMODChannel)
        return kOK;
    // The kit's end callback may destroy this instance before stop returns.
    return CHECK_CHANNEL(m_FMODChannel->stop(), "m_FMODChannel->stop()");
}

void SoundChannelInstance::UpdateVolume()
{
    if (!m_FMODChannel)
        return;
    const float mixVolume = (m_PlaybackFlags & 1u) ? m_Volume * m_OneShotVolume : m_Volume;
    CHECK_CHANNEL(m_FMODChannel->setVolume(mixVolume), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    if (!m_FMODChannel)
        return;
    CHECK_CHANNEL(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency),
                  "m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    if (!m_FMODChannel)
        return;
    CHECK_CHANNEL(m_FMODChannel->setPaused(m_Paused), "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::Update()
{
    if (!m_FMODChannel)
        return;
    if ((m_Buffer.marks & ParameterBuffer::kPositionPCM) &&
        m_FMODChannel->setPosition(m_Buffer.positionPCM, kTimeUnitPCM) == kOK)
        m_Buffer.marks &= ~ParameterBuffer::kPositionPCM;
    if ((m_Buffer.marks & ParameterBuffer::kPositionMS) &&
        m_FMODChannel->setPosition(m_Buffer.positionMS, kTimeUnitMS) == kOK)
        m_Buffer.marks &= ~ParameterBuffer::kPositionMS;
}

void SoundChannelInstance::SetFMODChannel(Channel* channel)
{
    CheckSoundMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel*)");
    m_FMODChannel = channel;
    if (!channel)
        return;
    CHECK_CHANNEL(channel->setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    CHECK_CHANNEL(channel->setCallback(&SoundChannelInstance::FMODChannelCallback),
                  "fmodchannel->setCallback(FMODChannelCallback)");
    CHECK_CHANNEL(channel->getFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!m_FMODChannel)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    if (m_Owner)
        m_Owner->UpdateSpatializerActive();
}

int SoundChannelInstance::FMODChannelCallback(Channel* channel, int type, void*, void*)
{
    CheckSoundMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL*, "
                         "FMOD_CHANNEL_CALLBACKTYPE, void*, void*)");
    if (!channel)
        return kOK;
    void* userData = nullptr;
    CHECK_CHANNEL(channel->getUserData(&userData), "fmodchannel->getUserData ((void**)&userData)");
    auto* self =
        static_cast<SoundChannelInstance*>(SoundUserDataGeneric::GetObject(userData, GetSoundChannelTypeTag()));
    if (!self)
        return kOK;
    if (type == kChannelCallbackEnd) {
        if (self->m_Owner)
            self->m_Owner->UpdateSpatializerActive();
        CHECK_CHANNEL(channel->setUserData(nullptr), "fmodchannel->setUserData(NULL)");
        self->m_FMODChannel = nullptr;
        SoundHandle::Instance* sound = self->m_Sound.GetInstance();
        if (sound && (sound->GetMode() & kModeCreateStream) && sound->GetOwnerClip())
            sound->GetOwnerClip()->OnStreamEnded(self->m_Sound);
        DeleteWithLabel(self, kMemAudio);
    } else if (type == kChannelCallbackVirtualVoice) {
        if (self->m_Owner)
            self->m_Owner->UpdateSpatializerActive();
    }
    return kOK;
}

// ---- SoundChannel

SoundChannel::SoundChannel(SoundChannelInstance* instance)
{
    SoundChannelInstance::Shared::Exchange(m_Shared, instance ? instance->GetShared() : nullptr);
}

SoundChannel::SoundChannel(const SoundChannel& other)
{
    SoundChannelInstance::Shared::Exchange(m_Shared, other.m_Shared);
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    SoundChannel previous;
    previous.m_Shared = SoundChannelInstance::Shared::Exchange(m_Shared, other.m_Shared);
    return *this;
}

void SoundChannel::Release()
{
    if (m_Shared)
        m_Shared->Release();
    m_Shared = nullptr;
}

SoundChannelInstance* SoundChannel::operator->() const
{
    CheckSoundMainThread("SoundChannelInstance* SoundChannel::operator->() const");
    return GetInstance();
}

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    auto* instance = NewWithLabel<SoundChannelInstance>(kMemAudio, sound, paused);
    return SoundChannel(instance);
}
