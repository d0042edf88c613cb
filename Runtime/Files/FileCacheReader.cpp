#include "Runtime/Files/FileCacheReader.h"

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"

#include <cstring>

FileCacheReader::FileCacheReader(const char* path, size_t blockSize)
    : m_BlockSize(blockSize > 0 ? blockSize : 1), m_Path(ToAbsolutePath(path))
{
    m_FileSize = static_cast<size_t>(FileEntry(m_Path.c_str()).Size());
    m_File.Open(m_Path.c_str(), kFileOpenRead);
    for (Slot& slot : m_Slots) {
        slot.buffer = static_cast<uint8_t*>(ORBEL_MALLOC(kMemFile, m_BlockSize));
        slot.command.path = m_Path;
    }
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots) {
        if (slot.command.IsInFlight() && !GetAsyncReadManager().TryCancel(slot.command))
            GetAsyncReadManager().WaitForCompletion(slot.command);
        ORBEL_FREE(kMemFile, slot.buffer);
    }
}

size_t FileCacheReader::BytesInBlock(size_t block) const
{
    if (block > m_FileSize / m_BlockSize)
        return 0;
    size_t position = block * m_BlockSize;
    return m_FileSize - position < m_BlockSize ? m_FileSize - position : m_BlockSize;
}

FileCacheReader::Slot* FileCacheReader::FindSlot(size_t block)
{
    for (Slot& slot : m_Slots) {
        if (slot.block == block)
            return &slot;
    }
    return nullptr;
}

FileCacheReader::Slot& FileCacheReader::TakeSlotFor(size_t block)
{
    Slot* chosen = nullptr;
    for (Slot* slot : {&m_Slots[1], &m_Slots[0]}) {
        if (!chosen && slot->lockCount == 0 && !slot->command.IsInFlight())
            chosen = slot;
    }
    if (!chosen) {
        chosen = m_Slots[0].lockCount == 0 || m_Slots[1].lockCount > 0 ? &m_Slots[0] : &m_Slots[1];
        if (!GetAsyncReadManager().TryCancel(chosen->command))
            GetAsyncReadManager().WaitForCompletion(chosen->command);
    }
    chosen->block = block;
    chosen->validBytes = BytesInBlock(block);
    chosen->readAhead = false;
    return *chosen;
}

void FileCacheReader::QueueReadAhead(Slot& slot, size_t block)
{
    slot.block = block;
    slot.validBytes = BytesInBlock(block);
    slot.command.buffer = slot.buffer;
    slot.command.position = static_cast<uint64_t>(block) * m_BlockSize;
    slot.command.size = slot.validBytes;
    slot.readAhead = true;
    double started = GetTimeSinceStartup();
    AsyncReadRequest(slot.command);
    slot.handOffSeconds = GetTimeSinceStartup() - started;
}

void FileCacheReader::NoteReadAheadOutcome(Slot& slot, double waitSeconds)
{
    if (!slot.readAhead)
        return;
    slot.readAhead = false;
    bool costly = slot.handOffSeconds + waitSeconds >= m_ReadHereSeconds;
    if (!costly) {
        m_CostlyReadAheadsInARow = 0;
        m_StretchReadAlone = kFirstStretchReadAlone;
        return;
    }
    if (m_CostlyReadAheadsInARow >= kCostlyReadAheadsBeforeReadingAlone &&
        m_StretchReadAlone < kLongestStretchReadAlone)
        m_StretchReadAlone *= 2; // the try after a stretch failed too
    ++m_CostlyReadAheadsInARow;
}

bool FileCacheReader::ReadAheadPays()
{
    if (m_CostlyReadAheadsInARow < kCostlyReadAheadsBeforeReadingAlone)
        return true;
    if (++m_BlocksReadAloneSoFar < m_StretchReadAlone)
        return false;
    m_BlocksReadAloneSoFar = 0;
    return true;
}

void FileCacheReader::ReadHere(Slot& slot)
{
    double started = GetTimeSinceStartup();
    uint64_t read = 0;
    if (slot.validBytes > 0)
        read = m_File.ReadAt(static_cast<uint64_t>(slot.block) * m_BlockSize, slot.validBytes, slot.buffer);
    slot.command.status.store(read == slot.validBytes ? kAsyncReadDone : kAsyncReadFailed, std::memory_order_relaxed);
    m_ReadHereSeconds = GetTimeSinceStartup() - started;
}

void FileCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    Slot* slot = FindSlot(block);
    bool readHere = slot == nullptr;
    if (!slot)
        slot = &TakeSlotFor(block);
    else if (slot->command.IsInFlight() && GetAsyncReadManager().TryCancel(slot->command))
        readHere = true;

    // Reading ahead pays only for a sequential stream: after a jump the next block is rarely wanted, and its
    // read would keep the slot and the read thread busy for nothing.
    bool sequential = m_LastLocked == kNoBlock || block == m_LastLocked || block == m_LastLocked + 1;
    m_LastLocked = block;
    Slot& other = slot == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    if (sequential && other.lockCount == 0 && !other.command.IsInFlight() && other.block != block + 1 &&
        BytesInBlock(block + 1) > 0 && ReadAheadPays())
        QueueReadAhead(other, block + 1);

    // Only a read-ahead wanted for the first time is timed: a block locked again costs no clock reading.
    double started = slot->readAhead ? GetTimeSinceStartup() : 0;
    if (readHere)
        ReadHere(*slot);
    else
        GetAsyncReadManager().WaitForCompletion(slot->command);
    if (slot->readAhead)
        NoteReadAheadOutcome(*slot, GetTimeSinceStartup() - started);
    if (slot->command.GetStatus() == kAsyncReadFailed) {
        std::memset(slot->buffer, 0, slot->validBytes);
        ReportCorruptionOnce();
    }
    ++slot->lockCount;
    start = slot->buffer;
    end = slot->buffer + slot->validBytes;
}

void FileCacheReader::UnlockBlock(size_t block)
{
    Slot* slot = FindSlot(block);
    if (slot && slot->lockCount > 0)
        --slot->lockCount;
}

void FileCacheReader::DirectRead(uint8_t* destination, size_t position, size_t size)
{
    size_t available = position < m_FileSize ? m_FileSize - position : 0;
    if (available < size) {
        ORBEL_ERROR("m_FileSize - position < size");
        std::memset(destination + available, 0, size - available);
    } else {
        available = size;
    }
    if (available > 0 && m_File.ReadAt(position, available, destination) != available) {
        std::memset(destination, 0, available);
        ReportCorruptionOnce();
    }
}

void FileCacheReader::ReportCorruptionOnce()
{
    if (m_ReportedCorruption)
        return;
    m_ReportedCorruption = true;
    ReportCorruptedCacheFile(m_Path.c_str());
}
