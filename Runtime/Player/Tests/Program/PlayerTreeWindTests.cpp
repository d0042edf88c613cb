// The sample's oak through the real program: a cube with a tree and no wind asset, which the breeze reaches. Its
// script renders the main camera once in a batch run and logs the "_Wind" its tree uploaded; the test works the
// zones' force out from the scene's own numbers at the logged time and turns it into the oak's space.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tree_wind_program {
constexpr int64_t kBreezeTransform = 23021;
constexpr int64_t kBreeze = 23022;
constexpr int64_t kOakTransform = 23346;
// The oak's cube mesh spans -0.5 .. 0.5 on each axis.
constexpr float kCubeHalfSize = 0.5f;

struct Float3
{
    float x, y, z;
};

float Number(const rapidjson::Value& fields, const char* name, float fallback)
{
    return fields.HasMember(name) ? static_cast<float>(fields[name].GetDouble()) : fallback;
}

Float3 Vector(const rapidjson::Value& value)
{
    return {static_cast<float>(value["x"].GetDouble()), static_cast<float>(value["y"].GetDouble()),
            static_cast<float>(value["z"].GetDouble())};
}

// Rotates v by the unit quaternion (x, y, z, w), or by its inverse.
Float3 Rotate(const rapidjson::Value& q, Float3 v, bool inverse)
{
    const double s = inverse ? -1.0 : 1.0;
    const double qx = s * q["x"].GetDouble(), qy = s * q["y"].GetDouble(), qz = s * q["z"].GetDouble();
    const double qw = q["w"].GetDouble();
    const double tx = 2 * (qy * v.z - qz * v.y), ty = 2 * (qz * v.x - qx * v.z), tz = 2 * (qx * v.y - qy * v.x);
    return {static_cast<float>(v.x + qw * tx + (qy * tz - qz * ty)),
            static_cast<float>(v.y + qw * ty + (qz * tx - qx * tz)),
            static_cast<float>(v.z + qw * tz + (qx * ty - qy * tx))};
}

struct Wind
{
    double x, y, z, w, time;
};

Wind LoggedWind(const RunResult& result)
{
    const std::string line = "Oak feels the breeze: _Wind (";
    const size_t at = result.output.find(line);
    if (at == std::string::npos) {
        ADD_FAILURE() << result.output;
        return {NAN, NAN, NAN, NAN, NAN};
    }
    const char* text = result.output.c_str() + at + line.size();
    char* end = nullptr;
    Wind wind{};
    double* parts[] = {&wind.x, &wind.y, &wind.z, &wind.w};
    for (double* part : parts) {
        *part = std::strtod(text, &end);
        text = end + 2; // past ", " or ") "
    }
    const std::string rendered = "rendered at ";
    EXPECT_EQ(0, std::string(text, rendered.size()).compare(rendered)) << result.output;
    wind.time = std::strtod(text + rendered.size(), &end);
    EXPECT_EQ(0, std::string(end, 3).compare(" s\n")) << result.output;
    return wind;
}

// The breeze's force at the oak's bounds at the time, in the oak's space.
Wind ExpectedWind(rapidjson::Document& scene, double time)
{
    const rapidjson::Value& zone = FieldsOf(scene, kBreeze);
    const rapidjson::Value& zoneTransform = FieldsOf(scene, kBreezeTransform);
    const rapidjson::Value& oak = FieldsOf(scene, kOakTransform);
    const Float3 centre = Vector(oak["m_LocalPosition"]);
    const float scale = static_cast<float>(oak["m_LocalScale"]["x"].GetDouble());
    // The world box of the turned cube: each axis' extent through the absolute rotation.
    Float3 extent{0, 0, 0};
    for (Float3 axis : {Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{0, 0, 1}}) {
        const Float3 turned = Rotate(oak["m_LocalRotation"], axis, false);
        const float half = kCubeHalfSize * scale;
        extent = {extent.x + std::fabs(turned.x) * half, extent.y + std::fabs(turned.y) * half,
                  extent.z + std::fabs(turned.z) * half};
    }
    const Float3 point{centre.x, (extent.y + extent.y) * 0.25f + centre.y, centre.z};
    const float magnitude = Number(zone, "m_WindPulseMagnitude", 0.5f);
    const float frequency = Number(zone, "m_WindPulseFrequency", 0.01f);
    const float phase = frequency * (static_cast<float>(time) * 3.1415927f) + centre.x * 0.1f + centre.z * 0.1f;
    const float pulse =
        1.0f + magnitude * ((std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f);
    const float main = Number(zone, "m_WindMain", 1.0f);
    const float turbulence = Number(zone, "m_WindTurbulence", 1.0f);
    Float3 force{0, 0, 0};
    float w = 0.0f;
    if (Number(zone, "m_Mode", 0.0f) == 0.0f) {
        const Float3 d = Rotate(zoneTransform["m_LocalRotation"], {0, 0, 1}, false);
        force = {d.x * main * pulse, d.y * main * pulse, d.z * main * pulse};
        w = turbulence * pulse;
    } else {
        const Float3 z = Vector(zoneTransform["m_LocalPosition"]);
        const auto outside = [](float p, float c, float e) {
            return p < c - e ? c - e - p : p > c + e ? p - c - e : 0.0f;
        };
        const float dx = outside(z.x, centre.x, extent.x), dy = outside(z.y, centre.y, extent.y),
                    dz = outside(z.z, centre.z, extent.z);
        const float radius = Number(zone, "m_Radius", 20.0f);
        const float f = 1.0f - (dx * dx + dy * dy + dz * dz) / (radius * radius);
        if (f > 0.0f) {
            const Float3 v{point.x - z.x, point.y - z.y, point.z - z.z};
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            force = {v.x / length * main * f * pulse, v.y / length * main * f * pulse, v.z / length * main * f * pulse};
            w = turbulence * f * pulse;
        }
    }
    const Float3 local = Rotate(oak["m_LocalRotation"], force, true);
    return {local.x, local.y, local.z, w, time};
}

class PlayerTreeWindTest : public PlayerSceneTest
{
};

// The sample's breeze as it stands, the breeze disabled (the oak still uploads a zero "_Wind"), and the breeze as a
// sphere at its place whose reach covers the oak, pulsing: each run logs what the scene's numbers give.
TEST_F(PlayerTreeWindTest, TheOakFeelsTheBreezeInItsOwnSpace)
{
    const struct
    {
        const char* name;
        int enabled;
        int mode;
        double pulseMagnitude;
    } cases[] = {
        {"the sample's breeze", 1, 0, 0.0},
        {"the breeze disabled", 0, 0, 0.0},
        {"a pulsing sphere", 1, 1, 0.5},
    };
    CopySampleData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document scene = ReadSampleDescription("level0");
        if (c.enabled != 1 || c.mode != 0 || c.pulseMagnitude != 0.0) {
            SetField(scene, kBreeze, "m_Enabled", rapidjson::Value(c.enabled));
            SetField(scene, kBreeze, "m_Mode", rapidjson::Value(c.mode));
            SetField(scene, kBreeze, "m_WindPulseMagnitude", rapidjson::Value(c.pulseMagnitude));
            SetField(scene, kBreeze, "m_WindPulseFrequency", rapidjson::Value(7.0));
        }
        WriteDataFile("level0", scene);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const Wind logged = LoggedWind(result);
        EXPECT_GT(logged.time, 0.0) << result.output;
        // The time is logged to a thousandth: within it the pulse moves by at most 7 pi magnitude / 1000.
        Wind expected = ExpectedWind(scene, logged.time);
        if (c.enabled == 0)
            expected = {0, 0, 0, 0, logged.time};
        const double tolerance = 0.0011 + 0.011 * c.pulseMagnitude;
        EXPECT_NEAR(expected.x, logged.x, tolerance) << result.output;
        EXPECT_NEAR(expected.y, logged.y, tolerance) << result.output;
        EXPECT_NEAR(expected.z, logged.z, tolerance) << result.output;
        EXPECT_NEAR(expected.w, logged.w, tolerance) << result.output;
        if (c.enabled == 1) {
            EXPECT_GT(std::fabs(logged.x) + std::fabs(logged.z), 0.1) << "the breeze reaches the oak";
        }
    }
}

} // namespace tree_wind_program
