#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace animation;

namespace {

dynamic_array<uint8_t> StoredFor(BlobReader reader, Skeleton& skeleton, BlobAllocator& allocator)
{
    return WriteBlobRecord(skeleton, &allocator, reader == BlobReader::kSwapped);
}

// Stored fields written one by one, for data no consistent skeleton writes.
struct StoredSkeletonParts
{
    dynamic_array<Node> nodes;
    dynamic_array<uint32_t> ids;
    bool storeIDs = true;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nodes, "m_Node");
        if (storeIDs)
            transfer.Transfer(ids, "m_ID");
        dynamic_array<Axes> axes;
        transfer.Transfer(axes, "m_AxesArray");
    }
    static const char* GetTypeString() { return "Skeleton"; }
};

// Through the type-tree reader, the one that meets absent fields.
bool ReadsAsValid(StoredSkeletonParts& parts)
{
    CountingBlobAllocator allocator;
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(parts, nullptr, false);
    Skeleton* skeleton = NewBlobElements<Skeleton>(allocator, 1);
    ReadBlobRecordWithTree(bytes, BlobRecordTree(parts), *skeleton, &allocator);
    return ValidateSkeleton(*skeleton);
}

struct Slots
{
    static const char* GetTypeString() { return "Slots"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Slots, "m_Slots");
        transfer.Transfer(m_After, "m_After");
    }
    StaticArray<uint32_t, 3> m_Slots;
    uint32_t m_After = 0;
};

struct StoredSlots
{
    static const char* GetTypeString() { return "Slots"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(slots, "m_Slots");
        transfer.Transfer(after, "m_After");
    }
    dynamic_array<uint32_t> slots;
    uint32_t after = 77;
};

struct WithTarget
{
    static const char* GetTypeString() { return "WithTarget"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Node, "m_Node");
    }
    OffsetPtr<Node> m_Node;
};
} // namespace

TEST(SkeletonTransfer, StoredSkeletonReadsInEveryReader)
{
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        CountingBlobAllocator allocator;
        Skeleton* written = MakeSkeleton(allocator, {-1, 0, 1}, 2);
        const dynamic_array<uint8_t> bytes = StoredFor(reader, *written, allocator);

        Skeleton* read = NewBlobElements<Skeleton>(allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &allocator);
        ASSERT_EQ(3u, read->m_Count);
        ASSERT_EQ(2u, read->m_AxesCount);
        EXPECT_TRUE(ValidateSkeleton(*read));
        for (uint32_t index = 0; index < 3; ++index) {
            EXPECT_EQ(written->m_Node[index].m_ParentId, read->m_Node[index].m_ParentId);
            EXPECT_EQ(written->m_Node[index].m_AxesId, read->m_Node[index].m_AxesId);
            EXPECT_EQ(written->m_ID[index], read->m_ID[index]);
        }
        EXPECT_EQ(0, std::memcmp(written->m_AxesArray.Get(), read->m_AxesArray.Get(), 2 * sizeof(Axes)));
    }
}

TEST(SkeletonTransfer, PoseRoundTripsAndAnEmptyOneStaysNull)
{
    CountingBlobAllocator allocator;
    SkeletonPose* pose = NewBlobElements<SkeletonPose>(allocator, 1);
    pose->m_Count = 2;
    pose->m_X.Set(NewBlobElements<xform>(allocator, 2));
    pose->m_X[1].t = math::float4(1, 2, 3, 4);
    pose->m_X[1].s = math::float4(0.5f, 2, 1, 1);
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(*pose, &allocator, reader == BlobReader::kSwapped);
        SkeletonPose* read = NewBlobElements<SkeletonPose>(allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &allocator);
        ASSERT_EQ(2u, read->m_Count);
        EXPECT_EQ(0, std::memcmp(pose->m_X.Get(), read->m_X.Get(), 2 * sizeof(xform)));

        SkeletonPose* empty = NewBlobElements<SkeletonPose>(allocator, 1);
        const dynamic_array<uint8_t> emptyBytes = WriteBlobRecord(*empty, &allocator, reader == BlobReader::kSwapped);
        ReadBlobRecord(emptyBytes, reader, *read, &allocator);
        EXPECT_EQ(0u, read->m_Count);
        EXPECT_TRUE(read->m_X.IsNull());
    }
}

TEST(SkeletonTransfer, RefusingAllocatorLeavesArraysEmpty)
{
    CountingBlobAllocator source;
    Skeleton* written = MakeSkeleton(source, {-1, 0}, 1);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*written, nullptr, false);
    CountingBlobAllocator refusing(0);
    Skeleton* read = NewBlobElements<Skeleton>(source, 1);
    ReadBlobRecord(bytes, BlobReader::kNative, *read, &refusing);
    EXPECT_EQ(0u, read->m_Count);
    EXPECT_EQ(0u, read->m_AxesCount);
    EXPECT_TRUE(ValidateSkeleton(*read));
}

TEST(SkeletonTransfer, ValidateRefusesUnwalkableSkeletons)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int32_t> parents;
        size_t storedIDs; // entries of "m_ID"; ~0 for none stored
        bool valid;
    };
    const Case cases[] = {
        {"consistent", {-1, 0, 1}, 3, true},
        {"two roots", {-1, 0, -1}, 3, true},
        {"three nodes, two identifiers", {-1, 0, 1}, 2, false},
        {"two nodes, three identifiers", {-1, 0}, 3, false},
        {"identifiers missing", {-1, 0, 1}, ~size_t(0), false},
        {"parent after its node", {-1, 2, 0}, 3, false},
        {"node its own parent", {-1, 1}, 2, false},
        {"root with a parent", {0, 0}, 2, false},
        {"parent below -1", {-1, -2}, 2, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StoredSkeletonParts parts;
        for (int32_t parent : test.parents)
            parts.nodes.push_back(Node{parent, -1});
        parts.storeIDs = test.storedIDs != ~size_t(0);
        if (parts.storeIDs)
            parts.ids.resize_initialized(test.storedIDs, 5);
        EXPECT_EQ(test.valid, ReadsAsValid(parts));
    }
}

TEST(SkeletonTransfer, ValidateRefusesAxesIndicesOutsideTheArray)
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0}, 2);
    EXPECT_TRUE(ValidateSkeleton(*skeleton));
    skeleton->m_Node[1].m_AxesId = 2;
    EXPECT_FALSE(ValidateSkeleton(*skeleton));
    skeleton->m_Node[1].m_AxesId = -2;
    EXPECT_FALSE(ValidateSkeleton(*skeleton));
    skeleton->m_Node[1].m_AxesId = -1;
    skeleton->m_AxesArray.Reset();
    EXPECT_FALSE(ValidateSkeleton(*skeleton));
}

TEST(SkeletonTransfer, WriterGivesANullSingleTargetItsDefaults)
{
    CountingBlobAllocator allocator;
    WithTarget* record = NewBlobElements<WithTarget>(allocator, 1);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*record, &allocator, false);
    ASSERT_EQ(2 * sizeof(int32_t), bytes.size());
    int32_t fields[2] = {};
    std::memcpy(fields, bytes.data(), sizeof(fields));
    EXPECT_EQ(-1, fields[0]);
    EXPECT_EQ(-1, fields[1]);
    ASSERT_FALSE(record->m_Node.IsNull());
    EXPECT_EQ(-1, record->m_Node->m_ParentId);

    // Without an allocator the defaults are still written.
    WithTarget* bare = NewBlobElements<WithTarget>(allocator, 1);
    EXPECT_EQ(bytes.size(), WriteBlobRecord(*bare, nullptr, false).size());
    EXPECT_TRUE(bare->m_Node.IsNull());
}

TEST(SkeletonTransfer, StaticArrayStoredAboveItsCapacityWritesNothingPastTheRecord)
{
    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        // Five stored slots for a capacity of three, then the field after them.
        StoredSlots stored;
        for (uint32_t value = 1; value <= 5; ++value)
            stored.slots.push_back(value);
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(stored, nullptr, reader == BlobReader::kSwapped);

        CountingBlobAllocator allocator;
        auto* guarded = static_cast<uint8_t*>(allocator.Allocate(sizeof(Slots) + 16, alignof(Slots)));
        std::memset(guarded, 0xAB, sizeof(Slots) + 16);
        Slots* slots = new (guarded) Slots();
        ReadBlobRecord(bytes, reader, *slots, &allocator);
        EXPECT_EQ(1u, slots->m_Slots[0]);
        EXPECT_EQ(3u, slots->m_Slots[2]);
        EXPECT_EQ(77u, slots->m_After);
        for (size_t offset = sizeof(Slots); offset < sizeof(Slots) + 16; ++offset)
            EXPECT_EQ(0xAB, guarded[offset]) << offset;

        // Written back, the array holds exactly its capacity.
        const dynamic_array<uint8_t> rewritten = WriteBlobRecord(*slots, nullptr, false);
        EXPECT_EQ(sizeof(int32_t) + 3 * sizeof(uint32_t) + sizeof(uint32_t), rewritten.size());
    }
}

TEST(SkeletonTransfer, ReferenceVisitingFindsNothingAndChangesNothing)
{
    struct CountingRemap : GenerateIDFunctor
    {
        int GenerateInstanceID(int instanceID, uint32_t) override
        {
            ++visits;
            return instanceID + 1;
        }
        int visits = 0;
    } remap;
    CountingBlobAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1}, 2);
    dynamic_array<uint8_t> before;
    {
        BlobBuilder builder(before);
        builder.Transfer(*skeleton, "Base");
    }
    ReferenceRemapTransfer transfer(0, true, &remap);
    transfer.Transfer(*skeleton, "Base");
    dynamic_array<uint8_t> after;
    BlobBuilder builder(after);
    builder.Transfer(*skeleton, "Base");
    EXPECT_EQ(0, remap.visits);
    EXPECT_EQ(3u, skeleton->m_Count);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size()));
}

TEST(SkeletonTransfer, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    // The fuzz program reads a skeleton and then a pose from the same bytes.
    CountingBlobAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 1}, 2);
    SkeletonPose* pose = NewBlobElements<SkeletonPose>(allocator, 1);
    pose->m_Count = 2;
    pose->m_X.Set(NewBlobElements<xform>(allocator, 2));
    for (bool swapped : {false, true}) {
        dynamic_array<uint8_t> bytes = WriteBlobRecord(*skeleton, &allocator, swapped);
        const dynamic_array<uint8_t> poseBytes = WriteBlobRecord(*pose, &allocator, swapped);
        bytes.insert(bytes.end(), poseBytes.begin(), poseBytes.end());
        WriteFuzzSeed(folder, swapped ? "skeleton-pose-big" : "skeleton-pose", bytes);
    }
}
