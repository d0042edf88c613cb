#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace animation;

namespace {
int32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

dynamic_array<uint8_t> Build(Skeleton& skeleton)
{
    dynamic_array<uint8_t> bytes;
    BlobBuilder builder(bytes);
    builder.Transfer(skeleton, "Base");
    return bytes;
}

// A record with a single target, an inline array and a trailing byte, for the layout rules arrays do not show.
struct Holder
{
    static const char* GetTypeString() { return "Holder"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Root, "m_Root");
        transfer.Transfer(m_Slots, "m_Slots");
        transfer.Transfer(m_Flag, "m_Flag");
    }
    float m_Weight = 0.0f;
    OffsetPtr<xform> m_Root;
    StaticArray<uint32_t, 3> m_Slots;
    bool m_Flag = false;
};
} // namespace

TEST(BlobBuilder, LaysASkeletonOutDepthFirstWithZeroPadding)
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1}, 2);
    const dynamic_array<uint8_t> bytes = Build(*skeleton);

    ASSERT_EQ(256u, bytes.size());
    EXPECT_EQ(3, WordAt(bytes, 0));
    EXPECT_EQ(16, WordAt(bytes, 4)); // nodes at 20
    EXPECT_EQ(36, WordAt(bytes, 8)); // identifiers at 44
    EXPECT_EQ(2, WordAt(bytes, 12));
    EXPECT_EQ(48, WordAt(bytes, 16)); // axes at 64, 16-aligned
    const int32_t nodes[] = {-1, 0, 0, 1, 1, -1};
    for (size_t index = 0; index < 6; ++index)
        EXPECT_EQ(nodes[index], WordAt(bytes, 20 + 4 * index)) << index;
    for (size_t index = 0; index < 3; ++index)
        EXPECT_EQ(int32_t(100 + index), WordAt(bytes, 44 + 4 * index));
    for (size_t offset = 56; offset < 64; ++offset)
        EXPECT_EQ(0, bytes[offset]) << offset;
    // Each axes record's own padding is zero too.
    for (size_t offset = 64 + 88; offset < 64 + 96; ++offset)
        EXPECT_EQ(0, bytes[offset]) << offset;

    // The blob is self-contained: read in place and from a byte copy elsewhere it is the source.
    ExpectSameSkeleton(*skeleton, *reinterpret_cast<const Skeleton*>(bytes.data()));
    dynamic_array<uint8_t> moved(bytes.size() + 32, 0xCD);
    std::memcpy(moved.data() + 16, bytes.data(), bytes.size());
    ExpectSameSkeleton(*skeleton, *reinterpret_cast<const Skeleton*>(moved.data() + 16));
}

TEST(BlobBuilder, RecordsWithOnlyEmptyArraysBuildToTheirOwnSize)
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator, {}, 0);
    const dynamic_array<uint8_t> skeletonBytes = Build(*skeleton);
    ASSERT_EQ(sizeof(Skeleton), skeletonBytes.size());
    for (uint8_t byte : skeletonBytes)
        EXPECT_EQ(0, byte);

    SkeletonPose* pose = NewBlobElements<SkeletonPose>(allocator, 1);
    dynamic_array<uint8_t> poseBytes;
    BlobBuilder builder(poseBytes);
    builder.Transfer(*pose, "Base");
    ASSERT_EQ(sizeof(SkeletonPose), poseBytes.size());
    EXPECT_EQ(0, WordAt(poseBytes, 4));
}

TEST(BlobBuilder, PlacesSingleTargetsAndInlineArrays)
{
    CountingBlobAllocator allocator;
    Holder* holder = NewBlobElements<Holder>(allocator, 1);
    holder->m_Weight = 2.5f;
    holder->m_Root.Set(NewBlobElements<xform>(allocator, 1));
    holder->m_Root->t = math::float4(1, 2, 3, 4);
    holder->m_Slots[0] = 7;
    holder->m_Slots[2] = 9;
    holder->m_Flag = true;

    dynamic_array<uint8_t> bytes;
    BlobBuilder builder(bytes);
    builder.Transfer(*holder, "Base");
    // Holder is 24 bytes; its xform opens at the next multiple of 16.
    static_assert(sizeof(Holder) == 24, "float, offset, three words, bool and padding");
    ASSERT_EQ(32u + sizeof(xform), bytes.size());
    EXPECT_EQ(32 - 4, WordAt(bytes, 4));
    EXPECT_EQ(7, WordAt(bytes, 8));
    EXPECT_EQ(9, WordAt(bytes, 16));
    EXPECT_EQ(1, bytes[20]);
    for (size_t offset = 21; offset < 32; ++offset)
        EXPECT_EQ(0, bytes[offset]) << offset;
    const Holder* built = reinterpret_cast<const Holder*>(bytes.data());
    EXPECT_EQ(3.0f, built->m_Root->t.z());
    EXPECT_EQ(1.0f, built->m_Root->q.w());
    EXPECT_EQ(2.5f, built->m_Weight);
}

TEST(CopyBlob, CopiesASpreadTreeIntoOneBlockOrReturnsNull)
{
    CountingBlobAllocator source;
    Skeleton* skeleton = MakeSkeleton(source, {-1, 0, 0, 2}, 3);

    CountingBlobAllocator destination;
    size_t size = 0;
    Skeleton* copy = CopyBlob(*skeleton, destination, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1u, destination.LiveBlocks());
    EXPECT_EQ(Build(*skeleton).size(), size);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy) % 16);
    ExpectSameSkeleton(*skeleton, *copy);

    CountingBlobAllocator refusing(0);
    size = 99;
    EXPECT_EQ(nullptr, CopyBlob(*skeleton, refusing, size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(1u, refusing.requests);
}
