#pragma once

#include "Runtime/Serialize/CacheWriterBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writing cursor over a block cache; the counterpart of BufferedCacheReader, header-only for the same reason.
class BufferedCacheWriter
{
public:
    BufferedCacheWriter() = default;
    BufferedCacheWriter(const BufferedCacheWriter&) = delete;
    BufferedCacheWriter& operator=(const BufferedCacheWriter&) = delete;

    void InitWrite(CacheWriterBase& cache)
    {
        m_Cache = &cache;
        m_BlockIndex = 0;
        m_Failed = false;
        m_Cache->LockBlockForWrite(0, m_BlockStart, m_BlockEnd);
        m_Cursor = m_BlockStart;
        if (!m_BlockStart)
            m_Failed = true;
    }

    template <typename T> void Write(const T& value)
    {
        CachedWrite(reinterpret_cast<const uint8_t*>(&value), sizeof(T));
    }

    // The fast path needs room strictly below the block end, so a write that fills the block moves on. Room is
    // measured by difference: after a dropped write both pointers are null.
    void CachedWrite(const uint8_t* source, size_t count)
    {
        if (count < static_cast<size_t>(m_BlockEnd - m_Cursor)) {
            std::memcpy(m_Cursor, source, count);
            m_Cursor += count;
            return;
        }
        WriteSlow(source, count);
    }

    // Writes nothing for more than one block; WriteBytes splits such writes. Once a write is dropped every later
    // one is too, and CompleteWriting fails.
    void WriteSlow(const uint8_t* source, size_t count)
    {
        if (m_Failed || !m_Cache || count > m_Cache->GetBlockSize()) {
            m_Failed = true;
            return;
        }
        const size_t inBlock = Min(count, static_cast<size_t>(m_BlockEnd - m_Cursor));
        if (inBlock > 0)
            std::memcpy(m_Cursor, source, inBlock);
        const size_t target = GetPosition() + count;
        const size_t blockSize = m_Cache->GetBlockSize();
        if (target / blockSize != m_BlockIndex) {
            m_Cache->UnlockBlock(m_BlockIndex);
            m_BlockIndex = target / blockSize;
            m_Cache->LockBlockForWrite(m_BlockIndex, m_BlockStart, m_BlockEnd);
        }
        if (!m_BlockStart) {
            m_Cursor = m_BlockEnd = nullptr; // the cache could not grow: the write is dropped
            m_Failed = true;
            return;
        }
        m_Cursor = m_BlockStart + (target - m_BlockIndex * blockSize);
        const size_t rest = count - inBlock;
        if (rest > 0)
            std::memcpy(m_Cursor - rest, source + inBlock, rest);
    }

    void WriteBytes(const uint8_t* source, size_t count)
    {
        if (count == 0)
            return; // an empty array may come with a null source
        if (count < static_cast<size_t>(m_BlockEnd - m_Cursor)) {
            std::memcpy(m_Cursor, source, count);
            m_Cursor += count;
            return;
        }
        const size_t blockSize = m_Cache ? m_Cache->GetBlockSize() : 0;
        for (size_t done = 0; done < count && blockSize > 0;) {
            const size_t piece = Min(count - done, blockSize);
            WriteSlow(source + done, piece);
            done += piece;
        }
    }

    void Align()
    {
        static const uint8_t kZeros[4] = {};
        const size_t padding = (4 - static_cast<size_t>(m_Cursor - m_BlockStart) % 4) % 4;
        if (padding > 0)
            CachedWrite(kZeros, padding);
    }

    size_t GetPosition() const
    {
        return m_Cache ? m_BlockIndex * m_Cache->GetBlockSize() + static_cast<size_t>(m_Cursor - m_BlockStart) : 0;
    }

    // False when the cache refused to complete or a write was dropped; the caller reports.
    bool CompleteWriting()
    {
        if (!m_Cache)
            return false;
        const size_t finalSize = GetPosition();
        m_Cache->UnlockBlock(m_BlockIndex);
        return m_Cache->CompleteWriting(finalSize) && !m_Failed;
    }

    bool HasFailed() const { return m_Failed; }

private:
    static size_t Min(size_t a, size_t b) { return a < b ? a : b; }

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    size_t m_BlockIndex = 0;
    CacheWriterBase* m_Cache = nullptr;
    bool m_Failed = false;
};
