// Bundle data that cannot be read in place goes through the conversion worker into a "mem:/" folder (or a
// temporary cache folder, see AssetBundleCacheLoad.cpp) and is opened there; and the load kinds' schedules.
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/BackgroundJobQueue.h"
#include "Runtime/AssetBundles/BundleCache.h"
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>

namespace {
constexpr uint32_t kConvertedBlockSize = 131072;
constexpr uint64_t kFilePieceSize = 131072;
// One worker write at most: its size is 32-bit.
constexpr size_t kLargestWrite = size_t(1) << 30;
constexpr const char* kMemoryTargetFallbackName = "OrbelAssetBundle";

ThreadPriority ToThreadPriority(int32_t priority)
{
    if (priority <= kLowestPriority)
        return kLowestPriority;
    if (priority == kBelowNormalPriority)
        return kBelowNormalPriority;
    return priority >= kHighestPriority ? kHighestPriority : kNormalPriority;
}

// Each job holds one reference of the operation and ends by queueing the integration, which passes it on.
template <typename Operation> void ScheduleStep(Operation& operation, void (*step)(void*))
{
    // A queue that no longer runs jobs gives the operation up; it still completes through the load queue.
    if (!GetBackgroundJobQueue().ScheduleJob(step, &operation)) {
        operation.Cancel();
        operation.QueueIntegration();
    }
}

void FinishMemoryLoadJob(void* data)
{
    auto& operation = *static_cast<AssetBundleStreamLoadOperation*>(data);
    if (!operation.IsCancelled())
        operation.FinishConversion();
    operation.QueueIntegration();
}

void StreamFileJob(void* data)
{
    auto& operation = *static_cast<AssetBundleFileLoadOperation*>(data);
    if (!operation.IsCancelled())
        operation.StreamFileThroughConversion();
    operation.QueueIntegration();
}

void OpenFileJob(void* data)
{
    auto& operation = *static_cast<AssetBundleFileLoadOperation*>(data);
    if (!operation.IsCancelled() && operation.OpenInPlace() == 1) {
        ScheduleStep(operation, &StreamFileJob);
        return;
    }
    operation.QueueIntegration();
}

void LoadCacheEntryJob(void* data)
{
    auto& operation = *static_cast<AssetBundleCacheLoadOperation*>(data);
    if (!operation.IsCancelled())
        operation.LoadFromCacheEntry();
    operation.QueueIntegration();
}

// The synchronous kinds' last step.
AssetBundle* IntegrateNow(AssetBundleLoadOperation& operation)
{
    AssetBundle* bundle = operation.Integrate() ? operation.GetBundle() : nullptr;
    operation.ReportError();
    operation.Release();
    return bundle;
}
} // namespace

AssetBundleStreamLoadOperation::AssetBundleStreamLoadOperation(const EngineString& bundleName, uint32_t crc,
                                                               bool threadedConversion)
    : AssetBundleLoadOperation(bundleName), m_ThreadedConversion(threadedConversion)
{
    SetExpectedCRC(crc);
}

AssetBundleStreamLoadOperation::~AssetBundleStreamLoadOperation()
{
    DestroyWorker();
    m_LockFile.Close();
    m_CacheEntryName.clear();
}

void AssetBundleStreamLoadOperation::DestroyWorker()
{
    ArchiveConversionWorker* worker;
    {
        MutexLock lock(m_WorkerLock);
        worker = m_Worker;
        m_Worker = nullptr;
    }
    if (worker)
        DeleteWithLabel(worker, kMemFile);
}

float AssetBundleStreamLoadOperation::GetProgress() const
{
    MutexLock lock(m_WorkerLock);
    if (!m_Worker || !m_Worker->GetReader())
        return 0.0f;
    const uint64_t end = m_Worker->GetEndPosition();
    return end == 0 ? 0.0f : static_cast<float>(m_Worker->GetConvertedPosition()) / static_cast<float>(end);
}

void AssetBundleStreamLoadOperation::SetPriority(int32_t priority)
{
    AssetBundleLoadOperation::SetPriority(priority);
    MutexLock lock(m_WorkerLock);
    if (m_Worker)
        m_Worker->SetThreadPriority(ToThreadPriority(priority));
}

uint64_t AssetBundleStreamLoadOperation::GetExpectedArchiveSize() const
{
    MutexLock lock(m_WorkerLock);
    const ArchiveStorageReader* incoming = m_Worker ? m_Worker->GetReader() : nullptr;
    return incoming ? incoming->GetHeader().totalSize : 0;
}

bool AssetBundleStreamLoadOperation::FeedData(const void* data, size_t size)
{
    if (GetError() != kBundleLoadNoError || GetArchiveReader())
        return false;
    if (!m_Worker) {
        auto* worker = NewWithLabel<ArchiveConversionWorker>(kMemFile, this, m_ThreadedConversion);
        worker->SetThreadPriority(ToThreadPriority(GetPriority()));
        MutexLock lock(m_WorkerLock);
        m_Worker = worker;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t fed = 0; bytes && fed < size;) {
        const size_t piece = std::min(size - fed, kLargestWrite);
        if (m_Worker->Write(bytes + fed, static_cast<uint32_t>(piece)) < 0) {
            SetError(kBundleLoadDecompressFailed);
            return false;
        }
        fed += piece;
    }
    return true;
}

bool AssetBundleStreamLoadOperation::FinishConversion()
{
    if (GetError() != kBundleLoadNoError || GetArchiveReader())
        return false;
    uint32_t crc = 0;
    const bool converted = m_Worker && m_Worker->Finish(&crc);
    DestroyWorker();
    if (converted) {
        const uint32_t expected = GetExpectedCRC();
        if (expected != 0 && crc != 0) {
            if (expected != crc) {
                SetError(kBundleLoadInvalidCRC,
                         FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle "
                                      "'%s'",
                                      expected, crc, GetBundleName().c_str())
                             .c_str());
                return false;
            }
            SetExpectedCRC(0);
        }
        if (!FinishCaching())
            return false;
        // A CRC still expected (the worker copied the data unchanged) is checked on the written data here.
        if (OpenArchiveInPlace(AppendPathName(GetDataPath(), kCacheDataFileName).c_str(), 0) == 0)
            return true;
    }
    SetError(kBundleLoadDecompressFailed);
    return false;
}

bool AssetBundleStreamLoadOperation::OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader& incoming)
{
    if (!PrepareCacheTarget(worker, incoming) && !PrepareMemoryTarget(incoming)) {
        SetError(kBundleLoadCacheFailed);
        return false;
    }
    const EngineString& target = GetDataPath();
    SetFileFlags(target, kFileAttributeTemporary | kFileAttributeNotContentIndexed,
                 kFileAttributeTemporary | kFileAttributeNotContentIndexed);
    if (!m_LockFile.Open(AppendPathName(target, kCacheLockFileName).c_str(), kFileOpenWrite)) {
        SetError(kBundleLoadCacheFailed);
        return false;
    }
    m_LockFile.Lock(kFileLockExclusive);
    const uint32_t kind = IsCachingCompressionEnabled() ? kCompressionLZ4 : kCompressionNone;
    if (!worker.OpenOutput(AppendPathName(target, kCacheDataFileName).c_str(), kind, kConvertedBlockSize)) {
        SetError(kBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

bool AssetBundleStreamLoadOperation::OnDirectoryRead(ArchiveConversionWorker&, ArchiveStorageReader& incoming)
{
    for (const ArchiveNode& node : incoming.GetNodes())
        if (node.flags & kArchiveNodeSerializedFile)
            return true;
    SetError(kBundleLoadNotABundle);
    return false;
}

bool AssetBundleStreamLoadOperation::PrepareMemoryTarget(ArchiveStorageReader& incoming)
{
    m_CacheEntryName.clear();
    // Without the memory handler a "mem:/" path would reach the disk as a relative one.
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem || !fileSystem->MountMemoryFileSystem())
        return false;
    // A streamed container's directory comes later, inside its stream.
    const ArchiveNodeList& nodes = incoming.GetNodes();
    const EngineString name = nodes.empty() ? EngineString(kMemoryTargetFallbackName) : nodes.front().path;
    const EngineString folder =
        CreateTemporaryCacheDirectory(AppendPathName("mem:/", name), kTemporaryCacheDirectoryAttempts);
    if (folder.empty())
        return false;
    SetDataPath(folder, false);
    return true;
}

AssetBundleFileLoadOperation::AssetBundleFileLoadOperation(const EngineString& path, uint32_t crc, uint64_t offset)
    : AssetBundleStreamLoadOperation(path, crc, false), m_Path(path), m_Offset(offset)
{
}

bool AssetBundleFileLoadOperation::StreamFileThroughConversion()
{
    FileAccessor file;
    if (!file.Open(m_Path.c_str(), kFileOpenRead))
        return false;
    file.Seek(static_cast<int64_t>(m_Offset), kFileSeekBegin);
    const uint64_t piece = std::min(file.Size(), kFilePieceSize);
    dynamic_array<uint8_t> buffer(kMemFile);
    buffer.resize_uninitialized(static_cast<size_t>(piece));
    for (;;) {
        uint64_t got = 0;
        if (piece == 0 || !file.Read(piece, buffer.data(), &got) || got == 0)
            break;
        if (!FeedData(buffer.data(), static_cast<size_t>(got))) {
            file.Close();
            return false;
        }
    }
    file.Close();
    return FinishConversion();
}

AssetBundleCacheLoadOperation::AssetBundleCacheLoadOperation(const EngineString& url, const Hash128& hash, uint32_t crc)
    : AssetBundleStreamLoadOperation(url, crc, true), m_URL(url), m_Hash(hash)
{
}

void AssetBundleCacheLoadOperation::StartCacheLoad()
{
    SetCacheEntryName(BundleCache::GetEntryName(m_URL, m_Hash));
    Retain();
    ScheduleStep(*this, &LoadCacheEntryJob);
}

AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* data, size_t size, uint32_t crc)
{
    if (!data)
        return nullptr;
    auto* operation = new AssetBundleStreamLoadOperation("Memory", crc, true);
    operation->Retain();
    if (operation->FeedData(data, size))
        ScheduleStep(*operation, &FinishMemoryLoadJob);
    else
        operation->QueueIntegration();
    return operation;
}

AssetBundle* LoadAssetBundleFromMemory(const void* data, size_t size, uint32_t crc)
{
    if (!data)
        return nullptr;
    auto* operation = new AssetBundleStreamLoadOperation("Memory", crc, true);
    if (operation->FeedData(data, size))
        operation->FinishConversion();
    return IntegrateNow(*operation);
}

AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const EngineString& path, uint32_t crc, uint64_t offset)
{
    auto* operation = new AssetBundleFileLoadOperation(path, crc, offset);
    operation->Retain();
    ScheduleStep(*operation, &OpenFileJob);
    return operation;
}

AssetBundle* LoadAssetBundleFromFile(const EngineString& path, uint32_t crc, uint64_t offset)
{
    auto* operation = new AssetBundleFileLoadOperation(path, crc, offset);
    if (operation->OpenInPlace() == 1)
        operation->StreamFileThroughConversion();
    return IntegrateNow(*operation);
}
