// Reading the index of a bundle cache of 1,000 entries (each a folder with "__data" and "__info") on the
// "ReadCacheIndex" thread, against a plain loop that makes the same system calls: the cache folder listed, each
// entry's "__info" read, each entry folder's file sizes summed, the records sorted by time and the cache's
// "__info" written. The files are read once first, so the page cache is warm for both. The ratio is the engine's
// own cost over those calls (the thread, the file entries, the index).
#include "Runtime/AssetBundles/BundleCache.h"
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kEntries = 1000;
constexpr size_t kDataSize = 1024;

std::string g_DataHome;
std::string g_CacheFolder;
uint64_t g_EntryBytes = 0; // what the entries' files hold, summed

struct PlainRecord
{
    std::string path;
    uint64_t size;
    int64_t time;
};

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* child = readdir(directory))
            if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0)
                names.emplace_back(child->d_name);
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Opened as the local handler opens a file for reading: a regular file, a shared lock tried and let go.
std::string ReadSmallFile(const std::string& path)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::string();
    struct stat info;
    fstat(descriptor, &info);
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    flock(descriptor, LOCK_SH | LOCK_NB);
    flock(descriptor, LOCK_UN);
    fstat(descriptor, &info);
    std::string text(size_t(info.st_size), '\0');
    ssize_t got = read(descriptor, text.data(), text.size());
    close(descriptor);
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

uint64_t FolderSize(const std::string& folder)
{
    uint64_t size = 0;
    for (const std::string& name : ListNames(folder)) {
        std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            size += FolderSize(path);
            continue;
        }
        // The file's size as the local handler asks for it: the path as spelt looked up first (it would fold
        // the case of a missing one), then its status.
        if (lstat(path.c_str(), &info) == 0 && stat(path.c_str(), &info) == 0)
            size += uint64_t(info.st_size);
    }
    return size;
}

void BM_PlainIndexLoop(benchmark::State& state)
{
    std::vector<PlainRecord> records;
    for (auto _ : state) {
        records.clear();
        for (const std::string& name : ListNames(g_CacheFolder)) {
            std::string path = g_CacheFolder + "/" + name;
            struct stat info;
            if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                continue;
            uint64_t size = FolderSize(path);
            std::string text = ReadSmallFile(path + "/__info");
            int64_t time = 0;
            if (size_t first = text.find('\n'); first != std::string::npos)
                time = std::atoll(text.c_str() + first + 1);
            records.push_back({path, size, time});
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const PlainRecord& a, const PlainRecord& b) { return a.time < b.time; });
        std::string info = "2147483647\n1\n" + std::to_string(records.empty() ? 0 : records.front().time) + "\n";
        int descriptor = open((g_CacheFolder + "/__info").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            benchmark::DoNotOptimize(write(descriptor, info.data(), info.size()));
            close(descriptor);
        }
        benchmark::DoNotOptimize(records.data());
    }
    uint64_t space = 0;
    for (const PlainRecord& record : records)
        space += record.size;
    CheckEqual(state, records.size(), size_t(kEntries), "the entries indexed") &&
        CheckEqual(state, space, g_EntryBytes, "the space the entries occupy");
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_ReadCacheIndex(benchmark::State& state)
{
    size_t entries = 0;
    int64_t space = 0;
    for (auto _ : state) {
        BundleCache cache;
        cache.Open("c", true);
        cache.WaitForIndex();
        space = cache.GetSpaceOccupied();
        benchmark::DoNotOptimize(space);
        state.PauseTiming();
        entries = cache.GetIndexCopy().size();
        state.ResumeTiming();
    }
    CheckEqual(state, entries, size_t(kEntries), "the entries indexed") &&
        CheckEqual(state, uint64_t(space), g_EntryBytes, "the space the entries occupy");
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_PlainIndexLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCacheIndex)->Unit(benchmark::kMillisecond);

// Entries stamped within the last day, in no particular order of their names.
bool MakeCache()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-cache-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    g_DataHome = pattern.c_str();
    g_CacheFolder = g_DataHome + "/Orbel/Loomtrack/Cache/c";
    std::filesystem::create_directories(g_CacheFolder);
    const int64_t now = GetCacheTimeNow();
    const std::string data(kDataSize, 'd');
    for (int index = 0; index < kEntries; ++index) {
        char name[48];
        std::snprintf(name, sizeof(name), "%040x", unsigned(index * 2654435761u));
        const std::string folder = g_CacheFolder + "/" + name;
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/__data", std::ios::binary) << data;
        std::ofstream(folder + "/__info", std::ios::binary) << "-1\n"
                                                            << now - (index * 7919) % 86400 << "\n1\n__data\n";
    }
    g_EntryBytes = FolderSize(g_CacheFolder);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    if (!MakeCache()) {
        std::fprintf(stderr, "could not write the benchmark cache\n");
        return 1;
    }
    setenv("XDG_DATA_HOME", g_DataHome.c_str(), 1);
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nReadCacheIndex / plain loop time, %d entries = %.2f (target at most 1.3)\n", kEntries,
                    reporter.Ratio("BM_ReadCacheIndex", "BM_PlainIndexLoop"));
    });
    DestroyFileSystem();
    std::filesystem::remove_all(g_DataHome);
    return result;
}
