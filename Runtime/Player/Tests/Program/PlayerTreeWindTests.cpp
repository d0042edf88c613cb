// The sample's oak through the real program: a cube with a tree holding the shared "Pine Wind" asset under a
// material that asks for wind, which the breeze reaches. Its script renders the main camera on three frames in a batch
// run and logs the tree wind its renderer's property block holds; the test works the breeze's direction and strength
// out from the scene's own numbers.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tree_wind_program {
constexpr int64_t kBreezeTransform = 23021;
constexpr int64_t kBreeze = 23022;
constexpr int64_t kOakBark = 23460;

struct TreeWind
{
    double enabled, x, y, z, strength;
};

TreeWind LoggedWind(const RunResult& result)
{
    const std::string line = "Oak tree wind enabled ";
    const size_t at = result.output.find(line);
    if (at == std::string::npos) {
        ADD_FAILURE() << result.output;
        return {NAN, NAN, NAN, NAN, NAN};
    }
    const char* text = result.output.c_str() + at + line.size();
    char* end = nullptr;
    TreeWind wind{};
    wind.enabled = std::strtod(text, &end);
    const std::string vector = ", vector (";
    EXPECT_EQ(0, std::string(end, vector.size()).compare(vector)) << result.output;
    text = end + vector.size();
    double* parts[] = {&wind.x, &wind.y, &wind.z, &wind.strength};
    for (double* part : parts) {
        *part = std::strtod(text, &end);
        text = end + 2; // past ", " or ")\n"
    }
    EXPECT_EQ(')', *end) << result.output;
    return wind;
}

// The breeze's forward axis (its rotation applied to +z) and its strength, clamped as the wind state clamps it.
TreeWind ExpectedWind(rapidjson::Document& scene)
{
    const rapidjson::Value& zone = FieldsOf(scene, kBreeze);
    const rapidjson::Value& q = FieldsOf(scene, kBreezeTransform)["m_LocalRotation"];
    const double x = q["x"].GetDouble(), y = q["y"].GetDouble(), z = q["z"].GetDouble(), w = q["w"].GetDouble();
    const double main = zone.HasMember("m_WindMain") ? zone["m_WindMain"].GetDouble() : 1.0;
    return {1.0, 2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), std::clamp(main, 0.0, 1.0)};
}

class PlayerTreeWindTest : public PlayerSceneTest
{
};

// The sample's breeze as it stands and the breeze turned and strengthened give its direction and strength; without a
// blowing zone, or with the bark's "_WindQuality" at 0 (its sheet is cleared), the oak reads no tree wind.
TEST_F(PlayerTreeWindTest, TheOakCarriesTheBreezesTreeWind)
{
    const struct
    {
        const char* name;
        int enabled;
        double main;
        double yaw;
        double quality;
        bool blows;
    } cases[] = {
        {"the sample's breeze", 1, 0.5, -1.0, 1.0, true},        {"turned and strengthened", 1, 0.8, 0.6, 1.0, true},
        {"past full strength", 1, 3.0, 2.0, 1.0, true},          {"the breeze disabled", 0, 0.5, -1.0, 1.0, false},
        {"the bark asks for no wind", 1, 0.5, -1.0, 0.0, false},
    };
    CopySampleData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        auto& allocator = scene.GetAllocator();
        SetField(scene, kBreeze, "m_Enabled", rapidjson::Value(c.enabled));
        SetField(scene, kBreeze, "m_WindMain", rapidjson::Value(c.main));
        if (c.yaw >= 0.0) {
            rapidjson::Value rotation(rapidjson::kObjectType);
            rotation.AddMember("x", 0.0, allocator);
            rotation.AddMember("y", std::sin(c.yaw * 0.5), allocator);
            rotation.AddMember("z", 0.0, allocator);
            rotation.AddMember("w", std::cos(c.yaw * 0.5), allocator);
            SetField(scene, kBreezeTransform, "m_LocalRotation", std::move(rotation));
        }
        rapidjson::Value& floats = FieldsOf(scene, kOakBark)["m_SavedProperties"]["m_Floats"];
        ASSERT_EQ(1u, floats.Size());
        floats[0]["second"].SetDouble(c.quality);
        WriteDataFile("level0", scene);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const TreeWind logged = LoggedWind(result);
        TreeWind expected = c.blows ? ExpectedWind(scene) : TreeWind{0, 0, 0, 0, 0};
        // Three decimals are logged.
        const double tolerance = 0.0011;
        EXPECT_EQ(expected.enabled, logged.enabled) << result.output;
        EXPECT_NEAR(expected.x, logged.x, tolerance) << result.output;
        EXPECT_NEAR(expected.y, logged.y, tolerance) << result.output;
        EXPECT_NEAR(expected.z, logged.z, tolerance) << result.output;
        EXPECT_NEAR(expected.strength, logged.strength, tolerance) << result.output;
    }
}

} // namespace tree_wind_program
