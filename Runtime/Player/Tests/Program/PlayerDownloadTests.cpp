// Textures from downloads through the real program: a script downloads a picture with WWW (from a loopback server
// the test starts, or a file), makes a texture of it, reads its pixels and then the screen into another texture.
// Every download the player makes is authorised, so the screen stays readable; bytes that are no picture and a
// failed download give the placeholder and the run goes on.
#include "Runtime/Network/Tests/Support/HttpTestServer.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_download_tests {

constexpr int64_t kReaderBehaviour = 4;

class PlayerDownloadTest : public PlayerSceneTest
{
protected:
    // The downloads fixture with the reader's "url" field set (in place of the last run's data), run to its end.
    RunResult RunReading(const std::string& url)
    {
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleDataWithFixtureScene(ORBEL_DOWNLOADS_DATA);
        rapidjson::Document scene;
        scene.Parse(ReadFile(ORBEL_DOWNLOADS_SCENE).c_str());
        EXPECT_FALSE(scene.HasParseError());
        SetField(scene, kReaderBehaviour, "url", rapidjson::Value(url.c_str(), scene.GetAllocator()));
        WriteDataFile("level0", scene);
        return RunToItsEnd("-batchmode -nolog");
    }

    static std::string Picture() { return ReadFile(ORBEL_SAMPLE_SIGN_TEXTURE); }
};

TEST_F(PlayerDownloadTest, DownloadedPicturesBecomeReadableTexturesAndLeaveTheScreenReadable)
{
    constexpr const char* kRead = "Download done: texture 64 x 32, 2048 pixels readable; screen read\n";
    {
        HttpTestServer server([](const HttpTestServer::Request&) {
            HttpTestServer::Reply reply = HttpTestServer::Text(Picture());
            reply.headers.emplace_back("Content-Type", "image/png");
            return reply;
        });
        const RunResult result = RunReading(server.Url("/sign.png"));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(kRead), std::string::npos) << result.output;
        EXPECT_EQ(server.GetRequests().size(), 1u);
    }
    const fs::path file = m_Folder / "sign.png";
    WriteFile(file, Picture());
    const RunResult result = RunReading("file://" + file.string());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kRead), std::string::npos) << result.output;
}

// Bad data: bytes that are no picture, a picture cut short, and a failed download each give the 8 x 8 placeholder,
// say why, and leave the screen readable.
TEST_F(PlayerDownloadTest, BadDownloadsGiveThePlaceholder)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        const char* logged;
        const char* line;
    };
    const std::string picture = Picture();
    const Case cases[] = {
        {"junk", 200, "not a picture at all", "Could not load image (20 bytes)",
         "Download done: texture 8 x 8, 64 pixels readable; screen read\n"},
        {"cut", 200, picture.substr(0, picture.size() / 2), "Could not load image",
         "Download done: texture 8 x 8, 64 pixels readable; screen read\n"},
        {"missing", 404, "gone", "You are trying to load data from a www stream which had the following error",
         "Download failed: texture 8 x 8, 64 pixels readable; screen read\n"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        HttpTestServer server([&](const HttpTestServer::Request&) {
            return HttpTestServer::Text(entry.body, entry.status, entry.status == 200 ? "OK" : "Not Found");
        });
        const RunResult result = RunReading(server.Url("/picture.png"));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(entry.logged), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(entry.line), std::string::npos) << result.output;
    }
}

} // namespace player_download_tests
