#include "Runtime/Archives/ArchiveFormat.h"

#include "Runtime/Files/FileSystemTypes.h"

#include <algorithm>
#include <cstring>

// A header string (engine version, revision, signature) longer than a path is not a header.
namespace {
constexpr size_t kMaxHeaderStringLength = kMaxFilePathLength;
constexpr size_t kMaxSignatureLength = 15;
// Bytes a node record takes at least: offset, size, flags and the path's NUL.
constexpr uint64_t kMinNodeRecordSize = 21;
constexpr uint64_t kBlockRecordSize = 10;
// A legacy node: its path's NUL, offset and size.
constexpr uint64_t kMinLegacyNodeRecordSize = 9;
} // namespace

uint64_t ArchiveHeaderSize(const ArchiveHeader& header)
{
    const uint64_t signature = (header.flags & kArchiveWebCompatibleHeader) ? 10 : header.signature.size() + 1;
    return header.engineVersion.size() + header.engineRevision.size() + 26 + signature;
}

bool ArchiveBlockInfoPosition(const ArchiveHeader& header, uint64_t& position)
{
    const uint64_t headerSize = ArchiveHeaderSize(header);
    if (!(header.flags & kArchiveBlockInfoAtEnd)) {
        position = headerSize;
        return true;
    }
    if (header.totalSize == 0 || header.totalSize < headerSize + header.compressedBlockInfoSize)
        return false;
    position = header.totalSize - header.compressedBlockInfoSize;
    return true;
}

uint64_t ArchiveDataPosition(const ArchiveHeader& header)
{
    const uint64_t headerSize = ArchiveHeaderSize(header);
    return (header.flags & kArchiveBlockInfoAtEnd) ? headerSize : headerSize + header.compressedBlockInfoSize;
}

uint64_t ArchiveBlockInfoEnd(const ArchiveHeader& header)
{
    uint64_t position = 0;
    return ArchiveBlockInfoPosition(header, position) ? position + header.compressedBlockInfoSize : 0;
}

uint64_t ArchiveBlockInfoRecordSize(const ArchiveBlockList& blocks, const ArchiveNodeList& nodes)
{
    uint64_t size = 20 + kBlockRecordSize * blocks.size() + 4;
    for (const ArchiveNode& node : nodes)
        size += kMinNodeRecordSize + node.path.size();
    return size;
}

bool IsSafeArchiveNodePath(const EngineString& path)
{
    if (path.size() > kMaxFilePathLength || path.find('\0') != EngineString::npos)
        return false;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == EngineString::npos)
            end = path.size();
        if (end - start == 2 && path[start] == '.' && path[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

uint32_t LegacyArchiveNodeFlags(const EngineString& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == EngineString::npos || (slash != EngineString::npos && dot < slash))
        return kArchiveNodeSerializedFile;
    const char* extension = path.c_str() + dot + 1;
    const bool serialized =
        *extension == '\0' || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0;
    return serialized ? kArchiveNodeSerializedFile : 0;
}

// ---- ArchiveFieldReader ----

ArchiveFieldReader::ArchiveFieldReader(FileAccessor& file, uint64_t position, uint64_t end)
    : m_File(file), m_Position(position), m_End(end)
{
}

void ArchiveFieldReader::SeekTo(uint64_t position)
{
    m_Position = position;
}

bool ArchiveFieldReader::Fill()
{
    if (m_Position >= m_End)
        return false;
    const uint64_t want = std::min<uint64_t>(sizeof(m_Buffer), m_End - m_Position);
    uint64_t got = 0;
    if (!m_File.ReadAt(m_Position, want, m_Buffer, &got) || got == 0)
        return false;
    m_BufferStart = m_Position;
    m_BufferSize = static_cast<size_t>(got);
    return true;
}

bool ArchiveFieldReader::Bytes(void* out, size_t count)
{
    if (count > Left())
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    while (count > 0) {
        if (m_Position < m_BufferStart || m_Position >= m_BufferStart + m_BufferSize) {
            if (!Fill())
                return false;
        }
        const size_t inBuffer = static_cast<size_t>(m_Position - m_BufferStart);
        const size_t piece = std::min(count, m_BufferSize - inBuffer);
        std::memcpy(bytes, m_Buffer + inBuffer, piece);
        bytes += piece;
        count -= piece;
        m_Position += piece;
    }
    return true;
}

namespace {
template <typename T> bool ReadBigEndian(ArchiveFieldReader& reader, T& value)
{
    uint8_t bytes[sizeof(T)];
    if (!reader.Bytes(bytes, sizeof(T)))
        return false;
    uint64_t result = 0;
    for (uint8_t byte : bytes)
        result = result << 8 | byte;
    value = static_cast<T>(result);
    return true;
}
} // namespace

bool ArchiveFieldReader::U16(uint16_t& value)
{
    return ReadBigEndian(*this, value);
}

bool ArchiveFieldReader::U32(uint32_t& value)
{
    return ReadBigEndian(*this, value);
}

bool ArchiveFieldReader::U64(uint64_t& value)
{
    return ReadBigEndian(*this, value);
}

bool ArchiveFieldReader::String(EngineString& text, size_t maxLength)
{
    text.clear();
    for (;;) {
        char c = 0;
        if (!Bytes(&c, 1))
            return false;
        if (c == '\0')
            return true;
        if (text.size() == maxLength)
            return false;
        text.push_back(c);
    }
}

bool ArchiveFieldReader::Skip(uint64_t count)
{
    if (count > Left())
        return false;
    m_Position += count;
    return true;
}

bool ArchiveFieldReader::Count(uint32_t& count, uint64_t recordSize)
{
    return U32(count) && count * recordSize <= Left();
}

// ---- reading ----

ArchiveKind ReadArchiveSignature(ArchiveFieldReader& reader, EngineString& signature)
{
    if (!reader.String(signature, kMaxSignatureLength))
        return kArchiveNotAContainer;
    for (int kind = 0; kind < 4; ++kind) {
        if (signature == kArchiveSignatures[kind])
            return static_cast<ArchiveKind>(kind);
    }
    return kArchiveNotAContainer;
}

bool ReadArchiveHeaderFields(ArchiveFieldReader& reader, ArchiveHeader& header)
{
    uint32_t version = 0;
    if (!reader.U32(version) || version > static_cast<uint32_t>(kArchiveFormatVersion))
        return false;
    header.formatVersion = static_cast<int32_t>(version);
    if (!reader.String(header.engineVersion, kMaxHeaderStringLength) ||
        !reader.String(header.engineRevision, kMaxHeaderStringLength) || !reader.U64(header.totalSize) ||
        !reader.U32(header.compressedBlockInfoSize) || !reader.U32(header.uncompressedBlockInfoSize) ||
        !reader.U32(header.flags))
        return false;
    if (header.signature == kArchiveSignatures[kArchiveOrbelWeb])
        header.flags |= kArchiveWebCompatibleHeader;
    return header.uncompressedBlockInfoSize >= header.compressedBlockInfoSize &&
           header.uncompressedBlockInfoSize <= kMaxArchiveBlockInfoSize;
}

namespace {
bool ReadNodeRecord(ArchiveFieldReader& reader, ArchiveNode& node)
{
    return reader.U64(node.offset) && reader.U64(node.size) && reader.U32(node.flags) &&
           reader.String(node.path, kMaxFilePathLength) && IsSafeArchiveNodePath(node.path);
}
} // namespace

bool ReadArchiveBlockInfo(ArchiveFieldReader& reader, bool withDirectory, uint8_t hash[16], ArchiveBlockList& blocks,
                          ArchiveNodeList& nodes)
{
    uint32_t blockCount = 0;
    if (!reader.Bytes(hash, 16) || !reader.Count(blockCount, kBlockRecordSize))
        return false;
    blocks.resize(blockCount);
    for (ArchiveBlock& block : blocks) {
        if (!reader.U32(block.uncompressedSize) || !reader.U32(block.compressedSize) || !reader.U16(block.flags))
            return false;
    }
    nodes.clear();
    if (!withDirectory)
        return true;
    uint32_t nodeCount = 0;
    if (!reader.Count(nodeCount, kMinNodeRecordSize))
        return false;
    nodes.resize(nodeCount);
    for (ArchiveNode& node : nodes) {
        if (!ReadNodeRecord(reader, node))
            return false;
    }
    return true;
}

bool ReadLegacyArchiveDirectory(ArchiveFieldReader& reader, ArchiveNodeList& nodes)
{
    uint32_t nodeCount = 0;
    if (!reader.Count(nodeCount, kMinLegacyNodeRecordSize))
        return false;
    ArchiveNodeList read(nodeCount);
    for (ArchiveNode& node : read) {
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!reader.String(node.path, kMaxFilePathLength) || !IsSafeArchiveNodePath(node.path) || !reader.U32(offset) ||
            !reader.U32(size))
            return false;
        node.offset = offset;
        node.size = size;
        node.flags = LegacyArchiveNodeFlags(node.path);
    }
    nodes.swap(read);
    return true;
}

// ---- writing ----

void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

namespace {
void AppendString(std::vector<uint8_t>& out, const EngineString& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
} // namespace

void WriteArchiveHeader(const ArchiveHeader& header, std::vector<uint8_t>& out)
{
    const bool web = (header.flags & kArchiveWebCompatibleHeader) != 0;
    AppendString(out, web ? EngineString(kArchiveSignatures[kArchiveOrbelWeb]) : header.signature);
    AppendBigEndian(out, static_cast<uint32_t>(header.formatVersion), 4);
    AppendString(out, header.engineVersion);
    AppendString(out, header.engineRevision);
    AppendBigEndian(out, header.totalSize, 8);
    AppendBigEndian(out, header.compressedBlockInfoSize, 4);
    AppendBigEndian(out, header.uncompressedBlockInfoSize, 4);
    AppendBigEndian(out, header.flags, 4);
    if (web)
        out.push_back(0); // the padding byte that makes the signature count 10 bytes
}

void WriteArchiveBlockInfo(const uint8_t hash[16], const ArchiveBlockList& blocks, const ArchiveNodeList& nodes,
                           std::vector<uint8_t>& out)
{
    out.insert(out.end(), hash, hash + 16);
    AppendBigEndian(out, blocks.size(), 4);
    for (const ArchiveBlock& block : blocks) {
        AppendBigEndian(out, block.uncompressedSize, 4);
        AppendBigEndian(out, block.compressedSize, 4);
        AppendBigEndian(out, block.flags, 2);
    }
    AppendBigEndian(out, nodes.size(), 4);
    for (const ArchiveNode& node : nodes) {
        AppendBigEndian(out, node.offset, 8);
        AppendBigEndian(out, node.size, 8);
        AppendBigEndian(out, node.flags, 4);
        AppendString(out, node.path);
    }
}
