#pragma once

#include "Runtime/Serialize/CacheReaderBase.h"

// Serves an array of equally sized memory blocks it does not own.
class BlockListCacheReader : public CacheReaderBase
{
public:
    BlockListCacheReader(uint8_t* const* blocks, size_t blockCount, size_t blockSize, size_t length)
        : m_Blocks(blocks), m_BlockCount(blockCount), m_BlockSize(blockSize), m_Length(length)
    {
    }

    void DirectRead(uint8_t* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    size_t GetDataLength() const override { return m_Length; }
    uint8_t* GetAddressOfMemory() override { return m_BlockCount > 0 ? m_Blocks[0] : nullptr; }

private:
    uint8_t* const* m_Blocks;
    size_t m_BlockCount;
    size_t m_BlockSize;
    size_t m_Length;
};
