// The cloud REST client: what header and error texts say, the checks on URLs and script headers, and one real
// request whose answer's headers are found under either case.
#include "Runtime/Cloud/CloudRestClient.h"
#include "Runtime/Cloud/Tests/Support/CloudServerFixture.h"

#include <gtest/gtest.h>

namespace cloud_rest_client_tests {
using namespace cloud_test_support;

TEST(CloudResponseTest, HeaderAndErrorTextsGiveTheCodeAndTheResult)
{
    struct Case
    {
        const char* headers;
        const char* error; // null: none
        int32_t code;
        bool success;
    };
    const Case cases[] = {
        {"HTTP/1.1 201 Created\nETag: abc\n", nullptr, 201, true},
        {"HTTP/1.1 204 No Content\r\n\r\n", nullptr, 204, true},
        {"", nullptr, 200, true},
        {"Server: x\n", nullptr, 200, true},
        {"HTTP/1.1 304 Not Modified\n", nullptr, 304, false},
        {"HTTP/1.1 200 OK\n", "404 Not Found", 404, false},
        {"", "Couldn't connect to server", 0, false},
        // Only a status line before the first header counts (a redirect's second block does not).
        {"HTTP/1.1 200 OK\nA: b\nHTTP/1.1 500 Failed\n", nullptr, 200, true},
        {"HTTP/1.1\n", nullptr, 200, true},
        {"HTTP/1.1 99999999999 Huge\n", nullptr, INT32_MAX, false},
    };
    for (const Case& test : cases) {
        CloudResponse response;
        const std::string_view error = test.error ? test.error : "";
        ParseCloudResponse(test.headers, test.error ? &error : nullptr, response);
        EXPECT_EQ(response.code, test.code) << test.headers << "|" << error;
        EXPECT_EQ(response.success, test.success) << test.headers << "|" << error;
    }
    CloudResponse response;
    ParseCloudResponse("HTTP/1.1 201 Created\nETag: abc\nx-Two: a: b\r\nx-two: c\nno separator\n", nullptr, response);
    ASSERT_EQ(response.headers.size(), 2u);
    EXPECT_EQ(response.headers["ETAG"], "abc");
    EXPECT_EQ(response.headers["X-TWO"], "c");
}

TEST(CloudResponseTest, OnlyPlainHeadersAndWebUrlsAreSent)
{
    EXPECT_TRUE(IsSafeCloudHeader("X-Game", "a b: c"));
    EXPECT_FALSE(IsSafeCloudHeader("X", "a\r\nB: c"));
    EXPECT_FALSE(IsSafeCloudHeader("X", "a\nb"));
    EXPECT_FALSE(IsSafeCloudHeader("X", std::string_view("a\0b", 3)));
    EXPECT_FALSE(IsSafeCloudHeader("X:Y", "v"));
    EXPECT_FALSE(IsSafeCloudHeader("X\r\nY", "v"));
    EXPECT_FALSE(IsSafeCloudHeader("", "v"));
    EXPECT_TRUE(IsSendableCloudUrl("http://127.0.0.1:1/e"));
    EXPECT_TRUE(IsSendableCloudUrl("https://127.0.0.1/e"));
    for (const char* url : {"", "http://", "file:///etc/passwd", "ftp://127.0.0.1/", "HTTP://x", "http://a\r\nb"})
        EXPECT_FALSE(IsSendableCloudUrl(url)) << url;
}

class RecordingListener : public CloudRestListener
{
public:
    size_t OnData(const uint8_t* bytes, size_t length) override
    {
        data.append(reinterpret_cast<const char*>(bytes), length);
        return length;
    }
    std::string data;
};

TEST(CloudRestClientTest, AnAnswersHeadersAreFoundUnderEitherCase)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        HttpTestServer::Reply reply = HttpTestServer::Text(request.body, 201, "Created");
        reply.headers.push_back({"ETag", "abc"});
        return reply;
    });
    RecordingListener listener;
    CloudRestClient client;
    client.SetListener(&listener);
    client.SetUrl(server.Url("/post"));
    const std::string body = "{\"a\":1}";
    client.SetBody(body.data(), body.size());
    client.SetRequestHeader("X-Game", "courtyard");
    ASSERT_TRUE(client.Send());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!listener.IsDone() && std::chrono::steady_clock::now() < end) {
        client.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(listener.IsDone());
    EXPECT_FALSE(listener.IsFailed());
    EXPECT_EQ(listener.data, body);
    EXPECT_EQ(client.GetResponseCode(), 201);
    ASSERT_NE(client.GetResponseHeader("ETag"), nullptr);
    EXPECT_EQ(*client.GetResponseHeader("ETag"), "abc");
    ASSERT_NE(client.GetResponseHeader("ETAG"), nullptr);
    EXPECT_EQ(*client.GetResponseHeader("ETAG"), "abc");
    EXPECT_EQ(client.GetResponseHeader("Missing"), nullptr);
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("X-Game"), "courtyard");

    client.SetUrl("file:///etc/passwd");
    EXPECT_FALSE(client.Send());
    EXPECT_EQ(server.GetRequests().size(), 1u);
}
} // namespace cloud_rest_client_tests
