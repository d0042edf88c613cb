#pragma once

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"

// Serves the blocks of a file from two block buffers, read through the asynchronous read manager: locking a
// block queues the read of the block after it into the other buffer, so sequential reads stream from disk
// while the current block is parsed. A slot whose block is still locked is not reused while the other slot
// is free. The block size comes from the owner. A read that fails hands out zeros
// and reports the file's corruption once, never bytes left from another block.
class FileCacheReader : public CacheReaderBase
{
public:
    FileCacheReader(const char* path, size_t blockSize);
    // Waits for the reads still in flight.
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    // A range past the end reports "m_FileSize - position < size"; the bytes past the end read as zeros.
    void DirectRead(uint8_t* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    size_t GetDataLength() const override { return m_FileSize; }

private:
    static constexpr size_t kNoBlock = ~size_t(0);
    static constexpr int kSlotCount = 2;

    struct Slot
    {
        uint8_t* buffer = nullptr;
        size_t block = kNoBlock;
        size_t validBytes = 0;
        int lockCount = 0;
        AsyncReadCommand command;
    };

    size_t BytesInBlock(size_t block) const;
    // Queues the block's read into the slot; a block past the end holds nothing.
    void StartBlockRead(Slot& slot, size_t block);
    Slot& ChooseSlotFor(size_t block);
    // Waits for the slot's read; a failed read leaves zeros and reports.
    void FinishBlockRead(Slot& slot);
    void ReportCorruptionOnce();

    size_t m_BlockSize;
    size_t m_FileSize = 0;
    EngineString m_Path;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_DirectRead;
    bool m_ReportedCorruption = false;
};
