// 1,000 batches posted to a loopback server through a cloud service's event dispatcher (one stored block of 1,000
// events, one event per batch, frames run as fast as the main thread can), against libcurl driven directly posting
// the same 1,000 bodies with the same headers to the same server, one after another on one handle. Both sides check
// the number of requests the server received during their loop.
#include "Runtime/Cloud/CloudEventBlock.h"
#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Network/Tests/Support/HttpTestServer.h"
#include "bench/BenchTimings.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr int kBatches = 1000;
constexpr const char* kHeader = "{\"session\":1}";

std::string EventText(int index)
{
    char text[96];
    std::snprintf(text, sizeof(text), "{\"event\":%d,\"name\":\"courtyard_visit\",\"value\":%d}", index, index * 7);
    return text;
}

struct Fixture
{
    std::string home;
    HttpTestServer server{[](const HttpTestServer::Request&) { return HttpTestServer::Text("ok"); }};
    CloudServiceHandler* handler = nullptr;
    std::string blockLines;
    std::vector<std::string> bodies;

    Fixture()
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        std::string pattern =
            fs::is_directory("/dev/shm") ? "/dev/shm/orbel-batch-bench-XXXXXX" : "/tmp/orbel-batch-bench-XXXXXX";
        home = mkdtemp(pattern.data());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Orbel Bench";
            product = "Cloud";
        });
        for (int i = 0; i < kBatches; ++i) {
            blockLines += EventText(i) + "\n";
            bodies.push_back(std::string("{\"header\":") + kHeader + ",\"events\":[" + EventText(i) + "]}");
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
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void CloudBatchesDispatcher(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    CloudServiceHandler& handler = *fixture.handler;
    CloudServiceConfig config;
    config.maxEventsPerBatch = 1;
    config.maxContinuousRequests = 0;
    config.eventsUrl = fixture.server.Url("/events").c_str();
    bool counted = true;
    for (auto _ : state) {
        state.PauseTiming();
        handler.StopEventDispatcher();
        const fs::path block =
            fs::path(handler.GetArchiveFolderPath().c_str()) / MakeCloudBlockName(1, kHeader).c_str();
        fs::create_directories(block);
        std::ofstream(block / "e") << fixture.blockLines;
        std::ofstream(block / "s") << kHeader;
        const size_t before = fixture.server.GetRequests().size();
        state.ResumeTiming();
        handler.StartEventDispatcher(config, CloudHeaderMap{{"X-Game", "bench"}});
        // Frames until the block's folder is gone: its last batch was answered. The folder is looked for only
        // while the dispatcher is idle (before it took the block, and at the end): a look per frame is the
        // yardstick's cost, not the dispatcher's.
        while (!handler.GetDispatcher().IsIdle() || fs::exists(block)) {
            handler.UpdateFrame();
            std::this_thread::yield();
        }
        state.PauseTiming();
        counted = counted && fixture.server.GetRequests().size() - before == size_t(kBatches);
        state.ResumeTiming();
    }
    CheckWork(state, counted, "the server received 1,000 batches each round");
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void CloudBatchesCurl(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const std::string url = fixture.server.Url("/events");
    bool counted = true;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t before = fixture.server.GetRequests().size();
        state.ResumeTiming();
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        for (int i = 0; i < kBatches; ++i) {
            const std::string& body = fixture.bodies[i];
            curl_slist* headers = nullptr;
            headers = curl_slist_append(headers, "X-Game: bench");
            headers = curl_slist_append(headers, "Accept: */*");
            headers = curl_slist_append(headers, "Content-Type: application/json");
            headers = curl_slist_append(headers, "event_count: 1");
            headers = curl_slist_append(headers, "data_block_id: 0123456789abcdef0123456789abcdef");
            headers = curl_slist_append(headers, "expired_session_dropped: 0");
            headers = curl_slist_append(headers, "data_retry_count: 1");
            headers = curl_slist_append(headers, ("continuous_request: " + std::to_string(i + 1)).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            curl_easy_perform(curl);
            curl_slist_free_all(headers);
        }
        curl_easy_cleanup(curl);
        state.PauseTiming();
        counted = counted && fixture.server.GetRequests().size() - before == size_t(kBatches);
        state.ResumeTiming();
    }
    CheckWork(state, counted, "the server received 1,000 batches each round");
}
} // namespace

BENCHMARK(CloudBatchesDispatcher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(CloudBatchesCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    RecordMainThread();
    GetFixture();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\n1,000 batches: dispatcher / libcurl directly = %.2f (target at most 1.2)\n",
            reporter.Ratio("CloudBatchesDispatcher/iterations:1/real_time", "CloudBatchesCurl/iterations:1/real_time"));
    });
}
