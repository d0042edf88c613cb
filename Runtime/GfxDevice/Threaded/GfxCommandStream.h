#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandTable.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

// Writing and reading commands of the table in GfxCommandTable.h on a StreamRingBuffer. The stream is made and
// read inside the process only (the client writes it, the worker reads it), never from outside data.

static_assert(GfxCommandFormat::HeaderBytes(GfxCommandFormat::kRenderTargetSetupRecord) == sizeof(RenderTargetSetup),
              "render-target setups are copied whole");
static_assert(sizeof(ShaderChannelMap) == 36 && sizeof(VertexChannelsLayout) == 32, "records of the command table");

// Pieces of a piecewise block, and the word after each.
constexpr size_t kGfxBlockPieceBytes = 4096;
constexpr uint32_t kGfxBlockPieceMarker = StreamRingBuffer::kLargeBlockMarker;

constexpr size_t RoundUpToWord(size_t bytes)
{
    return (bytes + 3) & ~size_t(3);
}

// Fills a command's header in field order; each call stores one field at the next 4-aligned place.
class GfxCommandFields
{
public:
    GfxCommandFields(uint8_t* at, uint32_t bytes) : m_At(at), m_End(at + bytes) {}

    GfxCommandFields& Word(uint32_t value) { return Store(&value, 4); }
    GfxCommandFields& Int(int32_t value) { return Store(&value, 4); }
    // The flag in the low byte, the other three zero.
    GfxCommandFields& Byte(uint32_t value) { return Word(value & 0xFFu); }
    GfxCommandFields& Float(float value) { return Store(&value, 4); }
    GfxCommandFields& Matrix(const float* matrix) { return Store(matrix, 64); }
    GfxCommandFields& Pointer(const void* pointer)
    {
        uint64_t word = reinterpret_cast<uintptr_t>(pointer);
        return Store(&word, 8);
    }
    GfxCommandFields& PointerSized(intptr_t value)
    {
        int64_t word = value;
        return Store(&word, 8);
    }
    // A plain record copied as it is, padded to a whole word with zeros.
    GfxCommandFields& Record(const void* record, size_t bytes)
    {
        Store(record, bytes);
        // Most records are whole words: no call for nothing.
        if (const size_t padding = RoundUpToWord(bytes) - bytes) {
            std::memset(m_At, 0, padding);
            m_At += padding;
        }
        return *this;
    }
    // Every field written, none past the header.
    bool IsComplete() const { return m_At == m_End; }

private:
    GfxCommandFields& Store(const void* value, size_t bytes)
    {
        ORBEL_SLOW_ASSERT(m_At + bytes <= m_End);
        std::memcpy(m_At, value, bytes);
        m_At += bytes;
        return *this;
    }

    uint8_t* m_At;
    uint8_t* m_End;
};

// Writes the id and reserves the header of a command known at compile time.
template <uint32_t Id> GfxCommandFields BeginGfxCommand(StreamRingBuffer& stream)
{
    constexpr uint32_t bytes = kGfxCommandHeaderBytes<Id>;
    stream.WriteValue<uint32_t>(Id);
    if constexpr (bytes == 0)
        return GfxCommandFields(nullptr, 0);
    else
        return GfxCommandFields(static_cast<uint8_t*>(stream.ReserveWrite(bytes, 4)), bytes);
}

// The same for an id chosen at run time (display-list and test code).
GfxCommandFields BeginGfxCommand(StreamRingBuffer& stream, uint32_t id);

// Data blocks. One that is not sent by pointer goes inline when it takes at most half the stream or the stream
// is a recording (growable) one; otherwise it goes in pieces. The reader decides the same way, a replayed
// recording being read-only.
bool IsInlineGfxBlock(const StreamRingBuffer& stream, size_t count);
// By pointer: only the pointer (the caller keeps the bytes until the command was replayed). Inline: publish, the
// bytes padded to a word, publish. Piecewise: the stream's large-block format, 4096-byte pieces.
void WriteGfxBlock(StreamRingBuffer& stream, const void* data, size_t count, bool byPointer);
// Always piecewise, whatever the size (compute data and programs).
void WriteGfxPiecewiseBlock(StreamRingBuffer& stream, const void* data, size_t count);
// A counted byte run that always goes inline without publishing: the word n, then n bytes padded to a word.
inline void WriteGfxCountedBytes(StreamRingBuffer& stream, const void* data, uint32_t count)
{
    stream.WriteValue<uint32_t>(count);
    void* bytes = stream.ReserveWrite(count, 4);
    if (count) {
        std::memcpy(bytes, data, count);
        if (const size_t padding = RoundUpToWord(count) - count)
            std::memset(static_cast<uint8_t*>(bytes) + count, 0, padding);
    }
}
// A name: the word length + 1, then the bytes with their zero padded to a word (null is the empty name).
void WriteGfxName(StreamRingBuffer& stream, const char* name);

inline uint32_t ReadGfxWordAt(const uint8_t* header, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, header + offset, sizeof(value));
    return value;
}

inline void* ReadGfxPointerAt(const uint8_t* header, uint32_t offset)
{
    uint64_t word;
    std::memcpy(&word, header + offset, sizeof(word));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

// The reading side: what the worker and the tests' readers use. Blocks read in pieces land in a scratch array
// that the next block reuses; inline bytes are answered in place and stay valid until the next release.
class GfxCommandReader
{
public:
    explicit GfxCommandReader(StreamRingBuffer& stream) : m_Stream(stream) {}

    StreamRingBuffer& GetStream() { return m_Stream; }
    uint32_t ReadId();
    // The header of the row (null for a header of no bytes).
    const uint8_t* ReadHeader(const GfxCommandInfo& info);
    uint32_t ReadWord();
    const void* ReadBlock(size_t count, bool byPointer);
    const void* ReadPiecewiseBlock(size_t count);
    // The word n and the n bytes that follow it.
    const void* ReadCountedBytes(uint32_t& count);
    const char* ReadName(uint32_t& length);
    const void* ReadRecords(size_t bytes);

    // Bytes of the payload read since the last ReadId (items rounded to words, framing of pieces included).
    size_t GetPayloadBytes() const { return m_PayloadBytes; }

private:
    StreamRingBuffer& m_Stream;
    dynamic_array<uint8_t> m_Scratch{kMemDynamicArray};
    size_t m_PayloadBytes = 0;
};

// The largest header of the table.
constexpr uint32_t MaxGfxCommandHeaderBytes()
{
    size_t count = 0;
    const GfxCommandInfo* rows = GetGfxCommandRows(count);
    uint32_t most = 0;
    for (size_t row = 0; row < count; ++row)
        most = rows[row].headerBytes > most ? rows[row].headerBytes : most;
    return most;
}
constexpr uint32_t kGfxCommandMaxHeaderBytes = MaxGfxCommandHeaderBytes();

struct GfxDecodedCommand
{
    uint32_t id = 0;
    const GfxCommandInfo* info = nullptr;
    // A copy of the fixed fields: reading the tail gives the ring bytes back (before an inline block, after each
    // piece), and the writer may then overwrite them while the command is still being replayed.
    uint8_t header[kGfxCommandMaxHeaderBytes];
    // The pointer list of a list command (valid until the next release).
    const uint8_t* pointers = nullptr;
    // The variable parts, in the order the tail reads them: a data block (null when absent; in place until the
    // next release, or in the reader's scratch array when it came in pieces), a name, a sheet, records, a
    // stage's parameter buffer. The byte count of each (items for the compute lists).
    static constexpr int kMaxParts = 6;
    const void* parts[kMaxParts] = {};
    size_t partBytes[kMaxParts] = {};
    // The display word of a present to displays.
    uint32_t tailWord = 0;
    // The compute constant records, copied: the block after them gives their ring bytes back.
    uint8_t records[16 * (kGfxPointerFieldBytes + 12)] = {};
    size_t payloadBytes = 0;
};

// The fixed parts of the dynamic-chunk commands, which the client's dynamic geometry buffer writes and the
// worker reads itself: stride, vertex count, index count, topology and the chunk handle (its two pointers
// widened); then the channel map, the channel mask, the declaration entry, the handle and the range count.
constexpr uint32_t kGfxChunkHandleBytes = uint32_t(sizeof(DynamicGeometryChunkHandle));
constexpr uint32_t kGfxChunkSubmitBytes = 16 + kGfxChunkHandleBytes;
constexpr uint32_t kGfxChunkDrawMaskOffset = uint32_t(sizeof(ShaderChannelMap));
constexpr uint32_t kGfxChunkDrawDeclarationOffset = kGfxChunkDrawMaskOffset + 4;
constexpr uint32_t kGfxChunkDrawHandleOffset = kGfxChunkDrawDeclarationOffset + uint32_t(kGfxPointerFieldBytes);
constexpr uint32_t kGfxChunkDrawCountOffset = kGfxChunkDrawHandleOffset + kGfxChunkHandleBytes;
constexpr uint32_t kGfxChunkDrawBytes = kGfxChunkDrawCountOffset + 4;
static_assert(kGfxChunkHandleBytes % 4 == 0 && sizeof(DynamicGeometryChunkRange) == 20, "chunk records");

// Reads one command whole: the id, the header and every variable part. False for an id without a row and for a
// command the client never writes; the stream cannot be followed past either.
bool DecodeGfxCommand(GfxCommandReader& reader, GfxDecodedCommand& command);
// The same after the id was read (the worker reads it first, for the commands it reads itself).
bool DecodeGfxCommandPayload(GfxCommandReader& reader, uint32_t id, GfxDecodedCommand& command);
