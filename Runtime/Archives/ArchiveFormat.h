#pragma once

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The stored layouts of archive containers: a directory of named nodes over a data stream cut into blocks.
// Every integer is big-endian; strings end with a NUL. Containers are outside data: the readers here check every
// count against the bytes left, every string against its record and every range against the stream and file.

enum ArchiveKind : int32_t
{
    kArchiveNotAContainer = -1,
    kArchiveOrbelFS = 0,
    kArchiveOrbelWeb = 1, // legacy web stream: one LZMA block, the directory inside the stream
    kArchiveOrbelRaw = 2, // legacy web stream stored raw
    kArchiveOrbelArchive = 3,
};

constexpr const char* kArchiveSignatures[] = {"OrbelFS", "OrbelWeb", "OrbelRaw", "OrbelArchive"};

// Header flags.
constexpr uint32_t kArchiveCompressionMask = 0x3F;
constexpr uint32_t kArchiveDirectoryInBlockInfo = 0x40;
constexpr uint32_t kArchiveBlockInfoAtEnd = 0x80;
constexpr uint32_t kArchiveWebCompatibleHeader = 0x100;

// Block flags (besides the compression kind in the low six bits).
constexpr uint16_t kArchiveBlockStreamed = 0x40;

// Node flags.
constexpr uint32_t kArchiveNodeDirectory = 1;
constexpr uint32_t kArchiveNodeSerializedFile = 4;

constexpr int32_t kArchiveFormatVersion = 6;
constexpr const char* kArchiveEngineVersion = "5.x.x";
constexpr const char* kArchiveEngineRevision = "5.3.5p8";

// The largest block-info record (stored or decoded) and the largest block decoded whole; larger ones refuse the
// container before anything is allocated for them.
constexpr uint64_t kMaxArchiveBlockInfoSize = 64ull << 20;
constexpr uint64_t kMaxArchiveWholeBlockSize = 64ull << 20;
// The largest LZMA window a streamed block may ask for, after it is cut to the block's size.
constexpr uint32_t kMaxArchiveLZMADictionarySize = 64u << 20;
constexpr uint32_t kArchiveStreamPieceSize = 131072;

struct ArchiveHeader
{
    EngineString signature = "OrbelFS";
    int32_t formatVersion = kArchiveFormatVersion;
    EngineString engineVersion = kArchiveEngineVersion;
    EngineString engineRevision = kArchiveEngineRevision;
    uint64_t totalSize = 0;
    uint32_t compressedBlockInfoSize = 0;
    uint32_t uncompressedBlockInfoSize = 0;
    uint32_t flags = 0;
};

struct ArchiveBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    uint32_t CompressionKind() const { return flags & kArchiveCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    EngineString path;
};

using ArchiveBlockList = std::vector<ArchiveBlock>;
using ArchiveNodeList = std::vector<ArchiveNode>;

// "OrbelFS" header positions, relative to the container's start.
uint64_t ArchiveHeaderSize(const ArchiveHeader& header);
// Where the block-info record starts; false when the header places it nowhere (at the end of a container of
// total size 0, or before the header's end).
bool ArchiveBlockInfoPosition(const ArchiveHeader& header, uint64_t& position);
uint64_t ArchiveDataPosition(const ArchiveHeader& header);
// Where the block-info record ends (0 when it has no place).
uint64_t ArchiveBlockInfoEnd(const ArchiveHeader& header);
uint64_t ArchiveBlockInfoRecordSize(const ArchiveBlockList& blocks, const ArchiveNodeList& nodes);

// A node path the reader accepts: at most the longest file path, relative, without a ".." part.
bool IsSafeArchiveNodePath(const EngineString& path);
// Flag 4 for a legacy node whose extension is empty, "assets" or "sharedAssets"; 0 otherwise.
uint32_t LegacyArchiveNodeFlags(const EngineString& path);

// Big-endian fields read from a file between a position and an end; a read past the end fails.
class ArchiveFieldReader
{
public:
    ArchiveFieldReader(FileAccessor& file, uint64_t position, uint64_t end);

    bool Bytes(void* out, size_t count);
    bool U16(uint16_t& value);
    bool U32(uint32_t& value);
    bool U64(uint64_t& value);
    // Up to the NUL, which must come within maxLength bytes and before the end.
    bool String(EngineString& text, size_t maxLength);
    bool Skip(uint64_t count);
    // A count of records of at least recordSize bytes each that the bytes left can hold.
    bool Count(uint32_t& count, uint64_t recordSize);
    void SeekTo(uint64_t position);

    uint64_t Position() const { return m_Position; }
    uint64_t Left() const { return m_End > m_Position ? m_End - m_Position : 0; }

private:
    bool Fill();

    FileAccessor& m_File;
    uint64_t m_Position;
    uint64_t m_End;
    uint64_t m_BufferStart = 0;
    size_t m_BufferSize = 0;
    uint8_t m_Buffer[4096];
};

// The signature at the reader's position; the kind it names, or kArchiveNotAContainer.
ArchiveKind ReadArchiveSignature(ArchiveFieldReader& reader, EngineString& signature);

// Kind 0's header after its signature (the reader at the version field); false for a version above 6 or a
// decoded block-info record smaller than the stored one or above the cap.
bool ReadArchiveHeaderFields(ArchiveFieldReader& reader, ArchiveHeader& header);
// The block-info record: hash, blocks and, with the directory flag, the nodes.
bool ReadArchiveBlockInfo(ArchiveFieldReader& reader, bool withDirectory, uint8_t hash[16], ArchiveBlockList& blocks,
                          ArchiveNodeList& nodes);
// The legacy directory at the start of a legacy web stream.
bool ReadLegacyArchiveDirectory(ArchiveFieldReader& reader, ArchiveNodeList& nodes);

// Kind 0's stored header and block-info record, appended to the output.
void WriteArchiveHeader(const ArchiveHeader& header, std::vector<uint8_t>& out);
void WriteArchiveBlockInfo(const uint8_t hash[16], const ArchiveBlockList& blocks, const ArchiveNodeList& nodes,
                           std::vector<uint8_t>& out);
void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes);
