// Spot and point lights' shadows on both deferred paths and the point's on the forward path, through the real
// program on OpenGL core. The fixture scene: a floor seen straight down by a camera; on one side a spot light pointing
// down at it, on the other a point light, each out of the other's range, with a small cube between each light and
// the floor. A behaviour logs the camera's picture and quits. Each light is symmetric about its vertical axis, so a
// floor pixel in its cube's shadow has a twin mirrored about that axis that the light reaches alike and that no
// shadow falls on: with shadows on, the shadowed pixel keeps the ambient and (1 - strength) of the twin's light; with
// shadows off, and beside the shadow, it equals its twin.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace local_shadows {
constexpr int64_t kPlayerSettings = 1;
constexpr int64_t kLitShader = 5100;
constexpr int64_t kSpotObject = 50;
constexpr int64_t kSpotLight = 52;
constexpr int64_t kPointLight = 62;

// The fixture's layout (level0.json beside this file): what the expected pixels follow from.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr double kCameraHeight = 11.0;
constexpr double kHalfFieldOfView = 30.0 * 3.14159265358979323846 / 180.0;
// Half the floor's extent up the picture.
const double kHalfFloorHeight = kCameraHeight * std::tan(kHalfFieldOfView);
const double kHalfFloorWidth = kHalfFloorHeight * kWidth / kHeight;
constexpr double kStrength = 0.6;
constexpr double kCasterHalfSize = 0.25;
constexpr double kShadowedAlbedo = 0.8;
// An 8-bit picture of the exp2-encoded light buffer: rounding on each side, and a step for the encoding.
constexpr int kTolerance = 4;

struct Vec3
{
    double x, y, z;
};

struct Lamp
{
    const char* name;
    Vec3 position;
    Vec3 caster;
};
const Lamp kSpot = {"spot", {-5, 4, 0}, {-4, 2, 0}};
const Lamp kPoint = {"point", {5, 4, 0}, {4, 2, 0}};
// A floor point no light reaches: the ambient term alone.
constexpr double kUnlitX = -0.5;
constexpr double kUnlitZ = 5.5;

struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // bottom row first
    const uint8_t* At(int column, int row) const { return &rgb[(size_t(row) * width + column) * 3]; }
};

// The picture from the behaviour's log lines.
bool ReadLoggedPicture(const std::string& output, Picture& picture)
{
    picture.width = kWidth;
    picture.height = kHeight;
    picture.rgb.assign(size_t(kWidth) * kHeight * 3, 0);
    for (int row = 0; row < kHeight; ++row) {
        const std::string label = "Frame row " + std::to_string(row) + ": ";
        const size_t at = output.find(label);
        if (at == std::string::npos || at + label.size() + size_t(kWidth) * 6 > output.size())
            return false;
        for (int byte = 0; byte < kWidth * 3; ++byte)
            picture.rgb[size_t(row) * kWidth * 3 + byte] =
                uint8_t(std::stoi(output.substr(at + label.size() + size_t(byte) * 2, 2), nullptr, 16));
    }
    return true;
}

// The camera looks straight down with +z up the picture; the scene is symmetric in z, so the picture's row order
// does not matter.
void FloorPointOf(int column, int row, double& x, double& z)
{
    x = ((column + 0.5) / kWidth * 2.0 - 1.0) * kHalfFloorWidth;
    z = ((row + 0.5) / kHeight * 2.0 - 1.0) * kHalfFloorHeight;
}

int PixelOf(double x, double z, int& row)
{
    row = int(std::floor((z / kHalfFloorHeight + 1.0) * 0.5 * kHeight));
    return int(std::floor((x / kHalfFloorWidth + 1.0) * 0.5 * kWidth));
}

// Whether the segment from the floor point to the light meets the cube of that half size about the centre.
bool SegmentMeetsCube(Vec3 from, Vec3 to, Vec3 centre, double half)
{
    double low = 0.0, high = 1.0;
    const double start[3] = {from.x, from.y, from.z};
    const double delta[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    const double middle[3] = {centre.x, centre.y, centre.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(delta[axis]) < 1e-12) {
            if (std::fabs(start[axis] - middle[axis]) > half)
                return false;
            continue;
        }
        double t0 = (middle[axis] - half - start[axis]) / delta[axis];
        double t1 = (middle[axis] + half - start[axis]) / delta[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
        if (low > high)
            return false;
    }
    return true;
}

struct ShadowCounts
{
    int shadowed = 0; // pixels checked well inside the shadow
    int beside = 0;   // pixels checked clear of it nearby
};

int LargestDifference(const uint8_t* pixel, const double expected[3])
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(int(pixel[c]) - int(std::lround(expected[c]))));
    return largest;
}

std::string Describe(const uint8_t* pixel)
{
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

// Every floor pixel within a unit of the light's shadow centre, against its twin mirrored about the light's axis.
ShadowCounts ExpectTheShadow(const Picture& picture, const Lamp& light, bool shadowsOn)
{
    ShadowCounts counts;
    int unlitRow = 0;
    const int unlitColumn = PixelOf(kUnlitX, kUnlitZ, unlitRow);
    const uint8_t* ambient = picture.At(unlitColumn, unlitRow);
    // The caster's shadow centre on the floor: the line from the light through the cube's middle.
    const double along = light.position.y / (light.position.y - light.caster.y);
    const double centreX = light.position.x + (light.caster.x - light.position.x) * along;
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column) {
            double x = 0.0, z = 0.0;
            FloorPointOf(column, row, x, z);
            if (std::fabs(x - centreX) > 1.0 || std::fabs(z) > 1.0)
                continue;
            // Hidden from the camera by the cube.
            const Vec3 point{x, 0.0, z};
            if (SegmentMeetsCube(point, Vec3{0.0, kCameraHeight, 0.0}, light.caster, kCasterHalfSize + 0.1))
                continue;
            const bool deep = SegmentMeetsCube(point, light.position, light.caster, kCasterHalfSize - 0.08);
            const bool clear = !SegmentMeetsCube(point, light.position, light.caster, kCasterHalfSize + 0.1);
            if (!deep && !clear)
                continue; // the shadow's edge: bias and filtering
            int twinRow = 0;
            const int twinColumn = PixelOf(2.0 * light.position.x - x, z, twinRow);
            const uint8_t* pixel = picture.At(column, row);
            const uint8_t* twin = picture.At(twinColumn, twinRow);
            double expected[3];
            for (int c = 0; c < 3; ++c) {
                const double contribution = twin[c] - ambient[c];
                expected[c] = deep && shadowsOn ? ambient[c] + contribution * (1.0 - kStrength) : twin[c];
            }
            EXPECT_LE(LargestDifference(pixel, expected), kTolerance)
                << light.name << (deep ? " shadow" : " beside its shadow") << " at (" << x << ", " << z << "): pixel "
                << Describe(pixel) << ", twin " << Describe(twin) << ", ambient " << Describe(ambient);
            ++(deep ? counts.shadowed : counts.beside);
        }
    return counts;
}

class PlayerLocalShadowTest : public PlayerSceneTest
{
protected:
    // The fixture scene with the sample's lit shader and cube, on the given path, the lights' shadows of that type;
    // without the spot when asked (the lit shader's forward passes have no spot cone or spot shadows).
    void MakeGame(int path, int shadowType, bool withSpot = true)
    {
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        fs::copy_file(ORBEL_PLAYER_FRAME_SCRIPTS,
                      m_Folder / "orbel-player_Data" / "Managed" / "PlayerFrameScripts.dll");
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        ASSERT_FALSE(managers.HasParseError());
        for (rapidjson::Value& object : managers["objects"].GetArray())
            if (std::string(object["class"].GetString()) == "MonoManager")
                object["fields"]["m_AssemblyNames"].PushBack("PlayerFrameScripts.dll", managers.GetAllocator());
        SetField(managers, kPlayerSettings, "m_RenderingPath", rapidjson::Value(path));
        WriteDataFile("globalgamemanagers", managers);
        ASSERT_FALSE(HasFatalFailure());

        rapidjson::Document sample = ReadSampleDescription("level0");
        ASSERT_FALSE(sample.HasParseError());
        rapidjson::Document scene;
        scene.Parse(ReadFile(fs::path(__FILE__).parent_path() / "Fixtures" / "LocalShadows" / "level0.json").c_str());
        ASSERT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        scene.AddMember("externals", rapidjson::Value(sample["externals"], allocator), allocator);
        for (const rapidjson::Value& object : sample["objects"].GetArray())
            if (object["pathID"].GetInt64() == kLitShader || object["pathID"].GetInt64() == kCubeMesh)
                scene["objects"].PushBack(rapidjson::Value(object, allocator), allocator);
        for (int64_t light : {kSpotLight, kPointLight})
            FieldsOf(scene, light)["m_Shadows"]["m_Type"].SetInt(shadowType);
        FieldsOf(scene, kSpotObject)["m_IsActive"].SetBool(withSpot);
        WriteDataFile("level0", scene);
    }

    Picture RunAndRead()
    {
        const RunResult result = RunToItsEnd("-nolog -force-glcore");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("Frame written"), std::string::npos) << result.output;
        for (const char* report : {"ERROR", "rror compiling", "failed compiling", "runtime error:"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
        Picture picture;
        if (!ReadLoggedPicture(result.output, picture)) {
            ADD_FAILURE() << "no whole picture in the log\n" << result.output;
            picture.width = 0;
        }
        return picture;
    }
};

// The light must count for something where its shadow falls, or the comparison proves nothing; then each pixel
// in and beside its shadow against its twin.
void ExpectTheLampsShadow(const Picture& picture, const Lamp& light, bool shadowsOn)
{
    SCOPED_TRACE(light.name);
    int twinRow = 0;
    const double along = light.position.y / (light.position.y - light.caster.y);
    const double centreX = light.position.x + (light.caster.x - light.position.x) * along;
    const int twinColumn = PixelOf(2.0 * light.position.x - centreX, 0.0, twinRow);
    int unlitRow = 0;
    const int unlitColumn = PixelOf(kUnlitX, kUnlitZ, unlitRow);
    EXPECT_GE(int(picture.At(twinColumn, twinRow)[1]) - int(picture.At(unlitColumn, unlitRow)[1]),
              int(255 * kShadowedAlbedo * 0.15))
        << "the light hardly reaches its shadow's twin";
    const ShadowCounts counts = ExpectTheShadow(picture, light, shadowsOn);
    EXPECT_GE(counts.shadowed, 20);
    EXPECT_GE(counts.beside, 20);
}

// Whether the floor point under the pixel lies on the edge of the light's shadow, where bias and filtering decide.
bool OnTheShadowsEdge(const Lamp& light, int column, int row)
{
    double x = 0.0, z = 0.0;
    FloorPointOf(column, row, x, z);
    const Vec3 point{x, 0.0, z};
    return SegmentMeetsCube(point, light.position, light.caster, kCasterHalfSize + 0.1) &&
           !SegmentMeetsCube(point, light.position, light.caster, kCasterHalfSize - 0.08);
}

TEST_F(PlayerLocalShadowTest, SpotAndPointShadowsDarkenTheFloorByTheirStrengthOnBothDeferredPaths)
{
    const struct
    {
        int path;
        int shadowType; // 0 none, 1 hard, 2 soft
    } runs[] = {{3, 1}, {3, 2}, {2, 1}, {2, 2}, {3, 0}, {2, 0}};
    for (const auto& run : runs) {
        SCOPED_TRACE("path " + std::to_string(run.path) + ", shadow type " + std::to_string(run.shadowType));
        MakeGame(run.path, run.shadowType);
        ASSERT_FALSE(HasFatalFailure());
        const Picture picture = RunAndRead();
        if (picture.width != kWidth || picture.height != kHeight)
            continue;
        for (const Lamp* light : {&kSpot, &kPoint})
            ExpectTheLampsShadow(picture, *light, run.shadowType != 0);
    }
}

// The point light alone (the spot left out): the forward path draws its shadow from the same distance map, and both
// deferred paths' frames are the forward frame within the light buffer's rounding, but on the shadow's edge.
TEST_F(PlayerLocalShadowTest, APointsShadowOnBothDeferredPathsIsTheForwardPathsShadow)
{
    for (int shadowType : {1, 2}) {
        SCOPED_TRACE("shadow type " + std::to_string(shadowType));
        MakeGame(1, shadowType, false);
        ASSERT_FALSE(HasFatalFailure());
        const Picture forward = RunAndRead();
        if (forward.width != kWidth || forward.height != kHeight)
            continue;
        ExpectTheLampsShadow(forward, kPoint, true);
        for (int path : {3, 2}) {
            SCOPED_TRACE("path " + std::to_string(path));
            MakeGame(path, shadowType, false);
            ASSERT_FALSE(HasFatalFailure());
            const Picture deferred = RunAndRead();
            if (deferred.width != kWidth || deferred.height != kHeight)
                continue;
            int over = 0, compared = 0;
            std::string first;
            for (int row = 0; row < kHeight; ++row)
                for (int column = 0; column < kWidth; ++column) {
                    if (OnTheShadowsEdge(kPoint, column, row))
                        continue;
                    ++compared;
                    const uint8_t* a = deferred.At(column, row);
                    const uint8_t* b = forward.At(column, row);
                    int largest = 0;
                    for (int c = 0; c < 3; ++c)
                        largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
                    if (largest > kTolerance && over++ == 0)
                        first = "(" + std::to_string(column) + ", " + std::to_string(row) + "): deferred " +
                                Describe(a) + ", forward " + Describe(b);
                }
            EXPECT_EQ(over, 0) << "first at " << first;
            EXPECT_GT(compared, kWidth * kHeight * 9 / 10);
        }
    }
}
} // namespace local_shadows
