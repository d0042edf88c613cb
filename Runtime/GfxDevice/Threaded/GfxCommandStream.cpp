#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <algorithm>

namespace {
constexpr size_t kPieceAlignment = 4;
// The lists of the compute commands never hold more than this many entries.
constexpr uint32_t kMaxComputeListEntries = 16;

size_t PiecewiseBytes(size_t count)
{
    size_t bytes = 4;
    for (size_t offset = 0; offset < count; offset += kGfxBlockPieceBytes)
        bytes += RoundUpToWord(std::min(kGfxBlockPieceBytes, count - offset)) + 4;
    return bytes;
}
} // namespace

GfxCommandFields BeginGfxCommand(StreamRingBuffer& stream, uint32_t id)
{
    const GfxCommandInfo* info = FindGfxCommandInfo(id);
    const uint32_t bytes = info ? info->headerBytes : 0;
    stream.WriteValue<uint32_t>(id);
    return GfxCommandFields(bytes ? static_cast<uint8_t*>(stream.ReserveWrite(bytes, 4)) : nullptr, bytes);
}

bool IsInlineGfxBlock(const StreamRingBuffer& stream, size_t count)
{
    return stream.GetMode() != StreamRingBuffer::kModeThreaded || count <= stream.GetHalfSize();
}

void WriteGfxBlock(StreamRingBuffer& stream, const void* data, size_t count, bool byPointer)
{
    if (byPointer) {
        GfxCommandFields(static_cast<uint8_t*>(stream.ReserveWrite(kGfxPointerFieldBytes, 4)), kGfxPointerFieldBytes)
            .Pointer(data);
        stream.SubmitWrite();
        return;
    }
    if (!IsInlineGfxBlock(stream, count)) {
        WriteGfxPiecewiseBlock(stream, data, count);
        return;
    }
    // Published first, so that the reader can give back all it has read before this block needs the room.
    stream.SubmitWrite();
    void* bytes = stream.ReserveWrite(count, 4);
    if (count) {
        std::memcpy(bytes, data, count);
        std::memset(static_cast<uint8_t*>(bytes) + count, 0, RoundUpToWord(count) - count);
    }
    stream.SubmitWrite();
}

void WriteGfxPiecewiseBlock(StreamRingBuffer& stream, const void* data, size_t count)
{
    stream.WriteLarge(data, count, kPieceAlignment, kGfxBlockPieceBytes);
}

void WriteGfxName(StreamRingBuffer& stream, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(length + 1));
    auto* bytes = static_cast<uint8_t*>(stream.ReserveWrite(length + 1, 4));
    if (length)
        std::memcpy(bytes, name, length);
    std::memset(bytes + length, 0, RoundUpToWord(length + 1) - length);
}

uint32_t GfxCommandReader::ReadId()
{
    m_PayloadBytes = 0;
    return m_Stream.ReadValue<uint32_t>();
}

const uint8_t* GfxCommandReader::ReadHeader(const GfxCommandInfo& info)
{
    if (info.headerBytes == 0)
        return nullptr;
    m_PayloadBytes += info.headerBytes;
    return static_cast<const uint8_t*>(m_Stream.ReserveRead(info.headerBytes, 4));
}

uint32_t GfxCommandReader::ReadWord()
{
    m_PayloadBytes += 4;
    return m_Stream.ReadValue<uint32_t>();
}

const void* GfxCommandReader::ReadBlock(size_t count, bool byPointer)
{
    if (byPointer) {
        m_PayloadBytes += kGfxPointerFieldBytes;
        return ReadGfxPointerAt(static_cast<const uint8_t*>(m_Stream.ReserveRead(kGfxPointerFieldBytes, 4)), 0);
    }
    if (!IsInlineGfxBlock(m_Stream, count))
        return ReadPiecewiseBlock(count);
    // What was read so far goes back first: the writer may need that room for this block.
    m_Stream.ReleaseRead();
    m_PayloadBytes += RoundUpToWord(count);
    return m_Stream.ReserveRead(count, 4);
}

const void* GfxCommandReader::ReadPiecewiseBlock(size_t count)
{
    m_Scratch.resize_uninitialized(count);
    m_Stream.ReadLarge(m_Scratch.data(), count, kPieceAlignment, kGfxBlockPieceBytes);
    m_PayloadBytes += PiecewiseBytes(count);
    return m_Scratch.data();
}

const void* GfxCommandReader::ReadCountedBytes(uint32_t& count)
{
    count = ReadWord();
    return ReadRecords(count);
}

const char* GfxCommandReader::ReadName(uint32_t& length)
{
    length = ReadWord();
    return static_cast<const char*>(ReadRecords(length));
}

const void* GfxCommandReader::ReadRecords(size_t bytes)
{
    m_PayloadBytes += RoundUpToWord(bytes);
    return m_Stream.ReserveRead(bytes, 4);
}

namespace {
// Where the size of a command's data block sits, whether bit 0 of a flags field sends it by pointer, and what
// says that it is there at all.
struct BlockFields
{
    int countField;
    int flagsField = -1;   // -1: never by pointer
    int presentField = -1; // -1: always present
    bool presentWhenCountSet = false;
    uint32_t elementBytes = 1;
    bool piecewise = false;
};

bool FindBlockFields(uint32_t id, BlockFields& fields)
{
    switch (id) {
    case kGfxCmdUpdateSkinBonePoses:
        fields = {1, -1, -1, false, 64};
        return true;
    case kGfxCmdUploadTexture2D:
        fields = {2, 7};
        return true;
    case kGfxCmdUploadTextureSubData2D:
        fields = {1};
        return true;
    case kGfxCmdUploadTextureCube:
        fields = {1, 6};
        return true;
    case kGfxCmdUploadTexture3D:
        fields = {1, 7};
        return true;
    case kGfxCmdUploadSparseTextureTile:
        fields = {4, -1, -1, true};
        return true;
    case kGfxCmdUpdateBuffer:
        fields = {3, 4, 5};
        return true;
    case kGfxCmdEndBufferWrite:
        fields = {2};
        return true;
    case kGfxCmdSetComputeBufferData:
    case kGfxCmdCreateComputeProgram:
        fields = {1, -1, -1, false, 1, true};
        return true;
    default:
        return false;
    }
}

uint32_t WordField(const GfxDecodedCommand& command, int field)
{
    return ReadGfxWordAt(command.header, command.info->fieldOffsets[size_t(field)]);
}

bool ReadBlockTail(GfxCommandReader& reader, GfxDecodedCommand& command)
{
    BlockFields fields{};
    if (!FindBlockFields(command.id, fields))
        return false;
    const size_t count = size_t(WordField(command, fields.countField)) * fields.elementBytes;
    if (fields.presentField >= 0 && WordField(command, fields.presentField) == 0)
        return true;
    if (fields.presentWhenCountSet && count == 0)
        return true;
    command.partBytes[0] = count;
    if (fields.piecewise) {
        command.parts[0] = reader.ReadPiecewiseBlock(count);
        return true;
    }
    const bool byPointer = fields.flagsField >= 0 && (WordField(command, fields.flagsField) & 1u) != 0;
    command.parts[0] = reader.ReadBlock(count, byPointer);
    return true;
}

// Keeps one variable part of the command.
const void* Keep(GfxDecodedCommand& command, int part, const void* bytes, size_t count)
{
    command.parts[part] = bytes;
    command.partBytes[part] = count;
    return bytes;
}

bool ReadTail(GfxCommandReader& reader, GfxDecodedCommand& command)
{
    switch (command.info->tail) {
    case kGfxTailNone:
        return true;
    case kGfxTailTextureBindings: {
        const size_t bytes = size_t(WordField(command, 1)) * sizeof(GfxTextureBinding);
        Keep(command, 0, reader.ReadRecords(bytes), bytes);
        return true;
    }
    case kGfxTailPropertySheet:
        Keep(command, 0, reader.ReadRecords(WordField(command, 0)), WordField(command, 0));
        return true;
    case kGfxTailShaderParameters:
        for (int stage = 0; stage < kShaderStageCount; ++stage) {
            if (ReadGfxPointerAt(command.header, command.info->fieldOffsets[size_t(stage)])) {
                uint32_t count = 0;
                const void* bytes = reader.ReadCountedBytes(count);
                Keep(command, stage, bytes, count);
            }
        }
        return true;
    case kGfxTailName: {
        uint32_t length = 0;
        const char* name = reader.ReadName(length);
        Keep(command, 0, name, length);
        return true;
    }
    case kGfxTailBlock:
        return ReadBlockTail(reader, command);
    case kGfxTailStreamsAndRanges: {
        const size_t streamBytes = size_t(WordField(command, 1)) * (kGfxPointerFieldBytes + 4);
        Keep(command, 0, reader.ReadRecords(streamBytes), streamBytes);
        const size_t rangeBytes = size_t(WordField(command, 2)) * sizeof(DrawBufferRange);
        Keep(command, 1, reader.ReadRecords(rangeBytes), rangeBytes);
        return true;
    }
    case kGfxTailChannelMapIfSet:
        if (WordField(command, 1) != 0)
            Keep(command, 0, reader.ReadRecords(sizeof(ShaderChannelMap)), sizeof(ShaderChannelMap));
        return true;
    case kGfxTailDisplayIfSet:
        if ((WordField(command, 0) >> 8) & 0xFFu)
            command.tailWord = reader.ReadWord();
        return true;
    case kGfxTailPointerList:
        command.pointers = static_cast<const uint8_t*>(reader.ReadRecords(
            size_t(std::min(WordField(command, 0), kMaxComputeListEntries)) * kGfxPointerFieldBytes));
        return true;
    case kGfxTailComputeConstants: {
        const size_t count = std::min(WordField(command, 0), kMaxComputeListEntries);
        const size_t recordBytes = count * (kGfxPointerFieldBytes + 12);
        static_assert(sizeof(command.records) == kMaxComputeListEntries * (kGfxPointerFieldBytes + 12));
        std::memcpy(command.records, reader.ReadRecords(recordBytes), recordBytes);
        Keep(command, 0, command.records, count);
        const uint32_t dataBytes = reader.ReadWord();
        Keep(command, 1, reader.ReadPiecewiseBlock(dataBytes), dataBytes);
        return true;
    }
    case kGfxTailComputeResources: {
        const size_t itemBytes[4] = {8, 4, 8, 8};
        for (int list = 0; list < 4; ++list) {
            const uint32_t items = reader.ReadWord();
            Keep(command, list, reader.ReadRecords(size_t(items) * itemBytes[list]), items);
        }
        return true;
    }
    case kGfxTailNotIssued:
        return false;
    }
    return false;
}
} // namespace

bool DecodeGfxCommand(GfxCommandReader& reader, GfxDecodedCommand& command)
{
    return DecodeGfxCommandPayload(reader, reader.ReadId(), command);
}

bool DecodeGfxCommandPayload(GfxCommandReader& reader, uint32_t id, GfxDecodedCommand& command)
{
    command.pointers = nullptr;
    std::fill(std::begin(command.parts), std::end(command.parts), nullptr);
    std::fill(std::begin(command.partBytes), std::end(command.partBytes), size_t(0));
    command.tailWord = 0;
    command.payloadBytes = 0;
    command.id = id;
    command.info = FindGfxCommandInfo(command.id);
    if (!command.info || command.info->tail == kGfxTailNotIssued)
        return false;
    if (const uint8_t* header = reader.ReadHeader(*command.info))
        std::memcpy(command.header, header, command.info->headerBytes);
    const bool read = ReadTail(reader, command);
    command.payloadBytes = reader.GetPayloadBytes();
    return read;
}
