// Loading a writer-made scene of game objects with transforms through the player's loading path: a scene
// load operation on the load queue, read on "OrbelPreload", integrated and activated by the main thread's
// per-frame updates (run back to back here), against memcpy of the same file's bytes in the same run.
//
// Warm loads load the scene again after unloading it, in a process that has loaded it before. A cold load is the
// first load of a scene in its process, which can happen only once per process: each is measured in a fresh
// process, this program started again with "--cold-load" on a scene file written by the parent, so that neither
// the writing nor an earlier load has touched the memory it gets. That child also reports the resident growth
// over the empty scene after each of a few loads, which shows the memory per object and whether it grows.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/SceneLoadSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr int kSceneSizes[] = {10000, 100000, 200000};
// Loads in the process whose memory is reported: the first, cold, and warm ones after it.
constexpr int kMemoryLoads = 5;
constexpr char kColdLoadOption[] = "--cold-load";

std::string ScenePath(int gameObjects)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-scene-bench-" + std::to_string(getpid()) +
           "-" + std::to_string(gameObjects);
}

// Every size's scene, written once by the parent process before anything is measured.
void WriteScenes()
{
    ObjectModelBenchScope objectModel;
    CreateSceneManager();
    for (int gameObjects : kSceneSizes)
        WriteScene(gameObjects, ScenePath(gameObjects));
    DestroySceneManager();
}

void RemoveScenes()
{
    for (int gameObjects : kSceneSizes)
        std::remove(ScenePath(gameObjects).c_str());
}

size_t ResidentBytes()
{
    size_t sizePages = 0;
    size_t residentPages = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> sizePages >> residentPages;
    return residentPages * size_t(sysconf(_SC_PAGESIZE));
}

void BM_SceneWarmLoad(benchmark::State& state)
{
    const int gameObjects = static_cast<int>(state.range(0));
    const std::string path = ScenePath(gameObjects);
    LoadingScope loading;
    TimeWarmLoads(state, path, gameObjects);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ReadAll(path).size()));
}
BENCHMARK(BM_SceneWarmLoad)
    ->Name("Scene/WarmLoad")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const int gameObjects = static_cast<int>(state.range(0));
    const std::vector<char> source = ReadAll(ScenePath(gameObjects));
    std::vector<char> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    CheckWork(state, !source.empty() && destination == source, "the copy holds the scene file's bytes");
    state.SetItemsProcessed(int64_t(state.iterations()) * gameObjects);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_Memcpy)
    ->Name("Scene/Memcpy")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The child's side: the process's first load of the scene, timed, then unloads and loads again. Prints the first
// load's milliseconds, then the resident growth over the empty scene after each load, in bytes.
int RunColdLoads(const char* path, const char* gameObjectsText, const char* loadsText)
{
    const int gameObjects = std::atoi(gameObjectsText);
    const int loads = std::atoi(loadsText);
    if (gameObjects <= 0 || loads <= 0)
        return 2;
    LoadingScope loading;
    const size_t emptyScene = ResidentBytes();
    for (int load = 0; load < loads; ++load) {
        const auto start = std::chrono::steady_clock::now();
        Scene* scene = LoadScene(path, gameObjects);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        if (!scene) {
            std::fprintf(stderr, "the scene did not load whole\n");
            return 1;
        }
        const size_t loaded = ResidentBytes();
        if (load == 0)
            std::printf("%.6f", elapsed.count());
        std::printf(" %zu", loaded > emptyScene ? loaded - emptyScene : 0);
        UnloadScene(*scene);
    }
    std::printf("\n");
    return 0;
}

struct ColdLoad
{
    double milliseconds = 0.0;
    std::vector<size_t> residentGrowth; // after each load
};

// This program started again on the scene, without a shell; nothing when it failed.
std::optional<ColdLoad> RunColdLoadProcess(int gameObjects, int loads)
{
    const std::string arguments[] = {"SceneLoadBench", kColdLoadOption, ScenePath(gameObjects),
                                     std::to_string(gameObjects), std::to_string(loads)};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int ends[2];
    if (pipe(ends) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string output;
    char buffer[512];
    for (ssize_t got; spawned == 0 && (got = read(ends[0], buffer, sizeof(buffer))) != 0;) {
        if (got > 0)
            output.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;

    ColdLoad result;
    std::istringstream fields(output);
    fields >> result.milliseconds;
    for (size_t growth; fields >> growth;)
        result.residentGrowth.push_back(growth);
    if (result.milliseconds <= 0.0 || result.residentGrowth.size() != size_t(loads))
        return std::nullopt;
    return result;
}

void PrintLoadRate(const char* kind, int gameObjects, double loadMs, double memcpyMs, const char* target)
{
    std::printf("%s load, %d game objects: %.0f game objects per second loaded, integrated and awake (target at "
                "least %s)",
                kind, gameObjects, gameObjects / (loadMs / 1000.0), target);
    if (memcpyMs > 0.0)
        std::printf("; load / memcpy of the file = %.1f", loadMs / memcpyMs);
    std::printf("\n");
}

void PrintGrowth(const char* kind, double smallMs, double largeMs)
{
    const int small = kSceneSizes[0];
    const int large = kSceneSizes[std::size(kSceneSizes) - 1];
    if (smallMs > 0.0 && largeMs > 0.0)
        std::printf("%s load: time per game object at %d / at %d = %.3f (target at most 1.15)\n", kind, large, small,
                    (largeMs / large) / (smallMs / small));
}

// Whether later loads leave more resident memory than the one before them, beyond 1% of the first's growth. A
// step that stops (the allocator keeping a second batch once) reads differently from memory that keeps growing.
std::string GrowthFromLoadToLoad(const std::vector<size_t>& growth)
{
    size_t lastStep = 0;
    for (size_t load = 1; load < growth.size(); ++load)
        if (double(growth[load]) > double(growth[load - 1]) + 0.01 * double(growth[0]))
            lastStep = load;
    if (lastStep == 0)
        return "does not grow from load to load";
    if (lastStep + 1 == growth.size())
        return "grows from load to load (still at the last load)";
    return "grows until load " + std::to_string(lastStep + 1) + ", then does not grow";
}

void PrintMemory(int gameObjects, const std::vector<size_t>& growth)
{
    std::printf("memory, %d game objects: resident growth over the empty scene per game object with its transform "
                "after loads 1-%zu:",
                gameObjects, growth.size());
    for (size_t bytes : growth)
        std::printf(" %.0f", double(bytes) / gameObjects);
    std::printf(" bytes; %s\n", GrowthFromLoadToLoad(growth).c_str());
}

// The median of at least five processes' first loads per size, the sizes interleaved round by round so that a
// spell of other load falls on all of them; the memory of each size's first process, which also loads again.
// False when a measuring process failed (its load did not load whole, or it crashed).
bool PrintColdLoadsAndMemory(const TimingReporter& reporter)
{
    std::printf("\n");
    const int rounds = BenchRounds();
    std::vector<double> coldMs[std::size(kSceneSizes)];
    std::vector<size_t> growth[std::size(kSceneSizes)];
    bool measured = true;
    for (int round = 0; round < rounds; ++round)
        for (size_t size = 0; size < std::size(kSceneSizes); ++size) {
            const std::optional<ColdLoad> cold = RunColdLoadProcess(kSceneSizes[size], round == 0 ? kMemoryLoads : 1);
            if (!cold) {
                std::printf("cold load, %d game objects: the measuring process failed\n", kSceneSizes[size]);
                measured = false;
                continue;
            }
            coldMs[size].push_back(cold->milliseconds);
            if (round == 0)
                growth[size] = cold->residentGrowth;
        }
    double medians[std::size(kSceneSizes)] = {};
    for (size_t size = 0; size < std::size(kSceneSizes); ++size) {
        std::vector<double>& times = coldMs[size];
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        medians[size] = times[times.size() / 2];
        const int gameObjects = kSceneSizes[size];
        PrintLoadRate("cold", gameObjects, medians[size],
                      reporter.TimeOf("Scene/Memcpy/" + std::to_string(gameObjects) + "/real_time"), "750,000");
    }
    PrintGrowth("cold", medians[0], medians[std::size(kSceneSizes) - 1]);
    for (size_t size = 0; size < std::size(kSceneSizes); ++size)
        if (!growth[size].empty())
            PrintMemory(kSceneSizes[size], growth[size]);
    return measured;
}

void PrintWarmLoads(const TimingReporter& reporter)
{
    std::printf("\n");
    for (int gameObjects : kSceneSizes) {
        const std::string count = std::to_string(gameObjects);
        const double loadMs = reporter.TimeOf("Scene/WarmLoad/" + count + "/real_time");
        if (loadMs > 0.0)
            PrintLoadRate("warm", gameObjects, loadMs, reporter.TimeOf("Scene/Memcpy/" + count + "/real_time"),
                          "1,500,000");
    }
    PrintGrowth("warm", reporter.TimeOf("Scene/WarmLoad/10000/real_time"),
                reporter.TimeOf("Scene/WarmLoad/200000/real_time"));
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CommonStringTable::Create();
    int result = 0;
    if (argc == 5 && std::strcmp(argv[1], kColdLoadOption) == 0) {
        result = RunColdLoads(argv[2], argv[3], argv[4]);
    } else {
        WriteScenes();
        bool coldMeasured = true;
        result = RunBenchProgram(argc, argv, [&coldMeasured](const TimingReporter& reporter) {
            PrintWarmLoads(reporter);
            coldMeasured = PrintColdLoadsAndMemory(reporter);
        });
        if (!coldMeasured)
            result = 1;
        RemoveScenes();
    }
    CommonStringTable::Destroy();
    return result;
}
