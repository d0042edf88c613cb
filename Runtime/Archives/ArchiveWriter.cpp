#include "Runtime/Archives/ArchiveWriter.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr uint32_t kStreamOutputSize = 0x20000;
} // namespace

ArchiveWriter::ArchiveWriter() : m_BlockBuffer(kMemFile), m_OutputBuffer(kMemFile)
{
}

ArchiveWriter::~ArchiveWriter()
{
    ReleaseCompressor();
    m_Output.Close();
}

void ArchiveWriter::ReleaseCompressor()
{
    if (m_Compressor) {
        m_Compressor->EndStream(&m_StreamState);
        delete m_Compressor;
    }
    m_Compressor = nullptr;
    m_StreamState = nullptr;
}

bool ArchiveWriter::Fail(const char* format)
{
    ReportMessage(FormatString(format, m_Path.c_str()).c_str(), 0, "", __LINE__, kReportError);
    return false;
}

bool ArchiveWriter::Open(const char* path, uint32_t extraHeaderFlags)
{
    m_Path = path;
    m_NodeIndex.clear();
    m_Blocks.clear();
    m_Nodes.clear();
    std::memset(m_Hash, 0, sizeof(m_Hash));
    m_UncompressedTotal = 0;
    m_CompressedTotal = 0;
    m_DataPosition = 0;
    m_CRC = CRC32Begin();
    m_InBlock = false;
    m_Header = ArchiveHeader();
    m_Header.flags = kArchiveBlockInfoAtEnd | (extraHeaderFlags & kArchiveWebCompatibleHeader);
    if (!m_Output.Open(path, kFileOpenWrite))
        return Fail("Unable to open archive file for writing: '%s'");
    if (!m_Output.SetLength(ArchiveHeaderSize(m_Header)) || !m_Output.Seek(0, kFileSeekEnd))
        return Fail("Unable to reserve header in the archive file: '%s'");
    return true;
}

bool ArchiveWriter::BeginBlock(bool streamed, uint32_t kind, int level, uint32_t blockSize)
{
    if (m_InBlock && !EndBlock(true))
        return false;
    if (m_Compressor && (m_Compressor->GetCompressionType() != kind || streamed)) {
        m_Compressor->EndStream(&m_StreamState);
        if (m_Compressor->GetCompressionType() != kind)
            ReleaseCompressor();
    }
    m_BlockSize = blockSize;
    m_Level = level;
    if (!m_Compressor && kind != kCompressionNone) {
        m_Compressor = CreateCompressor(static_cast<CompressionType>(kind), kMemFile);
        if (!m_Compressor)
            return false;
    }
    if (streamed && m_Compressor && !m_Compressor->BeginStream(&m_StreamState, level))
        return false;
    m_Kind = kind;
    m_Streamed = streamed;
    m_Current = ArchiveBlock();
    m_Current.flags = static_cast<uint16_t>((kind & kArchiveCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_InBlock = true;
    return true;
}

bool ArchiveWriter::AddData(const void* data, uint32_t size)
{
    if (!m_InBlock)
        return Fail("BeginBlock must be called before adding any data to the archive '%s'!");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_Streamed) {
        if (m_BlockBuffer.size() != 0)
            return Fail("Compression buffer must not be used for the streamed block!");
        return WriteStreamed(bytes, size);
    }
    uint32_t taken = 0;
    while (taken < size) {
        const uint32_t pending = static_cast<uint32_t>(m_BlockBuffer.size());
        const uint32_t piece = std::min(size - taken, m_BlockSize - pending);
        if (pending == 0 && piece == m_BlockSize) {
            // A whole block from the caller's memory is compressed without a copy.
            m_BlockBuffer.assign_external(const_cast<uint8_t*>(bytes + taken),
                                          const_cast<uint8_t*>(bytes + taken + piece));
        } else {
            m_BlockBuffer.resize_uninitialized(pending + piece);
            std::memcpy(m_BlockBuffer.data() + pending, bytes + taken, piece);
        }
        taken += piece;
        const bool full = m_BlockBuffer.size() == m_BlockSize;
        const bool ok = !full || CloseRegularBlock();
        if (!m_BlockBuffer.owns_data())
            m_BlockBuffer = dynamic_array<uint8_t>(kMemFile);
        if (!ok)
            return false;
    }
    return true;
}

bool ArchiveWriter::WriteStreamed(const uint8_t* data, uint32_t size)
{
    while (size > 0) {
        // Past the largest stored size the block is closed and the next one begun.
        if (m_Current.uncompressedSize == kMaxBlockSize) {
            AppendCurrentBlock();
        }
        const uint32_t piece =
            std::min<uint32_t>(size, static_cast<uint32_t>(kMaxBlockSize - m_Current.uncompressedSize));
        m_CRC = CRC32Update(m_CRC, data, piece);
        uint64_t written = 0;
        if (m_Compressor) {
            // No engine compressor streams (BeginBlock refuses), but a stream would be written in 128 KB pieces.
            m_OutputBuffer.resize_uninitialized(kStreamOutputSize);
            size_t sourceSize = piece;
            size_t outputSize = kStreamOutputSize;
            if (!m_Compressor->CompressStream(&m_StreamState, data, sourceSize, m_OutputBuffer.data(), outputSize,
                                              false))
                return Fail("Failed to compress stream when creating archive '%s'!");
            if (!m_Output.WriteAll(outputSize, m_OutputBuffer.data()))
                return Fail("Failed to write compressed stream to the archive '%s'!");
            written = outputSize;
        } else {
            if (!m_Output.WriteAll(piece, data))
                return Fail("Failed to write compressed stream to the archive '%s'!");
            written = piece;
        }
        m_UncompressedTotal += piece;
        m_CompressedTotal += written;
        m_Current.uncompressedSize += piece;
        m_Current.compressedSize += static_cast<uint32_t>(written);
        data += piece;
        size -= piece;
    }
    return true;
}

void ArchiveWriter::AppendCurrentBlock()
{
    m_Blocks.push_back(m_Current);
    const uint16_t flags = m_Current.flags;
    m_Current = ArchiveBlock();
    m_Current.flags = flags;
}

bool ArchiveWriter::CloseRegularBlock()
{
    const uint32_t pending = static_cast<uint32_t>(m_BlockBuffer.size());
    if (pending == 0)
        return true;
    m_CRC = CRC32Update(m_CRC, m_BlockBuffer.data(), pending);
    const void* out = m_BlockBuffer.data();
    size_t written = pending;
    uint16_t kind = static_cast<uint16_t>(m_Kind & kArchiveCompressionMask);
    if (m_Compressor) {
        m_OutputBuffer.resize_uninitialized(pending);
        size_t compressed = pending;
        if (m_Compressor->CompressMemory(m_BlockBuffer.data(), pending, m_OutputBuffer.data(), compressed) &&
            compressed < pending) {
            out = m_OutputBuffer.data();
            written = compressed;
        } else {
            kind = kCompressionNone; // data the codec cannot shrink is stored
        }
    }
    if (!m_Output.WriteAll(written, out))
        return Fail("Failed to write compressed chunk to the archive '%s'!");
    m_UncompressedTotal += pending;
    m_CompressedTotal += written;
    m_Current.uncompressedSize = pending;
    m_Current.compressedSize = static_cast<uint32_t>(written);
    const uint16_t flags = m_Current.flags;
    m_Current.flags = static_cast<uint16_t>((flags & ~kArchiveCompressionMask) | kind);
    m_Blocks.push_back(m_Current);
    m_Current = ArchiveBlock();
    m_Current.flags = flags;
    m_BlockBuffer.clear();
    return true;
}

bool ArchiveWriter::EndBlock(bool final)
{
    if (!m_InBlock)
        return Fail("BeginBlock must be called before adding any data to the archive '%s'!");
    if (!m_Streamed)
        return CloseRegularBlock();
    if (m_Compressor) {
        m_OutputBuffer.resize_uninitialized(kStreamOutputSize);
        size_t sourceSize = 0;
        size_t outputSize = kStreamOutputSize;
        if (!m_Compressor->CompressStream(&m_StreamState, nullptr, sourceSize, m_OutputBuffer.data(), outputSize, true))
            return Fail("Failed to compress stream when creating archive '%s'!");
        if (!m_Output.WriteAll(outputSize, m_OutputBuffer.data()))
            return Fail("Failed to write compressed stream to the archive '%s'!");
        m_CompressedTotal += outputSize;
        m_Current.compressedSize += static_cast<uint32_t>(outputSize);
    }
    if (final && m_Current.uncompressedSize != 0)
        AppendCurrentBlock();
    return true;
}

bool ArchiveWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    if (!m_NodeIndex.emplace(path, m_Nodes.size()).second) {
        ReportMessage(FormatString("Node '%s' already exists in the archive", path).c_str(), 0, "", __LINE__,
                      kReportError);
        return false;
    }
    const uint64_t end = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    for (const ArchiveNode& node : m_Nodes) {
        if (node.offset < end && offset < node.offset + node.size) {
            ReportMessage(
                FormatString("Node '%s' overlaps with existing node '%s' in the archive", path, node.path.c_str())
                    .c_str(),
                0, "", __LINE__, kReportError);
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_Nodes.push_back(node);
    return true;
}

bool ArchiveWriter::WriteBlockInfo()
{
    std::vector<uint8_t> record;
    record.reserve(static_cast<size_t>(ArchiveBlockInfoRecordSize(m_Blocks, m_Nodes)));
    WriteArchiveBlockInfo(m_Hash, m_Blocks, m_Nodes, record);
    // The high-compression codec the record would use is not in the engine: the record is stored.
    if (!m_Output.WriteAll(record.size(), record.data()))
        return false;
    m_Header.flags = (m_Header.flags & ~kArchiveCompressionMask) | kArchiveDirectoryInBlockInfo;
    m_Header.compressedBlockInfoSize = static_cast<uint32_t>(record.size());
    m_Header.uncompressedBlockInfoSize = static_cast<uint32_t>(record.size());
    m_Header.totalSize = ArchiveHeaderSize(m_Header) + record.size() + m_CompressedTotal;
    return true;
}

bool ArchiveWriter::Finish(uint32_t* crc)
{
    if (!EndBlock(true))
        return Fail("Unable to process final block of to archive file: '%s'");
    const uint32_t finished = CRC32End(m_CRC);
    if (!WriteBlockInfo())
        return Fail("Unable to write directory to archive file: '%s'");
    if (!m_Output.Seek(0, kFileSeekBegin))
        return Fail("Unable to seek archive file: '%s'");
    std::vector<uint8_t> header;
    WriteArchiveHeader(m_Header, header);
    if (!m_Output.WriteAll(header.size(), header.data()))
        return Fail("Unable to write header to archive file: '%s'");
    const uint64_t expected = ArchiveHeaderSize(m_Header) + m_Header.compressedBlockInfoSize + m_CompressedTotal;
    const uint64_t actual = m_Output.Size();
    if (actual != expected) {
        ReportMessage(FormatString("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                                   static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual))
                          .c_str(),
                      0, "", __LINE__, kReportError);
        return false;
    }
    if (!m_Output.Close())
        return Fail("Failed to close archive file: '%s'");
    // With the record at the end the data follows the header directly.
    m_DataPosition = ArchiveDataPosition(m_Header);
    if (crc)
        *crc = finished;
    return true;
}
