#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Audio/Tests/Support/MixerConstantFixture.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace mixerfixture;

namespace {
dynamic_array<uint8_t> WriteConstant(AudioMixerConstant& constant, bool swapBytes = false)
{
    return WriteBlobRecord(constant, nullptr, swapBytes);
}

uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// A constant with every field of the fixture but "pluginEffectNameBuffer", as older data lays it out.
struct ConstantWithoutPluginNames
{
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        using namespace audiomixer;
        AudioMixerConstant& c = constant;
        TransferBlobArray(transfer, c.groups, c.numGroups, "groups");
        TransferSharedCountArray(transfer, c.groupGUIDs, c.numGroups, "groupGUIDs");
        TransferBlobArray(transfer, c.effects, c.numEffects, "effects");
        TransferSharedCountArray(transfer, c.effectGUIDs, c.numEffects, "effectGUIDs");
        transfer.Transfer(c.numSideChainBuffers, "numSideChainBuffers");
        TransferBlobArray(transfer, c.snapshots, c.numSnapshots, "snapshots");
        TransferSharedCountArray(transfer, c.snapshotGUIDs, c.numSnapshots, "snapshotGUIDs");
        TransferNameBuffer(transfer, c.groupNameBuffer, c.groupNameBufferSize, "groupNameBuffer");
        TransferNameBuffer(transfer, c.snapshotNameBuffer, c.snapshotNameBufferSize, "snapshotNameBuffer");
        TransferBlobArray(transfer, c.exposedParameterNames, c.numExposedParameters, "exposedParameterNames");
        TransferSharedCountArray(transfer, c.exposedParameterIndices, c.numExposedParameters,
                                 "exposedParameterIndices");
    }
    AudioMixerConstant& constant;
};
} // namespace

// The counts of groups, group GUIDs, effects, effect GUIDs, then numSideChainBuffers, the counts of snapshots,
// snapshot GUIDs, the three name buffers (no padding after an empty one) and the two exposed-parameter tables.
TEST(AudioMixerConstant, EmptyConstantIsOnlyZeroCountsAndAnswersNoMatch)
{
    CountingBlobAllocator allocator;
    AudioMixerConstant* empty = CreateEmptyAudioMixerConstant(allocator);
    const dynamic_array<uint8_t> bytes = WriteConstant(*empty);
    ASSERT_EQ(12u * 4u, bytes.size());
    for (size_t offset = 0; offset < bytes.size(); offset += 4)
        EXPECT_EQ(0u, WordAt(bytes, offset)) << offset;
    EXPECT_TRUE(CheckAudioMixerConstant(*empty));
    EXPECT_EQ(-1, FindSnapshotByName(*empty, "Snapshot"));
    EXPECT_EQ(-1, FindExposedParameterByName(*empty, "MusicVolume"));
    EXPECT_EQ(-1, FindGroupByGUID(*empty, AudioMixerGUID{}));
    EXPECT_EQ(nullptr, GetGroupName(*empty, 0));
    DestroyAudioMixerConstant(empty, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(AudioMixerConstant, GroupRecordTakesSixteenBytesWithOnePadByte)
{
    CountingBlobAllocator allocator;
    AudioMixerConstant* constant = CreateEmptyAudioMixerConstant(allocator);
    GroupConstant group = Group(-1, 7, 9, true);
    group.bypassEffects = true;
    SetArray(allocator, constant->groups, constant->numGroups, {group});
    SetSharedArray(allocator, constant->groupGUIDs, {AudioMixerGUID{{1, 2, 3, 4}}});
    const dynamic_array<uint8_t> bytes = WriteConstant(*constant);
    ASSERT_EQ(48u + 16u + 16u, bytes.size());
    EXPECT_EQ(1u, WordAt(bytes, 0));
    EXPECT_EQ(0xFFFFFFFFu, WordAt(bytes, 4));
    EXPECT_EQ(7u, WordAt(bytes, 8));
    EXPECT_EQ(9u, WordAt(bytes, 12));
    const uint8_t flags[4] = {1, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(flags, bytes.data() + 16, 4));
    EXPECT_EQ(1u, WordAt(bytes, 20)); // the GUID count follows the record at once
    EXPECT_EQ(4u, WordAt(bytes, 36));
}

TEST(AudioMixerConstant, FreshRecordsHaveTheirValues)
{
    CountingBlobAllocator allocator;
    const EffectConstant* effects = NewBlobElements<EffectConstant>(allocator, 2);
    for (int at = 0; at < 2; ++at) {
        EXPECT_EQ(-1, effects[at].type);
        EXPECT_EQ(kAudioMixerNoIndex, effects[at].groupConstantIndex);
        EXPECT_EQ(kAudioMixerNoIndex, effects[at].sendTargetEffectIndex);
        EXPECT_EQ(kAudioMixerNoIndex, effects[at].wetMixLevelIndex);
        EXPECT_EQ(kAudioMixerNoIndex, effects[at].prevEffectIndex);
        EXPECT_FALSE(effects[at].bypass);
        EXPECT_EQ(0u, effects[at].numParameters);
    }
    EXPECT_EQ(-1, NewBlobElements<GroupConstant>(allocator, 1)->parentConstantIndex);
}

// Written natively (swapped for the swapped reader), read by each reader and written natively again: the same
// bytes, so every field came through in native order.
TEST(AudioMixerConstant, EveryReaderReproducesEveryField)
{
    CountingBlobAllocator allocator;
    AudioMixerConstant* fixture = MakeFixtureMixer(allocator);
    ASSERT_TRUE(CheckAudioMixerConstant(*fixture));
    const dynamic_array<uint8_t> native = WriteConstant(*fixture);
    const dynamic_array<uint8_t> swapped = WriteConstant(*fixture, true);
    EXPECT_FALSE(SameBlobBytes(native, swapped));
    for (BlobReader kind : kBlobReaders) {
        AudioMixerConstant* read = CreateEmptyAudioMixerConstant(allocator);
        ReadBlobRecord(kind == BlobReader::kSwapped ? swapped : native, kind, *read, &allocator);
        EXPECT_TRUE(SameBlobBytes(native, WriteConstant(*read))) << int(kind);
        EXPECT_TRUE(CheckAudioMixerConstant(*read)) << int(kind);
        EXPECT_EQ(0u, read->snapshots[0].transitionType);
        DestroyAudioMixerConstant(read, allocator);
    }
    if (const char* folder = FuzzSeedFolder()) {
        WriteFuzzSeed(folder, "fixture-native", native);
        WriteFuzzSeed(folder, "fixture-swapped", swapped);
    }
}

TEST(AudioMixerConstant, TypeTreeWithoutPluginNamesKeepsThemEmpty)
{
    CountingBlobAllocator allocator;
    AudioMixerConstant* fixture = MakeFixtureMixer(allocator);
    ConstantWithoutPluginNames older{*fixture};
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(older, nullptr, false);
    AudioMixerConstant layout;
    ConstantWithoutPluginNames olderLayout{layout};
    AudioMixerConstant* read = CreateEmptyAudioMixerConstant(allocator);
    ReadBlobRecordWithTree(bytes, BlobRecordTree(olderLayout), *read, &allocator);
    EXPECT_EQ(0u, read->pluginEffectNameBufferSize);
    EXPECT_TRUE(read->pluginEffectNameBuffer.IsNull());
    EXPECT_EQ(nullptr, GetPluginEffectName(*read, 1000));
    EXPECT_STREQ("Quiet", GetSnapshotName(*read, 1));
    EXPECT_TRUE(CheckAudioMixerConstant(*read));
}

TEST(AudioMixerConstant, LookupsFindExactNamesGUIDsAndEntries)
{
    CountingBlobAllocator allocator;
    const AudioMixerConstant& mixer = *MakeFixtureMixer(allocator);
    EXPECT_EQ(1, FindSnapshotByName(mixer, "Quiet"));
    EXPECT_EQ(-1, FindSnapshotByName(mixer, "quiet"));
    EXPECT_EQ(1, FindExposedParameterByName(mixer, "DuckThreshold"));
    EXPECT_EQ(-1, FindExposedParameterByName(mixer, "duckthreshold"));
    EXPECT_EQ(1, FindGroupByGUID(mixer, AudioMixerGUID{{5, 6, 7, 8}}));
    EXPECT_EQ(-1, FindGroupByGUID(mixer, AudioMixerGUID{{5, 6, 7, 9}}));
    EXPECT_STREQ("Master", GetGroupName(mixer, 0));
    EXPECT_STREQ("Music", GetGroupName(mixer, 1));
    EXPECT_EQ(nullptr, GetGroupName(mixer, 2));
    EXPECT_STREQ("Demo Chorus", GetPluginEffectName(mixer, 1002));
    EXPECT_EQ(nullptr, GetPluginEffectName(mixer, 1003));
    EXPECT_EQ(nullptr, GetPluginEffectName(mixer, 0));
}

// Each damage to an accepted constant, and the check that names it.
TEST(AudioMixerConstantCheck, DamageIsNamedByItsFirstFailedCheck)
{
    struct Case
    {
        const char* check;
        std::function<void(AudioMixerConstant&, BlobAllocator&)> damage;
    };
    const Case cases[] = {
        {"parentConstantIndex", [](AudioMixerConstant& c, BlobAllocator&) { c.groups[1].parentConstantIndex = 2; }},
        {"parentConstantIndex", [](AudioMixerConstant& c, BlobAllocator&) { c.groups[0].parentConstantIndex = 1; }},
        {"parentConstantIndex (cycle)",
         [](AudioMixerConstant& c, BlobAllocator& a) {
             SetArray(a, c.groups, c.numGroups, {Group(-1, 0, 1), Group(2, 2, 3), Group(1, 2, 3)});
             SetSharedArray(a, c.groupGUIDs, {AudioMixerGUID{}, AudioMixerGUID{}, AudioMixerGUID{}});
             SetNames(a, c.groupNameBuffer, c.groupNameBufferSize, {"A", "B", "C"});
         }},
        {"volumeIndex", [](AudioMixerConstant& c, BlobAllocator&) { c.groups[1].volumeIndex = kValueCount; }},
        {"groupConstantIndex", [](AudioMixerConstant& c, BlobAllocator&) { c.effects[1].groupConstantIndex = 2; }},
        {"sendTargetEffectIndex",
         [](AudioMixerConstant& c, BlobAllocator&) { c.effects[0].sendTargetEffectIndex = 3; }},
        {"wetMixLevelIndex", [](AudioMixerConstant& c, BlobAllocator&) { c.effects[0].wetMixLevelIndex = 12; }},
        {"prevEffectIndex", [](AudioMixerConstant& c, BlobAllocator&) { c.effects[2].prevEffectIndex = 3; }},
        {"parameterIndices", [](AudioMixerConstant& c, BlobAllocator&) { c.effects[2].parameterIndices[6] = 12; }},
        {"numSideChainBuffers", [](AudioMixerConstant& c, BlobAllocator&) { c.numSideChainBuffers = 1; }},
        {"values", [](AudioMixerConstant& c, BlobAllocator&) { c.snapshots[1].numValues = kValueCount - 1; }},
        {"transitionTypes", [](AudioMixerConstant& c, BlobAllocator&) { c.snapshots[1].transitionTypes[0] = 6; }},
        {"transitionIndices", [](AudioMixerConstant& c, BlobAllocator&) { c.snapshots[1].transitionIndices[1] = 12; }},
        {"groupNameBuffer",
         [](AudioMixerConstant& c, BlobAllocator&) { c.groupNameBuffer[c.groupNameBufferSize - 1] = 'x'; }},
        {"snapshotNameBuffer",
         [](AudioMixerConstant& c, BlobAllocator& a) {
             SetNames(a, c.snapshotNameBuffer, c.snapshotNameBufferSize, {"One"});
         }},
        {"pluginEffectNameBuffer",
         [](AudioMixerConstant& c, BlobAllocator&) {
             c.pluginEffectNameBuffer[c.pluginEffectNameBufferSize - 1] = 'x';
         }},
        {"exposedParameterIndices", [](AudioMixerConstant& c, BlobAllocator&) { c.exposedParameterIndices[0] = 12; }},
        {"effectGUIDs", [](AudioMixerConstant& c, BlobAllocator&) { c.effectGUIDs.Reset(); }},
    };
    for (const Case& test : cases) {
        CountingBlobAllocator allocator;
        AudioMixerConstant* constant = MakeFixtureMixer(allocator);
        test.damage(*constant, allocator);
        const char* failed = nullptr;
        EXPECT_FALSE(CheckAudioMixerConstant(*constant, &failed)) << test.check;
        EXPECT_STREQ(test.check, failed);
    }
}

// Through the mixer's field: a damaged constant is reported, released and replaced by the empty one; an accepted
// one replaces the constant held before. Nothing is kept from either.
TEST(AudioMixerConstantCheck, DamagedStoredConstantBecomesTheEmptyOne)
{
    CountingBlobAllocator allocator;
    StoredMixer source{MakeFixtureMixer(allocator), &allocator};
    dynamic_array<uint8_t> bytes = WriteBlobRecord(source, nullptr, false);

    StoredMixer mixer{nullptr, &allocator};
    ReadBlobRecord(bytes, BlobReader::kNative, mixer, nullptr);
    ASSERT_NE(nullptr, mixer.constant);
    EXPECT_EQ(2u, mixer.constant->numGroups);
    const size_t liveAfterFirst = allocator.LiveBlocks();
    ReadBlobRecord(bytes, BlobReader::kNative, mixer, nullptr);
    EXPECT_EQ(liveAfterFirst, allocator.LiveBlocks());

    // The group GUIDs claim one entry where the groups hold two.
    ASSERT_EQ(2u, WordAt(bytes, 36));
    const uint32_t one = 1;
    std::memcpy(bytes.data() + 36, &one, 4);
    ReportCapture capture;
    ReadBlobRecord(bytes, BlobReader::kNative, mixer, nullptr);
    EXPECT_TRUE(capture.Contains("AudioMixer 'Fixture Mixer' has damaged runtime data (groupGUIDs) and will not play."))
        << capture.Finish();
    ASSERT_NE(nullptr, mixer.constant);
    EXPECT_EQ(0u, mixer.constant->numGroups);
    EXPECT_EQ(0u, mixer.constant->numSnapshots);
    DestroyAudioMixerConstant(source.constant, allocator);
    DestroyAudioMixerConstant(mixer.constant, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}
