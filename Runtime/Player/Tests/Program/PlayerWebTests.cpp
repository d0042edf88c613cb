// Downloads and web requests through the real program, against loopback servers the test starts: a script runs
// named cases (WWW and OrbelWebRequest), each naming itself in the header "x-PROBE", and logs what it saw; the
// servers record every request's raw bytes and refuse what real servers refuse. A second server on another port
// stands for another origin that a redirect leads to. The same script writes, lists and reads back a file below
// the game's persistent folder.
#include "Runtime/Network/Tests/Support/HttpTestServer.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace player_web_tests {

constexpr int64_t kProbeBehaviour = 4;
constexpr size_t kMegabyte = 1u << 20;

using Request = HttpTestServer::Request;
using Reply = HttpTestServer::Reply;

bool IsPattern(const std::string& body)
{
    for (size_t index = 0; index < body.size(); ++index)
        if (static_cast<unsigned char>(body[index]) != static_cast<unsigned char>(index * 31 + 7))
            return false;
    return true;
}

std::string Received(const std::string& what, const Request& request)
{
    std::string text = what + " " + request.method + " " + std::to_string(request.body.size()) + " bytes";
    if (!request.body.empty())
        text += IsPattern(request.body) ? " of the pattern" : ": " + request.body;
    return text;
}

// How many header lines of that name the request carried (names compared ignoring case).
size_t CountHeaders(const Request& request, const std::string& name)
{
    return std::count_if(request.headers.begin(), request.headers.end(), [&](const auto& header) {
        return header.first.size() == name.size() &&
               std::equal(name.begin(), name.end(), header.first.begin(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    });
}

// The requests of one case, in the order they arrived.
std::vector<Request> OfCase(const HttpTestServer& server, const std::string& name)
{
    std::vector<Request> found;
    for (const Request& request : server.GetRequests())
        if (request.Header("X-Probe") == name)
            found.push_back(request);
    return found;
}

// The probe's own server: each path answers as its case needs; "/landing" and "/sink" say what they received.
Reply Answer(const Request& request, const HttpTestServer& elsewhere)
{
    const std::string& target = request.target;
    if (target == "/www-length" || target == "/www-encoding")
        return HttpTestServer::Text("got " + std::to_string(request.body.size()) + " bytes: " + request.body);
    if (target == "/www-301" || target == "/www-302" || target == "/www-303")
        return HttpTestServer::Redirect(std::stoi(target.substr(5)), "/landing");
    if (target == "/www-307" || target == "/www-308")
        return HttpTestServer::Redirect(std::stoi(target.substr(5)), "sink");
    if (target == "/www-404")
        return HttpTestServer::Text("gone", 404, "Not Found");
    if (target == "/www-elsewhere" || target == "/uwr-elsewhere")
        return HttpTestServer::Redirect(302, elsewhere.Url("/landing"));
    if (target == "/uwr-308" || target == "/uwr-post-308")
        return HttpTestServer::Redirect(308, "/final");
    if (target == "/landing" || target == "/sink" || target == "/final" || target == "/uwr-unchunked" ||
        target == "/uwr-chunked")
        return HttpTestServer::Text(Received(target.substr(1), request));
    if (target == "/uwr-head") {
        Reply reply;
        reply.headers = {{"X-Answer", "42"}, {"Content-Length", "1234"}};
        return reply;
    }
    if (target == "/uwr-timeout") {
        Reply reply;
        reply.headers.emplace_back("Content-Length", "100");
        reply.stallAfterHeaders = true;
        return reply;
    }
    return HttpTestServer::Text("headers ok");
}

class PlayerWebTest : public PlayerSceneTest
{
protected:
    PlayerWebTest()
        : m_Elsewhere([](const Request& request) { return HttpTestServer::Text(Received("elsewhere", request)); }),
          m_Server([this](const Request& request) { return Answer(request, m_Elsewhere); })
    {
    }

    // The probe's scene with its server and cases, run to its end; the persistent folder is the test's own.
    RunResult RunProbe(const std::string& cases)
    {
        CopySampleDataWithFixtureScene(ORBEL_WEB_PROBE_DATA);
        rapidjson::Document scene;
        scene.Parse(ReadFile(ORBEL_WEB_PROBE_SCENE).c_str());
        EXPECT_FALSE(scene.HasParseError());
        SetField(scene, kProbeBehaviour, "baseUrl", rapidjson::Value(m_Server.Url("").c_str(), scene.GetAllocator()));
        SetField(scene, kProbeBehaviour, "cases", rapidjson::Value(cases.c_str(), scene.GetAllocator()));
        WriteDataFile("level0", scene);
        const RunResult result =
            RunCommand("XDG_DATA_HOME=" + Quoted(Shared().string()) + " timeout -s KILL " +
                       std::to_string(kTimeLimitSeconds) + " ./orbel-player -batchmode -nolog > output.txt 2>&1");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("WebProbe done\n"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("WebProbe has no case"), std::string::npos) << result.output;
        return result;
    }

    fs::path Shared() const { return m_Folder / "share"; }

    static void ExpectLine(const RunResult& result, const std::string& line)
    {
        EXPECT_NE(result.output.find(line + "\n"), std::string::npos) << line << "\n" << result.output;
    }

    // The case's requests to the server; each arrived with the probe's header as the script named it, and none
    // was refused.
    static std::vector<Request> Probed(const HttpTestServer& server, const std::string& name)
    {
        const std::vector<Request> requests = OfCase(server, name);
        for (const Request& request : requests) {
            EXPECT_NE(request.raw.find("\r\nx-PROBE: " + name + "\r\n"), std::string::npos) << request.raw;
            EXPECT_EQ(request.refusal, 0) << request.raw;
        }
        return requests;
    }

    // The case went once to each origin: the first got the credentials it was given, the other none of them.
    void ExpectCredentialsStayHome(const std::string& name, std::initializer_list<const char*> credentials)
    {
        const std::vector<Request> first = Probed(m_Server, name);
        const std::vector<Request> other = Probed(m_Elsewhere, name);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(other.size(), 1u);
        for (const char* header : credentials) {
            EXPECT_EQ(CountHeaders(first[0], header), 1u) << header << "\n" << first[0].raw;
            EXPECT_EQ(CountHeaders(other[0], header), 0u) << header << "\n" << other[0].raw;
        }
    }

    // Declared first: the probe's server names it in its redirects.
    HttpTestServer m_Elsewhere;
    HttpTestServer m_Server;
};

// A header that could end its line is refused before anything is sent; a length or encoding the script gives, in
// any case, leaves one length on the wire; an HTTP error reads without its line end.
TEST_F(PlayerWebTest, DownloadsRefuseBrokenHeadersAndSendOneLength)
{
    const RunResult result = RunProbe("www-inject,www-length,www-encoding,www-404");
    const std::string value = "error [Request header \"X-Note\" refused: Header value contains invalid characters]";
    for (const char* index : {"0", "1", "2"})
        ExpectLine(result, std::string("www-inject ") + index + ": done True, 0 bytes, " + value);
    ExpectLine(result, "www-inject 3: done True, 0 bytes, error [Request header refused: Header name contains invalid "
                       "characters]");
    EXPECT_TRUE(OfCase(m_Server, "www-inject").empty());
    for (const Request& request : m_Server.GetRequests())
        EXPECT_EQ(request.raw.find("Injected"), std::string::npos) << request.raw;

    for (const char* name : {"www-length", "www-encoding"}) {
        SCOPED_TRACE(name);
        ExpectLine(result, std::string(name) + ": [got 5 bytes: hello], error null");
        const std::vector<Request> requests = Probed(m_Server, name);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(CountHeaders(requests[0], "Content-Length"), 1u) << requests[0].raw;
        EXPECT_EQ(requests[0].Header("Content-Length"), "5");
        EXPECT_EQ(CountHeaders(requests[0], "Transfer-Encoding"), 0u) << requests[0].raw;
        EXPECT_EQ(CountHeaders(requests[0], "Expect"), 0u) << requests[0].raw;
    }

    ExpectLine(result, "www-404: [gone], error [404 Not Found]");
    EXPECT_EQ(Probed(m_Server, "www-404").size(), 1u);
}

// 301, 302 and 303 turn the POST into a GET without a body or body headers (the server would wait for the body a
// length announced); 307 and 308 send the body again, a megabyte whole; credentials stay with their origin.
TEST_F(PlayerWebTest, DownloadsFollowRedirectsAsAGetOrWithTheirBodyAgain)
{
    const RunResult result = RunProbe("www-301,www-302,www-303,www-307,www-308,www-elsewhere");
    for (const char* name : {"www-301", "www-302", "www-303"}) {
        SCOPED_TRACE(name);
        ExpectLine(result, std::string(name) + ": [landing GET 0 bytes], error null");
        const std::vector<Request> requests = Probed(m_Server, name);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, "form=1");
        EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain");
        EXPECT_EQ(requests[1].target, "/landing");
        EXPECT_EQ(requests[1].raw.rfind("GET /landing HTTP/1.1\r\n", 0), 0u) << requests[1].raw;
        for (const char* header : {"Content-Length", "Content-Type", "Transfer-Encoding", "Expect"})
            EXPECT_EQ(CountHeaders(requests[1], header), 0u) << header << "\n" << requests[1].raw;
        EXPECT_EQ(requests[1].raw.find("\r\n\r\n"), requests[1].raw.size() - 4) << "a body followed the head";
        // The same origin keeps the credentials.
        EXPECT_EQ(requests[1].Header("Authorization"), "Bearer secret");
    }

    ExpectLine(result, "www-307: [sink POST 1048576 bytes of the pattern], error null");
    ExpectLine(result, "www-308: [sink POST 5 bytes: again], error null");
    for (const char* name : {"www-307", "www-308"}) {
        SCOPED_TRACE(name);
        const std::vector<Request> requests = Probed(m_Server, name);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].target, "/sink");
        EXPECT_EQ(requests[1].body, requests[0].body);
        EXPECT_EQ(requests[1].Header("Content-Length"), std::to_string(requests[0].body.size()));
    }
    EXPECT_EQ(OfCase(m_Server, "www-307")[1].body.size(), kMegabyte);

    ExpectLine(result, "www-elsewhere: [elsewhere GET 0 bytes], error null");
    ExpectCredentialsStayHome("www-elsewhere", {"Authorization", "Cookie"});
}

// 308 is a redirect as 307 is, keeping the method and body; an unchunked POST carries its length alone, a chunked
// one its encoding alone; a HEAD gets headers and no body; credentials stay with their origin.
TEST_F(PlayerWebTest, WebRequestsFollow308FrameTheirBodyOnceAndAskForHeadsOnly)
{
    const RunResult result = RunProbe("uwr-308,uwr-post-308,uwr-unchunked,uwr-chunked,uwr-head,uwr-elsewhere");
    const auto line = [](const std::string& name, const std::string& text, const char* answer = "null") {
        return name + ": code 200, error null, " + std::to_string(text.size()) + " bytes [" + text + "], X-Answer " +
               answer;
    };
    ExpectLine(result, line("uwr-308", "final GET 0 bytes"));
    ExpectLine(result, line("uwr-post-308", "final POST 7 bytes: payload"));
    for (const char* name : {"uwr-308", "uwr-post-308"}) {
        SCOPED_TRACE(name);
        const std::vector<Request> requests = Probed(m_Server, name);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].target, "/final");
        EXPECT_EQ(requests[1].method, requests[0].method);
        EXPECT_EQ(requests[1].body, requests[0].body);
    }

    ExpectLine(result, line("uwr-unchunked", "uwr-unchunked POST 5000 bytes of the pattern"));
    ExpectLine(result, line("uwr-chunked", "uwr-chunked POST 5000 bytes of the pattern"));
    const std::vector<Request> unchunked = Probed(m_Server, "uwr-unchunked");
    const std::vector<Request> chunked = Probed(m_Server, "uwr-chunked");
    ASSERT_EQ(unchunked.size(), 1u);
    ASSERT_EQ(chunked.size(), 1u);
    EXPECT_EQ(unchunked[0].Header("Content-Length"), "5000");
    EXPECT_EQ(CountHeaders(unchunked[0], "Transfer-Encoding"), 0u) << unchunked[0].raw;
    EXPECT_EQ(chunked[0].Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(CountHeaders(chunked[0], "Content-Length"), 0u) << chunked[0].raw;

    // The answer announces 1234 bytes that a HEAD never gets: the request ends without waiting for them.
    ExpectLine(result, line("uwr-head", "", "[42]"));
    const std::vector<Request> head = Probed(m_Server, "uwr-head");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].raw.rfind("HEAD /uwr-head HTTP/1.1\r\n", 0), 0u) << head[0].raw;

    ExpectLine(result, line("uwr-elsewhere", "elsewhere GET 0 bytes"));
    ExpectCredentialsStayHome("uwr-elsewhere", {"Authorization"});
}

// A script's header with a line break, a fold or a NUL is refused, and so is a system header in any case; a name
// set twice in two cases is one header, looked up in a third.
TEST_F(PlayerWebTest, WebRequestHeadersAreRefusedOrSetIgnoringCase)
{
    const RunResult result = RunProbe("uwr-headers");
    // CR LF, LF, a fold, a NUL, and CR LF escaped inside quotes.
    const std::string refusedValue = "uwr-headers refused [X-Note]: Header value contains invalid characters\n";
    size_t refusals = 0;
    for (size_t at = result.output.find(refusedValue); at != std::string::npos;
         at = result.output.find(refusedValue, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 5u) << result.output;
    ExpectLine(result, "uwr-headers refused [X-Bad\\r\\nInjected]: Header name contains invalid characters");
    ExpectLine(result, "uwr-headers refused [content-LENGTH]: Cannot override system-specified headers");
    ExpectLine(result, "uwr-headers set [x-probe]: [first]");
    ExpectLine(result, "uwr-headers set [X-PROBE]: [uwr-headers]");
    ExpectLine(result, "uwr-headers: code 200, [headers ok]");
    const std::vector<Request> requests = m_Server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(CountHeaders(requests[0], "X-Probe"), 1u) << requests[0].raw;
    EXPECT_EQ(requests[0].Header("X-Probe"), "uwr-headers");
    EXPECT_EQ(CountHeaders(requests[0], "X-Note"), 0u) << requests[0].raw;
    EXPECT_EQ(requests[0].raw.find("Injected"), std::string::npos) << requests[0].raw;
    EXPECT_EQ(CountHeaders(requests[0], "Content-Length"), 0u) << requests[0].raw;
}

// A server that sends its headers and then nothing: the request's time-out of 1 s ends it with the time-out's
// text; the time-out cannot be negative, nor change once the request was sent.
TEST_F(PlayerWebTest, AStalledServerRunsIntoTheRequestsTimeout)
{
    const RunResult result = RunProbe("uwr-timeout");
    ExpectLine(result, "uwr-timeout refused -1: Cannot set a negative timeout");
    ExpectLine(result, "uwr-timeout refused a late change: OrbelWebRequest has already been sent and its timeout "
                       "cannot be altered");
    ExpectLine(result, "uwr-timeout: timeout 0 then 1, error True [Request timeout]");
    EXPECT_EQ(Probed(m_Server, "uwr-timeout").size(), 1u);
}

// The base library's file calls reach the disk: a file written below the persistent folder is listed and read
// back, and lies where the folder says.
TEST_F(PlayerWebTest, AScriptWritesListsAndReadsBackAFile)
{
    const RunResult result = RunProbe("files");
    ExpectLine(result, "files: listed 1 saved.txt, read 30 bytes, first line [saved by the probe]");
    std::vector<fs::path> saved;
    if (fs::exists(Shared()))
        for (const auto& entry : fs::recursive_directory_iterator(Shared()))
            if (entry.path().filename() == "saved.txt")
                saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << result.output;
    EXPECT_EQ(saved[0].parent_path().filename(), "probe");
    EXPECT_EQ(ReadFile(saved[0]), "saved by the probe\nsecond line");
}

} // namespace player_web_tests
