#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A loopback HTTP/1.1 server for download tests: every request is answered by the test's handler, over plain TCP
// or TLS with a certificate made in the process (never a key file). It listens on 127.0.0.1 on a free port,
// records the requests it received (and their raw bytes), and closes each connection after its reply. It is as
// strict as real servers are: a folded header line, a line without a colon, two lengths, or a length beside a
// transfer encoding get 400, a transfer encoding other than chunked 501, without asking the handler.
class HttpTestServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Every byte the connection brought, head and body as sent.
        std::string raw;
        // The status the server refused the request with by itself; 0 when the handler answered.
        int refusal = 0;

        // The first header of that name (compared ignoring case); empty when absent.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    struct Reply
    {
        int status = 200;
        std::string reason = "OK";
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // A large body shared between replies instead of copied into each (used when set).
        std::shared_ptr<const std::string> sharedBody;
        // Sends the body in chunked transfer encoding.
        bool chunked = false;
        // Sends the body in pieces of this many bytes with a pause between them (0: at once).
        size_t pieceSize = 0;
        int pauseMilliseconds = 0;
        // No Content-Length is added (the test's headers say what they say).
        bool noContentLength = false;
        // Closes the connection after the headers, whatever they announced.
        bool closeAfterHeaders = false;
        // Sends the headers, then nothing more until the client goes away (or the server stops).
        bool stallAfterHeaders = false;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit HttpTestServer(Handler handler, bool tls = false);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t GetPort() const { return m_Port; }
    // "http://127.0.0.1:<port>" + path (https with TLS).
    std::string Url(const std::string& path) const;
    std::vector<Request> GetRequests() const;

    // The PEM text of the certificate every TLS server of this process presents (self-signed, for 127.0.0.1 and
    // localhost), to be trusted as a CA bundle.
    static std::string GetCertificatePem();

    // Replies that tests use often.
    static Reply Text(const std::string& body, int status = 200, const std::string& reason = "OK");
    static Reply Redirect(int status, const std::string& location);

private:
    void AcceptLoop();
    void Serve(int socket);

    Handler m_Handler;
    bool m_Tls;
    int m_Listener = -1;
    int m_WakePipe[2] = {-1, -1};
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_AcceptThread;
    mutable std::mutex m_Lock;
    std::vector<Request> m_Requests;
    std::vector<std::thread> m_Connections;
    void* m_Context = nullptr;
};
