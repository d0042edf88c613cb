// The command stream's format: the table's rows and header sizes, and how blocks and names lie in the ring.
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {
uint32_t WordAt(const StreamRingBuffer& stream, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(stream.GetBuffer()) + offset, sizeof(word));
    return word;
}

std::vector<uint8_t> Bytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    return bytes;
}

constexpr uint32_t kAfterBlock = 0xA5A5A5A5u;
} // namespace

TEST(GfxCommandTable, EveryIdOfTheRangeHasARowExceptTheUnusedOnes)
{
    const std::set<uint32_t> unused = {10002, 10010, 10071, 10092, 10107, 10108, 10109, 10110, 10111, 10112, 10118,
                                       10119, 10120, 10121, 10122, 10123, 10124, 10125, 10126, 10154, 10155};
    std::set<std::string> names;
    for (uint32_t id = kGfxCommandFirstId; id <= kGfxCommandLastId; ++id) {
        const GfxCommandInfo* info = FindGfxCommandInfo(id);
        EXPECT_EQ(info == nullptr, unused.count(id) != 0) << id;
        if (!info)
            continue;
        EXPECT_EQ(info->id, id);
        EXPECT_TRUE(names.insert(info->name).second) << info->name;
    }
    EXPECT_EQ(FindGfxCommandInfo(kGfxCommandFirstId - 1), nullptr);
    EXPECT_EQ(FindGfxCommandInfo(kGfxCommandLastId + 1), nullptr);
    size_t count = 0;
    GetGfxCommandRows(count);
    EXPECT_EQ(count, kGfxCommandLastId - kGfxCommandFirstId + 1 - unused.size());
}

// Header sizes: the words of the fixed records, with every pointer field 8 bytes wide.
TEST(GfxCommandTable, HeadersHoldTheFieldsWithPointersWidened)
{
    const struct
    {
        uint32_t id;
        uint32_t bytes;
    } cases[] = {
        {kGfxCmdInvalidateState, 0},
        {kGfxCmdClear, 28},
        {kGfxCmdSetWorldMatrix, 64},
        {kGfxCmdSetStencilState, 12},
        {kGfxCmdSetTextureParams, 36},
        {kGfxCmdCreateGpuProgram, 32},
        {kGfxCmdSetShadersThreadable, 96},
        {kGfxCmdBeginBatchedDraw, 64},
        {kGfxCmdAppendBatchedMesh, 96},
        {kGfxCmdSkinOnGpu, 52},
        {kGfxCmdSetRenderTargets, uint32_t(sizeof(RenderTargetSetup))},
        {kGfxCmdRegisterNativeTexture, 24},
        {kGfxCmdUploadTexture2D, 40},
        {kGfxCmdUploadTextureSubData2D, 36},
        {kGfxCmdUploadTextureCube, 32},
        {kGfxCmdUploadTexture3D, 32},
        {kGfxCmdUploadSparseTextureTile, 24},
        {kGfxCmdCaptureScreenshot, 32},
        {kGfxCmdReadbackImage, 40},
        {kGfxCmdUpdateBuffer, 28},
        {kGfxCmdEndBufferWrite, 16},
        {kGfxCmdGetVertexDeclaration, 40},
        {kGfxCmdDrawBufferRanges, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindGfxCommandInfo(c.id)->headerBytes, c.bytes) << FindGfxCommandInfo(c.id)->name;
    EXPECT_EQ(GfxCommandFieldOffset(kGfxCmdDrawBufferRanges, 4), 24u);
}

TEST(GfxCommandStream, AFiveByteInlineBlockTakesEightBytesAndTheNextFieldIsAligned)
{
    StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 64);
    const std::vector<uint8_t> data = Bytes(5);
    WriteGfxBlock(stream, data.data(), data.size(), false);
    stream.WriteValue<uint32_t>(kAfterBlock);
    stream.SubmitWrite();

    const auto* raw = static_cast<const uint8_t*>(stream.GetBuffer());
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 5), data);
    EXPECT_EQ(std::vector<uint8_t>(raw + 5, raw + 8), std::vector<uint8_t>(3, 0));
    EXPECT_EQ(WordAt(stream, 8), kAfterBlock);

    GfxCommandReader reader(stream);
    const auto* read = static_cast<const uint8_t*>(reader.ReadBlock(data.size(), false));
    EXPECT_EQ(read, raw);
    EXPECT_EQ(reader.ReadWord(), kAfterBlock);
    EXPECT_EQ(reader.GetPayloadBytes(), 12u);
}

// Inline up to half the ring, then pieces: the count word, 4096-byte pieces each followed by the word 1234.
TEST(GfxCommandStream, BlocksAreInlineUpToHalfTheRingThenPiecewise)
{
    const struct
    {
        size_t ringBytes;
        size_t count;
        std::vector<size_t> pieces; // empty: inline
    } cases[] = {
        {8192, 4096, {}},
        {8192, 4097, {4096, 1}},
        {16384, 10000, {4096, 4096, 1808}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, c.ringBytes);
        const std::vector<uint8_t> data = Bytes(c.count);
        WriteGfxBlock(stream, data.data(), data.size(), false);
        stream.WriteValue<uint32_t>(kAfterBlock);
        stream.SubmitWrite();

        const auto* raw = static_cast<const uint8_t*>(stream.GetBuffer());
        size_t at = 0;
        if (c.pieces.empty()) {
            EXPECT_EQ(std::memcmp(raw, data.data(), data.size()), 0);
            at = RoundUpToWord(c.count);
        } else {
            EXPECT_EQ(WordAt(stream, 0), c.count);
            at = 4;
            size_t copied = 0;
            for (size_t piece : c.pieces) {
                EXPECT_EQ(std::memcmp(raw + at, data.data() + copied, piece), 0);
                at += RoundUpToWord(piece);
                EXPECT_EQ(WordAt(stream, at), kGfxBlockPieceMarker);
                at += 4;
                copied += piece;
            }
        }
        EXPECT_EQ(WordAt(stream, at), kAfterBlock);

        GfxCommandReader reader(stream);
        const auto* read = static_cast<const uint8_t*>(reader.ReadBlock(data.size(), false));
        EXPECT_EQ(std::vector<uint8_t>(read, read + data.size()), data);
        EXPECT_EQ(reader.ReadWord(), kAfterBlock);
        EXPECT_EQ(reader.GetPayloadBytes(), at + 4);
    }
}

TEST(GfxCommandStream, ARecordingTakesLargeBlocksInline)
{
    StreamRingBuffer recording(StreamRingBuffer::kModeGrowable, 0);
    const std::vector<uint8_t> data = Bytes(20000);
    WriteGfxBlock(recording, data.data(), data.size(), false);
    EXPECT_EQ(recording.GetDataSize(), 20000u);
    EXPECT_EQ(std::memcmp(recording.GetBuffer(), data.data(), data.size()), 0);
}

TEST(GfxCommandStream, ABlockByPointerWritesOnlyThePointer)
{
    StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 64);
    const std::vector<uint8_t> data = Bytes(100);
    WriteGfxBlock(stream, data.data(), data.size(), true);
    stream.WriteValue<uint32_t>(kAfterBlock);
    stream.SubmitWrite();

    EXPECT_EQ(ReadGfxPointerAt(static_cast<const uint8_t*>(stream.GetBuffer()), 0), data.data());
    EXPECT_EQ(WordAt(stream, 8), kAfterBlock);
    GfxCommandReader reader(stream);
    EXPECT_EQ(reader.ReadBlock(data.size(), true), data.data());
    EXPECT_EQ(reader.ReadWord(), kAfterBlock);
}

TEST(GfxCommandStream, NamesCarryTheirLengthWithTheZeroAndArePadded)
{
    const struct
    {
        const char* name;
        uint32_t length;
        size_t bytes;
    } cases[] = {{"", 1, 4}, {nullptr, 1, 4}, {"abc", 4, 4}, {"abcd", 5, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 64);
        WriteGfxName(stream, c.name);
        stream.WriteValue<uint32_t>(kAfterBlock);
        stream.SubmitWrite();
        EXPECT_EQ(WordAt(stream, 0), c.length);
        const auto* raw = static_cast<const uint8_t*>(stream.GetBuffer());
        const std::string expected = c.name ? c.name : "";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 4)), expected);
        EXPECT_EQ(std::vector<uint8_t>(raw + 4 + expected.size(), raw + 4 + c.bytes),
                  std::vector<uint8_t>(c.bytes - expected.size(), 0));
        EXPECT_EQ(WordAt(stream, 4 + c.bytes), kAfterBlock);
    }
}

// A command the client never writes, or an id without a row, cannot be followed: the decoder says so.
TEST(GfxCommandStream, TheDecoderRefusesIdsItCannotFollow)
{
    for (uint32_t id : {10002u, 10105u, 0u}) {
        SCOPED_TRACE(id);
        StreamRingBuffer stream(StreamRingBuffer::kModeThreaded, 64);
        stream.WriteValue<uint32_t>(id);
        stream.SubmitWrite();
        GfxCommandReader reader(stream);
        GfxDecodedCommand command;
        EXPECT_FALSE(DecodeGfxCommand(reader, command));
        EXPECT_EQ(command.id, id);
    }
}
