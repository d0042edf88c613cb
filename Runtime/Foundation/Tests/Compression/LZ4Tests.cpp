#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Tests/Compression/CompressionFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
// One LZ4 block out of the frame the command-line tool writes (single block, no checksums).
std::vector<uint8_t> BlockFromFrame(const std::vector<uint8_t>& frame)
{
    if (frame.size() < 11 || frame[0] != 0x04 || frame[1] != 0x22 || frame[2] != 0x4D || frame[3] != 0x18)
        return {};
    const uint8_t flags = frame[4];
    size_t offset = 7 + ((flags & 0x08) ? 8 : 0) + ((flags & 0x01) ? 4 : 0);
    if (offset + 4 > frame.size())
        return {};
    const uint32_t word = frame[offset] | (frame[offset + 1] << 8) | (frame[offset + 2] << 16) |
                          (static_cast<uint32_t>(frame[offset + 3]) << 24);
    offset += 4;
    if ((word & 0x80000000u) != 0 || offset + word > frame.size()) // stored uncompressed, or cut short
        return {};
    return std::vector<uint8_t>(frame.begin() + offset, frame.begin() + offset + word);
}

std::vector<uint8_t> CompressWithFactory(const std::vector<uint8_t>& input)
{
    CompressorPtr compressor(CreateCompressor(kCompressionLZ4, kMemFile));
    std::vector<uint8_t> output(compressor->GetMaxCompressedSize(input.size()));
    size_t size = output.size();
    EXPECT_TRUE(compressor->CompressMemory(input.data(), input.size(), output.data(), size));
    output.resize(size);
    return output;
}
} // namespace

TEST(CompressionFactories, OnlyTheServedTypesGiveCodecs)
{
    struct Case
    {
        uint32_t type;
        bool hasDecompressor;
        bool hasCompressor;
        CompressionType reportedType;
    };
    const Case cases[] = {
        {0, false, false, kCompressionNone}, {1, true, false, kCompressionLZMA},
        {2, true, true, kCompressionLZ4},    {3, true, false, kCompressionLZ4},
        {4, false, false, kCompressionNone}, {0xFFFFFFFFu, false, false, kCompressionNone},
    };
    for (const Case& c : cases) {
        DecompressorPtr decompressor(CreateDecompressor(static_cast<CompressionType>(c.type), kMemFile));
        CompressorPtr compressor(CreateCompressor(static_cast<CompressionType>(c.type), kMemFile));
        ASSERT_EQ(decompressor != nullptr, c.hasDecompressor) << "type " << c.type;
        ASSERT_EQ(compressor != nullptr, c.hasCompressor) << "type " << c.type;
        if (decompressor) {
            EXPECT_EQ(decompressor->GetCompressionType(), c.reportedType) << "type " << c.type;
            EXPECT_EQ(decompressor->GetMemoryLabel(), kMemFile);
        }
        if (compressor) {
            EXPECT_EQ(compressor->GetCompressionType(), c.reportedType) << "type " << c.type;
        }
    }
}

TEST(LZ4, MaxCompressedSizeFollowsTheLibraryBound)
{
    CompressorPtr compressor(CreateCompressor(kCompressionLZ4, kMemTempAlloc));
    EXPECT_EQ(compressor->GetMaxCompressedSize(0), 16u);
    EXPECT_EQ(compressor->GetMaxCompressedSize(1000), 1000u + 1000u / 255u + 16u);
    EXPECT_EQ(compressor->GetMaxCompressedSize(0x7E000000u), 0x7E000000u + 0x7E000000u / 255u + 16u);
    EXPECT_EQ(compressor->GetMaxCompressedSize(0x7E000001u), 0u);
}

TEST(LZ4, RoundTripThroughTheFactories)
{
    const std::vector<uint8_t> input = CompressibleText(100000);
    const std::vector<uint8_t> compressed = CompressWithFactory(input);
    ASSERT_LT(compressed.size(), input.size());

    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZ4HC, kMemFile));
    std::vector<uint8_t> output(input.size());
    size_t sourceSize = compressed.size();
    size_t destinationSize = output.size();
    ASSERT_TRUE(decompressor->DecompressMemory(compressed.data(), sourceSize, output.data(), destinationSize));
    EXPECT_EQ(destinationSize, input.size());
    EXPECT_EQ(output, input);
}

TEST(LZ4, DecodesBlocksOfTheCommandLineTool)
{
    const std::vector<uint8_t> input = CompressibleText(50000);
    const std::vector<uint8_t> block = BlockFromFrame(RunCompressionTool("lz4 -q -c -B4 --no-frame-crc", input));
    ASSERT_FALSE(block.empty()) << "lz4 tool output not usable";

    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZ4, kMemFile));
    std::vector<uint8_t> output(input.size() + 64); // more room than needed: the block decides the size
    size_t sourceSize = block.size();
    size_t destinationSize = output.size();
    ASSERT_TRUE(decompressor->DecompressMemory(block.data(), sourceSize, output.data(), destinationSize));
    ASSERT_EQ(destinationSize, input.size());
    output.resize(destinationSize);
    EXPECT_EQ(output, input);
}

// A block that decodes to more than the destination holds, or is damaged, fails without writing past it.
TEST(LZ4, BadBlocksFailInsideTheirBuffers)
{
    const std::vector<uint8_t> input = CompressibleText(4000);
    const std::vector<uint8_t> compressed = CompressWithFactory(input);
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZ4, kMemFile));

    struct Case
    {
        const char* name;
        size_t sourceSize;
        size_t capacity;
    };
    const Case cases[] = {
        {"destination one byte short", compressed.size(), input.size() - 1},
        {"destination empty", compressed.size(), 0},
        {"block cut short", compressed.size() / 2, input.size()},
        {"no source", 0, input.size()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> output(c.capacity + 256, kGuard);
        size_t sourceSize = c.sourceSize;
        size_t destinationSize = c.capacity;
        EXPECT_FALSE(decompressor->DecompressMemory(compressed.data(), sourceSize, output.data(), destinationSize))
            << c.name;
        EXPECT_EQ(destinationSize, c.capacity) << c.name;
        EXPECT_TRUE(std::all_of(output.begin() + static_cast<long>(c.capacity), output.end(),
                                [](uint8_t b) { return b == kGuard; }))
            << c.name << ": wrote past the destination";
    }
}

TEST(LZ4, SizesTheLibraryCannotTakeAreRefused)
{
    const std::vector<uint8_t> compressed = CompressWithFactory(CompressibleText(100));
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZ4, kMemFile));
    CompressorPtr compressor(CreateCompressor(kCompressionLZ4, kMemFile));
    std::vector<uint8_t> buffer(256);

    size_t hugeSource = 0x7FFFFFFF;
    size_t destinationSize = buffer.size();
    EXPECT_FALSE(decompressor->DecompressMemory(compressed.data(), hugeSource, buffer.data(), destinationSize));
    size_t sourceSize = compressed.size();
    size_t hugeDestination = size_t(1) << 32;
    EXPECT_FALSE(decompressor->DecompressMemory(compressed.data(), sourceSize, buffer.data(), hugeDestination));
    size_t compressedSize = buffer.size();
    EXPECT_FALSE(compressor->CompressMemory(compressed.data(), 0x7FFFFFFF, buffer.data(), compressedSize));
}

TEST(LZ4, DestinationTooSmallForTheCompressedBlockFails)
{
    const std::vector<uint8_t> input = CompressibleText(4000);
    CompressorPtr compressor(CreateCompressor(kCompressionLZ4, kMemFile));
    std::vector<uint8_t> output(64 + 64, kGuard);
    size_t size = 64;
    EXPECT_FALSE(compressor->CompressMemory(input.data(), input.size(), output.data(), size));
    EXPECT_TRUE(std::all_of(output.begin() + 64, output.end(), [](uint8_t b) { return b == kGuard; }));
}

TEST(LZ4, StreamsAreRefused)
{
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZ4, kMemFile));
    CompressorPtr compressor(CreateCompressor(kCompressionLZ4, kMemFile));
    void* state = nullptr;
    uint8_t buffer[16] = {};
    size_t sourceSize = sizeof(buffer);
    size_t destinationSize = sizeof(buffer);
    EXPECT_FALSE(decompressor->BeginStream(&state));
    EXPECT_FALSE(decompressor->DecompressStream(&state, buffer, sourceSize, buffer, destinationSize, true));
    decompressor->EndStream(&state);
    EXPECT_FALSE(compressor->BeginStream(&state, 5));
    EXPECT_FALSE(compressor->CompressStream(&state, buffer, sourceSize, buffer, destinationSize, true));
    compressor->EndStream(&state);
    EXPECT_EQ(state, nullptr);
}
