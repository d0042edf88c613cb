#pragma once

#include <cstdint>

// The audio kit the audio module drives: the sound system with its drivers, output, formats and clock, channel
// groups, DSP units with their connections, and PCM sounds held in memory played on channels. Written for this
// player with its own float mixer: a group sums its channels and child groups, runs its DSP chain and applies its
// volume; the master group feeds the output. Every call is journalled and may be told to fail
// (AudioKitStandIn.h). Main and mixing threads meet under the kit's one lock.

namespace AudioKit {

// Results; 0 is success. The numbers the engine tests are fixed here.
enum Result : int
{
    kOK = 0,
    kErrBadCommand = 1,
    kErrChannelAlloc = 10,
    kErrFileBad = 19,
    kErrFileCouldNotSeek = 20,
    kErrFileEOF = 22,
    kErrFileNotFound = 23,
    kErrFormat = 25,
    kErrInvalidHandle = 33,
    kErrInvalidDSPHandle = 36,
    kErrInvalidParam = 37,
    kErrMemory = 43,
    kErrNotReady = 54,
    kErrNeedsHardware = 59,
    kErrOutputInit = 60,
    kErrUninitialized = 79,
    kErrUnsupported = 80,
    kErrInternal = 81,
};

// The kit's text for a result.
const char* ErrorString(int result);

enum OutputType : int
{
    kOutputAutoDetect = 0,
    kOutputUnknown = 1,
    kOutputNoSound = 2,
    kOutputDevice = 3,
};

// 0 raw, 1 mono, 2 stereo, 3 quad, 4 surround, 5 5.1, 6 7.1, 7 stereo-encoded surround.
enum SpeakerMode : int
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeEncoded = 7,
    kSpeakerModeMax = 8,
};
// Output channels the mixer makes for a speaker mode.
int SpeakerModeChannels(int speakerMode);

enum SoundFormat : int
{
    kSoundFormatNone = 0,
    kSoundFormatPCM8 = 1,
    kSoundFormatPCM16 = 2,
    kSoundFormatPCM24 = 3,
    kSoundFormatPCM32 = 4,
    kSoundFormatPCMFloat = 5,
    // Ogg Vorbis data decoded while playing (compressed samples and streams).
    kSoundFormatVorbis = 9,
};

// Sound types: what getFormat reports and what a creation record may suggest.
enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeBank = 8, // our own sample bank, a container of subsounds
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeUser = 19,
    kSoundTypeWav = 20,
};

// Mode bits of createSound and Channel::setMode.
enum Mode : unsigned
{
    kModeDefault = 0x0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenRaw = 0x1000,
    kModeAccurateTime = 0x4000,
    kModeMPEGSearch = 0x8000,
    kModeNonBlocking = 0x10000,
    kModeIgnoreTags = 0x2000000,
};

// Open states of a sound (getOpenState).
enum OpenState : int
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
};

enum DelayType : int
{
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
    kDelayMax = 4,
};

enum ChannelCallbackType : int
{
    kChannelCallbackEnd = 0,
    kChannelCallbackVirtualVoice = 1,
};

enum DSPResampler : int
{
    kResamplerLinear = 2,
};

enum TimeUnit : unsigned
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4,
    kTimeUnitRawBytes = 8,
};

// Memory types the kit asks for.
enum MemoryType : unsigned
{
    kMemoryNormal = 0x0,
    kMemoryStreamFile = 0x1,
    kMemoryStreamDecode = 0x2,
    kMemorySampleData = 0x4,
    kMemoryDSPBuffer = 0x8,
    kMemoryPlugin = 0x10,
    kMemoryPersistent = 0x200000,
    kMemoryAll = 0xFFFFFFFF,
};

enum SystemCallbackType : int
{
    kSystemCallbackDeviceListChanged = 0,
    kSystemCallbackBadDSPConnection = 7,
};

struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

struct Vector
{
    float x = 0, y = 0, z = 0;
};

// Capability bits of a record driver (getRecordDriverCaps): the sample formats it records in.
enum RecordCaps : unsigned
{
    kRecordCapsPCM8 = 0x08,
    kRecordCapsPCM16 = 0x10,
    kRecordCapsPCM24 = 0x20,
    kRecordCapsPCM32 = 0x40,
    kRecordCapsPCMFloat = 0x80,
};

class System;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
class Sound;
class Channel;

using MemoryAllocCallback = void* (*)(unsigned size, unsigned type, const char* source);
using MemoryReallocCallback = void* (*)(void* block, unsigned size, unsigned type, const char* source);
using MemoryFreeCallback = void (*)(void* block, unsigned type, const char* source);
using FileOpenCallback = int (*)(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
using FileCloseCallback = int (*)(void* handle, void* userData);
using FileReadCallback = int (*)(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
using FileSeekCallback = int (*)(void* handle, unsigned position, void* userData);
using FileAsyncCallback = int (*)(void* info, void* userData);
using SystemCallback = int (*)(System* system, int type, void* data1, void* data2);
using ChannelCallback = int (*)(Channel* channel, int type, void* data1, void* data2);
// A user sound's data: fill `length` bytes; a result other than 0 ends a stream (54: nothing yet, try again).
using SoundPCMReadCallback = int (*)(Sound* sound, void* data, unsigned length);
using SoundPCMSetPositionCallback = int (*)(Sound* sound, int subsound, unsigned position, unsigned timeUnit);
using RolloffCallback = float (*)(Channel* channel, float distance);

// The kit state handed to DSP callbacks: the unit and the plug-in data a create callback leaves there.
struct DSPState
{
    DSP* instance = nullptr;
    void* plugindata = nullptr;
    unsigned short speakermask = 0;
};

using DSPCreateCallback = int (*)(DSPState* state);
using DSPReleaseCallback = int (*)(DSPState* state);
using DSPResetCallback = int (*)(DSPState* state);
using DSPReadCallback = int (*)(DSPState* state, float* in, float* out, unsigned length, int inChannels,
                                int outChannels);
using DSPSetPositionCallback = int (*)(DSPState* state, unsigned position);
using DSPSetParamCallback = int (*)(DSPState* state, int index, float value);
using DSPGetParamCallback = int (*)(DSPState* state, int index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min = 0;
    float max = 0;
    float defaultval = 0;
    char name[16] = {};
    char label[16] = {};
    const char* description = nullptr;
};

struct DSPDescription
{
    char name[32] = {};
    unsigned version = 0;
    int channels = 0;
    DSPCreateCallback create = nullptr;
    DSPReleaseCallback release = nullptr;
    DSPResetCallback reset = nullptr;
    DSPReadCallback read = nullptr;
    DSPSetPositionCallback setposition = nullptr;
    int numparameters = 0;
    DSPParameterDesc* paramdesc = nullptr;
    DSPSetParamCallback setparameter = nullptr;
    DSPGetParamCallback getparameter = nullptr;
    void* userdata = nullptr;
};

// Windows applied to the samples before a spectrum is taken (ChannelGroup::getSpectrum).
enum DSPFFTWindow : int
{
    kFFTWindowRect = 0,
    kFFTWindowTriangle = 1,
    kFFTWindowHamming = 2,
    kFFTWindowHanning = 3,
    kFFTWindowBlackman = 4,
    kFFTWindowBlackmanHarris = 5,
    kFFTWindowMax = 6,
};

// Built-in DSP unit kinds the kit makes by type (createDSPByType), with their parameters by index. Every value
// set is held within the parameter's range (getParameterInfo).
enum DSPType : int
{
    kDSPTypeUnknown = 0,
    // Passes the sum of its inputs on.
    kDSPTypeMixer = 1,
    // "FMOD Lowpass" and "FMOD Highpass": second-order sections. 0 "Cutoff freq" (Hz, 10..22000, 5000),
    // 1 "Resonance" (Q, 1..10, 1).
    kDSPTypeLowPass = 3,
    kDSPTypeHighPass = 5,
    // "FMOD Echo": 0 "Delay" (ms, 1..5000, 500), 1 "Decay" (0..1, 0.5), 2 "Max channels" (0..16, 0),
    // 3 "Drymix" (0..1, 1), 4 "Wetmix" (0..1, 1).
    kDSPTypeEcho = 6,
    // "FMOD Distortion": 0 "Level" (0..1, 0.5), a soft clip.
    kDSPTypeDistortion = 8,
    // "FMOD Chorus": 0 "Dry mix", 1..3 "Wet mix tap 1..3" (0..1, 0.5), 4 "Delay" (ms, 0..100, 40), 5 "Rate" (Hz,
    // 0..20, 0.8), 6 "Depth" (0..1, 0.03), 7 "Feedback" (-1..1, 0).
    kDSPTypeChorus = 12,
    // "SFX Reverb": 0 "Dry Level", 1 "Room", 2 "Room HF" (mB, -10000..0; defaults 0, -10000, 0), 3 "Decay Time"
    // (s, 0.1..20, 1), 4 "Decay HF Ratio" (0.1..2, 0.5), 5 "Reflections" (mB, -10000..1000, -10000),
    // 6 "Reflect Delay" (s, 0..0.3, 0.02), 7 "Reverb" (mB, -10000..2000, 0), 8 "Reverb Delay" (s, 0..0.1, 0.04),
    // 9 "Diffusion", 10 "Density" (%, 0..100, 100), 11 "HF Reference" (Hz, 20..20000, 5000), 12 "Room LF" (mB,
    // -10000..0, 0), 13 "LF Reference" (Hz, 20..1000, 250).
    kDSPTypeSFXReverb = 17,
};

// Memory for every kit allocation from here on; pool must be null (the kit keeps no pool of its own).
Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                         MemoryFreeCallback free, unsigned memoryTypes);
// From level 1 the kit prints its own start and close lines (AudioKitStandIn.h: SetAudioKitPrintFunction).
Result Debug_SetLevel(unsigned level);
Result System_Create(System** system);

// The kit's reverb send of a channel (12 bytes).
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    unsigned flags = 0;
};

// Properties of a 3D reverb (80 bytes, in the kit's order). Levels are millibels, times seconds; room sets the
// level of the whole reverb, reflections and reverb those of its early and late parts (each after its delay, the
// late one counted from the early one), the HF and LF levels shelve it above and below their references, decay
// time is the late part's fall by 60 dB (decay HF ratio: the time above the HF reference, as a ratio of it),
// diffusion and density (percent) thicken it. Instance, environment, env diffusion, decay LF ratio, modulation and
// flags are kept but change nothing.
struct ReverbProperties
{
    int instance = 0;
    int environment = -1;
    float envDiffusion = 1.0f;
    int room = -10000;
    int roomHF = 0;
    int roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    float decayLFRatio = 1.0f;
    int reflections = -10000;
    float reflectionsDelay = 0.02f;
    int reverb = 0;
    float reverbDelay = 0.04f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float diffusion = 100.0f;
    float density = 100.0f;
    unsigned flags = 0;
};
static_assert(sizeof(ReverbProperties) == 80, "the kit's reverb properties are twenty 4-byte fields");

// What createSound may be told beyond the name and mode; zero what is not used. `size` must be
// sizeof(CreateSoundExInfo).
struct CreateSoundExInfo
{
    int size = 0;
    // Bytes: of the file range to read (0: to the end of the file), or of a user sound's PCM data.
    unsigned length = 0;
    // Where the data starts in the file.
    unsigned fileoffset = 0;
    // A user or raw sound's format.
    int numchannels = 0;
    int defaultfrequency = 0;
    int format = 0;
    // Frames a stream decodes at a time (0: the kit's default).
    unsigned decodebuffersize = 0;
    SoundPCMReadCallback pcmreadcallback = nullptr;
    SoundPCMSetPositionCallback pcmsetposcallback = nullptr;
    // Handed back by Sound::getUserData.
    void* userdata = nullptr;
    // Tried first; 0 tells the type from the data's first bytes.
    int suggestedsoundtype = 0;
    // File callbacks for this sound alone, used instead of the system's; the name then goes to them unchanged.
    FileOpenCallback useropen = nullptr;
    FileCloseCallback userclose = nullptr;
    FileReadCallback userread = nullptr;
    FileSeekCallback userseek = nullptr;
};

class System
{
public:
    Result release();
    Result setOutput(int output);
    Result getOutput(int* output);
    Result getNumDrivers(int* count);
    Result getDriverInfo(int id, char* name, int nameLength, Guid* guid);
    Result getDriverCaps(int id, unsigned* caps, int* controlPanelOutputRate, int* controlPanelSpeakerMode);
    Result setDriver(int driver);
    Result getDriver(int* driver);
    Result setSoftwareChannels(int count);
    Result setSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels,
                             int resampleMethod);
    Result getSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels,
                             int* resampleMethod, int* bits);
    Result setDSPBufferSize(unsigned length, int numBuffers);
    Result getDSPBufferSize(unsigned* length, int* numBuffers);
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
                         FileAsyncCallback asyncRead, FileAsyncCallback asyncCancel, int blockAlign);
    Result setSpeakerMode(int speakerMode);
    Result getSpeakerMode(int* speakerMode);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    // 3D levels: each System::update (and a channel's start or unpause) works out every 3D channel's distance
    // to listener 0, its attenuation (the rolloff callback when set, else the kit's inverse rolloff between
    // the channel's min and max distance, steepened by the rolloff scale) and its pan from the listener's
    // orientation, and its Doppler factor from its velocity and the listener's along the line between them (sound
    // at 340 m/s in distance-factor units, scaled by the Doppler scale and the channel's Doppler level); the mixer
    // applies the levels and factor last worked out.
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    // Only listener 0 exists.
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward,
                                   const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);
    Result setStreamBufferSize(unsigned size, unsigned sizeType);
    Result init(int maxChannels, unsigned flags, void* extraDriverData);
    Result close();
    Result update();
    Result getVersion(unsigned* version);
    Result getDSPClock(unsigned* high, unsigned* low);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    // A built-in unit (DSPType) with its parameters at their defaults; 80 for a type the kit does not have.
    Result createDSPByType(int type, DSP** dsp);
    // A 3D reverb: inactive, at the origin, 0 to 0 m, with the default properties. Each System::update weighs the
    // active ones by listener 0's place: full inside the min distance, falling linearly to none at the max; where
    // they overlap, weights summing above 1 are scaled down to sum to 1. Every channel sends its output (after
    // its volume and levels) times its reverb send (ReverbChannelProperties::room, millibels; -10000 and below
    // is none) to each reverb by its weight; the reverbs' output joins the mix in the unit "SFX Reverb", an
    // input of the soundcard unit (callers may move it), one block after the sends were mixed. From debug level 1
    // each reverb's turning active is printed at the first update that finds it active with properties given.
    Result createReverb(Reverb** reverb);
    // PCM frames held in memory: 32-bit float, interleaved; the kit copies them.
    Result createSound(const float* frames, unsigned frameCount, int channels, int frequency, bool loop, Sound** sound);
    // A sound from a file (read through the file callbacks) or a user sound (kModeOpenUser: no file, PCM from
    // the record). Results: 23 file missing, 19 damaged data, 25 a type the kit does not read.
    Result createSound(const char* name, unsigned mode, CreateSoundExInfo* exinfo, Sound** sound);
    // Recording: one record driver per capture device of the system (AudioKitStandIn.h). recordStart writes what
    // the device captures into a user sound held in memory (16-bit or float, the sound's channels, at the sound's
    // rate), wrapping to its start when looping, else ending at its end; a new start on a driver stops its last
    // recording. Positions are in sample frames.
    Result getRecordNumDrivers(int* count);
    Result getRecordDriverInfo(int id, char* name, int nameLength, Guid* guid);
    Result getRecordDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency);
    Result recordStart(int id, Sound* sound, bool loop);
    Result recordStop(int id);
    Result getRecordPosition(int id, unsigned* position);
    Result isRecording(int id, bool* recording);
    // Plays on a free channel (10 when every voice is busy); null group: master.
    Result playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel);
    // Plays a DSP unit by itself on a free channel: its read callback makes the channel's frames from silence,
    // in the output's channel count. The unit must not be inside a chain (DSP::remove first); null group: master.
    Result playDSP(DSP* dsp, ChannelGroup* group, bool paused, Channel** channel);

protected:
    System() = default;
    ~System() = default;
};

class ChannelGroup
{
public:
    Result release();
    Result addGroup(ChannelGroup* group);
    // Null or a place for the connection from the unit to the group's head.
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result setVolume(float volume);
    // A gain of the group's own beside its volume, held within 0..1000; the effective gain multiplies the gains of
    // the group and of every group above it. The mixed output does not apply it: mixer groups carry their audible
    // gain in their fader units.
    Result setGain(float gain);
    Result getGain(float* gain, float* effective);
    Result getVolume(float* volume);
    Result getName(char* name, int length);
    Result getDSPHead(DSP** dsp);
    Result getParentGroup(ChannelGroup** group);
    Result getNumGroups(int* count);
    Result getGroup(int index, ChannelGroup** group);
    Result getNumChannels(int* count);
    Result getChannel(int index, Channel** channel);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    // Scales the frequency of every channel in the group and in the groups below it.
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    // The group's newest `count` output samples (1..16384) of one output channel, oldest first. The group
    // keeps its output from the first call on: until blocks have been mixed since, the values are 0.
    Result getWaveData(float* wave, int count, int channelOffset);
    // Magnitudes of `count` bands (a power of two, 64..8192) from 0 Hz to half the output rate, taken from the
    // newest 2 x count samples of the output channel under a window (DSPFFTWindow); a full-scale sine gives
    // about 1 in its band under the rectangular window. Kept output as getWaveData.
    Result getSpectrum(float* spectrum, int count, int channelOffset, int windowType);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    Result release();
    // Null or a place for the new connection.
    Result addInput(DSP* input, DSPConnection** connection);
    Result disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of wherever it is: a chain closes over the gap, a channel playing it (playDSP) falls
    // silent. The unit stays alive.
    Result remove();
    // An inactive unit is not run and does not pull its inputs: it passes on silence. Units start active.
    Result setActive(bool active);
    Result getActive(bool* active);
    Result getNumInputs(int* count);
    Result getNumOutputs(int* count);
    // The connection out-pointers may be null.
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result reset();
    // A built-in unit holds the value within the parameter's range (not a number is refused with 37).
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getNumParameters(int* count);
    // Name and label up to 16 bytes each, the description up to its length; any out-pointer may be null.
    Result getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min,
                            float* max);
    Result getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result getSystemObject(System** system);

protected:
    DSP() = default;
    ~DSP() = default;
};

// A link from one unit (input) into another (output): the input's block is scaled by the mix as it is summed.
// It lives while both units do.
class DSPConnection
{
public:
    // Held within 0..1000 (not a number is refused).
    Result setMix(float mix);
    Result getMix(float* mix);
    Result getInput(DSP** input);
    Result getOutput(DSP** output);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};

class Reverb
{
public:
    Result release();
    // Null leaves that part as it is; distances are held at 0 and above, the max at least the min.
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setUserData(void* data);
    Result getUserData(void** data);

protected:
    Reverb() = default;
    ~Reverb() = default;
};

class Sound
{
public:
    // A container releases its subsounds too.
    Result release();
    // Length in kTimeUnitMS, kTimeUnitPCM or kTimeUnitPCMBytes.
    Result getLength(unsigned* length, unsigned timeUnit);
    // Sound type, sample format, channels and bits per sample.
    Result getFormat(int* type, int* format, int* channels, int* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result getNumSubSounds(int* count);
    Result getSubSound(int index, Sound** subsound);
    Result getName(char* name, int length);
    // kOpenStateReady, kOpenStateLoading or kOpenStateError; a stream's buffered percentage and starving flag.
    Result getOpenState(int* state, unsigned* percentBuffered, bool* starving);
    Result setUserData(void* data);
    Result getUserData(void** data);
    // The sample data of a sample (not a stream or compressed sample) from a byte offset: a second range when
    // the length runs past the end and wraps to the start.
    Result lock(unsigned offset, unsigned length, void** first, void** second, unsigned* firstLength,
                unsigned* secondLength);
    Result unlock(void* first, void* second, unsigned firstLength, unsigned secondLength);
    Result setLoopPoints(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit);
    Result getLoopPoints(unsigned* start, unsigned startUnit, unsigned* end, unsigned endUnit);
    Result setMode(unsigned mode);
    Result getMode(unsigned* mode);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel
{
public:
    // Ends the channel; its callback hears kChannelCallbackEnd before this returns.
    Result stop();
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result isPlaying(bool* playing);
    Result isVirtual(bool* isVirtual);
    // The rate the channel plays its sound at (the sound's own at the start): the mixer resamples it to the output
    // rate, times the group pitch and the Doppler factor. Below zero a sound held in memory plays backwards from
    // where it stands (wrapping into its loop, or ending after its first frame); zero, or below zero for a stream,
    // a compressed sample or a user sound, holds the playback silent.
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPriority(int priority);
    Result getPriority(int* priority);
    // kModeLoopOff or kModeLoopNormal.
    Result setMode(unsigned mode);
    Result getMode(unsigned* mode);
    // kTimeUnitPCM or kTimeUnitMS; a stream not ready to seek answers kErrNotReady.
    Result setPosition(unsigned position, unsigned timeUnit);
    Result getPosition(unsigned* position, unsigned timeUnit);
    // DSP-clock start, end or pause (DelayType).
    Result setDelay(int type, unsigned high, unsigned low);
    Result getDelay(int type, unsigned* high, unsigned* low);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result getCurrentSound(Sound** sound);
    Result getIndex(int* index);
    // Called on the main thread, from System::update or Channel::stop.
    Result setCallback(ChannelCallback callback);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result set3DConeOrientation(Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);
    Result set3DDopplerLevel(float level);
    Result get3DDopplerLevel(float* level);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    Result set3DPanLevel(float level);
    Result get3DPanLevel(float* level);
    Result set3DSpread(float angle);
    Result get3DSpread(float* angle);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);

protected:
    Channel() = default;
    ~Channel() = default;
};

constexpr unsigned kVersion = 0x00043600;

} // namespace AudioKit
