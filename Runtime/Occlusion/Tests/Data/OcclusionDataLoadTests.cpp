#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {
// Hands out blocks at a chosen distance past a 16-byte boundary and keeps count; it can be told to fail.
class CountingAllocator : public OcclusionAllocator
{
public:
    void* Allocate(size_t bytes) override
    {
        ++allocations;
        lastSize = bytes;
        if (fail)
            return nullptr;
        uint8_t* raw = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes + 16 + 15) & ~size_t(15)));
        uint8_t* block = raw + offset;
        m_Raw[block] = raw;
        return block;
    }
    void Free(void* block) override
    {
        ++frees;
        auto found = m_Raw.find(block);
        ASSERT_NE(found, m_Raw.end()) << "freed a block this allocator did not hand out";
        std::free(found->second);
        m_Raw.erase(found);
    }
    size_t offset = 0;
    bool fail = false;
    int allocations = 0, frees = 0;
    size_t lastSize = 0;

private:
    std::map<void*, uint8_t*> m_Raw;
};

// A stream that delivers at most three bytes a read and cannot say how much it holds.
class TrickleStream : public OcclusionStream
{
public:
    explicit TrickleStream(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    size_t Read(void* buffer, size_t bytes) override
    {
        const size_t count = std::min({bytes, size_t(3), m_Bytes.size() - m_Position});
        std::memcpy(buffer, m_Bytes.data() + m_Position, count);
        m_Position += count;
        return count;
    }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};

std::vector<uint8_t> Reversed(std::vector<uint8_t> bytes)
{
    ReverseOcclusionWords(bytes.data(), bytes.size() / 4);
    return bytes;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

std::vector<uint8_t> GridBlob(uint16_t version = 18, bool otherByteOrder = false)
{
    OcclusionBakeOptions options;
    options.version = version;
    options.otherByteOrder = otherByteOrder;
    return BakeForTest(MakeOcclusionBakeGrid({}), options);
}

TEST(OcclusionDataLoad, StatusTable)
{
    const std::vector<uint8_t> native = GridBlob();
    const uint32_t headerWord = (uint32_t(kOcclusionDataMagic) << 16) | kOcclusionDataVersion;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
        OcclusionDataStatus status;
        uint32_t size;
    };
    const Case cases[] = {
        {"memory order", native, true, kOcclusionDataValid, uint32_t(native.size())},
        {"other byte order", Reversed(native), true, kOcclusionDataValid, uint32_t(native.size())},
        {"version 17", GridBlob(17), true, kOcclusionDataTooOld, uint32_t(native.size())},
        {"version 19", GridBlob(19), true, kOcclusionDataTooNew, uint32_t(native.size())},
        {"version 19, other byte order", GridBlob(19, true), true, kOcclusionDataTooNew, uint32_t(native.size())},
        {"neither byte order", Words({0x1234D601, 0, 12}), false, kOcclusionDataNull, 0},
        {"size word 12", Words({headerWord, 0, 12}), true, kOcclusionDataValid, 12},
        {"placeholder", Words({kOcclusionPlaceholderWord, 7, 400}), true, kOcclusionDataBadMagic, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        OcclusionDataPtr data = LoadForTest(test.bytes);
        ASSERT_EQ(data != nullptr, test.loads);
        EXPECT_EQ(CheckOcclusionData(data.get()), test.status);
        EXPECT_EQ(GetOcclusionDataSize(data.get()), test.size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data.get()) % 16, 0u);
    }
    // The other byte order is converted word by word into the memory order's bytes.
    OcclusionDataPtr converted = LoadForTest(Reversed(native));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(std::memcmp(OcclusionBytes(converted.get()), native.data(), native.size()), 0);
}

TEST(OcclusionDataLoad, NullMisalignedAndUnconvertedBlocksHaveTheirStatus)
{
    EXPECT_EQ(CheckOcclusionData(nullptr), kOcclusionDataNull);
    const std::vector<uint8_t> native = GridBlob();
    alignas(16) static uint8_t storage[64];
    std::memcpy(storage + 4, native.data(), 16);
    EXPECT_EQ(CheckOcclusionData(reinterpret_cast<const OcclusionData*>(storage + 4)), kOcclusionDataMisaligned);
    // A block that was never converted reads as the other byte order.
    const std::vector<uint8_t> reversed = Reversed(native);
    std::memcpy(storage, reversed.data(), 16);
    EXPECT_EQ(CheckOcclusionData(reinterpret_cast<const OcclusionData*>(storage)), kOcclusionDataOtherByteOrder);
    EXPECT_EQ(CheckOcclusionHeaderWord(__builtin_bswap32(0xD6000012)), kOcclusionDataOtherByteOrder);
    EXPECT_EQ(CheckOcclusionHeaderWord(0xD6010012), kOcclusionDataBadMagic);
}

// Only whole words are reversed: the bytes past the last of them stay as they were read, whether the words are
// reversed where a memory stream holds them or from the pieces another stream reads.
TEST(OcclusionDataLoad, OtherByteOrderKeepsBytesPastTheLastWholeWord)
{
    const uint32_t headerWord = (uint32_t(kOcclusionDataMagic) << 16) | kOcclusionDataVersion;
    std::vector<uint8_t> bytes = Reversed(Words({headerWord, 0x11223344, 18, 0xA1B2C3D4}));
    bytes.insert(bytes.end(), {0xEE, 0xFF});
    for (bool trickle : {false, true}) {
        SCOPED_TRACE(trickle);
        OcclusionMemoryStream memory(bytes.data(), bytes.size());
        TrickleStream pieces(bytes);
        OcclusionDataPtr data(LoadOcclusionData(trickle ? static_cast<OcclusionStream&>(pieces) : memory, nullptr));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(GetOcclusionDataSize(data.get()), 18u);
        EXPECT_EQ(OcclusionHeaderWord(data.get(), 4), 0x11223344u);
        EXPECT_EQ(OcclusionHeaderWord(data.get(), 12), 0xA1B2C3D4u);
        EXPECT_EQ(OcclusionBytes(data.get())[16], 0xEE);
        EXPECT_EQ(OcclusionBytes(data.get())[17], 0xFF);
    }
}

TEST(OcclusionDataLoad, PlaceholderKeepsOnlyItsHeaderBytes)
{
    std::vector<uint8_t> bytes = Words({kOcclusionPlaceholderWord, 0, 0x7FFFFFFF, 1, 2, 3});
    OcclusionMemoryStream stream(bytes.data(), bytes.size());
    CountingAllocator allocator;
    OcclusionData* data = LoadOcclusionData(stream, &allocator);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(allocator.lastSize, kOcclusionLeadBytes + 20);
    EXPECT_EQ(stream.ReadLimit(), bytes.size() - kOcclusionLeadBytes);
    EXPECT_EQ(GetOcclusionDataSize(data), 0u);
    EXPECT_EQ(ValidateOcclusionData(data), "the header check answers 2");
    FreeOcclusionData(data, &allocator);
    EXPECT_EQ(allocator.frees, 1);
}

TEST(OcclusionDataLoad, RefusesSizeWordsItCannotHonourBeforeAllocating)
{
    const uint32_t headerWord = (uint32_t(kOcclusionDataMagic) << 16) | kOcclusionDataVersion;
    const std::vector<uint8_t> native = GridBlob();
    std::vector<uint8_t> oversized = native;
    const uint32_t claimed = uint32_t(native.size()) + 4;
    std::memcpy(oversized.data() + kHeaderSize, &claimed, 4);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool trickle;
    };
    const Case cases[] = {
        {"size 0", Words({headerWord, 0, 0}), false},
        {"size 11", Words({headerWord, 0, 11, 0}), false},
        {"size 8, other byte order", Reversed(Words({headerWord, 0, 8, 0})), false},
        {"more than the memory holds", oversized, false},
        {"more than a stream of unknown length may deliver", Words({headerWord, 0, (256u << 20) + 16}), true},
        {"shorter than 12 bytes", Words({headerWord, 0}), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CountingAllocator allocator;
        OcclusionMemoryStream memory(test.bytes.data(), test.bytes.size());
        TrickleStream trickle(test.bytes);
        OcclusionStream& stream = test.trickle ? static_cast<OcclusionStream&>(trickle) : memory;
        EXPECT_EQ(LoadOcclusionData(stream, &allocator), nullptr);
        EXPECT_EQ(allocator.allocations, 0);
    }
}

TEST(OcclusionDataLoad, ShortReadsAndFailedAllocationsLeaveNothing)
{
    std::vector<uint8_t> truncated = GridBlob();
    truncated.resize(truncated.size() - 1);
    CountingAllocator allocator;
    TrickleStream stream(truncated);
    EXPECT_EQ(LoadOcclusionData(stream, &allocator), nullptr);
    EXPECT_EQ(allocator.allocations, 1);
    EXPECT_EQ(allocator.frees, 1);

    CountingAllocator failing;
    failing.fail = true;
    const std::vector<uint8_t> native = GridBlob();
    OcclusionMemoryStream memory(native.data(), native.size());
    EXPECT_EQ(LoadOcclusionData(memory, &failing), nullptr);
    EXPECT_EQ(failing.allocations, 1);
}

TEST(OcclusionDataLoad, BlocksAreAlignedAndFreedWhateverTheAllocatorHandsOut)
{
    const std::vector<uint8_t> native = GridBlob();
    const std::vector<uint8_t> reversed = Reversed(native);
    for (size_t offset = 0; offset < 16; ++offset) {
        SCOPED_TRACE(offset);
        CountingAllocator allocator;
        allocator.offset = offset;
        TrickleStream stream(offset % 2 ? reversed : native);
        OcclusionData* data = LoadOcclusionData(stream, &allocator);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(allocator.lastSize, native.size() + 20);
        EXPECT_EQ(CheckOcclusionData(data), kOcclusionDataValid);
        EXPECT_EQ(std::memcmp(OcclusionBytes(data), native.data(), native.size()), 0);
        FreeOcclusionData(data, &allocator);
        FreeOcclusionData(nullptr, &allocator);
        EXPECT_EQ(allocator.frees, 1);
    }
}

TEST(OcclusionDataLoad, HeaderAccessorsAnswerTheBakedTables)
{
    OcclusionBakeInput input = MakeOcclusionBakeGrid({});
    input.userIdentifiers.resize(33, 5);
    input.userIdentifiers[2] = -7;
    for (size_t object = 0; object < input.objects.size(); ++object)
        input.objects[object].userIndex = int32_t(100 + object);
    OcclusionDataPtr data = LoadForTest(BakeForTest(input));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GetOcclusionObjectCount(data.get()), input.objects.size());
    EXPECT_EQ(GetOcclusionClusterCount(data.get()), input.clusters.size());
    EXPECT_EQ(GetOcclusionUserIdentifierCount(data.get()), 33u);
    EXPECT_EQ(GetOcclusionUserIdentifier(data.get(), 2), -7);
    EXPECT_EQ(GetOcclusionUserIdentifier(data.get(), 33), -1);
    EXPECT_EQ(GetOcclusionUserIdentifierBitSetBytes(data.get()), 8u);
    EXPECT_EQ(GetOcclusionUserIndex(data.get(), 3), 103);
    EXPECT_EQ(GetOcclusionUserIndex(data.get(), uint32_t(input.objects.size())), -1);

    for (OcclusionBakeUserIndices kind : {OcclusionBakeUserIndices::None, OcclusionBakeUserIndices::Absent}) {
        input.userIndices = kind;
        OcclusionDataPtr other = LoadForTest(BakeForTest(input));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(ValidateOcclusionData(other.get()), "");
        EXPECT_EQ(GetOcclusionUserIndex(other.get(), 3), -1);
    }
}
} // namespace
