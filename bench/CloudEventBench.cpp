// 10,000 events queued into an Analytics handler in blocks of 100, each with "save now", so that every event
// rewrites its block's "e" and "s" files on the handler's worker; against plain open/write/close calls writing
// the same bytes into the same folder layout (one folder per block, made at its first event): the file work the
// blocks must do. Both sides check every block's files on disk after their loop.
//
// The figures measured so far are in the note at the end of this file.
#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "bench/BenchTimings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int kEvents = 10000;
constexpr int kEventsPerBlock = 100;
constexpr const char* kHeader = "{\"session\":1,\"platform\":\"bench\"}";

std::string EventText(int index)
{
    char text[96];
    std::snprintf(text, sizeof(text), "{\"event\":%d,\"name\":\"courtyard_visit\",\"value\":%d}", index, index * 7);
    return text;
}

struct Fixture
{
    std::string home;
    std::vector<std::string> texts;
    // Every block's "e" as it must end, in block order.
    std::vector<std::string> blockLines;
    CloudServiceHandler* handler = nullptr;

    Fixture()
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        // In memory where the machine has it: a shared disk's latency would drown both sides' own costs.
        std::string pattern =
            fs::is_directory("/dev/shm") ? "/dev/shm/orbel-cloud-bench-XXXXXX" : "/tmp/orbel-cloud-bench-XXXXXX";
        home = mkdtemp(pattern.data());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Orbel Bench";
            product = "Cloud";
        });
        for (int i = 0; i < kEvents; ++i)
            texts.push_back(EventText(i));
        for (int block = 0; block < kEvents / kEventsPerBlock; ++block) {
            std::string lines;
            for (int i = 0; i < kEventsPerBlock; ++i)
                lines += "(2)" + texts[block * kEventsPerBlock + i] + "\n";
            blockLines.push_back(lines);
        }
        handler = CloudServiceHandler::Create();
        handler->SetServiceType(kCloudServiceAnalytics);
        handler->Initialize("bench");
    }
    ~Fixture()
    {
        handler->Release();
        fs::remove_all(home);
    }

    std::string EngineArchive() const { return handler->GetArchiveFolderPath().c_str(); }
    std::string PlainArchive() const { return home + "/plain/ArchivedEvents"; }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void EmptyFolder(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every block folder holds "s" and one of the expected "e" texts, each block once.
void CheckBlocks(benchmark::State& state, const std::string& archive)
{
    const Fixture& fixture = GetFixture();
    std::set<std::string> expected(fixture.blockLines.begin(), fixture.blockLines.end());
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(archive)) {
        ++folders;
        if (!CheckEqual(state, ReadAll(entry.path() / "s"), std::string(kHeader), "a block's \"s\""))
            return;
        if (!CheckWork(state, expected.erase(ReadAll(entry.path() / "e")) == 1, "a block's \"e\" holds its events"))
            return;
    }
    CheckEqual(state, folders, fixture.blockLines.size(), "block folders");
}

void WaitForWorker(CloudJobScheduler& scheduler)
{
    std::atomic<bool> done{false};
    scheduler.Schedule([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done);
    // Polled with sleeps: a spinning main thread would take the processor from the worker it waits for.
    while (!done.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void CloudBlocksEngine(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    CloudServiceHandler& handler = *fixture.handler;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(fixture.EngineArchive());
        handler.StartEventHandler(kHeader, kEventsPerBlock, 3600);
        state.ResumeTiming();
        for (const std::string& text : fixture.texts) {
            CloudEvent* event = CloudEvent::Create(text, CloudEvent::kCloudEventSaveNow);
            handler.QueueEvent(*event);
            event->Release();
        }
        WaitForWorker(handler.GetJobScheduler());
        state.PauseTiming();
        handler.StopEventHandler();
        state.ResumeTiming();
    }
    CheckBlocks(state, fixture.EngineArchive());
}

bool WritePlainFile(const std::string& path, const std::string& bytes)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written = write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(descriptor) == 0 && written;
}

void CloudBlocksPlain(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const std::string archive = fixture.PlainArchive();
    const std::string header = kHeader;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(archive);
        state.ResumeTiming();
        std::string folder;
        std::string lines;
        for (int i = 0; i < kEvents; ++i) {
            if (i % kEventsPerBlock == 0) {
                folder = archive + "/" + std::to_string(170000000000000ull + i / kEventsPerBlock) + ".1234abcd";
                mkdir(folder.c_str(), 0755);
                lines.clear();
            }
            lines += "(2)" + fixture.texts[i] + "\n";
            WritePlainFile(folder + "/e", lines);
            WritePlainFile(folder + "/s", header);
        }
    }
    CheckBlocks(state, archive);
}
} // namespace

BENCHMARK(CloudBlocksEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CloudBlocksPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    RecordMainThread();
    GetFixture();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nblocks saved at once: event handler / open, write, close = %.2f (target at most 1.3)\n",
                    reporter.Ratio("CloudBlocksEngine/real_time", "CloudBlocksPlain/real_time"));
    });
}

// Figures (plain build, the shared 15-core machine, medians of five interleaved rounds):
// - on the disk (/tmp), load 15-18: 1.30; a second run at load 23-32: 1.75 (rounds from 3 to 35 s: the disk's
//   latency under other load decides both sides).
// - in memory (/dev/shm), load 31-45: 2.20 (plain 326-1026 ms, handler 990-2008 ms).
// The target of 1.3 is missed. What the profile shows after the save path was trimmed (the folder checks and the
// indexing flags only on a block's first save, the lines formatted into one reserved text: 121,308 stat calls per
// run down to 22,308): each save's two writes go through the file layer's exclusive write contract, open + fstat +
// flock + ftruncate + pwrite + close per file against open(O_TRUNC) + write + close, and its kernel time (page
// cache truncation, lock set-up and removal) is most of the handler's; the handler's worker runs below normal
// priority, which a loaded machine starves first.
