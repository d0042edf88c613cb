#pragma once

#include "Runtime/AssetBundles/BundleCache.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <string_view>

// The per-user folder of every bundle cache: the local application-data folder + "Orbel" + "Loomtrack/Cache"
// ("Loom Track/Cache" when only that one exists). Empty when the user has no such folder.
EngineString GetCacheRootPath();
// The root joined with the relative path; with create the folder is made (with its parents) when missing,
// and an empty string answers a failure.
EngineString GetCachePath(std::string_view relative, bool create);

using BundleCacheList = dynamic_array<BundleCache*>;

// The settings and the current cache of downloaded bundles, and the list of every cache under the root.
// Created and initialised by the first GetCachingManager; destroyed by the engine's clean-up (its index threads
// read through the file system, which goes before the start-up table's destroy run), else at shutdown.
class CachingManager
{
public:
    CachingManager() = default;
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Opens the company-product cache (refreshing its "__info"), deletes the caches that have expired and
    // enables caching.
    void Initialize();

    BundleCache& GetCurrentCache() { return *m_CurrentCache; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetCompressionEnabled() const { return m_CompressionEnabled; }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled = enabled; }

    // Made once; the caches' indices are then read in turn, on one "ReadCacheIndex" thread for the whole list (the
    // number of caches comes from the disk).
    const BundleCacheList& GetCacheList();
    // Waits until every index of the list is read.
    void WaitForCacheList();
    // Deletes root/name unless something in it is locked; drops the cache list.
    bool CleanNamedCache(std::string_view name);
    // A script's name must be one folder name: anything else (empty, "..", a separator) would reach the root or
    // beyond it, and is refused with an error.
    bool CleanNamedCacheFromScript(std::string_view name);
    bool IsVersionCached(std::string_view url, const Hash128& hash);
    // Stamps a valid entry with the current time, on disk and in the index.
    bool MarkAsUsed(std::string_view url, const Hash128& hash);
    void UnlockEntry(std::string_view folder);

private:
    friend void DropCacheList();
    static void* ReadCacheListThread(void* self);
    BundleCache* CreateCache(std::string_view name, int64_t maximumBytes);
    void DestroyCacheList();
    void DeleteExpiredCaches();
    EngineString GetCurrentEntryPath(std::string_view url, const Hash128& hash);

    BundleCache* m_CurrentCache = nullptr;
    bool m_Enabled = false;
    bool m_CompressionEnabled = true;
    BundleCacheList m_CacheList{kMemFile};
    bool m_HasCacheList = false;
    // Reads the list's indices; the list stays as it is while it runs.
    Thread m_CacheListThread;
};

CachingManager& GetCachingManager();
// The compression setting without making the manager: on (its start value) while there is none.
bool IsCachingCompressionEnabled();
// Destroys the manager (shutdown, and tests between cases); the next GetCachingManager makes a new one.
void DestroyCachingManager();

// Deletes root/name (the root for an empty name) unless a file inside is locked; true when it is gone.
bool DeleteCacheFolder(std::string_view name);
// Drops the manager's cache list, when a manager exists; the next request makes it again.
void DropCacheList();

// Start-up: removes the folders below the root's "Temp" (bundles being written into the cache) that no live writer
// holds.
void CleanCacheTempFolder();
// Moves a finished temporary cache folder to its entry folder; false (reported) when the destination exists or
// the move fails.
bool MoveCacheFolder(const EngineString& source, const EngineString& destination);

// Fills the list with every cache folder under the root except "Temp"; those whose expiration passed are deleted.
// With readIndex the caches wait for a caller's ReadIndex (no thread is started here).
void EnumerateCaches(BundleCacheList& list, bool readIndex);
