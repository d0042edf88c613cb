#pragma once

// A small mixer constant for the constant tests and the fuzz seeds: the master group with one child, a Send on
// the child feeding a Receive on the master, a Duck Volume on the master, two snapshots of 12 values.
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Foundation/Hash/CRC32.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace mixerfixture {
// The mixer's field as a mixer asset stores it.
struct StoredMixer
{
    static const char* GetTypeString() { return "AudioMixer"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferAudioMixerConstant(transfer, constant, *allocator, name);
    }
    AudioMixerConstant* constant = nullptr;
    BlobAllocator* allocator = nullptr;
    const char* name = "Fixture Mixer";
};

template <typename T>
void SetArray(BlobAllocator& allocator, OffsetPtr<T>& pointer, uint32_t& count, std::initializer_list<T> entries)
{
    count = uint32_t(entries.size());
    T* elements = NewBlobElements<T>(allocator, entries.size());
    size_t at = 0;
    for (const T& entry : entries)
        elements[at++] = entry;
    pointer.Set(entries.size() > 0 ? elements : nullptr);
}

// An array under the count of another: the entries only.
template <typename T>
void SetSharedArray(BlobAllocator& allocator, OffsetPtr<T>& pointer, std::initializer_list<T> entries)
{
    uint32_t ignored = 0;
    SetArray(allocator, pointer, ignored, entries);
}

inline void SetNames(BlobAllocator& allocator, OffsetPtr<char>& buffer, uint32_t& size,
                     std::initializer_list<const char*> names)
{
    std::string bytes;
    for (const char* name : names)
        bytes.append(name, std::strlen(name) + 1);
    size = uint32_t(bytes.size());
    char* elements = NewBlobElements<char>(allocator, bytes.size());
    std::memcpy(elements, bytes.data(), bytes.size());
    buffer.Set(bytes.empty() ? nullptr : elements);
}

constexpr uint32_t kValueCount = 12;
constexpr uint32_t kSendLevelIndex = 4;
constexpr uint32_t kDuckFirstIndex = 5;

inline GroupConstant Group(int32_t parent, uint32_t volume, uint32_t pitch, bool mute = false)
{
    GroupConstant group;
    group.parentConstantIndex = parent;
    group.volumeIndex = volume;
    group.pitchIndex = pitch;
    group.mute = mute;
    return group;
}

inline EffectConstant& Effect(EffectConstant& effect, int32_t type, uint32_t group, uint32_t target, uint32_t wetMix,
                              uint32_t previous)
{
    effect.type = type;
    effect.groupConstantIndex = group;
    effect.sendTargetEffectIndex = target;
    effect.wetMixLevelIndex = wetMix;
    effect.prevEffectIndex = previous;
    return effect;
}

inline AudioMixerConstant* MakeFixtureMixer(BlobAllocator& allocator)
{
    AudioMixerConstant* mixer = CreateEmptyAudioMixerConstant(allocator);
    SetArray(allocator, mixer->groups, mixer->numGroups, {Group(-1, 0, 1), Group(0, 2, 3, true)});
    mixer->groups[1].bypassEffects = true;
    SetSharedArray(allocator, mixer->groupGUIDs, {AudioMixerGUID{{1, 2, 3, 4}}, AudioMixerGUID{{5, 6, 7, 8}}});

    mixer->numEffects = 3;
    EffectConstant* effects = NewBlobElements<EffectConstant>(allocator, 3);
    mixer->effects.Set(effects);
    Effect(effects[0], kAudioMixerSend, 1, 1, kSendLevelIndex, kAudioMixerNoIndex);
    Effect(effects[1], kAudioMixerReceive, 0, kAudioMixerNoIndex, kAudioMixerNoIndex, kAudioMixerNoIndex);
    Effect(effects[2], kAudioMixerDuckVolume, 0, kAudioMixerNoIndex, kAudioMixerNoIndex, 1).bypass = true;
    SetArray(allocator, effects[2].parameterIndices, effects[2].numParameters, {5u, 6u, 7u, 8u, 9u, 10u, 11u});
    SetSharedArray(allocator, mixer->effectGUIDs,
                   {AudioMixerGUID{{9, 9, 9, 1}}, AudioMixerGUID{{9, 9, 9, 2}}, AudioMixerGUID{{9, 9, 9, 3}}});
    mixer->numSideChainBuffers = 2;

    mixer->numSnapshots = 2;
    SnapshotConstant* snapshots = NewBlobElements<SnapshotConstant>(allocator, 2);
    mixer->snapshots.Set(snapshots);
    const char* snapshotNames[] = {"Snapshot", "Quiet"};
    for (uint32_t at = 0; at < 2; ++at) {
        SnapshotConstant& snapshot = snapshots[at];
        snapshot.nameHash = ComputeStringCRC32(snapshotNames[at]);
        const float level = at == 0 ? 0.0f : -20.0f;
        SetArray(allocator, snapshot.values, snapshot.numValues,
                 {level, 1.0f, -3.5f, 1.25f, -6.0f, -10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f});
    }
    SetArray(allocator, snapshots[1].transitionTypes, snapshots[1].numTransitions, {2u, 5u});
    SetSharedArray(allocator, snapshots[1].transitionIndices, {0u, 4u});
    SetSharedArray(allocator, mixer->snapshotGUIDs, {AudioMixerGUID{{7, 0, 0, 1}}, AudioMixerGUID{{7, 0, 0, 2}}});

    SetNames(allocator, mixer->groupNameBuffer, mixer->groupNameBufferSize, {"Master", "Music"});
    SetNames(allocator, mixer->snapshotNameBuffer, mixer->snapshotNameBufferSize, {"Snapshot", "Quiet"});
    SetNames(allocator, mixer->pluginEffectNameBuffer, mixer->pluginEffectNameBufferSize,
             {"Demo Gain", "Demo Delay", "Demo Chorus"});
    SetArray(allocator, mixer->exposedParameterNames, mixer->numExposedParameters,
             {ComputeStringCRC32("MusicVolume"), ComputeStringCRC32("DuckThreshold")});
    SetSharedArray(allocator, mixer->exposedParameterIndices, {2u, 5u});
    return mixer;
}
} // namespace mixerfixture
