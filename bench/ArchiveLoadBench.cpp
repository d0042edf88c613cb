// The player data archive's cost over loose files. A scene of 100,000 game objects with transforms, loaded
// through the player's loading path from a data folder whose "data.orbel3d" holds it in stored blocks, against
// the same bytes loose in another data folder: the same load, one handler more (the chain and the archive
// handler). And a 16 MB node read whole through a FileAccessor on the archive handler, against
// ArchiveStorageReader::Read of the same range: the handler's own share of a read.
#include "Runtime/Archives/ArchiveFileSystemHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Tools/DataWriter/ArchivePacker.h"
#include "bench/BenchTimings.h"
#include "bench/SceneLoadSupport.h"
#include "bench/WordText.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kGameObjects = 100000;
constexpr size_t kNodeSize = 16u << 20;

std::string g_Root;

std::string LooseFolder()
{
    return g_Root + "/loose";
}
std::string PackedFolder()
{
    return g_Root + "/packed";
}
std::string PackedArchive()
{
    return PackedFolder() + "/data.orbel3d";
}
std::string NodeArchive()
{
    return g_Root + "/node.orbel";
}

const std::vector<uint8_t>& NodeText()
{
    static const std::vector<uint8_t> text = WordText(kNodeSize);
    return text;
}

bool Pack(const std::vector<PackedArchiveNode>& nodes, const std::string& path)
{
    ArchivePackOptions options;
    options.compression = "none";
    std::string error;
    if (!PackArchive(nodes, options, path, error)) {
        std::fprintf(stderr, "packing %s failed: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The scene loose and packed, and the node's archive; written once before anything is measured.
bool WriteData()
{
    char pattern[] = "/tmp/orbel-archive-load-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_Root = pattern;
    std::filesystem::create_directories(LooseFolder());
    std::filesystem::create_directories(PackedFolder());
    {
        ObjectModelBenchScope objectModel;
        CreateSceneManager();
        WriteScene(kGameObjects, LooseFolder() + "/level0");
        DestroySceneManager();
    }
    const std::vector<char> scene = ReadAll(LooseFolder() + "/level0");
    std::vector<PackedArchiveNode> sceneNodes(1);
    sceneNodes[0].path = "level0";
    sceneNodes[0].bytes.assign(scene.begin(), scene.end());
    sceneNodes[0].flags = kArchiveNodeSerializedFile;
    std::vector<PackedArchiveNode> nodes(2);
    nodes[0].path = "before";
    nodes[0].bytes = WordText(4096);
    nodes[1].path = "node";
    nodes[1].bytes = NodeText();
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    const bool packed = Pack(sceneNodes, PackedArchive()) && Pack(nodes, NodeArchive());
    DestroyFileSystem();
    return packed;
}

void MountPackedFolder()
{
    MountPlayerDataArchive(EngineString(PackedFolder().c_str()), EngineString(PackedArchive().c_str()));
}

void LoadFrom(benchmark::State& state, const std::string& folder, void (*mount)())
{
    LoadingScope loading(mount);
    GetFileSystem()->SetCurrentDirectory(folder.c_str());
    const std::string path = folder + "/level0";
    TimeWarmLoads(state, path, kGameObjects);
}

void BM_LooseSceneLoad(benchmark::State& state)
{
    LoadFrom(state, LooseFolder(), nullptr);
}
BENCHMARK(BM_LooseSceneLoad)->Name("ArchiveLoad/SceneLoose")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PackedSceneLoad(benchmark::State& state)
{
    LoadFrom(state, PackedFolder(), &MountPackedFolder);
}
BENCHMARK(BM_PackedSceneLoad)->Name("ArchiveLoad/SceneFromArchive")->UseRealTime()->Unit(benchmark::kMillisecond);

// The node's file read whole through the handler: open, one read, close.
void BM_NodeThroughAccessor(benchmark::State& state)
{
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    {
        ArchiveFileSystemHandler handler("/bench");
        if (!handler.MountArchiveFile(NodeArchive().c_str(), nullptr)) {
            state.SkipWithError("the archive did not mount");
        } else {
            std::vector<uint8_t> buffer(kNodeSize);
            FileEntry entry;
            std::snprintf(entry.m_Path, sizeof(entry.m_Path), "/bench/node");
            handler.Attach(entry);
            for (auto _ : state) {
                FileAccessor file;
                uint64_t got = 0;
                if (!file.Open(entry, kFileOpenRead) || !file.Read(kNodeSize, buffer.data(), &got) ||
                    got != kNodeSize) {
                    state.SkipWithError("the node did not read whole");
                    break;
                }
                benchmark::DoNotOptimize(buffer.data());
            }
            CheckWork(state, buffer == NodeText(), "the last read gave the node's bytes");
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kNodeSize));
        }
    }
    DestroyFileSystem();
}
BENCHMARK(BM_NodeThroughAccessor)
    ->Name("ArchiveLoad/NodeThroughAccessor")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same range straight from the reader, its file kept open as an open node keeps it.
void BM_NodeThroughReader(benchmark::State& state)
{
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->Open(NodeArchive().c_str()) != 0 || reader->GetNodes().size() != 2) {
        state.SkipWithError("the archive did not open");
    } else {
        const ArchiveNode& node = reader->GetNodes()[1];
        std::vector<uint8_t> buffer(kNodeSize);
        for (auto _ : state) {
            uint64_t got = 0;
            if (!reader->Read(node.offset, node.size, buffer.data(), &got) || got != kNodeSize) {
                state.SkipWithError("the node did not read whole");
                break;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
        CheckWork(state, buffer == NodeText(), "the last read gave the node's bytes");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kNodeSize));
        reader->CloseFile();
    }
    reader->Release();
    DestroyFileSystem();
}
BENCHMARK(BM_NodeThroughReader)->Name("ArchiveLoad/NodeThroughReader")->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintRatio(const TimingReporter& reporter, const char* what, const char* numerator, const char* denominator,
                double target)
{
    const double ratio = reporter.Ratio(numerator, denominator);
    if (ratio <= 0.0)
        return;
    std::printf("%s: %.3fx (target at most %.2fx)%s\n", what, ratio, target, ratio <= target ? "" : " MISSED");
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CommonStringTable::Create();
    int result = 1;
    if (WriteData())
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            PrintRatio(reporter, "scene load from the archive / loose", "ArchiveLoad/SceneFromArchive/real_time",
                       "ArchiveLoad/SceneLoose/real_time", 1.15);
            PrintRatio(reporter, "16 MB node through a FileAccessor / the reader",
                       "ArchiveLoad/NodeThroughAccessor/real_time", "ArchiveLoad/NodeThroughReader/real_time", 1.1);
        });
    std::filesystem::remove_all(g_Root);
    CommonStringTable::Destroy();
    return result;
}
