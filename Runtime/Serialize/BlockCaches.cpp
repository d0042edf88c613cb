#include "Runtime/Serialize/BlockListCacheReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include <cstring>

namespace {
size_t Min(size_t a, size_t b)
{
    return a < b ? a : b;
}
} // namespace

void ReadThroughCache(CacheReaderBase& cache, uint8_t* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    const size_t blockSize = cache.GetBlockSize();
    const size_t end = position + size;
    for (size_t block = position / blockSize; block <= (end - 1) / blockSize; ++block) {
        uint8_t* start = nullptr;
        uint8_t* stop = nullptr;
        cache.LockBlock(block, start, stop);
        const size_t blockPosition = block * blockSize;
        const size_t first = position > blockPosition ? position : blockPosition;
        const size_t last = Min(end, blockPosition + static_cast<size_t>(stop - start));
        if (last > first)
            std::memcpy(destination + (first - position), start + (first - blockPosition), last - first);
        cache.UnlockBlock(block);
    }
}

void MemoryCacheReader::DirectRead(uint8_t* destination, size_t position, size_t size)
{
    if (position >= m_Buffer.size())
        return;
    std::memcpy(destination, m_Buffer.data() + position, Min(size, m_Buffer.size() - position));
}

void MemoryCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    uint8_t* data = const_cast<uint8_t*>(m_Buffer.data());
    const size_t position = block * kBlockSize;
    if (position >= m_Buffer.size()) {
        start = end = data + m_Buffer.size();
        return;
    }
    start = data + position;
    end = start + Min(kBlockSize, m_Buffer.size() - position);
}

bool MemoryCacheWriter::CompleteWriting(size_t finalSize)
{
    m_Buffer.resize_uninitialized(finalSize);
    if (m_Buffer.owns_data())
        m_Buffer.shrink_to_fit();
    return !m_Failed && m_Buffer.size() == finalSize;
}

void MemoryCacheWriter::LockBlockForWrite(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t needed = (block + 1) * kBlockSize;
    if (m_Buffer.size() < needed)
        m_Buffer.resize_uninitialized(needed);
    if (m_Buffer.size() < needed) {
        // Out of memory: a block of nothing, so every write of this block is dropped.
        start = end = nullptr;
        m_Failed = true;
        return;
    }
    start = m_Buffer.data() + block * kBlockSize;
    end = start + kBlockSize;
}

void BlockListCacheReader::DirectRead(uint8_t* destination, size_t position, size_t size)
{
    ReadThroughCache(*this, destination, position, size);
}

void BlockListCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t position = block * m_BlockSize;
    if (block >= m_BlockCount || position >= m_Length) {
        start = end = nullptr;
        return;
    }
    start = m_Blocks[block];
    end = start + Min(m_BlockSize, m_Length - position);
}
