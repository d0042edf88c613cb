#pragma once

#include "Runtime/Cloud/Tests/Support/CloudFixture.h"
#include "Runtime/Network/Tests/Support/HttpTestServer.h"

#include <atomic>
#include <functional>

namespace cloud_test_support {
// A cloud test with a loopback server whose answer status the test sets; frames are run by hand.
class CloudServerTest : public CloudTest
{
protected:
    CloudServerTest()
        : server([this](const HttpTestServer::Request& request) {
              if (onRequest)
                  onRequest();
              if (request.target == "/config.json") {
                  HttpTestServer::Reply reply = request.Header("If-None-Match") == "\"v1\""
                                                    ? HttpTestServer::Text("", 304, "Not Modified")
                                                    : HttpTestServer::Text("{\"level\":2}");
                  reply.headers.push_back({"ETag", "\"v1\""});
                  return reply;
              }
              return HttpTestServer::Text("ok", status.load(), status.load() == 200 ? "OK" : "Failed");
          })
    {
    }

    // Runs frames of the handler until the condition holds (ten seconds at most).
    static bool Frames(CloudServiceHandler& handler, const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            handler.UpdateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames for a while, for checks that something does not happen.
    static void FramesFor(CloudServiceHandler& handler, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            handler.UpdateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    size_t RequestCount() const { return server.GetRequests().size(); }

    std::atomic<int> status{200};
    // Runs on the server's thread before each answer (set before the first request).
    std::function<void()> onRequest;
    HttpTestServer server;
};
} // namespace cloud_test_support
