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
    kErrFileBad = 19,
    kErrFileEOF = 22,
    kErrFileNotFound = 23,
    kErrInvalidHandle = 33,
    kErrInvalidDSPHandle = 36,
    kErrInvalidParam = 37,
    kErrMemory = 43,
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
    kSoundFormatPCM16 = 2,
    kSoundFormatPCMFloat = 5,
};

enum DSPResampler : int
{
    kResamplerLinear = 2,
};

enum TimeUnit : unsigned
{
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

class System;
class ChannelGroup;
class DSP;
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

// Built-in DSP unit kinds the kit makes by type.
enum DSPType : int
{
    kDSPTypeUnknown = 0,
    kDSPTypeMixer = 1,
    kDSPTypeLowPass = 4,
    kDSPTypeEcho = 6,
};

// Memory for every kit allocation from here on; pool must be null (the kit keeps no pool of its own).
Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                         MemoryFreeCallback free, unsigned memoryTypes);
// From level 1 the kit prints its own start and close lines (AudioKitStandIn.h: SetAudioKitPrintFunction).
Result Debug_SetLevel(unsigned level);
Result System_Create(System** system);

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
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                         FileSeekCallback seek, FileAsyncCallback asyncRead, FileAsyncCallback asyncCancel,
                         int blockAlign);
    Result setSpeakerMode(int speakerMode);
    Result getSpeakerMode(int* speakerMode);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    Result setStreamBufferSize(unsigned size, unsigned sizeType);
    Result init(int maxChannels, unsigned flags, void* extraDriverData);
    Result close();
    Result update();
    Result getVersion(unsigned* version);
    Result getDSPClock(unsigned* high, unsigned* low);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(int type, DSP** dsp);
    // PCM frames held in memory: 32-bit float, interleaved; the kit copies them.
    Result createSound(const float* frames, unsigned frameCount, int channels, int frequency, bool loop,
                       Sound** sound);
    Result playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel);

protected:
    System() = default;
    ~System() = default;
};

class ChannelGroup
{
public:
    Result release();
    Result addGroup(ChannelGroup* group);
    Result addDSP(DSP* dsp, void* connection);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result getName(char* name, int length);
    Result getDSPHead(DSP** dsp);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    Result release();
    Result addInput(DSP* input, void* connection);
    Result disconnectAll(bool inputs, bool outputs);
    Result getNumInputs(int* count);
    Result getNumOutputs(int* count);
    Result getInput(int index, DSP** input, void* connection);
    Result getOutput(int index, DSP** output, void* connection);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result reset();
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight);
    Result setUserData(void* data);
    Result getUserData(void** data);

protected:
    DSP() = default;
    ~DSP() = default;
};

class Sound
{
public:
    Result release();

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel
{
public:
    Result stop();
    Result setVolume(float volume);
    Result setPaused(bool paused);
    Result isPlaying(bool* playing);

protected:
    Channel() = default;
    ~Channel() = default;
};

constexpr unsigned kVersion = 0x00043600;

} // namespace AudioKit
