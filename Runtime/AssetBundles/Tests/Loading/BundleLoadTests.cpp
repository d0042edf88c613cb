// Bundle loads from files and memory on data-writer bundles: opened in place or converted into "mem:/", checked
// against a CRC, mounted, registered; their error codes and texts.
#include "Runtime/Archives/ArchiveConversionWorker.h"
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

// The CRC the conversion worker itself gives for the bytes, converting them as a load does (LZ4, 128 KiB blocks)
// into the output file: that of the re-cut data, 0 for a copy.
uint32_t WorkerCRC(const std::string& bytes, const std::string& output)
{
    struct Target final : ArchiveConversionListener
    {
        std::string path;
        bool OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader&) override
        {
            return worker.OpenOutput(path.c_str(), kCompressionLZ4, 131072);
        }
        bool OnDirectoryRead(ArchiveConversionWorker&, ArchiveStorageReader&) override { return true; }
    } target;
    target.path = output;
    ArchiveConversionWorker worker(&target, false);
    uint32_t crc = 1;
    EXPECT_GE(worker.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    EXPECT_TRUE(worker.Finish(&crc));
    return crc;
}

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
    // memory: a copying worker gives 0, so only the read-back of the written "__data" can catch a wrong CRC there.
    struct Case
    {
        const char* name;
        const char* compression;
        bool fromMemory;
        bool workerChecks;
    };
    for (const Case& c : {Case{"crc-inplace", "lz4", false, false}, Case{"crc-recut", "lzma-streamed", false, true},
                          Case{"crc-copied", "lz4", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteGreeting(c.name, c.compression);
        const uint32_t crc = DataCRC(path);
        ASSERT_NE(crc, 0u);
        const std::string bytes = ReadBytes(path);
        if (c.fromMemory || c.workerChecks) {
            EXPECT_EQ(WorkerCRC(bytes, path + ".converted"), c.workerChecks ? crc : 0u);
        }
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

// The data writer's scene bundles store their AssetBundle object in a ".sharedAssets" file of their own: its scene
// files alone make the bundle without one, which still yields a new, empty AssetBundle.
TEST_F(BundleFileLoadTest, ABundleOfScenesAloneYieldsANewEmptyAssetBundle)
{
    const std::string written = Write(R"({"name": "levels", "scenes": [
        {"path": "assets/level1.orbel", "file": {"objects": []}},
        {"path": "assets/level2.orbel", "file": {"objects": []}}]})",
                                      "levels.bundle");
    AssetBundle* stored = LoadFile(written);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IsStreamedSceneAssetBundle());
    std::vector<PackedArchiveNode> scenes;
    for (const ArchiveNode& node : stored->GetArchiveStorage()->GetNodes()) {
        if (node.path.find(".sharedAssets") != EngineString::npos)
            continue;
        PackedArchiveNode scene{node.path.c_str(), std::vector<uint8_t>(node.size), node.flags};
        uint64_t got = 0;
        ASSERT_TRUE(stored->GetArchiveStorage()->Read(node.offset, node.size, scene.bytes.data(), &got));
        ASSERT_EQ(got, node.size);
        scenes.push_back(std::move(scene));
    }
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes.front().path, "BuildPlayer-level1");
    UnloadAssetBundleFiles(stored, true);

    AssetBundle* bundle = LoadFile(Pack(scenes, "lzma-streamed", "scenes-only.bundle"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_LT(bundle->GetInstanceID(), 0) << "made at run time, not read from the bundle";
    EXPECT_TRUE(bundle->GetContainer().empty());
    EXPECT_FALSE(bundle->IsStreamedSceneAssetBundle());
    // Its files are open under the folder the first one's name gives.
    const EngineString folder("archive:/BuildPlayer-level1/");
    for (const char* name : {"BuildPlayer-level1", "BuildPlayer-level2"})
        EXPECT_TRUE(m_Manager->IsFileOpen(folder + name)) << name;
    UnloadAssetBundleFiles(bundle, true);
    EXPECT_FALSE(m_Manager->IsFileOpen(folder + "BuildPlayer-level1"));
}

// A header declaring more data than a conversion into memory may take is refused before anything is made for it:
// no folder in "mem:/", nothing mounted, the sizes in the message.
TEST_F(BundleFileLoadTest, ABundleDeclaringMoreThanMemoryMayTakeIsRefusedBeforeConverting)
{
    const uint64_t limit = GetMemoryConversionLimit();
    const std::string path = (m_Folder / "claims-too-much.bundle").c_str();
    const std::string bytes = ClaimingMoreData(WriteGreeting("claims", "lzma-streamed"), limit);
    ASSERT_FALSE(bytes.empty());
    WriteTextFile(EngineString(path.c_str()), bytes);
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    ASSERT_EQ(reader->Open(path.c_str()), 0);
    const uint64_t declared = reader->GetUncompressedSize();
    reader->Release();
    ASSERT_GT(declared, limit);

    for (bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "from memory" : "from a file");
        ReportCapture capture;
        AssetBundleLoadOperation* operation =
            fromMemory
                ? static_cast<AssetBundleLoadOperation*>(LoadAssetBundleFromMemoryAsync(bytes.data(), bytes.size(), 0))
                : LoadAssetBundleFromFileAsync(EngineString(path.c_str()), 0, 0);
        ASSERT_TRUE(RunFramesUntilDone(*operation));
        EXPECT_EQ(operation->GetError(), kBundleLoadDecompressFailed);
        const EngineString message =
            FormatString("The AssetBundle '%s' can't be loaded because it declares %llu bytes of data, more than the "
                         "%llu bytes it may take in memory.",
                         fromMemory ? "Memory" : path.c_str(), static_cast<unsigned long long>(declared),
                         static_cast<unsigned long long>(limit));
        EXPECT_EQ(operation->GetErrorMessage(), message);
        EXPECT_EQ(operation->GetBundle(), nullptr);
        EXPECT_EQ(operation->GetDataPath(), "");
        operation->Release();
        EXPECT_TRUE(capture.Contains(message.c_str())) << capture.Finish();
    }
    EXPECT_FALSE(GetArchiveRedirectHandler().IsMounted());
    EngineStringSet children;
    GetFolderContents("mem:/", 0, children);
    EXPECT_TRUE(children.empty()) << *children.begin();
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
    // The blockers read this state until they have left: however the test ends, it lets them go and waits for
    // every one it scheduled before its stack goes (a blocker reading a later test's stack spun for ever).
    struct Blockers
    {
        int scheduled = 0;
        std::atomic<int> running{0};
        std::atomic<int> left{0};
        std::atomic<bool> release{false};
        ~Blockers()
        {
            release = true;
            while (left.load() < scheduled)
                Thread::Sleep(0.001);
        }
    } blockers;
    const int workers = GetAllowedProcessorCount();
    for (int index = 0; index < workers; ++index) {
        const bool scheduled = queue.ScheduleJob(
            [](void* data) {
                auto& state = *static_cast<Blockers*>(data);
                ++state.running;
                while (!state.release.load())
                    Thread::Sleep(0.001);
                ++state.left;
            },
            &blockers);
        blockers.scheduled += scheduled;
        ASSERT_TRUE(scheduled);
    }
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
