#include "Runtime/AssetBundles/Tests/Support/CacheFixture.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
class CachingManagerTest : public CacheFixture
{
protected:
    CachingManagerTest()
    {
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Acme";
            product = "Game";
        });
    }
    ~CachingManagerTest() override
    {
        DestroyCachingManager();
        SetCompanyProductNamesQuery(nullptr);
    }

    // The cache of the current game, with its index read.
    BundleCache& Current()
    {
        BundleCache& cache = GetCachingManager().GetCurrentCache();
        cache.WaitForIndex();
        return cache;
    }
    EngineString CurrentFolder() const { return CacheFolder("Acme_Game"); }
};

// Threads of this process that carry the name.
int CountThreadsNamed(const char* name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        count += std::getline(comm, line) && line == name ? 1 : 0;
    }
    return count;
}

std::string Sha1Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr), 1);
    std::string hex;
    char pair[3];
    for (unsigned int index = 0; index < size; ++index) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[index]);
        hex += pair;
    }
    return hex;
}

TEST_F(CachingManagerTest, TheRootPrefersTheCurrentFolderName)
{
    const EngineString base = m_Folder / "Orbel";
    EXPECT_EQ(GetCacheRootPath(), base + "/Loomtrack/Cache");
    MakeFolder(base + "/Loom Track/Cache");
    EXPECT_EQ(GetCacheRootPath(), base + "/Loom Track/Cache");
    MakeFolder(base + "/Loomtrack/Cache");
    EXPECT_EQ(GetCacheRootPath(), base + "/Loomtrack/Cache");

    EXPECT_EQ(GetCachePath("", false), GetCacheRootPath());
    EXPECT_EQ(GetCachePath("a/b", true), GetCacheRootPath() + "/a/b");
    EXPECT_TRUE(Exists(GetCacheRootPath() + "/a/b"));
    WriteTextFile(GetCacheRootPath() + "/file", "x");
    EXPECT_EQ(GetCachePath("file/c", true), "");
}

TEST_F(CachingManagerTest, EntryNamesHashTheFileNameAndTheVersion)
{
    Hash128 version;
    for (int index = 0; index < 16; ++index)
        version.hashData.bytes[index] = uint8_t(index * 17 + 1);
    char hex[33];
    for (int index = 0; index < 16; ++index)
        std::snprintf(hex + index * 2, 3, "%02x", version.hashData.bytes[index]);

    const char* url = "https://example.test/a/b/levels.bundle?token=1&name=x";
    EXPECT_EQ(std::string(BundleCache::GetEntryName(url, Hash128()).c_str()), Sha1Hex("levels.bundle"));
    EXPECT_EQ(std::string(BundleCache::GetEntryName(url, version).c_str()),
              Sha1Hex(std::string("levels.bundle") + hex));
    // Host, folders and query do not count.
    EXPECT_EQ(BundleCache::GetEntryName("http://other/x/levels.bundle", version),
              BundleCache::GetEntryName(url, version));
}

TEST_F(CachingManagerTest, TheExpirationDelayIsCappedWithOneError)
{
    MakeFolder(CurrentFolder());
    BundleCache& cache = Current();
    ReportCapture capture;
    cache.SetExpirationDelay(20000000);
    const std::string text = capture.Finish();
    EXPECT_EQ(CountOccurrences(text, "Cache expiration may not be higher then 12960000"), 1u);
    EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
    // The refreshed expiration is on disk.
    int64_t expiration = 0, oldest = 0;
    ASSERT_TRUE(ReadCacheInfo(CurrentFolder(), expiration, oldest));
    EXPECT_EQ(expiration, cache.GetExpirationTime());
    EXPECT_GE(expiration, GetCacheTimeNow() + 12960000 - 5);

    cache.SetExpirationDelay(-5);
    EXPECT_EQ(cache.GetExpirationDelay(), -5);
}

TEST_F(CachingManagerTest, SpaceFreeIsZeroOnceTheMaximumIsReached)
{
    MakeEntry(CurrentFolder() + "/e", Recent());
    BundleCache& cache = Current();
    const int64_t occupied = cache.GetSpaceOccupied();
    ASSERT_GT(occupied, 0);
    EXPECT_EQ(cache.GetMaximumAvailableDiskSpace(), INT64_MAX);
    cache.SetMaximumAvailableDiskSpace(occupied + 3);
    EXPECT_EQ(cache.GetSpaceFree(), 3u);
    cache.SetMaximumAvailableDiskSpace(occupied);
    EXPECT_EQ(cache.GetSpaceFree(), 0u);
    cache.SetMaximumAvailableDiskSpace(occupied - 1);
    EXPECT_EQ(cache.GetSpaceFree(), 0u);
    EXPECT_EQ(cache.GetAvailableSpace(), 0u);
}

TEST_F(CachingManagerTest, CleanCacheWaitsForEntriesInUse)
{
    MakeEntry(CurrentFolder() + "/e", Recent());
    BundleCache& cache = Current();
    cache.LockEntry(CurrentFolder() + "/e");
    EXPECT_FALSE(cache.CleanCache());
    EXPECT_TRUE(Exists(CurrentFolder() + "/e/__data"));
    GetCachingManager().UnlockEntry(CurrentFolder() + "/e");
    EXPECT_TRUE(cache.CleanCache());
    EXPECT_FALSE(Exists(CurrentFolder()));
    EXPECT_EQ(cache.GetSpaceOccupied(), 0);
    EXPECT_TRUE(cache.GetIndexCopy().empty());
}

TEST_F(CachingManagerTest, ScriptNamesThatLeaveTheirFolderAreRefused)
{
    MakeFolder(m_Folder / "Orbel/Loomtrack/x");
    MakeFolder(CacheFolder("a/b"));
    MakeFolder(CacheFolder("gone"));
    MakeFolder(CacheFolder("held"));
    WriteTextFile(CacheFolder("held") + "/file", "x");
    CachingManager& manager = GetCachingManager();
    for (const char* name : {"../x", "a/b", "", "..", ".", "a\\b"}) {
        ReportCapture capture;
        EXPECT_FALSE(manager.CleanNamedCacheFromScript(name)) << name;
        EXPECT_TRUE(capture.Contains("is not a single folder name")) << name;
    }
    EXPECT_FALSE(manager.CleanNamedCacheFromScript(std::string_view("gone\0/..", 9)));
    EXPECT_TRUE(Exists(m_Folder / "Orbel/Loomtrack/x"));
    EXPECT_TRUE(Exists(CacheFolder("a/b")));
    EXPECT_TRUE(Exists(CacheFolder("gone")));

    File holder;
    ASSERT_TRUE(holder.Open((CacheFolder("held") + "/file").c_str(), kFileOpenReadWrite));
    EXPECT_FALSE(manager.CleanNamedCacheFromScript("held"));
    EXPECT_TRUE(Exists(CacheFolder("held/file")));
    EXPECT_TRUE(manager.CleanNamedCacheFromScript("gone"));
    EXPECT_FALSE(Exists(CacheFolder("gone")));
}

TEST_F(CachingManagerTest, VersionsAreFoundAndMarkedAsUsed)
{
    Hash128 version;
    version.hashData.u64[0] = 7;
    const char* url = "http://host/levels.bundle";
    const EngineString entry = CurrentFolder() + "/" + BundleCache::GetEntryName(url, version);
    MakeEntry(entry, Recent());
    CachingManager& manager = GetCachingManager();
    Current();
    EXPECT_TRUE(manager.IsVersionCached(url, version));
    EXPECT_FALSE(manager.IsVersionCached(url, Hash128()));
    EXPECT_FALSE(manager.MarkAsUsed(url, Hash128()));

    const int64_t before = GetCacheTimeNow();
    EXPECT_TRUE(manager.MarkAsUsed(url, version));
    int64_t time = 0;
    CacheFileNames names;
    ASSERT_TRUE(ReadEntryInfo(entry, &time, &names));
    EXPECT_GE(time, before);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "__data");
    CacheIndex index = manager.GetCurrentCache().GetIndexCopy();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.begin()->time, time);
}

TEST_F(CachingManagerTest, StartUpDeletesExpiredCachesAndRefreshesTheCurrentOne)
{
    MakeEntry(CacheFolder("Old_Game") + "/e", Recent());
    WriteTextFile(CacheFolder("Old_Game") + "/__info", "5\n1\n1\n");
    MakeEntry(CacheFolder("Temp") + "/e", Recent());
    WriteTextFile(CacheFolder("Temp") + "/__info", "5\n1\n1\n");
    MakeEntry(CacheFolder("Live_Game") + "/e", Recent());
    MakeEntry(CurrentFolder() + "/e", Recent());
    WriteTextFile(CurrentFolder() + "/__info", "5\n1\n1\n");

    CachingManager& manager = GetCachingManager();
    EXPECT_TRUE(manager.GetEnabled());
    EXPECT_TRUE(manager.GetCompressionEnabled());
    EXPECT_FALSE(Exists(CacheFolder("Old_Game")));
    EXPECT_TRUE(Exists(CacheFolder("Temp")));
    EXPECT_TRUE(Exists(CacheFolder("Live_Game/e")));
    EXPECT_TRUE(Exists(CurrentFolder() + "/e"));
    // Read once the index thread has written it for the last time.
    const int64_t current = Current().GetExpirationTime();
    int64_t expiration = 0, oldest = 0;
    ASSERT_TRUE(ReadCacheInfo(CurrentFolder(), expiration, oldest));
    EXPECT_GE(expiration, GetCacheTimeNow() + kMaxCacheExpirationDelay - 5);
    EXPECT_EQ(current, expiration);

    // The list holds every cache but "Temp", each read in turn.
    const BundleCacheList& list = manager.GetCacheList();
    manager.WaitForCacheList();
    std::vector<std::string> names;
    for (BundleCache* cache : list) {
        EXPECT_TRUE(cache->IsReady());
        names.push_back(cache->GetName().c_str());
        EXPECT_GT(cache->GetSpaceOccupied(), 0);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Acme_Game", "Live_Game"}));
}
// However many caches the disk holds, one thread reads the list's indices in turn; destroying the manager while it
// reads stops and joins it.
TEST_F(CachingManagerTest, TheCacheListIsReadOnOneThreadThatEndsWithTheManager)
{
    for (int cache = 0; cache < 40; ++cache)
        for (int entry = 0; entry < 10; ++entry)
            MakeEntry(CacheFolder(("Game" + std::to_string(cache)).c_str()) + "/e" + std::to_string(entry).c_str(),
                      Recent());
    CachingManager& manager = GetCachingManager();
    Current();
    ASSERT_EQ(manager.GetCacheList().size(), 40u);
    EXPECT_LE(CountThreadsNamed("ReadCacheIndex"), 1);
    DestroyCachingManager();
    EXPECT_EQ(CountThreadsNamed("ReadCacheIndex"), 0);
}
} // namespace
