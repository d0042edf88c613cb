#pragma once

#include "Runtime/Archives/ArchiveWriter.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ArchiveConversionWorker;
class ArchiveStorageReader;
class MemoryFile;
class StreamingMemoryFileData;
class ConversionSourceFile;

// The client of a conversion: decides the output once the header is in. Either answer false aborts it.
class ArchiveConversionListener
{
public:
    virtual ~ArchiveConversionListener() = default;
    virtual bool OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader& reader) = 0;
    virtual bool OnDirectoryRead(ArchiveConversionWorker& worker, ArchiveStorageReader& reader) = 0;
};

// Takes an "OrbelFS" container (or a legacy web stream) as its bytes arrive and writes it to a target file:
// copied unchanged when its blocks already read in place, else re-cut into new blocks by the ArchiveWriter.
// The work runs inside each Write, or on a thread of its own that the feeder may run at most a few chunks ahead of.
// Write, Finish and destruction belong to one feeding thread.
class ArchiveConversionWorker
{
public:
    ArchiveConversionWorker(ArchiveConversionListener* listener, bool threaded);
    // Never waits on the feeder: a Write blocked on another thread returns -1 first.
    ~ArchiveConversionWorker();
    ArchiveConversionWorker(const ArchiveConversionWorker&) = delete;
    ArchiveConversionWorker& operator=(const ArchiveConversionWorker&) = delete;

    void SetThreadPriority(ThreadPriority priority);
    // 0 accepted, 1 accepted but more bytes are needed (inline only), -1 failed or already finished.
    int Write(const void* data, uint32_t size);
    // Normally called from OnHeaderRead. Kind 0 or 2 (LZ4); the block size of the new blocks.
    bool OpenOutput(const char* path, uint32_t kind, uint32_t blockSize);
    // The CRC-32 of the uncompressed data when the blocks were re-cut, 0 for a copy.
    bool Finish(uint32_t* crc);

    ArchiveStorageReader* GetReader() const { return m_Reader; }
    // Progress once the header is in: the position reached and the one to reach.
    uint64_t GetConvertedPosition() const { return m_Converted.load(std::memory_order_relaxed); }
    uint64_t GetEndPosition() const { return m_End.load(std::memory_order_relaxed); }

    // Tests: a held worker converts nothing until let go, and the feeder's wait shows without timing.
    void HoldForTesting(bool hold);
    bool IsFeederWaiting() const;

private:
    static void* ThreadRoutine(void* worker);
    int Step();
    int ReadHeader();
    int OpenReader();
    int CopyRaw();
    int Reblock();
    uint64_t ReadableEnd(uint64_t position, uint64_t want) const;
    void StopFeeding();

    ArchiveConversionListener* m_Listener;
    StreamingMemoryFileData* m_Stream = nullptr;
    MemoryFile* m_StreamReader = nullptr;
    FileEntry m_StreamEntry;
    ConversionSourceFile* m_Source = nullptr; // owned by the reader's file entry
    std::atomic<uint64_t> m_Received{0};
    uint64_t m_Needed = 0;
    uint64_t m_Declared = 0; // the container's size as its header gives it
    ArchiveStorageReader* m_Reader = nullptr;
    bool m_HeaderRead = false;
    bool m_DirectoryReported = false;
    std::atomic<uint64_t> m_Converted{0};
    std::atomic<uint64_t> m_End{0};
    dynamic_array<uint64_t> m_BlockStarts;  // uncompressed, block count + 1
    dynamic_array<uint64_t> m_StoredStarts; // compressed, block count + 1

    FileAccessor m_RawOutput;
    bool m_RawOpen = false;
    ArchiveWriter* m_Writer = nullptr;
    uint32_t m_BlockSize = 0;
    dynamic_array<uint8_t> m_CopyBuffer;
    bool m_Finished = false;

    Thread m_Thread;
    Semaphore m_WakeUp;
    std::atomic<bool> m_InputComplete{false};
    bool m_Threaded;
    bool m_ThreadStarted = false;
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_Held{false};

    // Writes in progress, so that destruction waits for a feeder it has woken.
    std::mutex m_WritersLock;
    std::condition_variable m_WritersDone;
    int m_Writers = 0;
};
