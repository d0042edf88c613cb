// Decoding beside a writer that keeps writing: what a decoded command holds must outlive the ring bytes it came
// from, which reading its tail gives back to the writer.
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

namespace {
constexpr uint32_t kFiller = 0xABABABABu;

struct DecodeCase
{
    const char* name;
    size_t ringBytes;
    uint32_t blockBytes; // at most half the ring: inline; more: piecewise
    size_t commandEnd;   // where the command ends in the ring
};

// The fixed fields of an UpdateBuffer with a block of the given size.
void WriteUpdateBuffer(StreamRingBuffer& ring, const std::vector<uint8_t>& block)
{
    BeginGfxCommand<kGfxCmdUpdateBuffer>(ring)
        .Pointer(reinterpret_cast<void*>(uintptr_t(0x1122334455667788ull)))
        .Int(3)
        .Int(1)
        .Word(uint32_t(block.size()))
        .Word(0)
        .Word(1);
    WriteGfxBlock(ring, block.data(), block.size(), false);
}
} // namespace

// Once the tail is read, the writer wraps and writes over the place of the header; the decoded header keeps its
// fields all the same.
TEST(GfxCommandDecodeThreads, TheHeaderOutlivesItsRingBytesOnceTheWriterWrapsOverThem)
{
    const DecodeCase cases[] = {{"inline block", 1024, 512, 4 + 28 + 512},
                                {"piecewise block", 16384, 10000, 4 + 28 + 4 + 2 * (4096 + 4) + 1808 + 4}};
    for (const DecodeCase& test : cases) {
        SCOPED_TRACE(test.name);
        StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, test.ringBytes);
        std::vector<uint8_t> block(test.blockBytes);
        std::iota(block.begin(), block.end(), uint8_t(7));
        std::promise<void> decoded;
        size_t fillers = 0;
        std::thread writer([&] {
            WriteUpdateBuffer(ring, block);
            // Commands of two words from the end of the command up to past its header in the next pass: the reader
            // has given all of that back, so none of them waits.
            decoded.get_future().wait();
            const size_t headerEnd = 4 + kGfxCommandHeaderBytes<kGfxCmdUpdateBuffer>;
            fillers = (test.ringBytes - test.commandEnd + headerEnd + 7) / 8;
            for (size_t index = 0; index < fillers; ++index)
                BeginGfxCommand<kGfxCmdSetMaxBufferedFrames>(ring).Word(kFiller);
            ring.SubmitWrite();
        });

        GfxCommandReader reader(ring);
        GfxDecodedCommand command;
        const bool read = DecodeGfxCommand(reader, command);
        decoded.set_value();
        writer.join();
        ASSERT_TRUE(read);
        ASSERT_EQ(command.id, kGfxCmdUpdateBuffer);
        EXPECT_EQ(ReadGfxPointerAt(command.header, 0), reinterpret_cast<void*>(uintptr_t(0x1122334455667788ull)));
        const uint32_t expected[] = {3, 1, test.blockBytes, 0, 1};
        for (int field = 1; field <= 5; ++field)
            EXPECT_EQ(ReadGfxWordAt(command.header, GfxCommandFieldOffset(kGfxCmdUpdateBuffer, field)),
                      expected[field - 1])
                << "field " << field;
        ring.ReleaseRead();

        // The stream still follows: every filler reads back.
        for (size_t index = 0; index < fillers; ++index) {
            ASSERT_TRUE(DecodeGfxCommand(reader, command)) << index;
            ASSERT_EQ(command.id, kGfxCmdSetMaxBufferedFrames) << index;
            ASSERT_EQ(ReadGfxWordAt(command.header, 0), kFiller) << index;
            ring.ReleaseRead();
        }
        EXPECT_FALSE(ring.HasDataToRead());
    }
}
