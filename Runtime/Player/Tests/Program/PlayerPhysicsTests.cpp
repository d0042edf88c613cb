// The physics settings through the real program: the sample's global managers carry a physics manager, which
// loads into its slot while the kit runs, and the frames step the physics scene. Stored settings the kit refuses
// (a non-finite gravity) are reported by the kit and the run goes on; a layer matrix of another length loads.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>

class PlayerPhysicsTest : public PlayerSceneTest
{
protected:
    static constexpr int64_t kPhysicsManager = 10;

    // The sample's global managers with the physics manager's stored fields given.
    static void SetPhysicsFields(rapidjson::Document& managers, rapidjson::Value& fields)
    {
        for (rapidjson::Value& object : managers["objects"].GetArray())
            if (object["pathID"].GetInt64() == kPhysicsManager)
                object.AddMember("fields", fields, managers.GetAllocator());
    }

    RunResult RunWithManagers(const rapidjson::Document& managers)
    {
        CopySampleData();
        WriteDataFile("globalgamemanagers", managers);
        if (HasFatalFailure())
            return {};
        return RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    }
};

TEST_F(PlayerPhysicsTest, TheSamplesPhysicsManagerLoadsAndTheFramesStepIt)
{
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    rapidjson::Value fields(rapidjson::kObjectType);
    fields.AddMember("m_SolverIterationCount", 12, managers.GetAllocator());
    SetPhysicsFields(managers, fields);
    const RunResult result = RunWithManagers(managers);
    ExpectCleanRun(result);
    for (const char* complaint : {"Couldn't load physics", "PxInitExtensions failed!", "PxScene::"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << complaint << "\n" << result.output;
}

TEST_F(PlayerPhysicsTest, SettingsTheKitRefusesAreReportedAndTheRunGoesOn)
{
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    auto& allocator = managers.GetAllocator();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rapidjson::Value gravity(rapidjson::kObjectType);
    gravity.AddMember("x", 0.0, allocator);
    gravity.AddMember("y", nan, allocator);
    gravity.AddMember("z", 0.0, allocator);
    rapidjson::Value matrix(rapidjson::kArrayType);
    for (int word = 0; word < 3; ++word)
        matrix.PushBack(0u, allocator);
    rapidjson::Value fields(rapidjson::kObjectType);
    fields.AddMember("m_Gravity", gravity, allocator);
    fields.AddMember("m_BounceThreshold", -1.0, allocator);
    fields.AddMember("m_LayerCollisionMatrix", matrix, allocator);
    SetPhysicsFields(managers, fields);
    const RunResult result = RunWithManagers(managers);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("PxScene::setGravity: invalid parameter"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("PxScene::setBounceThresholdVelocity: invalid parameter"), std::string::npos)
        << result.output;
}
