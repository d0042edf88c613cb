// Stored render settings through the real program: the sample scene with a render settings object written by the
// data writer, once as a scene gives it (fog on) and once with values that would break the fog and references to
// objects of other classes. Both load as the scene's settings and the run goes through all its frames.
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {
constexpr int kRenderSettingsRunLimitSeconds = 60;
// The bad scene's density (as its text gives it), whose stored bytes are overwritten with a NaN after writing.
constexpr float kDensityMarker = 0.0123456f;

class PlayerRenderSettingsTest : public PlayerProgramTest
{
protected:
    fs::path Data() const { return m_Folder / "orbel-player_Data"; }

    // The sample scene plus a mesh (path ID 61) and render settings (path ID 60) with the given fields.
    void WriteScene(const std::string& renderSettingsFields)
    {
        std::string scene = ReadFile(fs::path(ORBEL_SAMPLE_SCENE_DESCRIPTION));
        const size_t objects = scene.find('[', scene.find("\"objects\""));
        const std::string added = "{ \"pathID\": 61, \"class\": \"Mesh\", \"fields\": { \"m_Name\": \"Box\" } }, "
                                  "{ \"pathID\": 60, \"class\": \"RenderSettings\", \"fields\": " +
                                  renderSettingsFields + " },";
        scene.insert(objects + 1, added);
        const fs::path json = m_Folder / "level0.json";
        WriteFile(json, scene);
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + Quoted(ORBEL_DATA_WRITER) + " --data " +
                                    Quoted(Data().string()) + " " + Quoted(json.string()) + " " +
                                    Quoted((Data() / "level0").string()) + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Replaces the one stored copy of the float (either byte order) with another value in the same order.
    void ReplaceStoredFloat(float marker, float value)
    {
        std::string bytes = ReadFile(Data() / "level0");
        char little[4];
        char replacement[4];
        std::memcpy(little, &marker, 4);
        std::memcpy(replacement, &value, 4);
        size_t at = bytes.find(std::string(little, 4));
        if (at == std::string::npos) {
            std::reverse(little, little + 4);
            std::reverse(replacement, replacement + 4);
            at = bytes.find(std::string(little, 4));
        }
        ASSERT_NE(at, std::string::npos) << "marker not stored";
        std::memcpy(bytes.data() + at, replacement, 4);
        WriteFile(Data() / "level0", bytes);
    }

    static void ExpectCleanRun(const RunResult& result)
    {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("Could not produce class"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("RenderSettings"), std::string::npos) << "no complaint\n" << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
    }

    RunResult Run() { return RunWithTimeLimit("-batchmode -nolog", kRenderSettingsRunLimitSeconds); }
};

TEST_F(PlayerRenderSettingsTest, StoredRenderSettingsWithFogLoad)
{
    CopySampleData();
    WriteScene(R"({ "m_Fog": true, "m_FogMode": 1, "m_LinearFogStart": 5, "m_LinearFogEnd": 50,
                    "m_FogColor": { "r": 0.5, "g": 0.6, "b": 0.7, "a": 1 }, "m_AmbientIntensity": 1.5,
                    "m_ReflectionBounces": 2 })");
    if (HasFatalFailure())
        return;
    ExpectCleanRun(Run());
}

TEST_F(PlayerRenderSettingsTest, BadRenderSettingsLoadWithoutFault)
{
    CopySampleData();
    // Fog mode 9, a density that becomes NaN, linear fog ends that are equal, out-of-range bounces and resolution,
    // and a skybox, sun, cookie and custom reflection that name a mesh or nothing that exists.
    WriteScene(R"({ "m_Fog": true, "m_FogMode": 9, "m_FogDensity": 0.0123456, "m_LinearFogStart": 7, "m_LinearFogEnd": 7, "m_ReflectionBounces": 0,
                    "m_DefaultReflectionResolution": -5, "m_DefaultReflectionMode": 1,
                    "m_SkyboxMaterial": { "m_FileID": 0, "m_PathID": 61 },
                    "m_Sun": { "m_FileID": 0, "m_PathID": 61 },
                    "m_SpotCookie": { "m_FileID": 0, "m_PathID": 4321 },
                    "m_CustomReflection": { "m_FileID": 0, "m_PathID": 61 } })");
    ReplaceStoredFloat(kDensityMarker, std::numeric_limits<float>::quiet_NaN());
    if (HasFatalFailure())
        return;
    ExpectCleanRun(Run());
}
} // namespace
