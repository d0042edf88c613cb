// 2D effectors through the real program: the sample's updraft, off until the puck lands on the ledge, lifts it;
// effectors with stored values out of range act on their bodies with the clamped values.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace {
const std::string kLanded = "Puck landed on Ledge at ";
const std::string kLifted = "Puck lifted by Updraft, rising at ";
} // namespace

class PlayerEffector2DTest : public PlayerSceneTest
{
protected:
    RunResult RunScene(const rapidjson::Document& scene)
    {
        std::filesystem::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return {};
        return RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    }

    // The lift is reported after the landing, once, just past 0.5 m/s.
    static void ExpectLandingThenLift(const RunResult& result)
    {
        ExpectCleanRun(result);
        const size_t landed = result.output.find(kLanded);
        const size_t lifted = result.output.find(kLifted);
        ASSERT_NE(landed, std::string::npos) << result.output;
        ASSERT_NE(lifted, std::string::npos) << result.output;
        EXPECT_GT(lifted, landed) << result.output;
        EXPECT_EQ(result.output.find(kLifted, lifted + 1), std::string::npos) << "one lift line";
        const double speed = std::strtod(result.output.c_str() + lifted + kLifted.size(), nullptr);
        EXPECT_GT(speed, 0.5) << result.output;
        EXPECT_LT(speed, 0.9) << result.output;
    }

    // A trigger zone at (x, 20) used by an effector of the class with the stored fields, and a free body in it.
    static void AddZoneWithBody(rapidjson::Document& scene, int64_t firstPathID, float x, const char* effectorClass,
                                int effectorClassID, rapidjson::Value effectorFields)
    {
        auto& allocator = scene.GetAllocator();
        const auto place = [&](int64_t owner) {
            rapidjson::Value fields(rapidjson::kObjectType);
            fields.AddMember("m_GameObject", Reference(scene, owner), allocator);
            rapidjson::Value position(rapidjson::kObjectType);
            position.AddMember("x", x, allocator);
            position.AddMember("y", 20, allocator);
            position.AddMember("z", 5, allocator);
            fields.AddMember("m_LocalPosition", position, allocator);
            return fields;
        };
        const int64_t zone = firstPathID, body = firstPathID + 4;
        AddGameObject(scene, zone, "Zone", {{4, zone + 1}, {61, zone + 2}, {effectorClassID, zone + 3}});
        AddEntry(scene, zone + 1, "Transform", place(zone));
        rapidjson::Value box(rapidjson::kObjectType);
        box.AddMember("m_GameObject", Reference(scene, zone), allocator);
        box.AddMember("m_IsTrigger", true, allocator);
        box.AddMember("m_UsedByEffector", true, allocator);
        AddEntry(scene, zone + 2, "BoxCollider2D", std::move(box));
        effectorFields.AddMember("m_GameObject", Reference(scene, zone), allocator);
        AddEntry(scene, zone + 3, effectorClass, std::move(effectorFields));
        AddGameObject(scene, body, "Leaf", {{4, body + 1}, {50, body + 2}, {58, body + 3}});
        AddEntry(scene, body + 1, "Transform", place(body));
        rapidjson::Value rigidbody(rapidjson::kObjectType);
        rigidbody.AddMember("m_GameObject", Reference(scene, body), allocator);
        rigidbody.AddMember("m_GravityScale", 0, allocator);
        AddEntry(scene, body + 2, "Rigidbody2D", std::move(rigidbody));
        rapidjson::Value circle(rapidjson::kObjectType);
        circle.AddMember("m_GameObject", Reference(scene, body), allocator);
        AddEntry(scene, body + 3, "CircleCollider2D", std::move(circle));
    }
};

TEST_F(PlayerEffector2DTest, TheSamplesUpdraftLiftsThePuckOnceItHasLanded)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectLandingThenLift(result);
}

TEST_F(PlayerEffector2DTest, EffectorsWithValuesOutOfRangeActWithTheirClampedValues)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rapidjson::Value gust(rapidjson::kObjectType);
    gust.AddMember("m_ForceAngle", nan, allocator);
    gust.AddMember("m_ForceMagnitude", nan, allocator);
    gust.AddMember("m_Drag", nan, allocator);
    AddZoneWithBody(scene, 990000, -20, "AreaEffector2D", 249, std::move(gust));
    rapidjson::Value well(rapidjson::kObjectType);
    well.AddMember("m_ForceMode", 9, allocator);
    well.AddMember("m_ForceSource", 7, allocator);
    well.AddMember("m_DistanceScale", nan, allocator);
    AddZoneWithBody(scene, 990010, -30, "PointEffector2D", 250, std::move(well));
    const RunResult result = RunScene(scene);
    if (HasFatalFailure())
        return;
    // A NaN reaching the library's bodies is refused with a report.
    EXPECT_EQ(result.output.find("Invalid argument"), std::string::npos) << result.output;
    ExpectLandingThenLift(result);
}
