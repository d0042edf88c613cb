// The physics settings through the real program: the sample's global managers carry a physics manager, which
// loads into its slot while the kit runs, and the frames step the physics scene. Stored settings the kit refuses
// (a non-finite gravity) are reported by the kit and the run goes on; a layer matrix of another length loads.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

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

    // The scene written over a fresh copy of the sample's data (earlier runs of a test leave nothing behind), run.
    RunResult RunWithFreshScene(const rapidjson::Document& scene)
    {
        std::filesystem::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return {};
        return RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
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

namespace {
// The heights of the crate's "Crate at height <h>" lines, in order.
std::vector<double> LoggedCrateHeights(const std::string& output)
{
    std::vector<double> heights;
    const std::string line = "Crate at height ";
    for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
        heights.push_back(std::strtod(output.c_str() + at + line.size(), nullptr));
    return heights;
}

constexpr int64_t kCrateBody = 7703;
constexpr int64_t kCrateBox = 7704;
} // namespace

TEST_F(PlayerPhysicsTest, TheSamplesCrateFallsAndLandsOnTheGround)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const std::vector<double> heights = LoggedCrateHeights(result.output);
    ASSERT_GE(heights.size(), 2u) << result.output;
    EXPECT_LT(heights[1], heights[0]) << result.output;
    EXPECT_LT(heights[0], 3.0) << result.output;
    const std::string landed = "Crate landed at height ";
    const size_t at = result.output.find(landed);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_NEAR(std::strtod(result.output.c_str() + at + landed.size(), nullptr), 0.5, 0.05) << result.output;
    // A second later the body sleeps, read through the script's Rigidbody members.
    const size_t rest = result.output.find("Crate at rest: asleep True, drag 0.00, kinematic False\n");
    EXPECT_NE(rest, std::string::npos) << result.output;
    EXPECT_GT(rest, at) << result.output;
}

TEST_F(PlayerPhysicsTest, TheSamplesPuckIsPushedAndLandsOnTheLedgeOnce)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("Puck pushed, velocity (0.50, 0.00)"), std::string::npos) << result.output;
    const std::string landed = "Puck landed on Ledge at ";
    const size_t at = result.output.find(landed);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(landed, at + 1), std::string::npos) << "one landing only";
    // Bottom 2.75 above the ledge's top at 0.25: sqrt(2 g 2.5) down and 0.5 across, about 7.0 m/s.
    EXPECT_NEAR(std::strtod(result.output.c_str() + at + landed.size(), nullptr), 7.0, 0.3) << result.output;
    // The landing's contact is one the world counts as touching (Physics2D.IsTouching), told once after it.
    const size_t touching = result.output.find("Puck touching Ledge: True\n");
    EXPECT_GT(touching, at) << result.output;
    EXPECT_NE(touching, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Puck touching Ledge: ", touching + 1), std::string::npos) << result.output;
}

// The paddle's motor swings its hinge to the upper limit; its script then lowers the break force and the paddle's
// weight breaks the hinge, which the script hears once. A stored break force of 0 breaks it in the first step.
TEST_F(PlayerPhysicsTest, TheSamplesPaddleSwingsToItsLimitThenBreaksLoose)
{
    constexpr int64_t kPaddleHinge = 23246;
    const char* const limit = "Paddle hinge reached its upper limit\n";
    const char* const broke = "Paddle hinge broke\n";
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    RunResult result = RunWithFreshScene(scene);
    if (HasFatalFailure())
        return;
    ExpectCleanRun(result);
    ExpectLinesOnceInOrder(result.output, {limit, broke});

    SetField(scene, kPaddleHinge, "m_BreakForce", rapidjson::Value(0.0));
    result = RunWithFreshScene(scene);
    if (HasFatalFailure())
        return;
    ExpectCleanRun(result);
    ExpectLinesOnceInOrder(result.output, {broke});
    EXPECT_EQ(result.output.find(limit), std::string::npos) << result.output;
}

// The kite's constant force of 3 N lifts it against the target joint that holds it where it started: the joint
// holds it down with 3 N less its weight (a circle of radius 0.25 at density 1). Without the force the joint
// carries the whole weight, and with the force in body space it pulls the same.
TEST_F(PlayerPhysicsTest, TheSamplesKiteHoldsAgainstItsTargetJointWithItsLiftLessItsWeight)
{
    constexpr int64_t kKiteForce = 23307;
    const std::string told = "Kite holds against its target joint with ";
    const double weight = 3.14159265 * 0.25 * 0.25 * 9.81;
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    struct Row
    {
        const char* name;
        const char* field;
        double force;
        double expected;
    };
    const Row rows[] = {{"world force", "m_Force", 3.0, 3.0 - weight},
                        {"no force", "m_Force", 0.0, weight},
                        {"body-space force", "m_RelativeForce", 3.0, 3.0 - weight}};
    for (const Row& row : rows) {
        auto& allocator = scene.GetAllocator();
        for (const char* field : {"m_Force", "m_RelativeForce"}) {
            rapidjson::Value v(rapidjson::kObjectType);
            v.AddMember("x", 0.0, allocator);
            v.AddMember("y", std::strcmp(field, row.field) == 0 ? row.force : 0.0, allocator);
            SetField(scene, kKiteForce, field, std::move(v));
        }
        const RunResult result = RunWithFreshScene(scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        const size_t at = result.output.find(told);
        ASSERT_NE(at, std::string::npos) << row.name << "\n" << result.output;
        EXPECT_EQ(result.output.find(told, at + 1), std::string::npos) << row.name << ": told once";
        EXPECT_NEAR(std::strtod(result.output.c_str() + at + told.size(), nullptr), row.expected, 0.02) << row.name;
    }
}

// The puck casts a ray down onto the ledge as it starts: the hit carries the ledge's collider, the distance and
// the normal; a ledge on the layer rays ignore, or one narrowed to lie beside the ray, is not hit.
TEST_F(PlayerPhysicsTest, TheSamplesPuckCastsARayDownOntoTheLedge)
{
    constexpr int64_t kLedge = 7906;
    constexpr int64_t kLedgeBox = 7908;
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Document&)> change;
        const char* line;
    };
    const Case cases[] = {
        {"as stored", [](rapidjson::Document&) {},
         "2D ray down from (4.50, 2.00) hits Ledge at 1.75, normal (0.00, 1.00)"},
        {"ignored layer", [](rapidjson::Document& scene) { SetField(scene, kLedge, "m_Layer", rapidjson::Value(2)); },
         "2D ray down from (4.50, 2.00) hits nothing"},
        {"narrow ledge", [](rapidjson::Document& scene) { FieldsOf(scene, kLedgeBox)["m_Size"]["x"].SetDouble(2.0); },
         "2D ray down from (4.50, 2.00) hits nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        c.change(scene);
        const RunResult result = RunWithFreshScene(scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Puck landed on Ledge at "), std::string::npos) << result.output;
    }
}

// The puck's body interpolates or extrapolates: while it falls its frames draw it off the body's step pose, once
// reported. Without a smoothing mode (or with a stored mode that is none) the transform is the body's pose.
TEST_F(PlayerPhysicsTest, TheSamplesPuckIsDrawnBetweenFixedStepsWhileItFalls)
{
    constexpr int64_t kPuckBody = 7904;
    struct Case
    {
        int mode;
        bool drawnBetween;
    };
    const Case cases[] = {{1, true}, {2, true}, {0, false}, {9, false}};
    const std::string drawn = "Puck drawn between fixed steps: True";
    const std::string landed = "Puck landed on Ledge at ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        SetField(scene, kPuckBody, "m_Interpolate", rapidjson::Value(c.mode));
        const RunResult result = RunWithFreshScene(scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        const size_t at = result.output.find(drawn);
        const size_t landing = result.output.find(landed);
        ASSERT_NE(landing, std::string::npos) << result.output;
        EXPECT_NEAR(std::strtod(result.output.c_str() + landing + landed.size(), nullptr), 7.0, 0.3) << result.output;
        if (!c.drawnBetween) {
            EXPECT_EQ(at, std::string::npos) << result.output;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << result.output;
        EXPECT_LT(at, landing);
        EXPECT_EQ(result.output.find(drawn, at + 1), std::string::npos) << "once";
    }
}

// The skater's script moves its body over one step, teleports it and spins it: past the world's edge it stays at a
// million units, a teleport to no number is refused and the body stays; a kinematic body takes no torque, and one
// stored with damaged values behaves as the sample's.
TEST_F(PlayerPhysicsTest, TheSamplesSkaterIsMovedTeleportedAndSpunByItsScript)
{
    constexpr int64_t kSkaterBody = 22104;
    constexpr int64_t kSkaterScript = 22103;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Allocator = rapidjson::Document::AllocatorType;
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Value& body, rapidjson::Value& script, Allocator&)> change;
        std::vector<std::string> lines;
    };
    const std::string moved = "Skater moved to (-29.00, 12.00), velocity (0.00, 0.00)\n";
    const std::string spins = "Skater spins at 28.65 degrees per second\n";
    const std::vector<std::string> edge = {moved, "Skater teleported to (1000000.00, 12.00)\n", spins,
                                           "Skater transform at x 1000000.00\n"};
    const Case cases[] = {
        {"as stored", [](rapidjson::Value&, rapidjson::Value&, Allocator&) {}, edge},
        {"kinematic",
         [](rapidjson::Value& body, rapidjson::Value&, Allocator& a) { body.AddMember("m_IsKinematic", true, a); },
         {moved, "Skater teleported to (1000000.00, 12.00)\n", "Skater spins at 0.00 degrees per second\n"}},
        {"damaged",
         [nan](rapidjson::Value& body, rapidjson::Value&, Allocator& a) {
             body["m_AngularDrag"].SetDouble(nan);
             body.AddMember("m_Mass", -5.0, a);
             body.AddMember("m_Interpolate", 9, a);
         },
         edge},
        {"no number",
         [nan](rapidjson::Value&, rapidjson::Value& script, Allocator&) { script["teleportX"].SetDouble(nan); },
         {moved, "Invalid argument: 2D physics refused a position or angle that is not finite",
          "Skater teleported to (-29.00, 12.00)\n", spins, "Skater transform at x -29.00\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        c.change(FieldsOf(scene, kSkaterBody), FieldsOf(scene, kSkaterScript), scene.GetAllocator());
        const RunResult result = RunWithFreshScene(scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        size_t previous = 0;
        for (const std::string& line : c.lines) {
            const size_t at = result.output.find(line, previous);
            ASSERT_NE(at, std::string::npos) << line << "\n" << result.output;
            previous = at;
        }
    }
}

// The ramp's stored L becomes at least two convex pieces and its edge strip one shape per segment; stored outlines
// that give no shape, or strips with welded or broken points, change only the counts the script reports.
TEST_F(PlayerPhysicsTest, TheSamplesRampIsMadeOfConvexPiecesAndSegments)
{
    constexpr int64_t kRampPolygon = 23094;
    constexpr int64_t kRampEdge = 23095;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Allocator = rapidjson::Document::AllocatorType;
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Value& polygon, rapidjson::Value& edge, Allocator&)> change;
        int fewestPieces;
        std::string rest;
    };
    const std::string strip = "; edge 3 segments in 3 shapes\n";
    const Case cases[] = {
        {"as stored", [](rapidjson::Value&, rapidjson::Value&, Allocator&) {}, 2, " shapes, error state 0" + strip},
        {"first path of two points",
         [](rapidjson::Value& polygon, rapidjson::Value&, Allocator& a) {
             rapidjson::Value& paths = polygon["m_Points"]["m_Paths"];
             rapidjson::Value ell(paths[0], a);
             paths[0] = StoredPoints({{0, 0}, {1, 1}}, a);
             paths.PushBack(ell, a);
         },
         0, " shapes, error state 1" + strip},
        {"edge with a welded point",
         [](rapidjson::Value&, rapidjson::Value& edge, Allocator& a) {
             edge["m_Points"] = StoredPoints({{2, 1}, {2.005, 1}, {3, 0.5}, {4, 0.25}}, a);
         },
         2, " shapes, error state 0; edge 3 segments in 2 shapes\n"},
        {"edge with a NaN",
         [nan](rapidjson::Value&, rapidjson::Value& edge, Allocator& a) {
             edge["m_Points"] = StoredPoints({{2, 1}, {nan, 1}, {3, 0.5}, {4, 0.25}}, a);
         },
         2, " shapes, error state 0; edge 3 segments in 0 shapes\n"},
        {"edge of one point",
         [](rapidjson::Value&, rapidjson::Value& edge, Allocator& a) {
             edge["m_Points"] = StoredPoints({{2, 1}}, a);
         },
         2, " shapes, error state 0; edge 0 segments in 0 shapes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        c.change(FieldsOf(scene, kRampPolygon), FieldsOf(scene, kRampEdge), scene.GetAllocator());
        const RunResult result = RunWithFreshScene(scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        const std::string line = "Ramp polygon ";
        const size_t at = result.output.find(line);
        ASSERT_NE(at, std::string::npos) << result.output;
        char* end = nullptr;
        const long pieces = std::strtol(result.output.c_str() + at + line.size(), &end, 10);
        if (c.fewestPieces == 0)
            EXPECT_EQ(pieces, 0) << result.output;
        else
            EXPECT_GE(pieces, c.fewestPieces) << result.output;
        EXPECT_EQ(std::string(end, std::min(c.rest.size(), std::strlen(end))), c.rest) << result.output;
    }
}

TEST_F(PlayerPhysicsTest, DamagedBodyAndColliderValuesNeverReachTheKit)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SetField(scene, kCrateBody, "m_Mass", rapidjson::Value(nan));
    SetField(scene, kCrateBody, "m_Drag", rapidjson::Value(-1.0));
    SetField(scene, kCrateBody, "m_AngularDrag", rapidjson::Value(nan));
    SetField(scene, kCrateBody, "m_Constraints", rapidjson::Value(-1));
    SetField(scene, kCrateBody, "m_CollisionDetection", rapidjson::Value(77));
    SetField(scene, kCrateBody, "m_Interpolate", rapidjson::Value(9));
    rapidjson::Value& box = FieldsOf(scene, kCrateBox);
    box["m_Size"]["x"].SetDouble(nan);
    box["m_Center"]["y"].SetDouble(inf);
    CopySampleData();
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    // The kit refuses nothing: every value was clamped or refused before it.
    EXPECT_EQ(result.output.find("invalid parameter"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Infinity or NaN floating point numbers appear when calculating the transform "
                                 "matrix for a Collider. Scene hierarchy path \"Crate\""),
              std::string::npos)
        << result.output;
    for (double height : LoggedCrateHeights(result.output))
        EXPECT_TRUE(height > -1.0 && height < 4.0) << result.output;
    // The script reads the stored drag of -1 as the body keeps it: clamped to 0.
    const size_t rest = result.output.find("Crate at rest: asleep ");
    ASSERT_NE(rest, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(", drag 0.00, kinematic False\n", rest), std::string::npos) << result.output;
}

// The kit's Bullet world is made when the scene's first body joins, after the stored settings reached the kit's
// scene: the crate must fall with the stored gravity, not with a default.
TEST_F(PlayerPhysicsTest, StoredGravityReachesThePhysicsWorldMadeWithTheFirstBody)
{
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    auto& allocator = managers.GetAllocator();
    rapidjson::Value gravity(rapidjson::kObjectType);
    gravity.AddMember("x", 0.0, allocator);
    gravity.AddMember("y", -2.0, allocator);
    gravity.AddMember("z", 0.0, allocator);
    rapidjson::Value fields(rapidjson::kObjectType);
    fields.AddMember("m_Gravity", gravity, allocator);
    SetPhysicsFields(managers, fields);
    const RunResult result = RunWithManagers(managers);
    ExpectCleanRun(result);
    const std::vector<double> heights = LoggedCrateHeights(result.output);
    ASSERT_GE(heights.size(), 1u) << result.output;
    // From 3 after 10 steps of 0.02 s: about 0.04 down at 2 m/s^2, 0.2 at the default 9.81.
    EXPECT_GT(heights[0], 2.9) << result.output;
    EXPECT_LT(heights[0], 3.0) << result.output;
    const std::string landed = "Crate landed at height ";
    const size_t at = result.output.find(landed);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_NEAR(std::strtod(result.output.c_str() + at + landed.size(), nullptr), 0.5, 0.05) << result.output;
}

namespace {
constexpr int64_t kSensorBox = 8104;

size_t Find(const std::string& output, const char* text)
{
    return output.find(text);
}
} // namespace

// The crate falls through the sensor's trigger, then hits the ground: the trigger message, then the collision
// message with its Collision, then the landing.
TEST_F(PlayerPhysicsTest, TheSamplesCrateEntersTheSensorThenHitsTheGround)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const size_t entered = Find(result.output, "Crate entered Sensor");
    const size_t hit = Find(result.output, "Crate hit Ground");
    const size_t landed = Find(result.output, "Crate landed at height");
    ASSERT_NE(entered, std::string::npos) << result.output;
    ASSERT_NE(hit, std::string::npos) << result.output;
    ASSERT_NE(landed, std::string::npos) << result.output;
    EXPECT_LT(entered, hit);
    EXPECT_LT(hit, landed);
    EXPECT_EQ(result.output.find("Crate hit", hit + 1), std::string::npos) << "one hit only";
    EXPECT_EQ(result.output.find("Crate entered", entered + 1), std::string::npos) << "one entry only";
}

// A sensor stored solid or disabled: the crate hits it or falls past it without entering, and the run ends cleanly.
TEST_F(PlayerPhysicsTest, ASolidOrDisabledSensorIsNeverEntered)
{
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Value&)> damage;
        const char* expected;
    };
    const Case cases[] = {
        // A solid sensor stops the crate: it hits the sensor and never enters it.
        {"solid", [](rapidjson::Value& box) { box["m_IsTrigger"].SetBool(false); }, "Crate hit Sensor"},
        {"disabled", [](rapidjson::Value& box) { box["m_Enabled"].SetBool(false); }, "Crate hit Ground"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        c.damage(FieldsOf(scene, kSensorBox));
        const RunResult result = RunWithFreshScene(scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Crate entered Sensor"), std::string::npos) << result.output;
    }
}

// The keeper's ray from the lamp post reaches the ground's box; its ball lands on the block's mesh collider, cooked
// from the cube the block draws.
TEST_F(PlayerPhysicsTest, TheSamplesKeeperCastsOntoTheGroundAndTheBlocksMesh)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("Lamp ray hit Ground at 3.00\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Sphere cast hit Block 1 at 1.75\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("MeshCollider"), std::string::npos) << result.output;
}

// Baked collision bytes in the cube that are no cooked mesh are refused with the kit's report; the block's collider
// is cooked from the cube's vertices instead and the keeper's ball still lands on it.
TEST_F(PlayerPhysicsTest, GarbageBakedCollisionBytesAreRefusedAndTheCubeIsCookedFromItsVertices)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    rapidjson::Value bytes(rapidjson::kArrayType);
    for (int i = 0; i < 64; ++i)
        bytes.PushBack((i * 37 + 11) & 0xFF, scene.GetAllocator());
    SetField(scene, kCubeMesh, "m_BakedTriangleCollisionMesh", std::move(bytes));
    CopySampleData();
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("the stream holds no cooked mesh"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Sphere cast hit Block 1 at 1.75\n"), std::string::npos) << result.output;
}
