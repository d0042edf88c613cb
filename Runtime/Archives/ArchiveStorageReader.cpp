#include "Runtime/Archives/ArchiveStorageReader.h"

#include "Runtime/Foundation/Compression/LZMACompression.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace {
// The stored bytes of a block decoded whole may exceed its decoded size a little (incompressible data); more
// than this is no block a writer makes.
constexpr uint64_t kMaxWholeBlockStoredSize = 2 * kMaxArchiveWholeBlockSize;
// Legacy web streams store the LZMA size field after the 5 property bytes; the reader skips it.
constexpr uint64_t kLegacyPropertiesSize = 5;
constexpr uint64_t kLegacySizeFieldSize = 8;
constexpr int32_t kOrbelArchiveVersion = 5;

enum FillResult
{
    kFillDone = 0,
    kFillNotThereYet = 1, // a short read: the data may still arrive
    kFillDecodeFailed = -1,
    kFillReadFailed = -2,
};

// A block of temporary memory for the length of one call.
class TemporaryBlock
{
public:
    explicit TemporaryBlock(uint64_t size)
        : m_Data(static_cast<uint8_t*>(ORBEL_MALLOC(kMemTempAlloc, static_cast<size_t>(size))))
    {
    }
    ~TemporaryBlock() { FreeWithLabel(m_Data, kMemTempAlloc); }
    TemporaryBlock(const TemporaryBlock&) = delete;
    TemporaryBlock& operator=(const TemporaryBlock&) = delete;
    uint8_t* Data() const { return m_Data; }

private:
    uint8_t* m_Data;
};

const ArchiveNodeList& EmptyNodes()
{
    static const ArchiveNodeList nodes;
    return nodes;
}

uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Cuts the window a streamed LZMA block's properties ask for to the block's size (a larger one decodes the same
// bytes); false when even the cut window is above the cap.
bool LimitLZMADictionary(uint8_t* properties, uint32_t blockSize)
{
    const uint32_t stored = ReadLittleEndian32(properties + 1);
    const uint32_t cut = stored > blockSize ? std::max<uint32_t>(blockSize, 4096) : stored;
    if (cut > kMaxArchiveLZMADictionarySize)
        return false;
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = static_cast<uint8_t>(cut >> (8 * i));
    return true;
}
} // namespace

ArchiveStorageReader::ArchiveStorageReader()
    : m_UncompressedOffsets(kMemFile), m_CompressedOffsets(kMemFile), m_Cache(kMemFile)
{
}

ArchiveStorageReader* ArchiveStorageReader::Create()
{
    return NewWithLabel<ArchiveStorageReader>(kMemFile);
}

void ArchiveStorageReader::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~ArchiveStorageReader();
    FreeWithLabel(this, kMemFile);
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryBuffer)
        m_DirectoryBuffer->Release();
    FreeCache();
    for (Decompressor*& decompressor : m_Decompressors) {
        delete decompressor;
        decompressor = nullptr;
    }
    m_File.Close();
}

// ---- opening ----

int ArchiveStorageReader::Open(const char* path, uint64_t containerPosition)
{
    return Open(FileEntry(path), containerPosition);
}

int ArchiveStorageReader::Open(const FileEntry& entry, uint64_t containerPosition)
{
    m_Entry = entry;
    if (!OpenFile())
        return 1;
    const int result = ReadContainer(containerPosition);
    if (result < 0)
        ReportMessage(FormatString("Unable to read header from archive file: %s", m_Entry.GetPath()).c_str(), 0, "",
                      __LINE__, kReportError);
    if (result != 0) {
        m_Blocks.clear();
        m_Nodes.clear();
        m_UncompressedOffsets.clear();
        m_CompressedOffsets.clear();
        m_DirectoryReady.store(false, std::memory_order_release);
        CloseFile();
    }
    return result;
}

int ArchiveStorageReader::ReadContainer(uint64_t containerPosition)
{
    const uint64_t fileSize = m_File.Size();
    if (containerPosition > fileSize)
        return -1;
    ArchiveFieldReader reader(m_File, containerPosition, fileSize);
    EngineString signature;
    ArchiveKind kind = ReadArchiveSignature(reader, signature);
    if (kind == kArchiveNotAContainer)
        return -1;
    m_Header.signature = signature;
    if (kind == kArchiveOrbelWeb) {
        // A web signature with the current version is the current kind with a web-compatible header.
        const uint64_t versionPosition = reader.Position();
        uint32_t version = 0;
        if (!reader.U32(version))
            return -1;
        reader.SeekTo(versionPosition);
        if (version == static_cast<uint32_t>(kArchiveFormatVersion))
            kind = kArchiveOrbelFS;
    }
    m_Kind = kind;
    switch (kind) {
    case kArchiveOrbelFS:
        return ReadOrbelFS(reader, containerPosition, fileSize);
    case kArchiveOrbelArchive:
        return ReadOrbelArchive(reader, containerPosition, fileSize);
    default:
        return ReadLegacyWeb(reader, kind, containerPosition, fileSize);
    }
}

int ArchiveStorageReader::ReadOrbelFS(ArchiveFieldReader& reader, uint64_t containerPosition, uint64_t fileSize)
{
    uint64_t infoPosition = 0;
    if (!ReadArchiveHeaderFields(reader, m_Header) || !ArchiveBlockInfoPosition(m_Header, infoPosition))
        return -1;
    const uint64_t containerSize = fileSize - containerPosition;
    if (infoPosition > containerSize || m_Header.compressedBlockInfoSize > containerSize - infoPosition)
        return -1;
    const bool withDirectory = (m_Header.flags & kArchiveDirectoryInBlockInfo) != 0;
    const uint32_t kind = m_Header.flags & kArchiveCompressionMask;
    const uint64_t infoStart = containerPosition + infoPosition;
    bool read = false;
    if (kind != kCompressionNone) {
        Decompressor* decompressor = GetDecompressor(kind);
        if (!decompressor)
            return -1;
        const uint64_t stored = m_Header.compressedBlockInfoSize;
        const uint64_t decoded = m_Header.uncompressedBlockInfoSize;
        TemporaryBlock storedBytes(stored);
        TemporaryBlock decodedBytes(decoded);
        uint64_t got = 0;
        if (!m_File.ReadAt(infoStart, stored, storedBytes.Data(), &got) || got != stored)
            return 1;
        size_t sourceSize = static_cast<size_t>(stored);
        size_t outputSize = static_cast<size_t>(decoded);
        if (!decompressor->DecompressMemory(storedBytes.Data(), sourceSize, decodedBytes.Data(), outputSize) ||
            outputSize != decoded)
            return 1;
        FileEntry memory;
        CreateMemoryFileEntry(memory, kMemFile, kFileOpenRead, decodedBytes.Data(), decoded, false);
        FileAccessor record;
        record.Open(memory, kFileOpenRead);
        ArchiveFieldReader recordReader(record, 0, decoded);
        read = ReadArchiveBlockInfo(recordReader, withDirectory, m_Hash, m_Blocks, m_Nodes);
    } else {
        ArchiveFieldReader recordReader(m_File, infoStart, infoStart + m_Header.compressedBlockInfoSize);
        read = ReadArchiveBlockInfo(recordReader, withDirectory, m_Hash, m_Blocks, m_Nodes);
    }
    if (!read)
        return -1;
    m_DataPosition = containerPosition + ArchiveDataPosition(m_Header);
    if (!BuildOffsets(fileSize) || !NodesFitTheStream(m_Nodes))
        return -1;
    m_BytesRead = m_DataPosition;
    m_DirectoryReady.store(true, std::memory_order_release);
    return 0;
}

int ArchiveStorageReader::ReadLegacyWeb(ArchiveFieldReader& reader, ArchiveKind kind, uint64_t containerPosition,
                                        uint64_t fileSize)
{
    uint32_t version = 0;
    uint32_t firstCount = 0;
    uint32_t headerSize = 0;
    uint32_t secondCount = 0;
    uint32_t stepCount = 0;
    if (!reader.U32(version) || !reader.String(m_Header.engineVersion, kMaxFilePathLength) ||
        !reader.String(m_Header.engineRevision, kMaxFilePathLength))
        return -1;
    m_Header.formatVersion = static_cast<int32_t>(version);
    if (version >= 4 && !reader.Skip(16 + 4))
        return -1;
    if (!reader.U32(firstCount) || !reader.U32(headerSize) || !reader.U32(secondCount) || !reader.Count(stepCount, 8) ||
        stepCount < secondCount)
        return -1;
    uint32_t compressedEnd = 0;
    uint32_t uncompressedEnd = 0;
    for (uint32_t i = 0; i < stepCount; ++i) {
        if (!reader.U32(compressedEnd) || !reader.U32(uncompressedEnd))
            return -1;
    }
    uint32_t totalSize = 0;
    if (version >= 2 && !reader.U32(totalSize))
        return -1;
    if (version >= 3 && !reader.Skip(4))
        return -1;
    m_Header.totalSize = totalSize;
    m_Blocks.clear();
    if (stepCount > 0) {
        ArchiveBlock block;
        block.compressedSize = compressedEnd;
        block.uncompressedSize = uncompressedEnd;
        block.flags = static_cast<uint16_t>((kind == kArchiveOrbelWeb ? kCompressionLZMA : kCompressionNone) |
                                            kArchiveBlockStreamed);
        m_Blocks.push_back(block);
    }
    m_DataPosition = containerPosition + headerSize;
    if (kind == kArchiveOrbelWeb && !m_Blocks.empty() && m_Blocks[0].compressedSize > kLegacySizeFieldSize) {
        m_LegacyWebSkip = true;
        m_Blocks[0].compressedSize -= kLegacySizeFieldSize;
    }
    if (m_DataPosition > fileSize || !BuildOffsets(fileSize))
        return -1;
    m_BytesRead = m_DataPosition;
    if (kind == kArchiveOrbelRaw) {
        // The stored stream starts with its directory.
        ArchiveFieldReader directory(m_File, m_DataPosition, m_DataPosition + GetUncompressedSize());
        if (!ReadLegacyArchiveDirectory(directory, m_Nodes) || !NodesFitTheStream(m_Nodes))
            return -1;
        m_DirectoryReady.store(true, std::memory_order_release);
    }
    return 0;
}

int ArchiveStorageReader::ReadOrbelArchive(ArchiveFieldReader& reader, uint64_t containerPosition, uint64_t fileSize)
{
    uint64_t headerPosition = 0;
    if (!reader.U64(headerPosition) || headerPosition > fileSize)
        return -1;
    reader.SeekTo(headerPosition);
    uint32_t version = 0;
    uint32_t directoryDistance = 0;
    if (!reader.U32(version) || version != static_cast<uint32_t>(kOrbelArchiveVersion) ||
        !reader.String(m_Header.engineVersion, kMaxFilePathLength) ||
        !reader.String(m_Header.engineRevision, kMaxFilePathLength) || !reader.Bytes(m_Hash, 16) || !reader.Skip(8) ||
        !reader.U32(directoryDistance) || directoryDistance > fileSize - headerPosition)
        return -1;
    m_Header.formatVersion = kOrbelArchiveVersion;
    reader.SeekTo(headerPosition + directoryDistance);
    uint32_t dataPosition = 0;
    uint32_t nodeCount = 0;
    if (!reader.U32(dataPosition) || !reader.Count(nodeCount, 21))
        return -1;
    ArchiveNodeList nodes(nodeCount);
    for (ArchiveNode& node : nodes) {
        if (!reader.U64(node.offset) || !reader.U64(node.size) || !reader.U32(node.flags) ||
            !reader.String(node.path, kMaxFilePathLength) || !IsSafeArchiveNodePath(node.path))
            return -1;
    }
    // Each block has an uncompressed offset and a 16-byte record, and one more of each closes the last block.
    uint32_t blockCount = 0;
    if (!reader.Count(blockCount, 24) || reader.Left() < static_cast<uint64_t>(blockCount) * 24 + 24)
        return -1;
    std::vector<uint64_t> uncompressed(static_cast<size_t>(blockCount) + 1);
    for (uint64_t& offset : uncompressed) {
        if (!reader.U64(offset))
            return -1;
    }
    m_Blocks.assign(blockCount, ArchiveBlock());
    uint64_t previous = 0;
    for (uint32_t i = 0; i <= blockCount; ++i) {
        uint64_t offset = 0;
        uint32_t kind = 0;
        uint32_t streamed = 0;
        if (!reader.U64(offset) || !reader.U32(kind) || !reader.U32(streamed))
            return -1;
        if (i > 0) {
            const uint64_t compressedSize = offset - previous;
            const uint64_t uncompressedSize = uncompressed[i] - uncompressed[i - 1];
            // Offset tables never decrease, and each block's sizes fit their stored widths.
            if (offset < previous || uncompressed[i] < uncompressed[i - 1] ||
                compressedSize > std::numeric_limits<uint32_t>::max() ||
                uncompressedSize > std::numeric_limits<uint32_t>::max())
                return -1;
            m_Blocks[i - 1].compressedSize = static_cast<uint32_t>(compressedSize);
            m_Blocks[i - 1].uncompressedSize = static_cast<uint32_t>(uncompressedSize);
        }
        if (i < blockCount)
            m_Blocks[i].flags =
                static_cast<uint16_t>((kind & kArchiveCompressionMask) | ((streamed & 1) ? kArchiveBlockStreamed : 0));
        previous = offset;
    }
    m_DataPosition = containerPosition + dataPosition;
    if (m_DataPosition > fileSize || !BuildOffsets(fileSize) || !NodesFitTheStream(nodes))
        return -1;
    m_Nodes.swap(nodes);
    m_BytesRead = m_DataPosition;
    m_DirectoryReady.store(true, std::memory_order_release);
    return 0;
}

bool ArchiveStorageReader::BuildOffsets(uint64_t fileSize)
{
    m_UncompressedOffsets.resize_uninitialized(m_Blocks.size() + 1);
    m_CompressedOffsets.resize_uninitialized(m_Blocks.size() + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t i = 0; i < m_Blocks.size(); ++i) {
        const ArchiveBlock& block = m_Blocks[i];
        // Blocks decoded whole are held whole in the cache.
        if (!block.IsStreamed() && block.CompressionKind() != kCompressionNone &&
            (block.uncompressedSize > kMaxArchiveWholeBlockSize || block.compressedSize > kMaxWholeBlockStoredSize))
            return false;
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + block.uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + block.compressedSize;
    }
    // Sums of 32-bit sizes over at most 2^32 blocks cannot wrap 64 bits; the stored stream must lie in the file.
    const uint64_t stored = m_CompressedOffsets[m_Blocks.size()] + (m_LegacyWebSkip ? kLegacySizeFieldSize : 0);
    return m_DataPosition <= fileSize && stored <= fileSize - m_DataPosition;
}

bool ArchiveStorageReader::NodesFitTheStream(const ArchiveNodeList& nodes) const
{
    const uint64_t streamSize = GetUncompressedSize();
    for (const ArchiveNode& node : nodes) {
        if (node.offset > streamSize || node.size > streamSize - node.offset)
            return false;
    }
    return true;
}

// ---- opening and closing the file ----

bool ArchiveStorageReader::OpenFile()
{
    MutexLock lock(m_FileLock);
    if (m_OpenCount++ > 0)
        return true;
    if (m_File.Open(m_Entry, kFileOpenRead))
        return true;
    m_File.Close();
    m_OpenCount = 0;
    ReportMessage(FormatString("Unable to open archive file: %s", m_Entry.GetPath()).c_str(), 0, "", __LINE__,
                  kReportError);
    return false;
}

void ArchiveStorageReader::CloseFile()
{
    MutexLock lock(m_FileLock);
    if (m_OpenCount <= 0 || --m_OpenCount > 0)
        return;
    m_File.Close();
    FreeCache();
}

bool ArchiveStorageReader::IsArchiveFile(FileAccessor& file)
{
    ArchiveFieldReader reader(file, 0, file.Size());
    EngineString signature;
    return ReadArchiveSignature(reader, signature) != kArchiveNotAContainer;
}

// ---- queries ----

const ArchiveNodeList& ArchiveStorageReader::GetNodes() const
{
    return IsDirectoryReady() ? m_Nodes : EmptyNodes();
}

uint64_t ArchiveStorageReader::GetUncompressedSize() const
{
    return m_UncompressedOffsets.size() == 0 ? 0 : m_UncompressedOffsets[m_UncompressedOffsets.size() - 1];
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    return std::any_of(m_Blocks.begin(), m_Blocks.end(), [](const ArchiveBlock& block) {
        return block.IsStreamed() && block.CompressionKind() != kCompressionNone;
    });
}

int ArchiveStorageReader::FindBlock(uint64_t position) const
{
    if (m_Blocks.empty() || position >= GetUncompressedSize())
        return -1;
    const uint64_t* first = m_UncompressedOffsets.data();
    const uint64_t* last = first + m_UncompressedOffsets.size();
    const int index = static_cast<int>(std::upper_bound(first, last, position) - first) - 1;
    return std::min(index, static_cast<int>(m_Blocks.size()) - 1);
}

Decompressor* ArchiveStorageReader::GetDecompressor(uint32_t kind)
{
    if (kind >= 5)
        return nullptr;
    MutexLock lock(m_CacheLock);
    if (!m_Decompressors[kind])
        m_Decompressors[kind] = CreateDecompressor(static_cast<CompressionType>(kind), kMemFile);
    return m_Decompressors[kind];
}

// ---- reading ----

bool ArchiveStorageReader::ReadRaw(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    MutexLock lock(m_FileLock);
    if (m_OpenCount <= 0)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    if (m_LegacyWebSkip && offset < kLegacyPropertiesSize && size > 0) {
        const uint64_t head = std::min(kLegacyPropertiesSize - offset, size);
        uint64_t got = 0;
        if (!m_File.ReadAt(m_DataPosition + offset, head, out, &got))
            return false;
        total = got;
        if (got < head) {
            m_BytesRead += total;
            if (bytesRead)
                *bytesRead = total;
            return true;
        }
        offset += head;
        size -= head;
        out += head;
    }
    const uint64_t skip = m_LegacyWebSkip ? kLegacySizeFieldSize : 0;
    uint64_t got = 0;
    if (size > 0 && !m_File.ReadAt(m_DataPosition + offset + skip, size, out, &got))
        return false;
    total += got;
    m_BytesRead += total;
    if (bytesRead)
        *bytesRead = total;
    return true;
}

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    int block = FindBlock(position);
    if (block < 0)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    for (uint64_t offset = position - m_UncompressedOffsets[block];
         copied < size && block < static_cast<int>(m_Blocks.size()); ++block, offset = 0) {
        const uint32_t want =
            static_cast<uint32_t>(std::min<uint64_t>(size - copied, m_Blocks[block].uncompressedSize - offset));
        uint64_t got = 0;
        if (!ReadBlockRange(static_cast<uint32_t>(block), static_cast<uint32_t>(offset), want, out + copied, &got))
            return false;
        copied += got;
        // A block that is not all there yet ends the read: later blocks' bytes would land in its gap.
        if (got < want)
            break;
    }
    if (copied > 0 && !IsDirectoryReady())
        FeedDirectory(position, buffer, copied);
    if (bytesRead)
        *bytesRead = copied;
    return true;
}

bool ArchiveStorageReader::ReadBlockRange(uint32_t block, uint32_t offset, uint32_t size, void* buffer,
                                          uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    if (block >= m_Blocks.size() || offset > m_Blocks[block].uncompressedSize)
        return false;
    const ArchiveBlock& stored = m_Blocks[block];
    size = std::min(size, stored.uncompressedSize - offset);
    if (stored.CompressionKind() == kCompressionNone)
        return ReadRaw(m_CompressedOffsets[block] + offset, size, buffer, bytesRead);

    int result = kFillDone;
    ArchiveBlockCacheEntry* entry = nullptr;
    for (bool taken = true; !entry && taken;) {
        entry = FindCachedBlock(block, offset);
        if (!entry)
            entry = AcquireCacheEntry(block, taken);
    }
    if (!entry)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    while (copied < size) {
        const uint32_t position = offset + copied;
        const uint32_t windowEnd = entry->windowStart + static_cast<uint32_t>(entry->window.size());
        if (position >= entry->windowStart && position < windowEnd) {
            const uint32_t piece = std::min(size - copied, windowEnd - position);
            std::memcpy(out + copied, entry->window.data() + (position - entry->windowStart), piece);
            copied += piece;
            continue;
        }
        if (!stored.IsStreamed())
            break;
        result = StepStream(*entry);
        if (result != kFillDone)
            break;
    }
    MutexLock lock(m_CacheLock);
    entry->stamp = ++m_CacheCounter;
    if (result < 0)
        ResetCacheEntry(*entry, -1); // the next read starts the block again
    entry->users.fetch_sub(1, std::memory_order_acq_rel);
    if (stored.IsStreamed())
        entry->busy.store(0, std::memory_order_release);
    if (bytesRead)
        *bytesRead = copied;
    return result >= 0;
}

// ---- the block cache ----

ArchiveBlockCacheEntry* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t offset)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    ArchiveBlockCacheEntry* found = nullptr;
    {
        MutexLock lock(m_CacheLock);
        for (ArchiveBlockCacheEntry* entry : m_Cache) {
            if (entry->block != static_cast<int32_t>(block))
                continue;
            if (!streamed) {
                entry->users.fetch_add(1, std::memory_order_acq_rel);
                found = entry;
                break;
            }
            int32_t idle = 0;
            if (!entry->busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
                continue;
            const uint64_t windowEnd = entry->windowStart + entry->window.size();
            if (offset >= entry->windowStart && offset <= windowEnd) {
                entry->users.fetch_add(1, std::memory_order_acq_rel);
                entry->stamp = ++m_CacheCounter;
                return entry;
            }
            entry->busy.store(0, std::memory_order_release);
        }
    }
    if (!found)
        return nullptr;
    // Another reader is decoding this block: wait for it rather than decode it twice.
    while (found->busy.load(std::memory_order_acquire) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MutexLock lock(m_CacheLock);
    if (found->block != static_cast<int32_t>(block)) {
        found->users.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    found->stamp = ++m_CacheCounter;
    return found;
}

ArchiveBlockCacheEntry* ArchiveStorageReader::AcquireCacheEntry(uint32_t block, bool& taken)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    taken = false;
    ArchiveBlockCacheEntry* chosen = nullptr;
    {
        MutexLock lock(m_CacheLock);
        // Two readers can both miss the block before either takes an entry: the later one waits for the first's
        // decoding instead of decoding the block again.
        if (!streamed)
            for (ArchiveBlockCacheEntry* entry : m_Cache)
                if (entry->block == static_cast<int32_t>(block)) {
                    taken = true;
                    return nullptr;
                }
        for (ArchiveBlockCacheEntry* entry : m_Cache) {
            int32_t idle = 0;
            if (!entry->busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
                continue;
            if (entry->users.load(std::memory_order_acquire) > 0 || (chosen && chosen->stamp <= entry->stamp)) {
                entry->busy.store(0, std::memory_order_release);
                continue;
            }
            if (chosen)
                chosen->busy.store(0, std::memory_order_release);
            chosen = entry;
        }
        if (!chosen) {
            chosen = NewWithLabel<ArchiveBlockCacheEntry>(kMemFile);
            chosen->busy.store(1, std::memory_order_release);
            m_Cache.push_back(chosen);
        }
        ResetCacheEntry(*chosen, static_cast<int32_t>(block));
        chosen->users.store(1, std::memory_order_release);
    }
    const int result = streamed ? StepStream(*chosen) : FillWholeBlock(*chosen);
    if (!streamed && result == kFillDone)
        m_WholeBlockDecodes.fetch_add(1, std::memory_order_relaxed);
    if (result == kFillDone || (result == kFillNotThereYet && streamed)) {
        if (!streamed)
            chosen->busy.store(0, std::memory_order_release);
        return chosen;
    }
    MutexLock lock(m_CacheLock);
    ResetCacheEntry(*chosen, -1);
    chosen->users.fetch_sub(1, std::memory_order_acq_rel);
    chosen->busy.store(0, std::memory_order_release);
    return nullptr;
}

void ArchiveStorageReader::ResetCacheEntry(ArchiveBlockCacheEntry& entry, int32_t block)
{
    const bool streamedCompressed =
        block >= 0 && m_Blocks[block].IsStreamed() && m_Blocks[block].CompressionKind() != kCompressionNone;
    const uint32_t kind = block >= 0 ? m_Blocks[block].CompressionKind() : 0;
    if (entry.streamState && (!streamedCompressed || kind != entry.streamKind)) {
        if (Decompressor* previous = GetDecompressor(entry.streamKind))
            previous->EndStream(&entry.streamState);
        entry.streamState = nullptr;
    }
    entry.block = block;
    entry.windowStart = 0;
    entry.window.clear();
    entry.input.clear();
    entry.inputUsed = 0;
    entry.compressedRead = 0;
    entry.stamp = ++m_CacheCounter;
    if (streamedCompressed) {
        if (Decompressor* decompressor = GetDecompressor(kind)) {
            decompressor->BeginStream(&entry.streamState);
            entry.streamKind = kind;
        }
    }
}

void ArchiveStorageReader::FreeCache()
{
    MutexLock lock(m_CacheLock);
    for (ArchiveBlockCacheEntry* entry : m_Cache) {
        ResetCacheEntry(*entry, -1);
        DeleteWithLabel(entry, kMemFile);
    }
    m_Cache.clear_dealloc();
}

int ArchiveStorageReader::FillWholeBlock(ArchiveBlockCacheEntry& entry)
{
    const ArchiveBlock& block = m_Blocks[entry.block];
    const uint64_t start = m_CompressedOffsets[entry.block];
    const uint32_t kind = block.CompressionKind();
    Decompressor* decompressor = GetDecompressor(kind);
    entry.windowStart = 0;
    entry.window.resize_uninitialized(block.uncompressedSize);
    uint64_t got = 0;
    if (block.compressedSize == block.uncompressedSize) {
        if (!ReadRaw(start, block.uncompressedSize, entry.window.data(), &got))
            return kFillReadFailed;
        return got == block.uncompressedSize ? kFillDone : kFillNotThereYet;
    }
    // Sizes that differ need a codec to tell them apart.
    if (!decompressor)
        return kFillDecodeFailed;
    dynamic_array<uint8_t> stored(kMemFile);
    stored.resize_uninitialized(block.compressedSize);
    if (!ReadRaw(start, block.compressedSize, stored.data(), &got))
        return kFillReadFailed;
    if (got != block.compressedSize)
        return kFillNotThereYet;
    size_t sourceSize = block.compressedSize;
    size_t outputSize = block.uncompressedSize;
    if (!decompressor->DecompressMemory(stored.data(), sourceSize, entry.window.data(), outputSize) ||
        outputSize != block.uncompressedSize)
        return kFillDecodeFailed;
    return kFillDone;
}

int ArchiveStorageReader::StepStream(ArchiveBlockCacheEntry& entry)
{
    const ArchiveBlock& block = m_Blocks[entry.block];
    const uint32_t kind = block.CompressionKind();
    Decompressor* decompressor = kind != kCompressionNone ? GetDecompressor(kind) : nullptr;
    if (kind != kCompressionNone && (!decompressor || !entry.streamState))
        return kFillDecodeFailed;
    entry.windowStart += static_cast<uint32_t>(entry.window.size());
    const uint32_t room = std::min(block.uncompressedSize - entry.windowStart, kArchiveStreamPieceSize);
    entry.window.resize_uninitialized(room);
    uint32_t produced = 0;
    int result = kFillDone;
    while (produced < room) {
        if (entry.inputUsed == entry.input.size()) {
            const uint32_t want = std::min(block.compressedSize - entry.compressedRead, kArchiveStreamPieceSize);
            entry.input.resize_uninitialized(want);
            uint64_t got = 0;
            if (want > 0 &&
                !ReadRaw(m_CompressedOffsets[entry.block] + entry.compressedRead, want, entry.input.data(), &got)) {
                entry.input.clear();
                result = kFillReadFailed;
                break;
            }
            entry.input.resize_uninitialized(static_cast<size_t>(got));
            entry.inputUsed = 0;
            if (kind == kCompressionLZMA && entry.compressedRead == 0 && got > 0) {
                // The properties come whole or not at all; the window they ask for is bounded first.
                if (got < std::min<uint64_t>(kLZMAPropertiesSize, block.compressedSize)) {
                    entry.input.clear();
                    got = 0;
                } else if (got >= kLZMAPropertiesSize &&
                           !LimitLZMADictionary(entry.input.data(), block.uncompressedSize)) {
                    result = kFillDecodeFailed;
                    break;
                }
            }
            entry.compressedRead += static_cast<uint32_t>(got);
        }
        const bool lastPiece =
            entry.compressedRead == block.compressedSize && entry.windowStart + room == block.uncompressedSize;
        const size_t inputLeft = entry.input.size() - entry.inputUsed;
        if (inputLeft == 0 && (!decompressor || !lastPiece)) {
            result = kFillNotThereYet;
            break;
        }
        if (decompressor) {
            size_t sourceSize = inputLeft;
            size_t outputSize = room - produced;
            if (!decompressor->DecompressStream(&entry.streamState, entry.input.data() + entry.inputUsed, sourceSize,
                                                entry.window.data() + produced, outputSize, lastPiece)) {
                result = kFillDecodeFailed;
                break;
            }
            if (sourceSize == 0 && outputSize == 0) {
                result = kFillNotThereYet;
                break;
            }
            entry.inputUsed += static_cast<uint32_t>(sourceSize);
            produced += static_cast<uint32_t>(outputSize);
        } else {
            const uint32_t piece = std::min(static_cast<uint32_t>(inputLeft), room - produced);
            std::memcpy(entry.window.data() + produced, entry.input.data() + entry.inputUsed, piece);
            entry.inputUsed += piece;
            produced += piece;
        }
    }
    entry.window.resize_uninitialized(produced);
    return result;
}

// ---- the legacy progressive directory ----

namespace {
// Through a file entry of its own over the store: closing it leaves the store to its other holders.
bool ReadLegacyDirectoryFrom(MemoryFileData* store, uint64_t size, ArchiveNodeList& nodes)
{
    FileEntry entry;
    CreateStreamFileEntry(entry, kMemFile, NewWithLabel<MemoryFile>(kMemFile, kMemFile, store, kFileOpenRead), true);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileOpenRead))
        return false;
    ArchiveFieldReader reader(accessor, 0, size);
    return ReadLegacyArchiveDirectory(reader, nodes);
}
} // namespace

void ArchiveStorageReader::FeedDirectory(uint64_t position, const void* data, uint64_t size)
{
    MutexLock lock(m_DirectoryLock);
    const uint64_t streamSize = GetUncompressedSize();
    if (IsDirectoryReady() || position >= streamSize)
        return;
    // The directory lies inside the stream: nothing beyond the stream's declared size is kept for it.
    size = std::min(size, streamSize - position);
    ArchiveNodeList nodes;
    if (!m_DirectoryBuffer) {
        if (position != 0)
            return;
        BufferMemoryFileData* whole =
            CreateMemoryFileData<BufferMemoryFileData>(kMemFile, const_cast<void*>(data), size, false);
        const bool complete = ReadLegacyDirectoryFrom(whole, size, nodes) && NodesFitTheStream(nodes);
        whole->Release();
        if (complete) {
            m_Nodes.swap(nodes);
            m_DirectoryReady.store(true, std::memory_order_release);
            return;
        }
        m_DirectoryBuffer = CreateMemoryFileData<ChunkedMemoryFileData>(kMemFile);
    }
    // Only bytes that continue the buffer: a gap would read as zeros and make a directory of them.
    if (position != m_DirectoryBuffer->Size())
        return;
    m_DirectoryBuffer->WriteAt(position, size, data);
    if (!ReadLegacyDirectoryFrom(m_DirectoryBuffer, m_DirectoryBuffer->Size(), nodes) || !NodesFitTheStream(nodes))
        return;
    m_Nodes.swap(nodes);
    m_DirectoryBuffer->Release();
    m_DirectoryBuffer = nullptr;
    m_DirectoryReady.store(true, std::memory_order_release);
}
