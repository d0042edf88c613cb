// Lights in the sample scene, read by the real program: sound ones of each type, and lights whose stored values are
// out of every range (an unknown type, a NaN range, an infinite spot angle and intensity, a cookie naming a mesh).
// All load as lights and the run goes through all its frames.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>

class PlayerLightTest : public PlayerSceneTest
{
protected:
    static constexpr int kLightClassID = 108;
    static constexpr int64_t kCookieMesh = 70;

    // A light on its own game object, with the light's fields as given, from firstPathID on.
    static void AddLight(rapidjson::Document& scene, int64_t firstPathID, const char* name, rapidjson::Value fields)
    {
        auto& allocator = scene.GetAllocator();
        AddGameObject(scene, firstPathID, name, {{4, firstPathID + 1}, {kLightClassID, firstPathID + 2}});
        rapidjson::Value transformFields(rapidjson::kObjectType);
        transformFields.AddMember("m_GameObject", Reference(scene, firstPathID), allocator);
        AddEntry(scene, firstPathID + 1, "Transform", std::move(transformFields));
        fields.AddMember("m_GameObject", Reference(scene, firstPathID), allocator);
        AddEntry(scene, firstPathID + 2, "Light", std::move(fields));
    }

    static rapidjson::Value LightFields(rapidjson::Document& scene, int type)
    {
        rapidjson::Value fields(rapidjson::kObjectType);
        fields.AddMember("m_Type", type, scene.GetAllocator());
        return fields;
    }

    void RunScene(rapidjson::Document& scene)
    {
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return;
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        EXPECT_EQ(result.output.find("Unsupported light type"), std::string::npos) << result.output;
    }
};

TEST_F(PlayerLightTest, SceneLightsOfEveryTypeLoad)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    int64_t pathID = 100;
    for (int type : {0, 1, 2, 3}) {
        rapidjson::Value fields = LightFields(scene, type);
        fields.AddMember("m_Range", 12.0, allocator);
        fields.AddMember("m_SpotAngle", 40.0, allocator);
        fields.AddMember("m_Intensity", 1.5, allocator);
        AddLight(scene, pathID, "Lamp Light", std::move(fields));
        pathID += 3;
    }
    RunScene(scene);
}

TEST_F(PlayerLightTest, LightsWithBrokenValuesLoadWithoutFault)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    rapidjson::Value mesh(rapidjson::kObjectType);
    mesh.AddMember("m_Name", "Box", allocator);
    AddEntry(scene, kCookieMesh, "Mesh", std::move(mesh));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    rapidjson::Value unknownType = LightFields(scene, 9);
    AddLight(scene, 100, "Unknown Type", std::move(unknownType));

    rapidjson::Value nanRange = LightFields(scene, 2);
    nanRange.AddMember("m_Range", nan, allocator);
    nanRange.AddMember("m_CookieSize", nan, allocator);
    AddLight(scene, 103, "NaN Range", std::move(nanRange));

    rapidjson::Value infiniteSpot = LightFields(scene, 0);
    infiniteSpot.AddMember("m_SpotAngle", infinity, allocator);
    infiniteSpot.AddMember("m_Intensity", infinity, allocator);
    infiniteSpot.AddMember("m_Lightmapping", 9, allocator);
    AddLight(scene, 106, "Infinite Spot", std::move(infiniteSpot));

    rapidjson::Value meshCookie = LightFields(scene, 0);
    meshCookie.AddMember("m_Cookie", Reference(scene, kCookieMesh), allocator);
    AddLight(scene, 109, "Mesh Cookie", std::move(meshCookie));
    RunScene(scene);
}
