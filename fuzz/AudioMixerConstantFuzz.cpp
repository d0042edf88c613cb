// Mixer constants come from game data: read one from the bytes natively, byte-swapped and through the type-tree
// reader (the constant's own layout), as the mixer's field does, so that the check runs on every read. An accepted
// constant is walked through every index it holds (parents, effect groups, send targets, previous effects, wet-mix,
// volume, pitch, parameter, transition and exposed-parameter indices into the snapshots' values), every name and
// GUID lookup, and Duck Volume runs with the parameters its snapshots give, over the stored ratio and times; the
// mixer's values run their transitions and overrides, and the mute rule and group paths walk the tree. The
// allocator must get every block back.
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Audio/Tests/Support/MixerConstantFixture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerDSP.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using mixerfixture::StoredMixer;

namespace {
uint64_t g_Sink = 0;

void Touch(float value)
{
    g_Sink += std::bit_cast<uint32_t>(value);
}

void RunDuckVolume(const SnapshotConstant& snapshot, const EffectConstant& effect)
{
    AudioEffectState state{};
    state.sampleRate = 48000;
    if (DuckVolumeCreate(&state) != 0)
        return;
    for (uint32_t at = 0; at < effect.numParameters; ++at)
        DuckVolumeSetParameter(&state, int(at), snapshot.values[effect.parameterIndices[at]]);
    float block[64], sideChain[64];
    for (int i = 0; i < 64; ++i) {
        block[i] = float(i % 7) * 0.125f - 0.4f;
        sideChain[i] = float(i % 5) * 0.25f;
    }
    state.sideChainBuffer = sideChain;
    DuckVolumeProcess(&state, block, block, 32, 2, 2);
    float meters[2];
    DuckVolumeGetMetering(&state, "", meters, 2);
    Touch(block[63] + meters[0] + meters[1]);
    DuckVolumeRelease(&state);
}

void WalkConstant(const AudioMixerConstant& mixer)
{
    for (uint32_t group = 0; group < mixer.numGroups; ++group) {
        const GroupConstant& record = mixer.groups[group];
        if (record.parentConstantIndex >= 0)
            g_Sink += mixer.groups[uint32_t(record.parentConstantIndex)].volumeIndex;
        for (uint32_t snapshot = 0; snapshot < mixer.numSnapshots; ++snapshot)
            Touch(mixer.snapshots[snapshot].values[record.volumeIndex] +
                  mixer.snapshots[snapshot].values[record.pitchIndex]);
        if (const char* name = GetGroupName(mixer, group))
            g_Sink += std::strlen(name);
        if (FindGroupByGUID(mixer, mixer.groupGUIDs[group]) < 0)
            std::abort(); // a stored GUID is always found
    }
    for (uint32_t effect = 0; effect < mixer.numEffects; ++effect) {
        const EffectConstant& record = mixer.effects[effect];
        g_Sink += mixer.groups[record.groupConstantIndex].pitchIndex;
        if (record.sendTargetEffectIndex != kAudioMixerNoIndex)
            g_Sink += uint32_t(mixer.effects[record.sendTargetEffectIndex].type);
        if (record.prevEffectIndex != kAudioMixerNoIndex)
            g_Sink += mixer.effects[record.prevEffectIndex].groupConstantIndex;
        for (uint32_t snapshot = 0; snapshot < mixer.numSnapshots; ++snapshot) {
            const SnapshotConstant& values = mixer.snapshots[snapshot];
            if (record.wetMixLevelIndex != kAudioMixerNoIndex)
                Touch(values.values[record.wetMixLevelIndex]);
            for (uint32_t at = 0; at < record.numParameters; ++at)
                Touch(values.values[record.parameterIndices[at]]);
        }
        if (record.type == kAudioMixerDuckVolume && mixer.numSnapshots > 0)
            RunDuckVolume(mixer.snapshots[0], record);
        if (const char* name = GetPluginEffectName(mixer, record.type))
            g_Sink += std::strlen(name);
    }
    for (uint32_t snapshot = 0; snapshot < mixer.numSnapshots; ++snapshot) {
        const SnapshotConstant& record = mixer.snapshots[snapshot];
        for (uint32_t at = 0; at < record.numTransitions; ++at)
            Touch(record.values[record.transitionIndices[at]] + float(record.transitionTypes[at]));
        if (const char* name = GetSnapshotName(mixer, snapshot))
            g_Sink += uint32_t(FindSnapshotByName(mixer, name) + 1);
        g_Sink += mixer.snapshotGUIDs[snapshot].data[3];
    }
    for (uint32_t at = 0; at < mixer.numExposedParameters; ++at)
        Touch(mixer.snapshots[0].values[mixer.exposedParameterIndices[at]] + float(mixer.exposedParameterNames[at]));
    g_Sink += uint32_t(FindExposedParameterByName(mixer, "Volume") + 1);
    g_Sink += mixer.numSideChainBuffers;
}

// The mixer's values over the constant: every snapshot's transition (its own curves over its stored indices), a
// weighted one over all snapshots with stored values as weights, overrides of every exposed parameter; then the
// mute and solo rule and the group paths.
void RunValues(const AudioMixerConstant& mixer, BlobAllocator& allocator)
{
    AudioMixerRuntime* runtime = CreateMixerRuntimeValues(mixer, allocator, int32_t(mixer.numGroups) - 2);
    if (runtime) {
        AdvanceMixerValues(*runtime, 0.0f);
        std::vector<int32_t> indices;
        std::vector<float> weights;
        for (uint32_t snapshot = 0; snapshot < mixer.numSnapshots; ++snapshot) {
            const SnapshotConstant& record = mixer.snapshots[snapshot];
            StartSnapshotTransition(*runtime, int32_t(snapshot), record.numValues > 0 ? record.values[0] : 0.0f);
            AdvanceMixerValues(*runtime, 0.25f);
            MarkMixerValuesApplied(*runtime);
            indices.push_back(int32_t(snapshot));
            weights.push_back(record.numValues > 1 ? record.values[1] : 1.0f);
        }
        indices.push_back(int32_t(mixer.numSnapshots)); // one past the snapshots adds nothing
        weights.push_back(1.0f);
        StartWeightedTransition(*runtime, indices.data(), weights.data(), int32_t(indices.size()), 0.5f);
        for (uint32_t exposed = 0; exposed <= mixer.numExposedParameters; ++exposed)
            SetExposedValue(*runtime, exposed, float(exposed));
        AdvanceMixerValues(*runtime, 0.3f);
        for (uint32_t exposed = 0; exposed <= mixer.numExposedParameters; ++exposed)
            Touch(GetExposedValue(*runtime, exposed));
        for (uint32_t k = 0; k < runtime->parameterCount; ++k)
            Touch(runtime->currentValues[k] + float(runtime->changed[k]) +
                  FastDecibelToGain(runtime->currentValues[k]));
        DestroyMixerRuntimeValues(runtime, allocator);
    }
    std::vector<uint8_t> muted(mixer.numGroups);
    ComputeAudioMixerGroupMutes(mixer, muted.data());
    for (uint8_t flag : muted)
        g_Sink += flag;
    dynamic_array<uint32_t> groups;
    FindAudioMixerGroupsByPath(mixer, "/", groups);
    if (groups.size() != mixer.numGroups)
        std::abort(); // every path holds a slash
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.resize_uninitialized(size);
    if (size > 0)
        std::memcpy(bytes.data(), data, size);
    CountingBlobAllocator allocator;
    StoredMixer layout{nullptr, &allocator, "Fuzz"};
    const TypeTree tree = BlobRecordTree(layout);
    DestroyAudioMixerConstant(layout.constant, allocator);
    for (BlobReader kind : kBlobReaders) {
        StoredMixer mixer{nullptr, &allocator, "Fuzz"};
        if (kind == BlobReader::kTypeTree)
            ReadBlobRecordWithTree(bytes, tree, mixer, nullptr);
        else
            ReadBlobRecord(bytes, kind, mixer, nullptr);
        if (mixer.constant) {
            WalkConstant(*mixer.constant);
            RunValues(*mixer.constant, allocator);
        }
        DestroyAudioMixerConstant(mixer.constant, allocator);
        if (allocator.LiveBlocks() != 0)
            std::abort(); // every block given back
    }
    return 0;
}
