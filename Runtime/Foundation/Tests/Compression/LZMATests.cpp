#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Compression/LZMACompression.h"
#include "Runtime/Foundation/Memory/DualThreadHeap.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Tests/Compression/CompressionFixtures.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
// lc=3 lp=0 pb=2 with a 1 MiB dictionary, as the properties header writes it.
const std::vector<uint8_t> kToolProperties = {0x5D, 0x00, 0x00, 0x10, 0x00};

// Raw LZMA1 from the xz tool (which always ends the stream with an end marker), behind our header.
std::vector<uint8_t> CompressWithTool(const std::vector<uint8_t>& input)
{
    const std::vector<uint8_t> stream =
        RunCompressionTool("xz -q -c --format=raw --lzma1=preset=6,lc=3,lp=0,pb=2,dict=1MiB", input);
    if (stream.empty())
        return {};
    std::vector<uint8_t> data = kToolProperties;
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

// Our own encoder's output: same header, no end marker.
std::vector<uint8_t> CompressWithoutEndMarker(const std::vector<uint8_t>& input)
{
    std::unique_ptr<Compressor, CodecDeleter> compressor(new (kMemFile) LZMACompressor(kMemFile));
    std::vector<uint8_t> output(compressor->GetMaxCompressedSize(input.size()));
    size_t size = output.size();
    EXPECT_TRUE(compressor->CompressMemory(input.data(), input.size(), output.data(), size));
    output.resize(size);
    return output;
}

struct DecodeOutcome
{
    bool ok = false;
    size_t consumed = 0;
    std::vector<uint8_t> output;
};

DecodeOutcome DecodeAtOnce(const std::vector<uint8_t>& data, size_t capacity)
{
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZMA, kMemFile));
    DecodeOutcome outcome;
    outcome.output.assign(capacity + 64, kGuard);
    size_t sourceSize = data.size();
    size_t destinationSize = capacity;
    outcome.ok = decompressor->DecompressMemory(data.data(), sourceSize, outcome.output.data(), destinationSize);
    EXPECT_TRUE(std::all_of(outcome.output.begin() + static_cast<long>(capacity), outcome.output.end(), [](uint8_t b) {
        return b == kGuard;
    })) << "wrote past the destination";
    outcome.consumed = sourceSize;
    outcome.output.resize(outcome.ok ? destinationSize : 0);
    return outcome;
}

// Feeds the data in pieces cycling through the given sizes, with output room of outputPiece per call;
// what a call does not consume is offered again in the next call, like a reader with a small buffer.
std::vector<uint8_t> DecodeInPieces(const std::vector<uint8_t>& data, size_t expectedSize, size_t firstInputPiece,
                                    size_t maxInputPiece, size_t outputPiece)
{
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZMA, kMemFile));
    void* state = nullptr;
    EXPECT_TRUE(decompressor->BeginStream(&state));
    std::vector<uint8_t> output(expectedSize + 64, kGuard);
    size_t in = 0;
    size_t out = 0;
    size_t piece = firstInputPiece;
    for (int calls = 0; calls < 1000000 && out < expectedSize; ++calls) {
        size_t sourceSize = std::min({piece, data.size() - in});
        size_t destinationSize = std::min(outputPiece, expectedSize - out);
        const bool ok = decompressor->DecompressStream(&state, data.data() + in, sourceSize, output.data() + out,
                                                       destinationSize, in + sourceSize == data.size());
        EXPECT_TRUE(ok) << "at input " << in << " output " << out;
        if (!ok)
            break;
        in += sourceSize;
        out += destinationSize;
        piece = piece % maxInputPiece + 1;
        if (in == data.size() && sourceSize == 0 && destinationSize == 0)
            break; // no progress possible any more
    }
    decompressor->EndStream(&state);
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(std::all_of(output.begin() + static_cast<long>(expectedSize), output.end(),
                            [](uint8_t b) { return b == kGuard; }));
    output.resize(out);
    return output;
}
} // namespace

TEST(LZMA, DecodesTheToolsStreamsAndOurOwnAtOnce)
{
    const std::vector<uint8_t> input = CompressibleText(60000);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {{"xz tool, end marker", CompressWithTool(input)},
                          {"own encoder, no end marker", CompressWithoutEndMarker(input)}};
    for (const Case& c : cases) {
        ASSERT_GT(c.data.size(), kLZMAPropertiesSize) << c.name;
        const DecodeOutcome outcome = DecodeAtOnce(c.data, input.size());
        ASSERT_TRUE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.output, input) << c.name;
        EXPECT_LE(outcome.consumed, c.data.size()) << c.name;
        EXPECT_GT(outcome.consumed, c.data.size() - 8) << c.name;
    }
}

TEST(LZMA, StreamFedInSmallPiecesMatchesTheOneShotCall)
{
    const std::vector<uint8_t> input = CompressibleText(20000);
    for (const std::vector<uint8_t>& data : {CompressWithTool(input), CompressWithoutEndMarker(input)}) {
        ASSERT_GT(data.size(), kLZMAPropertiesSize);
        const DecodeOutcome atOnce = DecodeAtOnce(data, input.size());
        ASSERT_TRUE(atOnce.ok);
        // Header with the first bytes of data, then 1- to 7-byte pieces into ample output room.
        EXPECT_EQ(DecodeInPieces(data, input.size(), 6, 7, input.size()), atOnce.output);
        // Whole input with output room of 1 to a few bytes per call.
        EXPECT_EQ(DecodeInPieces(data, input.size(), data.size(), data.size(), 3), atOnce.output);
        // Header alone first, then 7-byte pieces into 1000-byte output room.
        EXPECT_EQ(DecodeInPieces(data, input.size(), 5, 7, 1000), atOnce.output);
    }
}

TEST(LZMA, StreamNeedsTheWholeHeaderFirst)
{
    const std::vector<uint8_t> input = CompressibleText(1000);
    const std::vector<uint8_t> data = CompressWithoutEndMarker(input);
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZMA, kMemFile));
    void* state = nullptr;
    std::vector<uint8_t> output(input.size());

    size_t sourceSize = 3;
    size_t destinationSize = output.size();
    EXPECT_FALSE(decompressor->DecompressStream(&state, data.data(), sourceSize, output.data(), destinationSize,
                                                false)); // no stream begun
    ASSERT_TRUE(decompressor->BeginStream(&state));
    EXPECT_FALSE(
        decompressor->DecompressStream(&state, data.data(), sourceSize, output.data(), destinationSize, false));
    EXPECT_EQ(sourceSize, 0u);
    EXPECT_EQ(destinationSize, 0u);

    // Nothing was taken: the same stream still decodes from its start.
    sourceSize = data.size();
    destinationSize = output.size();
    ASSERT_TRUE(decompressor->DecompressStream(&state, data.data(), sourceSize, output.data(), destinationSize, true));
    EXPECT_EQ(destinationSize, input.size());
    EXPECT_EQ(output, input);
    decompressor->EndStream(&state);
    EXPECT_EQ(state, nullptr);
}

TEST(LZMA, BeginStreamAgainRestartsADecoderInUse)
{
    const std::vector<uint8_t> input = CompressibleText(5000);
    const std::vector<uint8_t> data = CompressWithTool(input);
    ASSERT_FALSE(data.empty());
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZMA, kMemFile));
    void* state = nullptr;
    std::vector<uint8_t> output(input.size());

    ASSERT_TRUE(decompressor->BeginStream(&state));
    size_t sourceSize = data.size() / 2;
    size_t destinationSize = 100;
    ASSERT_TRUE(decompressor->DecompressStream(&state, data.data(), sourceSize, output.data(), destinationSize, false));
    void* firstState = state;
    ASSERT_TRUE(decompressor->BeginStream(&state));
    EXPECT_EQ(state, firstState);
    sourceSize = data.size();
    destinationSize = output.size();
    ASSERT_TRUE(decompressor->DecompressStream(&state, data.data(), sourceSize, output.data(), destinationSize, true));
    EXPECT_EQ(output, input);
    EXPECT_EQ(sourceSize, data.size());

    // After the end marker, further calls produce nothing.
    size_t moreSource = 0;
    size_t moreDestination = 10;
    EXPECT_TRUE(decompressor->DecompressStream(&state, nullptr, moreSource, output.data(), moreDestination, true));
    EXPECT_EQ(moreDestination, 0u);
    decompressor->EndStream(&state);
}

// The uncompressed size is the caller's: a smaller destination gets exactly its capacity, never more.
TEST(LZMA, SmallerDestinationIsFilledAndNotOverrun)
{
    const std::vector<uint8_t> input = CompressibleText(30000);
    for (const std::vector<uint8_t>& data : {CompressWithTool(input), CompressWithoutEndMarker(input)}) {
        const DecodeOutcome outcome = DecodeAtOnce(data, 1000);
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.output, std::vector<uint8_t>(input.begin(), input.begin() + 1000));
    }
}

TEST(LZMA, DamagedDataFails)
{
    const std::vector<uint8_t> input = CompressibleText(30000);
    const std::vector<uint8_t> good = CompressWithTool(input);
    ASSERT_FALSE(good.empty());

    std::vector<uint8_t> badProperties = good;
    badProperties[0] = 0xFF; // lc/lp/pb out of range
    std::vector<uint8_t> badFirstByte = good;
    badFirstByte[kLZMAPropertiesSize] = 0xFF; // a stream's first byte is always 0
    std::vector<uint8_t> garbage = good;
    for (size_t i = kLZMAPropertiesSize + 40; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 4);

    for (const std::vector<uint8_t>& data : {badProperties, badFirstByte, headerOnly})
        EXPECT_FALSE(DecodeAtOnce(data, input.size()).ok);
    // Garbage after a valid start either fails or stops short; it never yields the original.
    const DecodeOutcome outcome = DecodeAtOnce(garbage, input.size());
    EXPECT_TRUE(!outcome.ok || outcome.output != input);

    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZMA, kMemFile));
    void* state = nullptr;
    ASSERT_TRUE(decompressor->BeginStream(&state));
    std::vector<uint8_t> output(100);
    size_t sourceSize = badProperties.size();
    size_t destinationSize = output.size();
    EXPECT_FALSE(
        decompressor->DecompressStream(&state, badProperties.data(), sourceSize, output.data(), destinationSize, true));
    decompressor->EndStream(&state);
}

// The dictionary size comes from the data: an absurd one must fail or decode, never abort.
TEST(LZMA, HugeDictionaryInTheHeaderIsHandled)
{
    const std::vector<uint8_t> input = CompressibleText(2000);
    std::vector<uint8_t> data = CompressWithTool(input);
    ASSERT_FALSE(data.empty());
    std::fill(data.begin() + 1, data.begin() + 5, 0xFF);
    const DecodeOutcome outcome = DecodeAtOnce(data, input.size());
    ASSERT_TRUE(outcome.ok); // the one-shot window never needs to exceed the destination
    EXPECT_EQ(outcome.output, input);
}

// The two inputs that once asked for a 4 GiB window: a stream's header, and the memory form with no room.
TEST(LZMA, DictionaryBeyondTheMaximumIsNeverAllocated)
{
    const std::vector<uint8_t> data = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
    // The large blocks of this thread's requests land in the label's main-thread heap.
    Allocator* fileHeap = GetMemorySystem()->GetAllocator(kMemFile);
    if (auto* dual = dynamic_cast<DualThreadHeap*>(fileHeap))
        fileHeap = dual->GetMainThreadHeap();
    const size_t peakBefore = fileHeap->GetPeakAllocatedMemorySize();
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLZMA, kMemFile));
    {
        ReportCapture capture;
        void* state = nullptr;
        ASSERT_TRUE(decompressor->BeginStream(&state));
        uint8_t output[16];
        size_t sourceSize = data.size();
        size_t destinationSize = sizeof(output);
        EXPECT_FALSE(decompressor->DecompressStream(&state, data.data(), sourceSize, output, destinationSize, true));
        decompressor->EndStream(&state);
        EXPECT_TRUE(capture.Contains("LZMA data refused: its dictionary of 4294967295 bytes is larger than the "
                                     "largest accepted (134217728 bytes)"))
            << capture.Finish();
    }
    size_t sourceSize = data.size();
    size_t destinationSize = 0;
    uint8_t none = 0;
    EXPECT_TRUE(decompressor->DecompressMemory(data.data(), sourceSize, &none, destinationSize));
    EXPECT_EQ(destinationSize, 0u);
    EXPECT_LT(fileHeap->GetPeakAllocatedMemorySize() - peakBefore, size_t(1) << 20);
}

TEST(LZMA, OwnEncoderRefusesTooSmallDestination)
{
    const std::vector<uint8_t> input = CompressibleText(20000);
    LZMACompressor* compressor = new (kMemFile) LZMACompressor(kMemFile);
    std::vector<uint8_t> output(200, kGuard);
    size_t size = 100;
    EXPECT_FALSE(compressor->CompressMemory(input.data(), input.size(), output.data(), size));
    EXPECT_TRUE(std::all_of(output.begin() + 100, output.end(), [](uint8_t b) { return b == kGuard; }));
    size = 4;
    EXPECT_FALSE(compressor->CompressMemory(input.data(), input.size(), output.data(), size));
    delete compressor;
}
