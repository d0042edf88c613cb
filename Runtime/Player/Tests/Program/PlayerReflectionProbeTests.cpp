// Stored reflection probes through the real program: a real-time probe that refreshes every frame and a baked one
// load into the registry and the run goes through all its frames; the bad-data row (mode 7, resolution 0, a box
// that is no number) reports its mode once and the run goes on.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>

class PlayerReflectionProbeTest : public PlayerSceneTest
{
protected:
    static constexpr int64_t kProbeObject = 70;

    // The sample scene with a probe on its own game object at (2.5, 0.5, -5); fields() gives the probe's fields.
    static rapidjson::Document SceneWithProbe()
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        AddGameObject(scene, kProbeObject, "Probe", {{4, kProbeObject + 1}, {215, kProbeObject + 2}});
        rapidjson::Value transform(rapidjson::kObjectType);
        transform.AddMember("m_GameObject", Reference(scene, kProbeObject), allocator);
        rapidjson::Value position(rapidjson::kObjectType);
        position.AddMember("x", 2.5, allocator).AddMember("y", 0.5, allocator).AddMember("z", -5.0, allocator);
        transform.AddMember("m_LocalPosition", std::move(position), allocator);
        AddEntry(scene, kProbeObject + 1, "Transform", std::move(transform));
        rapidjson::Value probe(rapidjson::kObjectType);
        probe.AddMember("m_GameObject", Reference(scene, kProbeObject), allocator);
        AddEntry(scene, kProbeObject + 2, "ReflectionProbe", std::move(probe));
        return scene;
    }
    static rapidjson::Value& ProbeFields(rapidjson::Document& scene)
    {
        rapidjson::Value& objects = scene["objects"];
        return objects[objects.Size() - 1]["fields"];
    }
    static size_t Occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    RunResult Run(rapidjson::Document& scene)
    {
        WriteDataFile("level0", scene);
        return RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    }
};

TEST_F(PlayerReflectionProbeTest, ProbesLoadAndTheBadRowReportsItsModeOnce)
{
    struct Case
    {
        const char* name;
        int mode, refreshMode, resolution;
        double boxX;
        size_t unknownModeLines;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"real-time, every frame", 1, 1, 16, 8.0, 0},
        {"baked without a texture", 0, 0, 128, 8.0, 0},
        {"mode 7, resolution 0, NaN box", 7, 0, 0, nan, 1},
    };
    CopySampleData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = SceneWithProbe();
        auto& allocator = scene.GetAllocator();
        rapidjson::Value& fields = ProbeFields(scene);
        fields.AddMember("m_Mode", c.mode, allocator);
        fields.AddMember("m_RefreshMode", c.refreshMode, allocator);
        fields.AddMember("m_Resolution", c.resolution, allocator);
        rapidjson::Value box(rapidjson::kObjectType);
        box.AddMember("x", c.boxX, allocator).AddMember("y", 8.0, allocator).AddMember("z", 8.0, allocator);
        fields.AddMember("m_BoxSize", std::move(box), allocator);
        const RunResult result = Run(scene);
        ExpectCleanRun(result);
        EXPECT_EQ(Occurrences(result.output, "Unknown probe mode: 7"), c.unknownModeLines) << result.output;
    }
}

// The sample's mirror ball asks its renderer which probes shade it: its child probe, alone, with weight 1. A ball
// that uses no probes leaves the script's list empty, and so does a disabled probe, which leaves the registry.
TEST_F(PlayerReflectionProbeTest, TheMirrorBallNamesTheProbeThatShadesIt)
{
    constexpr int64_t kBallRenderer = 18403;
    constexpr int64_t kBallProbe = 18422;
    struct Case
    {
        const char* name;
        int64_t object;
        const char* field;
        int value;
        const char* line;
    };
    const Case cases[] = {
        {"as written", 0, nullptr, 0, "Mirror Ball reflects Probe, weight 1.00, 1 probe\n"},
        {"probe usage 0", kBallRenderer, "m_ReflectionProbeUsage", 0, "Mirror Ball reflects no probe\n"},
        {"the probe disabled", kBallProbe, "m_Enabled", 0, "Mirror Ball reflects no probe\n"},
    };
    CopySampleData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        if (c.field)
            SetField(scene, c.object, c.field, rapidjson::Value(c.value));
        const RunResult result = Run(scene);
        ExpectCleanRun(result);
        EXPECT_EQ(Occurrences(result.output, c.line), 1u) << result.output;
    }
}
