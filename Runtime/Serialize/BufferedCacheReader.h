#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Serialize/CacheReaderBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class ResourceImage;

// Reading cursor over a block cache. Reads inside the locked block are a compare and a copy; block changes
// and bounds checks happen on the slow path only. A read outside [range start, range end) or past the data
// reports the file's corruption once and yields zero bytes from then on, until the next InitRead.
// Defined in the header so that every class's transfer routine can be instantiated without a link-time
// dependency on the serialization library.
class BufferedCacheReader
{
public:
    static constexpr int kResourceImageCount = 3;

    BufferedCacheReader() = default;
    ~BufferedCacheReader() { UnlockCurrentBlock(); }
    BufferedCacheReader(const BufferedCacheReader&) = delete;
    BufferedCacheReader& operator=(const BufferedCacheReader&) = delete;

    void InitRead(CacheReaderBase& cache, size_t start, size_t size)
    {
        UnlockCurrentBlock();
        m_Cache = &cache;
        m_BlockSize = cache.GetBlockSize();
        m_RangeStart = start;
        m_RangeEnd = start + size;
        m_OutOfBounds = false;
        LockBlockAt(start);
    }

    void SetPosition(size_t position)
    {
        CheckBounds(position, 0);
        if (m_OutOfBounds)
            return;
        const size_t block = position / m_BlockSize;
        if (block != m_BlockIndex || !m_BlockStart)
            LockBlockAt(position);
        else
            m_Cursor = m_BlockStart + (position - block * m_BlockSize);
    }

    size_t GetPosition() const
    {
        return m_BlockIndex == kNoBlock ? m_RangeStart : m_BlockIndex * m_BlockSize + (m_Cursor - m_BlockStart);
    }
    size_t GetRangeEnd() const { return m_RangeEnd; }
    // Bytes between the cursor and the end of the range (0 once out of bounds).
    size_t GetBytesLeft() const
    {
        const size_t position = GetPosition();
        return m_OutOfBounds || position >= m_RangeEnd ? 0 : m_RangeEnd - position;
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }

    // Checks the final position, releases the block and returns the position.
    size_t End()
    {
        const size_t position = GetPosition();
        CheckBounds(position, 0);
        UnlockCurrentBlock();
        return position;
    }

    void Skip(size_t count)
    {
        if (static_cast<size_t>(m_BlockEnd - m_Cursor) >= count && !m_OutOfBounds)
            m_Cursor += count;
        else
            SetPosition(GetPosition() + count);
    }

    template <typename T> void Read(T& value) { CachedRead(reinterpret_cast<uint8_t*>(&value), sizeof(T)); }

    void CachedRead(uint8_t* destination, size_t count)
    {
        if (static_cast<size_t>(m_BlockEnd - m_Cursor) >= count) {
            std::memcpy(destination, m_Cursor, count);
            m_Cursor += count;
            return;
        }
        ReadSlow(destination, count);
    }

    // For requests up to one block.
    void ReadSlow(uint8_t* destination, size_t count)
    {
        const size_t position = GetPosition();
        CheckBounds(position, count);
        if (m_OutOfBounds) {
            std::memset(destination, 0, count);
            return;
        }
        SetPosition(position);
        const size_t inBlock = Min(count, static_cast<size_t>(m_BlockEnd - m_Cursor));
        std::memcpy(destination, m_Cursor, inBlock);
        if (inBlock == count) {
            m_Cursor += count;
            return;
        }
        SetPosition(position + count);
        const size_t rest = count - inBlock;
        if (static_cast<size_t>(m_Cursor - m_BlockStart) < rest) {
            std::memset(destination + inBlock, 0, rest); // the cache handed out a short block
            return;
        }
        std::memcpy(destination + inBlock, m_Cursor - rest, rest);
    }

    // For requests of any size: whole blocks go straight from the cache into the destination.
    void ReadBytes(uint8_t* destination, size_t count)
    {
        if (static_cast<size_t>(m_BlockEnd - m_Cursor) >= count) {
            std::memcpy(destination, m_Cursor, count);
            m_Cursor += count;
            return;
        }
        size_t position = GetPosition();
        CheckBounds(position, count);
        if (m_OutOfBounds) {
            std::memset(destination, 0, count);
            return;
        }
        const size_t head = Min(count, m_BlockSize - position % m_BlockSize);
        ReadSlow(destination, head);
        position += head;
        size_t done = head;
        const size_t wholeBlocks = (count - done) / m_BlockSize * m_BlockSize;
        if (wholeBlocks > 0) {
            m_Cache->DirectRead(destination + done, position, wholeBlocks);
            done += wholeBlocks;
            position += wholeBlocks;
            SetPosition(position);
        }
        while (done < count) {
            const size_t piece = Min(count - done, m_BlockSize);
            ReadSlow(destination + done, piece);
            done += piece;
        }
    }

    // Block sizes are multiples of 4, so aligning inside the block aligns the absolute position.
    void Align()
    {
        const size_t offset = static_cast<size_t>(m_Cursor - m_BlockStart);
        const size_t aligned = (offset + 3) & ~size_t(3);
        if (aligned <= static_cast<size_t>(m_BlockEnd - m_BlockStart) && !m_OutOfBounds)
            m_Cursor = m_BlockStart + aligned;
        else
            SetPosition(GetPosition() + (aligned - offset));
    }

    // Reports the corruption once and enters the out-of-bounds state when [position, position + size) is not
    // inside both the data and the range.
    void CheckBounds(size_t position, size_t size)
    {
        if (m_OutOfBounds)
            return;
        const bool pastData = position > m_Cache->GetDataLength() || size > m_Cache->GetDataLength() - position;
        const bool pastRange = position > m_RangeEnd || size > m_RangeEnd - position;
        if (!pastData && !pastRange && position >= m_RangeStart)
            return;
        ReportCorruption();
    }

    // The one rule for a stored count of elements whose data starts at the cursor, in every reading mode: it
    // must not be negative, and that many elements of at least elementBytes each (one byte at least) must fit
    // in what the range still holds. A count that breaks it raises the corruption report; the caller then
    // keeps its field as it was.
    bool CheckStoredCount(int64_t count, size_t elementBytes)
    {
        if (m_OutOfBounds)
            return false;
        const size_t perElement = elementBytes > 0 ? elementBytes : 1;
        if (count >= 0 && static_cast<uint64_t>(count) <= GetBytesLeft() / perElement)
            return true;
        ReportCorruption();
        return false;
    }

private:
    void ReportCorruption()
    {
        ReportCorruptedCacheFile(m_Cache->GetPathName());
        m_OutOfBounds = true;
        m_BlockEnd = m_Cursor; // every later read takes the slow path and gets zeros
    }

public:
    void SetResourceImages(ResourceImage* const images[kResourceImageCount])
    {
        for (int index = 0; index < kResourceImageCount; ++index)
            m_ResourceImages[index] = images[index];
    }
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }
    CacheReaderBase* GetCache() const { return m_Cache; }

private:
    static constexpr size_t kNoBlock = ~size_t(0);
    static size_t Min(size_t a, size_t b) { return a < b ? a : b; }

    void LockBlockAt(size_t position)
    {
        UnlockCurrentBlock();
        m_BlockIndex = position / m_BlockSize;
        m_Cache->LockBlock(m_BlockIndex, m_BlockStart, m_BlockEnd);
        const size_t blockPosition = m_BlockIndex * m_BlockSize;
        // The fast path never passes the range end.
        if (m_RangeEnd < blockPosition + static_cast<size_t>(m_BlockEnd - m_BlockStart))
            m_BlockEnd = m_RangeEnd > blockPosition ? m_BlockStart + (m_RangeEnd - blockPosition) : m_BlockStart;
        const size_t offset = position - blockPosition;
        m_Cursor = offset <= static_cast<size_t>(m_BlockEnd - m_BlockStart) ? m_BlockStart + offset : m_BlockEnd;
    }

    void UnlockCurrentBlock()
    {
        if (m_Cache && m_BlockIndex != kNoBlock)
            m_Cache->UnlockBlock(m_BlockIndex);
        m_BlockIndex = kNoBlock;
    }

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cache = nullptr;
    size_t m_BlockIndex = kNoBlock;
    size_t m_BlockSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    bool m_OutOfBounds = false;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
};
