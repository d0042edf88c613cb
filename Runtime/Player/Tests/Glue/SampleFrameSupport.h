#pragma once
// What the sample frame tests share: the scene's numbers, the colours worked out from them, the frame read
// back on a test clock and the reference and key-pixel checks (see SampleFrameTests.cpp).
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

namespace sample_frame {
using Rgb = std::array<float, 3>;
struct Vec3
{
    double x, y, z;
};
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Normalized(Vec3 a)
{
    return a * (1.0 / std::sqrt(Dot(a, a)));
}
inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
struct Quaternion
{
    double x, y, z, w;
};
// v + 2w (u x v) + 2 u x (u x v), u the quaternion's vector part.
inline Vec3 Rotate(const Quaternion& q, Vec3 v)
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
// The "Hill" terrain draws its two layers unlit over x -16..16, z 12..44, its top at (0, 4, 28): its grass layer
// (the colour of its template material "Hill Grass") at the foot, its sand layer on the top; its far right corner is
// flat and clear of the title.
constexpr Rgb kHillGrass = {0.35f, 0.55f, 0.2f};
constexpr Vec3 kOnTheHillsFlank = {14, 0, 40};
// Four samples before the top (height 8 x 0.5 x 0.75) the sand weighs about 0.78 (0.75 over the highest alphamap
// texel's 0.966): between grass and sand, far from either (the top itself lies under the title).
constexpr Rgb kHillUpperFlank = {183 / 255.0f, 176 / 255.0f, 108 / 255.0f};
constexpr Vec3 kOnTheHillsUpperFlank = {0, 3, 24};
// The hill's pines, unlit "Pine Needles" (0.1, 0.35, 0.15): those within the billboard distance of 44 are meshes,
// like the one on the right flank (standing about 3 up the hill, its crown's middle here); the fourth, at the far
// corner 55.5 away, is a billboard showing the imposter's picture of the pine, tinted by the tree's colour
// (255, 160, 255) as billboards are (a mesh pine's shader ignores the tint).
constexpr Rgb kPineNeedles = {0.1f, 0.35f, 0.15f};
constexpr Vec3 kOnTheMeshPine = {6.4, 3.4, 31.2};
constexpr Rgb kBillboardPine = {0.1f, 0.35f * 160 / 255.0f, 0.15f};
constexpr Vec3 kOnTheBillboardPine = {12.8, 1, 44};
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
// column just above the emitter is unbroken; every particle adds the spray material's tint times its vertex colour
// (white, fading to orange over its life).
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

// The flag on the lamp post: a stone cloth sheet of 1 x 1 whose pole-side edge is fixed along x 1..2 at y 3.2,
// z 1; by the frame it hangs straight down, facing the camera, so its middle is at y 2.7.
constexpr Vec3 kOnTheFlag = {1.5, 2.7, 1};

// The sample's marker: a 0.3 cube centred at (2.5, 0.15, -6), drawn by the main camera's command buffer.
constexpr Vec3 kMarkerTop = {2.5, 0.3, -6};
// The colour the marker's script gives its own copy of the stone.
constexpr Rgb kMarkerPaint = {0.9f, 0.1f, 0.1f};

// A rotation about X by the angle of the quaternion (x, 0, 0, w) turns +Z forward to (0, -sin, cos).
inline Vec3 ForwardOf(double quaternionX)
{
    const double angle = 2.0 * std::asin(quaternionX);
    return {0, -std::sin(angle), std::cos(angle)};
}
inline Vec3 UpOf(double quaternionX)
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
constexpr Box kFlagBounds = {{1.5, 2.7, 1}, {0.5, 0.5, 0.01}};

// Whether the point's pixel lies in the lantern's rectangle on screen, the bounds of its range's box (all in front
// of the camera): its additive pass draws only there.
inline bool InTheLanternsRect(const View& view, Vec3 point)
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
inline bool WithinTheLanternsRange(const Box& box)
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

inline Vec3 ToSun()
{
    return Normalized(Rotate(kSunRotation, {0, 0, 1}) * -1.0);
}

// A point light's fall-off at the point: the attenuation ramp at the squared distance over the squared range.
inline double PointFalloff(Vec3 light, double range, Vec3 point)
{
    const Vec3 d = point - light;
    return CalculateLightFalloff(static_cast<float>(Dot(d, d) / (range * range)));
}

// The sample's lit material: colour x (sun x cosine x shadow + ambient) in the base pass, plus colour x (lamp x
// cosine x fall-off) in an additive pass, and colour x (lantern x cosine x fall-off) in another where the lantern
// reaches the object, within the lantern's rectangle. In the sun's shadow it keeps (1 - strength) of its light.
inline Rgb LitColour(const View& view, const Rgb& albedo, Vec3 point, Vec3 normal, const Box& object,
                     bool inSunShadow = false)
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
// left (the lamp's, on the tent, whose material the sample queues last), with the base pass's ambient and no sun.
inline Rgb LeftOverLitColour(const Rgb& albedo, Vec3 point, Vec3 normal)
{
    const double lamp = std::max(0.0, Dot(normal, Normalized(kLampPosition - point)));
    Rgb colour;
    for (int c = 0; c < 3; ++c)
        colour[c] = std::min(1.0f, albedo[c] * float(kAmbient[c] + kLampColour[c] * lamp));
    return colour;
}

// Whether the ray from the origin meets the axis-aligned box before it has gone the given length (slab test).
inline bool RayMeetsBox(Vec3 from, Vec3 ray, double length, Vec3 boxCentre, Vec3 halfSize)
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
inline bool ShadowedBy(Vec3 point, Vec3 boxCentre, double halfSize)
{
    return RayMeetsBox(point, ToSun(), 1e9, boxCentre, {halfSize, halfSize, halfSize});
}

struct KeyPixel
{
    const char* name;
    int column, row;
    Rgb expected;
    // Wider than the common tolerance only where the scene's numbers leave the surface's normal open.
    int tolerance = 0;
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

inline Vec3 TentPoint(const TentHalf& half, Vec3 local)
{
    return kTentPosition + Vec3{half.offset + half.mirror * local.x, local.y, local.z};
}

// The box a tent half fills, as a shadow caster.
inline Vec3 TentHalfCentre(const TentHalf& half)
{
    return TentPoint(half, {0, 0.5, 0});
}

// The smooth normal at a point of the front side: barycentric weights of corner 0, the apex and corner 1.
inline Vec3 TentFrontNormal(const TentHalf& half, Vec3 point)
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

inline void AddTentKeyPixels(const View& view, std::vector<KeyPixel>& pixels)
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
        pixel.expected =
            LitColour(view, kStone, seen, TentFrontNormal(half, seen), Box{TentHalfCentre(half), {1, 0.5, 1}});
        pixels.push_back(pixel);
    }
}

inline std::vector<KeyPixel> KeyPixels(const View& view, Path path)
{
    struct Face
    {
        const char* name;
        Vec3 point, normal;
        Rgb albedo;
        Box object;
        bool inSunShadow;
        bool leftOver = false;
        int tolerance = 0;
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
        // The lamp and the lantern lie in the flag's plane, so the little it still sways by the frame lights it
        // a few steps more than a plane would be: the lawn behind it differs by far more.
        {"flag", kOnTheFlag, {0, 0, -1}, kStone, kFlagBounds, false, false, 16},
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
        KeyPixel pixel{face.name, 0, 0, {}, face.tolerance};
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
    KeyPixel flank{"hill's upper flank", 0, 0, kHillUpperFlank, 30};
    view.Project(kOnTheHillsUpperFlank, flank.column, flank.row);
    pixels.push_back(flank);
    KeyPixel meshPine{"mesh pine", 0, 0, kPineNeedles};
    view.Project(kOnTheMeshPine, meshPine.column, meshPine.row);
    pixels.push_back(meshPine);
    KeyPixel billboardPine{"billboard pine", 0, 0, kBillboardPine};
    view.Project(kOnTheBillboardPine, billboardPine.column, billboardPine.row);
    pixels.push_back(billboardPine);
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

inline bool ReadPng(const std::filesystem::path& path, Picture& picture)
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

inline Picture FromImage(const ImageBuffer& image)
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

inline std::string Describe(const uint8_t* pixel)
{
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

inline void ExpectKeyPixels(const Picture& picture, const char* what, Path path)
{
    const View view{picture.width, picture.height};
    for (const KeyPixel& key : KeyPixels(view, path)) {
        ASSERT_TRUE(key.column >= 0 && key.column < picture.width && key.row >= 0 && key.row < picture.height)
            << key.name;
        const uint8_t* pixel = picture.At(key.column, key.row);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], std::lround(key.expected[c] * 255.0f), key.tolerance ? key.tolerance : kKeyTolerance)
                << what << ": " << key.name << " at (" << key.column << ", " << key.row << ") is " << Describe(pixel);
    }
}

// The largest difference of a channel of the pixel from the colour, in 8-bit steps.
inline int LargestDifference(const uint8_t* pixel, const Rgb& colour)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, int(std::labs(pixel[c] - std::lround(colour[c] * 255.0f))));
    return largest;
}

// The marker's swatch: a 40 x 40 pixel square 10 pixels in from the lower right corner, drawn in immediate mode
// with its unlit colour; the pixel just left of it is the scene.
constexpr Rgb kSwatchColour = {0.9f, 0.9f, 0.2f};
inline void ExpectTheSwatch(const Picture& picture, const char* what)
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

// A GUI rectangle's pixel (column, row from the top) in its colour, and the pixel beside it (same row) not.
inline void ExpectInsideAndBeside(const Picture& picture, const char* what, const char* name, int column,
                                  int rowFromTop, int besideColumn, const Rgb& colour)
{
    const int row = picture.height - 1 - rowFromTop;
    ASSERT_TRUE(row >= 0 && column < picture.width && besideColumn >= 0 && besideColumn < picture.width) << what;
    const uint8_t* inside = picture.At(column, row);
    EXPECT_LE(LargestDifference(inside, colour), kKeyTolerance)
        << what << ": inside " << name << " at (" << column << ", " << row << ") is " << Describe(inside);
    const uint8_t* beside = picture.At(besideColumn, row);
    EXPECT_GT(LargestDifference(beside, colour), 4 * kKeyTolerance)
        << what << ": beside " << name << " at (" << besideColumn << ", " << row << ") is " << Describe(beside);
}

// The HUD's GUI window (4, 116, 80, 56) in GUI points from the top left, one point a pixel: near its lower right
// corner, clear of its title and label, its box style's white background; just right of it, the scene.
inline void ExpectTheOverlayWindow(const Picture& picture, const char* what)
{
    ExpectInsideAndBeside(picture, what, "the GUI window", 4 + 80 - 8, 116 + 56 - 6, 4 + 80 + 1, {1.0f, 1.0f, 1.0f});
}

// The HUD's "Rest" button (248, 104, 68, 24) in the game skin: inside its left padding, clear of the centred text,
// the skin's flat button colour (200, 120, 40); just left of it, the scene.
inline void ExpectTheSkinnedButton(const Picture& picture, const char* what)
{
    ExpectInsideAndBeside(picture, what, "the skinned button", 248 + 3, 104 + 12, 248 - 2,
                          {200.0f / 255.0f, 120.0f / 255.0f, 40.0f / 255.0f});
}

// Left of the banner's edge the pixel shows what lies behind, not the banner's lit stone.
inline void ExpectBesideTheBanner(const Picture& picture, const char* what)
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
// layer drawn there, times the layer's vertex colour. Red is whole in every colour the particles take, so it counts
// the layers; green and blue each lie between the count of tints scaled by their lowest vertex channel (fade) and
// the count of whole tints.
struct LayerFade
{
    double green = 1.0;
    double blue = 1.0;
};
inline void ExpectTintsOverTheLawn(const Picture& picture, const char* what, const char* name, Vec3 point, long fewest,
                                   long most, LayerFade fade = {})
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
    const long count = std::lround((pixel[0] / 255.0 - behind[0]) / kSprayTint[0]);
    EXPECT_GE(count, fewest) << what << ": the " << name << "'s pixel is " << Describe(pixel);
    EXPECT_LE(count, most) << what << ": the " << name << "'s pixel is " << Describe(pixel);
    const double lowest[3] = {1.0, fade.green, fade.blue};
    const auto level = [&](int c, double scale) {
        return std::lround(std::min(1.0, behind[c] + count * kSprayTint[c] * scale) * 255.0);
    };
    for (int c = 0; c < 3; ++c) {
        const long tolerance = kKeyTolerance + count / 2;
        EXPECT_GE(pixel[c], level(c, lowest[c]) - tolerance)
            << what << ": the " << name << " at (" << column << ", " << row << ") is " << Describe(pixel) << ", "
            << count << " layers over the lawn";
        EXPECT_LE(pixel[c], level(c, 1.0) + tolerance)
            << what << ": the " << name << " at (" << column << ", " << row << ") is " << Describe(pixel) << ", "
            << count << " layers over the lawn";
    }
}

// The "Stamp" projector: orthographic, size 0.5 and aspect 1, 3 above (-3, 0, -6) facing down, its shader adding
// the tint inside its box. The lawn at the footprint's centre is the lit lawn plus the tint; 0.1 beyond the edge
// of the box on the side nearer the camera it is plain lit lawn.
constexpr Vec3 kStampPosition = {-3, 3, -6};
constexpr double kStampHalfSize = 0.5;
constexpr Rgb kStampTint = {0.3f, 0.1f, 0.4f};

inline void ExpectTheStamp(const Picture& picture, const char* what)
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

inline void ExpectTheLogo(const Picture& picture, const char* what)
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

// The HUD overlay's label: a white box 200 x 32 points at (44, 196) from the screen's upper left, padded by 6, with
// "Quiet courtyard" in (0.1, 0.1, 0.2) at the padding's upper left, about 126 pixels wide at the built-in font's
// 16 px. Right of the text the box is white; the text's pixels reach its colour; left of the box lies the lawn.
constexpr int kOverlayLeft = 44, kOverlayTop = 196, kOverlayWidth = 200, kOverlayHeight = 32, kOverlayPadding = 6;
constexpr Rgb kOverlayTextColour = {0.1f, 0.1f, 0.2f};

inline void ExpectTheOverlayBox(const Picture& picture, const char* what)
{
    const Rgb white = {1.0f, 1.0f, 1.0f};
    // Rows count from the bottom.
    const int bottom = picture.height - kOverlayTop - kOverlayHeight, middle = bottom + kOverlayHeight / 2;
    ASSERT_TRUE(bottom >= 0 && kOverlayLeft + kOverlayWidth <= picture.width) << what;
    const int clear = kOverlayLeft + kOverlayWidth - kOverlayPadding - 2;
    const uint8_t* inside = picture.At(clear, middle);
    EXPECT_LE(LargestDifference(inside, white), kKeyTolerance)
        << what << ": the overlay box right of its text at (" << clear << ", " << middle << ") is " << Describe(inside);
    const uint8_t* left = picture.At(kOverlayLeft - 1, middle);
    EXPECT_GT(LargestDifference(left, white), 4 * kKeyTolerance)
        << what << ": left of the overlay box at (" << kOverlayLeft - 1 << ", " << middle << ") is " << Describe(left);
    // The darkest pixel inside the padding is one a glyph covers whole.
    int darkest = 255 * 3, darkestColumn = 0, darkestRow = 0;
    for (int row = bottom + kOverlayPadding; row < bottom + kOverlayHeight - kOverlayPadding; ++row)
        for (int column = kOverlayLeft + kOverlayPadding; column < clear; ++column) {
            const uint8_t* pixel = picture.At(column, row);
            if (const int sum = pixel[0] + pixel[1] + pixel[2]; sum < darkest) {
                darkest = sum;
                darkestColumn = column;
                darkestRow = row;
            }
        }
    const uint8_t* text = picture.At(darkestColumn, darkestRow);
    EXPECT_LE(LargestDifference(text, kOverlayTextColour), kKeyTolerance)
        << what << ": the overlay's text at its darkest (" << darkestColumn << ", " << darkestRow << ") is "
        << Describe(text);
}

// The crate's trail: the crate falls from (0, 3, 0) to rest at (0, 0.5, 0), recording its path; the ribbon's colour
// goes along the five gradient keys by point index (head first), each point's key colour from the fixed-point
// lookup, times the trail material's tint, added to what lies behind (the lawn beyond the crate).
constexpr double kCrateStartHeight = 3.0;
constexpr double kCrateRestHeight = 0.5;
constexpr Rgb kTrailTint = {0.5f, 0.5f, 0.5f};

// The polyline the trail drew: the crate's position, then its points newest first.
inline std::vector<Vec3> TrailPolyline(const TrailRenderer& trail)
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
inline void ExpectTheTrailMidwayUpTheFall(const Picture& picture, const char* what, const TrailRenderer& trail)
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
inline std::vector<PixelQuad> LabelQuads()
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
inline void ExpectTheTitle(const Picture& picture, const std::vector<PixelQuad>& quads, const char* what)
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
inline Rgb SignCentreColour()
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

inline void ExpectTheSign(const Picture& picture, const Vec3& signCentre, const char* what)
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
inline bool ReflectedOffTheBall(const View& view, int column, int row, Vec3& reflected)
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
inline std::array<std::array<int, 2>, 2> MirrorBallKeyPixels(const View& view)
{
    std::array<std::array<int, 2>, 2> pixels{};
    view.Project(kMirrorBallCentre, pixels[0][0], pixels[0][1]);
    view.Project(kMirrorBallCentre + view.right * (kBallLawnAcross * kMirrorBallRadius) +
                     view.up * (kBallLawnUp * kMirrorBallRadius),
                 pixels[1][0], pixels[1][1]);
    return pixels;
}

inline void ExpectTheMirrorBall(const Picture& picture, const char* what)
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

inline void ExpectThePlaque(const Picture& picture, const char* what)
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

// Particles going up and coming down overlap the pixel above the emitter; the pebble shows two faces. The spray's
// colour fades over life from white to (255, 128, 0): rising at 3 units a second under gravity, its particles are
// back down past the point (less half their size, 0.075 below) within 0.57 s of their 1.2 s, under half their life,
// so no layer there is below green 1 - 0.5 x 127/255 or blue 0.5.
inline void ExpectParticlesOverTheLawn(const Picture& picture, const char* what)
{
    ExpectTintsOverTheLawn(picture, what, "spray", kAboveTheSpray, 1, 8, LayerFade{1.0 - 0.5 * 127.0 / 255.0, 0.5});
    ExpectTintsOverTheLawn(picture, what, "pebble", kPebble, 2, 2);
}

// The walker, the "Cube" mesh scaled 0.5 in the blocks' material, stops at the gate. What may stand between it and
// the camera or the sun there: the banner (taken as a thin box), the bar up at 2 (a cube scaled 0.2, 0.2, 3 about
// the gate's (-4, 2, 1)) and the blocks.
constexpr double kWalkerHalfSize = 0.25;
inline std::vector<Box> InTheWayOfTheWalker()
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
inline bool InSight(Vec3 point, const std::vector<Box>& inTheWay)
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
inline Box WalkerBounds(const WalkerPose& walker)
{
    Vec3 half = {0, 0, 0};
    for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        const Vec3 turned = Rotate(walker.rotation, axis) * kWalkerHalfSize;
        half = half + Vec3{std::fabs(turned.x), std::fabs(turned.y), std::fabs(turned.z)};
    }
    return {walker.position, half};
}

inline std::optional<KeyPixel> WalkerKeyPixel(const View& view, const WalkerPose& walker)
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
inline void ExpectTheWalker(const Picture& picture, const KeyPixel& key, bool there, const char* what)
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

inline Image* g_Frame = nullptr;

constexpr int kFrames = 75;
constexpr double kFrameSeconds = 1.0 / 50.0;
inline double g_Now = 0.0;
inline double TestClock()
{
    return g_Now;
}
inline void NoSleep(double)
{
}

// Before the frame is presented the back buffer still holds it.
// Set while the read frame's statistics are taken, from BeginFrameStats up to the read.
inline bool g_CountingFrame = false;
inline GfxDeviceStats g_FrameStats;

inline void ReadFrame()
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
inline void KeepDefaultScreenSize()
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
inline bool g_WalkerArrived = false;
inline void NoteTheWalkersArrival(const EngineString& message, const EngineString&, LogType, bool)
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

inline WalkerPose PoseOf(const char* name)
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
inline void ExpectTheWalkerAfterItsArrival(const Picture& frame75)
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

inline SceneObjects FindSceneObjects(const std::vector<PixelQuad>& title)
{
    SceneObjects scene;
    if (GameObject* crate = FindNamed<GameObject>("Crate"))
        scene.trail = static_cast<const TrailRenderer*>(crate->FindComponentExactClass(TrailRenderer::kClassID));
    scene.title = title;
    scene.signCentre = PoseOf("Sign").position;
    return scene;
}

// The frame and its reference, made by an earlier run, agree within the frame tolerance everywhere.
inline void ExpectTheReference(const Picture& frame, const Picture& reference)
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
inline void ExpectTheScene(const Picture& picture, const char* what, const SceneObjects& scene, Path path)
{
    ExpectKeyPixels(picture, what, path);
    ExpectBesideTheBanner(picture, what);
    ExpectTheSwatch(picture, what);
    ExpectTheOverlayWindow(picture, what);
    ExpectTheSkinnedButton(picture, what);
    ExpectParticlesOverTheLawn(picture, what);
    ExpectTheStamp(picture, what);
    ExpectTheTrailMidwayUpTheFall(picture, what, *scene.trail);
    ExpectTheTitle(picture, scene.title, what);
    ExpectTheSign(picture, scene.signCentre, what);
    ExpectTheMirrorBall(picture, what);
    ExpectThePlaque(picture, what);
    ExpectTheLogo(picture, what);
    ExpectTheOverlayBox(picture, what);
}

// The sample's frame after the fixed passes on the test clock, read back before it is presented; its statistics
// show the blocks' shadows drawn in dynamic batches. beforeTheLast runs before the pass that is read.
inline std::unique_ptr<Image> RenderTheFrame(void (*beforeTheLast)() = nullptr)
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

// Runs a test of this suite alone in a process of its own, with the variables assigned (shell words) in front, and
// keeps what it printed; its exit status.
inline int RunFrameTestAlone(const std::string& assignments, const char* test, std::string& output)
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
} // namespace sample_frame
