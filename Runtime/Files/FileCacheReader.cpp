#include "Runtime/Files/FileCacheReader.h"

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtility.h"

#include <cstring>

FileCacheReader::FileCacheReader(const char* path, size_t blockSize)
    : m_BlockSize(blockSize > 0 ? blockSize : 1), m_Path(ToAbsolutePath(path))
{
    m_FileSize = static_cast<size_t>(FileEntry(m_Path.c_str()).Size());
    for (Slot& slot : m_Slots) {
        slot.buffer = static_cast<uint8_t*>(ORBEL_MALLOC(kMemFile, m_BlockSize));
        slot.command.path = m_Path;
    }
    m_DirectRead.path = m_Path;
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots) {
        GetAsyncReadManager().WaitForCompletion(slot.command);
        ORBEL_FREE(kMemFile, slot.buffer);
    }
}

size_t FileCacheReader::BytesInBlock(size_t block) const
{
    if (block >= m_FileSize / m_BlockSize + 1)
        return 0;
    size_t position = block * m_BlockSize;
    return position >= m_FileSize ? 0 : (m_FileSize - position < m_BlockSize ? m_FileSize - position : m_BlockSize);
}

void FileCacheReader::StartBlockRead(Slot& slot, size_t block)
{
    slot.block = block;
    slot.validBytes = BytesInBlock(block);
    if (slot.validBytes == 0)
        return;
    slot.command.buffer = slot.buffer;
    slot.command.position = static_cast<uint64_t>(block) * m_BlockSize;
    slot.command.size = slot.validBytes;
    AsyncReadRequest(slot.command);
}

FileCacheReader::Slot& FileCacheReader::ChooseSlotFor(size_t block)
{
    for (Slot& slot : m_Slots) {
        if (slot.block == block)
            return slot;
    }
    // Slot 1 first, then slot 0; a block someone still holds locked is never replaced while the other slot
    // can take the read.
    Slot* chosen = nullptr;
    for (Slot* slot : {&m_Slots[1], &m_Slots[0]}) {
        if (!chosen && slot->lockCount == 0 && !slot->command.IsInFlight())
            chosen = slot;
    }
    if (!chosen) {
        chosen = m_Slots[0].lockCount == 0 || m_Slots[1].lockCount > 0 ? &m_Slots[0] : &m_Slots[1];
        GetAsyncReadManager().WaitForCompletion(chosen->command);
    }
    StartBlockRead(*chosen, block);
    return *chosen;
}

void FileCacheReader::FinishBlockRead(Slot& slot)
{
    GetAsyncReadManager().WaitForCompletion(slot.command);
    if (slot.validBytes > 0 && slot.command.GetStatus() == kAsyncReadFailed) {
        std::memset(slot.buffer, 0, slot.validBytes);
        ReportCorruptionOnce();
    }
}

void FileCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    Slot& slot = ChooseSlotFor(block);
    Slot& other = &slot == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    if (other.lockCount == 0 && !other.command.IsInFlight() && other.block != block + 1 && BytesInBlock(block + 1) > 0)
        StartBlockRead(other, block + 1);
    FinishBlockRead(slot);
    ++slot.lockCount;
    start = slot.buffer;
    end = slot.buffer + slot.validBytes;
}

void FileCacheReader::UnlockBlock(size_t block)
{
    for (Slot& slot : m_Slots) {
        if (slot.block == block && slot.lockCount > 0)
            --slot.lockCount;
    }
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
    if (available == 0)
        return;
    m_DirectRead.buffer = destination;
    m_DirectRead.position = position;
    m_DirectRead.size = available;
    AsyncReadRequest(m_DirectRead);
    GetAsyncReadManager().WaitForCompletion(m_DirectRead);
    if (m_DirectRead.GetStatus() == kAsyncReadFailed) {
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
