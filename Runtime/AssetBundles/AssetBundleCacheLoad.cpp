// A converted bundle written into the bundle cache: through a temporary folder "Temp/<32 hex>" that moves to its
// entry folder once complete and verified; and cached bundles opened in place from their entries. A held "__lock"
// keeps eviction, cleaning and other processes' start-up clean-up off a folder being written or used.
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/BundleCache.h"
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstdint>

namespace {
EngineString GetCachingTempDirectory()
{
    const EngineString temp = GetCachePath(kCacheTempFolderName, true);
    if (temp.empty()) {
        ORBEL_ERROR("Failed to get Caching Temp directory!");
        return EngineString();
    }
    return CreateTemporaryCacheDirectory(temp + "/", kTemporaryCacheDirectoryAttempts);
}

// What the converted container will take: the data and the records that describe it; UINT64_MAX for a sum the
// header's figures would wrap.
uint64_t ExpectedConvertedSize(const ArchiveConversionWorker& worker, const ArchiveStorageReader& incoming)
{
    uint64_t size = 0;
    if (__builtin_add_overflow(worker.GetEndPosition(), ArchiveHeaderSize(incoming.GetHeader()), &size) ||
        __builtin_add_overflow(size, ArchiveBlockInfoRecordSize(incoming.GetBlocks(), incoming.GetNodes()), &size))
        return UINT64_MAX;
    return size;
}

// A need the whole cache could not hold is refused before anything is evicted for it: the header's figures are
// the bundle's word, and evicting for them would empty the cache for a bundle that never fits.
bool CacheCouldHold(BundleCache& cache, uint64_t need)
{
    const int64_t maximum = cache.GetMaximumAvailableDiskSpace();
    return maximum > 0 && need <= uint64_t(maximum);
}
} // namespace

bool AssetBundleStreamLoadOperation::PrepareCacheTarget(ArchiveConversionWorker& worker, ArchiveStorageReader& incoming)
{
    if (m_CacheEntryName.empty())
        return false;
    BundleCache& cache = GetCachingManager().GetCurrentCache();
    const EngineString entry = cache.GetEntryPath(m_CacheEntryName, false);
    // A folder in use elsewhere must stay, whatever the system would let a delete do to it; so does a link.
    const ConfinedEntry existing = InspectCachePath(entry);
    if (existing != ConfinedEntry::kMissing &&
        (existing == ConfinedEntry::kLink || existing == ConfinedEntry::kRefused || IsFileLocked(entry) ||
         !RemoveCachePath(entry))) {
        ORBEL_WARNING(FormatString("Couldn't remove existing cached file '%s'.", entry.c_str()).c_str());
        return false;
    }
    const uint64_t need = ExpectedConvertedSize(worker, incoming);
    if (!CacheCouldHold(cache, need) || (need > cache.GetAvailableSpace() && !cache.MakeRoom(need))) {
        ORBEL_WARNING("Not enough space in cache to write file.");
        return false;
    }
    const EngineString folder = GetCachingTempDirectory();
    if (folder.empty() || !CreateDirectoryIfMissing(folder)) {
        ORBEL_WARNING(FormatString("Couldn't create temporary cache directory '%s'!", folder.c_str()).c_str());
        return false;
    }
    SetDataPath(folder, true);
    return true;
}

bool AssetBundleStreamLoadOperation::FinishCaching()
{
    if (m_CacheEntryName.empty())
        return true;
    const EngineString folder = GetDataPath();
    const char* name = GetBundleName().c_str();
    uint64_t size = WriteEntryInfoNow(folder, CacheFileNames{EngineString(kCacheDataFileName)});
    if (size == 0) {
        SetError(kBundleLoadCacheFailed,
                 FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", name).c_str());
        return false;
    }
    size += GetFileLength(AppendPathName(folder, kCacheDataFileName));
    m_LockFile.Lock(kFileLockRelease);
    m_LockFile.Close();
    RemoveCachePath(AppendPathName(folder, kCacheLockFileName));

    BundleCache& cache = GetCachingManager().GetCurrentCache();
    if (cache.GetEntryPath("", true).empty()) {
        SetError(kBundleLoadCacheFailed,
                 FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", folder.c_str(), name)
                     .c_str());
        return false;
    }
    const EngineString entry = cache.GetEntryPath(m_CacheEntryName, false);
    if (!MoveCacheFolder(folder, entry)) {
        SetError(kBundleLoadCacheFailed,
                 FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                              folder.c_str(), entry.c_str(), name)
                     .c_str());
        return false;
    }
    cache.AddIndexEntry(entry, size);
    HoldCacheEntry(cache, entry);
    return true;
}

bool AssetBundleStreamLoadOperation::LoadFromCacheEntry()
{
    if (m_CacheEntryName.empty())
        return false;
    BundleCache& cache = GetCachingManager().GetCurrentCache();
    const EngineString entry = cache.GetEntryPath(m_CacheEntryName, false);
    CacheFileNames names;
    if (!entry.empty() && ReadEntryInfo(entry, nullptr, &names)) {
        const int64_t now = GetCacheTimeNow();
        WriteEntryInfo(entry, names, now);
        cache.UpdateEntryTime(entry, now);
        if (OpenArchiveInPlace(AppendPathName(entry, kCacheDataFileName).c_str(), 0) == 0) {
            HoldCacheEntry(cache, entry);
            return true;
        }
    }
    // Unusable (missing, damaged, to be converted or failing its CRC): the next request downloads again.
    if (!entry.empty())
        RemoveCachePath(entry);
    return false;
}

void AssetBundleStreamLoadOperation::HoldCacheEntry(BundleCache& cache, const EngineString& entry)
{
    // An entry another bundle of this process holds already stays that bundle's to release.
    if (cache.LockEntry(entry))
        SetDataPath(entry, true);
    else
        SetDataPath(EngineString(), false);
}

bool MoveCacheFolder(const EngineString& source, const EngineString& destination)
{
    if (InspectCachePath(destination) != ConfinedEntry::kMissing) {
        ORBEL_ERROR(FormatString("Unable to move cache folder '%s' to '%s': destination exists", source.c_str(),
                                 destination.c_str())
                        .c_str());
        return false;
    }
    FileEntry from(source.c_str());
    FileEntry to(destination.c_str());
    if (from.MoveTo(to, 0)) {
        SetFileFlags(destination, kFileAttributeTemporary, 0);
        return true;
    }
    ORBEL_ERROR(FormatString("Unable to move cache folder '%s' to '%s': error code - %d", source.c_str(),
                             destination.c_str(), static_cast<int>(from.GetLastError()))
                    .c_str());
    return false;
}

void CleanCacheTempFolder()
{
    if (GetCacheRootPath().empty())
        return;
    const EngineString temp = GetCachePath(kCacheTempFolderName, false);
    EngineStringSet children;
    // A link there would have the clean empty the folder it leads to.
    if (InspectCachePath(temp) != ConfinedEntry::kFolder || !GetFolderContents(temp, 0, children))
        return;
    // A child whose writer is alive holds its "__lock".
    for (const EngineString& child : children)
        if (InspectCachePath(child) != ConfinedEntry::kFolder ||
            !IsFileCreated(AppendPathName(child, kCacheLockFileName)) || !IsFileLocked(child))
            RemoveCachePath(child);
}
