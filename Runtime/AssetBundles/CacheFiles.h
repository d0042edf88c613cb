#pragma once

#include "Runtime/Files/ConfinedFolder.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The plain-text files of the bundle cache: a cache folder's "__info" (expiration, format, oldest entry time) and
// an entry folder's "__info" (tag -1, last-used time, file names). They may come from another process or an
// older run, so every reader treats them as outside data.

using CacheFileNames = std::vector<EngineString, stl_allocator<EngineString, kMemFile>>;

// The files of an entry folder besides its "__info", and the root's folder of entries being written.
constexpr const char* kCacheDataFileName = "__data";
constexpr const char* kCacheLockFileName = "__lock";
constexpr const char* kCacheTempFolderName = "Temp";

// Larger information files are refused unread.
constexpr uint64_t kMaxCacheInfoFileSize = 64 * 1024;
constexpr int32_t kCacheInfoFormatVersion = 1;

// Every file and folder of the cache is reached below the cache root without following a link (ConfinedFolder.h):
// another process, or a person, may have planted one there. A path refused for a link on the way, or for leaving
// the cache after normalising, is reported once as a warning and left as it is.
void ReportRefusedCachePath(std::string_view path);
// What the path names; a link at its end (kLink) or on the way (kRefused) is reported.
ConfinedEntry InspectCachePath(std::string_view path);
// A folder of the cache (made when create is set) that no link leads to: false, reported, when one does.
bool IsCacheFolderReachable(std::string_view path, bool create);
// Removes what the path names, never through a link; true when nothing is there; false when refused (a link
// there or on the way: reported and left) or failed.
bool RemoveCachePath(std::string_view path);
// The file opened under the root as OpenConfinedFile opens it; -1, reported when refused.
int OpenCacheFile(std::string_view path, int flags);

// Writes the text as the whole file (create or truncate) with attribute bits 2 and 8; false on a failed open or
// a short write.
bool WriteCacheTextFile(std::string_view path, std::string_view text);

// "<expiration>\n1\n<oldest>\n", every time a full decimal.
EngineString FormatCacheInfo(int64_t expiration, int64_t oldestTime);
// The folder's cache "__info": false without a line; one line gives the expiration alone; else a format below 1
// or a missing third line is false, as is a line that holds no number. Nothing is changed unless it reads.
bool ReadCacheInfo(std::string_view folder, int64_t& expiration, int64_t& oldestTime);
bool ParseCacheInfo(std::string_view text, int64_t& expiration, int64_t& oldestTime);

// Answers the bytes written, 0 on failure.
size_t WriteEntryInfo(std::string_view folder, const CacheFileNames& names, int64_t time);
size_t WriteEntryInfoNow(std::string_view folder, const CacheFileNames& names);
// Whether the entry's "__info" is valid; time and names may be null and are set only when it is (an invalid file
// leaves both as they were). Its names must be as many as it counts (read only as far as the file holds lines),
// each one folder-free file name.
bool ReadEntryInfo(std::string_view folder, int64_t* time, CacheFileNames* names);
bool ParseEntryInfo(std::string_view text, int64_t* time, CacheFileNames* names);

// Bytes of every file below the path, links left out (and what lies too deep for a file entry's path); 0 when it
// is no folder.
uint64_t GetDirectorySize(std::string_view path);

// Ascending byte order of the paths: the order caches and entries are visited in.
void SortByPath(FileEntryInfoList& children);

// Seconds since 1970-01-01 UTC.
int64_t GetCacheTimeNow();
