// The sample's text sign and caption through the real program: the sign's text mesh and script, the caption's
// fall-back to the built-in font, and both over bad data.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {
constexpr int64_t kSignTextMesh = 23283;
constexpr int64_t kCaptionText = 23288;
constexpr int64_t kBuiltinFontObject = 10102;
constexpr const char* kSignLine = "Signboard says COURTYARD in Courtyard Sans\n";

} // namespace

class PlayerTextComponentTest : public PlayerSceneTest
{
protected:
    // The built-in resources with the change made, written over the sample's copy.
    template <typename Change> void ChangeTheBuiltinResources(Change change)
    {
        rapidjson::Document resources = ReadSampleDescription("Resources/orbel default resources");
        ASSERT_FALSE(resources.HasParseError());
        change(resources);
        WriteDataFile("Resources/orbel default resources", resources);
    }

    // A windowed run (so that the cameras draw their GUI layers), closed half a second after the logo's script
    // has seen the main camera's GUI layer draw.
    RunResult RunWindowed() { return RunUntilLine("-nolog -force-glcore", "hit at its centre", "TERM", "0.5"); }
};

TEST_F(PlayerTextComponentTest, TheSignboardSaysWhatItsTextMeshHoldsOnce)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_EQ(CountOf(result.output, kSignLine), 1u) << result.output;
    EXPECT_EQ(result.output.find("Couldn't load default font"), std::string::npos) << result.output;
}

// Cut before its font: the reader reports the scene's file as corrupted; the text mesh keeps the text it read and
// falls back to the built-in font, and the run ends by itself.
TEST_F(PlayerTextComponentTest, ATextMeshCutShortIsReportedByTheReader)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    for (rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kSignTextMesh)
            object.AddMember("cutAt", "m_Font", scene.GetAllocator());
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.output;
    EXPECT_NE(result.output.find("level0' is corrupted!"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Signboard says COURTYARD in Arial\n"), std::string::npos) << result.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
}

// An anchor past the nine and a NaN line spacing lay out and draw something or nothing; the run goes on to its end.
TEST_F(PlayerTextComponentTest, ACaptionWithAnchor40000AndNaNLineSpacingLetsTheRunGoOn)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    // 40000 as the stored 16 bits.
    SetField(scene, kCaptionText, "m_Anchor", rapidjson::Value(int(int16_t(uint16_t(40000)))));
    SetField(scene, kCaptionText, "m_LineSpacing", rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
    SetField(scene, kSignTextMesh, "m_Anchor", rapidjson::Value(int(int16_t(uint16_t(40000)))));
    SetField(scene, kSignTextMesh, "m_LineSpacing", rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult windowed = RunWindowed();
    EXPECT_NE(windowed.output.find(kSignLine), std::string::npos) << windowed.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:"})
        EXPECT_EQ(windowed.output.find(report), std::string::npos) << windowed.output;
    const RunResult batch = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(batch);
}

// Without the built-in font, or with it but without its material, the caption says so once and draws nothing;
// the run goes on.
TEST_F(PlayerTextComponentTest, TheCaptionWithoutTheBuiltinFontOrItsMaterialSaysSo)
{
    struct Case
    {
        const char* name;
        void (*change)(rapidjson::Document& resources);
        const char* line;
    };
    const Case cases[] = {
        {"no font",
         [](rapidjson::Document& resources) {
             auto objects = resources["objects"].GetArray();
             for (auto it = objects.begin(); it != objects.end(); ++it)
                 if ((*it)["pathID"].GetInt64() == kBuiltinFontObject) {
                     objects.Erase(it);
                     return;
                 }
         },
         "Couldn't load default font!"},
        {"no material",
         [](rapidjson::Document& resources) {
             FieldsOf(resources, kBuiltinFontObject).RemoveMember("m_DefaultMaterial");
         },
         "Couldn't load default font material!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        ChangeTheBuiltinResources(c.change);
        if (HasFatalFailure())
            return;
        const RunResult result = RunWindowed();
        EXPECT_EQ(CountOf(result.output, c.line), 1u) << result.output;
        EXPECT_NE(result.output.find(kSignLine), std::string::npos) << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    }
}
