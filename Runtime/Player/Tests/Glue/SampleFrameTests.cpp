// A frame of the sample without a window on screen: the engine on the sample's data with the OpenGL core device
// (SDL's offscreen driver), the main window hidden, a fixed number of player loop passes on a test clock; the last
// frame is read back before it is presented, written as a PNG and compared with the reference beside this file.
// The loop then runs on until the walker has arrived at the gate, and a frame after that shows it there.
// The frame's and the reference's key pixels (background, the lit top and front of the block the keeper tints, the
// lawn, the lawn in a block's shadow, the top of the crate resting on the lawn (both also lit by the keeper's lantern),
// the gate's banner stretched by its bones and the lawn beside it, the hill behind the courtyard, the fountain's spray
// and pebble over the lawn, the top of the marker a command buffer draws, the crate's trail midway up its fall, the
// front of the tent and of its mirrored copy, the projector's stamp on the lawn and the lawn beside it, the centre of
// the swatch drawn in immediate mode and the pixel left of it, the plaque's four quadrants, the logo's centre and the
// sky beside it, the mirror ball showing its probe's background and the lawn) are checked against colours worked out
// from the scene's own numbers, so a wrong reference cannot pass.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"
#include "Runtime/Renderers/Lines/StripGeometry.h"
#include "Runtime/Renderers/Lines/TrailRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/UI/Canvas.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {
using Rgb = std::array<float, 3>;
struct Vec3
{
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Normalized(Vec3 a)
{
    return a * (1.0 / std::sqrt(Dot(a, a)));
}
Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
struct Quaternion
{
    double x, y, z, w;
};
// v + 2w (u x v) + 2 u x (u x v), u the quaternion's vector part.
Vec3 Rotate(const Quaternion& q, Vec3 v)
{
    const Vec3 u = {q.x, q.y, q.z};
    const Vec3 t = Cross(u, v) * 2.0;
    return v + t * q.w + Cross(u, t);
}

// The scene as Samples/Courtyard/level0.json describes it.
constexpr Rgb kBackground = {0.2f, 0.3f, 0.5f};
constexpr Rgb kStone = {0.8f, 0.8f, 0.75f};
// The keeper's property block gives Block 3 this colour in place of its stone material's.
constexpr Rgb kBlock3Tint = {0.2f, 0.6f, 0.9f};
constexpr Rgb kGrass = {0.3f, 0.6f, 0.3f};
// The "Hill" terrain draws its template material "Hill Grass" unlit over x -16..16, z 12..44, its top at (0, 4, 28);
// its far right corner is flat and clear of the title.
constexpr Rgb kHillGrass = {0.35f, 0.55f, 0.2f};
constexpr Vec3 kOnTheHillsFlank = {14, 0, 40};
constexpr Rgb kSunColour = {1.0f, 0.95f, 0.85f};
constexpr Rgb kLampColour = {1.0f, 0.6f, 0.2f};
// No render settings in the scene: the default ambient sky colour, halved for the light model's ambient term.
constexpr Rgb kAmbient = {0.212f * 0.5f, 0.227f * 0.5f, 0.259f * 0.5f};
constexpr Vec3 kLampPosition = {2, 2, -2};
constexpr double kLampRange = 10;
constexpr Vec3 kCameraPosition = {0, 4, -10};
constexpr double kCameraRotationX = 0.1890954429898913; // quaternion x about the X axis (w the cosine)
// 50 degrees down, turned 60 degrees about Y, so that the blocks' shadows fall to their right where the camera
// sees them.
constexpr Quaternion kSunRotation = {0.36599815077066, 0.45315389351832497, -0.21130913087034972, 0.7848855672213958};
constexpr double kSunShadowStrength = 0.8;
constexpr double kFieldOfView = 60.0;
// The unit blocks' centres.
constexpr Vec3 kBlocks[] = {{-2, 0.5, 0}, {1.5, 0.5, 1.5}, {0, 0.5, -3}};
// The fountain's spray rises from (-1, 1, -2) at 3 units a second, 40 particles of size 0.15 a second, so the
// column just above the emitter is unbroken; every particle adds the spray material's tint (its vertex colour is
// white).
constexpr Vec3 kAboveTheSpray = {-1, 1.2, -2};
constexpr Rgb kSprayTint = {0.06f, 0.03f, 0.09f};
// The fountain's pebble: one cube particle of size 0.2 resting at (-1.6, 0.3, -2) in the spray's additive
// material, drawn from both sides, so the ray through its centre crosses two faces.
constexpr Vec3 kPebble = {-1.6, 0.3, -2};
// The gate's banner, a stone strip facing the camera at z -0.6 over x -4.5..-3.5: its bottom row rests on the gate
// (y 0), its top row rides the bar and its middle row takes half of each. By the frame the bar is up at 2, so the
// strip spans y 0..2; a point between its middle (y 1) and top rows is on it, one left of its edge is not.
constexpr Vec3 kOnTheBanner = {-4.0, 1.5, -0.6};
constexpr Vec3 kBesideTheBanner = {-4.8, 1.5, -0.6};

// The sample's marker: a 0.3 cube centred at (2.5, 0.15, -6), drawn by the main camera's command buffer.
constexpr Vec3 kMarkerTop = {2.5, 0.3, -6};
// The colour the marker's script gives its own copy of the stone.
constexpr Rgb kMarkerPaint = {0.9f, 0.1f, 0.1f};

// A rotation about X by the angle of the quaternion (x, 0, 0, w) turns +Z forward to (0, -sin, cos).
Vec3 ForwardOf(double quaternionX)
{
    const double angle = 2.0 * std::asin(quaternionX);
    return {0, -std::sin(angle), std::cos(angle)};
}
Vec3 UpOf(double quaternionX)
{
    const double angle = 2.0 * std::asin(quaternionX);
    return {0, std::cos(angle), std::sin(angle)};
}

struct View
{
    int width, height;
    Vec3 forward = ForwardOf(kCameraRotationX);
    Vec3 up = UpOf(kCameraRotationX);
    Vec3 right = {1, 0, 0};
    double tanHalf = std::tan(kFieldOfView * 0.5 * 3.14159265358979323846 / 180.0);

    // Column and row (row 0 at the bottom, as the image keeps them) of a world point.
    void Project(Vec3 point, int& column, int& row) const
    {
        const Vec3 d = point - kCameraPosition;
        const double depth = Dot(d, forward);
        const double aspect = double(width) / height;
        const double ndcX = Dot(d, right) / (depth * tanHalf * aspect);
        const double ndcY = Dot(d, up) / (depth * tanHalf);
        column = int((ndcX + 1.0) * 0.5 * width);
        row = int((ndcY + 1.0) * 0.5 * height);
    }
    // The point's place on screen, -1 to 1 across and up.
    void ProjectToDevice(Vec3 point, double& x, double& y) const
    {
        const Vec3 d = point - kCameraPosition;
        const double depth = Dot(d, forward);
        x = Dot(d, right) / (depth * tanHalf * double(width) / height);
        y = Dot(d, up) / (depth * tanHalf);
    }
    // Where the ray through a pixel's centre meets the plane of the normal through the point.
    Vec3 Unproject(int column, int row, Vec3 normal, Vec3 onPlane) const
    {
        const double aspect = double(width) / height;
        const double ndcX = (column + 0.5) / width * 2.0 - 1.0;
        const double ndcY = (row + 0.5) / height * 2.0 - 1.0;
        const Vec3 ray = forward + right * (ndcX * tanHalf * aspect) + up * (ndcY * tanHalf);
        const double t = Dot(onPlane - kCameraPosition, normal) / Dot(ray, normal);
        return kCameraPosition + ray * t;
    }
};

// The keeper's lantern: the point light its script makes 2 above the lamp post at (2, 0, 1), colour (0.06, 0.04,
// 0.02) at the brightest intensity, 8, with a range of 3. Light culling gives it to the objects whose bounds come
// within its range; the lit material adds it with the point lights' fall-off, as it adds the lamp.
constexpr Vec3 kLanternPosition = {2, 2, 1};
constexpr Rgb kLanternColour = {0.06f * 8, 0.04f * 8, 0.02f * 8};
constexpr double kLanternRange = 3;
struct Box
{
    Vec3 centre, half;
};
// The lawn's plane mesh reaches 10 out from the origin; the crate rests on it at (0, 0.5, 0).
constexpr Box kLawnBounds = {{0, 0, 0}, {10, 0, 10}};
constexpr Box kCrateBounds = {{0, 0.5, 0}, {0.5, 0.5, 0.5}};
constexpr Box kBlock3Bounds = {{0, 0.5, -3}, {0.5, 0.5, 0.5}};
// Taken as a thin box.
constexpr Box kBannerBounds = {{-4, 1, -0.6}, {0.5, 1, 0.01}};

// Whether the point's pixel lies in the lantern's rectangle on screen, the bounds of its range's box (all in front
// of the camera): its additive pass draws only there.
bool InTheLanternsRect(const View& view, Vec3 point)
{
    double left = 1, right = -1, bottom = 1, top = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 offset = {corner & 1 ? kLanternRange : -kLanternRange, corner & 2 ? kLanternRange : -kLanternRange,
                             corner & 4 ? kLanternRange : -kLanternRange};
        double x = 0, y = 0;
        view.ProjectToDevice(kLanternPosition + offset, x, y);
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    double x = 0, y = 0;
    view.ProjectToDevice(point, x, y);
    return left <= x && x <= right && bottom <= y && y <= top;
}

// Whether the box comes within the lantern's range (the distance from the light to the box's nearest point).
bool WithinTheLanternsRange(const Box& box)
{
    const double light[3] = {kLanternPosition.x, kLanternPosition.y, kLanternPosition.z};
    const double centre[3] = {box.centre.x, box.centre.y, box.centre.z}, half[3] = {box.half.x, box.half.y, box.half.z};
    double squared = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double outside = std::max(0.0, std::fabs(light[axis] - centre[axis]) - half[axis]);
        squared += outside * outside;
    }
    return squared <= kLanternRange * kLanternRange;
}

Vec3 ToSun()
{
    return Normalized(Rotate(kSunRotation, {0, 0, 1}) * -1.0);
}

// A point light's fall-off at the point: the attenuation ramp at the squared distance over the squared range.
double PointFalloff(Vec3 light, double range, Vec3 point)
{
    const Vec3 d = point - light;
    return CalculateLightFalloff(static_cast<float>(Dot(d, d) / (range * range)));
}

// The sample's lit material: colour x (sun x cosine x shadow + ambient) in the base pass, plus colour x (lamp x
// cosine x fall-off) in an additive pass, and colour x (lantern x cosine x fall-off) in another where the lantern
// reaches the object, within the lantern's rectangle. In the sun's shadow it keeps (1 - strength) of its light.
Rgb LitColour(const View& view, const Rgb& albedo, Vec3 point, Vec3 normal, const Box& object, bool inSunShadow = false)
{
    const double shadow = inSunShadow ? 1.0 - kSunShadowStrength : 1.0;
    const double sun = std::max(0.0, Dot(normal, ToSun())) * shadow;
    const double lamp =
        std::max(0.0, Dot(normal, Normalized(kLampPosition - point))) * PointFalloff(kLampPosition, kLampRange, point);
    const double lantern = WithinTheLanternsRange(object) && InTheLanternsRect(view, point)
                               ? std::max(0.0, Dot(normal, Normalized(kLanternPosition - point))) *
                                     PointFalloff(kLanternPosition, kLanternRange, point)
                               : 0.0;
    Rgb colour;
    for (int c = 0; c < 3; ++c)
        colour[c] = std::min(1.0f, albedo[c] * float(kSunColour[c] * sun + kAmbient[c] + kLampColour[c] * lamp +
                                                     kLanternColour[c] * lantern));
    return colour;
}

// How the main camera renders: forward, deferred (the second data folder's player settings) or with the light
// pre-pass.
enum class Path
{
    kForward,
    kDeferred,
    kPrePass,
};

// A draw after the forward run with the stone's base pass alone sees the light values the run's last additive pass
// left (the lamp's, on the tent drawn last), with the base pass's ambient and no sun.
Rgb LeftOverLitColour(const Rgb& albedo, Vec3 point, Vec3 normal)
{
    const double lamp = std::max(0.0, Dot(normal, Normalized(kLampPosition - point)));
    Rgb colour;
    for (int c = 0; c < 3; ++c)
        colour[c] = std::min(1.0f, albedo[c] * float(kAmbient[c] + kLampColour[c] * lamp));
    return colour;
}

// Whether the ray from the origin meets the axis-aligned box before it has gone the given length (slab test).
bool RayMeetsBox(Vec3 from, Vec3 ray, double length, Vec3 boxCentre, Vec3 halfSize)
{
    const double origin[3] = {from.x, from.y, from.z}, direction[3] = {ray.x, ray.y, ray.z},
                 centre[3] = {boxCentre.x, boxCentre.y, boxCentre.z}, half[3] = {halfSize.x, halfSize.y, halfSize.z};
    // Points on the box's own faces do not shade themselves.
    double enter = 1e-6, leave = length;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = centre[axis] - half[axis], high = centre[axis] + half[axis];
        if (std::fabs(direction[axis]) < 1e-12) {
            if (origin[axis] < low || origin[axis] > high)
                return false;
            continue;
        }
        const double a = (low - origin[axis]) / direction[axis], b = (high - origin[axis]) / direction[axis];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter < leave;
}

// Whether the ray from the point towards the sun passes through the cube.
bool ShadowedBy(Vec3 point, Vec3 boxCentre, double halfSize)
{
    return RayMeetsBox(point, ToSun(), 1e9, boxCentre, {halfSize, halfSize, halfSize});
}

struct KeyPixel
{
    const char* name;
    int column, row;
    Rgb expected;
};

// The tent at (6, 0, 6): a pyramid of four sides round its apex (0, 1, 0) over the corners (-1, 0, -1), (1, 0, -1),
// (1, 0, 1), (-1, 0, 1), its normals recalculated by its script: a corner's is the sum of its two sides' normals, the
// apex's points up. The script combines it with a copy mirrored about x and moved 2.5 along x. The front side
// (corner 0, apex, corner 1) of each half faces the camera and the sun; its key pixel is near its middle, its
// normal interpolated there from its corners'.
constexpr Vec3 kTentPosition = {6, 0, 6};
constexpr double kTentMirrorOffset = 2.5;
struct TentHalf
{
    const char* name;
    double mirror; // -1 for the mirrored copy
    double offset;
};
constexpr TentHalf kTentHalves[] = {{"tent front", 1, 0}, {"mirrored tent front", -1, kTentMirrorOffset}};

Vec3 TentPoint(const TentHalf& half, Vec3 local)
{
    return kTentPosition + Vec3{half.offset + half.mirror * local.x, local.y, local.z};
}

// The box a tent half fills, as a shadow caster.
Vec3 TentHalfCentre(const TentHalf& half)
{
    return TentPoint(half, {0, 0.5, 0});
}

// The smooth normal at a point of the front side: barycentric weights of corner 0, the apex and corner 1.
Vec3 TentFrontNormal(const TentHalf& half, Vec3 point)
{
    const Vec3 a = TentPoint(half, {-1, 0, -1}), b = TentPoint(half, {0, 1, 0}), c = TentPoint(half, {1, 0, -1});
    const Vec3 normalA = Normalized({half.mirror * -1, 2, -1}), normalB = {0, 1, 0},
               normalC = Normalized({half.mirror * 1, 2, -1});
    const Vec3 e0 = b - a, e1 = c - a, p = point - a;
    const double d00 = Dot(e0, e0), d01 = Dot(e0, e1), d11 = Dot(e1, e1), d20 = Dot(p, e0), d21 = Dot(p, e1);
    const double denominator = d00 * d11 - d01 * d01;
    const double wb = (d11 * d20 - d01 * d21) / denominator, wc = (d00 * d21 - d01 * d20) / denominator;
    return Normalized(normalA * (1 - wb - wc) + normalB * wb + normalC * wc);
}

void AddTentKeyPixels(const View& view, std::vector<KeyPixel>& pixels)
{
    const Vec3 frontNormal = Normalized({0, 1, -1});
    for (const TentHalf& half : kTentHalves) {
        KeyPixel pixel{half.name, 0, 0, {}};
        const Vec3 middle = TentPoint(half, {0, 1.0 / 3, -2.0 / 3});
        view.Project(middle, pixel.column, pixel.row);
        const Vec3 seen = view.Unproject(pixel.column, pixel.row, frontNormal, middle);
        // Neither half nor a block stands between the point and the sun.
        for (const TentHalf& other : kTentHalves) {
            if (&other == &half)
                continue;
            EXPECT_FALSE(RayMeetsBox(seen, ToSun(), 1e9, TentHalfCentre(other), {1, 0.5, 1})) << half.name;
        }
        for (const Vec3& block : kBlocks)
            EXPECT_FALSE(ShadowedBy(seen, block, 0.5)) << half.name;
        pixel.expected = LitColour(view, kStone, seen, TentFrontNormal(half, seen), Box{TentHalfCentre(half), {1, 0.5, 1}});
        pixels.push_back(pixel);
    }
}

std::vector<KeyPixel> KeyPixels(const View& view, Path path)
{
    struct Face
    {
        const char* name;
        Vec3 point, normal;
        Rgb albedo;
        Box object;
        bool inSunShadow;
        bool leftOver = false;
    };
    // Block 3 stands on the lawn at (0, 0.5, -3), a unit cube; the lawn is the plane y = 0.
    const Face faces[] = {
        {"block top", {0, 1, -3}, {0, 1, 0}, kBlock3Tint, kBlock3Bounds, false},
        // Faces the camera and the sun, turned away from the lamp.
        {"block front", {0, 0.5, -3.5}, {0, 0, -1}, kBlock3Tint, kBlock3Bounds, false},
        {"lawn", {-4, 0, -5}, {0, 1, 0}, kGrass, kLawnBounds, false},
        // Right of block 3, where it hides the sun; the lamp and the lantern still light it.
        {"lawn in shadow", {0.85, 0, -2.8}, {0, 1, 0}, kGrass, kLawnBounds, true},
        // The crate, a stone cube, rests on the lawn at (0, 0.5, 0) after its fall.
        {"crate top", {0, 1, 0}, {0, 1, 0}, kStone, kCrateBounds, false},
        {"banner", kOnTheBanner, {0, 0, -1}, kStone, kBannerBounds, false},
        // The marker, a 0.3 red cube on bare lawn that the camera's command buffer draws after the opaque
        // geometry with the stone's base pass alone, in the light values the forward run left.
        {"marker top", kMarkerTop, {0, 1, 0}, kMarkerPaint, {}, false, true},
    };
    std::vector<KeyPixel> pixels;
    for (const Face& face : faces) {
        // After the deferred path the forward run draws only unlit objects: the light values such a draw sees are
        // whatever camera drew lit objects forward last left.
        if (face.leftOver && path != Path::kForward)
            continue;
        KeyPixel pixel{face.name, 0, 0, {}};
        view.Project(face.point, pixel.column, pixel.row);
        const Vec3 seen = view.Unproject(pixel.column, pixel.row, face.normal, face.point);
        // The scene's own geometry says which points the block shades.
        EXPECT_EQ(ShadowedBy(seen, {0, 0.5, -3}, 0.5), face.inSunShadow) << face.name;
        // Every path's lights sample the sun's map as the lit shader's base pass does.
        pixel.expected = face.leftOver ? LeftOverLitColour(face.albedo, seen, face.normal)
                                       : LitColour(view, face.albedo, seen, face.normal, face.object, face.inSunShadow);
        pixels.push_back(pixel);
    }
    // The top row looks above the horizon, past the lawn's edge.
    pixels.push_back({"background", view.width / 2, view.height - 2, kBackground});
    KeyPixel hill{"hill", 0, 0, kHillGrass};
    view.Project(kOnTheHillsFlank, hill.column, hill.row);
    pixels.push_back(hill);
    AddTentKeyPixels(view, pixels);
    return pixels;
}

// RGB rows, row 0 at the bottom.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int column, int row) const { return &rgb[(size_t(row) * width + column) * 3]; }
};

bool ReadPng(const std::filesystem::path& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> topDown(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, topDown.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(topDown.size());
    const size_t rowBytes = size_t(picture.width) * 3;
    for (int row = 0; row < picture.height; ++row)
        std::copy_n(&topDown[size_t(picture.height - 1 - row) * rowBytes], rowBytes, &picture.rgb[row * rowBytes]);
    return true;
}

Picture FromImage(const ImageBuffer& image)
{
    Picture picture;
    picture.width = image.GetWidth();
    picture.height = image.GetHeight();
    for (int row = 0; row < picture.height; ++row)
        picture.rgb.insert(picture.rgb.end(), image.GetRowPtr(row), image.GetRowPtr(row) + picture.width * 3);
    return picture;
}

// Rounding, the rasteriser's interpolation and the 8-bit target stay within this per channel.
constexpr int kKeyTolerance = 3;
// Between two runs of the same frame on the same kind of driver.
constexpr int kFrameTolerance = 2;

std::string Describe(const uint8_t* pixel)
{
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

void ExpectKeyPixels(const Picture& picture, const char* what, Path path)
{
    const View view{picture.width, picture.height};
    for (const KeyPixel& key : KeyPixels(view, path)) {
        ASSERT_TRUE(key.column >= 0 && key.column < picture.width && key.row >= 0 && key.row < picture.height)
            << key.name;
        const uint8_t* pixel = picture.At(key.column, key.row);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], std::lround(key.expected[c] * 255.0f), kKeyTolerance)
                << what << ": " << key.name << " at (" << key.column << ", " << key.row << ") is " << Describe(pixel);
    }
}

// The largest difference of a channel of the pixel from the colour, in 8-bit steps.
int LargestDifference(const uint8_t* pixel, const Rgb& colour)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, int(std::labs(pixel[c] - std::lround(colour[c] * 255.0f))));
    return largest;
}

// The marker's swatch: a 40 x 40 pixel square 10 pixels in from the lower right corner, drawn in immediate mode
// with its unlit colour; the pixel just left of it is the scene.
constexpr Rgb kSwatchColour = {0.9f, 0.9f, 0.2f};
void ExpectTheSwatch(const Picture& picture, const char* what)
{
    const int centreColumn = picture.width - 10 - 20, centreRow = 10 + 20;
    const int leftColumn = picture.width - 10 - 40 - 1;
    ASSERT_TRUE(leftColumn >= 0 && centreRow < picture.height) << what;
    const uint8_t* centre = picture.At(centreColumn, centreRow);
    EXPECT_LE(LargestDifference(centre, kSwatchColour), kKeyTolerance)
        << what << ": swatch centre at (" << centreColumn << ", " << centreRow << ") is " << Describe(centre);
    const uint8_t* beside = picture.At(leftColumn, centreRow);
    EXPECT_GT(LargestDifference(beside, kSwatchColour), 4 * kKeyTolerance)
        << what << ": left of the swatch at (" << leftColumn << ", " << centreRow << ") is " << Describe(beside);
}

// Left of the banner's edge the pixel shows what lies behind, not the banner's lit stone.
void ExpectBesideTheBanner(const Picture& picture, const char* what)
{
    const View view{picture.width, picture.height};
    int column = 0, row = 0;
    view.Project(kBesideTheBanner, column, row);
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height);
    const Rgb banner = LitColour(view, kStone, kOnTheBanner, {0, 0, -1}, kBannerBounds);
    const uint8_t* pixel = picture.At(column, row);
    EXPECT_GT(LargestDifference(pixel, banner), 4 * kKeyTolerance)
        << what << ": beside the banner at (" << column << ", " << row << ") is " << Describe(pixel);
}

// An additive particle over the lawn: the pixel of the point is the lawn behind it plus the tint once for each
// layer drawn there, the same whole number of times in every channel.
void ExpectTintsOverTheLawn(const Picture& picture, const char* what, const char* name, Vec3 point, long fewest,
                            long most)
{
    const View view{picture.width, picture.height};
    int column = 0, row = 0;
    view.Project(point, column, row);
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height) << name;
    const Vec3 lawn = view.Unproject(column, row, {0, 1, 0}, {0, 0, 0});
    for (const Vec3& block : kBlocks)
        ASSERT_FALSE(ShadowedBy(lawn, block, 0.5)) << "the lawn behind the " << name << " is in a block's shadow";
    const Rgb behind = LitColour(view, kGrass, lawn, {0, 1, 0}, kLawnBounds);
    const uint8_t* pixel = picture.At(column, row);
    // The blue channel has the largest tint, so it tells the count best.
    const long count = std::lround((pixel[2] / 255.0 - behind[2]) / kSprayTint[2]);
    EXPECT_GE(count, fewest) << what << ": the " << name << "'s pixel is " << Describe(pixel);
    EXPECT_LE(count, most) << what << ": the " << name << "'s pixel is " << Describe(pixel);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], std::lround(std::min(1.0f, behind[c] + count * kSprayTint[c]) * 255.0f),
                    kKeyTolerance + count / 2)
            << what << ": the " << name << " at (" << column << ", " << row << ") is " << Describe(pixel) << ", "
            << count << " layers over the lawn";
}

// The "Stamp" projector: orthographic, size 0.5 and aspect 1, 3 above (-3, 0, -6) facing down, its shader adding
// the tint inside its box. The lawn at the footprint's centre is the lit lawn plus the tint; 0.1 beyond the edge
// of the box on the side nearer the camera it is plain lit lawn.
constexpr Vec3 kStampPosition = {-3, 3, -6};
constexpr double kStampHalfSize = 0.5;
constexpr Rgb kStampTint = {0.3f, 0.1f, 0.4f};

void ExpectTheStamp(const Picture& picture, const char* what)
{
    const View view{picture.width, picture.height};
    const Vec3 centre = {kStampPosition.x, 0, kStampPosition.z};
    const Vec3 outside = {kStampPosition.x, 0, kStampPosition.z - kStampHalfSize - 0.1};
    for (const auto& [name, point, tinted] :
         {std::tuple{"the footprint's centre", centre, true}, std::tuple{"beside the footprint", outside, false}}) {
        int column = 0, row = 0;
        view.Project(point, column, row);
        ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height) << name;
        const Vec3 lawn = view.Unproject(column, row, {0, 1, 0}, {0, 0, 0});
        for (const Vec3& block : kBlocks)
            ASSERT_FALSE(ShadowedBy(lawn, block, 0.5)) << name << " is in a block's shadow";
        Rgb expected = LitColour(view, kGrass, lawn, {0, 1, 0}, kLawnBounds);
        if (tinted)
            for (int c = 0; c < 3; ++c)
                expected[c] = std::min(1.0f, expected[c] + kStampTint[c]);
        const uint8_t* pixel = picture.At(column, row);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], std::lround(expected[c] * 255.0f), kKeyTolerance)
                << what << ": " << name << " at (" << column << ", " << row << ") is " << Describe(pixel);
    }
}

// The logo: a GUI texture of (0.2, 0.5, 0.9) drawn 64 pixels square around (0.9, 0.9) of the screen (y up, as the
// picture's rows), the default grey showing its texel as it is. On the reference's 320-pixel width its
// right edge is the screen's, so the scene is checked just outside its left and bottom edges.
constexpr Rgb kLogoColour = {0.2f, 0.5f, 0.9f};
constexpr int kLogoHalfSize = 32;

void ExpectTheLogo(const Picture& picture, const char* what)
{
    const int centreX = int(std::floor(0.9 * picture.width + 0.5));
    const int centreY = int(std::floor(0.9 * picture.height + 0.5));
    const uint8_t* centre = picture.At(centreX, centreY);
    EXPECT_LE(LargestDifference(centre, kLogoColour), kKeyTolerance)
        << what << ": the logo's centre is " << Describe(centre);
    const int right = centreX + kLogoHalfSize;
    ASSERT_LE(right, picture.width);
    struct Outside
    {
        const char* name;
        int x, y;
    };
    std::vector<Outside> outside = {{"left of its left edge", centreX - kLogoHalfSize - 1, centreY},
                                    {"below its bottom edge", centreX, centreY - kLogoHalfSize - 1}};
    if (right < picture.width)
        outside.push_back({"right of its right edge", right, centreY});
    // The sky behind the logo's corner of the view.
    for (const Outside& point : outside) {
        const uint8_t* pixel = picture.At(point.x, point.y);
        EXPECT_LE(LargestDifference(pixel, kBackground), kKeyTolerance)
            << what << ": " << point.name << " is " << Describe(pixel);
    }
}

// The crate's trail: the crate falls from (0, 3, 0) to rest at (0, 0.5, 0), recording its path; the ribbon's colour
// goes along the five gradient keys by point index (head first), each point's key colour from the fixed-point
// lookup, times the trail material's tint, added to what lies behind (the lawn beyond the crate).
constexpr double kCrateStartHeight = 3.0;
constexpr double kCrateRestHeight = 0.5;
constexpr Rgb kTrailTint = {0.5f, 0.5f, 0.5f};

// The polyline the trail drew: the crate's position, then its points newest first.
std::vector<Vec3> TrailPolyline(const TrailRenderer& trail)
{
    std::vector<Vec3> points;
    const Vector3f head = trail.GetGameObjectPtr()->QueryTransform()->GetPosition();
    points.push_back({head.x, head.y, head.z});
    for (uint32_t i = 0; i < trail.GetPointCount(); ++i) {
        const Vector3f& point = trail.GetPoint(i).position;
        points.push_back({point.x, point.y, point.z});
    }
    return points;
}

// The pixel midway up the fall is the lit lawn behind it plus the trail's colour there: the vertex colours of the
// two polyline points around that height, blended by where it lies between them.
void ExpectTheTrailMidwayUpTheFall(const Picture& picture, const char* what, const TrailRenderer& trail)
{
    const std::vector<Vec3> polyline = TrailPolyline(trail);
    ASSERT_GE(polyline.size(), 3u);
    const View view{picture.width, picture.height};
    int column = 0, row = 0;
    view.Project({0, (kCrateStartHeight + kCrateRestHeight) * 0.5, 0}, column, row);
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height);
    const Vec3 onTrail = view.Unproject(column, row, {0, 0, 1}, {0, 0, 0});
    const Vec3 lawn = view.Unproject(column, row, {0, 1, 0}, {0, 0, 0});
    for (const Vec3& block : kBlocks)
        ASSERT_FALSE(ShadowedBy(lawn, block, 0.5)) << "the lawn behind the trail is in a block's shadow";
    const Rgb behind = LitColour(view, kGrass, lawn, {0, 1, 0}, kLawnBounds);

    uint32_t keys[5];
    for (int i = 0; i < 5; ++i)
        keys[i] = trail.GetColors().colors[i].ToWord();
    const size_t last = polyline.size() - 1;
    size_t segment = 0;
    while (segment + 1 < last && polyline[segment + 1].y < onTrail.y)
        ++segment;
    const Vec3 low = polyline[segment], high = polyline[segment + 1];
    ASSERT_TRUE(low.y <= onTrail.y && onTrail.y <= high.y) << what << ": no trail segment at height " << onTrail.y;
    const double along = (onTrail.y - low.y) / (high.y - low.y);
    const uint32_t lowColour = StripGradientColor(keys, float(segment) / float(last));
    const uint32_t highColour = StripGradientColor(keys, float(segment + 1) / float(last));
    const uint8_t* pixel = picture.At(column, row);
    for (int c = 0; c < 3; ++c) {
        const double vertex =
            (((lowColour >> (8 * c)) & 255u) * (1.0 - along) + ((highColour >> (8 * c)) & 255u) * along) / 255.0;
        const double expected = std::min(1.0, behind[c] + vertex * kTrailTint[c]);
        EXPECT_NEAR(pixel[c], std::lround(expected * 255.0), kKeyTolerance)
            << what << ": the trail at (" << column << ", " << row << ") is " << Describe(pixel) << ", segment "
            << segment << " of " << last;
    }
    // The trail adds light: the pixel is brighter than the lawn alone.
    EXPECT_GT(pixel[0], std::lround(behind[0] * 255.0) + 4 * kKeyTolerance) << what;
}

// The title "COURTYARD" on the overlay canvas "HUD", in the label's colour (the glyphs' vertices are white).
constexpr Rgb kLabelColour = {1.0f, 0.9f, 0.6f};
constexpr char kLabelText[] = "COURTYARD";

// A glyph quad of the label in frame pixels (row 0 at the bottom).
struct PixelQuad
{
    double left, right, bottom, top;
    double CentreX() const { return (left + right) * 0.5; }
    double CentreY() const { return (bottom + top) * 0.5; }
};

template <typename ObjectType> ObjectType* FindNamed(const char* name)
{
    ObjectPtrArray objects(kMemTempAlloc);
    FindObjectsOfClass(ObjectType::kClassID, objects, false);
    for (Object* object : objects)
        if (std::string(object->GetName()) == name)
            return static_cast<ObjectType*>(object);
    return nullptr;
}

// The quads of the mesh the label's script built from the laid-out glyphs, placed by the label's rectangle on the
// overlay canvas (whose world space is the frame's pixels).
std::vector<PixelQuad> LabelQuads()
{
    std::vector<PixelQuad> quads;
    Canvas* hud = FindNamed<Canvas>("HUD");
    if (!hud)
        return quads;
    hud->CompleteBatchJobs();
    if (hud->GetRenderData().elements.empty() || !hud->GetRenderData().elements[0].meshData)
        return quads;
    const CanvasRenderElement& label = hud->GetRenderData().elements[0];
    Matrix4x4f toPixels;
    const Matrix4x4f root = hud->GetRootLocalToWorld();
    MultiplyMatrices4x4(&root, &label.localToCanvas, &toPixels);
    const VertexData& vertices = label.meshData->vertexData;
    uint32_t stride = 0;
    const uint8_t* positions = vertices.GetChannelData(kShaderChannelVertex, 0, stride);
    if (!positions)
        return quads;
    for (uint32_t first = 0; first + 4 <= vertices.GetVertexCount(); first += 4) {
        PixelQuad quad{1e9, -1e9, 1e9, -1e9};
        for (uint32_t corner = 0; corner < 4; ++corner) {
            Vector3f local;
            std::memcpy(&local, positions + size_t(first + corner) * stride, sizeof(local));
            const Vector3f pixel = toPixels.MultiplyPoint3(local);
            quad = {std::min(quad.left, double(pixel.x)), std::max(quad.right, double(pixel.x)),
                    std::min(quad.bottom, double(pixel.y)), std::max(quad.top, double(pixel.y))};
        }
        quads.push_back(quad);
    }
    return quads;
}

// In the middle of the stem of the title's "T" the glyph is solid: the label's colour. Between "U" and "R" no quad
// is drawn: the clear colour behind the canvas.
void ExpectTheTitle(const Picture& picture, const std::vector<PixelQuad>& quads, const char* what)
{
    ASSERT_GE(quads.size(), std::strlen(kLabelText));
    const PixelQuad& t = quads[4];
    const PixelQuad& u = quads[2];
    const PixelQuad& r = quads[3];
    ASSERT_LT(u.right + 1, r.left) << "no whole pixel between U and R";
    const struct
    {
        const char* name;
        double x, y;
        Rgb expected;
    } keys[] = {{"stem of the title's T", t.CentreX(), t.CentreY(), kLabelColour},
                {"gap between the title's U and R", (u.right + r.left) * 0.5, r.CentreY(), kBackground}};
    for (const auto& key : keys) {
        const int column = int(std::floor(key.x));
        const int row = int(std::floor(key.y));
        ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height) << key.name;
        const uint8_t* pixel = picture.At(column, row);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], std::lround(key.expected[c] * 255.0f), kKeyTolerance)
                << what << ": " << key.name << " at (" << column << ", " << row << ") is " << Describe(pixel);
    }
}

// The painted sign, a sprite in the default sprite material (texture times white vertex colour, blended by its
// alpha), faces the camera: at its centre the board is opaque, so the pixel is the picture's centre texel as the
// gamma-space frame stores it.
Rgb SignCentreColour()
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgb colour = {-1, -1, -1};
    if (!png_image_begin_read_from_file(&image, ORBEL_SAMPLE_SIGN_TEXTURE))
        return colour;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        const uint8_t* centre = &rgba[(size_t(image.height / 2) * image.width + image.width / 2) * 4];
        EXPECT_EQ(centre[3], 255) << "the sign's centre is not opaque";
        colour = {centre[0] / 255.0f, centre[1] / 255.0f, centre[2] / 255.0f};
    }
    png_image_free(&image);
    return colour;
}

void ExpectTheSign(const Picture& picture, const Vec3& signCentre, const char* what)
{
    const View view{picture.width, picture.height};
    int column = 0, row = 0;
    view.Project(signCentre, column, row);
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height);
    const Rgb expected = SignCentreColour();
    const uint8_t* pixel = picture.At(column, row);
    EXPECT_LE(LargestDifference(pixel, expected), kKeyTolerance)
        << what << ": the sign's centre at (" << column << ", " << row << ") is " << Describe(pixel);
}

// The mirror ball (radius 0.5 at (2.5, 0.5, -5)) shows its probe's capture along the view ray reflected off it. The
// ray through its centre pixel comes back up towards the camera and, cast from the probe, rises past everything:
// the probe's solid background (0.8, 0.7, 0.3), each channel kept as a byte; a half-float capture adds a little
// to the key tolerance.
constexpr Vec3 kMirrorBallCentre = {2.5, 0.5, -5};
constexpr double kMirrorBallRadius = 0.5;
constexpr Rgb kProbeBackground = {204.0f / 255.0f, 179.0f / 255.0f, 77.0f / 255.0f};
constexpr int kCaptureTolerance = 4;
// Below and right of the ball's centre on screen, by fractions of its radius across and up the view: the ray
// there comes back down and towards the camera.
constexpr double kBallLawnAcross = 0.35, kBallLawnUp = -0.55;

// The view ray through the pixel's centre reflected off the ball; false when the ray misses the ball.
bool ReflectedOffTheBall(const View& view, int column, int row, Vec3& reflected)
{
    const double aspect = double(view.width) / view.height;
    const double ndcX = (column + 0.5) / view.width * 2.0 - 1.0;
    const double ndcY = (row + 0.5) / view.height * 2.0 - 1.0;
    const Vec3 ray =
        Normalized(view.forward + view.right * (ndcX * view.tanHalf * aspect) + view.up * (ndcY * view.tanHalf));
    const Vec3 toCentre = kMirrorBallCentre - kCameraPosition;
    const double along = Dot(toCentre, ray);
    const double offAxis = Dot(toCentre, toCentre) - along * along;
    if (offAxis >= kMirrorBallRadius * kMirrorBallRadius)
        return false;
    const Vec3 hit = kCameraPosition + ray * (along - std::sqrt(kMirrorBallRadius * kMirrorBallRadius - offAxis));
    const Vec3 normal = Normalized(hit - kMirrorBallCentre);
    reflected = ray - normal * (2.0 * Dot(ray, normal));
    return true;
}

// The plaque (unlit, casting no shadow) as a box in the probe's sight.
constexpr Box kPlaqueBounds = {{-1.5, 0.5, -4}, {0.5, 0.5, 0.025}};

// The ball's two key pixels: its centre, and the pixel lower down that shows the lawn.
std::array<std::array<int, 2>, 2> MirrorBallKeyPixels(const View& view)
{
    std::array<std::array<int, 2>, 2> pixels{};
    view.Project(kMirrorBallCentre, pixels[0][0], pixels[0][1]);
    view.Project(kMirrorBallCentre + view.right * (kBallLawnAcross * kMirrorBallRadius) +
                     view.up * (kBallLawnUp * kMirrorBallRadius),
                 pixels[1][0], pixels[1][1]);
    return pixels;
}

void ExpectTheMirrorBall(const Picture& picture, const char* what)
{
    const View view{picture.width, picture.height};
    const auto keys = MirrorBallKeyPixels(view);
    int column = keys[0][0], row = keys[0][1];
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height);
    Vec3 reflected{};
    ASSERT_TRUE(ReflectedOffTheBall(view, column, row, reflected));
    // Up and back over the camera's side of the courtyard, where nothing stands.
    ASSERT_GT(reflected.y, 0.3);
    ASSERT_LT(reflected.z, 0.0);
    const uint8_t* pixel = picture.At(column, row);
    EXPECT_LE(LargestDifference(pixel, kProbeBackground), kCaptureTolerance)
        << what << ": the mirror ball's centre at (" << column << ", " << row << ") is " << Describe(pixel);

    // Lower down the ray, cast from the probe at the ball's centre, meets the lawn in front of the ball: the
    // capture's face looking back along -z, where the keeper's lantern (behind the probe) does not reach and the
    // lamp and the sun light the lawn as in the frame.
    column = keys[1][0];
    row = keys[1][1];
    ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height);
    ASSERT_TRUE(ReflectedOffTheBall(view, column, row, reflected));
    ASSERT_LT(reflected.y, 0.0);
    ASSERT_GT(-reflected.z, std::max(std::fabs(reflected.x), std::fabs(reflected.y))) << "not the capture's -z face";
    const double toLawn = kMirrorBallCentre.y / -reflected.y;
    const Vec3 lawn = kMirrorBallCentre + reflected * toLawn;
    for (const Vec3& block : kBlocks) {
        ASSERT_FALSE(ShadowedBy(lawn, block, 0.5)) << "the lawn in the ball is in a block's shadow";
        ASSERT_FALSE(RayMeetsBox(kMirrorBallCentre, reflected, toLawn, block, {0.5, 0.5, 0.5}));
    }
    ASSERT_FALSE(RayMeetsBox(kMirrorBallCentre, reflected, toLawn, kPlaqueBounds.centre, kPlaqueBounds.half));
    const Vec3 fromLantern = lawn - kLanternPosition;
    ASSERT_GT(Dot(fromLantern, fromLantern), kLanternRange * kLanternRange);
    ASSERT_FALSE(InTheLanternsRect(view, lawn)) << "the frame's lawn there takes the lantern";
    ASSERT_GT(std::max(std::fabs(lawn.x - kStampPosition.x), std::fabs(lawn.z - kStampPosition.z)),
              kStampHalfSize + 0.5)
        << "the lawn in the ball is under the stamp";
    const Rgb expected = LitColour(view, kGrass, lawn, {0, 1, 0}, kLawnBounds);
    pixel = picture.At(column, row);
    EXPECT_LE(LargestDifference(pixel, expected), kCaptureTolerance)
        << what << ": the mirror ball at (" << column << ", " << row << "), showing the lawn at (" << lawn.x << ", "
        << lawn.z << "), is " << Describe(pixel);
}

// The plaque, the "Cube" scaled (1, 1, 0.05) about (-1.5, 0.5, -4), shows its script's 2 x 2 picture unlit on
// its front face, point-filtered: texel (0, 0) (red) at the lower left, (1, 0) green, (0, 1) blue, (1, 1) white.
constexpr Vec3 kPlaqueFront = {-1.5, 0.5, -4.025};

void ExpectThePlaque(const Picture& picture, const char* what)
{
    const View view{picture.width, picture.height};
    const struct
    {
        const char* name;
        double across, up;
        Rgb expected;
    } quadrants[] = {{"lower left", -0.25, -0.25, {1, 0, 0}},
                     {"lower right", 0.25, -0.25, {0, 1, 0}},
                     {"upper left", -0.25, 0.25, {0, 0, 1}},
                     {"upper right", 0.25, 0.25, {1, 1, 1}}};
    for (const auto& quadrant : quadrants) {
        int column = 0, row = 0;
        view.Project(kPlaqueFront + Vec3{quadrant.across, quadrant.up, 0}, column, row);
        ASSERT_TRUE(column >= 0 && column < picture.width && row >= 0 && row < picture.height) << quadrant.name;
        const uint8_t* pixel = picture.At(column, row);
        EXPECT_LE(LargestDifference(pixel, quadrant.expected), kKeyTolerance)
            << what << ": the plaque's " << quadrant.name << " quadrant at (" << column << ", " << row << ") is "
            << Describe(pixel);
    }
}

// Particles going up and coming down overlap the pixel above the emitter; the pebble shows two faces.
void ExpectParticlesOverTheLawn(const Picture& picture, const char* what)
{
    ExpectTintsOverTheLawn(picture, what, "spray", kAboveTheSpray, 1, 8);
    ExpectTintsOverTheLawn(picture, what, "pebble", kPebble, 2, 2);
}

// The walker, the "Cube" mesh scaled 0.5 in the blocks' material, stops at the gate. What may stand between it and
// the camera or the sun there: the banner (taken as a thin box), the bar up at 2 (a cube scaled 0.2, 0.2, 3 about
// the gate's (-4, 2, 1)) and the blocks.
constexpr double kWalkerHalfSize = 0.25;
std::vector<Box> InTheWayOfTheWalker()
{
    std::vector<Box> boxes = {kBannerBounds, {{-4, 2, 1}, {0.1, 0.1, 1.5}}};
    for (const Vec3& block : kBlocks)
        boxes.push_back({block, {0.5, 0.5, 0.5}});
    return boxes;
}

struct WalkerPose
{
    Vec3 position;
    Quaternion rotation;
};

// Whether nothing stands between the camera and the point.
bool InSight(Vec3 point, const std::vector<Box>& inTheWay)
{
    const Vec3 sightline = point - kCameraPosition;
    const double length = std::sqrt(Dot(sightline, sightline));
    for (const Box& box : inTheWay)
        if (RayMeetsBox(kCameraPosition, sightline * (1.0 / length), length - 1e-3, box.centre, box.half))
            return false;
    return true;
}

// A pixel well inside a side of the walker that the camera sees and the sun lights or turns from: the pixel and its
// eight neighbours look at that side with nothing in front, and nothing shades it. The banner hides some of the
// sides that face the camera, so the sides' middles and points either side of them are tried.
// The bounds of the walker's turned cube.
Box WalkerBounds(const WalkerPose& walker)
{
    Vec3 half = {0, 0, 0};
    for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        const Vec3 turned = Rotate(walker.rotation, axis) * kWalkerHalfSize;
        half = half + Vec3{std::fabs(turned.x), std::fabs(turned.y), std::fabs(turned.z)};
    }
    return {walker.position, half};
}

std::optional<KeyPixel> WalkerKeyPixel(const View& view, const WalkerPose& walker)
{
    const std::vector<Box> inTheWay = InTheWayOfTheWalker();
    const Vec3 up = Rotate(walker.rotation, {0, 1, 0});
    for (const Vec3& side : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
        const Vec3 normal = Rotate(walker.rotation, side);
        const Vec3 faceCentre = walker.position + normal * kWalkerHalfSize;
        if (Dot(normal, kCameraPosition - faceCentre) <= 0)
            continue;
        const Vec3 across = Cross(up, normal);
        for (const double along : {0.0, -0.4, 0.4}) {
            KeyPixel pixel{"walker", 0, 0, {}};
            view.Project(faceCentre + across * (along * kWalkerHalfSize), pixel.column, pixel.row);
            bool clear = true;
            for (int dc = -1; dc <= 1 && clear; ++dc)
                for (int dr = -1; dr <= 1 && clear; ++dr) {
                    const Vec3 point = view.Unproject(pixel.column + dc, pixel.row + dr, normal, faceCentre);
                    const Vec3 offset = point - faceCentre;
                    clear = std::fabs(Dot(offset, across)) < 0.9 * kWalkerHalfSize &&
                            std::fabs(Dot(offset, up)) < 0.9 * kWalkerHalfSize && InSight(point, inTheWay);
                }
            const Vec3 seen = view.Unproject(pixel.column, pixel.row, normal, faceCentre);
            if (Dot(normal, ToSun()) > 0)
                for (const Box& box : inTheWay)
                    clear = clear && !RayMeetsBox(seen, ToSun(), 1e9, box.centre, box.half);
            if (clear) {
                pixel.expected = LitColour(view, kStone, seen, normal, WalkerBounds(walker));
                return pixel;
            }
        }
    }
    return std::nullopt;
}

// The walker's lit side at its key pixel, or (elsewhere) not.
void ExpectTheWalker(const Picture& picture, const KeyPixel& key, bool there, const char* what)
{
    ASSERT_TRUE(key.column >= 0 && key.column < picture.width && key.row >= 0 && key.row < picture.height);
    const uint8_t* pixel = picture.At(key.column, key.row);
    const int largest = LargestDifference(pixel, key.expected);
    if (there)
        EXPECT_LE(largest, kKeyTolerance)
            << what << ": the walker at (" << key.column << ", " << key.row << ") is " << Describe(pixel);
    else
        EXPECT_GT(largest, 4 * kKeyTolerance)
            << what << ": the walker's pixel at (" << key.column << ", " << key.row << ") is " << Describe(pixel);
}

Image* g_Frame = nullptr;

constexpr int kFrames = 75;
constexpr double kFrameSeconds = 1.0 / 50.0;
double g_Now = 0.0;
double TestClock()
{
    return g_Now;
}
void NoSleep(double) {}

// Before the frame is presented the back buffer still holds it.
// Set while the read frame's statistics are taken, from BeginFrameStats up to the read.
bool g_CountingFrame = false;
GfxDeviceStats g_FrameStats;

void ReadFrame()
{
    GfxDevice* device = GetGfxDevice();
    const RenderSurface* color = device->GetBackBufferColorSurface();
    if (color == nullptr || g_Frame != nullptr)
        return;
    g_Frame = new Image(color->width, color->height, kTexFormatRGB24);
    if (!device->ReadbackImage(*g_Frame, 0, 0, color->width, color->height, 0, 0)) {
        delete g_Frame;
        g_Frame = nullptr;
    }
    if (!g_CountingFrame)
        return;
    // Inside the frame: a threaded device's player loop starts the next frame's counters when this one ends. A
    // threaded client answers with its worker's snapshot of the request before, so it is asked twice.
    device->EndFrameStats();
    device->SynchronizeStats();
    device->FinishRendering();
    device->SynchronizeStats();
    g_FrameStats = device->GetFrameStats();
    g_CountingFrame = false;
}

// The keeper asks for an 800 x 600 window in its first frame; the reference frame has the default window's size,
// which the request is turned back to before the frame ends.
void KeepDefaultScreenSize()
{
    if (ScreenManagerWin* screen = GetScreenManager(); screen && screen->GetRequestedWidth() != -1)
        screen->RequestResolution(kDefaultMainWindowWidth, kDefaultMainWindowHeight, false, 0);
}

// Player loop passes of 1/50 s each on the test clock, the window kept at its default size, while it lives. Only
// its own hook goes afterwards: the modules' hooks (navigation, canvases, ...) keep the game running.
class TestFrames
{
public:
    TestFrames()
    {
        TimeManager::SetClock(&TestClock);
        TimeManager::SetSleeper(&NoSleep);
        GetPlayerLoopCallbacks().VREndOfFrame = &KeepDefaultScreenSize;
    }
    ~TestFrames()
    {
        GetPlayerLoopCallbacks().VREndOfFrame = nullptr;
        TimeManager::SetClock(nullptr);
        TimeManager::SetSleeper(nullptr);
    }
    TestFrames(const TestFrames&) = delete;
    TestFrames& operator=(const TestFrames&) = delete;

    void Run()
    {
        g_Now += kFrameSeconds;
        PlayerLoop(false);
    }
    // One more pass whose frame is read back; null when the read-back fails.
    std::unique_ptr<Image> RunAndRead()
    {
        GetPlayerLoopCallbacks().VREndOfFrame = &ReadFrame;
        Run();
        GetPlayerLoopCallbacks().VREndOfFrame = &KeepDefaultScreenSize;
        std::unique_ptr<Image> frame(g_Frame);
        g_Frame = nullptr;
        return frame;
    }
};

// The walker's script logs its arrival at the gate.
bool g_WalkerArrived = false;
void NoteTheWalkersArrival(const EngineString& message, const EngineString&, LogType, bool)
{
    if (std::strstr(message.c_str(), "Walker arrived at (") != nullptr)
        g_WalkerArrived = true;
}
struct ArrivalListener
{
    ArrivalListener()
    {
        g_WalkerArrived = false;
        EngineEventCallbacks::Get().logMessage.Register(&NoteTheWalkersArrival);
    }
    ~ArrivalListener() { EngineEventCallbacks::Get().logMessage.Unregister(&NoteTheWalkersArrival); }
};

// The walker needs about four seconds to the gate and its script holds a batch run's quit ten at most.
constexpr int kMostFramesToTheArrival = int(10.0 / kFrameSeconds);

WalkerPose PoseOf(const char* name)
{
    WalkerPose pose{{0, 0, 0}, {0, 0, 0, 1}};
    GameObject* object = FindNamed<GameObject>(name);
    if (Transform* transform = object ? object->QueryTransform() : nullptr) {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        pose = {{position.x, position.y, position.z}, {rotation.x, rotation.y, rotation.z, rotation.w}};
    }
    return pose;
}

// The walker is on its way in frame 75. The loop runs on until its script has logged the arrival at the gate and
// reads back the frame after: a quit a script asks for meanwhile only ends the shell's message loop, which the test
// does not run, so the frames stay the test's.
void ExpectTheWalkerAfterItsArrival(const Picture& frame75)
{
    EXPECT_FALSE(g_WalkerArrived) << "the walker arrived by frame " << kFrames;
    std::unique_ptr<Image> arrival;
    int frames = kFrames;
    {
        TestFrames run;
        for (; !g_WalkerArrived && frames < kFrames + kMostFramesToTheArrival; ++frames)
            run.Run();
        arrival = run.RunAndRead();
    }
    ASSERT_TRUE(g_WalkerArrived) << "no arrival in " << frames << " frames";
    ASSERT_NE(arrival, nullptr);
    const Picture afterTheArrival = FromImage(*arrival);
    const std::optional<KeyPixel> walker =
        WalkerKeyPixel(View{afterTheArrival.width, afterTheArrival.height}, PoseOf("Walker"));
    ASSERT_TRUE(walker) << "no side of the walker in sight";
    ExpectTheWalker(afterTheArrival, *walker, true, "after the arrival");
    // In frame 75 the walker is elsewhere: the pixel shows what lies behind the gate's walker.
    ExpectTheWalker(frame75, *walker, false, "frame");
}

// What the frame's checks read from the running game: the crate's trail, the title's quads, the sign's place.
struct SceneObjects
{
    const TrailRenderer* trail = nullptr;
    std::vector<PixelQuad> title;
    Vec3 signCentre{};
};

SceneObjects FindSceneObjects(const std::vector<PixelQuad>& title)
{
    SceneObjects scene;
    if (GameObject* crate = FindNamed<GameObject>("Crate"))
        scene.trail = static_cast<const TrailRenderer*>(crate->FindComponentExactClass(TrailRenderer::kClassID));
    scene.title = title;
    scene.signCentre = PoseOf("Sign").position;
    return scene;
}

// The frame and its reference, made by an earlier run, agree within the frame tolerance everywhere.
void ExpectTheReference(const Picture& frame, const Picture& reference)
{
    ASSERT_EQ(frame.width, reference.width);
    ASSERT_EQ(frame.height, reference.height);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < frame.rgb.size(); ++i)
        if (const int difference = std::abs(int(frame.rgb[i]) - int(reference.rgb[i])); difference > worst) {
            worst = difference;
            worstAt = i;
        }
    EXPECT_LE(worst, kFrameTolerance) << "pixel " << worstAt / 3 % frame.width << ", " << worstAt / 3 / frame.width;
}

// Every key pixel of the frame against the colours worked out from the scene.
void ExpectTheScene(const Picture& picture, const char* what, const SceneObjects& scene, Path path)
{
    ExpectKeyPixels(picture, what, path);
    ExpectBesideTheBanner(picture, what);
    ExpectTheSwatch(picture, what);
    ExpectParticlesOverTheLawn(picture, what);
    ExpectTheStamp(picture, what);
    ExpectTheTrailMidwayUpTheFall(picture, what, *scene.trail);
    ExpectTheTitle(picture, scene.title, what);
    ExpectTheSign(picture, scene.signCentre, what);
    ExpectTheMirrorBall(picture, what);
    ExpectThePlaque(picture, what);
    ExpectTheLogo(picture, what);
}

// The sample's frame after the fixed passes on the test clock, read back before it is presented; its statistics
// show the blocks' shadows drawn in dynamic batches. beforeTheLast runs before the pass that is read.
std::unique_ptr<Image> RenderTheFrame(void (*beforeTheLast)() = nullptr)
{
    // Frames of 1/50 s on the test clock: past the spray's first second and a half, when the splash its script
    // emits has died and the emission rate alone feeds the column.
    std::unique_ptr<Image> frame;
    {
        TestFrames run;
        // A slower start (a sanitizer's) may have run the keeper's first frame already.
        if (ScreenManagerWin* screen = GetScreenManager(); screen && screen->GetWidth() != kDefaultMainWindowWidth)
            screen->SetResolutionImmediate(kDefaultMainWindowWidth, kDefaultMainWindowHeight, false, 0);
        for (int pass = 1; pass < kFrames; ++pass)
            run.Run();
        if (beforeTheLast)
            beforeTheLast();
        GetGfxDevice()->BeginFrameStats();
        g_CountingFrame = true;
        frame = run.RunAndRead();
    }
    // The frame is the player's default, with dynamic batching: the three blocks cast their shadows in batches.
    const GfxDeviceStats& stats = g_FrameStats;
    EXPECT_GE(stats.dynamicBatching.batches, 1);
    EXPECT_GE(stats.dynamicBatching.batchedCalls, 3 * stats.dynamicBatching.batches);
    return frame;
}

} // namespace

TEST(PlayerSampleFrame, TheSampleCameraRendersItsLitSceneWithoutAWindow)
{
    // The sample's scripts start the managed runtime.
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    const ArrivalListener arrival;
    SampleOnGLCore sample;
    // A run that another test compares against may be told how the device runs, and says how it ran.
    const char* threading = std::getenv("ORBEL_SAMPLE_FRAME_THREADING");
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, threading)) << sample.failure;
    if (std::getenv("ORBEL_SAMPLE_FRAME_OUTPUT"))
        std::fprintf(stderr, "sample frame run: threading mode %d, device client %d\n", int(GetGfxThreadingMode()),
                     int(GetGfxDevice()->IsThreadedClient() || log.Contains("GfxDevice: creating device client")));
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);

    // The title's quads: each as wide as its glyph's baked record says.
    const std::vector<PixelQuad> title = LabelQuads();
    Font* font = FindNamed<Font>("Courtyard Sans");
    EXPECT_NE(font, nullptr);
    // The generator ends the text with an empty quad of its own.
    EXPECT_EQ(title.size(), std::strlen(kLabelText) + 1);
    for (size_t i = 0; font && i < title.size() && i < std::strlen(kLabelText); ++i) {
        Rectf vert, uv;
        bool flipped = false;
        font->GetCharacterRenderInfo(static_cast<unsigned char>(kLabelText[i]), 0, 0, vert, uv, flipped);
        EXPECT_GT(std::fabs(vert.width), 1.0f) << kLabelText[i];
        EXPECT_NEAR(title[i].right - title[i].left, std::fabs(vert.width), 1e-3) << kLabelText[i];
    }

    // ORBEL_SAMPLE_FRAME_OUTPUT keeps the written frame, to make a new reference when the scene changes.
    const char* keep = std::getenv("ORBEL_SAMPLE_FRAME_OUTPUT");
    // A name of this process's own: runs of other trees or flavours on the machine write theirs meanwhile.
    const std::filesystem::path written =
        keep ? std::filesystem::path(keep)
             : std::filesystem::temp_directory_path() / ("orbel-courtyard-frame-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(SaveImageToPNGFile(*frame, written.string()));
    Picture saved;
    ASSERT_TRUE(ReadPng(written, saved));
    if (!keep)
        std::filesystem::remove(written);
    EXPECT_EQ(saved.rgb, FromImage(*frame).rgb);
    const SceneObjects scene = FindSceneObjects(title);
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(saved, "frame", scene, Path::kForward);

    const std::filesystem::path reference = ORBEL_SAMPLE_FRAME_REFERENCE;
    Picture expected;
    ASSERT_TRUE(ReadPng(reference, expected)) << reference;
    ExpectTheScene(expected, "reference", scene, Path::kForward);

    ExpectTheReference(saved, expected);

    ExpectTheWalkerAfterItsArrival(saved);

    sample.Stop();
    // Failures above print while the log is captured: show them.
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}

namespace {
// Runs a test of this suite alone in a process of its own, with the variables assigned (shell words) in front, and
// keeps what it printed; its exit status.
int RunFrameTestAlone(const std::string& assignments, const char* test, std::string& output)
{
    const std::filesystem::path printedPath =
        std::filesystem::temp_directory_path() / ("orbel-courtyard-run-" + std::to_string(getpid()) + ".log");
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = assignments + " '" + program.string() + "' --gtest_filter=PlayerSampleFrame." + test +
                                " > '" + printedPath.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream printed(printedPath);
    output.assign((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    std::filesystem::remove(printedPath);
    return status;
}

// The frame through a device client (made as `option` asks) equals the direct device's frame byte for byte. The
// direct frame comes from the test above, run alone in a process of its own with the back-end made directly
// ("-force-gfx-direct": on one processor the default would be the client too).
void ExpectTheClientFrameToBeTheDirectFrame(const char* option, GfxThreadingMode mode, const char* created)
{
    const std::filesystem::path direct =
        std::filesystem::temp_directory_path() / ("orbel-courtyard-direct-" + std::to_string(getpid()) + ".png");
    std::string directOutput;
    const int status = RunFrameTestAlone("ORBEL_SAMPLE_FRAME_THREADING=-force-gfx-direct ORBEL_SAMPLE_FRAME_OUTPUT='" +
                                             direct.string() + "'",
                                         "TheSampleCameraRendersItsLitSceneWithoutAWindow", directOutput);
    ASSERT_EQ(status, 0) << directOutput;
    ASSERT_NE(directOutput.find("sample frame run: threading mode 0, device client 0\n"), std::string::npos)
        << directOutput;
    Picture expected;
    const bool read = ReadPng(direct, expected);
    std::filesystem::remove(direct);
    ASSERT_TRUE(read);

    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, option)) << sample.failure;
    EXPECT_TRUE(GetGfxDevice()->IsThreadedClient());
    EXPECT_EQ(GetGfxThreadingMode(), mode);
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    const Picture picture = FromImage(*frame);
    ASSERT_EQ(picture.width, expected.width);
    ASSERT_EQ(picture.height, expected.height);
    const auto differs = std::mismatch(picture.rgb.begin(), picture.rgb.end(), expected.rgb.begin());
    EXPECT_TRUE(differs.first == picture.rgb.end())
        << "first difference at pixel " << (differs.first - picture.rgb.begin()) / 3 % picture.width << ", "
        << (differs.first - picture.rgb.begin()) / 3 / picture.width;
    sample.Stop();
    const std::string& output = log.Finish();
    EXPECT_NE(output.find(created), std::string::npos) << output;
    if (testing::Test::HasFailure())
        std::cout << output;
}
} // namespace

// Without a worker ("-force-gfx-st") the client forwards every operation on the main thread.
TEST(PlayerSampleFrame, TheFrameThroughTheDeviceClientEqualsTheDirectFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ExpectTheClientFrameToBeTheDirectFrame("-force-gfx-st", kGfxThreadingClientWithoutWorker,
                                           "GfxDevice: creating device client; threaded=0\n");
}

// With the worker ("-force-gfx-mt") the OpenGL core device draws on "OrbelGfxDeviceWorker" and the read-back
// waits for it.
TEST(PlayerSampleFrame, TheFrameThroughTheThreadedClientEqualsTheDirectFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ExpectTheClientFrameToBeTheDirectFrame("-force-gfx-mt", kGfxThreadingClientWithWorker,
                                           "GfxDevice: creating device client; threaded=1\n");
}

namespace {
// The light buffer of the deferred path is a 10-bit target holding exp2(-light); below the final pass's clamp
// (light 1) a stored value is at least 0.5, where one step of the target is this many 8-bit steps of light at
// most, rounded up.
int DeferredEncodingSteps()
{
    constexpr int kLightBufferBits = 10;
    const double smallestStored = std::exp2(-1.0);
    const double targetStep = 1.0 / ((1 << kLightBufferBits) - 1);
    return int(std::ceil(255.0 * targetStep / (std::log(2.0) * smallestStored)));
}

// The marker's cube on screen, with a pixel's margin: its command buffer draws a base pass alone, which sees the
// light values of the run before it, and those differ by path (see LeftOverLitColour).
bool OnTheMarker(const View& view, int column, int row)
{
    int left = view.width, right = -1, bottom = view.height, top = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 point = {kMarkerTop.x + (corner & 1 ? 0.15 : -0.15), corner & 2 ? kMarkerTop.y : 0.0,
                            kMarkerTop.z + (corner & 4 ? 0.15 : -0.15)};
        int x = 0, y = 0;
        view.Project(point, x, y);
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    return left - 1 <= column && column <= right + 1 && bottom - 1 <= row && row <= top + 1;
}

// The plaque's picture is point-filtered and repeats: along the lines between its texels, and along its edges where
// the picture wraps round, a rounding error picks one texel or its neighbour. The two runs draw the plaque from
// differently rounded vertices, so the seams may fall a pixel apart.
bool OnAPlaqueSeam(const View& view, int column, int row)
{
    std::vector<std::array<Vec3, 2>> seams;
    for (const double at : {-0.5, 0.0, 0.5}) {
        seams.push_back({kPlaqueFront + Vec3{at, -0.5, 0}, kPlaqueFront + Vec3{at, 0.5, 0}});
        seams.push_back({kPlaqueFront + Vec3{-0.5, at, 0}, kPlaqueFront + Vec3{0.5, at, 0}});
    }
    for (const auto& seam : seams) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        view.ProjectToDevice(seam[0], x0, y0);
        view.ProjectToDevice(seam[1], x1, y1);
        // In pixels, as Project places them.
        const double ax = (x0 + 1) * 0.5 * view.width, ay = (y0 + 1) * 0.5 * view.height;
        const double bx = (x1 + 1) * 0.5 * view.width, by = (y1 + 1) * 0.5 * view.height;
        const double px = column + 0.5, py = row + 0.5;
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (std::hypot(px - (ax + t * dx), py - (ay + t * dy)) <= 1.0)
            return true;
    }
    return false;
}

// On the mirror ball, an edge of the reflected picture (a neighbour in the forward frame differs by more than the
// tolerance): deferred reflections read the ball's normal back from the G-buffer's 10-bit target, whose rounding
// turns the reflected ray enough to move such an edge by a pixel. The ball's key pixels are compared on their own.
bool OnAReflectedEdge(const View& view, const Picture& forward, int column, int row)
{
    Vec3 reflected{};
    if (!ReflectedOffTheBall(view, column, row, reflected))
        return false;
    const uint8_t* here = forward.At(column, row);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = column + dx, y = row + dy;
            if (x < 0 || x >= forward.width || y < 0 || y >= forward.height)
                continue;
            const uint8_t* near = forward.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(near[c]) - int(here[c])) > kKeyTolerance + 1)
                    return true;
        }
    return false;
}

// With reflections from the buffer, the ball's two key pixels are its forward ones within 4.
void ExpectTheMirrorBallAsForward(const Picture& deferred, const Picture& forward)
{
    const View view{deferred.width, deferred.height};
    for (const auto& key : MirrorBallKeyPixels(view)) {
        const uint8_t* a = deferred.At(key[0], key[1]);
        const uint8_t* b = forward.At(key[0], key[1]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(a[c]), int(b[c]), kCaptureTolerance)
                << "the mirror ball at (" << key[0] << ", " << key[1] << "): deferred " << Describe(a) << ", forward "
                << Describe(b);
    }
}

// The deferred frame against the forward one: within the key tolerance and the light buffer's encoding step, but on
// the marker, the plaque's seams and the mirror ball's reflected edges.
void ExpectTheForwardFrame(const Picture& deferred, const Picture& forward)
{
    ASSERT_EQ(deferred.width, forward.width);
    ASSERT_EQ(deferred.height, forward.height);
    const View view{deferred.width, deferred.height};
    const int tolerance = kKeyTolerance + DeferredEncodingSteps();
    EXPECT_EQ(tolerance, 4);
    size_t over = 0, compared = 0;
    std::string first;
    for (int row = 0; row < deferred.height; ++row)
        for (int column = 0; column < deferred.width; ++column) {
            if (OnTheMarker(view, column, row) || OnAPlaqueSeam(view, column, row) ||
                OnAReflectedEdge(view, forward, column, row))
                continue;
            ++compared;
            const uint8_t* a = deferred.At(column, row);
            const uint8_t* b = forward.At(column, row);
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(int(a[c]) - int(b[c])) > tolerance;
            if (differs && over++ == 0)
                first = "(" + std::to_string(column) + ", " + std::to_string(row) + "): deferred " + Describe(a) +
                        ", forward " + Describe(b);
        }
    EXPECT_EQ(over, 0u) << "first at " << first;
    EXPECT_GT(compared, size_t(deferred.width) * deferred.height * 9 / 10);
}
} // namespace

// The second data folder's player settings ask for deferred shading: the main camera (path -1) fills the G-buffer
// with the lit shader's deferred pass and lights it with the deferred shader. The frame matches the colours worked
// out from the scene, its reference, and the forward frame's reference.
TEST(PlayerSampleFrame, TheDeferredSampleMatchesItsForwardFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    // Like the forward frame's run, it may be told how the device runs.
    ASSERT_TRUE(sample.Start(ORBEL_DEFERRED_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore,
                             std::getenv("ORBEL_SAMPLE_FRAME_THREADING")))
        << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    // ORBEL_DEFERRED_FRAME_OUTPUT keeps the frame, to make a new reference when the scene changes.
    if (const char* keep = std::getenv("ORBEL_DEFERRED_FRAME_OUTPUT")) {
        ASSERT_TRUE(SaveImageToPNGFile(*frame, keep));
    }
    const Picture picture = FromImage(*frame);
    const SceneObjects scene = FindSceneObjects(LabelQuads());
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(picture, "deferred frame", scene, Path::kDeferred);

    Picture reference;
    ASSERT_TRUE(ReadPng(ORBEL_DEFERRED_FRAME_REFERENCE, reference)) << ORBEL_DEFERRED_FRAME_REFERENCE;
    ExpectTheScene(reference, "deferred reference", scene, Path::kDeferred);
    ExpectTheReference(picture, reference);

    Picture forward;
    ASSERT_TRUE(ReadPng(ORBEL_SAMPLE_FRAME_REFERENCE, forward));
    ExpectTheForwardFrame(picture, forward);
    ExpectTheMirrorBallAsForward(picture, forward);
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}

// The sample with its player settings asking for the light pre-pass (path 2): the lit objects draw their pre-pass
// base and final passes around the lights gathered in the light buffer, the others (the mirror ball, the unlit
// ones) forward after them. The frame matches the colours worked out from the scene and the forward frame's
// reference as the deferred one does: the light buffer holds exp2(-light) in 10 bits as target 3 does.
TEST(PlayerSampleFrame, TheLightPrePassSampleMatchesItsForwardFrame)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore,
                             std::getenv("ORBEL_SAMPLE_FRAME_THREADING")))
        << sample.failure;
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(settings, nullptr);
    settings->m_RenderingPath = kRenderPathPrePass;
    std::unique_ptr<Image> frame = RenderTheFrame();
    ASSERT_NE(frame, nullptr);
    GameObject* cameraObject = FindNamed<GameObject>("Main Camera");
    ASSERT_NE(cameraObject, nullptr);
    const auto* camera = static_cast<const Camera*>(cameraObject->FindComponentExactClass(Camera::kClassID));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->CalculateRenderingPath(), kRenderPathPrePass);
    if (const char* keep = std::getenv("ORBEL_PREPASS_FRAME_OUTPUT")) {
        ASSERT_TRUE(SaveImageToPNGFile(*frame, keep));
    }
    const Picture picture = FromImage(*frame);
    const SceneObjects scene = FindSceneObjects(LabelQuads());
    ASSERT_TRUE(scene.trail);
    ExpectTheScene(picture, "light pre-pass frame", scene, Path::kPrePass);
    Picture forward;
    ASSERT_TRUE(ReadPng(ORBEL_SAMPLE_FRAME_REFERENCE, forward));
    ExpectTheForwardFrame(picture, forward);
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}

namespace {
// The lamp's flare: one element of size 10 at the lamp (position 0) in the light's colour x (0.5, 0.5, 0.5), faded
// in and at the render settings' strength 1, over a 4 x 4 white texture added to what lies behind it. Its quad's
// half size is a tenth of the depth, some 20 pixels on this screen.
constexpr Rgb kLampFlareElementColour = {0.5f, 0.5f, 0.5f};
constexpr int kLampFlareInnerPixels = 12;
constexpr int kLampFlareOuterPixels = 32;

// Asked by the test below in a process of its own: the frame with the main camera's flare layer off, written to
// the file the variable names.
constexpr const char* kWithoutFlaresVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_FLARES";

std::unique_ptr<Image> RenderTheFrameWithFlares(bool flares)
{
    if (!flares) {
        GameObject* camera = FindNamed<GameObject>("Main Camera");
        auto* layer = camera ? static_cast<Behaviour*>(camera->FindComponentExactClass(FlareLayer::kClassID)) : nullptr;
        EXPECT_NE(layer, nullptr);
        if (layer)
            layer->SetEnabled(false);
    }
    return RenderTheFrame();
}

// The frame the test writes when it runs alone with the variable naming the file.
Picture FrameOfTheTestAlone(const char* variable, const char* test)
{
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() /
        ("orbel-courtyard-" + std::string(test) + "-" + std::to_string(getpid()) + ".png");
    std::string output;
    const int status = RunFrameTestAlone(std::string(variable) + "='" + written.string() + "'", test, output);
    Picture picture;
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(ReadPng(written, picture)) << output;
    std::filesystem::remove(written);
    return picture;
}
} // namespace

// The frame rendered again with the flare layer off (in a process of its own, the same frame on the test clock):
// around the lamp the flare adds its colour, clamped; away from it the two frames are the same.
TEST(PlayerSampleFrame, TheLampsFlareAddsItsColourToTheFrameWithoutIt)
{
    REQUIRE_FRESH_RUNTIME();
    const char* withoutFlares = std::getenv(kWithoutFlaresVariable);
    const Picture without =
        withoutFlares ? Picture()
                      : FrameOfTheTestAlone(kWithoutFlaresVariable, "TheLampsFlareAddsItsColourToTheFrameWithoutIt");
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrameWithFlares(!withoutFlares);
    ASSERT_NE(frame, nullptr);
    if (withoutFlares) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, withoutFlares));
    }
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (withoutFlares || testing::Test::HasFailure())
        return;

    const Picture with = FromImage(*frame);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    int lampColumn = 0, lampRow = 0;
    View{with.width, with.height}.Project(kLampPosition, lampColumn, lampRow);
    const float gain = LinearToGammaSpace(1.0f);
    const int inner = kLampFlareInnerPixels;
    for (auto [dx, dy] : {std::pair{0, 0}, {-inner, 0}, {inner, 0}, {0, -inner}, {0, inner}}) {
        const int column = lampColumn + dx, row = lampRow + dy;
        ASSERT_TRUE(column >= 0 && column < with.width && row >= 0 && row < with.height);
        const uint8_t* behind = without.At(column, row);
        Rgb expected;
        for (int c = 0; c < 3; ++c)
            expected[c] = std::min(1.0f, behind[c] / 255.0f + kLampColour[c] * kLampFlareElementColour[c] * gain);
        EXPECT_LE(LargestDifference(with.At(column, row), expected), kKeyTolerance)
            << "at (" << column << ", " << row << ") the frame is " << Describe(with.At(column, row))
            << ", without the flare " << Describe(behind);
    }
    int differing = 0;
    for (int row = 0; row < with.height; ++row)
        for (int column = 0; column < with.width; ++column)
            if (std::max(std::abs(column - lampColumn), std::abs(row - lampRow)) > kLampFlareOuterPixels &&
                std::memcmp(with.At(column, row), without.At(column, row), 3) != 0)
                ++differing;
    EXPECT_EQ(differing, 0) << "pixels away from the lamp differ";
}

namespace {
// Asked by the test below in a process of its own: the frame with Block 3's property block taken off before the
// pass that is read, written to the file the variable names.
constexpr const char* kWithoutTintVariable = "ORBEL_SAMPLE_FRAME_WITHOUT_TINT";

void TakeOffBlock3sTint()
{
    GameObject* block = FindNamed<GameObject>("Block 3");
    auto* renderer = block ? static_cast<Renderer*>(block->FindComponentDerivedFrom(Renderer::kClassID)) : nullptr;
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(renderer->GetPropertyBlock(), nullptr) << "the keeper gave Block 3 no property block";
    renderer->ClearPropertyBlock();
}

// Whether the pixel lies in the screen box of Block 3's corners, widened by a pixel for the rasteriser's edges.
bool OnBlock3(const View& view, int column, int row)
{
    int left = view.width, right = -1, bottom = view.height, top = -1;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 half = kBlock3Bounds.half;
        const Vec3 point = kBlock3Bounds.centre + Vec3{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                                       corner & 4 ? half.z : -half.z};
        int x = 0, y = 0;
        view.Project(point, x, y);
        left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
    return left - 1 <= column && column <= right + 1 && bottom - 1 <= row && row <= top + 1;
}
} // namespace

// The frame rendered again with Block 3's property block taken off (in a process of its own, the same frame on the
// test clock): there its top is the stone lit as the tint is, and every pixel off Block 3 is the same in both.
TEST(PlayerSampleFrame, TheKeepersTintChangesBlock3AndNothingElse)
{
    REQUIRE_FRESH_RUNTIME();
    const char* withoutTint = std::getenv(kWithoutTintVariable);
    const Picture without =
        withoutTint ? Picture()
                    : FrameOfTheTestAlone(kWithoutTintVariable, "TheKeepersTintChangesBlock3AndNothingElse");
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, nullptr)) << sample.failure;
    std::unique_ptr<Image> frame = RenderTheFrame(withoutTint ? &TakeOffBlock3sTint : nullptr);
    ASSERT_NE(frame, nullptr);
    if (withoutTint) {
        EXPECT_TRUE(SaveImageToPNGFile(*frame, withoutTint));
    }
    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
    if (withoutTint || testing::Test::HasFailure())
        return;

    const Picture with = FromImage(*frame);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    const View view{with.width, with.height};
    int column = 0, row = 0;
    view.Project({0, 1, -3}, column, row);
    const Vec3 top = view.Unproject(column, row, {0, 1, 0}, {0, 1, -3});
    const Rgb stone = LitColour(view, kStone, top, {0, 1, 0}, kBlock3Bounds);
    const Rgb tint = LitColour(view, kBlock3Tint, top, {0, 1, 0}, kBlock3Bounds);
    EXPECT_LE(LargestDifference(without.At(column, row), stone), kKeyTolerance)
        << "untinted top " << Describe(without.At(column, row));
    EXPECT_LE(LargestDifference(with.At(column, row), tint), kKeyTolerance)
        << "tinted top " << Describe(with.At(column, row));
    int differing = 0, onTheBlock = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
            if (std::memcmp(with.At(x, y), without.At(x, y), 3) != 0)
                ++(OnBlock3(view, x, y) ? onTheBlock : differing);
    EXPECT_EQ(differing, 0) << "pixels off Block 3 differ";
    EXPECT_GT(onTheBlock, 100);
}
