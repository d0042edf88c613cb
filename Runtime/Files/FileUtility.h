#pragma once

#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <set>
#include <string_view>

// Path-level file operations over the virtual file system. Each builds its own entry, so any thread may call
// them. Failures answer false, 0 or empty and print nothing unless said.

bool IsAbsolutePath(const char* path);
EngineString ToAbsolutePath(const char* path);
bool IsFileCreated(std::string_view path);
bool IsDirectoryCreated(std::string_view path);
bool IsFileOrDirectoryExisting(std::string_view path);
bool IsFileLocked(std::string_view path);
// True when the folder exists or was made; a file in its place gives false silently; a failure to create
// prints "CreateDirectory '<absolute path>' failed: <system text>".
bool CreateDirectoryIfMissing(std::string_view path);
// Creates every missing folder down to the path.
bool CreateDirectoryRecursive(std::string_view path);
bool DeleteFileOrDirectory(std::string_view path);
// A new folder named the base followed directly by the 32 hexadecimal digits of a new GUID (no separator added);
// a name that exists or a folder that cannot be made is reported as a warning and another tried, up to attempts
// times. Empty after the last failure.
EngineString CreateTemporaryCacheDirectory(std::string_view base, int attempts);
constexpr int kTemporaryCacheDirectoryAttempts = 100;
// True when the path's parent (either separator) is empty or an existing folder.
bool ParentFolderExists(std::string_view path);
// Moves the source onto the target, replacing it: an existing target is kept as "<target>.bak" during the move and
// put back when the move fails, else deleted.
bool MoveFileOrDirectoryReplacing(std::string_view source, std::string_view target);
// As above, but refused without the target's parent folder, and onto an existing folder unless the two paths
// differ only in the case of ASCII letters (a rename).
bool MoveFileOrDirectory(std::string_view source, std::string_view target);
uint64_t GetFileLength(std::string_view path);
bool SetFileFlags(std::string_view path, uint32_t clearBits, uint32_t setBits);
// The bytes read.
uint64_t ReadFromFile(std::string_view path, void* buffer, uint64_t position, uint64_t size);
// The whole file; on a failed open the string is untouched, on a short read it is emptied.
bool ReadTextFile(EngineString& out, std::string_view path);
// Creates or truncates the file and writes the buffer.
bool WriteBytesToFile(const void* buffer, uint64_t size, std::string_view path);

using EngineStringSet = std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFile>>;
// The folder's direct children that pass the filter, as paths.
bool GetFolderContents(std::string_view path, uint32_t filter, EngineStringSet& out);

bool SetCurrentDirectory(std::string_view path);
EngineString GetCurrentDirectory();
