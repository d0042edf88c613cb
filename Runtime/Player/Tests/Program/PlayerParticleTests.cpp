// The sample's spray through the real program: its script emits a splash at once, reads its modules back, and a
// second of game time later the system holds the splash and what its emission rate produced.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The spray as the sample's scene stores it, and what its script does.
constexpr double kSprayRate = 40.0;       // particles a second
constexpr double kSprayLifetime = 1.2;    // seconds
constexpr int kSplash = 10;               // emitted at once from Start
constexpr int kRim = 5;                   // placed on the basin's rim from Start, after the splash
constexpr double kCountAfterSeconds = 1.0;
} // namespace

class PlayerParticleTest : public PlayerSceneTest
{
protected:
    static constexpr int64_t kSpray = 7822;
    static constexpr int64_t kBreeze = 23022;

    // Runs the sample with the spray's shape set to type (vertex mode), its field naming target, and expects the
    // splash to leave the given number of particles near the emitter.
    void ExpectSplashWithin(int32_t type, const char* field, int64_t target, int within)
    {
        rapidjson::Document description = ReadSampleDescription("level0");
        auto& allocator = description.GetAllocator();
        for (rapidjson::Value& object : description["objects"].GetArray())
            if (object["pathID"].GetInt64() == kSpray)
                object["particleSystem"]["shape"]["type"] = type;
        rapidjson::Value shape(rapidjson::kObjectType);
        shape.AddMember("placementMode", 0, allocator);
        shape.AddMember(rapidjson::StringRef(field), Reference(description, target), allocator);
        SetField(description, kSpray, "ShapeModule", std::move(shape));
        WriteDataFile("level0", description);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const std::string line = "Spray splash: " + std::to_string(within) + " particles within 0.05 m";
        EXPECT_NE(result.output.find(line), std::string::npos) << field << " " << target << "\n" << result.output;
    }

    // The number the script logs after line and before rest, NaN when the line is missing.
    static double LoggedNumber(const RunResult& result, const std::string& line, const std::string& rest)
    {
        const size_t at = result.output.find(line);
        if (at == std::string::npos) {
            ADD_FAILURE() << result.output;
            return std::nan("");
        }
        char* end = nullptr;
        const double number = std::strtod(result.output.c_str() + at + line.size(), &end);
        EXPECT_EQ(result.output.compare(end - result.output.c_str(), rest.size(), rest), 0) << result.output;
        return number;
    }

    // The speed of the fastest particle the script logs along with its count.
    static double FastestSpeed(const RunResult& result)
    {
        return LoggedNumber(result, "Spray's fastest particle ", " m/s (limit 4.00)\n");
    }

    // The mean sideways speed the script logs along with its count.
    static double DriftSpeed(const RunResult& result)
    {
        return LoggedNumber(result, "Spray drifts with the breeze: mean x speed ", " m/s\n");
    }

    // What the script logs of its oldest particle: the drawn size, the colour and the spin; false when the line is
    // missing or out of shape.
    struct Oldest
    {
        double size = 0.0;
        int r = 0, g = 0, b = 0, a = 0;
        double spin = 0.0;
        std::string output;
    };
    // Runs the sample as the data folder holds it and reads the line.
    Oldest RunAndReadOldest()
    {
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        Oldest oldest;
        EXPECT_TRUE(ReadOldest(result, oldest)) << result.output;
        oldest.output = result.output;
        return oldest;
    }
    static bool ReadOldest(const RunResult& result, Oldest& oldest)
    {
        const size_t at = result.output.find("Spray's oldest particle drawn at size ");
        if (at == std::string::npos)
            return false;
        const std::string line = result.output.substr(at, result.output.find('\n', at) - at);
        char rest[32] = {};
        return std::sscanf(line.c_str(),
                           "Spray's oldest particle drawn at size %lf, colour (%d, %d, %d, %d), spinning %lf %31s",
                           &oldest.size, &oldest.r, &oldest.g, &oldest.b, &oldest.a, &oldest.spin, rest) == 7 &&
               std::string(rest) == "rad/s";
    }
};

TEST_F(PlayerParticleTest, TheSamplesSprayEmitsASplashAndKeepsItsParticlesForTheirLifetime)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("Spray emitted 10: count up by 10\n"), std::string::npos) << result.output;

    const std::string line = "Spray has ";
    const size_t at = result.output.find(line);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(line, at + 1), std::string::npos) << "counted once\n" << result.output;
    char* end = nullptr;
    const long count = std::strtol(result.output.c_str() + at + line.size(), &end, 10);
    ASSERT_EQ(result.output.compare(end - result.output.c_str(), 11, " particles\n"), 0) << result.output;

    // The spray is prewarmed: it starts as full as a steady run keeps it, with what the last 1.2 s of a 40 a second
    // emission left, 48, one less or more for the carry of a fraction of a particle and for one dying within the
    // step that reads it. The script counts in the first frame at least 1 s after Start, frames allowed up to the
    // 0.2 s that the 1.2 s lifetime leaves past that second: the splash and the rim's particles are all still alive,
    // and the spray's births of that second have made up for its deaths.
    const long steady = std::lround(kSprayRate * kSprayLifetime);
    EXPECT_GE(count, kSplash + kRim + steady - 2) << result.output;
    EXPECT_LE(count, kSplash + kRim + steady + 2) << result.output;
}

// Prewarm runs the looping spray one lifetime before it starts; the script then sets five particles down on the
// basin's rim with chosen positions, and they are added at once.
TEST_F(PlayerParticleTest, TheSprayStartsPrewarmedAndPlacesParticlesOnTheRim)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const double prewarmed = LoggedNumber(result, "Spray starts with ", " particles (prewarmed)\n");
    EXPECT_GE(prewarmed, kSprayRate * kSprayLifetime - 8) << result.output;
    EXPECT_LE(prewarmed, kSprayRate * kSprayLifetime + 8) << result.output;
    EXPECT_NE(result.output.find("Spray placed 5 particles on the rim: count up by 5\n"), std::string::npos)
        << result.output;
    // The script sets the rate through the emission module and reads the modules and the renderer back.
    EXPECT_NE(
        result.output.find("Spray modules: rate 40.00, shape Cone radius 0.05, collision on, renderer Billboard\n"),
        std::string::npos)
        << result.output;
}

// A script gives the modules and the renderer values outside every range: each lands in the range stored data is
// held to (the modes keep their low 16 bits), and the system steps and draws, in mesh mode without a mesh too.
TEST_F(PlayerParticleTest, ScriptSettersOutsideTheirRangesStepAndDrawClean)
{
    CopySampleDataWithFixtureScene(ORBEL_PARTICLE_SETTERS_DATA);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "Exception", "Error"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << report << "\n" << result.output;
    for (const char* line :
         {"Tamper stored: shape 14 radius 0.01, tiles 1x1 row 0 cycles 1, collision mode 1 quality 2 "
          "voxel x1000 0.10, bursts 4, render 3 sort 1\n",
          "Tamper drew 20 frames, with particles\n", "Tamper drew mesh mode without a mesh\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

// A start lifetime far beyond float precision (a curve of 10,000 times the largest constant, 100,000 s) cannot be
// prewarmed: the player says so, the spray starts empty and the run goes on.
TEST_F(PlayerParticleTest, ASprayTooLongLivedToPrewarmSaysSoAndStartsEmpty)
{
    CopySampleData();
    rapidjson::Document description = ReadSampleDescription("level0");
    for (auto& object : description["objects"].GetArray())
        if (object["pathID"].GetInt64() == kSpray)
            object["particleSystem"].RemoveMember("initial");
    rapidjson::Document initial;
    initial.Parse(R"({"startLifetime": {"scalar": 100000, "minMaxState": 1, "maxCurve": {"m_Curve": [
        {"time": 0, "value": 10000, "inSlope": 0, "outSlope": 0},
        {"time": 1, "value": 10000, "inSlope": 0, "outSlope": 0}]}}, "startSpeed": {"scalar": 3, "minMaxState": 0}})");
    ASSERT_FALSE(initial.HasParseError());
    SetField(description, kSpray, "InitialModule", rapidjson::Value(initial, description.GetAllocator()));
    WriteDataFile("level0", description);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                                 "likely a too large value."),
              std::string::npos)
        << result.output;
    EXPECT_EQ(LoggedNumber(result, "Spray starts with ", " particles (prewarmed)\n"), 0.0) << result.output;
}

// The spray's cone (radius 0.05, angle 10) starts the splash on its base disc heading within 10 degrees of its axis,
// as the script reads the particles back.
TEST_F(PlayerParticleTest, TheSplashStartsInsideTheSpraysCone)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const std::string line = "Spray splash: 10 particles within 0.05 m of the emitter, widest heading ";
    const size_t at = result.output.find(line);
    ASSERT_NE(at, std::string::npos) << result.output;
    char* end = nullptr;
    const double widest = std::strtod(result.output.c_str() + at + line.size(), &end);
    ASSERT_EQ(result.output.compare(end - result.output.c_str(), 9, " degrees\n"), 0) << result.output;
    EXPECT_GT(widest, 0.0) << result.output;
    EXPECT_LE(widest, 10.0) << result.output;
}

// The spray's shape turned into the sample's cube mesh, vertex mode, through the stored form: the splash starts on
// the cube's corners (none near the emitter). A reference to no mesh, or to an object that is no mesh, places
// nothing: the splash stays at the emitter and the run stays clean.
TEST_F(PlayerParticleTest, AMeshShapeStartsTheSplashOnTheMeshAndABadMeshPlacesNothing)
{
    const struct
    {
        int64_t mesh;
        int within;
    } cases[] = {{kCubeMesh, 0}, {987654, 10}, {kSpray, 10}};
    CopySampleData();
    for (const auto& c : cases)
        ExpectSplashWithin(6, "m_Mesh", c.mesh, c.within);
}

// The spray's shape turned into the sample's skinned banner (its two bones, one of them swung by its animation)
// through the stored form: the splash starts on the banner, none near the emitter. A reference to no object, or to
// an object that is no skinned mesh renderer, places nothing.
TEST_F(PlayerParticleTest, ASkinnedShapeStartsTheSplashOnTheBannerAndABadRendererPlacesNothing)
{
    constexpr int64_t kBannerRenderer = 8212;
    const struct
    {
        int64_t renderer;
        int within;
    } cases[] = {{kBannerRenderer, 0}, {987654, 10}, {kSpray, 10}};
    CopySampleData();
    for (const auto& c : cases)
        ExpectSplashWithin(14, "m_SkinnedMeshRenderer", c.renderer, c.within);
}

// The spray's speed limit (magnitude 4, dampen 1) holds every particle to 4 m/s, which gravity would pass within
// the 1.2 s lifetime; the oldest ones reach it.
TEST_F(PlayerParticleTest, TheSpraysSpeedLimitHoldsItsFastestParticle)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const double fastest = FastestSpeed(result);
    EXPECT_GT(fastest, 3.0) << result.output;
    EXPECT_LE(fastest, 4.001) << result.output;
}

// Stored limits out of range: a NaN magnitude is read as 0 and a dampen of 9 as 1, so every particle is held at
// rest; a limit curve of NaN keys limits nothing, so gravity speeds the particles past 4 m/s. Neither run fails.
TEST_F(PlayerParticleTest, BadStoredSpeedLimitsAreBroughtIntoRangeOrLimitNothing)
{
    const double nan = std::nan("");
    const struct
    {
        const char* name;
        int state;
        double scalar;
        double keys;
        double dampen;
        double fewest;
        double most;
    } cases[] = {
        {"NaN magnitude, dampen 9", 0, nan, 1.0, 9.0, 0.0, 0.0},
        {"NaN limit curve", 1, 1.0, nan, 1.0, 4.5, 100.0},
    };
    CopySampleData();
    for (const auto& c : cases) {
        rapidjson::Document description = ReadSampleDescription("level0");
        auto& allocator = description.GetAllocator();
        for (rapidjson::Value& object : description["objects"].GetArray())
            if (object["pathID"].GetInt64() == kSpray)
                object["particleSystem"].RemoveMember("clampVelocity");
        rapidjson::Value magnitude(rapidjson::kObjectType);
        magnitude.AddMember("scalar", c.scalar, allocator);
        magnitude.AddMember("maxCurve", KeysCurve(description, 2, c.keys), allocator);
        magnitude.AddMember("minMaxState", c.state, allocator);
        rapidjson::Value clamp(rapidjson::kObjectType);
        clamp.AddMember("enabled", true, allocator);
        clamp.AddMember("magnitude", magnitude, allocator);
        clamp.AddMember("dampen", c.dampen, allocator);
        SetField(description, kSpray, "ClampVelocityModule", std::move(clamp));
        WriteDataFile("level0", description);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const double fastest = FastestSpeed(result);
        EXPECT_GE(fastest, c.fewest) << c.name << "\n" << result.output;
        EXPECT_LE(fastest, c.most) << c.name << "\n" << result.output;
    }
}

// The breeze (main 0.5, no pulse, along +x) accelerates the spray sideways at 0.5 m/s^2 over ages up to 1.2 s. A
// zone stored with no fields of its own loads the defaults (main 1, pulse 0.5 at 0.01) and blows harder; a disabled
// zone, a spherical one of radius 0 or NaN, or an unknown mode pushes nothing (the cone alone leaves a mean of a few
// hundredths either way), and no run fails.
TEST_F(PlayerParticleTest, TheBreezeDriftsTheSprayAndBadZonesPushNothing)
{
    const double nan = std::nan("");
    const struct
    {
        const char* name;
        bool defaults;
        int enabled;
        int mode;
        double radius;
        double fewest;
        double most;
    } cases[] = {
        {"the sample's breeze", false, 1, 0, 20.0, 0.1, 0.6},
        {"stored defaults", true, 1, 0, 20.0, 0.3, 1.2},
        {"disabled", false, 0, 0, 20.0, -0.08, 0.08},
        {"spherical, radius 0", false, 1, 1, 0.0, -0.08, 0.08},
        {"spherical, radius NaN", false, 1, 1, nan, -0.08, 0.08},
        {"mode 7", false, 1, 7, 20.0, -0.08, 0.08},
    };
    CopySampleData();
    double sample = 0.0;
    for (const auto& c : cases) {
        rapidjson::Document description = ReadSampleDescription("level0");
        rapidjson::Value& zone = FieldsOf(description, kBreeze);
        if (c.defaults) {
            for (const char* field : {"m_Mode", "m_WindMain", "m_WindPulseMagnitude", "m_Radius"})
                zone.RemoveMember(field);
        } else {
            SetField(description, kBreeze, "m_Enabled", rapidjson::Value(c.enabled));
            SetField(description, kBreeze, "m_Mode", rapidjson::Value(c.mode));
            SetField(description, kBreeze, "m_Radius", rapidjson::Value(c.radius));
        }
        WriteDataFile("level0", description);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const double drift = DriftSpeed(result);
        EXPECT_GE(drift, c.fewest) << c.name << "\n" << result.output;
        EXPECT_LE(drift, c.most) << c.name << "\n" << result.output;
        if (c.defaults) {
            EXPECT_GT(drift, sample * 1.5) << "the defaults blow harder";
        } else if (c.fewest > 0.0) {
            sample = drift;
        }
    }
}

// The spray's particles fade from white to (255, 128, 0) and shrink from 1 to 0.5 times their start size 0.15 over
// their life (a curve of flat ends), spinning at 1 radian a second. When the script looks, a second after its start,
// the oldest particle is at least as old as the splash, which has lived that second of its 1.2 s, less the frame
// the particles have not yet run (frames up to 0.2 s, as the count allows): its age is 2/3 to 1 of its life. The linear
// colour ramp takes green to 128 + 127 (1 - age) and blue to 255 (1 - age); the size curve 0.15 (1 - 0.5 (3 age^2 - 2
// age^3)) at that same age.
TEST_F(PlayerParticleTest, TheSpraysOldestParticleIsDrawnOrangeAndSmallerAndSpins)
{
    CopySampleData();
    const Oldest oldest = RunAndReadOldest();
    const std::string& output = oldest.output;
    EXPECT_EQ(oldest.r, 255) << output;
    EXPECT_EQ(oldest.a, 255) << output;
    EXPECT_EQ(oldest.spin, 1.0) << output;
    const double age = 1.0 - oldest.b / 255.0;
    EXPECT_GE(age, 2.0 / 3.0 - 0.01) << output;
    EXPECT_LE(age, 1.0) << output;
    // Both channels and the size name one point of the particle's life.
    EXPECT_NEAR(oldest.g, 255.0 - 127.0 * age, 1.5) << output;
    EXPECT_NEAR(oldest.size, 0.15 * (1.0 - 0.5 * (3.0 * age * age - 2.0 * age * age * age)), 0.0015) << output;
    EXPECT_GE(oldest.size, 0.075) << output;
}

// Bad stored look modules: a size curve of NaN draws size 0, a colour state no reader knows draws its max colour, and a
// texture sheet of no tiles, a row past it and NaN cycles is brought into range; none of it stops the run.
TEST_F(PlayerParticleTest, BadStoredLookModulesDrawNothingOrTheirConstantAndTheRunStaysClean)
{
    CopySampleData();
    rapidjson::Document description = ReadSampleDescription("level0");
    auto& allocator = description.GetAllocator();
    // An enabled module holding one stored value.
    const auto enabledWith = [&allocator](const char* name, rapidjson::Value value) {
        rapidjson::Value module(rapidjson::kObjectType);
        module.AddMember("enabled", true, allocator);
        module.AddMember(rapidjson::StringRef(name), value, allocator);
        return module;
    };
    rapidjson::Value curve(rapidjson::kObjectType);
    curve.AddMember("scalar", std::nan(""), allocator);
    curve.AddMember("minMaxState", 0, allocator);
    SetField(description, kSpray, "SizeModule", enabledWith("curve", std::move(curve)));
    rapidjson::Value maxColor(rapidjson::kObjectType);
    maxColor.AddMember("rgba", 0xFF1E140Au, allocator); // (10, 20, 30, 255)
    rapidjson::Value gradient(rapidjson::kObjectType);
    gradient.AddMember("maxColor", maxColor, allocator);
    gradient.AddMember("minMaxState", 9, allocator);
    SetField(description, kSpray, "ColorModule", enabledWith("gradient", std::move(gradient)));
    rapidjson::Value sheet = enabledWith("tilesX", rapidjson::Value(0));
    sheet.AddMember("tilesY", -4, allocator);
    sheet.AddMember("animationType", 7, allocator);
    sheet.AddMember("rowIndex", 99, allocator);
    sheet.AddMember("cycles", std::nan(""), allocator);
    SetField(description, kSpray, "UVModule", std::move(sheet));
    WriteDataFile("level0", description);
    const Oldest oldest = RunAndReadOldest();
    EXPECT_EQ(oldest.size, 0.0) << oldest.output;
    EXPECT_EQ((std::vector<int>{oldest.r, oldest.g, oldest.b, oldest.a}), (std::vector<int>{10, 20, 30, 255}))
        << oldest.output;
}

// The spray's deaths fire its child "Splash": two particles at each death, 40 deaths a second once the first
// particles die at 1.2 s, each splash living 0.3 s, so at 2 s at most 2 x 40 x 0.3 = 24 are alive (30 allows for
// frame lengths). A death reference to something that is no particle system, to nothing, or to the spray itself
// fires nothing into the splash, and the run stays clean.
TEST_F(PlayerParticleTest, TheSpraysDeathsSplashIntoItsChildAndBadReferencesFireNothing)
{
    constexpr int64_t kSplashSystem = 23122;
    const struct
    {
        const char* name;
        int64_t target;
        double fewest;
        double most;
    } cases[] = {
        {"the sample's splash", kSplashSystem, 1, 30},
        {"the spray's transform", 7821, 0, 0},
        {"a missing object", 987654, 0, 0},
        {"the spray itself", kSpray, 0, 0},
    };
    CopySampleData();
    for (const auto& c : cases) {
        rapidjson::Document description = ReadSampleDescription("level0");
        auto& allocator = description.GetAllocator();
        rapidjson::Value sub(rapidjson::kObjectType);
        sub.AddMember("enabled", true, allocator);
        sub.AddMember("subEmitterDeath", Reference(description, c.target), allocator);
        SetField(description, kSpray, "SubModule", std::move(sub));
        WriteDataFile("level0", description);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const double splashes = LoggedNumber(result, "Splash has ", " particles from the spray's deaths\n");
        EXPECT_GE(splashes, c.fewest) << c.name << "\n" << result.output;
        EXPECT_LE(splashes, c.most) << c.name << "\n" << result.output;
    }
}

namespace {
// The k of the script's "Spray hit <what>: <k> events, collider <kind>" line; -1 when it is missing.
long SprayHits(const std::string& output, const std::string& what, const std::string& kind)
{
    const std::string line = "Spray hit " + what + ": ";
    const size_t at = output.find(line);
    if (at == std::string::npos)
        return -1;
    char* end = nullptr;
    const long count = std::strtol(output.c_str() + at + line.size(), &end, 10);
    const std::string rest = " events, collider " + kind + "\n";
    return output.compare(end - output.c_str(), rest.size(), rest) == 0 ? count : -1;
}
} // namespace

// The spray's drops fall onto the ground's box collider and bounce: the first collision message names the ground,
// its events and their collider. Bad stored collision settings run clean; no shapes to consider finds nothing.
TEST_F(PlayerParticleTest, TheSpraysDropsBounceOffTheGroundAndSayWhatTheyHit)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_GE(SprayHits(result.output, "Ground", "BoxCollider"), 1) << result.output;

    // hits: 1 expected, 0 none, -1 either (the run only has to stay clean).
    struct Case
    {
        const char* name;
        int32_t maxShapes, quality, type, mode;
        double voxelSize;
        int hits;
    } cases[] = {
        {"no shapes considered", 0, 0, 1, 0, 0.5, 0},
        {"budgeted rays and the cache", 256, 1, 1, 0, 0.5, 1},
        {"cached with a zero voxel", 256, 1, 1, 0, 0.0, -1},
        {"out-of-range type, mode, quality and voxel", 256, 9, 7, -4, -1.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document description = ReadSampleDescription("level0");
        auto& allocator = description.GetAllocator();
        rapidjson::Value collision(rapidjson::kObjectType);
        collision.AddMember("enabled", true, allocator);
        collision.AddMember("type", c.type, allocator);
        collision.AddMember("collisionMode", c.mode, allocator);
        collision.AddMember("maxCollisionShapes", c.maxShapes, allocator);
        collision.AddMember("quality", c.quality, allocator);
        collision.AddMember("voxelSize", c.voxelSize, allocator);
        collision.AddMember("collisionMessages", true, allocator);
        SetField(description, kSpray, "CollisionModule", std::move(collision));
        WriteDataFile("level0", description);
        const RunResult run = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(run);
        if (c.hits == 1) {
            EXPECT_GE(SprayHits(run.output, "Ground", "BoxCollider"), 1) << run.output;
        } else if (c.hits == 0) {
            EXPECT_EQ(run.output.find("Spray hit "), std::string::npos) << run.output;
        }
    }
}

// In 2D mode the spray's drops bounce off a 2D box on the ground (no 3D collider answers there, so the event's
// collider is no Collider).
TEST_F(PlayerParticleTest, InTwoDimensionsTheSprayBouncesOffABoxCollider2D)
{
    constexpr int64_t kGround = 1;
    constexpr int64_t kGroundBox2D = 23220;
    CopySampleData();
    rapidjson::Document description = ReadSampleDescription("level0");
    auto& allocator = description.GetAllocator();
    rapidjson::Value box(rapidjson::kObjectType);
    box.AddMember("pathID", kGroundBox2D, allocator);
    box.AddMember("class", "BoxCollider2D", allocator);
    rapidjson::Value fields(rapidjson::kObjectType);
    fields.AddMember("m_GameObject", Reference(description, kGround), allocator);
    fields.AddMember("m_Enabled", 1, allocator);
    rapidjson::Value size(rapidjson::kObjectType);
    size.AddMember("x", 10.0, allocator);
    size.AddMember("y", 1.0, allocator);
    fields.AddMember("m_Size", size, allocator);
    rapidjson::Value offset(rapidjson::kObjectType);
    offset.AddMember("x", 0.0, allocator);
    offset.AddMember("y", -0.5, allocator);
    fields.AddMember("m_Offset", offset, allocator);
    box.AddMember("fields", fields, allocator);
    description["objects"].PushBack(box, allocator);
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("first", 61, allocator);
    entry.AddMember("second", Reference(description, kGroundBox2D), allocator);
    FieldsOf(description, kGround)["m_Component"].PushBack(entry, allocator);

    rapidjson::Value collision(rapidjson::kObjectType);
    collision.AddMember("enabled", true, allocator);
    collision.AddMember("type", 1, allocator);
    collision.AddMember("collisionMode", 1, allocator);
    collision.AddMember("collisionMessages", true, allocator);
    SetField(description, kSpray, "CollisionModule", std::move(collision));
    WriteDataFile("level0", description);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_GE(SprayHits(result.output, "Ground", "none"), 1) << result.output;
}
