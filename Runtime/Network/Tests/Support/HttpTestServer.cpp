#include "Runtime/Network/Tests/Support/HttpTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The process's one test certificate and key, made on first use.
struct TestCertificate
{
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    std::string pem;
};

void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

const TestCertificate& GetTestCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate result;
        result.key = EVP_EC_gen("P-256");
        result.certificate = X509_new();
        X509_set_version(result.certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(result.certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(result.certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(result.certificate), 7 * 24 * 3600);
        X509_set_pubkey(result.certificate, result.key);
        X509_NAME* name = X509_get_subject_name(result.certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(result.certificate, name);
        AddExtension(result.certificate, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(result.certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        X509_sign(result.certificate, result.key, EVP_sha256());
        BIO* memory = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(memory, result.certificate);
        char* text = nullptr;
        const long length = BIO_get_mem_data(memory, &text);
        result.pem.assign(text, static_cast<size_t>(length));
        BIO_free(memory);
        return result;
    }();
    return made;
}

// One connection's byte stream, plain or through TLS.
class Connection
{
public:
    Connection(int socket, SSL_CTX* context) : m_Socket(socket)
    {
        if (context) {
            m_Ssl = SSL_new(context);
            SSL_set_fd(m_Ssl, socket);
            if (SSL_accept(m_Ssl) != 1)
                m_Failed = true;
        }
    }
    ~Connection()
    {
        if (m_Ssl) {
            if (!m_Failed)
                SSL_shutdown(m_Ssl);
            SSL_free(m_Ssl);
        }
        close(m_Socket);
    }

    bool Failed() const { return m_Failed; }

    // Blocks until the peer closes or sends, or the wake descriptor becomes readable.
    void WaitForPeerOrWake(int wake)
    {
        pollfd waits[2] = {{m_Socket, POLLIN, 0}, {wake, POLLIN, 0}};
        while (poll(waits, 2, -1) < 0 && errno == EINTR) {
        }
    }

    long Read(char* buffer, size_t size)
    {
        if (m_Ssl)
            return SSL_read(m_Ssl, buffer, static_cast<int>(size));
        for (;;) {
            const long count = recv(m_Socket, buffer, size, 0);
            if (count >= 0 || errno != EINTR)
                return count;
        }
    }

    bool Write(const char* data, size_t size)
    {
        while (size > 0) {
            long count = m_Ssl ? SSL_write(m_Ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 20)))
                               : send(m_Socket, data, size, MSG_NOSIGNAL);
            if (count <= 0) {
                if (!m_Ssl && count < 0 && errno == EINTR)
                    continue;
                return false;
            }
            data += count;
            size -= static_cast<size_t>(count);
        }
        return true;
    }
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

private:
    int m_Socket;
    SSL* m_Ssl = nullptr;
    bool m_Failed = false;
};

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index)
        if (std::tolower(static_cast<unsigned char>(a[index])) != std::tolower(static_cast<unsigned char>(b[index])))
            return false;
    return true;
}

// Reads one request (headers, then a body by Content-Length or chunks); false when the peer went away first.
bool ReadRequest(Connection& connection, HttpTestServer::Request& request)
{
    std::string data;
    char buffer[16384];
    size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const long count = connection.Read(buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(count));
        request.raw.append(buffer, static_cast<size_t>(count));
    }
    const std::string head = data.substr(0, headerEnd);
    std::string rest = data.substr(headerEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstBlank = requestLine.find(' ');
    const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
    request.method = requestLine.substr(0, firstBlank);
    request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        // A continuation (folded) line, or no header at all.
        if (colon == std::string::npos || line.empty() || line[0] == ' ' || line[0] == '\t') {
            request.refusal = 400;
            continue;
        }
        size_t valueStart = colon + 1;
        while (valueStart < line.size() && line[valueStart] == ' ')
            ++valueStart;
        request.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
    }
    auto readMore = [&]() {
        const long count = connection.Read(buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        rest.append(buffer, static_cast<size_t>(count));
        request.raw.append(buffer, static_cast<size_t>(count));
        return true;
    };
    size_t lengths = 0;
    for (const auto& header : request.headers)
        lengths += EqualIgnoringCase(header.first, "Content-Length") ? 1 : 0;
    const bool encoded = request.HasHeader("Transfer-Encoding");
    if (lengths > 1 || (lengths == 1 && encoded))
        request.refusal = 400;
    else if (encoded && !EqualIgnoringCase(request.Header("Transfer-Encoding"), "chunked"))
        request.refusal = 501;
    // What comes after a refused head is not read: the reply ends the connection.
    if (request.refusal != 0)
        return true;
    if (EqualIgnoringCase(request.Header("Expect"), "100-continue"))
        connection.Write("HTTP/1.1 100 Continue\r\n\r\n");
    if (EqualIgnoringCase(request.Header("Transfer-Encoding"), "chunked")) {
        for (;;) {
            size_t sizeEnd;
            while ((sizeEnd = rest.find("\r\n")) == std::string::npos)
                if (!readMore())
                    return false;
            const size_t size = std::stoul(rest.substr(0, sizeEnd), nullptr, 16);
            while (rest.size() < sizeEnd + 2 + size + 2)
                if (!readMore())
                    return false;
            request.body.append(rest, sizeEnd + 2, size);
            rest.erase(0, sizeEnd + 2 + size + 2);
            if (size == 0)
                return true;
        }
    }
    const std::string length = request.Header("Content-Length");
    const size_t wanted = length.empty() ? 0 : std::stoul(length);
    while (rest.size() < wanted)
        if (!readMore())
            return false;
    request.body = rest.substr(0, wanted);
    return true;
}

// A stalled reply waits on the wake descriptor too, which becomes readable when the server stops.
void SendReply(Connection& connection, const HttpTestServer::Reply& reply, int wake)
{
    const std::string& body = reply.sharedBody ? *reply.sharedBody : reply.body;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || EqualIgnoringCase(name, "Content-Length");
    }
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!hasLength && !reply.noContentLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!connection.Write(head) || reply.closeAfterHeaders)
        return;
    if (reply.stallAfterHeaders) {
        connection.WaitForPeerOrWake(wake);
        return;
    }
    const size_t piece = reply.pieceSize ? reply.pieceSize : (body.empty() ? 1 : body.size());
    for (size_t offset = 0; offset < body.size(); offset += piece) {
        const size_t count = std::min(piece, body.size() - offset);
        if (reply.chunked) {
            char size[32];
            std::snprintf(size, sizeof(size), "%zx\r\n", count);
            if (!connection.Write(size))
                return;
        }
        if (!connection.Write(body.data() + offset, count))
            return;
        if (reply.chunked && !connection.Write("\r\n"))
            return;
        if (reply.pauseMilliseconds > 0 && offset + count < body.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMilliseconds));
    }
    if (reply.chunked)
        connection.Write("0\r\n\r\n");
}
} // namespace

std::string HttpTestServer::Request::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (EqualIgnoringCase(key, name))
            return value;
    return std::string();
}

bool HttpTestServer::Request::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (EqualIgnoringCase(header.first, name))
            return true;
    return false;
}

HttpTestServer::HttpTestServer(Handler handler, bool tls) : m_Handler(std::move(handler)), m_Tls(tls)
{
    if (m_Tls) {
        const TestCertificate& certificate = GetTestCertificate();
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate.certificate);
        SSL_CTX_use_PrivateKey(context, certificate.key);
        m_Context = context;
    }
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Listener, 64) != 0)
        throw std::runtime_error("the test server cannot listen on the loopback address");
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    if (pipe2(m_WakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("the test server cannot make its wake pipe");
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    m_Stopping.store(true);
    const char wake = 1;
    (void)!write(m_WakePipe[1], &wake, 1);
    m_AcceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        connections.swap(m_Connections);
    }
    for (std::thread& connection : connections)
        connection.join();
    close(m_Listener);
    close(m_WakePipe[0]);
    close(m_WakePipe[1]);
    if (m_Context)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_Context));
}

void HttpTestServer::AcceptLoop()
{
    for (;;) {
        pollfd waits[2] = {{m_Listener, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (m_Stopping.load() || (waits[1].revents & POLLIN))
            return;
        if (!(waits[0].revents & POLLIN))
            continue;
        const int socket = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        const int yes = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Connections.emplace_back([this, socket] { Serve(socket); });
    }
}

void HttpTestServer::Serve(int socket)
{
    // A peer that never sends a whole request must not hold the server's end.
    timeval timeout = {10, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    Connection connection(socket, static_cast<SSL_CTX*>(m_Context));
    if (connection.Failed())
        return;
    Request request;
    if (!ReadRequest(connection, request))
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Requests.push_back(request);
    }
    if (request.refusal != 0) {
        const char* reason = request.refusal == 501 ? "Not Implemented" : "Bad Request";
        SendReply(connection, Text("refused", request.refusal, reason), m_WakePipe[0]);
        return;
    }
    SendReply(connection, m_Handler(request), m_WakePipe[0]);
}

std::string HttpTestServer::Url(const std::string& path) const
{
    return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<HttpTestServer::Request> HttpTestServer::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
}

std::string HttpTestServer::GetCertificatePem()
{
    return GetTestCertificate().pem;
}

HttpTestServer::Reply HttpTestServer::Text(const std::string& body, int status, const std::string& reason)
{
    Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = body;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Redirect(int status, const std::string& location)
{
    Reply reply;
    reply.status = status;
    reply.reason = "Redirect";
    if (!location.empty())
        reply.headers.emplace_back("Location", location);
    return reply;
}
