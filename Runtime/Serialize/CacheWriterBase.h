#pragma once

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstddef>
#include <cstdint>

// A sink of fixed-size blocks written through a BufferedCacheWriter.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    virtual bool CompleteWriting(size_t finalSize) = 0;
    // No writer writes around its blocks.
    virtual bool DirectWrite(const uint8_t* /*source*/, size_t /*position*/, size_t /*size*/) { return false; }
    virtual void LockBlockForWrite(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual size_t GetDataLength() const = 0;
    virtual uint8_t* GetAddressOfMemory()
    {
        ORBEL_ERROR("GetAddressOfMemory called on CacheWriterBase which does not support it");
        return nullptr;
    }
};
