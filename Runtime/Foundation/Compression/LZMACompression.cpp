#include "Runtime/Foundation/Compression/LZMACompression.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
// Every block of the codec library comes from the label "File". The dictionary size is read from the data,
// so a failed allocation must become a decode error rather than an out-of-memory report.
void* AllocateCodecMemory(void*, size_t count, size_t size)
{
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return nullptr;
    return AllocateWithOptions(count * size, 16, kMemFile, kMemoryOptionsReturnNullOnFailure, "", __LINE__);
}

void FreeCodecMemory(void*, void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, kMemFile);
}

const lzma_allocator kCodecAllocator = {AllocateCodecMemory, FreeCodecMemory, nullptr};

struct LZMADecoderState
{
    lzma_stream stream;
    bool initialised;
    bool finished; // the end marker was seen: later calls produce nothing
};

void ResetDecoderState(LZMADecoderState& state)
{
    state.stream = LZMA_STREAM_INIT;
    state.stream.allocator = &kCodecAllocator;
    state.initialised = false;
    state.finished = false;
}

// Starts a raw LZMA1 decoder from the 5 properties bytes, with a window no larger than the destination when one
// is known (the whole output then fits in the window, so it decodes the same). A window beyond the accepted
// maximum is refused with a report before the decoder allocates anything.
bool StartDecoder(lzma_stream& stream, const uint8_t* properties, bool destinationKnown, size_t destinationSize)
{
    const uint32_t stored = static_cast<uint32_t>(properties[1]) | static_cast<uint32_t>(properties[2]) << 8 |
                            static_cast<uint32_t>(properties[3]) << 16 | static_cast<uint32_t>(properties[4]) << 24;
    size_t window = stored;
    if (destinationKnown && destinationSize < window)
        window = std::max<size_t>(destinationSize, LZMA_DICT_SIZE_MIN);
    if (window > kMaxLZMADictionarySize) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "LZMA data refused: its dictionary of %u bytes is larger than the largest accepted (%u bytes)",
                      stored, kMaxLZMADictionarySize);
        ReportMessage(message, 0, "", __LINE__, kReportError);
        return false;
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &kCodecAllocator, properties, kLZMAPropertiesSize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->dict_size = static_cast<uint32_t>(std::min<size_t>(options->dict_size, window));
    const lzma_ret result = lzma_raw_decoder(&stream, filters);
    FreeCodecMemory(nullptr, filters[0].options);
    if (result != LZMA_OK)
        lzma_end(&stream); // whatever a failed start left behind
    return result == LZMA_OK;
}

enum class DecodeResult
{
    kProgress,  // output full or input used up; more may follow
    kStreamEnd, // the end marker was read
    kError,
};

// Decodes from next_in into next_out until the output is full, the input is used up or the stream ends.
DecodeResult DecodeAvailable(lzma_stream& stream)
{
    while (stream.avail_out > 0) {
        const size_t inBefore = stream.avail_in;
        const size_t outBefore = stream.avail_out;
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        if (result == LZMA_STREAM_END)
            return DecodeResult::kStreamEnd;
        if (result == LZMA_BUF_ERROR) // no progress possible: it needs more input
            return DecodeResult::kProgress;
        if (result != LZMA_OK)
            return DecodeResult::kError;
        if (stream.avail_in == 0 || (stream.avail_in == inBefore && stream.avail_out == outBefore))
            return DecodeResult::kProgress;
    }
    return DecodeResult::kProgress;
}

void SetBuffers(lzma_stream& stream, const uint8_t* source, size_t sourceSize, void* destination,
                size_t destinationSize)
{
    stream.next_in = source;
    stream.avail_in = sourceSize;
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = destinationSize;
}
} // namespace

bool LZMADecompressor::DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                                        size_t& destinationSize)
{
    if (source == nullptr || sourceSize < kLZMAPropertiesSize || (destination == nullptr && destinationSize != 0))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &kCodecAllocator;
    if (!StartDecoder(stream, bytes, true, destinationSize))
        return false;
    const size_t dataSize = sourceSize - kLZMAPropertiesSize;
    SetBuffers(stream, bytes + kLZMAPropertiesSize, dataSize, destination, destinationSize);
    const DecodeResult result = DecodeAvailable(stream);
    const size_t consumed = dataSize - stream.avail_in;
    const size_t produced = destinationSize - stream.avail_out;
    lzma_end(&stream);
    if (result == DecodeResult::kError)
        return false;
    sourceSize = consumed + kLZMAPropertiesSize;
    destinationSize = produced;
    return true;
}

bool LZMADecompressor::BeginStream(void** state)
{
    if (state == nullptr)
        return false;
    LZMADecoderState* decoder = static_cast<LZMADecoderState*>(*state);
    if (decoder == nullptr) {
        decoder = static_cast<LZMADecoderState*>(
            AllocateWithOptions(sizeof(LZMADecoderState), 16, kMemFile, kMemoryOptionsNone, "", __LINE__));
        if (decoder == nullptr)
            return false;
        *state = decoder;
    } else if (decoder->initialised) {
        lzma_end(&decoder->stream);
    }
    ResetDecoderState(*decoder);
    return true;
}

void LZMADecompressor::EndStream(void** state)
{
    if (state == nullptr || *state == nullptr)
        return;
    LZMADecoderState* decoder = static_cast<LZMADecoderState*>(*state);
    if (decoder->initialised)
        lzma_end(&decoder->stream);
    FreeWithLabel(decoder, kMemFile);
    *state = nullptr;
}

bool LZMADecompressor::DecompressStream(void** state, const void* source, size_t& sourceSize, void* destination,
                                        size_t& destinationSize, bool)
{
    // The finish flag needs no handling: the decoder hands out every byte as soon as its input arrives, and
    // a stream without an end marker simply stops when the caller has what it asked for.
    if (state == nullptr || *state == nullptr || (source == nullptr && sourceSize != 0) ||
        (destination == nullptr && destinationSize != 0))
        return false;
    LZMADecoderState& decoder = *static_cast<LZMADecoderState*>(*state);
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    size_t consumed = 0;
    if (!decoder.initialised) {
        if (bytes == nullptr || sourceSize < kLZMAPropertiesSize) {
            sourceSize = 0;
            destinationSize = 0;
            return false;
        }
        if (!StartDecoder(decoder.stream, bytes, false, 0))
            return false;
        decoder.initialised = true;
        consumed = kLZMAPropertiesSize;
    }
    if (decoder.finished) {
        sourceSize = consumed;
        destinationSize = 0;
        return true;
    }
    const size_t available = sourceSize - consumed;
    SetBuffers(decoder.stream, available != 0 ? bytes + consumed : nullptr, available, destination, destinationSize);
    const DecodeResult result = DecodeAvailable(decoder.stream);
    if (result == DecodeResult::kError)
        return false;
    decoder.finished = result == DecodeResult::kStreamEnd;
    sourceSize = consumed + (available - decoder.stream.avail_in);
    destinationSize -= decoder.stream.avail_out;
    return true;
}

size_t LZMACompressor::GetMaxCompressedSize(size_t sourceSize) const
{
    // Incompressible input grows by a small fraction in raw LZMA; the encoder still checks the real room.
    if (sourceSize > std::numeric_limits<size_t>::max() / 2)
        return 0;
    return kLZMAPropertiesSize + sourceSize + sourceSize / 3 + 128;
}

bool LZMACompressor::CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize)
{
    if (destination == nullptr || destinationSize < kLZMAPropertiesSize || (source == nullptr && sourceSize != 0))
        return false;
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, static_cast<uint32_t>(m_Preset)))
        return false;
    // A window larger than the input only costs encoder memory.
    options.dict_size = static_cast<uint32_t>(
        std::clamp<size_t>(sourceSize, LZMA_DICT_SIZE_MIN, std::max<size_t>(options.dict_size, LZMA_DICT_SIZE_MIN)));
    options.ext_flags = 0; // no end marker: the caller stores the size
    options.ext_size_low = 0;
    options.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t propertiesSize = 0;
    if (lzma_properties_size(&propertiesSize, &filters[0]) != LZMA_OK || propertiesSize != kLZMAPropertiesSize ||
        lzma_properties_encode(&filters[0], out) != LZMA_OK)
        return false;

    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &kCodecAllocator;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
        lzma_end(&stream);
        return false;
    }
    SetBuffers(stream, static_cast<const uint8_t*>(source), sourceSize, out + kLZMAPropertiesSize,
               destinationSize - kLZMAPropertiesSize);
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && stream.avail_out > 0)
        result = lzma_code(&stream, LZMA_FINISH);
    const size_t written = kLZMAPropertiesSize + (destinationSize - kLZMAPropertiesSize - stream.avail_out);
    lzma_end(&stream);
    if (result != LZMA_STREAM_END) // out of room or an encoder error
        return false;
    destinationSize = written;
    return true;
}
