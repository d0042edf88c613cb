// A mixer read from game data builds its kit graph: the constant is read natively and byte-swapped (the check runs
// on every read), and an accepted one becomes a run time on the kit stand-in (its channel groups, effect and fader
// units, side-chain buffers and wet/dry links from the stored types, targets and indices), which runs frames of
// transitions, overrides, mutes, bypass and suspend while the kit mixes blocks through it. Every kit object and
// every block of the allocator must be given back.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Audio/Tests/Support/MixerConstantFixture.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using mixerfixture::StoredMixer;

namespace {
AudioKit::System* StartSystem()
{
    static AudioKit::System* system = [] {
        SetAudioKitManualMixing(true);
        AudioKit::System* created = nullptr;
        AudioKit::System_Create(&created);
        created->setDSPBufferSize(64, 2);
        created->init(8, 0, nullptr);
        return created;
    }();
    return system;
}

void RunGraph(const AudioMixerConstant& mixer, BlobAllocator& allocator)
{
    AudioKit::System* system = StartSystem();
    const size_t live = ReportLiveAudioKitObjects().size();
    AudioMixerRuntime* runtime = CreateRuntime(mixer, system, allocator, int32_t(mixer.numSnapshots) - 1, true);
    if (!runtime)
        return;
    AudioKit::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    ConnectOutput(*runtime, master);
    for (uint32_t group = 0; group < mixer.numGroups; ++group)
        SetGroupMuted(*runtime, group, group % 2 == 1);
    UpdateEffectBypass(*runtime);
    SetSuspended(*runtime, false);
    for (uint32_t snapshot = 0; snapshot < mixer.numSnapshots && snapshot < 4; ++snapshot) {
        StartSnapshotTransition(*runtime, int32_t(snapshot), 0.05f);
        for (uint32_t exposed = 0; exposed < mixer.numExposedParameters && exposed < 4; ++exposed)
            SetExposedValue(*runtime, exposed, -40.0f * float(snapshot));
        for (int frame = 0; frame < 3; ++frame) {
            UpdateRuntime(*runtime, 0.02f, system, 1e-6f);
            MixAudioKitBlocks(1);
        }
    }
    for (uint32_t group = 0; group < mixer.numGroups; ++group)
        if (runtime->groupChannelGroups[group] && !FindGroupChannelGroup(*runtime, mixer.groupGUIDs[group]))
            std::abort(); // every stored group has a channel group to play into
    DestroyMixerRuntime(runtime, system, allocator);
    if (ReportLiveAudioKitObjects().size() != live)
        std::abort(); // the graph leaves nothing of the kit alive
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.resize_uninitialized(size);
    if (size > 0)
        std::memcpy(bytes.data(), data, size);
    CountingBlobAllocator allocator;
    for (BlobReader kind : {BlobReader::kNative, BlobReader::kSwapped}) {
        StoredMixer mixer{nullptr, &allocator, "Fuzz"};
        ReadBlobRecord(bytes, kind, mixer, nullptr);
        if (mixer.constant)
            RunGraph(*mixer.constant, allocator);
        DestroyAudioMixerConstant(mixer.constant, allocator);
        if (allocator.LiveBlocks() != 0)
            std::abort(); // every block given back
    }
    // The kit's journal would otherwise hold up to 65,536 lines across runs, and its churn fill the sanitizer's
    // quarantine; cleared, a run gives back all it took, so leaks stay visible run by run.
    ClearAudioKitJournal();
    return 0;
}
