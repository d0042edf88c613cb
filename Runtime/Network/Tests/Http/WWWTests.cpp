// The older download object over a loopback server: the bytes, progress and headers of a transfer, the version
// header, errors from the status line, the request's malformed forms, the buffer's growth, redirects it refuses,
// the body's rewinding and the bundle stream.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/WebTestSupport.h"
#include "Runtime/Network/WWW.h"
#include "Runtime/Network/WWWBundleStream.h"
#include "Runtime/Network/WWWCurl.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace www_tests {

std::string Pattern(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<char>('a' + index % 26);
    return bytes;
}

WWW* Get(const std::string& url)
{
    return WWW::Create(url.c_str(), nullptr, -1, WWWHeaders());
}

bool WaitDone(WWW* download)
{
    return PumpUntil([download] { return download->IsDone(); });
}

TEST(WWWTest, AGetDeliversItsBytesProgressAndHeaders)
{
    const std::string body = Pattern(2000);
    HttpTestServer server([&](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply = HttpTestServer::Text(body);
        reply.headers.emplace_back("X-Answer", "42");
        return reply;
    });
    WWW* download = Get(server.Url("/data.bin"));
    ASSERT_TRUE(WaitDone(download));
    EXPECT_EQ(download->GetSize(), 2000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), download->GetSize()), body);
    EXPECT_EQ(download->GetProgress(), 1.0f);
    EXPECT_EQ(download->GetETA(), 0.0);
    EXPECT_EQ(download->GetError(), "");
    EXPECT_TRUE(download->HasDownloadedOK());
    const std::string headers = download->GetResponseHeaders();
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n\r\n", 0), 0u) << headers;
    EXPECT_NE(headers.find("X-Answer: 42\r\n\r\n"), std::string::npos) << headers;
    download->Release();
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/data.bin");
    EXPECT_EQ(requests[0].Header("X-Orbel-Version"), "5.3.5p8");
    EXPECT_EQ(requests[0].Header("User-Agent").rfind("OrbelPlayer/5.3.5p8 (", 0), 0u);
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), "identity");
}

// Only URLs that begin with the lower-case "http" send the version, replacing what the caller gave (whatever
// the case of its name). A GET keeps the body headers it was given.
TEST(WWWTest, TheVersionHeaderFollowsTheSchemeCase)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("ok"); });
    const std::string url = server.Url("/v");
    const std::string upper = "HTTP" + url.substr(4);
    WWWHeaders headers{{"x-orbel-VERSION", "1.0"}, {"X-Mine", "yes"}, {"Content-Type", "text/plain"}};
    for (const std::string& address : {url, upper}) {
        WWW* download = WWW::Create(address.c_str(), nullptr, -1, headers);
        ASSERT_TRUE(WaitDone(download));
        download->Release();
    }
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("X-Orbel-Version"), "5.3.5p8");
    EXPECT_EQ(requests[0].raw.find("x-orbel-VERSION"), std::string::npos) << requests[0].raw;
    EXPECT_EQ(requests[1].Header("X-Orbel-Version"), "1.0");
    EXPECT_EQ(requests[1].Header("X-Mine"), "yes");
    for (const auto& request : requests)
        EXPECT_EQ(request.Header("Content-Type"), "text/plain");
}

TEST(WWWTest, AnErrorStatusBecomesTheErrorAndBlocksReading)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target == "/moved")
            return HttpTestServer::Redirect(301, "/missing");
        return HttpTestServer::Text("gone", 404, "Not Found");
    });
    WWW* download = Get(server.Url("/missing"));
    ASSERT_TRUE(WaitDone(download));
    // The status line's text without its line end.
    EXPECT_EQ(download->GetError(), "404 Not Found");
    {
        ReportCapture capture;
        EXPECT_FALSE(download->HasDownloadedOK());
        EXPECT_TRUE(capture.Contains("You are trying to load data from a www stream which had the following error "
                                     "when downloading.\n404 Not Found"))
            << capture.Finish();
    }
    download->Release();

    // Only the first status line counts: a redirect that ends in a 404 leaves no error.
    WWW* redirected = Get(server.Url("/moved"));
    ASSERT_TRUE(WaitDone(redirected));
    EXPECT_EQ(redirected->GetError(), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(redirected->GetData()), redirected->GetSize()), "gone");
    redirected->Release();
}

TEST(WWWTest, MalformedPostsFailWithoutAThread)
{
    const char body[] = "x";
    struct Case
    {
        const void* data;
        int length;
        const char* error;
    } cases[] = {
        {body, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        {nullptr, 5, "Internal error when creating request. Post data is NULL but length is larger than 0"},
    };
    for (const Case& test : cases) {
        WWWCurl* download =
            static_cast<WWWCurl*>(WWW::Create("http://127.0.0.1:1/never", test.data, test.length, WWWHeaders()));
        // Done at once: no thread ever ran, so nothing was tried.
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ(download->GetResult(), -1);
        EXPECT_EQ(download->GetProgress(), 1.0f);
        EXPECT_EQ(download->GetError(), test.error);
        download->Release();
    }
}

TEST(WWWTest, APostSendsItsBodyWithItsLength)
{
    HttpTestServer server([](const HttpTestServer::Request& request) { return HttpTestServer::Text(request.body); });
    const std::string body = Pattern(5000);
    WWW* download = WWW::Create(server.Url("/post").c_str(), body.data(), static_cast<int>(body.size()), WWWHeaders());
    ASSERT_TRUE(WaitDone(download));
    EXPECT_EQ(download->GetUploadProgress(), 1.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), download->GetSize()), body);
    download->Release();
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Length"), "5000");
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
}

// An announced length reserves at once, but never more than the presize limit; past it the buffer grows by half
// plus what arrives.
TEST(WWWTest, TheBufferGrowsFromTheAnnouncedLength)
{
    struct Case
    {
        const char* header;
        uint32_t reserved;
        uint32_t expected;
        size_t written;
        uint32_t grown;
    } cases[] = {
        {"Content-Length: 1000\r\n", 1000, 1000, 2000, 1000 * 3 / 2 + 2000},
        {"Content-Length: 4294967295\r\n", WWWCurl::kMaxPresize, UINT32_MAX, 100, WWWCurl::kMaxPresize},
        {"Content-Length: 99999999999999\r\n", WWWCurl::kMaxPresize, UINT32_MAX, 0, WWWCurl::kMaxPresize},
    };
    for (const Case& test : cases) {
        WWWCurl* download = WWWCurl::CreateIdle("http://localhost/grow");
        std::string header = test.header;
        EXPECT_EQ(WWWCurl::HeaderCallback(header.data(), 1, header.size(), download), header.size());
        EXPECT_EQ(download->GetCapacity(), test.reserved) << test.header;
        EXPECT_EQ(download->GetExpectedLength(), test.expected) << test.header;
        std::string bytes = Pattern(test.written);
        EXPECT_EQ(WWWCurl::WriteCallback(bytes.data(), 1, bytes.size(), download), bytes.size());
        EXPECT_EQ(download->GetCapacity(), test.grown) << test.header;
        EXPECT_EQ(download->GetPartialSize(), test.written);
        download->Release();
    }
}

TEST(WWWTest, OversizedHeadersAndEndlessRedirectsEndTheTransfer)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target == "/loop")
            return HttpTestServer::Redirect(302, "/loop");
        HttpTestServer::Reply reply = HttpTestServer::Text("small");
        for (int index = 0; index < 40; ++index)
            reply.headers.emplace_back("X-Huge-" + std::to_string(index), std::string(8 * 1024, 'h'));
        return reply;
    });
    WWWCurl* huge = static_cast<WWWCurl*>(Get(server.Url("/huge")));
    ASSERT_TRUE(WaitDone(huge));
    EXPECT_EQ(huge->GetResult(), CURLE_WRITE_ERROR);
    EXPECT_NE(huge->GetError(), "");
    huge->Release();

    WWWCurl* loop = static_cast<WWWCurl*>(Get(server.Url("/loop")));
    ASSERT_TRUE(WaitDone(loop));
    EXPECT_EQ(loop->GetResult(), CURLE_TOO_MANY_REDIRECTS);
    loop->Release();
    // The first request and 32 redirects; then the huge one before them.
    EXPECT_EQ(server.GetRequests().size(), 1u + 1u + static_cast<size_t>(WWWCurl::kMaxRedirects));
}

// A redirect the download may not follow ends it with the reason; one without a place to go is the answer.
TEST(WWWTest, RedirectsElsewhereThanTheWebAreRefused)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target == "/ftp")
            return HttpTestServer::Redirect(302, "ftp://127.0.0.1/file");
        HttpTestServer::Reply reply = HttpTestServer::Redirect(302, "");
        reply.body = "moved, but where to";
        return reply;
    });
    WWWCurl* refused = static_cast<WWWCurl*>(Get(server.Url("/ftp")));
    ASSERT_TRUE(WaitDone(refused));
    EXPECT_EQ(refused->GetResult(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(refused->GetError(), "Redirect refused: \"ftp://127.0.0.1/file\" is no http or https URL");
    EXPECT_EQ(refused->GetPartialSize(), 0u);
    refused->Release();

    WWW* nowhere = Get(server.Url("/nowhere"));
    ASSERT_TRUE(WaitDone(nowhere));
    EXPECT_EQ(nowhere->GetError(), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(nowhere->GetData()), nowhere->GetSize()),
              "moved, but where to");
    nowhere->Release();
    EXPECT_EQ(server.GetRequests().size(), 2u);
}

// libcurl may ask to send the body again: only from a place inside it, counted from its start.
TEST(WWWTest, TheBodyRewindsFromItsStartOnly)
{
    WWWCurl* download = WWWCurl::CreateIdle("http://localhost/post", "abcdef", 6);
    char buffer[8] = {};
    const auto read = [&] {
        const size_t count = WWWCurl::ReadCallback(buffer, 1, 4, download);
        return std::string(buffer, count);
    };
    EXPECT_EQ(read(), "abcd");
    EXPECT_EQ(WWWCurl::SeekCallback(download, 0, SEEK_SET), CURL_SEEKFUNC_OK);
    EXPECT_EQ(read(), "abcd");
    EXPECT_EQ(WWWCurl::SeekCallback(download, 3, SEEK_SET), CURL_SEEKFUNC_OK);
    EXPECT_EQ(read(), "def");
    for (const auto& [offset, origin] : {std::pair{7LL, SEEK_SET}, {-1LL, SEEK_SET}, {0LL, SEEK_CUR}, {0LL, SEEK_END}})
        EXPECT_EQ(WWWCurl::SeekCallback(download, offset, origin), CURL_SEEKFUNC_CANTSEEK) << offset << " " << origin;
    EXPECT_EQ(read(), "");
    download->Release();

    WWWCurl* bodiless = WWWCurl::CreateIdle("http://localhost/get");
    EXPECT_EQ(WWWCurl::SeekCallback(bodiless, 0, SEEK_SET), CURL_SEEKFUNC_CANTSEEK);
    bodiless->Release();
}

TEST(WWWTest, CancellingAFinishedDownloadOnlySetsTheError)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("done"); });
    WWW* download = Get(server.Url("/c"));
    ASSERT_TRUE(WaitDone(download));
    download->Cancel();
    EXPECT_EQ(download->GetError(), "WWW request was cancelled");
    EXPECT_EQ(download->GetSize(), 4u);
    download->Release();
}

// A stream that fails at its first bytes, standing in for the bundle loader.
class FailingStream : public WWWBundleStream
{
public:
    void SetPriority(int) override {}
    void Feed(const uint8_t*, size_t, bool) override { m_Failed = true; }
    bool HasFailed() const override { return m_Failed.load(); }
    std::string GetError() const override { return "Bundle header is broken"; }
    bool IsStoredInCache() const override { return false; }
    uint32_t GetExpectedSize() const override { return 0; }
    bool HasReceivedFinalData() const override { return false; }
    bool IsDone() const override { return m_Failed.load(); }
    void Complete() override {}

    static inline int s_Made = 0;

private:
    std::atomic<bool> m_Failed{false};
};

WWWBundleStream* MakeFailingStream(const char*, const Hash128&, uint32_t, bool)
{
    ++FailingStream::s_Made;
    return new FailingStream();
}

TEST(WWWTest, AFailedBundleStreamBecomesTheErrorOnce)
{
    FailingStream::s_Made = 0;
    SetWWWBundleStreamFactory(&MakeFailingStream);
    const std::string bundle = std::string("OrbelFS\0", 8) + Pattern(64);
    HttpTestServer server([&](const HttpTestServer::Request& request) {
        return HttpTestServer::Text(request.target == "/plain" ? "not a bundle OrbelFS" : bundle);
    });
    WWW* download = Get(server.Url("/bundle"));
    ASSERT_TRUE(WaitDone(download));
    const std::string expected = "Bundle header is broken URL: " + server.Url("/bundle");
    EXPECT_EQ(download->GetError(), expected);
    EXPECT_EQ(download->GetError(), expected);
    download->Release();

    WWW* plain = Get(server.Url("/plain"));
    ASSERT_TRUE(WaitDone(plain));
    EXPECT_EQ(plain->GetError(), "");
    EXPECT_EQ(plain->GetAssetBundleStream(), nullptr);
    plain->Release();
    SetWWWBundleStreamFactory(nullptr);
    EXPECT_EQ(FailingStream::s_Made, 1);
}

TEST(WWWTest, ArchiveSignaturesNeedTheirWholeText)
{
    const struct
    {
        std::string bytes;
        bool isArchive;
    } cases[] = {
        {std::string("OrbelFS\0", 8), true},   {std::string("OrbelWeb\0xyz", 12), true},
        {std::string("OrbelRaw\0", 9), true},  {std::string("OrbelArchive\0", 13), true},
        {std::string("OrbelFSX\0", 9), false}, {std::string("OrbelF", 6), false},
        {std::string("orbelfs\0", 8), false},  {std::string(), false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsArchiveSignature(reinterpret_cast<const uint8_t*>(test.bytes.data()), test.bytes.size()),
                  test.isArchive)
            << test.bytes;
}

} // namespace www_tests
