#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/CacheWriterBase.h"

// Writes into a byte buffer it does not own, growing it a block of 256 at a time; CompleteWriting trims the
// buffer to the bytes written. Completion fails once a block could not be given.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& buffer) : m_Buffer(buffer) {}

    bool CompleteWriting(size_t finalSize) override;
    void LockBlockForWrite(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetDataLength() const override { return m_Buffer.size(); }
    uint8_t* GetAddressOfMemory() override { return m_Buffer.data(); }

private:
    dynamic_array<uint8_t>& m_Buffer;
    bool m_Failed = false;
};
