#pragma once

#include "Runtime/Foundation/Utilities/TimeStamp.h"

#include <cstddef>
#include <cstdint>

// Numbers that every file system handler and its callers share.

// Path buffers hold 1039 characters and the terminator.
constexpr size_t kFilePathBufferSize = 1040;
constexpr size_t kMaxFilePathLength = kFilePathBufferSize - 1;

// The last error an entry keeps after a failed operation.
enum FileSystemErrorCode : int32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 2,
    kFileSystemErrorAccessDenied = 9, // also sharing and lock violations
    kFileSystemErrorDifferentHandlers = 10,
    kFileSystemErrorFailure = 14,
    kFileSystemErrorNotSupported = 15,
};

enum FileOpenMode : int32_t
{
    kFileOpenRead = 0,      // existing file; others may read, write and delete meanwhile
    kFileOpenWrite = 1,     // create or truncate, exclusive
    kFileOpenReadWrite = 2, // open or create, exclusive
    kFileOpenAppend = 3,    // open or create, exclusive, positioned at the end
};

// Any other value counts as kFileSeekBegin.
enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

enum FileLockOperation : int32_t
{
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

enum FileAttributeBits : uint32_t
{
    kFileAttributeTemporary = 1, // ignored for directories
    kFileAttributeNotContentIndexed = 2,
    kFileAttributeHidden = 4,
};

// Bits of Enumerate's filter; each drops the entries it names. 0 keeps everything.
enum FileEnumerationFilterBits : uint32_t
{
    kFileFilterHiddenFiles = 0x02,
    kFileFilterHiddenDirectories = 0x04,
    kFileFilterVisibleFiles = 0x08,
    kFileFilterVisibleDirectories = 0x10,
    kFileFilterJunkNames = 0x20,      // names starting with ".", "cvs" in any case, names ending with "~"
    kFileFilterTemporaryFiles = 0x40, // files ending with ".tmp" in any case
};

// One result of an enumeration.
struct FileEntryInfo
{
    char path[kFilePathBufferSize];
    TimeStamp modificationTime;
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden;
};

// Byte counts out may be null; failing reads and writes report 0 through them.
inline void ClearByteCount(uint64_t* count)
{
    if (count)
        *count = 0;
}

// Copies a path into an info record, cut to the buffer and always terminated; false when it was cut. A cut path
// may name the record's own parent folder: a handler listing outside folders leaves such records out.
bool SetFileEntryInfoPath(FileEntryInfo& info, const char* path);

// True when the filter keeps the entry.
bool PassesEnumerationFilter(const FileEntryInfo& info, uint32_t filter);

// The record ReservedQueryB fills; every handler answers two zeros.
struct ReservedQueryResult
{
    uint64_t first = 0;
    uint64_t second = 0;
};
