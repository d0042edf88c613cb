#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"

#include <cstddef>
#include <cstdint>

// A mixer's whole run-time description as one blob: groups in a tree under the master group (group 0), effects
// inserted on groups, snapshots of every parameter value, names and the exposed-parameter table. Read-only once
// read; every array comes from the owning mixer's allocator. A constant read from data is used only after
// CheckAudioMixerConstant accepted it (TransferAudioMixerConstant does both).

constexpr uint32_t kAudioMixerNoIndex = 0xFFFFFFFFu;

enum AudioMixerEffectType : int32_t
{
    kAudioMixerEmbeddedFader = -2,
    kAudioMixerSend = -3,
    kAudioMixerReceive = -4,
    kAudioMixerDuckVolume = -5,
    kAudioMixerFirstPluginName = 1000,
};

constexpr uint32_t kAudioMixerTransitionTypeCount = 6;

struct AudioMixerGUID
{
    static const char* GetTypeString() { return "GUID"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
    uint32_t data[4] = {0, 0, 0, 0};
};

struct GroupConstant
{
    static const char* GetTypeString() { return "GroupConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects");
        transfer.Align();
    }

    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

struct EffectConstant
{
    static const char* GetTypeString() { return "EffectConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass");
        transfer.Align();
        TransferBlobArray(transfer, parameterIndices, numParameters, "parameterIndices");
    }

    int32_t type = -1;
    uint32_t groupConstantIndex = kAudioMixerNoIndex;
    uint32_t sendTargetEffectIndex = kAudioMixerNoIndex;
    uint32_t wetMixLevelIndex = kAudioMixerNoIndex;
    uint32_t prevEffectIndex = kAudioMixerNoIndex;
    bool bypass = false;
    uint32_t numParameters = 0;
    OffsetPtr<uint32_t> parameterIndices;
};

struct SnapshotConstant
{
    static const char* GetTypeString() { return "SnapshotConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t nameHash = 0;
    uint32_t numValues = 0;
    OffsetPtr<float> values;
    // Not stored: 0 (linear) in every constant read from data.
    uint32_t transitionType = 0;
    uint32_t numTransitions = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;
};

struct AudioMixerConstant
{
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t numGroups = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<AudioMixerGUID> groupGUIDs;
    uint32_t numEffects = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<AudioMixerGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t numSnapshots = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<AudioMixerGUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;
};

static_assert(sizeof(GroupConstant) == 16, "a group record keeps its stored size");
static_assert(sizeof(AudioMixerGUID) == 16 && alignof(AudioMixerGUID) == 4, "a GUID is four 32-bit words");

namespace audiomixer {
// An array that shares the count of one read before it: read with its own stored length, and dropped (given back
// to the allocator) when that length differs, so no array is ever shorter than the count it is walked by.
template <typename TransferFunction, typename T>
void TransferSharedCountArray(TransferFunction& transfer, OffsetPtr<T>& pointer, uint32_t& count, const char* name)
{
    if constexpr (TransferFunction::kIsReading) {
        uint32_t stored = 0;
        TransferBlobArray(transfer, pointer, stored, name);
        if (stored != count && !pointer.IsNull()) {
            if (BlobAllocator* allocator = BlobAllocatorOf(transfer))
                allocator->Deallocate(pointer.Get());
            pointer.Reset();
        }
    } else {
        TransferBlobArray(transfer, pointer, count, name);
    }
}

template <typename TransferFunction>
void TransferNameBuffer(TransferFunction& transfer, OffsetPtr<char>& buffer, uint32_t& size, const char* name)
{
    TransferBlobArray(transfer, buffer, size, name);
    transfer.Align();
}
} // namespace audiomixer

template <typename TransferFunction> void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(nameHash, "nameHash");
    TransferBlobArray(transfer, values, numValues, "values");
    TransferBlobArray(transfer, transitionTypes, numTransitions, "transitionTypes");
    audiomixer::TransferSharedCountArray(transfer, transitionIndices, numTransitions, "transitionIndices");
}

template <typename TransferFunction> void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    using namespace audiomixer;
    TransferBlobArray(transfer, groups, numGroups, "groups");
    TransferSharedCountArray(transfer, groupGUIDs, numGroups, "groupGUIDs");
    TransferBlobArray(transfer, effects, numEffects, "effects");
    TransferSharedCountArray(transfer, effectGUIDs, numEffects, "effectGUIDs");
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    TransferBlobArray(transfer, snapshots, numSnapshots, "snapshots");
    TransferSharedCountArray(transfer, snapshotGUIDs, numSnapshots, "snapshotGUIDs");
    TransferNameBuffer(transfer, groupNameBuffer, groupNameBufferSize, "groupNameBuffer");
    TransferNameBuffer(transfer, snapshotNameBuffer, snapshotNameBufferSize, "snapshotNameBuffer");
    TransferNameBuffer(transfer, pluginEffectNameBuffer, pluginEffectNameBufferSize, "pluginEffectNameBuffer");
    TransferBlobArray(transfer, exposedParameterNames, numExposedParameters, "exposedParameterNames");
    TransferSharedCountArray(transfer, exposedParameterIndices, numExposedParameters, "exposedParameterIndices");
}

// One record with every count 0 and every array null, or null when the allocator refuses.
AudioMixerConstant* CreateEmptyAudioMixerConstant(BlobAllocator& allocator);
// Gives back every array and then the record; null is ignored.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, BlobAllocator& allocator);

// Whether a constant read from data holds together: every group but the master names an existing group and the
// tree has no cycle; effects sit on groups; send targets, previous effects, wet-mix, volume, pitch, parameter,
// transition and exposed-parameter indices lie inside their arrays (parameter indices below the first snapshot's
// value count); every snapshot has as many values as the first; arrays sharing a count were stored with it; name
// buffers hold their names, each terminated; no more side-chain users than side-chain buffers. On failure
// failedCheck (when given) names the first check that failed.
bool CheckAudioMixerConstant(const AudioMixerConstant& constant, const char** failedCheck = nullptr);

// The lookups; each answers -1 when nothing matches (an empty constant included).
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindExposedParameterByName(const AudioMixerConstant& constant, const char* name);
int FindGroupByGUID(const AudioMixerConstant& constant, const AudioMixerGUID& guid);
// The index-th zero-terminated name of a buffer, or null when the buffer holds fewer names.
const char* GetAudioMixerName(const OffsetPtr<char>& buffer, uint32_t size, uint32_t index);
const char* GetGroupName(const AudioMixerConstant& constant, uint32_t group);
const char* GetSnapshotName(const AudioMixerConstant& constant, uint32_t snapshot);
// The name of plug-in effect type t (t >= 1000: entry t - 1000); null for any other type, 0 included, and for
// entries the buffer does not hold.
const char* GetPluginEffectName(const AudioMixerConstant& constant, int32_t type);

// The field "m_MixerConstant" of a mixer, with allocator as the transfer's: written as it stands (an empty one
// when constant is null); read into a fresh constant that replaces constant when it passes the check, and
// otherwise is released and replaced by the empty one with the error naming mixerName and the failed check.
void ReportDamagedAudioMixerConstant(const char* mixerName, const char* failedCheck);
template <typename TransferFunction>
void TransferAudioMixerConstant(TransferFunction& transfer, AudioMixerConstant*& constant, BlobAllocator& allocator,
                                const char* mixerName)
{
    if constexpr (TransferFunction::kIsReading) {
        AudioMixerConstant* read = CreateEmptyAudioMixerConstant(allocator);
        TransferBlobRoot(transfer, allocator, read, "m_MixerConstant", [](AudioMixerConstant&) {});
        transfer.Align();
        const char* failed = nullptr;
        if (read && !CheckAudioMixerConstant(*read, &failed)) {
            ReportDamagedAudioMixerConstant(mixerName, failed);
            DestroyAudioMixerConstant(read, allocator);
            read = CreateEmptyAudioMixerConstant(allocator);
        }
        if (read) {
            DestroyAudioMixerConstant(constant, allocator);
            constant = read;
        }
    } else {
        if (!constant)
            constant = CreateEmptyAudioMixerConstant(allocator);
        TransferBlobRoot(transfer, allocator, constant, "m_MixerConstant", [](AudioMixerConstant&) {});
        transfer.Align();
    }
}
