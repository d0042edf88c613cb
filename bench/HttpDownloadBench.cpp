// A 64 MiB download from a loopback server through the older download object (WWWCurl) and through a web request
// with a buffer handler, each against libcurl driven directly with the same options and the same buffer growth.
// Prints the two ratios (target at most 1.2) and the load average.
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Network/Tests/Support/WebTestSupport.h"
#include "Runtime/Network/WWW.h"
#include "Runtime/Network/WWWCurl.h"
#include "Runtime/Network/Web/WebRequest.h"
#include "Runtime/Network/Web/WebRequestHandlers.h"
#include "Runtime/Network/Web/WebRequestSystem.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr size_t kBodySize = 64u << 20;

HttpTestServer& Server()
{
    static std::unique_ptr<HttpTestServer> server = [] {
        auto body = std::make_shared<const std::string>(kBodySize, 'b');
        return std::make_unique<HttpTestServer>([body](const HttpTestServer::Request&) {
            HttpTestServer::Reply reply;
            reply.sharedBody = body;
            return reply;
        });
    }();
    return *server;
}

// The download object's growth: an announced length reserves up to its presize limit, past it the buffer grows by
// half plus what arrives.
struct GrowingBuffer
{
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    size_t expected = 0;
};

size_t AppendGrowing(char* bytes, size_t size, size_t count, void* user)
{
    GrowingBuffer& buffer = *static_cast<GrowingBuffer*>(user);
    const size_t n = size * count;
    if (buffer.size + n > buffer.capacity) {
        const size_t target = std::min<size_t>(buffer.expected, WWWCurl::kMaxPresize);
        const size_t capacity = buffer.capacity + n <= target ? target : static_cast<size_t>(buffer.capacity * 1.5) + n;
        buffer.data = static_cast<uint8_t*>(std::realloc(buffer.data, capacity));
        buffer.capacity = capacity;
    }
    std::memcpy(buffer.data + buffer.size, bytes, n);
    buffer.size += n;
    return n;
}

// The announced length of a header line, as the download object reads it; 0 for other lines.
unsigned long ContentLengthOf(const char* line, size_t size)
{
    unsigned long length = 0;
    const std::string text(line, size);
    return std::sscanf(text.c_str(), "Content-Length:%lu", &length) == 1 ? length : 0;
}

size_t ReserveFromHeader(char* line, size_t size, size_t count, void* user)
{
    GrowingBuffer& buffer = *static_cast<GrowingBuffer*>(user);
    const unsigned long length = ContentLengthOf(line, size * count);
    if (length > buffer.capacity) {
        buffer.expected = length;
        const size_t reserve = std::min<size_t>(length, WWWCurl::kMaxPresize);
        buffer.data = static_cast<uint8_t*>(std::realloc(buffer.data, reserve));
        buffer.capacity = reserve;
    }
    return size * count;
}

// The buffer handler's growth: the announced length reserved up to the presize limit, then appends to the same
// array type the handler keeps.
size_t AppendVector(char* bytes, size_t size, size_t count, void* user)
{
    auto& buffer = *static_cast<dynamic_array<uint8_t>*>(user);
    const auto* first = reinterpret_cast<const uint8_t*>(bytes);
    buffer.insert(buffer.end(), first, first + size * count);
    return size * count;
}

// A whole body as the server sends it: its size, and its bytes at both ends.
bool WholeBody(const uint8_t* data, size_t size)
{
    return size == kBodySize && data && data[0] == 'b' && data[size - 1] == 'b';
}

void CheckBodies(benchmark::State& state, bool whole)
{
    CheckWork(state, whole, "every download received the whole body");
}

int NoProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return 0;
}

CURL* DirectHandle(const std::string& url)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &NoProgress);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    return curl;
}

void BM_Download_CurlDirectWWWGrowth(benchmark::State& state)
{
    const std::string url = Server().Url("/body");
    bool whole = true;
    for (auto _ : state) {
        GrowingBuffer buffer;
        CURL* curl = DirectHandle(url);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendGrowing);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReserveFromHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &buffer);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        whole = whole && WholeBody(buffer.data, buffer.size);
        std::free(buffer.data);
    }
    CheckBodies(state, whole);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void BM_Download_WWWCurl(benchmark::State& state)
{
    const std::string url = Server().Url("/body");
    bool whole = true;
    for (auto _ : state) {
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders());
        whole = whole && WholeBody(download->GetData(), download->GetSize());
        download->Release();
    }
    CheckBodies(state, whole);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

size_t ReserveVectorFromHeader(char* line, size_t size, size_t count, void* user)
{
    auto& buffer = *static_cast<dynamic_array<uint8_t>*>(user);
    buffer.reserve(std::min<size_t>(ContentLengthOf(line, size * count), DownloadHandlerBuffer::kMaxPresize));
    return size * count;
}

void BM_Download_CurlDirectBufferGrowth(benchmark::State& state)
{
    const std::string url = Server().Url("/body");
    bool whole = true;
    for (auto _ : state) {
        dynamic_array<uint8_t> buffer;
        CURL* curl = DirectHandle(url);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendVector);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReserveVectorFromHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &buffer);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        whole = whole && WholeBody(buffer.data(), buffer.size());
    }
    CheckBodies(state, whole);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void BM_Download_WebRequestBuffer(benchmark::State& state)
{
    const std::string url = Server().Url("/body");
    bool whole = true;
    for (auto _ : state) {
        OrbelWebRequest* request = OrbelWebRequest::Create();
        request->SetUrl(url);
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        request->SetDownloadHandler(buffer);
        request->Send();
        PumpUntil([request] { return request->IsDone(); });
        // The handler's bytes are copied out only under its lock: their count is the evidence here.
        whole = whole && buffer->GetDataSize() == kBodySize && buffer->GetBytesReceived() == kBodySize;
        buffer->Release();
        request->Release();
    }
    CheckBodies(state, whole);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

BENCHMARK(BM_Download_CurlDirectWWWGrowth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download_WWWCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download_CurlDirectBufferGrowth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download_WebRequestBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    curl_global_init(CURL_GLOBAL_SSL);
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nWWWCurl / libcurl = %.2f (target at most 1.2)\n",
                    reporter.Ratio("BM_Download_WWWCurl/real_time", "BM_Download_CurlDirectWWWGrowth/real_time"));
        std::printf(
            "web request / libcurl = %.2f (target at most 1.2)\n",
            reporter.Ratio("BM_Download_WebRequestBuffer/real_time", "BM_Download_CurlDirectBufferGrowth/real_time"));
    });
    CleanupWebRequestSystem();
    curl_global_cleanup();
    return result;
}
