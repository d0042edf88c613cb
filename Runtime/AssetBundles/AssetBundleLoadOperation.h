#pragma once

#include "Runtime/Archives/ArchiveConversionWorker.h"
#include "Runtime/Files/File.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Loading/LoadOperationQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

class AssetBundle;
class ArchiveStorageReader;
class BundleCache;

// Why a bundle did not load; the first one met counts.
enum AssetBundleLoadError : int32_t
{
    kBundleLoadNoError = 0,
    kBundleLoadCancelled = 1,
    kBundleLoadInvalidCRC = 2,
    kBundleLoadCacheFailed = 3,
    kBundleLoadNotABundle = 4,
    kBundleLoadNoSerializedData = 5,
    kBundleLoadIncompatible = 6,
    kBundleLoadSameFilesLoaded = 7,
    kBundleLoadReadFailed = 8,
    kBundleLoadDecompressFailed = 9,
};

// Turns bundle data into a loaded AssetBundle: the data is opened in place (or converted first, see
// AssetBundleStreamLoadOperation), and on the main thread its serialized files are mounted under "archive:/",
// opened, checked and the bundle object found or made and registered. Worker steps run on the background jobs or
// the calling thread; the integration always on the main thread.
class AssetBundleLoadOperation : public QueuedLoadOperation
{
public:
    // The name put into every message: the path, the URL or "Memory".
    explicit AssetBundleLoadOperation(const EngineString& bundleName);
    // Releases the reader and what the data path names (a cache entry's lock, else the folder itself).
    ~AssetBundleLoadOperation() override;

    bool GetAllowSceneActivation() const override { return true; }
    void SetAllowSceneActivation(bool) override {}
    void RunOnLoadingThread() override {}
    void FinishOnMainThread() override;

    // Only the first error counts; a null text takes the code's own message.
    void SetError(int32_t code, const char* text = nullptr);
    int32_t GetError() const { return m_Error.load(std::memory_order_acquire); }
    bool IsCancelled() const { return GetError() == kBundleLoadCancelled; }
    // The owner gives up: every later step does nothing and nothing is logged.
    void Cancel() { SetError(kBundleLoadCancelled); }
    EngineString GetErrorMessage() const;
    // Logs the message as an error unless there is no error or the operation was cancelled.
    void ReportError() const;
    // Hands the operation, with the caller's reference, to the load queue for its main-thread step.
    void QueueIntegration();
    // Main thread: true when a bundle was made (GetBundle then answers it).
    bool Integrate();
    AssetBundle* GetBundle() const;
    void DisableCompatibilityChecks() { m_CompatibilityChecks = false; }

    // -1 failure (no code set), 0 open in place and verified, 1 the data must be converted first.
    int OpenArchiveInPlace(const char* path, uint64_t offset);
    // False (code 2) when an expected CRC is set and the reader's uncompressed data does not match it.
    bool CheckArchiveCRC();

    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    const EngineString& GetBundleName() const { return m_BundleName; }
    const EngineString& GetDataPath() const { return m_DataPath; }
    bool IsDataPathCacheEntry() const { return m_DataPathIsCacheEntry; }
    ArchiveStorageReader* GetArchiveReader() const { return m_ArchiveReader; }

protected:
    void SetDataPath(const EngineString& path, bool cacheEntry)
    {
        m_DataPath = path;
        m_DataPathIsCacheEntry = cacheEntry;
    }
    void DestroyArchiveReader();
    // Releases what the data path names and empties it.
    void ReleaseDataPath();

private:
    bool CreateAssetBundleObject(const std::vector<EngineString>& serializedFiles);
    // Undoes a partly made integration: every collected file closed, the reader unmounted.
    void UndoIntegration(const std::vector<EngineString>& serializedFiles);

    EngineString m_DataPath;
    bool m_DataPathIsCacheEntry = false;
    ArchiveStorageReader* m_ArchiveReader = nullptr;
    std::atomic<int32_t> m_BundleInstanceID{0};
    uint32_t m_ExpectedCRC = 0;
    // Written by the feeding thread, the conversion thread and the worker jobs.
    std::atomic<int32_t> m_Error{kBundleLoadNoError};
    EngineString m_ErrorMessage;
    mutable Mutex m_Mutex;
    EngineString m_BundleName;
    bool m_CompatibilityChecks = true;
};

// Every kind of bundle load, since data from any source may have to pass through the conversion worker: the
// memory and download kinds feed it, the file kind when its archive cannot be read in place, the cache kind never.
class AssetBundleStreamLoadOperation : public AssetBundleLoadOperation, public ArchiveConversionListener
{
public:
    AssetBundleStreamLoadOperation(const EngineString& bundleName, uint32_t crc, bool threadedConversion);
    ~AssetBundleStreamLoadOperation() override;

    // The conversion worker's progress (0 without one).
    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    // The first call makes the worker; false (code 9 on a worker failure) when an error is set, the data is open
    // already or the worker refused the bytes.
    bool FeedData(const void* data, size_t size);
    // Waits for the worker, checks the CRC, caches the result when asked and opens it in place.
    bool FinishConversion();
    // The container's size as the incoming header gives it (0 before the header is in).
    uint64_t GetExpectedArchiveSize() const;

    // An empty name does not cache.
    void SetCacheEntryName(const EngineString& name) { m_CacheEntryName = name; }
    const EngineString& GetCacheEntryName() const { return m_CacheEntryName; }
    // Opens the cache entry named by the cache entry name; an entry that cannot be used is deleted.
    bool LoadFromCacheEntry();

    bool OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader& reader) override;
    bool OnDirectoryRead(ArchiveConversionWorker& worker, ArchiveStorageReader& reader) override;

    // Conversion targets: a "mem:/" folder, or a temporary folder of the bundle cache.
    bool PrepareMemoryTarget(ArchiveStorageReader& incoming);
    bool PrepareCacheTarget(ArchiveConversionWorker& worker, ArchiveStorageReader& incoming);
    // After the CRC comparison: true when nothing is cached or the entry is in place.
    bool FinishCaching();

private:
    void DestroyWorker();
    // Locks the entry and makes it the data path, which releases the lock at the end.
    void HoldCacheEntry(BundleCache& cache, const EngineString& entry);

    // Guards the pointer against its destruction while another thread asks for progress or sets the priority.
    mutable Mutex m_WorkerLock;
    ArchiveConversionWorker* m_Worker = nullptr;
    File m_LockFile;
    EngineString m_CacheEntryName;
    bool m_ThreadedConversion;
};

// A bundle file (at an offset), opened in place or streamed through the conversion.
class AssetBundleFileLoadOperation : public AssetBundleStreamLoadOperation
{
public:
    AssetBundleFileLoadOperation(const EngineString& path, uint32_t crc, uint64_t offset);

    int OpenInPlace() { return OpenArchiveInPlace(m_Path.c_str(), m_Offset); }
    // Feeds the file from its offset in pieces of at most 128 KiB, then finishes the conversion.
    bool StreamFileThroughConversion();

private:
    EngineString m_Path;
    uint64_t m_Offset;
};

// A cached download: the entry of (URL, version hash) opened on a background job.
class AssetBundleCacheLoadOperation : public AssetBundleStreamLoadOperation
{
public:
    AssetBundleCacheLoadOperation(const EngineString& url, const Hash128& hash, uint32_t crc);

    // Names the entry and schedules its opening; the operation completes without a bundle or an error when there
    // is no usable entry.
    void StartCacheLoad();

private:
    EngineString m_URL;
    Hash128 m_Hash;
};

// What the scripts' AssetBundle members start. The asynchronous ones return the operation with one reference
// for the caller (null for null data); the synchronous ones return the bundle or null and destroy the operation.
AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* data, size_t size, uint32_t crc);
AssetBundle* LoadAssetBundleFromMemory(const void* data, size_t size, uint32_t crc);
AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const EngineString& path, uint32_t crc, uint64_t offset);
AssetBundle* LoadAssetBundleFromFile(const EngineString& path, uint32_t crc, uint64_t offset);
