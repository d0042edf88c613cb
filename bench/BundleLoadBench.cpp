// Bundle loads as scripts make them. LoadFromFile of a 1,000-asset bundle in stored blocks, every asset loaded and
// the bundle unloaded, against the same serialized file loaded loose through the asset file manager (its objects'
// instance IDs loaded as one batch, as the bundle loads its assets, then the file's objects destroyed and the file
// closed); and the bundle alone, loaded and unloaded. And LoadFromFile of a 16 MB bundle in one streamed LZMA block,
// converted into 128 KiB LZ4 blocks in "mem:/" and unloaded, against liblzma decoding the same block and
// LZ4_compress_default over 128 KiB pieces of what it gives.
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleUnload.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/SerializedFile/PreloadData.h"
#include "Tools/DataWriter/ArchivePacker.h"
#include "Tools/DataWriter/BundleWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/WordText.h"

#include <lz4.h>
#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr int kAssetCount = 1000;
constexpr size_t kStreamedSize = 16u << 20;
constexpr size_t kLZ4PieceSize = 131072;

void RegisterBenchClasses()
{
    RegisterSerializedFileClassCallbacks();
    RegisterAssetBundleClassCallbacks();
    RegisterMonoClassCallbacks();
}

// The engine as a bundle load needs it, with bundles written into a folder of its own.
class BundleBenchScope
{
public:
    BundleBenchScope() : m_Objects(&RegisterBenchClasses)
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile),
                         NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
        char pattern[] = "/tmp/orbel-bundle-load-bench-XXXXXX";
        m_Folder = mkdtemp(pattern);
        // Loose files are data files: they open inside the current folder only.
        SetCurrentDirectory(m_Folder);
        m_Manager = CreateAssetFileManager();
        CreateAssetBundleManager();
    }
    ~BundleBenchScope()
    {
        ObjectModelBenchScope::DeleteAll();
        DestroyAssetBundleManager();
        DestroyAssetFileManager();
        std::filesystem::remove_all(m_Folder);
        DestroyFileSystem();
    }
    BundleBenchScope(const BundleBenchScope&) = delete;
    BundleBenchScope& operator=(const BundleBenchScope&) = delete;

    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    AssetFileManager& Manager() { return *m_Manager; }

    // A bundle of 1,000 text assets, each in the container; its serialized file also written loose beside it.
    bool WriteAssetBundle(std::string& bundle, std::string& loose)
    {
        std::string container, objects;
        for (int index = 0; index < kAssetCount; ++index) {
            const std::string pathID = std::to_string(index + 2);
            container += std::string(index ? ", " : "") + "{\"path\": \"assets/text" + pathID +
                         ".txt\", \"pathID\": " + pathID + "}";
            objects += std::string(index ? ", " : "") + "{\"pathID\": " + pathID +
                       ", \"class\": \"TextAsset\", \"fields\": {\"m_Name\": \"text" + pathID +
                       "\", \"m_Script\": \"Line " + pathID + " of the bench's bundle.\"}}";
        }
        const std::string json = "{\"name\": \"bench\", \"compression\": \"none\", \"container\": [" + container +
                                 "], \"objects\": [" + objects + "]}";
        bundle = Path("assets.bundle");
        loose = "assets.loose";
        std::string error;
        if (!WriteBundleFromJson(json, m_Folder, bundle, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        // The same bytes as the bundle's serialized file.
        ArchiveStorageReader* reader = ArchiveStorageReader::Create();
        bool copied = false;
        if (reader->Open(bundle.c_str()) == 0 && !reader->GetNodes().empty()) {
            const ArchiveNode& node = reader->GetNodes().front();
            std::vector<uint8_t> bytes(node.size);
            uint64_t got = 0;
            copied = reader->Read(node.offset, node.size, bytes.data(), &got) && got == node.size &&
                     WriteBytesToFile(bytes, Path(loose.c_str()), error);
            reader->CloseFile();
        }
        reader->Release();
        return copied;
    }

    // A serialized file with nothing but the bundle object, and 16 MB of text beside it, in one streamed LZMA block.
    bool WriteStreamedBundle(std::string& bundle, std::vector<uint8_t>& text)
    {
        const std::string empty = Path("empty.bundle");
        std::string error;
        if (!WriteBundleFromJson("{\"name\": \"streamed\", \"compression\": \"none\"}", m_Folder, empty, error))
            return false;
        ArchiveStorageReader* reader = ArchiveStorageReader::Create();
        std::vector<PackedArchiveNode> nodes;
        if (reader->Open(empty.c_str()) == 0 && !reader->GetNodes().empty()) {
            const ArchiveNode& node = reader->GetNodes().front();
            std::vector<uint8_t> bytes(node.size);
            uint64_t got = 0;
            if (reader->Read(node.offset, node.size, bytes.data(), &got) && got == node.size)
                nodes.push_back({node.path.c_str(), bytes, node.flags});
            reader->CloseFile();
        }
        reader->Release();
        if (nodes.empty())
            return false;
        text = WordText(kStreamedSize);
        nodes.push_back({nodes.front().path + ".resource", text, 0});
        ArchivePackOptions options;
        options.compression = "lzma-streamed";
        bundle = Path("streamed.bundle");
        return PackArchive(nodes, options, bundle, error);
    }

private:
    ObjectModelBenchScope m_Objects;
    std::string m_Folder;
    AssetFileManager* m_Manager = nullptr;
};

void BM_BundleAssets(benchmark::State& state)
{
    BundleBenchScope scope;
    std::string bundlePath, loose;
    if (!scope.WriteAssetBundle(bundlePath, loose))
        return state.SkipWithError("the bundle was not written");
    const EngineString path(bundlePath.c_str());
    const AssetTypeFilter any;
    std::vector<Object*> assets;
    for (auto _ : state) {
        AssetBundle* bundle = LoadAssetBundleFromFile(path, 0, 0);
        if (!bundle)
            return state.SkipWithError("the bundle did not load");
        assets.clear();
        bundle->LoadAssetsOfType(EngineString(), any, assets);
        if (assets.size() != kAssetCount)
            return state.SkipWithError("an asset did not load");
        UnloadAssetBundleFiles(bundle, true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAssetCount);
}
// The bundle's own share: loaded and unloaded, no asset asked for.
void BM_BundleOpenOnly(benchmark::State& state)
{
    BundleBenchScope scope;
    std::string bundlePath, loose;
    if (!scope.WriteAssetBundle(bundlePath, loose))
        return state.SkipWithError("the bundle was not written");
    const EngineString path(bundlePath.c_str());
    for (auto _ : state) {
        AssetBundle* bundle = LoadAssetBundleFromFile(path, 0, 0);
        if (!bundle)
            return state.SkipWithError("the bundle did not load");
        UnloadAssetBundleFiles(bundle, true);
    }
}
BENCHMARK(BM_BundleOpenOnly)->Name("Assets/BundleOnly")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleAssets)->Name("Assets/Bundle")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LooseAssets(benchmark::State& state)
{
    BundleBenchScope scope;
    std::string bundlePath, loosePath;
    if (!scope.WriteAssetBundle(bundlePath, loosePath))
        return state.SkipWithError("the file was not written");
    const EngineString loose(loosePath.c_str());
    std::vector<int> ids(kAssetCount);
    for (auto _ : state) {
        // Destroyed objects leave the remapper: each round maps the path IDs again, as a bundle's object does.
        for (int index = 0; index < kAssetCount; ++index)
            ids[index] = scope.Manager().InstanceIDForPath(loose, index + 2);
        LoadObjectsByInstanceIDs(ids.data(), kAssetCount);
        for (int id : ids)
            if (!FindObjectInInstanceIDMap(id))
                return state.SkipWithError("an object did not load");
        UnloadFileObjects(loose);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAssetCount);
}
BENCHMARK(BM_LooseAssets)->Name("Assets/Loose")->UseRealTime()->Unit(benchmark::kMillisecond);

// A loaded bundle's storage after the conversion: LZ4 blocks only, whose stream ends with the text.
bool HoldsTextInLZ4(ArchiveStorageReader& storage, const std::vector<uint8_t>& text)
{
    for (const ArchiveBlock& block : storage.GetBlocks())
        if (block.CompressionKind() != kCompressionLZ4)
            return false;
    std::vector<uint8_t> end(4096);
    uint64_t got = 0;
    const uint64_t size = storage.GetUncompressedSize();
    return !storage.GetBlocks().empty() && size >= end.size() &&
           storage.Read(size - end.size(), end.size(), end.data(), &got) && got == end.size() &&
           std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()));
}

void BM_BundleStreamed(benchmark::State& state)
{
    BundleBenchScope scope;
    std::string bundlePath;
    std::vector<uint8_t> text;
    if (!scope.WriteStreamedBundle(bundlePath, text))
        return state.SkipWithError("the bundle was not written");
    const EngineString path(bundlePath.c_str());
    bool converted = true;
    for (auto _ : state) {
        AssetBundle* bundle = LoadAssetBundleFromFile(path, 0, 0);
        if (!bundle || bundle->GetArchiveStorage()->GetUncompressedSize() < kStreamedSize)
            return state.SkipWithError("the bundle did not load");
        state.PauseTiming();
        converted = converted && HoldsTextInLZ4(*bundle->GetArchiveStorage(), text);
        state.ResumeTiming();
        UnloadAssetBundleFiles(bundle, true);
    }
    CheckWork(state, converted, "every load converted the block into LZ4 blocks that hold the text");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamedSize));
}
BENCHMARK(BM_BundleStreamed)->Name("Streamed/Bundle")->UseRealTime()->Unit(benchmark::kMillisecond);

// The stored LZMA block of the bundle (5 properties bytes, then the stream) and its decoded size.
bool StreamedBlock(const std::string& path, std::vector<uint8_t>& block, uint64_t& decodedSize)
{
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    bool read = false;
    if (reader->Open(path.c_str()) == 0 && reader->GetBlocks().size() == 1) {
        const ArchiveBlock& stored = reader->GetBlocks().front();
        block.resize(stored.compressedSize);
        decodedSize = stored.uncompressedSize;
        uint64_t got = 0;
        read = reader->ReadRaw(0, block.size(), block.data(), &got) && got == block.size();
        reader->CloseFile();
    }
    reader->Release();
    return read;
}

void BM_PlainStreamed(benchmark::State& state)
{
    BundleBenchScope scope;
    std::string bundlePath;
    std::vector<uint8_t> text;
    std::vector<uint8_t> block;
    uint64_t decodedSize = 0;
    if (!scope.WriteStreamedBundle(bundlePath, text) || !StreamedBlock(bundlePath, block, decodedSize))
        return state.SkipWithError("the bundle was not written");
    std::vector<uint8_t> decoded(decodedSize);
    std::vector<char> compressed(LZ4_compressBound(kLZ4PieceSize));
    size_t total = 0;
    for (auto _ : state) {
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_properties_decode(&filters[0], nullptr, block.data(), 5) != LZMA_OK ||
            lzma_raw_decoder(&stream, filters) != LZMA_OK)
            return state.SkipWithError("no decoder");
        free(filters[0].options);
        stream.next_in = block.data() + 5;
        stream.avail_in = block.size() - 5;
        stream.next_out = decoded.data();
        stream.avail_out = decoded.size();
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        const size_t produced = decoded.size() - stream.avail_out;
        lzma_end(&stream);
        if ((result != LZMA_OK && result != LZMA_STREAM_END) || produced != decoded.size())
            return state.SkipWithError("decoding failed");
        total = 0;
        for (size_t at = 0; at < decoded.size(); at += kLZ4PieceSize) {
            const int size = LZ4_compress_default(reinterpret_cast<const char*>(decoded.data() + at), compressed.data(),
                                                  static_cast<int>(std::min(kLZ4PieceSize, decoded.size() - at)),
                                                  static_cast<int>(compressed.size()));
            if (size <= 0)
                return state.SkipWithError("compress failed");
            total += static_cast<size_t>(size);
        }
        asm volatile("" : "+m"(total));
    }
    CheckWork(state,
              decoded.size() >= text.size() &&
                  std::equal(text.begin(), text.end(), decoded.end() - std::ptrdiff_t(text.size())),
              "the decoded block ends with the text") &&
        CheckWork(state, total > 0 && total < decoded.size(), "LZ4 compressed every piece");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamedSize));
}
BENCHMARK(BM_PlainStreamed)->Name("Streamed/Plain")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CommonStringTable::Create();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\n1,000 assets: bundle load, every asset, unload / the loose file's objects loaded and unloaded = "
                    "%.2f (target at most 1.3); the bundle loaded and unloaded alone / the same = %.2f",
                    reporter.Ratio("Assets/Bundle/real_time", "Assets/Loose/real_time"),
                    reporter.Ratio("Assets/BundleOnly/real_time", "Assets/Loose/real_time"));
        std::printf("\n16 MB streamed LZMA: bundle load through conversion / liblzma decoding + LZ4 of the data = %.2f "
                    "(target at most 1.3)\n",
                    reporter.Ratio("Streamed/Bundle/real_time", "Streamed/Plain/real_time"));
    });
    CommonStringTable::Destroy();
    return result;
}
