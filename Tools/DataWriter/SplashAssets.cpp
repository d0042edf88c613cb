#include "Tools/DataWriter/SplashAssets.h"

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/SplashLogo.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
struct Point
{
    float x, y, z;
};

constexpr Point kLogoCentre = {25.0f, 80.0f, 0.0f};
constexpr float kHexagonRadius = 170.0f;

// The assembled figure: a hexagon of six sectors, each cut into four triangles, the sectors at two heights in
// turn, and a small raised triangle of four over the centre: 28 triangles in seven planes.
std::vector<std::array<Point, 3>> AssembledTriangles()
{
    std::vector<std::array<Point, 3>> triangles;
    auto midpoint = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; };
    auto subdivide = [&](Point a, Point b, Point c) {
        const Point ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        triangles.push_back({a, ab, ca});
        triangles.push_back({ab, b, bc});
        triangles.push_back({ca, bc, c});
        triangles.push_back({ab, bc, ca});
    };
    for (int sector = 0; sector < 6; ++sector) {
        const float z = sector % 2 ? 14.0f : 0.0f;
        const float from = float(sector) * 3.14159265f / 3.0f;
        const float to = float(sector + 1) * 3.14159265f / 3.0f;
        subdivide({kLogoCentre.x, kLogoCentre.y, z},
                  {kLogoCentre.x + kHexagonRadius * std::cos(from), kLogoCentre.y + kHexagonRadius * std::sin(from), z},
                  {kLogoCentre.x + kHexagonRadius * std::cos(to), kLogoCentre.y + kHexagonRadius * std::sin(to), z});
    }
    const float capRadius = 64.0f;
    Point cap[3];
    for (int corner = 0; corner < 3; ++corner) {
        const float angle = 1.5707963f + float(corner) * 2.0943951f;
        cap[corner] = {kLogoCentre.x + capRadius * std::cos(angle), kLogoCentre.y + capRadius * std::sin(angle), 36.0f};
    }
    subdivide(cap[0], cap[1], cap[2]);
    return triangles;
}

float Smooth(float s)
{
    s = std::clamp(s, 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

// A 5 x 7 pixel font of the letters the text needs, one row per byte (the low five bits, the left one highest).
struct Glyph
{
    char letter;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
};
constexpr char kSplashText[] = "MADE WITH ORBEL";
constexpr int kTextWidth = 256;
constexpr int kTextHeight = 64;
constexpr int kGlyphScale = 3;

const Glyph* FindGlyph(char letter)
{
    for (const Glyph& glyph : kGlyphs)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

// Rows from the bottom, as textures store them.
std::vector<PackedColor32> TextPixels()
{
    std::vector<PackedColor32> pixels(size_t(kTextWidth) * kTextHeight, PackedColor32(255, 255, 255, 0));
    const int advance = 6 * kGlyphScale;
    const int length = int(sizeof kSplashText) - 1;
    const int left = (kTextWidth - (length * advance - kGlyphScale)) / 2;
    const int top = (kTextHeight - 7 * kGlyphScale) / 2;
    for (int i = 0; i < length; ++i) {
        const Glyph* glyph = FindGlyph(kSplashText[i]);
        if (!glyph)
            continue;
        for (int row = 0; row < 7 * kGlyphScale; ++row)
            for (int column = 0; column < 5 * kGlyphScale; ++column)
                if (glyph->rows[row / kGlyphScale] & (0x10 >> (column / kGlyphScale))) {
                    const int x = left + i * advance + column;
                    const int y = kTextHeight - 1 - (top + row);
                    pixels[size_t(y) * kTextWidth + x].a = 255;
                }
    }
    return pixels;
}
} // namespace

SplashLogo MakeSplashLogoFigure()
{
    const std::vector<std::array<Point, 3>> assembled = AssembledTriangles();
    SplashLogo logo;
    logo.keyframes.assign(size_t(kSplashKeyframeCount) * kSplashKeyframeFloats, 0.0f);
    const int last = kSplashKeyframeCount - 1;
    for (int key = 0; key < kSplashKeyframeCount; ++key) {
        float* frame = logo.keyframes.data() + size_t(key) * kSplashKeyframeFloats;
        for (int triangle = 0; triangle < kSplashTriangleCount; ++triangle) {
            // Each piece arrives a little after the one before, turning into place from a scattered start.
            const float delay = 0.5f * float(triangle) / kSplashTriangleCount;
            const float arrived = Smooth((float(key) / last - delay) / (1.0f - delay));
            const std::array<Point, 3>& corners = assembled[size_t(triangle)];
            const Point centre = {(corners[0].x + corners[1].x + corners[2].x) / 3,
                                  (corners[0].y + corners[1].y + corners[2].y) / 3,
                                  (corners[0].z + corners[1].z + corners[2].z) / 3};
            const float direction = float(triangle) * 2.3999632f;
            const float away = (1.0f - arrived) * 420.0f;
            const float turn = (1.0f - arrived) * (triangle % 2 ? 2.5f : -2.5f);
            const float scale = 0.2f + 0.8f * arrived;
            for (int corner = 0; corner < 3; ++corner) {
                const float dx = (corners[size_t(corner)].x - centre.x) * scale;
                const float dy = (corners[size_t(corner)].y - centre.y) * scale;
                float* vertex = frame + (triangle * 3 + corner) * kSplashVertexFloats;
                vertex[0] = centre.x + dx * std::cos(turn) - dy * std::sin(turn) + away * std::cos(direction);
                vertex[1] = centre.y + dx * std::sin(turn) + dy * std::cos(turn) + away * std::sin(direction);
                vertex[2] = centre.z - (1.0f - arrived) * 150.0f * float(triangle % 3);
            }
        }
    }
    for (int triangle = 0; triangle < kSplashTriangleCount; ++triangle)
        for (int corner = 0; corner < 3; ++corner)
            logo.triangles[triangle][corner] = static_cast<uint16_t>(triangle * 3 + corner);
    return logo;
}

bool DescribeSplashAsset(const rapidjson::Value& splash, Object& object, const std::string& path, std::string& error)
{
    const std::string kind = splash.IsString() ? splash.GetString() : "";
    if (kind == "logo") {
        if (object.GetClassID() != TextAsset::kClassID)
            return DescriptionError(error, path, "splash: the logo is a \"TextAsset\"");
        const std::string bytes = WriteSplashLogo(MakeSplashLogoFigure());
        static_cast<TextAsset&>(object).SetScriptTextChecked(EngineString(bytes.data(), bytes.size()), true);
        return true;
    }
    if (kind == "text") {
        if (object.GetClassID() != Texture2D::kClassID)
            return DescriptionError(error, path, "splash: the text is a \"Texture2D\"");
        auto& texture = static_cast<Texture2D&>(object);
        const std::vector<PackedColor32> pixels = TextPixels();
        if (!texture.InitTexture(kTextWidth, kTextHeight, kTexFormatRGBA32, 0) ||
            !texture.SetPixels32(0, pixels.data(), int(pixels.size())))
            return DescriptionError(error, path, "splash: the text image cannot be stored");
        texture.SetIsReadable(true);
        return true;
    }
    return DescriptionError(error, path, "splash: expected \"logo\" or \"text\"");
}
