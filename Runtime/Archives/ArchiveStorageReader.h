#pragma once

#include "Runtime/Archives/ArchiveFormat.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

// One decoded block, or a 128 KiB window of a streamed one, shared by the readers of an archive.
struct ArchiveBlockCacheEntry
{
    int32_t block = -1;
    uint32_t windowStart = 0; // position within the block of the window's first byte
    dynamic_array<uint8_t> window;
    std::atomic<int32_t> users{0};
    std::atomic<int32_t> busy{0}; // being filled or stepped
    int32_t stamp = 0;            // smaller is older
    void* streamState = nullptr;
    uint32_t streamKind = 0;
    dynamic_array<uint8_t> input;
    uint32_t inputUsed = 0;
    uint32_t compressedRead = 0;
};

// Opens one archive container inside a file and serves reads of any range of its uncompressed data stream,
// decoding blocks on demand into a cache that several threads share. Reference-counted.
class ArchiveStorageReader
{
public:
    ArchiveStorageReader();
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    static ArchiveStorageReader* Create();
    void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // 0 when open (the file stays open for the caller: one OpenFile); 1 when the container could not be read;
    // -1 when it is no container or an unsupported or damaged one ("Unable to read header from archive file").
    int Open(const FileEntry& entry, uint64_t containerPosition = 0);
    int Open(const char* path, uint64_t containerPosition = 0);

    bool OpenFile();
    void CloseFile();

    // Reads from the uncompressed stream; false without blocks, at or beyond the stream's end, or when a block
    // fails to decode.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool ReadBlockRange(uint32_t block, uint32_t offset, uint32_t size, void* buffer, uint64_t* bytesRead);

    // Empty until the directory is ready (a legacy web stream's once its bytes were read).
    const ArchiveNodeList& GetNodes() const;
    const ArchiveBlockList& GetBlocks() const { return m_Blocks; }
    const ArchiveHeader& GetHeader() const { return m_Header; }
    ArchiveKind GetKind() const { return m_Kind; }
    bool IsDirectoryReady() const { return m_DirectoryReady.load(std::memory_order_acquire); }
    uint64_t GetUncompressedSize() const;
    uint64_t GetDataPosition() const { return m_DataPosition; }
    bool HasStreamedCompressedBlocks() const;
    const char* GetPath() const { return m_Entry.GetPath(); }
    // Put before every node path when the archive is mounted.
    const EngineString& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix ? prefix : ""; }
    // Whole blocks decoded so far (tests and benchmarks see that readers share them).
    uint64_t GetWholeBlockDecodeCount() const { return m_WholeBlockDecodes.load(std::memory_order_relaxed); }

    // Raw bytes of the data region (what follows the data position), under the file lock.
    bool ReadRaw(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);

    static bool IsArchiveFile(FileAccessor& file);

private:
    ~ArchiveStorageReader();

    int ReadContainer(uint64_t containerPosition);
    int ReadOrbelFS(ArchiveFieldReader& reader, uint64_t containerPosition, uint64_t fileSize);
    int ReadLegacyWeb(ArchiveFieldReader& reader, ArchiveKind kind, uint64_t containerPosition, uint64_t fileSize);
    int ReadOrbelArchive(ArchiveFieldReader& reader, uint64_t containerPosition, uint64_t fileSize);
    bool BuildOffsets(uint64_t fileSize);
    bool NodesFitTheStream(const ArchiveNodeList& nodes) const;

    int FindBlock(uint64_t position) const;
    Decompressor* GetDecompressor(uint32_t kind);
    ArchiveBlockCacheEntry* FindCachedBlock(uint32_t block, uint32_t offset);
    // Null with `taken` set when another reader took an entry for the block after this one looked for it.
    ArchiveBlockCacheEntry* AcquireCacheEntry(uint32_t block, bool& taken);
    void ResetCacheEntry(ArchiveBlockCacheEntry& entry, int32_t block);
    int FillWholeBlock(ArchiveBlockCacheEntry& entry);
    int StepStream(ArchiveBlockCacheEntry& entry);
    void FreeCache();
    void FeedDirectory(uint64_t position, const void* data, uint64_t size);

    std::atomic<int32_t> m_References{1};
    ArchiveKind m_Kind = kArchiveNotAContainer;
    ArchiveHeader m_Header;
    uint8_t m_Hash[16] = {};
    ArchiveBlockList m_Blocks;
    ArchiveNodeList m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    ChunkedMemoryFileData* m_DirectoryBuffer = nullptr;
    std::atomic<bool> m_DirectoryReady{false};
    Mutex m_DirectoryLock;

    FileEntry m_Entry;
    FileAccessor m_File;
    uint64_t m_DataPosition = 0;
    uint64_t m_BytesRead = 0;
    int32_t m_OpenCount = 0;
    Mutex m_FileLock;
    bool m_LegacyWebSkip = false;
    EngineString m_MountPrefix;

    dynamic_array<ArchiveBlockCacheEntry*> m_Cache;
    Mutex m_CacheLock;
    int32_t m_CacheCounter = 0;
    Decompressor* m_Decompressors[5] = {};
    std::atomic<uint64_t> m_WholeBlockDecodes{0};
};
