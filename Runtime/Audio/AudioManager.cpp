#include "Runtime/Audio/AudioManager.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitBridges.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/ScriptFilterRegistry.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace AudioKit;

namespace {
const char* const kSourcePath = "Runtime/Audio/AudioManager";
constexpr int kGeneralCheckLine = 16;
constexpr int kInitCheckLine = 532;
constexpr unsigned kStreamBufferSize = 64000;
constexpr int kMaxInputChannels = 8;
constexpr size_t kPluginDescriptionReserve = 1024;

#define CHECK_KIT(call) CheckAudioKitResult((call), kSourcePath, __LINE__, #call)

void PrintKitLine(const char* line)
{
    PrintToLog("%s\n", line);
}

// The master DSP: advances the host's tick counter by each block and passes its input through.
int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    auto* host = static_cast<AudioPluginHostState*>(state->effectData);
    if (host)
        host->dspTick.fetch_add(length);
    std::memcpy(out, in, size_t(length) * size_t(inChannels > 0 ? inChannels : 0) * sizeof(float));
    return 0;
}

AudioEffectDefinition MakeMasterDSPDefinition()
{
    AudioEffectDefinition definition{};
    definition.structSize = kAudioEffectDefinitionSize;
    definition.parameterStructSize = kAudioEffectParameterDefinitionSize;
    std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
    definition.process = &MasterDSPProcess;
    return definition;
}

// Every loaded object of the class.
template <typename T, typename Function> void ForEachObjectOf(Function function)
{
    ObjectPtrArray objects;
    FindObjectsOfClass(T::kClassID, objects, true);
    for (Object* object : objects)
        function(static_cast<T&>(*object));
}

uint64_t ClockOf(System* system)
{
    unsigned high = 0, low = 0;
    CheckAudioKitResult(system->getDSPClock(&high, &low), kSourcePath, __LINE__, "getDSPClock(&hi, &lo)");
    return (uint64_t(high) << 32) | low;
}

void InitListHead(OwnedListNode<AudioSource>& head)
{
    head.previous = &head;
    head.next = &head;
}

void UnlinkAll(OwnedListNode<AudioSource>& head)
{
    while (head.next != &head)
        head.next->Unlink();
}

int OutputRate(System* system)
{
    int rate = 0;
    CheckAudioKitResult(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), kSourcePath,
                        __LINE__, "getSoftwareFormat(&rate, ...)");
    return rate;
}
} // namespace

int CheckAudioKitResult(int result, const char* file, int line, const char* call)
{
    if (result == kOK)
        return result;
    const EngineString message = FormatString("%s(%d) : Error executing %s (%s)", file, line, call, ErrorString(result));
    ReportMessage(message.c_str(), 0, "", kGeneralCheckLine, kReportError);
    return result;
}

AudioManager* GetAudioManagerPointer()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kAudioManager);
    return manager && IsDerivedFrom(*manager, AudioManager::kClassID) ? static_cast<AudioManager*>(manager)
                                                                       : nullptr;
}

AudioManager& GetAudioManager()
{
    return *GetAudioManagerPointer();
}

AudioManager* GetEnabledAudioManager()
{
    AudioManager* manager = GetAudioManagerPointer();
    return manager && !manager->IsAudioDisabled() && manager->GetFMODSystem() ? manager : nullptr;
}

AudioManager::AudioManager(int label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_PluginDescriptions(kMemDynamicArray)
{
    InitListHead(m_PlayingSources);
    InitListHead(m_WaitingSources);
    EngineEventCallbacks::Get().didReloadScripts.Register(&AudioManager::RefreshScriptFilterRegistry);
}

AudioManager::~AudioManager()
{
    EngineEventCallbacks::Get().didReloadScripts.Unregister(&AudioManager::RefreshScriptFilterRegistry);
    UnlinkAll(m_PlayingSources);
    UnlinkAll(m_WaitingSources);
    DeleteWithLabel(m_ScriptFilterRegistry, kMemAudio);
}

ScriptFilterRegistry& AudioManager::GetScriptFilterRegistry()
{
    if (!m_ScriptFilterRegistry) {
        m_ScriptFilterRegistry = NewWithLabel<ScriptFilterRegistry>(kMemAudio);
        m_ScriptFilterRegistry->Allocate(true);
    }
    return *m_ScriptFilterRegistry;
}

// After a script reload the arrays are made again in the new domain (or first made, when filters already wait).
void AudioManager::RefreshScriptFilterRegistry()
{
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->GetScriptFilterRegistry().Allocate(true);
}

void AudioManager::RegisterClass()
{
    RegisterDerivedClass<AudioManager, GlobalGameManager>("AudioManager", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioManager)

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_SpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_PreferredRecordDriver = Guid();
    m_PreferredOutputDriver = Guid();
}

void AudioManager::CheckConsistency()
{
    KeepWithin(m_Volume, 0.0f, 1.0f);
    KeepWithin(m_RolloffScale, 0.0f, 10.0f);
    KeepWithin(m_DopplerFactor, 0.0f, 10.0f);
    KeepWithin(m_SpeakerMode, 1, kMaxSpeakerMode);
    KeepWithin(m_SampleRate, 0, kMaxSampleRate);
    KeepWithin(m_DSPBufferSize, 0, kMaxDSPBufferSize);
    KeepWithin(m_VirtualVoiceCount, 1, kMaxVirtualVoices);
    KeepWithin(m_RealVoiceCount, 1, kMaxRealVoices);
}

void AudioManager::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    AwakeFromLoad();
}

void AudioManager::PrepareForDeletion()
{
    m_Listeners.clear();
    m_ReverbZones.clear();
    UnlinkAll(m_PlayingSources);
    UnlinkAll(m_WaitingSources);
    CloseFMOD();
    if (m_System)
        CHECK_KIT(m_System->release());
    m_System = nullptr;
    // No filter runs any more: the mixing stopped with the system.
    DeleteWithLabel(m_ScriptFilterRegistry, kMemAudio);
    m_ScriptFilterRegistry = nullptr;
    for (AudioEffectDefinitionHandle* handle : m_PluginDescriptions)
        DeleteWithLabel(handle, kMemAudio);
    m_PluginDescriptions.clear();
    m_PluginDescriptions.shrink_to_fit();
    DeleteWithLabel(m_MasterDSPHandle, kMemAudio);
    m_MasterDSPHandle = nullptr;
    GlobalGameManager::PrepareForDeletion();
}

bool AudioManager::CheckInitResult(int result, const char* message)
{
    if (result == kOK)
        return true;
    const EngineString text = EngineString(message) + ErrorString(result);
    ReportMessage(text.c_str(), 0, "", kInitCheckLine, kReportError);
    return false;
}

bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;
    const EngineString level = GetCommandLineArgumentValue("fmoddebuglevel");
    SetAudioKitPrintFunction(&PrintKitLine);
    Debug_SetLevel(static_cast<unsigned>(std::atoi(level.c_str())));

    if (!m_System) {
        Memory_Initialize(nullptr, 0, &AudioKitAllocate, &AudioKitReallocate, &AudioKitFree, kMemoryAll);
        if (!CheckInitResult(System_Create(&m_System), "FMOD failed to initialize ... "))
            return false;
        CHECK_KIT(m_System->setFileSystem(&AudioKitFileOpen, &AudioKitFileClose, &AudioKitFileRead,
                                          &AudioKitFileSeek, nullptr, nullptr, -1));
    }
    unsigned version = 0;
    CHECK_KIT(m_System->getVersion(&version));

    if (!InitOutput()) {
        CloseFMOD();
        CHECK_KIT(m_System->release());
        m_System = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckInitResult(m_System->setStreamBufferSize(kStreamBufferSize, kTimeUnitRawBytes),
                         "FMOD failed to initialize ... "))
        return false;
    if (!CheckInitResult(m_System->setCallback(&AudioManager::SystemCallback),
                         "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckInitResult(m_System->set3DRolloffCallback(&AudioSource::RolloffCallback),
                         "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!CheckInitResult(m_System->getMasterChannelGroup(&m_MasterGroup), "FMOD failed to setup channel groups ... "))
        return false;

    FillHostState();
    if (!m_MasterDSPHandle)
        m_MasterDSPHandle = NewWithLabel<AudioEffectDefinitionHandle>(
            kMemAudio, AudioEffectDefinitionWrapper::Create(MakeMasterDSPDefinition()));
    m_MasterDSP = m_MasterDSPHandle ? m_MasterDSPHandle->CreateDSP(m_System, &GetAudioPluginHostState(), nullptr,
                                                                   nullptr)
                                    : nullptr;
    if (m_MasterDSP)
        CheckAudioKitResult(m_MasterGroup->addDSP(m_MasterDSP, nullptr), kSourcePath, __LINE__,
                            "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");
    if (!SetupChannelGroups())
        return false;
    RerouteReverb();

    CopySettingsToActive();
    if (!m_SoundManager)
        m_SoundManager = NewWithLabel<SoundManager>(kMemAudio);
    // The block size or channel counts may have changed.
    if (m_ScriptFilterRegistry)
        m_ScriptFilterRegistry->Allocate(false);
    return true;
}

void AudioManager::CopySettingsToActive()
{
    m_Active.speakerMode = m_SpeakerMode;
    m_Active.sampleRate = m_SampleRate;
    m_Active.dspBufferSize = m_DSPBufferSize;
    m_Active.virtualVoices = m_VirtualVoiceCount;
    m_Active.realVoices = m_RealVoiceCount;
    m_Active.virtualizeEffects = m_VirtualizeEffects;
}

void AudioManager::FillHostState()
{
    AudioPluginHostState& host = GetAudioPluginHostState();
    host.sampleRate.store(static_cast<uint32_t>(OutputRate(m_System)));
    unsigned length = 0;
    int buffers = 0;
    CHECK_KIT(m_System->getDSPBufferSize(&length, &buffers));
    host.dspBufferSize.store(length);
    host.dspTick.store(ClockOf(m_System));
}

bool AudioManager::SetupChannelGroups()
{
    const char* const message = "FMOD failed to setup channel groups ... ";
    struct Step
    {
        const char* name;
        ChannelGroup** group;
    };
    const Step steps[] = {{"FX_IgnoreVol", &m_FXIgnoreVolume},
                          {"FX_UseVol", &m_FXUseVolume},
                          {"NoFX_IgnoreVol", &m_NoFXIgnoreVolume},
                          {"NoFX_UseVol", &m_NoFXUseVolume}};
    for (const Step& step : steps)
        if (!CheckInitResult(m_System->createChannelGroup(step.name, step.group), message))
            return false;
    return CheckInitResult(m_MasterGroup->addGroup(m_FXIgnoreVolume), message) &&
           CheckInitResult(m_FXIgnoreVolume->addGroup(m_FXUseVolume), message) &&
           CheckInitResult(m_MasterGroup->addGroup(m_NoFXIgnoreVolume), message) &&
           CheckInitResult(m_NoFXIgnoreVolume->addGroup(m_NoFXUseVolume), message);
}

void AudioManager::RerouteReverb()
{
    if (CHECK_KIT(m_System->update()) != kOK)
        return;
    DSP* head = nullptr;
    DSP* parent = nullptr;
    DSP* first = nullptr;
    DSP* target = nullptr;
    if (CHECK_KIT(m_MasterGroup->getDSPHead(&head)) != kOK || !head)
        return;
    if (CHECK_KIT(head->getOutput(0, &parent, nullptr)) != kOK || !parent)
        return;
    if (CHECK_KIT(head->getInput(0, &first, nullptr)) != kOK || !first)
        return;
    if (CHECK_KIT(first->getInput(0, &target, nullptr)) != kOK || !target)
        return;
    int inputs = 0;
    if (CHECK_KIT(parent->getNumInputs(&inputs)) != kOK)
        return;
    for (int i = 0; i < inputs; ++i) {
        DSP* input = nullptr;
        if (CHECK_KIT(parent->getInput(i, &input, nullptr)) != kOK || !input)
            return;
        char name[32] = {};
        if (CHECK_KIT(input->getInfo(name, nullptr, nullptr, nullptr, nullptr)) != kOK)
            return;
        if (std::strcmp(name, "SFX Reverb") != 0)
            continue;
        CHECK_KIT(input->disconnectAll(false, true));
        CHECK_KIT(target->addInput(input, nullptr));
        // The unit left the parent's inputs: the next one moved into its place.
        --i;
        --inputs;
    }
}

bool AudioManager::InitOutput()
{
    CheckConsistency();
    int drivers = 0;
    if (!CheckInitResult(m_System->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    if (drivers == 0 &&
        !CheckInitResult(m_System->setOutput(kOutputNoSound), "FMOD failed to initialize nosound device ... "))
        return false;
    int driver = 0;
    CHECK_KIT(m_System->getDriver(&driver));
    if (!CheckInitResult(m_System->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode),
                         "FMOD failed to get driver capabilities ... "))
        return false;

    CopySettingsToActive();
    int speakerMode = m_SpeakerMode;
    if (m_DriverSpeakerMode < speakerMode && speakerMode != kSpeakerModeEncoded)
        speakerMode = m_DriverSpeakerMode;
    m_Active.speakerMode = speakerMode;
    Result result = m_System->setSpeakerMode(speakerMode);
    if (result != kOK) {
        ReportMessage("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.",
                      0, "", kInitCheckLine, kReportWarning);
        result = m_System->setSpeakerMode(kSpeakerModeStereo);
    }
    if (!CheckInitResult(result, "FMOD failed to set speaker mode ... "))
        return false;

    int buffers = 0;
    if (m_DefaultDSPBufferSize == 0)
        CHECK_KIT(m_System->getDSPBufferSize(&m_DefaultDSPBufferSize, nullptr));
    if (!CheckInitResult(m_System->getDSPBufferSize(nullptr, &buffers), "FMOD failed to get number of DSP buffers"))
        return false;
    const unsigned length = m_DSPBufferSize ? static_cast<unsigned>(m_DSPBufferSize) : m_DefaultDSPBufferSize;
    if (!CheckInitResult(m_System->setDSPBufferSize(length, buffers), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int rate = 0, format = 0, resampler = 0;
    if (!CheckInitResult(m_System->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    result = m_System->setSoftwareFormat(m_SampleRate ? m_SampleRate : rate, format, 0, kMaxInputChannels, resampler);
    if (result == kErrInvalidParam)
        result = m_System->setSoftwareFormat(rate, format, 0, kMaxInputChannels, resampler);
    if (!CheckInitResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    if (!CheckInitResult(m_System->setSoftwareChannels(m_RealVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;

    result = m_System->init(m_VirtualVoiceCount, 0, nullptr);
    if (result != kOK) {
        ReportMessage("FMOD failed to initialize the output device, attempting to initialize the null output.", 0, "",
                      kInitCheckLine, kReportError);
        CHECK_KIT(m_System->setOutput(kOutputNoSound));
        result = m_System->init(m_VirtualVoiceCount, 0, nullptr);
    }
    if (result == kErrNeedsHardware)
        return CheckInitResult(
            result, "FMOD failed to initialize. This may be because your sound card is configured to give applications "
                    "exclusive access, thus preventing Orbel from using this device. You can change this in Control "
                    "Panel > Audio Devices and Sound Themes > Playback Device > Properties > Options ... ");
    return CheckInitResult(result, "FMOD failed to initialize ... ");
}

void AudioManager::ReleaseChannelGroups()
{
    ChannelGroup** groups[] = {&m_FXIgnoreVolume, &m_NoFXIgnoreVolume, &m_FXUseVolume, &m_NoFXUseVolume};
    for (ChannelGroup** group : groups) {
        if (*group)
            CHECK_KIT((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP)
        CHECK_KIT(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    m_MasterGroup = nullptr;
}

void AudioManager::CloseFMOD()
{
    if (!m_System)
        return;
    // Mixers make their run times again on next use.
    ForEachObjectOf<AudioMixer>([](AudioMixer& mixer) { mixer.DestroyRuntime(); });
    // Script filters keep their bypass for the rebuild.
    ForEachObjectOf<MonoBehaviour>([](MonoBehaviour& behaviour) {
        AudioKit::DSP* dsp = behaviour.GetAudioFilterDSP();
        if (!dsp)
            return;
        void* filter = nullptr;
        if (CheckAudioKitResult(dsp->getUserData(&filter), kSourcePath, __LINE__,
                                "result = dsp->getUserData((void**)&customFilter)") != kOK ||
            !filter)
            return;
        bool bypass = true;
        CHECK_KIT(dsp->getBypass(&bypass));
        static_cast<AudioCustomFilter*>(filter)->SetSavedBypassState(bypass);
    });
    ForEachObjectOf<AudioSource>([](AudioSource& source) { source.ReleaseResources(); });
    for (AudioListener* listener : m_Listeners)
        listener->ReleaseFilterDSPs();
    ForEachObjectOf<AudioReverbZone>([](AudioReverbZone& zone) { zone.ReleaseReverb(); });
    ReleaseChannelGroups();
    ForEachObjectOf<AudioClip>([](AudioClip& clip) { clip.ReleaseSound(); });
    // The manager stays reachable while it tears down: its instances dispose through it.
    if (m_SoundManager) {
        DeleteWithLabel(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    CHECK_KIT(m_System->close());
}

void AudioManager::ReloadFMOD()
{
    if (!m_System)
        return;
    CloseFMOD();
    InitFMOD();
    // Clips make their sounds again from what they were loaded with.
    ForEachObjectOf<AudioClip>([this](AudioClip& clip) {
        if (m_SoundManager)
            m_SoundManager->UnregisterModifiedClip(&clip);
        if (clip.IsPersistent())
            clip.ReloadFromDisk();
        else
            clip.Reload();
    });
    ForEachObjectOf<AudioSource>([](AudioSource& source) { source.AwakeAfterLoad(kAwakeAfterReset); });
    for (AudioListener* listener : m_Listeners)
        listener->ApplyFilters();
    ForEachObjectOf<MonoBehaviour>([](MonoBehaviour& behaviour) {
        AudioKit::DSP* dsp = behaviour.GetAudioFilterDSP();
        if (!dsp)
            return;
        void* filter = nullptr;
        const bool read = CheckAudioKitResult(dsp->getUserData(&filter), kSourcePath, __LINE__,
                                              "result = dsp->getUserData((void**)&customFilter)") == kOK &&
                          filter;
        CHECK_KIT(dsp->setBypass(read ? static_cast<AudioCustomFilter*>(filter)->GetSavedBypassState()
                                      : !behaviour.GetEnabled()));
    });
    for (AudioReverbZone* zone : m_ReverbZones)
        zone->CreateReverb();
    m_ConfigurationChangedPending.store(true);
    InvokeOnAudioConfigurationChanged();
}

bool AudioManager::ActiveConfigurationDiffers() const
{
    return m_SampleRate != m_Active.sampleRate || m_DSPBufferSize != m_Active.dspBufferSize ||
           m_SpeakerMode != m_Active.speakerMode || m_VirtualVoiceCount != m_Active.virtualVoices ||
           m_RealVoiceCount != m_Active.realVoices;
}

void AudioManager::AwakeFromLoad()
{
    if (m_DisableAudio)
        return;
    if (!m_System) {
        InitFMOD();
        m_ListenerPause = false;
        if (!m_System)
            return;
    }
    if (ActiveConfigurationDiffers()) {
        ReloadFMOD();
        if (!m_System)
            return;
    } else if (m_VirtualizeEffects != m_Active.virtualizeEffects) {
        ForEachPlayingSource([](AudioSource& source) { source.UpdateSpatializerActive(true); });
        m_Active.virtualizeEffects = m_VirtualizeEffects;
    }
    m_CurrentVolume = m_Volume;
    if (m_FXUseVolume)
        CHECK_KIT(m_FXUseVolume->setVolume(m_Volume));
    if (m_NoFXUseVolume)
        CHECK_KIT(m_NoFXUseVolume->setVolume(m_Volume));
    CHECK_KIT(m_System->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale));
}

bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (!m_System)
        return false;
    SetSettings(configuration);
    ReloadFMOD();
    return m_System && m_System->update() != kErrUninitialized;
}

void AudioManager::SetSettings(const AudioConfiguration& configuration)
{
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_SpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    CheckConsistency();
}

AudioConfiguration AudioManager::GetConfiguration()
{
    AudioConfiguration configuration;
    if (!m_System)
        return configuration;
    configuration.speakerMode = m_Active.speakerMode;
    configuration.numRealVoices = m_Active.realVoices;
    configuration.numVirtualVoices = m_Active.virtualVoices;
    unsigned length = 0;
    CHECK_KIT(m_System->getDSPBufferSize(&length, nullptr));
    configuration.dspBufferSize = static_cast<int32_t>(length);
    configuration.sampleRate = OutputRate(m_System);
    return configuration;
}

void AudioManager::Update()
{
    if (!m_System)
        return;
    // Mixers advance with the frame's time, unscaled for those that ask.
    if (!m_Mixers.empty()) {
        const TimeManager* time = GetTimeManagerObject();
        const std::vector<AudioMixer*> mixers = m_Mixers;
        for (AudioMixer* mixer : mixers)
            mixer->Update(!time                      ? 0.0f
                          : mixer->m_UpdateMode == 0 ? time->GetDeltaTime()
                                                     : float(time->GetUnscaledDeltaTime()));
    }
    ProcessScheduledSources();
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->Update();
    ForEachPlayingSource([](AudioSource& source) { source.Update(); });
    for (size_t i = 0; i < m_ReverbZones.size(); ++i)
        m_ReverbZones[i]->Update();
    AudioPluginHostState& host = GetAudioPluginHostState();
    host.sampleRate.store(static_cast<uint32_t>(OutputRate(m_System)));
    uint32_t flags = host.flags.load();
    flags = (flags & ~3u) | 1u | (GetPlayerPause() ? 2u : 0u);
    host.flags.store(flags);
    CHECK_KIT(m_System->update());
    if (m_ResetRequested.exchange(false))
        ReloadFMOD();
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::ReapplyMixerRouting()
{
    ForEachObjectOf<AudioSource>([](AudioSource& source) { source.ApplyOutputRouting(); });
    // A mixer without a run time routes when it makes one; asking it here would make (or fail to make) it early.
    const std::vector<AudioMixer*> mixers = m_Mixers;
    for (AudioMixer* mixer : mixers)
        if (mixer->GetRuntime())
            mixer->ApplyOutputRouting();
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    if (std::find(m_Mixers.begin(), m_Mixers.end(), &mixer) == m_Mixers.end())
        m_Mixers.push_back(&mixer);
}

void AudioManager::RemoveMixer(AudioMixer& mixer)
{
    m_Mixers.erase(std::remove(m_Mixers.begin(), m_Mixers.end(), &mixer), m_Mixers.end());
}

void AudioManager::FixedUpdate()
{
    if (!m_System)
        return;
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->FixedUpdate();
    ForEachPlayingSource([](AudioSource& source) { source.FixedUpdate(); });
}

void AudioManager::AddAudioSource(AudioSource& source)
{
    source.GetPlayingNode().owner = &source;
    source.GetPlayingNode().InsertBefore(m_PlayingSources);
}

void AudioManager::RemoveAudioSource(AudioSource& source)
{
    source.GetPlayingNode().Unlink();
    source.GetWaitingNode().Unlink();
}

void AudioManager::ScheduleSourceStart(AudioSource& source, double startTime)
{
    source.SetWaitingStartTime(startTime);
    source.GetWaitingNode().owner = &source;
    source.GetWaitingNode().InsertBefore(m_WaitingSources);
}

void AudioManager::UnscheduleSourceStart(AudioSource& source)
{
    source.GetWaitingNode().Unlink();
}

uint64_t AudioManager::SamplesFromSeconds(double seconds, int rate)
{
    const double samples = std::trunc(seconds * rate);
    if (!(samples > 0))
        return 0;
    return samples < 18446744073709551616.0 ? static_cast<uint64_t>(samples) : UINT64_MAX;
}

int AudioManager::GetOutputSampleRate()
{
    return m_System ? OutputRate(m_System) : 0;
}

void AudioManager::ProcessScheduledSources()
{
    // Taken from the head one at a time: what a source does as it starts cannot leave the walk on a stale link.
    while (m_WaitingSources.next != &m_WaitingSources) {
        AudioSource& source = *m_WaitingSources.next->owner;
        source.GetWaitingNode().Unlink();
        const double startTime = source.GetScheduledStartTime();
        SoundChannelInstance* channel = source.GetMainChannel().GetInstance();
        if (startTime != 0 && channel && m_System) {
            const int rate = OutputRate(m_System);
            const uint64_t start = startTime > 0 ? m_PausedTicks + SamplesFromSeconds(startTime, rate)
                                                 : ClockOf(m_System) + SamplesFromSeconds(-startTime, rate);
            channel->setDelay(kDelayDSPClockStart, unsigned(start >> 32), unsigned(start));
            source.SetHasStartDelay(true);
        }
        AddAudioSource(source);
        source.UpdateAllChannels3D();
        source.UpdatePauseState();
    }
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    RemoveAudioListener(listener);
    m_Listeners.push_back(&listener);
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), &listener), m_Listeners.end());
}

void AudioManager::AddReverbZone(AudioReverbZone& zone)
{
    RemoveReverbZone(zone);
    m_ReverbZones.push_back(&zone);
}

void AudioManager::RemoveReverbZone(AudioReverbZone& zone)
{
    m_ReverbZones.erase(std::remove(m_ReverbZones.begin(), m_ReverbZones.end(), &zone), m_ReverbZones.end());
}

int AudioManager::GetAutomaticUpdateMode(const GameObject& gameObject)
{
    constexpr int kRigidbodyClassID = 54;
    if (gameObject.FindComponentDerivedFrom(kRigidbodyClassID))
        return kVelocityUpdateModeFixed;
    const Transform* transform = gameObject.QueryTransform();
    for (transform = transform ? transform->GetParent() : nullptr; transform; transform = transform->GetParent())
        if (transform->GetGameObjectPtr() && transform->GetGameObject().FindComponentDerivedFrom(kRigidbodyClassID))
            return kVelocityUpdateModeFixed;
    return kVelocityUpdateModeDynamic;
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChangedPending.load())
        return;
    const bool deviceWasChanged = m_DeviceWasChanged.exchange(false);
    m_ConfigurationChangedPending.store(false);
    ++m_NotificationDepth;
    if (m_NotificationDepth > 2) {
        ReportMessage("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                      "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                      "AudioSettings.SetConfiguration in response to device changes.",
                      0, "", kGeneralCheckLine, kReportError);
    } else {
        EngineEventCallbacks::Get().audioConfigurationChanged.Invoke();
        if (HasCommonScriptingClasses() && GetCommonScriptingClasses().invokeOnAudioConfigurationChanged) {
            ManagedCall call(GetCommonScriptingClasses().invokeOnAudioConfigurationChanged);
            call.AddBoolean(deviceWasChanged);
            call.InvokeChecked();
        }
    }
    --m_NotificationDepth;
}

uint64_t AudioManager::GetDSPClock()
{
    return m_System ? ClockOf(m_System) : 0;
}

double AudioManager::GetDSPTime()
{
    if (!m_System)
        return 0.0;
    const int rate = OutputRate(m_System);
    if (rate <= 0)
        return 0.0;
    const uint64_t ticks = IsPaused(false) ? m_PauseStartTicks - m_PausedTicks : ClockOf(m_System) - m_PausedTicks;
    return static_cast<double>(ticks) / rate;
}

void AudioManager::UpdatePauseState()
{
    if (!m_System)
        return;
    const uint64_t clock = ClockOf(m_System);
    if (IsPaused(false)) {
        if (m_PauseStartTicks == 0)
            m_PauseStartTicks = clock;
    } else if (m_PauseStartTicks != 0) {
        m_PausedTicks += clock - m_PauseStartTicks;
        m_PauseStartTicks = 0;
    }
    ForEachPlayingSource([](AudioSource& source) { source.UpdatePauseState(); });
}

void AudioManager::SetListenerPause(bool pause)
{
    if (m_ListenerPause == pause)
        return;
    m_ListenerPause = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (m_ApplicationPause == pause)
        return;
    m_ApplicationPause = pause;
    UpdatePauseState();
}

void AudioManager::SetVolume(float volume)
{
    if (!m_System)
        return;
    if (m_FXUseVolume)
        CHECK_KIT(m_FXUseVolume->setVolume(volume));
    if (m_NoFXUseVolume)
        CHECK_KIT(m_NoFXUseVolume->setVolume(volume));
    m_CurrentVolume = volume;
}

void AudioManager::SetListenerAttributes(const Vector& position, const Vector& velocity, const Vector& up,
                                         const Vector& forward)
{
    if (m_System)
        CHECK_KIT(m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

bool AudioManager::SelectOutputDriverByGUID(const Guid* guid)
{
    if (!m_System)
        return false;
    if (!guid) {
        m_PreferredOutputDriver = Guid();
        CHECK_KIT(m_System->setDriver(0));
        return true;
    }
    int count = 0;
    int current = 0;
    if (m_System->getNumDrivers(&count) != kOK || m_System->getDriver(&current) != kOK)
        return false;
    char name[64];
    Guid found;
    if (m_System->getDriverInfo(current, name, sizeof(name), &found) == kOK && SameAudioKitGuid(found, *guid))
        return true;
    bool selected = false;
    for (int id = 0; id < count && !selected; ++id) {
        if (m_System->getDriverInfo(id, name, sizeof(name), &found) != kOK || !SameAudioKitGuid(found, *guid))
            continue;
        const Result result = m_System->setDriver(id);
        if (result == kErrOutputInit) {
            m_System->setDriver(current);
            return false;
        }
        selected = result == kOK;
    }
    if (!selected)
        return false;
    m_ConfigurationChangedPending.store(true);
    m_DeviceWasChanged.store(true);
    m_PreferredOutputDriver = *guid;
    return true;
}

void AudioManager::SetPreferredRecordDriverGUID(const Guid* guid)
{
    m_PreferredRecordDriver = guid ? *guid : Guid();
}

int AudioManager::GetNumOutputDrivers()
{
    int count = 0;
    if (m_System)
        CHECK_KIT(m_System->getNumDrivers(&count));
    return count;
}

int AudioManager::SystemCallback(System* system, int type, void*, void* data2)
{
    if (type == kSystemCallbackBadDSPConnection)
        return data2 ? kErrInvalidParam : kOK;
    if (type != kSystemCallbackDeviceListChanged)
        return kOK;
    int count = 0;
    const Result result = system->getNumDrivers(&count);
    AudioManager* manager = GetAudioManagerPointer();
    if (result != kOK || count < 1 || !manager)
        return result;
    const Guid preferred = manager->m_PreferredOutputDriver;
    if (!manager->SelectOutputDriverByGUID(&preferred)) {
        const EngineString message = FormatString("Default audio device was changed, but the audio system failed to "
                                                  "initialize it (%s). Attempting to reset sound system.",
                                                  "no output driver has the preferred GUID");
        ReportMessage(message.c_str(), 0, "", kInitCheckLine, kReportWarning);
        manager->m_ResetRequested.store(true);
    }
    return result;
}

dynamic_array<AudioEffectDefinitionHandle*>& AudioManager::GetPluginDSPDescriptions()
{
    if (!m_PluginDescriptionsReserved) {
        m_PluginDescriptions.reserve(kPluginDescriptionReserve);
        m_PluginDescriptionsReserved = true;
    }
    return m_PluginDescriptions;
}

AudioEffectDefinitionHandle* AudioManager::GetSpatializerDefinitionHandle()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    unsigned count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    for (unsigned i = 0; i < count; ++i) {
        AudioEffectDefinitionWrapper* wrapper = handles[i]->GetWrapper();
        if (!wrapper)
            continue;
        const char* name = wrapper->GetDefinition().name;
        if (std::strlen(name) == m_SpatializerPlugin.size() &&
            std::memcmp(name, m_SpatializerPlugin.data(), m_SpatializerPlugin.size()) == 0)
            return handles[i];
    }
    return nullptr;
}

const AudioEffectDefinition* AudioManager::GetSpatializerDefinition()
{
    AudioEffectDefinitionHandle* handle = GetSpatializerDefinitionHandle();
    return handle ? &handle->GetWrapper()->GetDefinition() : nullptr;
}

void RegisterAudioClassCallbacks()
{
    RegisterClassCallbacks(AudioManager::kClassID, &AudioManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterAudioClipClassCallbacks();
    RegisterAudioModuleClassCallbacks();
}
