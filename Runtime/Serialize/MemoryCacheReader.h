#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/CacheReaderBase.h"

// Reads a byte buffer it does not own, in blocks of 256.
class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& buffer) : m_Buffer(buffer) {}

    void DirectRead(uint8_t* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetDataLength() const override { return m_Buffer.size(); }
    uint8_t* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Buffer.data()); }

private:
    const dynamic_array<uint8_t>& m_Buffer;
};
