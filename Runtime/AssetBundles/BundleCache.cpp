#include "Runtime/AssetBundles/BundleCache.h"

#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read as atoi reads it (blanks, a sign, digits, anything after them ignored); a number beyond the int32 range,
// which a folder name is free to hold, counts as none (strtoll holds it at its own limits, outside that range).
int32_t VersionFromFolderName(std::string_view path)
{
    size_t at = path.rfind('@');
    if (at == std::string_view::npos || path.find('/', at) != std::string_view::npos)
        return 0;
    const EngineString digits(path.substr(at + 1));
    const long long version = std::strtoll(digits.c_str(), nullptr, 10);
    if (version < INT32_MIN || version > INT32_MAX)
        return 0;
    return int32_t(version);
}

// Space figures come from scripts (any maximum) and from the disk (any size): they are held at the int64 limits
// rather than wrapped.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

int64_t SaturatingSubtract(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b > 0 ? INT64_MIN : INT64_MAX;
    return difference;
}

int64_t SizeAsSigned(uint64_t size)
{
    return int64_t(std::min<uint64_t>(size, INT64_MAX));
}

void ReleaseEntryLock(File* lockFile)
{
    if (!lockFile)
        return;
    EngineString path = lockFile->GetPath();
    lockFile->Lock(kFileLockRelease);
    lockFile->Close();
    if (!path.empty())
        RemoveCachePath(path);
    DeleteWithLabel(lockFile, kMemFile);
}
} // namespace

BundleCache::~BundleCache()
{
    StopIndexReading();
    for (auto& locked : m_LockedEntries)
        ReleaseEntryLock(locked.second);
    m_LockedEntries.clear();
}

void BundleCache::StopIndexReading()
{
    m_Ready.store(true, std::memory_order_release);
    m_IndexThread.WaitForExit(true);
}

void BundleCache::WaitForIndex()
{
    m_IndexThread.WaitForExit(false);
}

void BundleCache::SetName(std::string_view name)
{
    m_Name = EngineString(name);
    m_Folder = m_Name.empty() ? GetCacheRootPath() : AppendPathName(GetCacheRootPath(), m_Name);
}

EngineString BundleCache::GetEntryPath(std::string_view entryName, bool create) const
{
    return GetCachePath(AppendPathName(m_Name, entryName), create);
}

EngineString BundleCache::GetEntryName(std::string_view url, const Hash128& hash)
{
    size_t slash = url.rfind('/');
    std::string_view file = slash == std::string_view::npos ? url : url.substr(slash + 1);
    EngineString key(file.substr(0, file.find('?')));
    if (hash.IsValid())
        key += Hash128ToString(hash);
    return GenerateHash(key.data(), key.size());
}

bool BundleCache::Open(std::string_view name, bool readIndex, bool ownThread)
{
    SetName(name);
    const EngineString& folder = GetFolder();
    m_ExpirationTime = GetCacheTimeNow() + m_ExpirationDelay;
    int64_t expiration = 0, oldest = 0;
    if (ReadCacheInfo(folder, expiration, oldest))
        m_ExpirationTime = expiration;
    if (!readIndex) {
        m_Ready.store(true, std::memory_order_release);
        return true;
    }
    m_Ready.store(false, std::memory_order_release);
    {
        MutexLock lock(m_Mutex);
        m_SpaceOccupied = 0;
        m_Index.clear();
    }
    if (ownThread) {
        m_IndexThread.SetName("ReadCacheIndex");
        m_IndexThread.Run(&BundleCache::ReadIndexThread, this);
    }
    return true;
}

void* BundleCache::ReadIndexThread(void* self)
{
    static_cast<BundleCache*>(self)->ReadIndex();
    return nullptr;
}

void BundleCache::ReadIndex()
{
    if (IsReady())
        return;
    FileEntryInfoList children(kMemFile);
    FileSystem* fileSystem = GetFileSystem();
    // A cache folder that is a link would index, and later evict, what it leads to.
    if (fileSystem && InspectCachePath(GetFolder()) == ConfinedEntry::kFolder)
        fileSystem->Enumerate(GetFolder().c_str(), children, false, 0);
    SortByPath(children);
    for (const FileEntryInfo& child : children) {
        if (IsReady() || m_IndexThread.IsQuitSignaled())
            break;
        if (child.isSymbolicLink)
            ReportRefusedCachePath(child.path);
        else if (child.isDirectory)
            AddIndexEntry(child.path, GetDirectorySize(child.path));
    }
    MutexLock lock(m_Mutex);
    WriteCacheInfoLocked(false);
    m_Ready.store(true, std::memory_order_release);
}

void BundleCache::SetExpirationDelay(int32_t seconds)
{
    if (seconds > kMaxCacheExpirationDelay) {
        char message[80];
        std::snprintf(message, sizeof(message), "Cache expiration may not be higher then %d", kMaxCacheExpirationDelay);
        ORBEL_ERROR(message);
        seconds = kMaxCacheExpirationDelay;
    }
    MutexLock lock(m_Mutex);
    m_ExpirationDelay = seconds;
    WriteCacheInfoLocked(true);
}

int64_t BundleCache::GetMaximumAvailableDiskSpace()
{
    MutexLock lock(m_Mutex);
    return m_MaximumAvailableDiskSpace;
}

void BundleCache::SetMaximumAvailableDiskSpace(int64_t bytes)
{
    MutexLock lock(m_Mutex);
    m_MaximumAvailableDiskSpace = bytes;
}

int64_t BundleCache::GetSpaceOccupied()
{
    MutexLock lock(m_Mutex);
    return m_SpaceOccupied;
}

uint64_t BundleCache::GetSpaceFree()
{
    MutexLock lock(m_Mutex);
    // In unsigned arithmetic: the difference of two int64 values always fits a uint64.
    return m_SpaceOccupied < m_MaximumAvailableDiskSpace
               ? uint64_t(m_MaximumAvailableDiskSpace) - uint64_t(m_SpaceOccupied)
               : 0;
}

uint64_t BundleCache::GetAvailableSpace()
{
    uint64_t avail = GetSpaceFree();
    EngineString root = GetCachePath("", true);
    FileSystem* fileSystem = GetFileSystem();
    auto* local = fileSystem ? static_cast<LocalFileSystemHandler*>(fileSystem->GetLocalHandler()) : nullptr;
    uint64_t diskFree = 0;
    if (local && !root.empty() && local->GetFreeDiskSpace(root.c_str(), diskFree) && diskFree < avail)
        return diskFree;
    return avail;
}

void BundleCache::WriteCacheInfo(bool refresh)
{
    MutexLock lock(m_Mutex);
    WriteCacheInfoLocked(refresh);
}

void BundleCache::WriteCacheInfoLocked(bool refresh)
{
    const EngineString& folder = GetFolder();
    if (folder.empty() || !IsDirectoryCreated(folder))
        return;
    if (refresh)
        m_ExpirationTime = GetCacheTimeNow() + m_ExpirationDelay;
    int64_t oldest = m_Index.empty() ? 0 : m_Index.begin()->time;
    WriteCacheTextFile(AppendPathName(folder, "__info"), FormatCacheInfo(m_ExpirationTime, oldest));
}

void BundleCache::AddIndexEntry(std::string_view folder, uint64_t size)
{
    int64_t time = 0;
    if (!ReadEntryInfo(folder, &time, nullptr))
        time = 0;
    int32_t delay = 0;
    {
        MutexLock lock(m_Mutex);
        delay = m_ExpirationDelay;
    }
    if (time > 0 && time < GetCacheTimeNow() - delay) {
        RemoveCachePath(folder);
        return;
    }
    CacheIndexEntry entry;
    entry.path = EngineString(folder);
    entry.size = size;
    entry.version = VersionFromFolderName(folder);
    entry.time = time;
    MutexLock lock(m_Mutex);
    m_SpaceOccupied = SaturatingAdd(m_SpaceOccupied, SizeAsSigned(size));
    m_Index.insert(std::move(entry));
}

void BundleCache::UpdateEntryTime(std::string_view folder, int64_t time)
{
    MutexLock lock(m_Mutex);
    auto found = std::find_if(m_Index.begin(), m_Index.end(),
                              [&](const CacheIndexEntry& entry) { return entry.path == folder; });
    if (found == m_Index.end())
        return;
    CacheIndexEntry moved = *found;
    moved.time = time;
    m_Index.erase(found);
    m_Index.insert(std::move(moved));
}

bool BundleCache::TryEvict(const CacheIndexEntry& entry)
{
    if (m_LockedEntries.count(entry.path) != 0 || InspectCachePath(entry.path) != ConfinedEntry::kFolder)
        return false;
    FileEntry folder(entry.path.c_str());
    return !folder.IsLocked() && RemoveCachePath(entry.path);
}

bool BundleCache::EvictUntil(int64_t avail, uint64_t bytes)
{
    for (auto entry = m_Index.begin(); entry != m_Index.end() && (avail < 0 || uint64_t(avail) < bytes);) {
        if (!TryEvict(*entry)) {
            ++entry;
            continue;
        }
        const int64_t size = SizeAsSigned(entry->size);
        m_SpaceOccupied = std::max<int64_t>(0, SaturatingSubtract(m_SpaceOccupied, size));
        avail = SaturatingAdd(avail, size);
        entry = m_Index.erase(entry);
    }
    return avail >= 0 && uint64_t(avail) >= bytes;
}

bool BundleCache::FreeSpace(uint64_t bytes)
{
    MutexLock lock(m_Mutex);
    return EvictUntil(SaturatingSubtract(m_MaximumAvailableDiskSpace, m_SpaceOccupied), bytes);
}

bool BundleCache::MakeRoom(uint64_t bytes)
{
    MutexLock lock(m_Mutex);
    uint64_t avail = GetAvailableSpace();
    return EvictUntil(int64_t(std::min<uint64_t>(avail, INT64_MAX)), bytes);
}

bool BundleCache::LockEntry(std::string_view folder)
{
    MutexLock lock(m_Mutex);
    auto inserted = m_LockedEntries.emplace(EngineString(folder), nullptr);
    if (!inserted.second)
        return false;
    // A lock that cannot be taken leaves the entry marked as in use here, without a lock for other processes.
    EngineString path = AppendPathName(folder, kCacheLockFileName);
    File* lockFile = NewWithLabel<File>(kMemFile);
    // Made without following a link first: the lock file is opened by its path, which is then a file of the cache.
    if (const int made = OpenCacheFile(path, O_RDWR | O_CREAT); made >= 0) {
        ::close(made);
        if (lockFile->Open(path.c_str(), kFileOpenWrite))
            lockFile->Lock(kFileLockExclusive);
    }
    inserted.first->second = lockFile;
    return true;
}

void BundleCache::UnlockEntry(std::string_view folder)
{
    File* lockFile = nullptr;
    {
        MutexLock lock(m_Mutex);
        auto found = m_LockedEntries.find(EngineString(folder));
        if (found == m_LockedEntries.end())
            return;
        lockFile = found->second;
        m_LockedEntries.erase(found);
    }
    ReleaseEntryLock(lockFile);
}

bool BundleCache::CleanCache()
{
    if (!IsReady())
        StopIndexReading();
    else
        WaitForIndex();
    MutexLock lock(m_Mutex);
    if (!m_LockedEntries.empty())
        return false;
    if (!DeleteCacheFolder(m_Name))
        return false;
    DropCacheList();
    m_SpaceOccupied = 0;
    m_Index.clear();
    return true;
}

CacheIndex BundleCache::GetIndexCopy()
{
    MutexLock lock(m_Mutex);
    return m_Index;
}
