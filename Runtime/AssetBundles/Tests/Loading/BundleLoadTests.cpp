// Bundle loads from files and memory on data-writer bundles: opened in place or converted into "mem:/", checked
// against a CRC, mounted, registered; their error codes and texts.
#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/AssetBundles/BackgroundJobQueue.h"
#include "Runtime/AssetBundles/Tests/Support/BundleLoadFixture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {
// Every path the handler was asked to change (written, made or deleted), as "<operation> <path>".
class WriteWatchingHandler : public LocalFileSystemHandler
{
public:
    explicit WriteWatchingHandler(std::string prefix) : m_Prefix(std::move(prefix)) {}

    bool IsOwner(const char* path) override { return std::string(path).compare(0, m_Prefix.size(), m_Prefix) == 0; }
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override
    {
        if (mode != kFileOpenRead)
            changes.push_back("Open " + std::string(entry.m_Path));
        return LocalFileSystemHandler::Open(entry, mode, flags);
    }
    bool CreateAsFile(FileEntry& entry) override
    {
        changes.push_back("CreateAsFile " + std::string(entry.m_Path));
        return LocalFileSystemHandler::CreateAsFile(entry);
    }
    bool CreateAsDirectory(FileEntry& entry) override
    {
        changes.push_back("CreateAsDirectory " + std::string(entry.m_Path));
        return LocalFileSystemHandler::CreateAsDirectory(entry);
    }
    bool Delete(FileEntry& entry, bool recursive) override
    {
        changes.push_back("Delete " + std::string(entry.m_Path));
        return LocalFileSystemHandler::Delete(entry, recursive);
    }

    std::vector<std::string> changes;

private:
    std::string m_Prefix;
};

// Counts the reads of each (position, size) in the files below the prefix; the read-ahead thread reads too.
class ReadCountingHandler : public LocalFileSystemHandler
{
public:
    explicit ReadCountingHandler(std::string prefix) : m_Prefix(std::move(prefix)) {}

    bool IsOwner(const char* path) override { return std::string(path).compare(0, m_Prefix.size(), m_Prefix) == 0; }
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            ++m_Reads[{position, size}];
        }
        return LocalFileSystemHandler::ReadAt(entry, position, size, buffer, bytesRead);
    }
    // The ranges read more than once since the last call, and their counts.
    std::map<std::pair<uint64_t, uint64_t>, int> TakeRepeatedReads()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        std::map<std::pair<uint64_t, uint64_t>, int> repeated;
        for (const auto& [range, count] : m_Reads)
            if (count > 1)
                repeated.emplace(range, count);
        m_Reads.clear();
        return repeated;
    }

private:
    std::string m_Prefix;
    std::mutex m_Lock;
    std::map<std::pair<uint64_t, uint64_t>, int> m_Reads;
};

} // namespace

// Without the memory handler a "mem:/" folder would be a relative path on the disk: conversion is refused instead,
// and nothing is written.
TEST(BundleMemoryTarget, WithoutTheMemoryHandlerNothingReachesTheDisk)
{
    TemporaryFolder folder;
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    ASSERT_TRUE(SetCurrentDirectory(folder.Path().c_str()));
    std::string error;
    const std::string path = (folder / "streamed.bundle").c_str();
    ArchivePackOptions options;
    options.compression = "lzma-streamed";
    ASSERT_TRUE(
        PackArchive({{"CAB-only", std::vector<uint8_t>(100, 1), kArchiveNodeSerializedFile}}, options, path, error))
        << error;
    const std::string bytes = ReadBytes(path);
    // A folder of that name on the disk would take the converted data as any relative path would.
    ASSERT_TRUE(CreateDirectoryIfMissing(folder / "mem:"));
    {
        AssetBundleStreamLoadOperation operation("Memory", 0, false);
        EXPECT_FALSE(operation.FeedData(bytes.data(), bytes.size()));
        EXPECT_EQ(operation.GetError(), kBundleLoadCacheFailed);
        EXPECT_EQ(operation.GetDataPath(), "");
    }
    EngineStringSet children;
    ASSERT_TRUE(GetFolderContents(folder / "mem:", 0, children));
    EXPECT_TRUE(children.empty()) << *children.begin();
    DestroyFileSystem();
}

class BundleFileLoadTest : public BundleLoadTest
{
protected:
    // One LinkAsset (path ID 5) in a file of its own, for nodes the bundle writer would not make.
    std::vector<uint8_t> SerializedFileBytes()
    {
        SerializedFileWriter writer{SerializedFileOptions()};
        writer.AddObject(*Make<LinkAsset>(7), 5);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(writer.Write(bytes, error)) << error;
        DestroyMadeObjects();
        return bytes;
    }
};

TEST_F(BundleFileLoadTest, StoredAndChunkCompressedBundlesOpenInPlaceAndWriteNothing)
{
    for (const char* compression : {"none", "lz4", "lzma"}) {
        SCOPED_TRACE(compression);
        const std::string path = WriteGreeting((std::string("inplace-") + compression).c_str(), compression);
        auto* watcher = NewWithLabel<WriteWatchingHandler>(kMemFile, std::string(m_Folder.Path().c_str()));
        GetFileSystem()->Mount(watcher);
        AssetBundle* bundle = LoadFile(path);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(Greeting(*bundle), "Hello");
        EXPECT_EQ(bundle->GetCleanupPath(), "");
        UnloadAssetBundleFiles(bundle, true);
        GetFileSystem()->Unmount(watcher);
        EXPECT_EQ(watcher->changes, std::vector<std::string>());
        DeleteWithLabel(watcher, kMemFile);
    }
}

TEST_F(BundleFileLoadTest, AStreamedLZMABundleConvertsIntoAMemoryFolderThatUnloadingDeletes)
{
    const std::string path = WriteGreeting("streamed", "lzma-streamed");
    AssetBundle* bundle = LoadFile(path);
    ASSERT_NE(bundle, nullptr);
    const std::string folder = bundle->GetCleanupPath().c_str();
    const std::string prefix = "mem:/" + BundleFileNameFor("streamed");
    ASSERT_EQ(folder.size(), prefix.size() + 32) << folder;
    EXPECT_EQ(folder.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(IsLowerHexDigits(folder.substr(prefix.size()), 32)) << folder;
    EXPECT_FALSE(bundle->IsCleanupPathCacheFolder());
    EXPECT_TRUE(IsFileCreated(folder + "/__data"));
    // Re-cut into LZ4 blocks that read in place.
    ASSERT_NE(bundle->GetArchiveStorage(), nullptr);
    EXPECT_FALSE(bundle->GetArchiveStorage()->HasStreamedCompressedBlocks());
    EXPECT_EQ(Greeting(*bundle), "Hello");

    UnloadAssetBundleFiles(bundle, true);
    EXPECT_FALSE(IsFileOrDirectoryExisting(folder));
}

TEST_F(BundleFileLoadTest, BundlesWithoutSerializedFilesFailWithFiveInPlaceAndFourInConversion)
{
    const std::vector<PackedArchiveNode> nodes = {{"CAB-res.resource", {1, 2, 3}, 0}};
    struct Case
    {
        const char* compression;
        int32_t code;
        const char* format;
    };
    for (const Case& c : {Case{"lz4", kBundleLoadNoSerializedData,
                               "The AssetBundle '%s' can't be loaded because it doesn't have serialized data."},
                          Case{"lzma-streamed", kBundleLoadNotABundle, "The '%s' file is not a valid AssetBundle."}}) {
        SCOPED_TRACE(c.compression);
        const std::string path = Pack(nodes, c.compression, std::string("noserialized-") + c.compression);
        ReportCapture capture;
        AssetBundleFileLoadOperation* operation = LoadFileAsync(path);
        EXPECT_EQ(operation->GetError(), c.code);
        const std::string message = FormatString(c.format, path.c_str()).c_str();
        EXPECT_EQ(operation->GetErrorMessage(), message.c_str());
        EXPECT_EQ(operation->GetBundle(), nullptr);
        EXPECT_TRUE(capture.Contains(message)) << capture.Finish();
        operation->Release();
    }
    EXPECT_FALSE(GetArchiveRedirectHandler().IsMounted());
}

TEST_F(BundleFileLoadTest, TheSameFilesTwiceGiveSevenAndNothingOfTheSecondIsMounted)
{
    const std::string path = WriteGreeting("twice", "lz4");
    AssetBundle* first = LoadFile(path);
    ASSERT_NE(first, nullptr);
    const std::string copy = (m_Folder / "twice-copy").c_str();
    WriteTextFile(EngineString(copy.c_str()), ReadBytes(path));

    AssetBundleFileLoadOperation* second = LoadFileAsync(copy);
    EXPECT_EQ(second->GetError(), kBundleLoadSameFilesLoaded);
    EXPECT_EQ(second->GetErrorMessage(),
              FormatString("The AssetBundle '%s' can't be loaded because another AssetBundle "
                           "with the same files is already loaded.",
                           copy.c_str()));
    EXPECT_EQ(second->GetBundle(), nullptr);
    second->Release();
    EXPECT_EQ(Greeting(*first), "Hello");
    // Only the first bundle's archive stood on the stack: it leaves with it.
    UnloadAssetBundleFiles(first, true);
    EXPECT_FALSE(GetArchiveRedirectHandler().IsMounted());
}

TEST_F(BundleFileLoadTest, AnExpectedCRCIsCheckedOnEveryPathAndZeroChecksNothing)
{
    // In place (read back through the reader), re-cut by the worker (its own CRC) and copied by the worker from
    // memory (read back from the written "__data").
    struct Case
    {
        const char* name;
        const char* compression;
        bool fromMemory;
    };
    for (const Case& c : {Case{"crc-inplace", "lz4", false}, Case{"crc-recut", "lzma-streamed", false},
                          Case{"crc-copied", "lz4", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteGreeting(c.name, c.compression);
        const uint32_t crc = DataCRC(path);
        ASSERT_NE(crc, 0u);
        const std::string bytes = ReadBytes(path);
        auto load = [&](uint32_t expected) -> AssetBundleLoadOperation* {
            AssetBundleLoadOperation* operation =
                c.fromMemory ? static_cast<AssetBundleLoadOperation*>(
                                   LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), expected))
                             : LoadAssetBundleFromFileAsync(EngineString(path.c_str()), expected, 0);
            EXPECT_TRUE(RunFramesUntilDone(*operation));
            return operation;
        };
        const char* name = c.fromMemory ? "Memory" : path.c_str();
        ReportCapture capture;
        AssetBundleLoadOperation* wrong = load(crc ^ 1);
        EXPECT_EQ(wrong->GetError(), kBundleLoadInvalidCRC);
        const EngineString mismatch = FormatString(
            "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", crc ^ 1, crc, name);
        EXPECT_EQ(wrong->GetErrorMessage(), mismatch);
        EXPECT_EQ(wrong->GetBundle(), nullptr);
        wrong->Release();
        EXPECT_TRUE(capture.Contains(mismatch.c_str())) << capture.Finish();

        for (uint32_t expected : {crc, 0u}) {
            AssetBundleLoadOperation* right = load(expected);
            EXPECT_EQ(right->GetError(), kBundleLoadNoError) << right->GetErrorMessage();
            ASSERT_NE(right->GetBundle(), nullptr);
            EXPECT_EQ(Greeting(*right->GetBundle()), "Hello");
            UnloadAssetBundleFiles(right->GetBundle(), true);
            right->Release();
        }
    }
}

TEST_F(BundleFileLoadTest, AMemoryBundleIsCopiedIntoMemoryAndLoads)
{
    const std::string bytes = ReadBytes(WriteGreeting("frommemory", "lz4", "From memory"));
    AssetBundle* bundle = Remember(LoadAssetBundleFromMemory(bytes.data(), bytes.size(), 0));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(Greeting(*bundle), "From memory");
    EXPECT_EQ(bundle->GetCleanupPath().substr(0, 5), "mem:/");
    EXPECT_EQ(LoadAssetBundleFromMemory(nullptr, 0, 0), nullptr);
    EXPECT_EQ(LoadAssetBundleFromMemoryAsync(nullptr, 0, 0), nullptr);

    // Bytes that are no container fail in the worker.
    ReportCapture capture;
    const std::string junk(4096, 'j');
    EXPECT_EQ(LoadAssetBundleFromMemory(junk.data(), junk.size(), 0), nullptr);
    EXPECT_TRUE(capture.Contains("Failed to decompress data for the AssetBundle 'Memory'.")) << capture.Finish();
}

TEST_F(BundleFileLoadTest, ABundleOfScenesAloneYieldsANewEmptyAssetBundle)
{
    const std::string path =
        Pack({{"BuildPlayer-level1", SerializedFileBytes(), kArchiveNodeSerializedFile}}, "lz4", "scenes-only.bundle");
    AssetBundle* bundle = LoadFile(path);
    ASSERT_NE(bundle, nullptr);
    EXPECT_LT(bundle->GetInstanceID(), 0) << "made at run time, not read from the bundle";
    EXPECT_TRUE(bundle->GetContainer().empty());
    EXPECT_FALSE(bundle->IsStreamedSceneAssetBundle());
    // Its file is open under the folder its name gives.
    const EngineString file("archive:/BuildPlayer-level1/BuildPlayer-level1");
    EXPECT_TRUE(m_Manager->IsFileOpen(file));
    UnloadAssetBundleFiles(bundle, true);
    EXPECT_FALSE(m_Manager->IsFileOpen(file));
}

TEST_F(BundleFileLoadTest, OnlyTheFirstErrorCounts)
{
    AssetBundleLoadOperation operation("first");
    operation.SetError(kBundleLoadNotABundle);
    operation.SetError(kBundleLoadDecompressFailed, "later");
    EXPECT_EQ(operation.GetError(), kBundleLoadNotABundle);
    EXPECT_EQ(operation.GetErrorMessage(), "The 'first' file is not a valid AssetBundle.");
    AssetBundleLoadOperation other("other");
    other.SetError(42);
    EXPECT_EQ(other.GetErrorMessage(), "The AssetBundle 'other' can't be loaded because of internal error.");
}

TEST_F(BundleFileLoadTest, ACancelledOperationCompletesWithoutWorkAndLogsNothing)
{
    const std::string path = WriteGreeting("cancelled", "lzma-streamed");
    // Every background worker is kept busy until the load has been cancelled, so its job runs after that.
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    struct Blockers
    {
        std::atomic<int> running{0};
        std::atomic<bool> release{false};
    } blockers;
    const int workers = std::max(1, GetProcessorCount());
    for (int index = 0; index < workers; ++index)
        ASSERT_TRUE(queue.ScheduleJob(
            [](void* data) {
                auto& state = *static_cast<Blockers*>(data);
                ++state.running;
                while (!state.release.load())
                    Thread::Sleep(0.001);
            },
            &blockers));
    while (blockers.running.load() < workers)
        Thread::Sleep(0.001);

    ReportCapture capture;
    AssetBundleFileLoadOperation* operation = LoadAssetBundleFromFileAsync(EngineString(path.c_str()), 0, 0);
    operation->Cancel();
    blockers.release = true;
    EXPECT_TRUE(RunFramesUntilDone(*operation));
    EXPECT_EQ(operation->GetError(), kBundleLoadCancelled);
    EXPECT_EQ(operation->GetBundle(), nullptr);
    EXPECT_EQ(operation->GetArchiveReader(), nullptr);
    EXPECT_EQ(operation->GetDataPath(), "") << "nothing was converted";
    operation->Release();
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(BundleFileLoadTest, WithoutBackgroundWorkersALoadIsGivenUpAndStillCompletes)
{
    const std::string path = WriteGreeting("noworkers", "lz4");
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    queue.Stop();
    ReportCapture capture;
    AssetBundleFileLoadOperation* operation = LoadAssetBundleFromFileAsync(EngineString(path.c_str()), 0, 0);
    const bool done = RunFramesUntilDone(*operation);
    queue.Start();
    EXPECT_TRUE(done);
    EXPECT_EQ(operation->GetError(), kBundleLoadCancelled);
    EXPECT_EQ(operation->GetBundle(), nullptr);
    // The queue's reference went with the integration: the caller's is the last.
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(BundleFileLoadTest, AnAsynchronousLoadCompletesInALaterFrame)
{
    const std::string path = WriteGreeting("async", "lzma-streamed");
    AssetBundleFileLoadOperation* operation = LoadAssetBundleFromFileAsync(EngineString(path.c_str()), 0, 0);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetBundle(), nullptr);
    int frames = 0;
    ASSERT_TRUE(RunFramesUntilDone(*operation, &frames));
    EXPECT_GE(frames, 1);
    ASSERT_NE(Remember(operation->GetBundle()), nullptr);
    EXPECT_EQ(Greeting(*operation->GetBundle()), "Hello");
    operation->Release();
}

TEST_F(BundleFileLoadTest, AFifoOrAFolderIsRefusedWithoutWaiting)
{
    const std::string fifo = (m_Folder / "pipe.bundle").c_str();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadFile(fifo), nullptr);
    EXPECT_EQ(LoadFile(m_Folder.Path().c_str()), nullptr);
    EXPECT_EQ(LoadFile((m_Folder / "missing.bundle").c_str()), nullptr);
}

TEST_F(BundleFileLoadTest, ABundleAtAnOffsetInsideAFileLoads)
{
    const std::string inner = ReadBytes(WriteGreeting("offset", "lzma-streamed", "Inside"));
    const std::string outer = (m_Folder / "outer.bin").c_str();
    WriteTextFile(EngineString(outer.c_str()), std::string(1000, 'x') + inner);
    AssetBundle* bundle = Remember(LoadAssetBundleFromFile(EngineString(outer.c_str()), 0, 1000));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(Greeting(*bundle), "Inside");
}

// A container in path order names the file's objects in another order (here every third path ID, three times over
// the file): loading every asset still reads the objects front to back, each block of the file once, rather than
// a block again at each jump.
TEST_F(BundleFileLoadTest, LoadingEveryAssetReadsEachBlockOfItsFileOnce)
{
    constexpr int kAssets = 600;
    std::string container, objects;
    for (int index = 0; index < kAssets; ++index) {
        const int pathID = index + 2;
        char path[64];
        std::snprintf(path, sizeof(path), "assets/r%d-%04d.txt", pathID % 3, pathID / 3);
        container +=
            std::string(index ? ", " : "") + "{\"path\": \"" + path + "\", \"pathID\": " + std::to_string(pathID) + "}";
        objects += std::string(index ? ", " : "") + "{\"pathID\": " + std::to_string(pathID) +
                   ", \"class\": \"TextAsset\", \"fields\": {\"m_Name\": \"t" + std::to_string(pathID) +
                   "\", \"m_Script\": \"Line " + std::to_string(pathID) + " of a bundle read in file order.\"}}";
    }
    const std::string path = Write("{\"name\": \"order\", \"compression\": \"none\", \"container\": [" + container +
                                       "], \"objects\": [" + objects + "]}",
                                   "order.bundle");
    auto* counter = NewWithLabel<ReadCountingHandler>(kMemFile, std::string(m_Folder.Path().c_str()));
    GetFileSystem()->Mount(counter);
    AssetBundle* bundle = LoadFile(path);
    ASSERT_NE(bundle, nullptr);
    counter->TakeRepeatedReads();
    std::vector<Object*> assets;
    bundle->LoadAssetsOfType(EngineString(), AssetTypeFilter(), assets);
    ASSERT_EQ(assets.size(), size_t(kAssets));
    // In container order, as asked.
    EXPECT_EQ(static_cast<TextAsset*>(assets.front())->GetScriptText(), "Line 3 of a bundle read in file order.");
    const auto repeated = counter->TakeRepeatedReads();
    EXPECT_TRUE(repeated.empty()) << repeated.size() << " ranges read again, the first at "
                                  << repeated.begin()->first.first << " " << repeated.begin()->second << " times";
    UnloadAssetBundleFiles(bundle, true);
    GetFileSystem()->Unmount(counter);
    DeleteWithLabel(counter, kMemFile);
}
