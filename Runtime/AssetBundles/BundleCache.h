#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

class File;

// One cached item's folder as the index knows it.
struct CacheIndexEntry
{
    EngineString path;
    uint64_t size = 0;
    // The decimal after the folder name's last "@"; 0 without one.
    int32_t version = 0;
    int64_t time = 0;
};

// Oldest first; an entry goes after those of an equal time (multiset insertion), which is also eviction order.
struct CacheIndexEntryOlder
{
    bool operator()(const CacheIndexEntry& a, const CacheIndexEntry& b) const { return a.time < b.time; }
};
using CacheIndex = std::multiset<CacheIndexEntry, CacheIndexEntryOlder, stl_allocator<CacheIndexEntry, kMemFile>>;

constexpr int64_t kDefaultCacheExpiration = 2147483647;
constexpr int32_t kMaxCacheExpirationDelay = 12960000; // 150 days

// One cache folder below the cache root: its settings, the index of its entry folders (read on a "ReadCacheIndex"
// thread, its own or one that reads several caches in turn), the space they occupy and the entries this process has
// locked. Settings change on the main thread under the mutex, which the index thread and the workers read them
// under.
class BundleCache
{
public:
    BundleCache() = default;
    // Stops the index thread and releases every entry lock.
    ~BundleCache();
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    // The folder's expiration from its "__info" (else now + delay). With readIndex the cache is not ready until
    // its index is read: on the "ReadCacheIndex" thread of its own with ownThread, else by a later ReadIndex.
    // Without readIndex the cache is ready at once.
    bool Open(std::string_view name, bool readIndex, bool ownThread = true);
    // Reads the index on the calling thread, for a cache opened to be read elsewhere. A cache that is ready (read,
    // or stopped) is left as it is.
    void ReadIndex();
    // Waits until the index thread of its own has ended (the index is complete unless it was asked to stop).
    void WaitForIndex();
    // Ends the index reading wherever it runs (the index keeps what was read) and waits for the thread of its own.
    void StopIndexReading();

    const EngineString& GetName() const { return m_Name; }
    // Also fixes the folder: the root is looked up here, on the caller's thread, never on the index thread.
    void SetName(std::string_view name);
    // Cache root joined with the name; the root itself for an empty name.
    const EngineString& GetFolder() const { return m_Folder; }
    EngineString GetEntryPath(std::string_view entryName, bool create) const;
    static EngineString GetEntryName(std::string_view url, const Hash128& hash);

    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    // Above kMaxCacheExpirationDelay reports an error and stores the maximum; writes a refreshed "__info".
    void SetExpirationDelay(int32_t seconds);
    int64_t GetSpaceOccupied();
    int64_t GetMaximumAvailableDiskSpace() const { return m_MaximumAvailableDiskSpace; }
    void SetMaximumAvailableDiskSpace(int64_t bytes);
    // Maximum minus occupied, 0 once the occupied space reaches the maximum.
    uint64_t GetSpaceFree();
    // The above, or the disk's free space at the root when that is smaller.
    uint64_t GetAvailableSpace();

    // Writes "__info" when the folder exists; with refresh the expiration becomes now + delay first.
    void WriteCacheInfo(bool refresh);

    void AddIndexEntry(std::string_view folder, uint64_t size);
    void UpdateEntryTime(std::string_view folder, int64_t time);
    // Evict the oldest entries not in use until the maximum (FreeSpace) or the available space (MakeRoom)
    // leaves the bytes; whether it does.
    bool FreeSpace(uint64_t bytes);
    bool MakeRoom(uint64_t bytes);
    // False when this process holds the entry already: that holder's unlock is the one that releases it.
    bool LockEntry(std::string_view folder);
    void UnlockEntry(std::string_view folder);
    // Deletes the whole cache folder unless this or another process uses an entry.
    bool CleanCache();

    // A copy of the index, oldest first.
    CacheIndex GetIndexCopy();

private:
    static void* ReadIndexThread(void* self);
    void WriteCacheInfoLocked(bool refresh);
    // Walks the index from the oldest entry, evicting until avail reaches the bytes; avail grows by each
    // evicted entry's size. Called with the mutex held.
    bool EvictUntil(int64_t avail, uint64_t bytes);
    bool TryEvict(const CacheIndexEntry& entry);

    EngineString m_Name;
    EngineString m_Folder;
    int64_t m_ExpirationTime = kDefaultCacheExpiration;
    int64_t m_SpaceOccupied = 0;
    int64_t m_MaximumAvailableDiskSpace = 0;
    int32_t m_ExpirationDelay = kMaxCacheExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready{false};
    CacheIndex m_Index;
    // Entry folder -> its open "__lock" file.
    using LockedEntries = std::map<EngineString, File*, std::less<EngineString>,
                                   stl_allocator<std::pair<const EngineString, File*>, kMemFile>>;
    LockedEntries m_LockedEntries;
};
