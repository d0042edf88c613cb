#pragma once

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstddef>
#include <cstdint>

// A source of fixed-size blocks of a file or of memory, read through a BufferedCacheReader.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Reads from any position, bypassing the blocks.
    virtual void DirectRead(uint8_t* destination, size_t position, size_t size) = 0;
    // Makes a block resident; [start, end) are its valid bytes (empty past the data).
    virtual void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual size_t GetDataLength() const = 0;
    // The whole data when it lies in one piece.
    virtual uint8_t* GetAddressOfMemory()
    {
        ORBEL_ERROR("GetAddressOfMemory called on CacheReaderBase which does not support it");
        return nullptr;
    }
};

// "The file '<path>' is corrupted! ..." as an error: what a reader of a damaged file reports once.
inline void ReportCorruptedCacheFile(const char* pathName)
{
    EngineString message("The file '");
    message += pathName;
    message += "' is corrupted! Remove it and launch orbel again!\n[Position out of bounds!]";
    ORBEL_ERROR(message.c_str());
}

// Copies [position, position + size) block by block; bytes past the data are left untouched.
void ReadThroughCache(CacheReaderBase& cache, uint8_t* destination, size_t position, size_t size);
