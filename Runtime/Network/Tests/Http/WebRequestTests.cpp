// Web requests over a loopback server: header checks, the state machine and its error codes, redirects handled by
// the request itself, methods and bodies, TLS peer checks, and the handlers' progress and records.
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Tests/Support/OwnProcess.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/CurlSupport.h"
#include "Runtime/Network/Tests/Support/WebTestSupport.h"
#include "Runtime/Network/Web/DownloadHandlerScript.h"
#include "Runtime/Network/Web/WebRequest.h"
#include "Runtime/Network/Web/WebRequestHandlers.h"
#include "Runtime/Network/Web/WebRequestSystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace web_request_tests {

class WebRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_CurlUsers = GetCurlUserCount();
        ASSERT_TRUE(InitializeWebRequestSystem());
        CreateWebRequestJobQueue();
    }
    // Every request let go of its libcurl user (managed objects of other tests may still hold theirs).
    void TearDown() override
    {
        CleanupWebRequestSystem();
        EXPECT_EQ(GetCurlUserCount(), m_CurlUsers);
    }

    int m_CurlUsers = 0;

    // A request for the URL with a buffer handler (unless told otherwise).
    static OrbelWebRequest* Make(const std::string& url, bool withBuffer = true)
    {
        OrbelWebRequest* request = OrbelWebRequest::Create();
        request->SetUrl(url);
        if (withBuffer) {
            DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
            request->SetDownloadHandler(buffer);
            buffer->Release();
        }
        return request;
    }

    static bool SendAndWait(OrbelWebRequest* request)
    {
        EXPECT_EQ(request->Send(), kWebErrorOK);
        return PumpUntil([request] { return request->IsDone(); });
    }

    static std::string Body(OrbelWebRequest* request)
    {
        auto* buffer = dynamic_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler());
        if (!buffer)
            return std::string();
        const std::vector<uint8_t> bytes = buffer->CopyData();
        return std::string(bytes.begin(), bytes.end());
    }
};

// The web request's rule, and the download's looser one: both refuse what could end the header's line.
TEST(WebRequestHeaderTest, ScriptHeadersAreChecked)
{
    const struct
    {
        std::string name;
        std::string value;
        int code;
        int downloadCode;
    } cases[] = {
        {"X-Mine", "plain value", kWebErrorOK, kWebErrorOK},
        {"X-Quoted", "\"a(b)\\\"c\"", kWebErrorOK, kWebErrorOK},
        {"X-Comment", "a)", kWebErrorHeaderValueInvalid, kWebErrorOK},
        {"X-Folded", "a\r\n b", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Folded", "a\r\n\tb", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Folded", "a\r\nb", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Injected", "a\r\nInjected: b", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Injected", "a\nInjected: b", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Injected", "a\rInjected: b", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Zero", std::string("a\0b", 3), kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        // An escape inside quotes carries no line break or NUL through.
        {"X-Escaped", "\"a\\\r\\\nInjected: b\"", kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Escaped", std::string("\"a\\\0\"", 5), kWebErrorHeaderValueInvalid, kWebErrorHeaderValueInvalid},
        {"X-Mine", "a(b", kWebErrorHeaderValueInvalid, kWebErrorOK},
        {"X-Mine", "\"open", kWebErrorHeaderValueInvalid, kWebErrorOK},
        {"X-Mine", "tab\tinside", kWebErrorHeaderValueInvalid, kWebErrorOK},
        {"X-Utf8", "caf\xC3\xA9", kWebErrorHeaderValueInvalid, kWebErrorOK},
        {"Bad Name", "v", kWebErrorHeaderNameInvalid, kWebErrorHeaderNameInvalid},
        {"", "v", kWebErrorHeaderNameInvalid, kWebErrorHeaderNameInvalid},
        {"a:b", "v", kWebErrorHeaderNameInvalid, kWebErrorHeaderNameInvalid},
        {"X-A\r\nInjected", "v", kWebErrorHeaderNameInvalid, kWebErrorHeaderNameInvalid},
        {"Caf\xC3\xA9", "v", kWebErrorHeaderNameInvalid, kWebErrorHeaderNameInvalid},
        {"Content-Length", "1", kWebErrorHeaderSystem, kWebErrorOK},
        {"content-length", "1", kWebErrorHeaderSystem, kWebErrorOK},
        {"CONTENT-LENGTH", "1", kWebErrorHeaderSystem, kWebErrorOK},
        {"x-orbel-version", "1", kWebErrorHeaderSystem, kWebErrorOK},
        {"X-Orbel-Versions", "1", kWebErrorOK, kWebErrorOK},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ValidateWebRequestHeader(test.name, test.value), test.code) << test.name << ": " << test.value;
        EXPECT_EQ(ValidateDownloadHeader(test.name, test.value), test.downloadCode) << test.name << ": " << test.value;
    }
}

TEST(WebRequestHeaderTest, HeaderTextParsesIntoACaseInsensitiveMap)
{
    const std::string text = "HTTP/1.1 200 OK\r\nContent-Type:  text/plain\r\nx-one: 1\r\nX-ONE: 2\r\nnocolon\r\n"
                             "Empty:\r\n\r\n";
    WebHeaderMap headers;
    ParseWebHeaders(text.data(), text.size(), headers);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers["content-type"], "text/plain");
    EXPECT_EQ(headers["X-One"], "2");
    EXPECT_EQ(headers["EMPTY"], "");
    // A shorter name that is a prefix sorts first; other bytes compare as they are.
    WebHeaderNameLess less;
    EXPECT_TRUE(less("Accept", "accept-charset"));
    EXPECT_FALSE(less("B", "a"));
    EXPECT_TRUE(less("_", "a"));
}

TEST(WebRequestHeaderTest, RedirectLocationsResolveAgainstTheRequest)
{
    const struct
    {
        const char* location;
        const char* resolved;
    } cases[] = {
        {"/next", "http://host:8/next"},
        {"other?q=1", "http://host:8/dir/other?q=1"},
        {"https://secure.example/x", "https://secure.example/x"},
        {"file:///etc/passwd", nullptr},
        {"ftp://host/x", nullptr},
        {"", nullptr},
    };
    for (const auto& test : cases) {
        std::string resolved;
        const bool ok = ResolveRedirectLocation("http://host:8/dir/page", test.location, resolved);
        EXPECT_EQ(ok, test.resolved != nullptr) << test.location;
        if (ok) {
            EXPECT_EQ(resolved, test.resolved);
        }
    }
}

// Credentials follow a redirect only within the first URL's scheme, host and port.
TEST(WebRequestHeaderTest, OriginsCompareSchemeHostAndPort)
{
    const struct
    {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"http://host:8/a", "http://host:8/b?q", true}, {"http://host/a", "http://HOST:80/b", true},
        {"https://host/a", "https://host:443/", true},  {"http://host:8/a", "http://host:9/a", false},
        {"http://host/a", "https://host/a", false},     {"http://host/a", "http://other/a", false},
        {"http://host/a", "not a url", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsSameWebOrigin(test.first, test.second), test.same) << test.first << " " << test.second;
    EXPECT_TRUE(IsCredentialWebHeader("cookie"));
    EXPECT_TRUE(IsBodyWebHeader("CONTENT-TYPE"));
    EXPECT_FALSE(IsBodyWebHeader("Content-Types"));
}

// The system's own libcurl reference and its queue cost nothing until a request comes: a game that sends none never
// loads libcurl nor starts the queue's 16 workers.
TEST_F(WebRequestTest, LibcurlAndTheQueueWorkersStartWithTheFirstRequest)
{
    REQUIRE_OWN_PROCESS();
    JobScheduler* queue = GetWebRequestJobQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetWorkerCount(), 16u);
    EXPECT_FALSE(queue->AreWorkersStarted());
    EXPECT_FALSE(IsCurlStarted());
    EXPECT_EQ(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD), nullptr) << "libcurl loaded before any request";
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("first"); });
    OrbelWebRequest* request = Make(server.Url("/first"));
    EXPECT_TRUE(IsCurlStarted());
    ASSERT_TRUE(SendAndWait(request));
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(Body(request), "first");
    EXPECT_TRUE(queue->AreWorkersStarted());
    request->Release();
}

TEST_F(WebRequestTest, AGetEndsDoneWithItsBodyAndResponse)
{
    HttpTestServer server([](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply = HttpTestServer::Text(std::string(2000, 'z'));
        reply.headers.emplace_back("X-Reply", "yes");
        return reply;
    });
    OrbelWebRequest* request = Make(server.Url("/get"));
    EXPECT_EQ(request->GetState(), OrbelWebRequest::kStateNew);
    ASSERT_TRUE(SendAndWait(request));
    EXPECT_EQ(request->GetState(), OrbelWebRequest::kStateDone);
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(request->GetResponseCode(), 200);
    EXPECT_EQ(Body(request), std::string(2000, 'z'));
    EXPECT_TRUE(request->GetDownloadHandler()->IsDone());
    EXPECT_EQ(request->GetDownloadHandler()->GetProgress(), 1.0f);
    std::string value;
    ASSERT_TRUE(request->GetResponseHeader("x-reply", value));
    EXPECT_EQ(value, "yes");
    EXPECT_EQ(request->Send(), kWebErrorAlreadySent);
    EXPECT_EQ(request->SetRequestHeader("X-Late", "1"), kWebErrorCannotModify);
    request->Release();
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("X-Orbel-Version"), "5.3.5p8");
    EXPECT_EQ(requests[0].Header("User-Agent"), "OrbelPlayer/5.3.5p8 (OrbelWebRequest/1.0, libcurl/7.38.0-DEV)");
}

TEST_F(WebRequestTest, FailuresEndInTheErrorStateWithTheirCodes)
{
    // Nothing listens on port 1.
    OrbelWebRequest* refused = Make("http://127.0.0.1:1/");
    ASSERT_TRUE(SendAndWait(refused));
    EXPECT_EQ(refused->GetState(), OrbelWebRequest::kStateError);
    EXPECT_EQ(refused->GetResult(), kWebErrorCannotConnect);
    EXPECT_STREQ(GetWebRequestErrorText(refused->GetResult()), "Cannot connect to destination host");
    EXPECT_FALSE(refused->GetDownloadHandler()->IsDone());
    refused->Release();

    OrbelWebRequest* unnamed = Make("http://127.0.0.1:1/");
    unnamed->SetCustomMethod("");
    ASSERT_TRUE(SendAndWait(unnamed));
    EXPECT_EQ(unnamed->GetResult(), kWebErrorInvalidMethod);
    EXPECT_STREQ(GetWebRequestErrorText(unnamed->GetResult()), "Invalid HTTP Method");
    unnamed->Release();

    OrbelWebRequest* aborted = Make("http://127.0.0.1:1/");
    aborted->Abort();
    ASSERT_TRUE(SendAndWait(aborted));
    EXPECT_EQ(aborted->GetResult(), kWebErrorAborted);
    EXPECT_EQ(aborted->GetResponseCode(), 0);
    aborted->Release();
}

TEST_F(WebRequestTest, RedirectsAreFollowedByTheRequest)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        const std::string& target = request.target;
        if (target == "/found")
            return HttpTestServer::Redirect(302, "/final");
        if (target == "/keep")
            return HttpTestServer::Redirect(307, "final");
        if (target == "/nowhere")
            return HttpTestServer::Redirect(301, "");
        if (target == "/file")
            return HttpTestServer::Redirect(303, "file:///etc/passwd");
        if (target == "/loop")
            return HttpTestServer::Redirect(301, "/loop");
        if (target == "/see-other")
            return HttpTestServer::Redirect(303, "/final");
        return HttpTestServer::Text(request.method + " " + request.body);
    });
    {
        // 302 turns a POST into a GET; without a download handler that is worth a warning.
        OrbelWebRequest* request = Make(server.Url("/found"), false);
        request->SetMethod(OrbelWebRequest::kMethodPost);
        ReportCapture capture;
        const bool done = SendAndWait(request);
        capture.Finish();
        ASSERT_TRUE(done);
        EXPECT_TRUE(
            capture.Contains("Redirect to " + server.Url("/final") + " expects a GET, but DownloadHandler is not set"))
            << capture.Finish();
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(request->GetRedirectsFollowed(), 1);
        EXPECT_EQ(request->GetMethod(), OrbelWebRequest::kMethodGet);
        request->Release();
    }
    {
        // 307 keeps the method and sends the body again.
        OrbelWebRequest* request = Make(server.Url("/keep"));
        request->SetMethod(OrbelWebRequest::kMethodPost);
        UploadHandlerRaw* upload = new UploadHandlerRaw(reinterpret_cast<const uint8_t*>("payload"), 7);
        request->SetUploadHandler(upload);
        upload->Release();
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(Body(request), "POST payload");
        request->Release();
    }
    {
        // 303 turns a custom method into a plain GET: nothing of the first transfer's method carries over.
        OrbelWebRequest* request = Make(server.Url("/see-other"));
        request->SetCustomMethod("DELETE");
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(Body(request), "GET ");
        request->Release();
    }
    const struct
    {
        const char* path;
        int limit;
        int code;
    } failures[] = {
        {"/loop", 0, kWebErrorRedirectLimitExceeded},
        {"/loop", 3, kWebErrorRedirectLimitExceeded},
        {"/nowhere", 32, kWebErrorInvalidRedirect},
        {"/file", 32, kWebErrorInvalidRedirect},
    };
    for (const auto& test : failures) {
        OrbelWebRequest* request = Make(server.Url(test.path));
        EXPECT_EQ(request->SetRedirectLimit(test.limit), kWebErrorOK);
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetState(), OrbelWebRequest::kStateError) << test.path;
        EXPECT_EQ(request->GetResult(), test.code) << test.path << " " << test.limit;
        EXPECT_EQ(request->GetRedirectsFollowed(), test.limit == 0 ? 1 : (test.code == 18 ? test.limit + 1 : 1));
        // The limit can no longer drop below what was followed.
        if (request->GetRedirectsFollowed() > 0) {
            EXPECT_EQ(request->SetRedirectLimit(0), kWebErrorRedirectLimitInvalid);
        }
        request->Release();
    }
}

TEST_F(WebRequestTest, UploadsCarryTheirBodyAndContentType)
{
    HttpTestServer server([](const HttpTestServer::Request& request) { return HttpTestServer::Text(request.body); });
    const std::string payload(70000, 'p');
    const struct
    {
        int method;
        bool chunked;
        const char* contentType;
    } cases[] = {
        {OrbelWebRequest::kMethodPost, true, ""},
        {OrbelWebRequest::kMethodPost, false, "text/plain"},
        {OrbelWebRequest::kMethodPut, false, ""},
    };
    for (const auto& test : cases) {
        OrbelWebRequest* request = Make(server.Url("/up"));
        request->SetMethod(test.method);
        request->SetChunkedTransfer(test.chunked);
        UploadHandlerRaw* upload =
            new UploadHandlerRaw(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        upload->SetContentType(test.contentType);
        request->SetUploadHandler(upload);
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(Body(request), payload);
        EXPECT_EQ(upload->GetBytesSent(), payload.size());
        EXPECT_EQ(upload->GetProgress(), 1.0f);
        upload->Release();
        request->Release();
    }
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[1].Header("Content-Length"), "70000");
    EXPECT_EQ(requests[1].Header("Content-Type"), "text/plain");
    EXPECT_EQ(requests[2].method, "PUT");
}

// A POST without an upload handler sends an empty body and never falls back to reading standard input.
TEST_F(WebRequestTest, APostWithoutUploadHandlerLeavesStandardInputUnread)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        return HttpTestServer::Text(request.method + ":" + request.body + ":" + request.Header("Expect"));
    });
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedInput = dup(0);
    dup2(pipeEnds[0], 0);
    ASSERT_EQ(write(pipeEnds[1], "stdin-bytes", 11), 11);
    OrbelWebRequest* request = Make(server.Url("/post"));
    request->SetMethod(OrbelWebRequest::kMethodPost);
    const bool done = SendAndWait(request);
    dup2(savedInput, 0);
    close(savedInput);
    ASSERT_TRUE(done);
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(Body(request), "POST::");
    request->Release();
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    char left[32] = {};
    EXPECT_EQ(read(pipeEnds[0], left, sizeof(left)), 11);
    EXPECT_STREQ(left, "stdin-bytes");
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(WebRequestTest, TlsPeersAreVerified)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("secret"); }, true);
    {
        ScopedEnvironment noBundle("ORBEL_CA_BUNDLE", "");
        OrbelWebRequest* request = Make(server.Url("/s"));
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetResult(), kWebErrorSSLCACertError);
        EXPECT_STREQ(GetWebRequestErrorText(request->GetResult()), "SSL CA certificate error");
        request->Release();
    }
    TemporaryCABundle bundle;
    {
        ScopedEnvironment trusted("ORBEL_CA_BUNDLE", bundle.GetPath());
        OrbelWebRequest* request = Make(server.Url("/s"));
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(Body(request), "secret");
        request->Release();
    }
    {
        ScopedEnvironment noVerify("ORBEL_TLS_NO_VERIFY", "1");
        OrbelWebRequest* request = Make(server.Url("/s"));
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        request->Release();
    }
}

TEST_F(WebRequestTest, ShutdownAbortsRequestsThatWait)
{
    HttpTestServer server([](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply = HttpTestServer::Text(std::string(4000, 's'));
        reply.pieceSize = 100;
        reply.pauseMilliseconds = 50;
        return reply;
    });
    OrbelWebRequest* request = Make(server.Url("/slow"));
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(PumpUntil([request] { return request->GetDownloadHandler()->GetBytesReceived() > 0; }));
    CleanupWebRequestSystem();
    EXPECT_EQ(request->GetState(), OrbelWebRequest::kStateError);
    EXPECT_EQ(request->GetResult(), kWebErrorAborted);
    request->Release();
    ASSERT_TRUE(InitializeWebRequestSystem());
}

TEST(WebRequestSystemTest, RequestsNeedTheSystem)
{
    ReportCapture capture;
    EXPECT_EQ(OrbelWebRequest::Create(), nullptr);
    EXPECT_TRUE(capture.Contains("Cannot create web request without initializing the system")) << capture.Finish();
}

TEST(WebHandlerTest, BufferProgressWithoutALengthIsAHalf)
{
    DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
    EXPECT_EQ(buffer->GetProgress(), 0.5f);
    const uint8_t bytes[10] = {};
    EXPECT_EQ(buffer->ReceiveData(bytes, sizeof(bytes)), sizeof(bytes));
    buffer->ReceiveContentLength(40);
    EXPECT_EQ(buffer->GetProgress(), 0.25f);
    // An absurd announced length reserves at most the presize limit.
    buffer->ReceiveContentLength(UINT32_MAX);
    EXPECT_EQ(buffer->GetContentLength(), UINT32_MAX);
    buffer->CompleteContent();
    EXPECT_EQ(buffer->GetProgress(), 1.0f);
    buffer->Release();
}

TEST(WebHandlerTest, RawUploadsReadTheirPayloadOnce)
{
    UploadHandlerRaw empty(nullptr, 0);
    char buffer[8];
    EXPECT_EQ(empty.Read(buffer, 1, sizeof(buffer)), -1);
    EXPECT_EQ(empty.GetProgress(), 1.0f);
    EXPECT_EQ(empty.GetRemaining(), 0u);
    UploadHandlerRaw raw(reinterpret_cast<const uint8_t*>("0123456789"), 10);
    EXPECT_EQ(raw.Read(buffer, 1, 8), 8);
    EXPECT_EQ(raw.GetRemaining(), 2u);
    EXPECT_EQ(raw.Read(buffer, 1, 8), 2);
    EXPECT_EQ(raw.Read(buffer, 1, 8), 0);
    EXPECT_EQ(raw.Read(buffer, 0, 8), -1);
    raw.Rewind();
    EXPECT_EQ(raw.GetBytesSent(), 0u);
}

// 100000 bytes in one write reach the main thread in order, in records of at most half the ring less the count;
// the writer waits while the ring is full.
TEST(WebHandlerTest, AScriptHandlerPassesLargeWritesInRecords)
{
    DownloadHandlerScript* handler = new DownloadHandlerScript();
    std::string sent(100000, '\0');
    for (size_t index = 0; index < sent.size(); ++index)
        sent[index] = static_cast<char>(index * 7);
    size_t answered = 0;
    std::thread worker(
        [&] { answered = handler->ReceiveData(reinterpret_cast<const uint8_t*>(sent.data()), sent.size()); });
    std::string received;
    std::vector<size_t> records;
    std::vector<uint8_t> record;
    const bool all = PumpUntil([&] {
        while (handler->ReadRecord(record)) {
            records.push_back(record.size());
            received.append(record.begin(), record.end());
        }
        return received.size() >= sent.size();
    });
    worker.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(answered, sent.size());
    EXPECT_EQ(received, sent);
    EXPECT_EQ(records, (std::vector<size_t>{32764, 32764, 32764, 1708}));

    // A stopped handler releases a writer that waits for room and takes nothing more.
    std::thread blocked([&] {
        const std::string big(200000, 'b');
        answered = handler->ReceiveData(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handler->Stop();
    blocked.join();
    EXPECT_EQ(answered, 0u);
    const uint8_t more[4] = {};
    EXPECT_EQ(handler->ReceiveData(more, sizeof(more)), 0u);
    handler->Release();
}

} // namespace web_request_tests
