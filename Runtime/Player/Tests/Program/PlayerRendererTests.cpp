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
           ", property block set; Stamp size " + ScriptHundredths(Number(stamp, "m_OrthographicSize", 10)) + ", near " +
           ScriptHundredths(Number(stamp, "m_NearClipPlane", 0.1)) + "; Logo border" + border + "; light probes " +
           probes + "\n";
}

// The sample's own scene and shared assets, changed by a test before it runs them.
class PlayerRendererTest : public PlayerSceneTest
{
protected:
    void SetUp() override
    {
        PlayerSceneTest::SetUp();
        CopySampleData();
        m_Scene = ReadSampleDescription("level0");
        m_Shared = ReadSampleDescription("sharedassets0.assets");
        ASSERT_FALSE(m_Scene.HasParseError());
        ASSERT_FALSE(m_Shared.HasParseError());
    }

    // Runs the program and expects the keeper's line worked out from the descriptions, which the test also states.
    void ExpectTheKeepersLine(const std::string& stated)
    {
        const std::string expected = ExpectedLine(m_Scene, m_Shared);
        EXPECT_EQ(expected, stated);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << result.output;
    }

    rapidjson::Document m_Scene;
    rapidjson::Document m_Shared;
};

TEST_F(PlayerRendererTest, TheKeeperTintsBlock3AndReadsTheRenderersAsTheSceneStoresThem)
{
    ExpectTheKeepersLine("Renderers: Block 3 shadows On, 1 material, property block set; Stamp size 0.50, near 0.10; "
                         "Logo border 0 0 0 0; light probes 4 positions\n");
}

// A block without materials that only casts its shadow, a border of odd sizes and lightmap settings whose probes
// name nothing: the keeper reads what is there and the run goes on.
TEST_F(PlayerRendererTest, OddRendererValuesAreReadAsStoredAndMissingProbesReadAsNone)
{
    SetField(m_Scene, kBlock3Renderer, "m_Materials", rapidjson::Value(rapidjson::kArrayType));
    SetField(m_Scene, kBlock3Renderer, "m_CastShadows", rapidjson::Value(3));
    SetField(m_Scene, kLogoTexture, "m_LeftBorder", rapidjson::Value(-7));
    SetField(m_Scene, kLogoTexture, "m_BottomBorder", rapidjson::Value(2147483647));
    SetField(m_Scene, kLightmapSettings, "m_LightProbes", Reference(m_Scene, 424242, 1));
    WriteDataFile("level0", m_Scene);
    if (HasFatalFailure())
        return;
    ExpectTheKeepersLine("Renderers: Block 3 shadows ShadowsOnly, 0 materials, property block set; Stamp size 0.50, "
                         "near 0.10; Logo border -7 0 0 2147483647; light probes none\n");
}
} // namespace player_renderer_tests
