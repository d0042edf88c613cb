#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <cstdint>

// What connects the audio kit to the engine: its memory as engine allocations under audio labels, its file
// reads through the virtual file system, and native audio effects (plug-in definitions) as kit DSP units.

// The record every effect shares with the host: the DSP tick the master DSP advances on the mixing thread,
// flags (bit 0 set by each frame update, bit 1 while the player is paused), output rate and DSP buffer length.
struct AudioPluginHostState
{
    std::atomic<uint64_t> dspTick{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};
AudioPluginHostState& GetAudioPluginHostState();

struct AudioEffectState;
struct AudioSpatializerData;

using AudioEffectCallback = int (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int (*)(AudioEffectState* state, float* in, float* out, unsigned length,
                                           int inChannels, int outChannels);
using AudioEffectSetPositionCallback = int (*)(AudioEffectState* state, unsigned position);
using AudioEffectSetFloatCallback = int (*)(AudioEffectState* state, int index, float value);
using AudioEffectGetFloatCallback = int (*)(AudioEffectState* state, int index, float* value, char* text);
using AudioEffectGetBufferCallback = int (*)(AudioEffectState* state, const char* name, float* buffer,
                                             int frames);
using AudioDistanceAttenuationCallback = int (*)(AudioEffectState* state, float distance, float attenuation,
                                                 float* result);

// The records of the native effect interface, in their stored field order; pointers are native here.
struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
};

enum AudioEffectDefinitionFlags : uint32_t
{
    kAudioEffectSideChainTarget = 1,
    kAudioEffectSpatializer = 2,
};

struct AudioEffectDefinition
{
    uint32_t structSize;          // 104
    uint32_t parameterStructSize; // 56
    uint32_t apiVersion;
    uint32_t effectVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint32_t flags;
    uint32_t reserved;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    AudioEffectGetBufferCallback getFloatBuffer;
    uint32_t reserved2;
};

constexpr uint32_t kAudioEffectDefinitionSize = 104;
constexpr uint32_t kAudioEffectParameterDefinitionSize = 56;
constexpr uint32_t kAudioEffectStateSize = 80;
constexpr uint32_t kAudioEffectInterfaceVersion = 0x10300;

enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStateFrameUpdated = 1,
    kAudioEffectStatePaused = 2,
    kAudioEffectStateMuted = 4,
    kAudioEffectStateSideChainTarget = 8,
};

struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioDistanceAttenuationCallback distanceAttenuation;
};

class AudioEffectDefinitionWrapper;

// The record handed to every plug-in callback: the plug-in's view first, then what the bridge keeps.
struct AudioEffectState
{
    uint32_t structSize; // 80
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    AudioPluginHostState* hostState;
    AudioSpatializerData* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostInterfaceVersion;
    // The bridge's own part.
    AudioEffectDefinitionWrapper* wrapper;
    AudioKit::DSP* dsp;
};

// A kit DSP description made from a definition, with copies of the definition and its parameters. Counted:
// each effect state holds a reference; freed with the last.
class AudioEffectDefinitionWrapper
{
public:
    // Null when memory runs out.
    static AudioEffectDefinitionWrapper* Create(const AudioEffectDefinition& definition);
    void AddReference() { m_References.fetch_add(1); }
    void Release();

    const AudioEffectDefinition& GetDefinition() const { return m_Definition; }
    AudioKit::DSPDescription& GetDescription() { return m_Description; }
    int GetParameterCount() const { return m_ParameterCount; }
    const AudioEffectParameterDefinition* GetParameters() const { return m_Parameters; }

private:
    AudioEffectDefinitionWrapper() = default;
    ~AudioEffectDefinitionWrapper();

    std::atomic<int> m_References{1};
    AudioKit::DSPDescription m_Description;
    AudioEffectDefinition m_Definition{};
    int m_ParameterCount = 0;
    AudioEffectParameterDefinition* m_Parameters = nullptr;
    AudioKit::DSPParameterDesc* m_KitParameters = nullptr;
    char** m_DescriptionTexts = nullptr;
};

class AudioEffectDefinitionHandle
{
public:
    // Takes over the wrapper's first reference; a non-zero kit DSP type makes the kit's built-in unit instead.
    AudioEffectDefinitionHandle(AudioEffectDefinitionWrapper* wrapper, int kitDSPType = 0)
        : m_Wrapper(wrapper), m_KitDSPType(kitDSPType)
    {
    }
    ~AudioEffectDefinitionHandle();
    AudioEffectDefinitionHandle(const AudioEffectDefinitionHandle&) = delete;
    AudioEffectDefinitionHandle& operator=(const AudioEffectDefinitionHandle&) = delete;

    // A new kit DSP running the definition, or null.
    AudioKit::DSP* CreateDSP(AudioKit::System* system, void* effectData, float* sideChainBuffer,
                             AudioSpatializerData** spatializerOut);

    AudioEffectDefinitionWrapper* GetWrapper() const { return m_Wrapper; }
    int GetKitDSPType() const { return m_KitDSPType; }
    bool seen = false;

private:
    AudioEffectDefinitionWrapper* m_Wrapper;
    int m_KitDSPType;
};

// The kit's memory callbacks and the label each memory type goes under.
int AudioKitMemoryLabel(unsigned kitMemoryType);
void* AudioKitAllocate(unsigned size, unsigned type, const char* source);
void* AudioKitReallocate(void* block, unsigned size, unsigned type, const char* source);
void AudioKitFree(void* block, unsigned type, const char* source);

// The kit's file callbacks; handles are engine FileAccessors. Open refuses names with a ".." part and files
// outside the data folder and the mounted file systems (23).
int AudioKitFileOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
int AudioKitFileClose(void* handle, void* userData);
int AudioKitFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
int AudioKitFileSeek(void* handle, unsigned position, void* userData);

// Where plug-in effect definitions come from: the loaded native plug-ins by default; tests install their own.
struct AudioEffectPluginSource
{
    int (*pluginCount)() = nullptr;
    // Plug-in i's definitions: the count, with the array's address in out.
    int (*definitions)(int plugin, AudioEffectDefinition*** out) = nullptr;
};
void SetAudioEffectPluginSource(const AudioEffectPluginSource& source);
void ResetAudioEffectPluginSource();

// The handles of every plug-in effect still offered (kept across calls in the audio manager), or null.
AudioEffectDefinitionHandle** GetAudioEffectDefinitions(unsigned& count);
// The spatializer effects among them; returns how many were stored (at most capacity).
unsigned GetSpatializerDefinitions(AudioEffectDefinitionHandle** out, unsigned capacity);
