#pragma once

// The kit's objects as the mixer sees them (units, groups, sounds, channels, the system) and `Kit`, the internals
// that the object families share. Each group of `Kit` members is defined in the file named above it.

#include "Platform/AudioKit/AudioKitDecode.h"
#include "Platform/AudioKit/AudioKitEffects.h"
#include "Platform/AudioKit/AudioKitInternal.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace AudioKit {

struct ChannelImpl;
struct GroupImpl;
struct SystemImpl;

enum class UnitKind
{
    Custom,
    Head,
    Mixer,
    Soundcard,
    Voice,
    BuiltIn,
    // The bus that mixes the 3D reverbs ("SFX Reverb").
    Reverb,
};

struct UnitImpl;

// A connection somebody asked for, kept by its output unit; links without one mix at 1.
struct ConnectionImpl : DSPConnection
{
    UnitImpl* output = nullptr;
    UnitImpl* input = nullptr;
    float mix = 1.0f;
};

struct UnitImpl : DSP
{
    UnitKind kind = UnitKind::Custom;
    char name[32] = {};
    DSPDescription description;
    DSPState state;
    KitVector<UnitImpl*> inputs;
    KitVector<UnitImpl*> outputs;
    bool bypass = false;
    bool active = true;
    // Its last render gave only zeros that nothing processed (so adding it would change nothing).
    bool silent = false;
    void* userData = nullptr;
    GroupImpl* group = nullptr;     // heads
    ChannelImpl* channel = nullptr; // voices
    // A built-in unit's type, parameters and state.
    const BuiltInType* builtIn = nullptr;
    EffectState* effect = nullptr;
    float parameters[kMaxEffectParameters] = {};
    float* buffer = nullptr;
    float* scratch = nullptr;
    size_t bufferFloats = 0;
    KitVector<ConnectionImpl*> links;
    // A unit feeding several outputs renders once a block: the block it last rendered and what it gave.
    uint64_t renderedBlock = UINT64_MAX;
    float* rendered = nullptr;
};

struct GroupImpl : ChannelGroup
{
    char name[32] = {};
    UnitImpl* head = nullptr;
    UnitImpl* mixer = nullptr;
    float volume = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    GroupImpl* parent = nullptr;
    KitVector<GroupImpl*> children;
    SystemImpl* system = nullptr;
    // The newest output frames (interleaved ring, kWaveFrames long), kept once someone asked for them.
    bool keepWave = false;
    KitVector<float> wave;
    int waveChannels = 0;
    size_t waveNext = 0;
};

struct SoundImpl : Sound
{
    // Sample data held in memory (samples, and the float frames of the plain create): kSoundFormatPCM16 or
    // kSoundFormatPCMFloat, interleaved.
    void* data = nullptr;
    uint64_t dataBytes = 0;
    // What getFormat reports: the data's format, or kSoundFormatVorbis for encoded data.
    int format = kSoundFormatPCMFloat;
    unsigned frameCount = 0;
    int channels = 0;
    int frequency = 0;
    int type = kSoundTypeUser;
    unsigned mode = kModeLoopOff;
    bool loop = false;
    // Loop range in frames, end inclusive (set at open to the whole sound).
    unsigned loopStart = 0;
    unsigned loopEnd = 0;
    std::string name;
    void* userData = nullptr;
    // A compressed sample's encoded bytes: each channel decodes them from its own position.
    std::shared_ptr<Decode::Source> encoded;
    // A stream's decoder, read by the channel playing it.
    std::unique_ptr<Decode::Decoder> stream;
    bool streamPlayed = false;
    // A user sound's callbacks and the format its data come in.
    SoundPCMReadCallback pcmRead = nullptr;
    SoundPCMSetPositionCallback pcmSetPosition = nullptr;
    int userFormat = kSoundFormatNone;
    bool userStream = false;
    // A bank's subsounds; a subsound's bank.
    KitVector<SoundImpl*> subsounds;
    SoundImpl* parent = nullptr;
    // A non-blocking open runs on its own thread until the state leaves kOpenStateLoading.
    std::atomic<int> openState{kOpenStateReady};
    int openResult = kOK;
    std::thread loader;
};

struct ChannelImpl : Channel
{
    SoundImpl* sound = nullptr;
    UnitImpl* unit = nullptr;
    GroupImpl* group = nullptr;
    int index = 0;
    // Taken by a playback; a free channel waits for the next playSound.
    bool inUse = true;
    bool playing = true;
    // Ended by the mixer; the end callback follows at the next System::update.
    bool endPending = false;
    uint64_t position = 0;
    int loops = 0;
    unsigned mode = kModeLoopOff;
    float volume = 1.0f;
    bool paused = false;
    float frequency = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    int priority = 128;
    unsigned delayHigh[kDelayMax] = {};
    unsigned delayLow[kDelayMax] = {};
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    Vector position3D;
    Vector velocity3D;
    Vector cone{0, 0, 1};
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    ReverbChannelProperties reverb;
    // The gain of the channel's output into the 3D reverbs, from reverb.room.
    float reverbSend = 1.0f;
    // A DSP unit played by itself (playDSP) instead of a sound.
    UnitImpl* dsp = nullptr;
    // The debug line of its start was printed (when it was first heard to start, with its loop mode then).
    bool announced = false;
    bool is3D = false;
    // Worked out on the main thread for 3D channels: the attenuation and the bearing (radians, 0 ahead,
    // positive to the right) from listener 0.
    float attenuation = 1.0f;
    float bearing = 0.0f;
    // The snapshot the mixer reads: the gain of sound channel s (0 or 1) into output channel o (left or
    // right) is levels[s][o]; other layouts use `level` alone. `unity` marks levels that change nothing.
    float levels[2][2] = {{1, 1}, {0, 1}};
    float level = 1.0f;
    bool unity = true;
    // Resampling to the output rate: the playhead lies phase / phaseUnit of a frame past the first carried frame
    // (past `position` when none is carried, as always when it goes backwards).
    // The carried frames are those fetched that the playhead has not left behind (at most two), with their
    // frames in the sound; `drained` once the sound gave its last frame.
    uint64_t phase = 0;
    uint64_t phaseUnit = 0;
    int carryCount = 0;
    float carry[2][kMaxSoundChannels] = {};
    uint64_t carryPositions[2] = {};
    bool drained = false;
    // Output frames this playback has made, and the Doppler factor last worked out for a 3D channel.
    uint64_t playedFrames = 0;
    float doppler = 1.0f;
    KitVector<float> window;
    KitVector<float> resampled;
    // A compressed sample's decoder of this playback.
    std::unique_ptr<Decode::Decoder> decoder;
    KitVector<float> scratch;
    KitVector<uint8_t> rawScratch;
    KitVector<int16_t> pcmScratch;
};

struct ReverbImpl : Reverb
{
    int index = 0;
    Vector position;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    ReverbProperties properties;
    bool active = false;
    // Its turning active was printed; it was given properties.
    bool announced = false;
    bool propertiesSet = false;
    void* userData = nullptr;
    // Listener 0's weight in it at the last update.
    float weight = 0.0f;
    ReverbCore core;
};

// One record driver's recording: the capture device writing into a sound, and where it writes next.
struct RecordingImpl
{
    int driver = 0;
    SoundImpl* sound = nullptr;
    bool loop = false;
    bool recording = false;
    uint64_t position = 0;
    SDL_AudioDeviceID device = 0;
};

struct SystemImpl : System
{
    int output = kOutputAutoDetect;
    int driver = 0;
    int speakerMode = kSpeakerModeStereo;
    int rate = 0;
    int format = kSoundFormatPCMFloat;
    int resampler = kResamplerLinear;
    unsigned bufferLength = kDefaultBufferLength;
    int bufferCount = kDefaultBufferCount;
    int softwareChannels = 64;
    int maxChannels = 0;
    bool initialised = false;
    bool outputIsDevice = false;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Vector listenerPosition;
    Vector listenerVelocity;
    Vector listenerForward{0, 0, 1};
    Vector listenerUp{0, 1, 0};
    GroupImpl* master = nullptr;
    UnitImpl* soundcard = nullptr;
    KitVector<ChannelImpl*> channels;
    uint64_t clock = 0;
    uint64_t blocksMixed = 0;
    float peak = 0.0f;
    // The peak of the whole seconds of mix clock: the second being mixed, and the last one completed (-1: none).
    float secondPeak = 0.0f;
    float completedSecondPeak = 0.0f;
    int64_t completedSecond = -1;
    // From debug level 1, for the dominant frequency of what was mixed: the zero crossings of the mix, the frames
    // it sounded for, and its last sounding frame on the DSP clock.
    uint64_t crossings = 0;
    uint64_t soundingFrames = 0;
    uint64_t lastSounding = 0;
    bool sounded = false;
    bool lastNegative = false;
    std::thread mixingThread;
    std::atomic<bool> stopMixing{false};
    // The last block's output (inside some unit's buffer) until the graph changes.
    const float* lastOutput = nullptr;
    // The 3D reverbs, their bus unit, and the channels' sends: the block being mixed adds into one buffer while the
    // reverbs hear the other, last block's.
    KitVector<ReverbImpl*> reverbs;
    int nextReverbIndex = 0;
    UnitImpl* reverbUnit = nullptr;
    KitVector<float> reverbSends[2];
    bool sendsWritten[2] = {};
    int sendsCurrent = 0;
    bool sendsWanted = false;
    // The group whose head the bus's output passes first (null when none): its level and those above it reach the
    // reverbs' output, so a send takes only the groups below it.
    const GroupImpl* sendsHeardBy = nullptr;
    // The system device playing the mix, and how much of the last block it has taken.
    SDL_AudioDeviceID device = 0;
    size_t deviceTaken = 0;
    // Recordings by record driver, made at their first start.
    KitVector<RecordingImpl*> recordings;
};

// What the object families share: builds and mixes the graph.
struct Kit
{
    static SystemImpl* s_System;

    template <typename T> static void Unlink(KitVector<T*>& list, T* unit)
    {
        list.erase(std::remove(list.begin(), list.end(), unit), list.end());
    }
    static bool Looping(const ChannelImpl& channel) { return (channel.mode & kModeLoopNormal) != 0; }
    static int OutputChannels() { return s_System ? SpeakerModeChannels(s_System->speakerMode) : 2; }
    static uint64_t Clock64(unsigned high, unsigned low) { return uint64_t(high) << 32 | low; }
    // Pan law: the centre leaves both sides as they are; towards a side the other side fades out.
    static float PanLeft(float pan) { return std::min(1.0f, 1.0f - pan); }
    static float PanRight(float pan) { return std::min(1.0f, 1.0f + pan); }
    static Vector Minus(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    // AudioKitDSP.cpp: units, the graph and its rendering.
    static UnitImpl* NewUnit(UnitKind kind, const char* name);
    static bool Reaches(UnitImpl* from, UnitImpl* target);
    static bool Connect(UnitImpl* unit, UnitImpl* input);
    static void DisconnectAll(UnitImpl* unit, bool inputs, bool outputs);
    // The connection record of output's link from input, made on first ask; null when they are not linked.
    static ConnectionImpl* Link(UnitImpl* output, UnitImpl* input);
    static void DropLink(UnitImpl* output, UnitImpl* input);
    static float MixOf(const UnitImpl& output, const UnitImpl* input);
    static bool IsEffect(const UnitImpl& unit);
    static void Detach(UnitImpl& unit);
    static void FreeUnit(UnitImpl* unit);
    static bool EnsureBuffers(UnitImpl* unit, size_t floats);
    static void KeepWave(GroupImpl& group, const float* block, unsigned length, int channels);
    static void ReadWave(GroupImpl& group, float* out, int count, int channel);
    static float* Render(UnitImpl* unit, unsigned length, int channels);
    static float* RenderOnce(UnitImpl* unit, unsigned length, int channels);
    static bool AddInto(UnitImpl* unit, float* out, unsigned length, int channels, bool overwrite, float mix = 1.0f);

    // AudioKitEffects.cpp: built-in units.
    static bool RunBuiltIn(UnitImpl& unit, float* frames, unsigned length, int channels);
    static Result SetBuiltInParameter(UnitImpl& unit, int index, float value);
    static Result GetBuiltInParameter(UnitImpl& unit, int index, float* value, char* valueText, int valueTextLength);

    // AudioKitReverb.cpp: 3D reverbs, the sends and their bus.
    static void WeighReverbs(SystemImpl& system);
    static void AnnounceReverbs(SystemImpl& system);
    static float* ReverbSends(SystemImpl& system, bool current);
    static void BeginReverbBlock(SystemImpl& system, unsigned length, int channels);
    static bool ReverbsSound(const SystemImpl& system);
    static void RenderReverbs(SystemImpl& system, float* out, unsigned length, int channels);

    // AudioKitChannels.cpp: groups, channels and their levels, the debug lines of a playback.
    static GroupImpl* NewGroup(SystemImpl* system, const char* name);
    static void FreeGroup(GroupImpl* group);
    static void FreeChannel(ChannelImpl* channel);
    static bool IsVirtual(const ChannelImpl& channel);
    static int SoundChannels(const ChannelImpl& channel);
    static float ArcPan(float bearing, float width);
    static void UpdateLevels(ChannelImpl& channel);
    static float InverseRolloff(float distance, float minDistance, float maxDistance, float scale);
    static Vector Cross(const Vector& a, const Vector& b);
    static Vector Unit(const Vector& v);
    static float DopplerFactor(const SystemImpl& system, const ChannelImpl& channel, const Vector& offset,
                               float distance);
    static void Refresh3D(SystemImpl& system, ChannelImpl& channel);
    static void Announce(ChannelImpl& channel);
    static void PrintLoops(const ChannelImpl& channel);
    static void PrintPlayed(const ChannelImpl& channel);

    // AudioKitVoices.cpp: the frames of a playback into the mix.
    static void EndFromMixer(ChannelImpl& channel);
    static bool WrapLoop(ChannelImpl& channel);
    static float* Scratch(ChannelImpl& channel, unsigned frames, int channels);
    static unsigned Fetch(ChannelImpl& channel, unsigned want, const float** in, uint64_t* first);
    static float PlaybackFrequency(const ChannelImpl& channel);
    static float SendLevel(const SystemImpl& system, const ChannelImpl& channel);
    static void KeepPhaseIn(ChannelImpl& channel, uint64_t unit);
    static float* ResampledFrames(ChannelImpl& channel, unsigned frames);
    static unsigned Resample(ChannelImpl& channel, unsigned want, uint64_t step, uint64_t unit, const float** in);
    static bool PlaysBackward(const ChannelImpl& channel);
    static unsigned ResampleBackward(ChannelImpl& channel, unsigned want, uint64_t step, uint64_t unit,
                                     const float** in);
    static uint64_t PlayheadFrame(const ChannelImpl& channel);
    static void RestartResampling(ChannelImpl& channel);
    static unsigned Generate(ChannelImpl& channel, unsigned want, int outChannels, const float** in);
    static bool AddVoice(ChannelImpl& channel, float* out, unsigned length, int outChannels, bool overwrite);

    // AudioKitSystem.cpp: the output and the system's life.
    static int EffectiveRate(const SystemImpl& system);
    static bool MixBlock(SystemImpl& system);
    static void TrackFrequency(SystemImpl& system, const float* out, unsigned length, int channels);
    static void KeepSecondPeak(SystemImpl& system, float blockPeak);
    static double DominantFrequency(const SystemImpl& system);
    static void MixingThread(SystemImpl* system);
    static void DeviceCallback(void* data, Uint8* stream, int bytes);
    // A null name opens the system's default output.
    static bool OpenDevice(SystemImpl& system, const char* name);
    // What the start line says of the device a driver opened: default or named, and SDL2's back-end.
    static std::string DescribeOpenedDevice(const AudioKitDriver& driver);
    static void CloseDevice(SystemImpl& system);
    static void StopThread(SystemImpl& system);
    static void Close(SystemImpl& system);
    static void Describe(const GroupImpl& group, std::string& out);

    // AudioKitRecord.cpp: recording from capture devices.
    static void CaptureCallback(void* data, Uint8* stream, int bytes);
    static void StopRecording(RecordingImpl& recording);
    static void EndRecordings(SystemImpl& system);
    // A sound going away stops every recording into it.
    static void ForgetRecordedSound(const SoundImpl& sound);
};

inline SystemImpl& Impl(System* system)
{
    return *static_cast<SystemImpl*>(system);
}
inline GroupImpl& Impl(ChannelGroup* group)
{
    return *static_cast<GroupImpl*>(group);
}
inline UnitImpl& Impl(DSP* dsp)
{
    return *static_cast<UnitImpl*>(dsp);
}
inline ConnectionImpl& Impl(DSPConnection* connection)
{
    return *static_cast<ConnectionImpl*>(connection);
}
inline ReverbImpl& Impl(Reverb* reverb)
{
    return *static_cast<ReverbImpl*>(reverb);
}
inline SoundImpl& Impl(Sound* sound)
{
    return *static_cast<SoundImpl*>(sound);
}
inline ChannelImpl& Impl(Channel* channel)
{
    return *static_cast<ChannelImpl*>(channel);
}

inline bool Wants(unsigned mode, unsigned bit)
{
    return (mode & bit) != 0;
}

// AudioKitChannels.cpp
// Ends a playback now: the channel is free again once its end callback returns.
void EndChannel(ChannelImpl& channel);

// AudioKitSounds.cpp
// Calls on a sound whose open has not finished, or failed.
int NotOpen(SoundImpl& sound);
// A position in PCM frames from one in frames or milliseconds.
bool ToFrames(const SoundImpl& sound, unsigned value, unsigned unit, uint64_t* frames);

} // namespace AudioKit
