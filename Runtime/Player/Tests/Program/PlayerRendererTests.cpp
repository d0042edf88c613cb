// The renderer bindings through the real program: the sample's keeper gives "Block 3" a property block and reports
// the block's shadow mode, material count and block, the stamp projector's size and near plane, the logo's border
// and the scene's light probes. The expected line is worked out from the scene's own description, also when that
// description is changed to odd values.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace player_renderer_tests {
constexpr int64_t kBlock3Renderer = 5173;
constexpr int64_t kStampProjector = 18702;
constexpr int64_t kLogoTexture = 19102;
constexpr int64_t kLightmapSettings = 7960;
constexpr int64_t kCourtyardProbes = 187;

// Two decimals as the sample's scripts write them.
std::string Hundredths(double value)
{
    const long long hundredths = std::llround(value * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", std::llabs(hundredths) / 100,
                  std::llabs(hundredths) % 100);
    return text;
}

// A stored field, or the component's default when the description leaves it out.
double Number(const rapidjson::Value& fields, const char* name, double fallback)
{
    return fields.HasMember(name) ? fields[name].GetDouble() : fallback;
}

std::string ShadowMode(int mode)
{
    const char* const names[] = {"Off", "On", "TwoSided", "ShadowsOnly"};
    return mode >= 0 && mode < 4 ? names[mode] : std::to_string(mode);
}

// The keeper's line for the scene and shared assets as described.
std::string ExpectedLine(rapidjson::Document& scene, rapidjson::Document& shared)
{
    const rapidjson::Value& block = FieldsOf(scene, kBlock3Renderer);
    const rapidjson::Value& stamp = FieldsOf(scene, kStampProjector);
    const rapidjson::Value& logo = FieldsOf(scene, kLogoTexture);
    const rapidjson::Value& probesReference = FieldsOf(scene, kLightmapSettings)["m_LightProbes"];
    const size_t materials = block.HasMember("m_Materials") ? block["m_Materials"].Size() : 0;
    std::string border;
    for (const char* side : {"m_LeftBorder", "m_RightBorder", "m_TopBorder", "m_BottomBorder"})
        border += " " + std::to_string(static_cast<int>(Number(logo, side, 0)));
    std::string probes = "none";
    if (probesReference["m_FileID"].GetInt() == 1 && probesReference["m_PathID"].GetInt64() == kCourtyardProbes)
        probes = std::to_string(FieldsOf(shared, kCourtyardProbes)["m_Data"]["m_Positions"].Size()) + " positions";
    return "Renderers: Block 3 shadows " + ShadowMode(static_cast<int>(Number(block, "m_CastShadows", 1))) + ", " +
           std::to_string(materials) + (materials == 1 ? " material" : " materials") +
           ", property block set; Stamp size " + Hundredths(Number(stamp, "m_OrthographicSize", 10)) + ", near " +
           Hundredths(Number(stamp, "m_NearClipPlane", 0.1)) + "; Logo border" + border + "; light probes " + probes +
           "\n";
}

class PlayerRendererTest : public PlayerSceneTest
{
};

TEST_F(PlayerRendererTest, TheKeeperTintsBlock3AndReadsTheRenderersAsTheSceneStoresThem)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(scene.HasParseError());
    ASSERT_FALSE(shared.HasParseError());
    const std::string expected = ExpectedLine(scene, shared);
    EXPECT_EQ(expected, "Renderers: Block 3 shadows On, 1 material, property block set; Stamp size 0.50, near 0.10; "
                        "Logo border 0 0 0 0; light probes 4 positions\n");
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(expected), std::string::npos) << expected << result.output;
}

// A block without materials that only casts its shadow, a border of odd sizes and lightmap settings whose probes
// name nothing: the keeper reads what is there and the run goes on.
TEST_F(PlayerRendererTest, OddRendererValuesAreReadAsStoredAndMissingProbesReadAsNone)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(scene.HasParseError());
    ASSERT_FALSE(shared.HasParseError());
    SetField(scene, kBlock3Renderer, "m_Materials", rapidjson::Value(rapidjson::kArrayType));
    SetField(scene, kBlock3Renderer, "m_CastShadows", rapidjson::Value(3));
    SetField(scene, kLogoTexture, "m_LeftBorder", rapidjson::Value(-7));
    SetField(scene, kLogoTexture, "m_BottomBorder", rapidjson::Value(2147483647));
    SetField(scene, kLightmapSettings, "m_LightProbes", Reference(scene, 424242, 1));
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const std::string expected = ExpectedLine(scene, shared);
    EXPECT_EQ(expected, "Renderers: Block 3 shadows ShadowsOnly, 0 materials, property block set; Stamp size 0.50, "
                        "near 0.10; Logo border -7 0 0 2147483647; light probes none\n");
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(expected), std::string::npos) << expected << result.output;
}
} // namespace player_renderer_tests
