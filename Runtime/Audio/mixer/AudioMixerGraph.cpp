// A mixer's kit graph: channel groups, effect and fader units, side-chain buffers and wet/dry connections, the
// per-frame push of changed values, the bypass rule, mute marks, output attachment and suspend.
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace AudioKit;

namespace {
constexpr const char* kGraphSourcePath = "Runtime/Audio/mixer/audiomixerruntime";

int GraphCheck(int result, int line)
{
    if (result != kOK)
        PrintToLog("FMOD error in %s line %d: code=%s (%d)\n", kGraphSourcePath, line, ErrorString(result), result);
    return result;
}
#define GRAPH_CHECK(call) GraphCheck((call), __LINE__)

bool IsOwnKind(int32_t type)
{
    return type == kAudioMixerSend || type == kAudioMixerReceive || type == kAudioMixerDuckVolume ||
           type == kAudioMixerEmbeddedFader;
}

bool Changed(const AudioMixerRuntime& runtime, uint32_t parameter)
{
    return parameter < runtime.parameterCount && runtime.changed[parameter] != 0;
}

// The mixer's own definitions stay for the process: units made from them hold their wrapper's reference.
AudioEffectDefinitionHandle& OwnHandle(const AudioEffectDefinition& definition)
{
    static AudioEffectDefinitionHandle* vu =
        new AudioEffectDefinitionHandle(AudioEffectDefinitionWrapper::Create(GetVUFaderDefinition()));
    static AudioEffectDefinitionHandle* embedded =
        new AudioEffectDefinitionHandle(AudioEffectDefinitionWrapper::Create(GetEmbeddedFaderDefinition()));
    static AudioEffectDefinitionHandle* send =
        new AudioEffectDefinitionHandle(AudioEffectDefinitionWrapper::Create(GetSendDefinition()));
    static AudioEffectDefinitionHandle* receive =
        new AudioEffectDefinitionHandle(AudioEffectDefinitionWrapper::Create(GetReceiveDefinition()));
    static AudioEffectDefinitionHandle* duck =
        new AudioEffectDefinitionHandle(AudioEffectDefinitionWrapper::Create(GetDuckVolumeDefinition()));
    if (&definition == &GetEmbeddedFaderDefinition())
        return *embedded;
    if (&definition == &GetSendDefinition())
        return *send;
    if (&definition == &GetReceiveDefinition())
        return *receive;
    if (&definition == &GetDuckVolumeDefinition())
        return *duck;
    return *vu;
}

// The plug-in definition named exactly name, or null.
AudioEffectDefinitionHandle* FindPlugin(const char* name)
{
    unsigned count = 0;
    AudioEffectDefinitionHandle** handles = name ? GetAudioEffectDefinitions(count) : nullptr;
    for (unsigned at = 0; handles && at < count; ++at) {
        if (!handles[at] || !handles[at]->GetWrapper())
            continue;
        const char* candidate = handles[at]->GetWrapper()->GetDefinition().name;
        const size_t length = strnlen(candidate, sizeof(AudioEffectDefinition::name));
        if (std::strlen(name) == length && std::memcmp(candidate, name, length) == 0)
            return handles[at];
    }
    return nullptr;
}

bool TakesSideChain(const EffectConstant& effect, const AudioMixerConstant& constant)
{
    if (effect.type == kAudioMixerReceive || effect.type == kAudioMixerDuckVolume)
        return true;
    if (effect.type != 0 && effect.type < kAudioMixerFirstPluginName)
        return false;
    const AudioEffectDefinitionHandle* plugin = FindPlugin(GetPluginEffectName(constant, effect.type));
    return plugin && (plugin->GetWrapper()->GetDefinition().flags & kAudioEffectSideChainTarget) != 0;
}

void ReportInstantiationFailure(int kitType)
{
    const std::string message = "AudioMixer: Instantiation of DSP effect of type " + std::to_string(kitType) +
                                " failed. The target platform does not seem to support it.\n";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
}

void ReportPluginMissing(const char* name)
{
    const std::string message = std::string("Audio effect ") + (name ? name : "") +
                                " could not be found. Check that the project contains the correct native audio "
                                "plugin libraries and that the importer settings are set up correctly.";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
}

// Makes effect e's unit (none for a Send without a target buffer or a missing plug-in) and adds it to its group.
void CreateEffectUnit(AudioMixerRuntime& runtime, System* system, uint32_t e)
{
    const AudioMixerConstant& constant = *runtime.constant;
    const EffectConstant& effect = constant.effects[e];
    MixerEffectState& state = runtime.effects[e];
    ChannelGroup* group = runtime.groupChannelGroups[effect.groupConstantIndex];
    DSP* unit = nullptr;
    int kitType = 1;
    if (effect.type == kAudioMixerSend) {
        const uint32_t target = effect.sendTargetEffectIndex;
        if (target >= constant.numEffects || !runtime.effects[target].sideChainBuffer)
            return;
        state.sideChainBuffer = runtime.effects[target].sideChainBuffer;
        unit = OwnHandle(GetSendDefinition()).CreateDSP(system, &state, state.sideChainBuffer, nullptr);
    } else if (effect.type == kAudioMixerReceive || effect.type == kAudioMixerDuckVolume) {
        const AudioEffectDefinition& definition =
            effect.type == kAudioMixerReceive ? GetReceiveDefinition() : GetDuckVolumeDefinition();
        unit = OwnHandle(definition).CreateDSP(system, &state, state.sideChainBuffer, nullptr);
    } else if (effect.type == kAudioMixerEmbeddedFader) {
        const uint32_t g = effect.groupConstantIndex;
        InitMeter(runtime.embeddedFaders[g], float(runtime.sampleRate));
        runtime.embeddedFaders[g].flags.fetch_or(kMixerFaderApplyGain);
        runtime.groupFaders[g].flags.fetch_and(~uint32_t(kMixerFaderApplyGain));
        unit = OwnHandle(GetEmbeddedFaderDefinition()).CreateDSP(system, &runtime.embeddedFaders[g], nullptr, nullptr);
    } else if (effect.type > 0 && effect.type < kAudioMixerFirstPluginName) {
        kitType = effect.type;
        if (system->createDSPByType(effect.type, &unit) != kOK || !unit) {
            ReportMessage("Could not initialise internal audio effect", 0, "", __LINE__, kReportError);
            unit = nullptr;
        }
    } else if (effect.type < 0) {
        if (system->createDSPByType(1, &unit) != kOK || !unit) {
            ReportMessage("Could not initialise internal audio effect", 0, "", __LINE__, kReportError);
            unit = nullptr;
        }
    } else {
        kitType = 0;
        const char* name = GetPluginEffectName(constant, effect.type);
        AudioEffectDefinitionHandle* plugin = FindPlugin(name);
        if (!plugin) {
            ReportPluginMissing(name);
            return;
        }
        unit = plugin->CreateDSP(system, nullptr, state.sideChainBuffer, nullptr);
        if (!unit)
            ReportPluginMissing(plugin->GetWrapper()->GetDefinition().name);
    }
    if (!unit) {
        ReportInstantiationFailure(kitType);
        return;
    }
    if (IsOwnKind(effect.type))
        GRAPH_CHECK(unit->setBypass(true));
    if (GRAPH_CHECK(group->addDSP(unit, nullptr)) != kOK) {
        GRAPH_CHECK(unit->release());
        return;
    }
    state.unit = unit;
}

// Effect e's wet/dry pair: the link from its unit to its output, and one from its input straight to that output.
void ConnectDryPath(AudioMixerRuntime& runtime, uint32_t e)
{
    const EffectConstant& effect = runtime.constant->effects[e];
    DSP* unit = runtime.effects[e].unit;
    if (!unit || effect.type == kAudioMixerSend || effect.type == kAudioMixerReceive ||
        effect.type == kAudioMixerDuckVolume || effect.wetMixLevelIndex == kAudioMixerNoIndex)
        return;
    DSP* input = nullptr;
    DSP* output = nullptr;
    DSPConnection* wet = nullptr;
    DSPConnection* dry = nullptr;
    if (GRAPH_CHECK(unit->getInput(0, &input, nullptr)) != kOK || GRAPH_CHECK(unit->getOutput(0, &output, &wet)) != kOK)
        return;
    runtime.wetConnections[e] = wet;
    if (GRAPH_CHECK(output->addInput(input, &dry)) == kOK)
        runtime.dryConnections[e] = dry;
}

void ApplyBypass(const AudioMixerRuntime& runtime, uint32_t e)
{
    const EffectConstant& effect = runtime.constant->effects[e];
    const MixerEffectState& state = runtime.effects[e];
    if (!state.unit)
        return;
    const bool quiet = state.wetLevel.load(std::memory_order_relaxed) == 0.0f;
    const bool off = quiet || runtime.constant->groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    const bool bypass = off && (effect.type >= 0 || (effect.type == kAudioMixerSend && quiet));
    bool current = false;
    if (GRAPH_CHECK(state.unit->getBypass(&current)) == kOK && current != bypass)
        GRAPH_CHECK(state.unit->setBypass(bypass));
}

bool AnyPlaying(ChannelGroup* group, int depth)
{
    int channels = 0;
    if (group->getNumChannels(&channels) == kOK)
        for (int at = 0; at < channels; ++at) {
            Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(at, &channel) == kOK && channel && channel->isPlaying(&playing) == kOK && playing)
                return true;
        }
    int groups = 0;
    // Our own tree is as deep as the mixer's groups; the limit only guards a kit that hands back a loop.
    if (depth > 64 || group->getNumGroups(&groups) != kOK)
        return false;
    for (int at = 0; at < groups; ++at) {
        ChannelGroup* child = nullptr;
        if (group->getGroup(at, &child) == kOK && child && AnyPlaying(child, depth + 1))
            return true;
    }
    return false;
}

// Wakes the master's head unit; an active one first gets a fresh countdown of one second.
void Wake(AudioMixerRuntime& runtime, DSP* head)
{
    bool active = false;
    if (head->getActive(&active) == kOK && active) {
        int rate = runtime.sampleRate;
        System* owner = nullptr;
        if (head->getSystemObject(&owner) == kOK && owner)
            owner->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        runtime.groupFaders[0].suspendCountdown.store(rate, std::memory_order_relaxed);
    }
    GRAPH_CHECK(head->setActive(true));
}

template <typename T> bool Allocate(BlobAllocator& allocator, T*& array, uint32_t count)
{
    if (count == 0)
        return true;
    array = NewBlobElements<T>(allocator, count);
    return array != nullptr;
}

void FreeGraphArrays(AudioMixerRuntime& runtime, BlobAllocator& allocator)
{
    for (void* block : {static_cast<void*>(runtime.groupChannelGroups), static_cast<void*>(runtime.groupFaderUnits),
                        static_cast<void*>(runtime.embeddedFaders), static_cast<void*>(runtime.groupFaders),
                        static_cast<void*>(runtime.effects), static_cast<void*>(runtime.wetConnections),
                        static_cast<void*>(runtime.dryConnections), static_cast<void*>(runtime.groupMuted),
                        static_cast<void*>(runtime.sideChain)})
        if (block)
            allocator.Deallocate(block);
}
} // namespace

AudioMixerRuntime* CreateRuntime(const AudioMixerConstant& constant, System* system, BlobAllocator& allocator,
                                 int32_t requestedStartSnapshot, bool suspendEnabled)
{
    if (!system)
        return nullptr;
    AudioMixerRuntime* runtime = CreateMixerRuntimeValues(constant, allocator, requestedStartSnapshot);
    if (!runtime)
        return nullptr;
    const uint32_t G = constant.numGroups, E = constant.numEffects;
    runtime->groupCount = G;
    runtime->effectCount = E;
    int rate = 48000, channels = 8;
    if (system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) != kOK) {
        rate = 48000;
        channels = 8;
    }
    unsigned length = 0;
    if (system->getDSPBufferSize(&length, nullptr) != kOK)
        length = 0;
    runtime->sampleRate = rate;
    // Stored counts size the side-chain block: no more buffers than effects can use, and none past 256 MiB.
    const uint64_t bufferFloats = uint64_t(length) * uint64_t(channels > 0 ? channels : 0);
    const uint32_t buffers = std::min(constant.numSideChainBuffers, E);
    const uint64_t sideChainFloats = bufferFloats * buffers;
    bool made = sideChainFloats <= (uint64_t(64) << 20) && Allocate(allocator, runtime->groupChannelGroups, G) &&
                Allocate(allocator, runtime->groupFaderUnits, G) && Allocate(allocator, runtime->embeddedFaders, G) &&
                Allocate(allocator, runtime->groupFaders, G) && Allocate(allocator, runtime->groupMuted, G) &&
                Allocate(allocator, runtime->effects, E) && Allocate(allocator, runtime->wetConnections, E) &&
                Allocate(allocator, runtime->dryConnections, E) &&
                Allocate(allocator, runtime->sideChain, uint32_t(sideChainFloats));
    if (!made) {
        FreeGraphArrays(*runtime, allocator);
        DestroyMixerRuntimeValues(runtime, allocator);
        return nullptr;
    }
    if (GRAPH_CHECK(system->createChannelGroup("MuteGroup", &runtime->muteGroup)) == kOK)
        GRAPH_CHECK(runtime->muteGroup->setMute(true));
    else
        runtime->muteGroup = nullptr;

    for (uint32_t g = 0; g < G; ++g) {
        if (g == 0) {
            InitMeter(runtime->groupFaders[0], float(rate));
            runtime->groupFaders[0].flags.fetch_or(kMixerFaderMetering);
        }
        runtime->groupFaders[g].flags.fetch_or(kMixerFaderApplyGain);
        const char* name = GetGroupName(constant, g);
        if (GRAPH_CHECK(system->createChannelGroup(name ? name : "", &runtime->groupChannelGroups[g])) != kOK)
            runtime->groupChannelGroups[g] = nullptr;
    }
    for (uint32_t g = 0; g < G; ++g) {
        ChannelGroup* parent =
            g == 0 ? runtime->muteGroup : runtime->groupChannelGroups[uint32_t(constant.groups[g].parentConstantIndex)];
        if (parent && runtime->groupChannelGroups[g])
            GRAPH_CHECK(parent->addGroup(runtime->groupChannelGroups[g]));
    }

    uint32_t nextBuffer = 0;
    for (uint32_t e = 0; e < E; ++e)
        if (TakesSideChain(constant.effects[e], constant) && nextBuffer < buffers)
            runtime->effects[e].sideChainBuffer = runtime->sideChain + size_t(bufferFloats) * nextBuffer++;
    for (uint32_t e = 0; e < E; ++e)
        if (runtime->groupChannelGroups[constant.effects[e].groupConstantIndex])
            CreateEffectUnit(*runtime, system, e);
    for (uint32_t g = 0; g < G; ++g) {
        MixerFaderState& fader = runtime->groupFaders[g];
        if (!runtime->groupChannelGroups[g] || (fader.flags.load() & (kMixerFaderApplyGain | kMixerFaderMetering)) == 0)
            continue;
        DSP* unit = OwnHandle(GetVUFaderDefinition()).CreateDSP(system, &fader, nullptr, nullptr);
        if (!unit)
            continue;
        GRAPH_CHECK(unit->setBypass(true));
        if (GRAPH_CHECK(runtime->groupChannelGroups[g]->addDSP(unit, nullptr)) == kOK)
            runtime->groupFaderUnits[g] = unit;
        else
            GRAPH_CHECK(unit->release());
    }
    for (uint32_t e = 0; e < E; ++e) {
        runtime->effects[e].wetLevel.store(runtime->effects[e].unit ? 1.0f : 0.0f);
        ConnectDryPath(*runtime, e);
    }
    for (uint32_t e = 0; e < E; ++e)
        if (runtime->effects[e].unit)
            GRAPH_CHECK(runtime->effects[e].unit->setBypass(false));
    for (uint32_t g = 0; g < G; ++g)
        if (runtime->groupFaderUnits[g])
            GRAPH_CHECK(runtime->groupFaderUnits[g]->setBypass(false));
    if (suspendEnabled)
        runtime->groupFaders[0].flags.fetch_or(kMixerFaderLevelTracking);
    UpdateRuntime(*runtime, 0.0f, system, 10000.0f);
    return runtime;
}

void DestroyMixerRuntime(AudioMixerRuntime* runtime, System* system, BlobAllocator& allocator)
{
    if (!runtime)
        return;
    for (uint32_t e = 0; e < runtime->effectCount; ++e)
        if (runtime->effects[e].unit)
            GRAPH_CHECK(runtime->effects[e].unit->release());
    for (uint32_t g = 0; g < runtime->groupCount; ++g) {
        if (runtime->groupFaderUnits[g])
            GRAPH_CHECK(runtime->groupFaderUnits[g]->release());
        if (runtime->groupChannelGroups[g])
            GRAPH_CHECK(runtime->groupChannelGroups[g]->release());
    }
    if (runtime->muteGroup)
        GRAPH_CHECK(runtime->muteGroup->release());
    if (system)
        GRAPH_CHECK(system->update());
    FreeGraphArrays(*runtime, allocator);
    DestroyMixerRuntimeValues(runtime, allocator);
}

void ApplyValues(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    for (uint32_t g = 0; g < runtime.groupCount; ++g) {
        const GroupConstant& group = constant.groups[g];
        ChannelGroup* channelGroup = runtime.groupChannelGroups[g];
        if (Changed(runtime, group.volumeIndex)) {
            const float gain = FastDecibelToGain(runtime.currentValues[group.volumeIndex]);
            for (MixerFaderState* fader : {&runtime.groupFaders[g], &runtime.embeddedFaders[g]})
                if (fader->flags.load(std::memory_order_relaxed) & kMixerFaderApplyGain) {
                    fader->targetGain.store(gain, std::memory_order_relaxed);
                    if (channelGroup)
                        GRAPH_CHECK(channelGroup->setGain(gain));
                }
        }
        if (channelGroup && Changed(runtime, group.pitchIndex))
            channelGroup->setPitch(runtime.currentValues[group.pitchIndex]);
    }
    for (uint32_t e = 0; e < runtime.effectCount; ++e) {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectState& state = runtime.effects[e];
        if (!state.unit || !Changed(runtime, effect.wetMixLevelIndex))
            continue;
        const float wet = FastDecibelToGain(runtime.currentValues[effect.wetMixLevelIndex]);
        state.wetLevel.store(wet, std::memory_order_relaxed);
        if (runtime.wetConnections[e]) {
            GRAPH_CHECK(runtime.wetConnections[e]->setMix(wet));
            if (runtime.dryConnections[e]) {
                const uint32_t previous = effect.prevEffectIndex;
                const float x = previous < runtime.effectCount && runtime.dryConnections[previous]
                                    ? runtime.effects[previous].wetLevel.load(std::memory_order_relaxed)
                                    : 0.0f;
                GRAPH_CHECK(runtime.dryConnections[e]->setMix((1.0f - wet) * FastDecibelToGain(x)));
            }
        }
        ApplyBypass(runtime, e);
    }
    for (uint32_t e = 0; e < runtime.effectCount; ++e) {
        const EffectConstant& effect = constant.effects[e];
        DSP* unit = runtime.effects[e].unit;
        if (!unit)
            continue;
        for (uint32_t k = 0; k < effect.numParameters; ++k) {
            const uint32_t parameter = effect.parameterIndices[k];
            if (!Changed(runtime, parameter))
                continue;
            // The kit refuses a value that is not a number; stored data may hold one, and it is not news.
            const float value = runtime.currentValues[parameter];
            const int result = unit->setParameter(int(k), value);
            if (!std::isnan(value))
                GRAPH_CHECK(result);
        }
    }
    MarkMixerValuesApplied(runtime);
}

void UpdateRuntime(AudioMixerRuntime& runtime, float deltaTime, System* system, float suspendThreshold)
{
    (void)system;
    AdvanceMixerValues(runtime, deltaTime);
    ApplyValues(runtime);
    ChannelGroup* master = runtime.groupCount > 0 ? runtime.groupChannelGroups[0] : nullptr;
    DSP* head = nullptr;
    if (!master || master->getDSPHead(&head) != kOK || !head)
        return;
    MixerFaderState& fader = runtime.groupFaders[0];
    if (AnyPlaying(master, 0)) {
        Wake(runtime, head);
    } else if ((fader.flags.load(std::memory_order_relaxed) & kMixerFaderLevelTracking) &&
               fader.level.load(std::memory_order_relaxed) < suspendThreshold &&
               fader.suspendCountdown.load(std::memory_order_relaxed) == 0) {
        fader.suspendCountdown.store(-1, std::memory_order_relaxed);
        GRAPH_CHECK(head->setActive(false));
    }
}

void UpdateEffectBypass(AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
        ApplyBypass(runtime, e);
}

void SetGroupMuted(AudioMixerRuntime& runtime, uint32_t group, bool muted)
{
    if (group >= runtime.groupCount)
        return;
    runtime.groupMuted[group] = muted ? 1 : 0;
    for (uint32_t e = 0; e < runtime.effectCount; ++e) {
        const EffectConstant& effect = runtime.constant->effects[e];
        if (effect.groupConstantIndex != group || effect.type < 0 || !runtime.effects[e].unit)
            continue;
        void* data = nullptr;
        if (runtime.effects[e].unit->getUserData(&data) != kOK || !data)
            continue;
        auto* state = static_cast<AudioEffectState*>(data);
        state->flags = muted ? state->flags | kAudioEffectStateMuted : state->flags & ~uint32_t(kAudioEffectStateMuted);
    }
}

ChannelGroup* FindGroupChannelGroup(const AudioMixerRuntime& runtime, const AudioMixerGUID& guid)
{
    const int group = FindGroupByGUID(*runtime.constant, guid);
    if (group < 0 || uint32_t(group) >= runtime.groupCount)
        return nullptr;
    return runtime.groupMuted[group] ? runtime.muteGroup : runtime.groupChannelGroups[group];
}

void ConnectOutput(AudioMixerRuntime& runtime, ChannelGroup* target)
{
    if (target && runtime.groupCount > 0 && runtime.groupChannelGroups[0])
        GRAPH_CHECK(target->addGroup(runtime.groupChannelGroups[0]));
}

void SetSuspended(AudioMixerRuntime& runtime, bool suspended)
{
    ChannelGroup* master = runtime.groupCount > 0 ? runtime.groupChannelGroups[0] : nullptr;
    DSP* head = nullptr;
    if (!master || master->getDSPHead(&head) != kOK || !head)
        return;
    if (suspended)
        GRAPH_CHECK(head->setActive(false));
    else
        Wake(runtime, head);
}

#undef GRAPH_CHECK
