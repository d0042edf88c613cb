// Audio clips through the real program: the sample's shared assets preload a clip whose sound lies in
// "sharedassets0.resource" beside them, written by the data writer. A clip whose sound cannot be made reports one
// error naming its resource and the kit's reason; the sample's own clip and the run go on to their end.
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
constexpr const char* kCannotCreate = "Error: Cannot create FMOD::Sound instance for resource ";

class PlayerAudioClipTest : public PlayerSceneTest
{
protected:
    fs::path Data() const { return m_Folder / "orbel-player_Data"; }

    // The sample's shared assets with one more preloaded clip of the given "fields".
    void WriteWithSecondClip(const char* fields)
    {
        rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
        ASSERT_FALSE(shared.HasParseError());
        auto& allocator = shared.GetAllocator();
        rapidjson::Document clip(&allocator);
        // A path ID none of the sample's own assets has.
        constexpr int kAddedClip = 990;
        clip.Parse((std::string(R"({ "pathID": )") + std::to_string(kAddedClip) + R"(, "class": "AudioClip", "fields": )" +
                    fields +
                    R"(, "audio": { "length": 0.25, "encoding": "pcm16", "tone": { "frequency": 660 } } })")
                       .c_str());
        ASSERT_FALSE(clip.HasParseError());
        FieldsOf(shared, 1)["m_Assets"].PushBack(Reference(shared, kAddedClip), allocator);
        shared["objects"].PushBack(rapidjson::Value(clip, allocator), allocator);
        WriteDataFile("sharedassets0.assets", shared);
    }

    RunResult Run() { return RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds); }
};

TEST_F(PlayerAudioClipTest, SampleRunsCleanWithItsClip)
{
    CopySampleData();
    ASSERT_TRUE(fs::exists(Data() / "sharedassets0.resource"));
    const RunResult result = Run();
    ExpectCleanRun(result);
    EXPECT_EQ(result.output.find("Error"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("may only be called from main thread"), std::string::npos) << result.output;
}

TEST_F(PlayerAudioClipTest, ClipsWhoseSoundCannotBeMadeReportItAndTheRunGoesOn)
{
    struct Case
    {
        const char* name;
        const char* fields;
        bool damageBank;
        const char* resource;
    };
    const Case cases[] = {
        {"range past the file",
         R"({ "m_Name": "Far",
              "m_Resource": { "m_Source": "sharedassets0.resource", "m_Offset": 1048576, "m_Size": 4096 } })",
         false, "sharedassets0.resource, ("},
        {"path with ..",
         R"({ "m_Name": "Up",
              "m_Resource": { "m_Source": "../orbel-player_Data/sharedassets0.resource", "m_Offset": 0, "m_Size": 64 } })",
         false, "../orbel-player_Data/sharedassets0.resource, ("},
        {"damaged bank", R"({ "m_Name": "Broken" })", true, "sharedassets0.resource, ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Data());
        CopySampleData();
        WriteWithSecondClip(c.fields);
        if (HasFatalFailure())
            return;
        if (c.damageBank) {
            // The added clip's bank, after the sample's, claims more subsounds than the format allows.
            std::string resource = ReadFile(Data() / "sharedassets0.resource");
            const size_t bank = resource.find("OSBK", 4);
            ASSERT_NE(bank, std::string::npos);
            const uint32_t count = 100000;
            std::memcpy(resource.data() + bank + 8, &count, sizeof(count));
            WriteFile(Data() / "sharedassets0.resource", resource);
        }
        const RunResult result = Run();
        ExpectCleanRun(result);
        EXPECT_EQ(CountOccurrences(result.output, kCannotCreate), 1u) << result.output;
        EXPECT_NE(result.output.find(std::string(kCannotCreate) + c.resource), std::string::npos) << result.output;
    }
}
} // namespace
