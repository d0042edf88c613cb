// Converted bundles written into the bundle cache (a root of the test's own) and opened from it, as the download
// layer will drive them: FeedData, FinishConversion, Integrate; LoadFromCacheEntry; the start-up clean-up.
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/Tests/Support/BundleLoadFixture.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <chrono>

namespace {
constexpr const char* kURL = "https://example.test/bundles/courtyard.bundle";
} // namespace

class BundleCacheLoadTest : public BundleLoadTest
{
protected:
    void SetUp() override
    {
        BundleLoadTest::SetUp();
        GetCachingManager().GetCurrentCache().WaitForIndex();
    }

    EngineString EntryName() const { return BundleCache::GetEntryName(m_URL, Hash128()); }
    EngineString EntryFolder() const { return CacheFolder() + "/" + EntryName(); }

    // A download of the bytes asking for caching, fed in pieces on this thread (the conversion runs inside each
    // piece); after the first piece the header is in and the target chosen.
    AssetBundleStreamLoadOperation* StartDownload(const std::string& bytes, size_t firstPiece = 4096)
    {
        auto* operation = new AssetBundleStreamLoadOperation(m_URL, 0, false);
        operation->SetCacheEntryName(EntryName());
        EXPECT_TRUE(operation->FeedData(bytes.data(), std::min(firstPiece, bytes.size())));
        return operation;
    }
    static bool FinishDownload(AssetBundleStreamLoadOperation& operation, const std::string& bytes,
                               size_t firstPiece = 4096)
    {
        if (bytes.size() > firstPiece && !operation.FeedData(bytes.data() + firstPiece, bytes.size() - firstPiece))
            return false;
        return operation.FinishConversion();
    }
    // The whole download through to a loaded bundle (null when any step fails); the operation is released.
    AssetBundle* Download(const std::string& bytes, std::string* dataPath = nullptr)
    {
        AssetBundleStreamLoadOperation* operation = StartDownload(bytes);
        AssetBundle* bundle =
            FinishDownload(*operation, bytes) && operation->Integrate() ? operation->GetBundle() : nullptr;
        if (dataPath && bundle)
            *dataPath = bundle->GetCleanupPath().c_str();
        operation->Release();
        return Remember(bundle);
    }

    // The download's URL, which names its entry.
    EngineString m_URL{kURL};
};

TEST_F(BundleCacheLoadTest, AConvertedDownloadGoesThroughTempIntoItsEntryAndIsLockedWhileLoaded)
{
    const std::string bytes = ReadBytes(WriteGreeting("cached", "lzma-streamed"));
    AssetBundleStreamLoadOperation* operation = StartDownload(bytes);
    // The header is in: the data goes to a temporary folder, locked by its writer.
    const std::string temp = operation->GetDataPath().c_str();
    const std::string tempBase = std::string(CacheRoot().c_str()) + "/Temp/";
    ASSERT_EQ(temp.substr(0, tempBase.size()), tempBase) << temp;
    EXPECT_TRUE(IsLowerHexDigits(temp.substr(tempBase.size()), 32)) << temp;
    EXPECT_TRUE(IsFileLocked(temp + "/__lock"));

    ASSERT_TRUE(FinishDownload(*operation, bytes)) << operation->GetErrorMessage().c_str();
    EXPECT_FALSE(IsFileOrDirectoryExisting(temp));
    EXPECT_EQ(operation->GetDataPath(), EntryFolder());
    EXPECT_TRUE(IsLowerHexDigits(EntryName().c_str(), 40));
    EXPECT_TRUE(IsFileCreated(EntryFolder() + "/__data"));
    CacheFileNames names;
    ASSERT_TRUE(ReadEntryInfo(EntryFolder(), nullptr, &names));
    EXPECT_EQ(names, CacheFileNames{EngineString("__data")});

    ASSERT_TRUE(operation->Integrate()) << operation->GetErrorMessage().c_str();
    AssetBundle* bundle = Remember(operation->GetBundle());
    operation->Release();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->IsCleanupPathCacheFolder());
    EXPECT_EQ(Greeting(*bundle), "Hello");
    EXPECT_TRUE(IsFileLocked(EntryFolder()));
    bool indexed = false;
    for (const CacheIndexEntry& entry : GetCachingManager().GetCurrentCache().GetIndexCopy())
        indexed = indexed || entry.path == EntryFolder();
    EXPECT_TRUE(indexed);

    UnloadAssetBundleFiles(bundle, true);
    EXPECT_FALSE(IsFileLocked(EntryFolder()));
    EXPECT_TRUE(IsFileCreated(EntryFolder() + "/__data")) << "unloading keeps the cached entry";
}

TEST_F(BundleCacheLoadTest, ACachedEntryOpensInPlaceAndABrokenOneIsDeleted)
{
    ASSERT_NE(Download(ReadBytes(WriteGreeting("reopened", "lzma-streamed", "Cached"))), nullptr);
    UnloadAssetBundleFiles(GetAssetBundleManager().FindBundleByName("reopened"), true);

    AssetBundleCacheLoadOperation* fromCache = new AssetBundleCacheLoadOperation(kURL, Hash128(), 0);
    fromCache->StartCacheLoad();
    ASSERT_TRUE(RunFramesUntilDone(*fromCache));
    ASSERT_NE(Remember(fromCache->GetBundle()), nullptr) << fromCache->GetErrorMessage().c_str();
    EXPECT_EQ(Greeting(*fromCache->GetBundle()), "Cached");
    EXPECT_EQ(fromCache->GetProgress(), 0.0f) << "nothing to convert";
    UnloadAssetBundleFiles(fromCache->GetBundle(), true);
    fromCache->Release();

    // An "__info" without its tag -1 is no entry: deleted, and nothing reported.
    const std::string info = (EntryFolder() + "/__info").c_str();
    std::string text = ReadBytes(info);
    text[0] = '7';
    WriteTextFile(EngineString(info.c_str()), text);
    ReportCapture capture;
    AssetBundleStreamLoadOperation broken(kURL, 0, true);
    broken.SetCacheEntryName(EntryName());
    EXPECT_FALSE(broken.LoadFromCacheEntry());
    EXPECT_FALSE(IsFileOrDirectoryExisting(EntryFolder()));
    EXPECT_EQ(broken.GetError(), kBundleLoadNoError);
    EXPECT_FALSE(broken.Integrate());
    broken.ReportError();
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(BundleCacheLoadTest, AnEntryInUseStaysAndTheBundleLoadsUncached)
{
    ASSERT_NE(Download(ReadBytes(WriteGreeting("first", "lzma-streamed", "First"))), nullptr);
    // Another bundle under the same entry name while the first holds the entry.
    ReportCapture capture;
    std::string dataPath;
    AssetBundle* second = Download(ReadBytes(WriteGreeting("second", "lzma-streamed", "Second")), &dataPath);
    EXPECT_TRUE(capture.Contains("Couldn't remove existing cached file '" + std::string(EntryFolder().c_str()) + "'."))
        << capture.Finish();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Greeting(*second), "Second");
    EXPECT_EQ(dataPath.substr(0, 5), "mem:/");
    EXPECT_TRUE(IsFileLocked(EntryFolder()));
}

TEST_F(BundleCacheLoadTest, ACacheTooSmallSkipsCachingWithAWarning)
{
    GetCachingManager().GetCurrentCache().SetMaximumAvailableDiskSpace(100);
    ReportCapture capture;
    std::string dataPath;
    AssetBundle* bundle = Download(ReadBytes(WriteGreeting("toobig", "lzma-streamed")), &dataPath);
    EXPECT_TRUE(capture.Contains("Not enough space in cache to write file.")) << capture.Finish();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(dataPath.substr(0, 5), "mem:/");
    EXPECT_FALSE(IsFileOrDirectoryExisting(EntryFolder()));
}

// A need beyond the cache's maximum, here a header claiming 4 GiB it does not hold, skips caching before anything
// is evicted for it: the entries already there all stay.
TEST_F(BundleCacheLoadTest, ANeedBeyondTheMaximumEvictsNothing)
{
    BundleCache& cache = GetCachingManager().GetCurrentCache();
    std::vector<EngineString> entries;
    for (const char* url : {"https://example.test/older", "https://example.test/newer"}) {
        m_URL = url;
        AssetBundle* bundle = Download(ReadBytes(WriteGreeting(url + 21, "lzma-streamed")));
        ASSERT_NE(bundle, nullptr);
        UnloadAssetBundleFiles(bundle, true);
        entries.push_back(EntryFolder());
    }
    cache.SetMaximumAvailableDiskSpace(cache.GetSpaceOccupied() + 65536);

    m_URL = "https://example.test/claims";
    ReportCapture capture;
    const std::string claiming = ClaimingMoreData(WriteGreeting("claims", "lzma-streamed"), 1);
    ASSERT_FALSE(claiming.empty());
    EXPECT_EQ(Download(claiming), nullptr) << "its blocks are not there";
    EXPECT_TRUE(capture.Contains("Not enough space in cache to write file.")) << capture.Finish();
    EXPECT_FALSE(IsFileOrDirectoryExisting(EntryFolder()));
    std::vector<EngineString> indexed;
    for (const CacheIndexEntry& entry : cache.GetIndexCopy())
        indexed.push_back(entry.path);
    EXPECT_EQ(indexed, entries);
    for (const EngineString& entry : entries)
        EXPECT_TRUE(IsFileCreated(entry + "/__data")) << entry.c_str();
}

TEST_F(BundleCacheLoadTest, TheSameEntryLoadedTwiceKeepsTheFirstHoldersLock)
{
    ASSERT_NE(Download(ReadBytes(WriteGreeting("held", "lzma-streamed"))), nullptr);
    UnloadAssetBundleFiles(GetAssetBundleManager().FindBundleByName("held"), true);
    auto load = [] {
        auto* operation = new AssetBundleCacheLoadOperation(kURL, Hash128(), 0);
        operation->StartCacheLoad();
        EXPECT_TRUE(RunFramesUntilDone(*operation));
        return operation;
    };
    AssetBundleCacheLoadOperation* first = load();
    ASSERT_NE(Remember(first->GetBundle()), nullptr);
    // The second finds the same files loaded; giving it up must not release the first bundle's entry.
    AssetBundleCacheLoadOperation* second = load();
    EXPECT_EQ(second->GetError(), kBundleLoadSameFilesLoaded);
    second->Release();
    EXPECT_TRUE(IsFileLocked(EntryFolder()));
    EXPECT_TRUE(IsFileCreated(EntryFolder() + "/__data"));
    UnloadAssetBundleFiles(first->GetBundle(), true);
    first->Release();
    EXPECT_FALSE(IsFileLocked(EntryFolder()));
}

TEST_F(BundleCacheLoadTest, CompressionOffStoresConvertedBlocks)
{
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        GetCachingManager().SetCompressionEnabled(compressed);
        const std::string name = compressed ? "packed" : "stored";
        AssetBundle* bundle = LoadFile(WriteGreeting(name.c_str(), "lzma-streamed"));
        ASSERT_NE(bundle, nullptr);
        EXPECT_FALSE(bundle->GetArchiveStorage()->HasStreamedCompressedBlocks());
        bool anyLZ4 = false;
        for (const ArchiveBlock& block : bundle->GetArchiveStorage()->GetBlocks()) {
            anyLZ4 = anyLZ4 || block.CompressionKind() == kCompressionLZ4;
            EXPECT_TRUE(block.CompressionKind() == kCompressionLZ4 || block.CompressionKind() == kCompressionNone);
        }
        EXPECT_EQ(anyLZ4, compressed);
        EXPECT_EQ(Greeting(*bundle), "Hello");
    }
}

// Scripts set the compression on the main thread while conversion threads read it as their outputs open (the
// thread flavour sees any race): every load converts with the one value it met.
TEST_F(BundleCacheLoadTest, CompressionMayChangeWhileConversionThreadsReadIt)
{
    const std::string bytes = ReadBytes(WriteGreeting("toggled", "lzma-streamed"));
    CachingManager& manager = GetCachingManager();
    LoadOperationQueue& queue = GetLoadOperationQueue();
    bool compressed = true;
    for (int load = 0; load < 8; ++load) {
        SCOPED_TRACE(load);
        AssetBundleStreamLoadOperation* operation = LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), 0);
        // A sleep this short only yields: a count of frames would bound the load by the machine's speed, so the
        // bound is a while of real time instead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline) {
            manager.SetCompressionEnabled(compressed = !compressed);
            queue.Update();
            Thread::Sleep(0.0002);
        }
        ASSERT_TRUE(operation->IsDone());
        AssetBundle* bundle = operation->GetBundle();
        ASSERT_NE(bundle, nullptr) << operation->GetErrorMessage().c_str();
        const ArchiveBlockList& blocks = bundle->GetArchiveStorage()->GetBlocks();
        ASSERT_FALSE(blocks.empty());
        for (const ArchiveBlock& block : blocks)
            EXPECT_EQ(block.CompressionKind(), blocks.front().CompressionKind());
        EXPECT_EQ(Greeting(*bundle), "Hello");
        UnloadAssetBundleFiles(bundle, true);
        operation->Release();
    }
}

TEST_F(BundleCacheLoadTest, StartUpRemovesTemporaryFoldersNoLiveWriterHolds)
{
    const EngineString temp = CacheRoot() + "/Temp";
    ASSERT_TRUE(CreateDirectoryRecursive(temp + "/abandoned"));
    WriteTextFile(temp + "/abandoned/__data", "partial");
    ASSERT_TRUE(CreateDirectoryRecursive(temp + "/unlocked"));
    WriteTextFile(temp + "/unlocked/__lock", "");
    ASSERT_TRUE(CreateDirectoryRecursive(temp + "/writing"));
    File lock;
    ASSERT_TRUE(lock.Open((temp + "/writing/__lock").c_str(), kFileOpenWrite));
    ASSERT_TRUE(lock.Lock(kFileLockExclusive));

    // The next start of the caching manager runs the clean-up.
    DestroyCachingManager();
    GetCachingManager();
    EXPECT_FALSE(IsFileOrDirectoryExisting(temp + "/abandoned"));
    EXPECT_FALSE(IsFileOrDirectoryExisting(temp + "/unlocked"));
    EXPECT_TRUE(IsFileOrDirectoryExisting(temp + "/writing"));
    lock.Lock(kFileLockRelease);
}
