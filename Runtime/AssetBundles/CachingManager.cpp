#include "Runtime/AssetBundles/CachingManager.h"

#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <cstdint>

namespace {
CachingManager* g_CachingManager = nullptr;
Mutex g_CachingManagerMutex;
Mutex g_CachePathCreateMutex;

void DestroyCachingManagerAtShutdown(void*)
{
    DestroyCachingManager();
}

StartupRegistrar g_CachingManagerRegistrar(nullptr, &DestroyCachingManagerAtShutdown);

// The player destroys the file system before the start-up table's destroy run, and index threads still reading
// would use it after that: the engine's clean-up of its objects, once the loading and the scripts have stopped,
// ends the manager while the file system is there.
struct CachingCleanupRegistrar
{
    CachingCleanupRegistrar() { EngineEventCallbacks::Get().afterCleanupObjects.Register(&DestroyCachingManager); }
} g_CachingCleanup;

void DestroyCaches(BundleCacheList& list)
{
    for (BundleCache* cache : list)
        DeleteWithLabel(cache, kMemFile);
    list.clear();
}

// One folder name: nothing that climbs out of, or names, the root.
bool IsCacheFolderName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}
} // namespace

EngineString GetCacheRootPath()
{
    EngineString base = GetLocalAppDataLowFolder();
    if (base.empty())
        return EngineString();
    base = AppendPathName(base, "Orbel");
    EngineString current = AppendPathName(base, "Loomtrack/Cache");
    if (IsDirectoryCreated(current))
        return current;
    EngineString legacy = AppendPathName(base, "Loom Track/Cache");
    return IsDirectoryCreated(legacy) ? legacy : current;
}

EngineString GetCachePath(std::string_view relative, bool create)
{
    EngineString root = GetCacheRootPath();
    if (relative.empty() && !create)
        return root;
    EngineString path = AppendPathName(root, relative);
    if (!create)
        return path;
    // Made, or found, without a link on the way: a link there would take the cache's writes elsewhere.
    MutexLock lock(g_CachePathCreateMutex);
    return !root.empty() && IsCacheFolderReachable(path, true) ? path : EngineString();
}

bool DeleteCacheFolder(std::string_view name)
{
    EngineString root = GetCacheRootPath();
    EngineString folder = name.empty() ? root : AppendPathName(root, name);
    if (folder.empty())
        return false;
    const ConfinedEntry found = InspectCachePath(folder);
    if (found == ConfinedEntry::kMissing)
        return true;
    if (found == ConfinedEntry::kLink || found == ConfinedEntry::kRefused)
        return false;
    return !FileEntry(folder.c_str()).IsLocked() && RemoveCachePath(folder);
}

void DropCacheList()
{
    MutexLock lock(g_CachingManagerMutex);
    if (g_CachingManager)
        g_CachingManager->DestroyCacheList();
}

void EnumerateCaches(BundleCacheList& list, bool readIndex)
{
    DestroyCaches(list);
    EngineString root = GetCacheRootPath();
    FileSystem* fileSystem = GetFileSystem();
    FileEntryInfoList children(kMemFile);
    if (root.empty() || !fileSystem || !IsDirectoryCreated(root) ||
        !fileSystem->Enumerate(root.c_str(), children, false, 0))
        return;
    SortByPath(children);
    const int64_t now = GetCacheTimeNow();
    for (const FileEntryInfo& child : children) {
        EngineString name = GetLastPathNameComponent(child.path);
        if (child.isSymbolicLink)
            ReportRefusedCachePath(child.path);
        if (!child.isDirectory || child.isSymbolicLink || name == kCacheTempFolderName)
            continue;
        BundleCache* cache = NewWithLabel<BundleCache>(kMemFile);
        cache->Open(name, readIndex, false);
        if (cache->GetExpirationTime() < now) {
            DeleteWithLabel(cache, kMemFile);
            RemoveCachePath(child.path);
            continue;
        }
        list.push_back(cache);
    }
}

CachingManager::~CachingManager()
{
    DestroyCacheList();
    DeleteWithLabel(m_CurrentCache, kMemFile);
}

void CachingManager::Initialize()
{
    DestroyCacheList();
    DeleteWithLabel(m_CurrentCache, kMemFile);
    m_CurrentCache = CreateCache(GetCompanyProductName(), INT64_MAX);
    DeleteExpiredCaches();
    CleanCacheTempFolder();
    m_Enabled = true;
    SetCompressionEnabled(true);
}

BundleCache* CachingManager::CreateCache(std::string_view name, int64_t maximumBytes)
{
    BundleCache* cache = NewWithLabel<BundleCache>(kMemFile);
    // The cache in use must not expire: its own "__info" gets a refreshed time before anything reads it.
    cache->SetName(name);
    cache->WriteCacheInfo(true);
    cache->SetMaximumAvailableDiskSpace(maximumBytes);
    cache->Open(name, true);
    return cache;
}

void CachingManager::DestroyCacheList()
{
    // The caches are stopped first, so that the thread ends within the entry it reads.
    m_CacheListThread.SignalQuit();
    for (BundleCache* cache : m_CacheList)
        cache->StopIndexReading();
    m_CacheListThread.WaitForExit(true);
    DestroyCaches(m_CacheList);
    m_HasCacheList = false;
}

void* CachingManager::ReadCacheListThread(void* self)
{
    CachingManager& manager = *static_cast<CachingManager*>(self);
    for (BundleCache* cache : manager.m_CacheList) {
        if (manager.m_CacheListThread.IsQuitSignaled())
            break;
        cache->ReadIndex();
    }
    return nullptr;
}

void CachingManager::WaitForCacheList()
{
    m_CacheListThread.WaitForExit(false);
}

void CachingManager::DeleteExpiredCaches()
{
    BundleCacheList kept(kMemFile);
    EnumerateCaches(kept, false);
    DestroyCaches(kept);
}

const BundleCacheList& CachingManager::GetCacheList()
{
    if (!m_HasCacheList) {
        EnumerateCaches(m_CacheList, true);
        m_HasCacheList = true;
        if (!m_CacheList.empty()) {
            m_CacheListThread.SetName("ReadCacheIndex");
            m_CacheListThread.Run(&CachingManager::ReadCacheListThread, this);
        }
    }
    return m_CacheList;
}

bool CachingManager::CleanNamedCache(std::string_view name)
{
    if (!DeleteCacheFolder(name))
        return false;
    DestroyCacheList();
    return true;
}

bool CachingManager::CleanNamedCacheFromScript(std::string_view name)
{
    if (!IsCacheFolderName(name)) {
        ORBEL_ERROR((EngineString("Cache name \"") + EngineString(name.substr(0, name.find('\0'))) +
                     "\" is not a single folder name")
                        .c_str());
        return false;
    }
    return CleanNamedCache(name);
}

EngineString CachingManager::GetCurrentEntryPath(std::string_view url, const Hash128& hash)
{
    EngineString entryName = BundleCache::GetEntryName(url, hash);
    if (entryName.empty())
        return entryName;
    return AppendPathName(GetCacheRootPath(), AppendPathName(m_CurrentCache->GetName(), entryName));
}

bool CachingManager::IsVersionCached(std::string_view url, const Hash128& hash)
{
    EngineString path = GetCurrentEntryPath(url, hash);
    return !path.empty() && ReadEntryInfo(path, nullptr, nullptr);
}

bool CachingManager::MarkAsUsed(std::string_view url, const Hash128& hash)
{
    EngineString path = GetCurrentEntryPath(url, hash);
    CacheFileNames names;
    if (path.empty() || !ReadEntryInfo(path, nullptr, &names))
        return false;
    const int64_t now = GetCacheTimeNow();
    WriteEntryInfo(path, names, now);
    m_CurrentCache->UpdateEntryTime(path, now);
    return true;
}

void CachingManager::UnlockEntry(std::string_view folder)
{
    m_CurrentCache->UnlockEntry(folder);
}

CachingManager& GetCachingManager()
{
    MutexLock lock(g_CachingManagerMutex);
    if (!g_CachingManager) {
        g_CachingManager = NewWithLabel<CachingManager>(kMemFile);
        g_CachingManager->Initialize();
    }
    return *g_CachingManager;
}

bool IsCachingCompressionEnabled()
{
    MutexLock lock(g_CachingManagerMutex);
    return !g_CachingManager || g_CachingManager->GetCompressionEnabled();
}

void DestroyCachingManager()
{
    MutexLock lock(g_CachingManagerMutex);
    DeleteWithLabel(g_CachingManager, kMemFile);
    g_CachingManager = nullptr;
}
