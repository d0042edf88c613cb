// The voices: each playing channel's frames (from memory, a decoder, the user's callback or a DSP unit played
// by itself) scaled and panned into its group's block, with the delays on the DSP clock.
#include "Platform/AudioKit/AudioKitObjects.h"

#include <cmath>
#include <cstring>

namespace AudioKit {

namespace {
// Frequencies count in steps of 1/1024 Hz.
constexpr uint64_t kStepsPerHz = 1024;
// The fastest a playhead moves: 256 sound frames per output frame.
constexpr double kMaxSpeed = 256;

// The playhead's move per output frame for a frequency, in the steps of a sound frame worth `unit`; 0 for a
// frequency of zero or below.
uint64_t StepOf(float frequency, uint64_t unit)
{
    if (!(frequency > 0.0f))
        return 0;
    return uint64_t(std::llround(std::min(double(frequency) * double(kStepsPerHz), double(unit) * kMaxSpeed)));
}

inline float SampleValue(float sample)
{
    return sample;
}
inline float SampleValue(int16_t sample)
{
    return float(sample) * (1.0f / 32768.0f);
}

void PCM16ToFloat(const int16_t* pcm, float* out, size_t samples)
{
    size_t i = 0;
    // Eight at a time: vectorised without a run-time overlap check.
    for (; i + 8 <= samples; i += 8) {
        float converted[8];
        for (size_t k = 0; k < 8; ++k)
            converted[k] = float(pcm[i + k]) * (1.0f / 32768.0f);
        for (size_t k = 0; k < 8; ++k)
            out[i + k] = converted[k];
    }
    for (; i < samples; ++i)
        out[i] = float(pcm[i]) * (1.0f / 32768.0f);
}

// A voice's frames scaled by volume, added into target or (the first voice into a block) written there.
template <bool Add>
[[gnu::always_inline]] inline void VoiceRun(const float* in, float* target, unsigned run, int soundChannels,
                                            int outChannels, float volume)
{
    const auto mixed = [&](size_t to, size_t from) {
        if constexpr (Add)
            return target[to] + in[from] * volume;
        else
            return in[from] * volume;
    };
    if (soundChannels == outChannels) {
        const size_t count = size_t(run) * outChannels;
        size_t i = 0;
        // Eight at a time: vectorised without a run-time overlap check.
        for (; i + 8 <= count; i += 8) {
            float lanes[8];
            for (size_t k = 0; k < 8; ++k)
                lanes[k] = in[i + k] * volume;
            if constexpr (Add)
                for (size_t k = 0; k < 8; ++k)
                    lanes[k] += target[i + k];
            for (size_t k = 0; k < 8; ++k)
                target[i + k] = lanes[k];
        }
        for (; i < count; ++i)
            target[i] = mixed(i, i);
        return;
    }
    for (unsigned frame = 0; frame < run; ++frame)
        for (int c = 0; c < outChannels; ++c) {
            const size_t to = size_t(frame) * outChannels + c;
            target[to] = mixed(to, size_t(frame) * soundChannels + std::min(c, soundChannels - 1));
        }
}

// A mono or stereo voice's frames into a stereo block through its gains (sound channel by output channel).
template <bool Add>
[[gnu::always_inline]] inline void PannedRun(const float* in, float* target, unsigned run, int soundChannels,
                                             const float (&gains)[2][2])
{
    const float ll = gains[0][0], lr = gains[0][1], rl = gains[1][0], rr = gains[1][1];
    const auto put = [target](unsigned frame, float left, float right) {
        if constexpr (Add) {
            target[2 * frame] += left;
            target[2 * frame + 1] += right;
        } else {
            target[2 * frame] = left;
            target[2 * frame + 1] = right;
        }
    };
    if (soundChannels == 1) {
        unsigned frame = 0;
        // Four frames at a time: vectorised without a run-time overlap check.
        for (; frame + 4 <= run; frame += 4) {
            float lanes[8];
            for (unsigned k = 0; k < 4; ++k) {
                lanes[2 * k] = in[frame + k] * ll;
                lanes[2 * k + 1] = in[frame + k] * lr;
            }
            float* to = target + 2 * size_t(frame);
            if constexpr (Add)
                for (unsigned k = 0; k < 8; ++k)
                    lanes[k] += to[k];
            for (unsigned k = 0; k < 8; ++k)
                to[k] = lanes[k];
        }
        for (; frame < run; ++frame)
            put(frame, in[frame] * ll, in[frame] * lr);
        return;
    }
    for (unsigned frame = 0; frame < run; ++frame) {
        const float a = in[2 * frame];
        const float b = in[2 * frame + 1];
        put(frame, a * ll + b * rl, a * lr + b * rr);
    }
}
// Where the playhead starts within the first window frame, and how far it moves per output frame, in steps of
// `unit` per frame.
struct Playhead
{
    uint64_t part;
    uint64_t wholeStep;
    uint64_t partStep;
    uint64_t unit;
};

// Output frames interpolated linearly between the window frames around the playhead. `Channels` fixes the count
// for mono and stereo so that the compiler unrolls them; 0 takes it from `channels`.
template <int Channels>
void Interpolate(const float* window, float* out, unsigned count, int channels, Playhead playhead)
{
    const size_t width = Channels ? size_t(Channels) : size_t(channels);
    const float toFraction = 1.0f / float(playhead.unit);
    uint64_t index = 0;
    uint64_t part = playhead.part;
    for (unsigned frame = 0; frame < count; ++frame) {
        const float fraction = float(part) * toFraction;
        const float* a = window + index * width;
        const float* b = a + width;
        float* to = out + size_t(frame) * width;
        for (size_t c = 0; c < width; ++c)
            to[c] = a[c] + (b[c] - a[c]) * fraction;
        part += playhead.partStep;
        // Without a branch: the carry into the whole frames comes about every other frame.
        const uint64_t whole = part >= playhead.unit ? 1 : 0;
        part -= whole * playhead.unit;
        index += playhead.wholeStep + whole;
    }
}

// At most `want` output frames of a playback going backwards through the sound's frames in memory (`data`): the
// playhead stands phase / unit of a frame past `position` and moves down step / unit frames per output frame.
// Each output frame interpolates between the frame under the playhead and the one after it, as forwards (the loop
// start after the loop end of a looping playback, silence after the last frame). A looping playback that passes
// below its loop start goes on down from its loop end (one that stood below the loop start, once it passes frame
// 0); any other ends after frame 0, with `ended` set. Returns the frames made.
template <typename Sample>
unsigned ReadBackward(ChannelImpl& channel, const Sample* data, unsigned want, uint64_t step, uint64_t unit, float* out,
                      bool* ended)
{
    const SoundImpl& sound = *channel.sound;
    const size_t width = size_t(sound.channels);
    const bool looping = Kit::Looping(channel);
    const uint64_t loopStart = sound.loopStart;
    const uint64_t loopEnd = sound.loopEnd;
    const uint64_t span = loopEnd + 1 - loopStart;
    const uint64_t wholeStep = step / unit;
    const uint64_t partStep = step % unit;
    const float toFraction = 1.0f / float(unit);
    const auto sample = [&](uint64_t frame, size_t c) {
        return frame < sound.frameCount ? SampleValue(data[size_t(frame) * width + c]) : 0.0f;
    };
    uint64_t frame = channel.position;
    uint64_t part = channel.phase;
    *ended = false;
    unsigned made = 0;
    while (made < want) {
        const uint64_t after = looping && frame == loopEnd ? loopStart : frame + 1;
        const float fraction = float(part) * toFraction;
        float* to = out + size_t(made) * width;
        for (size_t c = 0; c < width; ++c) {
            const float a = sample(frame, c);
            to[c] = a + (sample(after, c) - a) * fraction;
        }
        ++made;
        uint64_t back = wholeStep;
        if (part >= partStep) {
            part -= partStep;
        } else {
            part += unit - partStep;
            ++back;
        }
        const uint64_t bottom = looping && frame >= loopStart ? loopStart : 0;
        if (back <= frame - bottom) {
            frame -= back;
            continue;
        }
        if (!looping) {
            *ended = true;
            break;
        }
        const uint64_t overshoot = back - (frame - bottom);
        frame = loopEnd - (overshoot - 1) % span;
        ++channel.loops;
    }
    channel.position = frame;
    channel.phase = part;
    return made;
}
} // namespace

// The mixer's end of a playback: silent from now; the end callback follows at System::update.
void Kit::EndFromMixer(ChannelImpl& channel)
{
    if (!channel.playing)
        return;
    channel.playing = false;
    channel.endPending = true;
}

// Back to the loop start after the loop end; false when the playback ends there.
bool Kit::WrapLoop(ChannelImpl& channel)
{
    SoundImpl& sound = *channel.sound;
    if (!Looping(channel))
        return false;
    Decode::Decoder* decoder = channel.decoder ? channel.decoder.get() : sound.stream.get();
    if (decoder && decoder->Seek(sound.loopStart) != kOK)
        return false;
    if (sound.pcmSetPosition && sound.pcmSetPosition(&sound, 0, sound.loopStart, kTimeUnitPCM) != kOK)
        return false;
    channel.position = sound.loopStart;
    ++channel.loops;
    return true;
}

float* Kit::Scratch(ChannelImpl& channel, unsigned frames, int channels)
{
    const size_t floats = size_t(frames) * size_t(channels);
    if (channel.scratch.size() < floats)
        channel.scratch.resize(floats);
    return channel.scratch.data();
}

// The next frames of the playback at the sound's own rate, at most `want` (and never past the loop end): their
// count, 0 when it ends; `first` is the sound frame of the first one (frames of silence while data are not
// ready all stand at the waiting position). Frames come from memory, the playback's or the stream's decoder,
// or the user's callback.
unsigned Kit::Fetch(ChannelImpl& channel, unsigned want, const float** in, uint64_t* first)
{
    constexpr unsigned kChunk = 2048;
    SoundImpl& sound = *channel.sound;
    const int channels = sound.channels;
    // Only a stream may be of unknown length (0): data held in memory end where they end.
    const bool endless = sound.frameCount == 0 && !sound.data;
    if (sound.frameCount == 0 && sound.data)
        return 0;
    for (int attempts = 0; attempts < 2; ++attempts) {
        const uint64_t end = Looping(channel) ? uint64_t(sound.loopEnd) + 1 : sound.frameCount;
        if (!endless && channel.position >= end) {
            if (!WrapLoop(channel))
                return 0;
            continue;
        }
        unsigned run = unsigned(std::min<uint64_t>({want, kChunk, end - std::min(end, channel.position)}));
        *first = channel.position;
        if (endless)
            run = std::min(want, kChunk);
        if (sound.data) {
            const size_t at = size_t(channel.position) * size_t(channels);
            if (sound.format == kSoundFormatPCMFloat) {
                *in = static_cast<const float*>(sound.data) + at;
            } else {
                float* out = Scratch(channel, run, channels);
                PCM16ToFloat(static_cast<const int16_t*>(sound.data) + at, out, size_t(run) * size_t(channels));
                *in = out;
            }
            channel.position += run;
            return run;
        }
        float* out = Scratch(channel, run, channels);
        *in = out;
        if (sound.pcmRead) {
            const size_t bytes = size_t(run) * size_t(channels) * size_t(Decode::BytesPerSample(sound.userFormat));
            if (channel.rawScratch.size() < bytes)
                channel.rawScratch.resize(bytes);
            const int result = sound.pcmRead(&sound, channel.rawScratch.data(), unsigned(bytes));
            if (result == kErrNotReady) {
                // Nothing yet: silence, and the position waits.
                std::fill(out, out + size_t(run) * size_t(channels), 0.0f);
                return run;
            }
            if (result != kOK)
                return 0;
            Decode::ConvertToFloat(channel.rawScratch.data(), sound.userFormat, out, size_t(run) * size_t(channels));
            channel.position += run;
            return run;
        }
        Decode::Decoder* decoder = channel.decoder ? channel.decoder.get() : sound.stream.get();
        if (!decoder)
            return 0;
        unsigned got = 0;
        int read = kOK;
        // 16-bit data come as they are stored and are converted here, vectorised; the decoder's own
        // conversion is a slower scalar loop giving the same floats.
        if (decoder->format == kSoundFormatPCM16) {
            const size_t samples = size_t(run) * size_t(channels);
            if (channel.pcmScratch.size() < samples)
                channel.pcmScratch.resize(samples);
            if (decoder->ReadPCM16(channel.pcmScratch.data(), run, &got, &read))
                PCM16ToFloat(channel.pcmScratch.data(), out, size_t(got) * size_t(channels));
            else
                read = decoder->Read(out, run, &got);
        } else {
            read = decoder->Read(out, run, &got);
        }
        if (read == kErrNotReady && got == 0) {
            // The data have not arrived (a download): silence until they do.
            std::fill(out, out + size_t(run) * size_t(channels), 0.0f);
            return run;
        }
        if (read != kOK && read != kErrNotReady)
            return 0; // damaged or broken data end the playback
        channel.position += got;
        if (got > 0)
            return got;
        // The data ended before the length said: loop or end.
        channel.position = end;
    }
    return 0;
}

// The rate the channel plays its sound at: its frequency (the sound's rate times the caller's pitch), times the
// pitch of its group and the groups above, times the Doppler factor of a 3D channel.
float Kit::PlaybackFrequency(const ChannelImpl& channel)
{
    float frequency = channel.frequency * (channel.is3D ? channel.doppler : 1.0f);
    for (const GroupImpl* group = channel.group; group; group = group->parent)
        frequency *= group->pitch;
    return frequency;
}

// The sound frame under the playhead: the first carried frame, or the next one to fetch when none is carried.
uint64_t Kit::PlayheadFrame(const ChannelImpl& channel)
{
    return channel.carryCount > 0 ? channel.carryPositions[0] : channel.position;
}

// The playhead's fraction of a frame in steps of `unit`: when the output rate changed, the same fraction in the new
// unit.
void Kit::KeepPhaseIn(ChannelImpl& channel, uint64_t unit)
{
    if (channel.phaseUnit == unit)
        return;
    channel.phase = channel.phaseUnit ? channel.phase * unit / channel.phaseUnit : 0;
    channel.phaseUnit = unit;
}

// Room for `frames` output frames of the channel's sound.
float* Kit::ResampledFrames(ChannelImpl& channel, unsigned frames)
{
    const size_t floats = size_t(frames) * size_t(channel.sound->channels);
    if (channel.resampled.size() < floats)
        channel.resampled.resize(floats);
    return channel.resampled.data();
}

// The playhead jumped (a new position): nothing fetched before it is carried over.
void Kit::RestartResampling(ChannelImpl& channel)
{
    channel.phase = 0;
    channel.carryCount = 0;
    channel.drained = false;
}

// The next frames of the playback at the output rate, at most `want`: their count, 0 when it has ended. The
// playhead advances `step` / `unit` sound frames per output frame, `unit` being one frame: both count 1/1024 Hz,
// so that a whole number of hertz advances by an exact fraction and a playback never drifts. Each output frame
// interpolates linearly between the two sound frames around the playhead: the kit's one resampling method, two
// taps with no history beyond one frame, which keeps a tone well inside the band pure (its images lie some 50 dB
// down) and costs little more than the copy. Sound frames are gathered in a window: the frames carried over
// from the last call, then fresh ones; past the sound's last frame lies silence.
unsigned Kit::Resample(ChannelImpl& channel, unsigned want, uint64_t step, uint64_t unit, const float** in)
{
    constexpr uint64_t kWindowFrames = 4096;
    const int channels = channel.sound->channels;
    const size_t frameFloats = size_t(channels);
    if (channel.drained)
        return 0;
    KeepPhaseIn(channel, unit);
    float* out = ResampledFrames(channel, want);
    *in = out;
    if (step == 0) {
        // A frequency of zero (or below, where the playback cannot go backwards) holds it: silence, and the
        // playhead stays.
        std::fill(out, out + size_t(want) * frameFloats, 0.0f);
        return want;
    }
    const unsigned made = unsigned(std::min<uint64_t>(want, (kWindowFrames - 3) * unit / step + 1));
    const uint64_t last = channel.phase + uint64_t(made - 1) * step;
    const uint64_t need = last / unit + (last % unit ? 2 : 1);
    const uint64_t total = channel.phase + uint64_t(made) * step;
    const uint64_t advance = total / unit;
    // Frames the playhead passes over are fetched too, so that the sound's position follows it.
    const uint64_t fill = std::max(need, advance);
    if (channel.window.size() < size_t(fill + 1) * frameFloats)
        channel.window.resize(size_t(fill + 1) * frameFloats);
    float* window = channel.window.data();
    uint64_t kept[2] = {};
    uint64_t have = uint64_t(channel.carryCount);
    for (uint64_t k = 0; k < have; ++k) {
        std::memcpy(window + k * frameFloats, channel.carry[k], frameFloats * sizeof(float));
        if (k >= advance)
            kept[k - advance] = channel.carryPositions[k];
    }
    while (have < fill) {
        const float* run = nullptr;
        uint64_t first = 0;
        const unsigned got = Fetch(channel, unsigned(fill - have), &run, &first);
        if (got == 0) {
            channel.drained = true;
            break;
        }
        const bool moved = channel.position == first + got;
        std::memcpy(window + have * frameFloats, run, size_t(got) * frameFloats * sizeof(float));
        for (uint64_t i = std::max(have, advance); i < std::min(have + got, advance + 2); ++i)
            kept[i - advance] = moved ? first + (i - have) : first;
        have += got;
    }
    std::fill(window + have * frameFloats, window + (have + 1) * frameFloats, 0.0f);
    // Output frames whose playhead lies on a fetched frame: all of them until the sound ends, then those before
    // frame `have` (none when the playhead has already passed it).
    const uint64_t reach = have * unit;
    const unsigned done = !channel.drained ? made
                          : reach > channel.phase
                              ? unsigned(std::min<uint64_t>(made, (reach - channel.phase + step - 1) / step))
                              : 0;
    const Playhead playhead{channel.phase, step / unit, step % unit, unit};
    if (channels == 1)
        Interpolate<1>(window, out, done, 1, playhead);
    else if (channels == 2)
        Interpolate<2>(window, out, done, 2, playhead);
    else
        Interpolate<0>(window, out, done, channels, playhead);
    if (!channel.drained) {
        channel.phase = total % unit;
        channel.carryCount = int(have - advance);
        for (int k = 0; k < channel.carryCount; ++k) {
            std::memcpy(channel.carry[k], window + (advance + uint64_t(k)) * frameFloats, frameFloats * sizeof(float));
            channel.carryPositions[k] = kept[k];
        }
    }
    return done;
}

// Whether a negative frequency plays the channel backwards: only sound frames held in memory can be read in
// reverse; a stream, a compressed sample's decoder and a user's callback only go forwards.
bool Kit::PlaysBackward(const ChannelImpl& channel)
{
    return !channel.dsp && channel.sound && channel.sound->data && channel.sound->frameCount > 0;
}

// The frames of a playback going backwards at the output rate, at most `want`: their count, 0 once it has ended.
// A playhead that went forwards until now lets go of the frames it fetched ahead and turns on the first one.
unsigned Kit::ResampleBackward(ChannelImpl& channel, unsigned want, uint64_t step, uint64_t unit, const float** in)
{
    if (channel.drained)
        return 0;
    if (channel.carryCount > 0) {
        channel.position = channel.carryPositions[0];
        channel.carryCount = 0;
    }
    KeepPhaseIn(channel, unit);
    float* out = ResampledFrames(channel, want);
    *in = out;
    const SoundImpl& sound = *channel.sound;
    bool ended = false;
    const unsigned made =
        sound.format == kSoundFormatPCMFloat
            ? ReadBackward(channel, static_cast<const float*>(sound.data), want, step, unit, out, &ended)
            : ReadBackward(channel, static_cast<const int16_t*>(sound.data), want, step, unit, out, &ended);
    channel.drained = ended;
    return made;
}

// The frames of a DSP unit played by itself: its read callback fills them from silence; a unit without
// one, inactive or failing gives silence.
unsigned Kit::Generate(ChannelImpl& channel, unsigned want, int outChannels, const float** in)
{
    UnitImpl& unit = *channel.dsp;
    const unsigned run = std::min(want, kMaxBufferLength);
    const size_t floats = size_t(run) * size_t(outChannels);
    if (!EnsureBuffers(&unit, floats))
        return 0;
    std::fill(unit.buffer, unit.buffer + floats, 0.0f);
    *in = unit.buffer;
    if (unit.active && !unit.bypass && unit.description.read &&
        unit.description.read(&unit.state, unit.buffer, unit.scratch, run, outChannels, outChannels) == kOK)
        *in = unit.scratch;
    channel.position += run;
    return run;
}

// Adds the voice's next frames, scaled by its volume, into out; with `overwrite` it writes all of out
// instead (silence where the voice is not playing), which spares clearing the block first. False when it
// wrote nothing. Delays on the DSP clock start, end and pause it on their frame; a virtual voice moves on
// without being heard.
bool Kit::AddVoice(ChannelImpl& channel, float* out, unsigned length, int outChannels, bool overwrite)
{
    SoundImpl* sound = channel.sound;
    if (!channel.inUse || channel.paused || !channel.playing || (!sound && !channel.dsp))
        return false;
    const uint64_t clock = s_System ? s_System->clock : 0;
    const uint64_t start = Clock64(channel.delayHigh[kDelayDSPClockStart], channel.delayLow[kDelayDSPClockStart]);
    const uint64_t stop = Clock64(channel.delayHigh[kDelayDSPClockEnd], channel.delayLow[kDelayDSPClockEnd]);
    const uint64_t pause = Clock64(channel.delayHigh[kDelayDSPClockPause], channel.delayLow[kDelayDSPClockPause]);
    unsigned begin = 0;
    unsigned end = length;
    if (start > clock) {
        if (start >= clock + length)
            return false;
        begin = unsigned(start - clock);
    }
    bool endsHere = false;
    if (stop != 0 && stop < clock + length) {
        end = unsigned(std::max<uint64_t>(begin, stop > clock ? stop - clock : 0));
        endsHere = true;
    }
    bool pausesHere = false;
    if (pause != 0 && pause >= clock && pause < clock + length) {
        end = std::min(end, unsigned(pause - clock));
        pausesHere = true;
    }
    const float volume = channel.mute ? 0.0f : channel.volume;
    const bool heard = !IsVirtual(channel);
    const int soundChannels = channel.dsp ? outChannels : sound->channels;
    // Pan and 3D levels: a gain per sound and output channel on a stereo output, the overall level on
    // other outputs.
    const bool panned = !channel.unity && outChannels == 2 && soundChannels <= 2;
    const float scale = channel.unity || panned ? volume : volume * channel.level;
    float gains[2][2];
    for (int c = 0; c < 2; ++c)
        for (int o = 0; o < 2; ++o)
            gains[c][o] = channel.levels[c][o] * volume;
    if (overwrite)
        std::fill(out, out + size_t(begin) * outChannels, 0.0f);
    // What the 3D reverbs hear of it: its output again, times its send, into this block's sends.
    float* sends = nullptr;
    float sendGains[2][2] = {};
    const float send = s_System && s_System->sendsWanted && heard ? SendLevel(*s_System, channel) : 0.0f;
    if (send > 0.0f && s_System->reverbSends[0].size() == size_t(length) * size_t(outChannels)) {
        sends = ReverbSends(*s_System, true);
        for (int c = 0; c < 2; ++c)
            for (int o = 0; o < 2; ++o)
                sendGains[c][o] = gains[c][o] * send;
    }
    // A sound frame is `unit`; a playback at the output rate with nothing carried over takes its frames straight
    // from the sound, without interpolating.
    const uint64_t unit = uint64_t(s_System ? EffectiveRate(*s_System) : kNoSoundRate) * kStepsPerHz;
    // Below zero, a sound held in memory plays backwards; anything else holds there as at zero.
    const float frequency = channel.dsp ? 0.0f : PlaybackFrequency(channel);
    const bool backward = frequency < 0.0f && PlaysBackward(channel);
    const uint64_t step = channel.dsp ? unit : StepOf(backward ? -frequency : frequency, unit);
    const bool direct = channel.dsp || (!backward && step == unit && channel.phase == 0 && channel.carryCount == 0);
    unsigned done = begin;
    while (done < end) {
        const float* in = nullptr;
        uint64_t first = 0;
        const unsigned run = channel.dsp             ? Generate(channel, end - done, outChannels, &in)
                             : direct                ? Fetch(channel, end - done, &in, &first)
                             : backward && step != 0 ? ResampleBackward(channel, end - done, step, unit, &in)
                                                     : Resample(channel, end - done, step, unit, &in);
        channel.playedFrames += run;
        if (run == 0) {
            EndFromMixer(channel);
            if (overwrite)
                std::fill(out + size_t(done) * outChannels, out + size_t(length) * outChannels, 0.0f);
            return true;
        }
        float* target = out + size_t(done) * outChannels;
        if (overwrite && !heard) {
            std::fill(target, target + size_t(run) * outChannels, 0.0f);
        } else if (overwrite) {
            if (panned)
                PannedRun<false>(in, target, run, soundChannels, gains);
            else
                VoiceRun<false>(in, target, run, soundChannels, outChannels, scale);
        } else if (heard) {
            if (panned)
                PannedRun<true>(in, target, run, soundChannels, gains);
            else
                VoiceRun<true>(in, target, run, soundChannels, outChannels, scale);
        }
        if (sends) {
            float* sent = sends + size_t(done) * outChannels;
            if (panned)
                PannedRun<true>(in, sent, run, soundChannels, sendGains);
            else
                VoiceRun<true>(in, sent, run, soundChannels, outChannels, scale * send);
        }
        done += run;
    }
    if (overwrite)
        std::fill(out + size_t(done) * outChannels, out + size_t(length) * outChannels, 0.0f);
    if (endsHere)
        EndFromMixer(channel);
    if (pausesHere) {
        channel.paused = true;
        channel.delayHigh[kDelayDSPClockPause] = channel.delayLow[kDelayDSPClockPause] = 0;
    }
    return true;
}

} // namespace AudioKit
