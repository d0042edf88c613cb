// Channel groups and channels: the group tree, starting and ending playbacks, the channels' settings, and the
// levels a channel is mixed at (2D pan, 3D attenuation and bearing).
#include "Platform/AudioKit/AudioKitObjects.h"

#include <cmath>

namespace AudioKit {

GroupImpl* Kit::NewGroup(SystemImpl* system, const char* name)
{
    GroupImpl* group = KitNew<GroupImpl>(std::string("ChannelGroup ") + name);
    if (!group)
        return nullptr;
    CopyName(group->name, sizeof(group->name), name);
    group->system = system;
    group->head = NewUnit(UnitKind::Head, "ChannelGroup");
    group->mixer = NewUnit(UnitKind::Mixer, "ChannelGroup Mixer");
    group->head->group = group;
    Connect(group->head, group->mixer);
    return group;
}

void Kit::FreeGroup(GroupImpl* group)
{
    if (group->parent)
        Unlink(group->parent->children, group);
    for (GroupImpl* child : group->children)
        child->parent = nullptr;
    // Its channels are heard no more; the mixer walks a channel's groups for their pitch.
    if (s_System)
        for (ChannelImpl* channel : s_System->channels)
            if (channel->group == group)
                channel->group = nullptr;
    // The chain between head and mixer belongs to whoever added it; only the group's own units go.
    FreeUnit(group->head);
    FreeUnit(group->mixer);
    KitDelete(group);
}

void Kit::FreeChannel(ChannelImpl* channel)
{
    FreeUnit(channel->unit);
    KitDelete(channel);
}

bool Kit::IsVirtual(const ChannelImpl& channel)
{
    return s_System && channel.index >= s_System->softwareChannels;
}

// Channels of the frames a playback makes: its sound's, or the output's for a DSP unit played by itself.
int Kit::SoundChannels(const ChannelImpl& channel)
{
    if (channel.dsp)
        return OutputChannels();
    return channel.sound ? channel.sound->channels : 1;
}

// The pan of a sound spread over an arc of `width` radians around `bearing`: the mean of the sine over the
// arc, so that a wider arc pulls the image towards the centre (all around: centred).
float Kit::ArcPan(float bearing, float width)
{
    const float half = width * 0.5f;
    return std::sin(bearing) * (half > 1e-6f ? std::sin(half) / half : 1.0f);
}

// The levels the mixer applies, from the 2D pan, and for a 3D channel the last attenuation and bearing, its
// spread and its 3D pan level (the blend between the 2D and 3D levels). Main thread, under the lock.
void Kit::UpdateLevels(ChannelImpl& channel)
{
    const int soundChannels = SoundChannels(channel);
    const float pan = channel.pan;
    float flat[2][2] = {{PanLeft(pan), PanRight(pan)}, {0, 0}};
    if (soundChannels == 2)
        flat[0][1] = 0, flat[1][1] = PanRight(pan);
    const float blend = channel.is3D ? channel.panLevel : 0.0f;
    float placed[2][2] = {};
    if (blend > 0) {
        const float spread = channel.spread * (kPi / 180.0f);
        if (soundChannels == 2) {
            // Left and right each cover half of the spread, left on the left; a spread of 0 puts both on
            // the one bearing, where the two together are worth one.
            const float pans[2] = {ArcPan(channel.bearing - spread * 0.25f, spread * 0.5f),
                                   ArcPan(channel.bearing + spread * 0.25f, spread * 0.5f)};
            const float leftSum = PanLeft(pans[0]) + PanLeft(pans[1]);
            const float rightSum = PanRight(pans[0]) + PanRight(pans[1]);
            for (int c = 0; c < 2; ++c) {
                placed[c][0] = PanLeft(pans[c]) / std::max(1.0f, leftSum);
                placed[c][1] = PanRight(pans[c]) / std::max(1.0f, rightSum);
            }
        } else {
            const float placedPan = ArcPan(channel.bearing, spread);
            placed[0][0] = PanLeft(placedPan);
            placed[0][1] = PanRight(placedPan);
        }
    }
    const float heard = blend * channel.attenuation;
    for (int c = 0; c < 2; ++c)
        for (int o = 0; o < 2; ++o)
            channel.levels[c][o] = (1.0f - blend) * flat[c][o] + heard * placed[c][o];
    channel.level = 1.0f - blend + heard;
    const auto& l = channel.levels;
    if (soundChannels == 1)
        channel.unity = l[0][0] == 1.0f && l[0][1] == 1.0f;
    else if (soundChannels == 2)
        channel.unity = l[0][0] == 1.0f && l[0][1] == 0.0f && l[1][0] == 0.0f && l[1][1] == 1.0f;
    else
        channel.unity = channel.level == 1.0f;
}

// The kit's own rolloff: full level up to the min distance, then min / distance (steepened by the rolloff
// scale), held from the max distance on.
float Kit::InverseRolloff(float distance, float minDistance, float maxDistance, float scale)
{
    distance = std::min(distance, maxDistance);
    if (distance <= minDistance)
        return 1.0f;
    const float reach = minDistance + scale * (distance - minDistance);
    return reach > 0 ? minDistance / reach : 1.0f;
}

Vector Kit::Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector Kit::Unit(const Vector& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 1e-12f && std::isfinite(length) ? Vector{v.x / length, v.y / length, v.z / length} : Vector{};
}

// A 3D channel's attenuation and bearing from listener 0, then its levels. The rolloff callback runs here,
// on the thread calling System::update (or starting the channel), never on the mixing thread.
void Kit::Refresh3D(SystemImpl& system, ChannelImpl& channel)
{
    const Vector offset = Minus(channel.position3D, system.listenerPosition);
    float distance = std::sqrt(Dot(offset, offset));
    if (!std::isfinite(distance))
        distance = 0.0f;
    float attenuation = system.rolloff
                            ? system.rolloff(&channel, distance)
                            : InverseRolloff(distance, channel.minDistance, channel.maxDistance, system.rolloffScale);
    // Not a number would spoil the whole mix: silence instead.
    channel.attenuation = std::isfinite(attenuation) ? std::clamp(attenuation, 0.0f, 1.0f) : 0.0f;
    const Vector forward = Unit(system.listenerForward);
    const Vector right = Unit(Cross(system.listenerUp, forward));
    const float across = Dot(offset, right);
    const float ahead = Dot(offset, forward);
    channel.bearing = distance > 1e-6f && std::isfinite(across + ahead) ? std::atan2(across, ahead) : 0.0f;
    channel.doppler = DopplerFactor(system, channel, offset, distance);
    UpdateLevels(channel);
}

// The pitch factor heard from a source moving along the line to listener 0: its speed and the listener's along
// that line, scaled by the system's Doppler scale and the channel's Doppler level, against sound at 340 m/s in
// the system's distance units. Each speed is held within half that of sound, so the factor stays within 1/3..3.
float Kit::DopplerFactor(const SystemImpl& system, const ChannelImpl& channel, const Vector& offset, float distance)
{
    if (!(distance > 1e-6f))
        return 1.0f;
    const Vector away{offset.x / distance, offset.y / distance, offset.z / distance};
    const float sound = 340.0f * system.distanceFactor;
    const float scale = system.dopplerScale * channel.dopplerLevel;
    const float limit = 0.5f * sound;
    // Positive: the source moves away, the listener towards the source.
    const float source = std::clamp(Dot(channel.velocity3D, away) * scale, -limit, limit);
    const float listener = std::clamp(Dot(system.listenerVelocity, away) * scale, -limit, limit);
    const float factor = (sound + listener) / (sound + source);
    return std::isfinite(factor) ? factor : 1.0f;
}

// The debug lines of a playback: its start, and how often it looped.
void Kit::Announce(ChannelImpl& channel)
{
    if (channel.announced || !channel.sound)
        return;
    channel.announced = true;
    Print("AudioKit: channel %d plays \"%s\"%s", channel.index, channel.sound->name.c_str(),
          Looping(channel) ? " (loop)" : "");
}

void Kit::PrintLoops(const ChannelImpl& channel)
{
    Print("AudioKit: channel %d \"%s\" looped %d times", channel.index, channel.sound->name.c_str(), channel.loops);
}

// How long a playback sounded at the output rate, as it ends.
void Kit::PrintPlayed(const ChannelImpl& channel)
{
    const int rate = s_System ? EffectiveRate(*s_System) : kNoSoundRate;
    Print("AudioKit: channel %d \"%s\" played %.2f s", channel.index, channel.sound->name.c_str(),
          double(channel.playedFrames) / double(rate));
}

Result ChannelGroup::release()
{
    KIT_ENTER("ChannelGroup::release", "%s", Impl(this).name);
    GroupImpl& self = Impl(this);
    if (Kit::s_System && Kit::s_System->master == &self)
        return kErrInvalidParam;
    Kit::FreeGroup(&self);
    return kOK;
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_ENTER("ChannelGroup::addGroup", "%s %s", Impl(this).name, group ? Impl(group).name : "");
    if (!group || group == this)
        return kErrInvalidParam;
    GroupImpl& self = Impl(this);
    GroupImpl& child = Impl(group);
    if (Kit::Reaches(child.head, self.head))
        return kErrInvalidParam;
    if (child.parent) {
        Kit::Unlink(child.parent->children, &child);
        Kit::Unlink(child.parent->mixer->inputs, child.head);
        Kit::DropLink(child.parent->mixer, child.head);
        Kit::Unlink(child.head->outputs, child.parent->mixer);
    }
    Kit::Connect(self.mixer, child.head);
    self.children.push_back(&child);
    child.parent = &self;
    return kOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_ENTER("ChannelGroup::addDSP", "%s %s", Impl(this).name, dsp ? Impl(dsp).name : "");
    if (connection)
        *connection = nullptr;
    if (!dsp)
        return kErrInvalidParam;
    GroupImpl& self = Impl(this);
    UnitImpl& unit = Impl(dsp);
    if (!unit.inputs.empty() || !unit.outputs.empty() || !Kit::IsEffect(unit))
        return kErrInvalidParam;
    // The new unit goes right after the head: it takes over the head's inputs.
    KitVector<UnitImpl*> below = self.head->inputs;
    Kit::DisconnectAll(self.head, true, false);
    for (UnitImpl* input : below)
        Kit::Connect(&unit, input);
    Kit::Connect(self.head, &unit);
    if (connection && !(*connection = Kit::Link(self.head, &unit)))
        return kErrMemory;
    return kOK;
}

Result ChannelGroup::setVolume(float volume)
{
    KIT_ENTER("ChannelGroup::setVolume", "%s %g", Impl(this).name, static_cast<double>(volume));
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    Impl(this).volume = volume;
    return kOK;
}

Result ChannelGroup::setGain(float gain)
{
    KIT_ENTER("ChannelGroup::setGain", "%s %g", Impl(this).name, static_cast<double>(gain));
    if (std::isnan(gain))
        return kErrInvalidParam;
    Impl(this).gain = std::clamp(gain, 0.0f, 1000.0f);
    return kOK;
}

Result ChannelGroup::getGain(float* gain, float* effective)
{
    KIT_ENTER("ChannelGroup::getGain", "%s", Impl(this).name);
    if (gain)
        *gain = Impl(this).gain;
    if (effective) {
        float product = 1.0f;
        for (const GroupImpl* group = &Impl(this); group; group = group->parent)
            product *= group->gain;
        *effective = product;
    }
    return kOK;
}

Result ChannelGroup::getVolume(float* volume)
{
    KIT_ENTER("ChannelGroup::getVolume", "%s", Impl(this).name);
    if (volume)
        *volume = Impl(this).volume;
    return kOK;
}

Result ChannelGroup::getName(char* name, int length)
{
    KIT_ENTER("ChannelGroup::getName");
    if (!name || length <= 0)
        return kErrInvalidParam;
    CopyName(name, size_t(length), Impl(this).name);
    return kOK;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    KIT_ENTER("ChannelGroup::getDSPHead", "%s", Impl(this).name);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = Impl(this).head;
    return kOK;
}

// Ends a playback now: the channel is free again once its end callback returns.
void EndChannel(ChannelImpl& channel)
{
    if (!channel.inUse)
        return;
    // A playback that looped tells how often as it ends (the scene may stop it before the kit closes); every one
    // tells how long it played.
    if (channel.sound && channel.loops > 0)
        Kit::PrintLoops(channel);
    if (channel.sound)
        Kit::PrintPlayed(channel);
    channel.playing = false;
    channel.endPending = false;
    Kit::DisconnectAll(channel.unit, false, true);
    if (channel.callback)
        channel.callback(&channel, kChannelCallbackEnd, nullptr, nullptr);
    channel.inUse = false;
    channel.sound = nullptr;
    channel.dsp = nullptr;
    channel.decoder.reset();
    channel.callback = nullptr;
    channel.userData = nullptr;
}

namespace {
// A free channel (a new one while under the limit), cleared of its previous playback and playing into the
// group; null with the result when none is left.
ChannelImpl* TakeChannel(SystemImpl& self, GroupImpl* target, int* result)
{
    ChannelImpl* created = nullptr;
    for (ChannelImpl* candidate : self.channels)
        if (!candidate->inUse) {
            created = candidate;
            break;
        }
    if (!created) {
        const int limit = self.maxChannels > 0 ? self.maxChannels : 4095;
        if (int(self.channels.size()) >= limit) {
            *result = kErrChannelAlloc;
            return nullptr;
        }
        created = KitNew<ChannelImpl>("Channel");
        if (!created) {
            *result = kErrMemory;
            return nullptr;
        }
        created->unit = Kit::NewUnit(UnitKind::Voice, "Channel");
        if (!created->unit) {
            KitDelete(created);
            *result = kErrMemory;
            return nullptr;
        }
        created->unit->channel = created;
        created->index = int(self.channels.size());
        self.channels.push_back(created);
    }
    // Everything of the previous playback goes; the voice unit and index stay.
    ChannelImpl& c = *created;
    UnitImpl* unit = c.unit;
    const int index = c.index;
    c.~ChannelImpl();
    new (&c) ChannelImpl();
    c.unit = unit;
    c.index = index;
    c.group = target;
    Kit::DisconnectAll(unit, false, true);
    Kit::Connect(target->mixer, unit);
    return created;
}

// What every play call checks first; the out-pointer is cleared.
Result PlayChecks(const SystemImpl& self, const void* played, Channel** channel)
{
    if (!played || !channel)
        return kErrInvalidParam;
    *channel = nullptr;
    return self.initialised ? kOK : kErrUninitialized;
}

// A starting playback's levels: a 3D one heard at once gets its 3D levels now, not at the next update.
void StartLevels(SystemImpl& self, ChannelImpl& channel)
{
    if (channel.is3D && !channel.paused)
        Kit::Refresh3D(self, channel);
    else
        Kit::UpdateLevels(channel);
}
} // namespace

Result System::playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel)
{
    KIT_ENTER("System::playSound", "%d", paused ? 1 : 0);
    SystemImpl& self = Impl(this);
    if (const Result checked = PlayChecks(self, sound, channel))
        return checked;
    SoundImpl& played = Impl(sound);
    if (const int notOpen = NotOpen(played))
        return static_cast<Result>(notOpen);
    if (played.type == kSoundTypeBank)
        return kErrBadCommand; // a bank plays through its subsounds
    // A compressed sample decodes for each playback.
    std::unique_ptr<Decode::Decoder> decoder;
    if (played.encoded) {
        const int opened = Decode::OpenVorbis(played.encoded, decoder);
        if (opened != kOK)
            return static_cast<Result>(opened);
    }
    // A stream played before starts again from its beginning.
    if (played.stream && played.streamPlayed && played.stream->Seek(0) != kOK)
        return kErrNotReady;
    if (played.userStream && played.pcmSetPosition)
        played.pcmSetPosition(&played, 0, 0, kTimeUnitPCM);
    int taken = kOK;
    ChannelImpl* created = TakeChannel(self, group ? &Impl(group) : self.master, &taken);
    if (!created)
        return static_cast<Result>(taken);
    ChannelImpl& c = *created;
    c.sound = &played;
    c.paused = paused;
    c.mode = played.loop ? kModeLoopNormal : kModeLoopOff;
    c.is3D = Wants(played.mode, kMode3D);
    c.frequency = float(played.frequency);
    c.decoder = std::move(decoder);
    played.streamPlayed = played.stream != nullptr;
    StartLevels(self, c);
    // A paused start is announced when it is unpaused, with the loop mode it has by then.
    if (!paused)
        Kit::Announce(c);
    *channel = created;
    return kOK;
}

Result System::playDSP(DSP* dsp, ChannelGroup* group, bool paused, Channel** channel)
{
    KIT_ENTER("System::playDSP", "%s %d", dsp ? Impl(dsp).name : "", paused ? 1 : 0);
    SystemImpl& self = Impl(this);
    if (const Result checked = PlayChecks(self, dsp, channel))
        return checked;
    UnitImpl& unit = Impl(dsp);
    if (!Kit::IsEffect(unit) || !unit.inputs.empty() || !unit.outputs.empty())
        return kErrInvalidParam;
    // One channel at a time plays a unit: two would share its buffers.
    for (ChannelImpl* playing : self.channels)
        if (playing->inUse && playing->dsp == &unit)
            return kErrInvalidParam;
    int taken = kOK;
    ChannelImpl* created = TakeChannel(self, group ? &Impl(group) : self.master, &taken);
    if (!created)
        return static_cast<Result>(taken);
    created->dsp = &unit;
    created->paused = paused;
    created->frequency = float(Kit::EffectiveRate(self));
    StartLevels(self, *created);
    *channel = created;
    return kOK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    KIT_ENTER("ChannelGroup::getParentGroup");
    if (!group)
        return kErrInvalidParam;
    *group = Impl(this).parent;
    return kOK;
}

Result ChannelGroup::getNumGroups(int* count)
{
    KIT_ENTER("ChannelGroup::getNumGroups");
    if (!count)
        return kErrInvalidParam;
    *count = int(Impl(this).children.size());
    return kOK;
}

Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    KIT_ENTER("ChannelGroup::getGroup", "%d", index);
    GroupImpl& self = Impl(this);
    if (!group || index < 0 || size_t(index) >= self.children.size())
        return kErrInvalidParam;
    *group = self.children[size_t(index)];
    return kOK;
}

namespace {
// The channels playing into a group, in channel order.
std::vector<ChannelImpl*> GroupChannels(GroupImpl& group)
{
    std::vector<ChannelImpl*> found;
    if (Kit::s_System)
        for (ChannelImpl* channel : Kit::s_System->channels)
            if (channel->inUse && channel->group == &group)
                found.push_back(channel);
    return found;
}
} // namespace

Result ChannelGroup::getNumChannels(int* count)
{
    KIT_ENTER("ChannelGroup::getNumChannels");
    if (!count)
        return kErrInvalidParam;
    *count = int(GroupChannels(Impl(this)).size());
    return kOK;
}

Result ChannelGroup::getChannel(int index, Channel** channel)
{
    KIT_ENTER("ChannelGroup::getChannel", "%d", index);
    const auto channels = GroupChannels(Impl(this));
    if (!channel || index < 0 || size_t(index) >= channels.size())
        return kErrInvalidParam;
    *channel = channels[size_t(index)];
    return kOK;
}

Result ChannelGroup::setMute(bool mute)
{
    KIT_ENTER("ChannelGroup::setMute", "%d", mute ? 1 : 0);
    Impl(this).mute = mute;
    return kOK;
}

Result ChannelGroup::getMute(bool* mute)
{
    KIT_ENTER("ChannelGroup::getMute");
    if (!mute)
        return kErrInvalidParam;
    *mute = Impl(this).mute;
    return kOK;
}

Result ChannelGroup::setPitch(float pitch)
{
    KIT_ENTER("ChannelGroup::setPitch", "%g", double(pitch));
    if (!std::isfinite(pitch) || pitch < 0)
        return kErrInvalidParam;
    Impl(this).pitch = pitch;
    return kOK;
}

Result ChannelGroup::getPitch(float* pitch)
{
    KIT_ENTER("ChannelGroup::getPitch");
    if (!pitch)
        return kErrInvalidParam;
    *pitch = Impl(this).pitch;
    return kOK;
}

// Channels: a channel that ended (and whose end callback ran) answers kErrInvalidHandle.

#define CHANNEL_ENTER(method, ...)                                                                                     \
    KIT_ENTER(method __VA_OPT__(, ) __VA_ARGS__);                                                                      \
    ChannelImpl& self = Impl(this);                                                                                    \
    if (!self.inUse)                                                                                                   \
        return kErrInvalidHandle;

#define CHANNEL_GET(method, type, field)                                                                               \
    Result Channel::method(type* value)                                                                                \
    {                                                                                                                  \
        CHANNEL_ENTER("Channel::" #method);                                                                            \
        if (!value)                                                                                                    \
            return kErrInvalidParam;                                                                                   \
        *value = self.field;                                                                                           \
        return kOK;                                                                                                    \
    }

Result Channel::stop()
{
    CHANNEL_ENTER("Channel::stop");
    EndChannel(self);
    return kOK;
}

Result Channel::setVolume(float volume)
{
    CHANNEL_ENTER("Channel::setVolume", "%g", double(volume));
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    self.volume = volume;
    return kOK;
}
CHANNEL_GET(getVolume, float, volume)

Result Channel::setPaused(bool paused)
{
    CHANNEL_ENTER("Channel::setPaused", "%d", paused ? 1 : 0);
    const bool resumes = self.paused && !paused;
    self.paused = paused;
    if (resumes)
        Kit::Announce(self);
    // Heard from now: at its 3D levels, not at those of the start.
    if (resumes && self.is3D && Kit::s_System)
        Kit::Refresh3D(*Kit::s_System, self);
    return kOK;
}
CHANNEL_GET(getPaused, bool, paused)

Result Channel::isPlaying(bool* playing)
{
    CHANNEL_ENTER("Channel::isPlaying");
    if (playing)
        *playing = self.playing;
    return kOK;
}

Result Channel::isVirtual(bool* isVirtual)
{
    CHANNEL_ENTER("Channel::isVirtual");
    if (!isVirtual)
        return kErrInvalidParam;
    *isVirtual = Kit::IsVirtual(self);
    return kOK;
}

Result Channel::setFrequency(float frequency)
{
    CHANNEL_ENTER("Channel::setFrequency", "%g", double(frequency));
    if (!std::isfinite(frequency))
        return kErrInvalidParam;
    self.frequency = frequency;
    return kOK;
}
CHANNEL_GET(getFrequency, float, frequency)

Result Channel::setPan(float pan)
{
    CHANNEL_ENTER("Channel::setPan", "%g", double(pan));
    if (!std::isfinite(pan))
        return kErrInvalidParam;
    self.pan = std::clamp(pan, -1.0f, 1.0f);
    Kit::UpdateLevels(self);
    return kOK;
}
CHANNEL_GET(getPan, float, pan)

Result Channel::setMute(bool mute)
{
    CHANNEL_ENTER("Channel::setMute", "%d", mute ? 1 : 0);
    self.mute = mute;
    return kOK;
}
CHANNEL_GET(getMute, bool, mute)

Result Channel::setPriority(int priority)
{
    CHANNEL_ENTER("Channel::setPriority", "%d", priority);
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    self.priority = priority;
    return kOK;
}
CHANNEL_GET(getPriority, int, priority)

Result Channel::setMode(unsigned mode)
{
    CHANNEL_ENTER("Channel::setMode", "%#x", mode);
    if (Wants(mode, kModeLoopNormal))
        self.mode = kModeLoopNormal;
    else if (Wants(mode, kModeLoopOff))
        self.mode = kModeLoopOff;
    if (Wants(mode, kMode3D))
        self.is3D = true;
    else if (Wants(mode, kMode2D))
        self.is3D = false;
    Kit::UpdateLevels(self);
    return kOK;
}

Result Channel::getMode(unsigned* mode)
{
    CHANNEL_ENTER("Channel::getMode");
    if (!mode)
        return kErrInvalidParam;
    *mode = self.mode | (self.is3D ? kMode3D : kMode2D);
    return kOK;
}

Result Channel::setPosition(unsigned position, unsigned timeUnit)
{
    CHANNEL_ENTER("Channel::setPosition", "%u %u", position, timeUnit);
    if (!self.sound)
        return kErrInvalidParam; // a DSP unit has no position
    SoundImpl& sound = *self.sound;
    uint64_t frame = 0;
    if (!ToFrames(sound, position, timeUnit, &frame))
        return kErrInvalidParam;
    if (sound.frameCount > 0 && frame >= sound.frameCount)
        return kErrInvalidParam;
    Decode::Decoder* decoder = self.decoder ? self.decoder.get() : sound.stream.get();
    // A stream whose data cannot be reached yet is not ready to seek.
    if (decoder && decoder->Seek(frame) != kOK)
        return sound.stream ? kErrNotReady : kErrFileBad;
    if (sound.pcmSetPosition) {
        const int moved = sound.pcmSetPosition(&sound, 0, unsigned(frame), kTimeUnitPCM);
        if (moved != kOK)
            return static_cast<Result>(moved);
    }
    self.position = frame;
    Kit::RestartResampling(self);
    return kOK;
}

Result Channel::getPosition(unsigned* position, unsigned timeUnit)
{
    CHANNEL_ENTER("Channel::getPosition", "%u", timeUnit);
    if (!position)
        return kErrInvalidParam;
    // A sound's position is the frame under the resampling playhead.
    const uint64_t frame = self.sound ? Kit::PlayheadFrame(self) : self.position;
    if (timeUnit == kTimeUnitPCM)
        *position = unsigned(frame);
    else if (timeUnit == kTimeUnitMS) {
        const int rate = self.sound ? self.sound->frequency : int(self.frequency);
        *position = rate > 0 ? unsigned(frame * 1000 / uint64_t(rate)) : 0;
    } else
        return kErrInvalidParam;
    return kOK;
}

Result Channel::setDelay(int type, unsigned high, unsigned low)
{
    CHANNEL_ENTER("Channel::setDelay", "%d %u %u", type, high, low);
    if (type < kDelayDSPClockStart || type >= kDelayMax)
        return kErrInvalidParam;
    self.delayHigh[type] = high;
    self.delayLow[type] = low;
    return kOK;
}

Result Channel::getDelay(int type, unsigned* high, unsigned* low)
{
    CHANNEL_ENTER("Channel::getDelay", "%d", type);
    if (type < kDelayDSPClockStart || type >= kDelayMax)
        return kErrInvalidParam;
    if (high)
        *high = self.delayHigh[type];
    if (low)
        *low = self.delayLow[type];
    return kOK;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    CHANNEL_ENTER("Channel::setChannelGroup");
    GroupImpl* target = group ? &Impl(group) : (Kit::s_System ? Kit::s_System->master : nullptr);
    if (!target)
        return kErrInvalidParam;
    Kit::DisconnectAll(self.unit, false, true);
    Kit::Connect(target->mixer, self.unit);
    self.group = target;
    return kOK;
}
CHANNEL_GET(getChannelGroup, ChannelGroup*, group)

Result Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_ENTER("Channel::getCurrentSound");
    if (!sound)
        return kErrInvalidParam;
    *sound = self.sound;
    return kOK;
}
CHANNEL_GET(getIndex, int, index)

Result Channel::setCallback(ChannelCallback callback)
{
    CHANNEL_ENTER("Channel::setCallback");
    self.callback = callback;
    return kOK;
}

Result Channel::setUserData(void* data)
{
    CHANNEL_ENTER("Channel::setUserData");
    self.userData = data;
    return kOK;
}
CHANNEL_GET(getUserData, void*, userData)

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CHANNEL_ENTER("Channel::set3DAttributes");
    if (position)
        self.position3D = *position;
    if (velocity)
        self.velocity3D = *velocity;
    return kOK;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    CHANNEL_ENTER("Channel::get3DAttributes");
    if (position)
        *position = self.position3D;
    if (velocity)
        *velocity = self.velocity3D;
    return kOK;
}

Result Channel::set3DConeOrientation(Vector* orientation)
{
    CHANNEL_ENTER("Channel::set3DConeOrientation");
    if (!orientation)
        return kErrInvalidParam;
    self.cone = *orientation;
    return kOK;
}
CHANNEL_GET(get3DConeOrientation, Vector, cone)

Result Channel::set3DDopplerLevel(float level)
{
    CHANNEL_ENTER("Channel::set3DDopplerLevel", "%g", double(level));
    if (!std::isfinite(level) || level < 0 || level > 5)
        return kErrInvalidParam;
    self.dopplerLevel = level;
    return kOK;
}
CHANNEL_GET(get3DDopplerLevel, float, dopplerLevel)

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_ENTER("Channel::set3DMinMaxDistance", "%g %g", double(minDistance), double(maxDistance));
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0 || maxDistance < minDistance)
        return kErrInvalidParam;
    self.minDistance = minDistance;
    self.maxDistance = maxDistance;
    return kOK;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    CHANNEL_ENTER("Channel::get3DMinMaxDistance");
    if (minDistance)
        *minDistance = self.minDistance;
    if (maxDistance)
        *maxDistance = self.maxDistance;
    return kOK;
}

Result Channel::set3DPanLevel(float level)
{
    CHANNEL_ENTER("Channel::set3DPanLevel", "%g", double(level));
    if (!std::isfinite(level) || level < 0 || level > 1)
        return kErrInvalidParam;
    self.panLevel = level;
    Kit::UpdateLevels(self);
    return kOK;
}
CHANNEL_GET(get3DPanLevel, float, panLevel)

Result Channel::set3DSpread(float angle)
{
    CHANNEL_ENTER("Channel::set3DSpread", "%g", double(angle));
    if (!std::isfinite(angle) || angle < 0 || angle > 360)
        return kErrInvalidParam;
    self.spread = angle;
    Kit::UpdateLevels(self);
    return kOK;
}
CHANNEL_GET(get3DSpread, float, spread)

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    CHANNEL_ENTER("Channel::setReverbProperties");
    if (!properties)
        return kErrInvalidParam;
    self.reverb = *properties;
    self.reverbSend = MillibelsToGain(float(properties->room));
    return kOK;
}
CHANNEL_GET(getReverbProperties, ReverbChannelProperties, reverb)

} // namespace AudioKit
