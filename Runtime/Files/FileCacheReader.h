#pragma once

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Serialize/CacheReaderBase.h"

// Serves the blocks of a file from two block buffers. Locking a block of a sequential stream queues the read
// of the block after it into the other buffer on the asynchronous read thread, so sequential reads stream from
// disk while the current block is parsed. A block that is needed now and that the thread has not started yet
// is read on the calling thread instead: waking the thread and waiting for it would cost more than the read.
// A stream whose read-aheads keep costing the caller as much as reading the block itself (the data is in
// memory, and queuing, which may wake the thread onto the caller's core, and waiting cost more than the read)
// reads alone for a stretch of blocks, then tries one read-ahead again, doubling the stretch while the tries
// keep failing.
// A slot whose block is still locked is not reused while the other slot is free. The block size comes from
// the owner. A read that fails hands out zeros and reports the file's corruption once, never bytes left from
// another block.
class FileCacheReader : public CacheReaderBase
{
public:
    FileCacheReader(const char* path, size_t blockSize);
    // Takes back or waits for the reads still queued.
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
    // Read-aheads that cost as much as a read in a row before the stream reads alone, and the bounds of its stretches
    // of blocks read alone.
    static constexpr size_t kCostlyReadAheadsBeforeReadingAlone = 4;
    static constexpr size_t kFirstStretchReadAlone = 32;
    static constexpr size_t kLongestStretchReadAlone = 1024;

    struct Slot
    {
        uint8_t* buffer = nullptr;
        size_t block = kNoBlock;
        size_t validBytes = 0;
        int lockCount = 0;
        bool readAhead = false;    // queued ahead and not locked since
        double handOffSeconds = 0; // the caller's time spent queuing the read-ahead
        // The slot's read, queued or made here; its status tells whether the buffer holds the block.
        AsyncReadCommand command;
    };

    size_t BytesInBlock(size_t block) const;
    Slot* FindSlot(size_t block);
    // A slot for the block, preferring one that is neither locked nor being read.
    Slot& TakeSlotFor(size_t block);
    void QueueReadAhead(Slot& slot, size_t block);
    // Counts whether the slot's read-ahead, now obtained after waitSeconds, cost the caller as much as a read.
    void NoteReadAheadOutcome(Slot& slot, double waitSeconds);
    bool ReadAheadPays();
    void ReadHere(Slot& slot);
    void ReportCorruptionOnce();

    size_t m_BlockSize;
    size_t m_FileSize = 0;
    EngineString m_Path;
    File m_File;
    Slot m_Slots[kSlotCount];
    size_t m_LastLocked = kNoBlock; // tells a sequential stream from jumps
    size_t m_CostlyReadAheadsInARow = 0;
    double m_ReadHereSeconds = 0; // the last block read on the calling thread
    size_t m_StretchReadAlone = kFirstStretchReadAlone;
    size_t m_BlocksReadAloneSoFar = 0;
    bool m_ReportedCorruption = false;
};
