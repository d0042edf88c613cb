#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/ColorNames.h"
#include "Runtime/Foundation/Math/HalfFloatTables.h"

#include <cmath>
#include <cstring>

namespace {
TEST(ParseHtmlColor, AcceptedTexts)
{
    struct Case
    {
        const char* text;
        uint32_t rgba;
    };
    const Case cases[] = {
        {"#F00", 0xff0000ff},      {"#f008", 0xff000088},     {"#00ff0080", 0x00ff0080}, {"#1a2B3c", 0x1a2b3cff},
        {"#AbCdEf12", 0xabcdef12}, {"red", 0xff0000ff},       {"RED", 0xff0000ff},       {"Grey", 0x808080ff},
        {"darkBlue", 0x0000a0ff},  {"LightBlue", 0xadd8e6ff}, {"aqua", 0x00ffffff},      {"magenta", 0xff00ffff},
        {"black", 0x000000ff},
    };
    for (const Case& c : cases) {
        PackedColor32 color(1, 2, 3, 4);
        EXPECT_TRUE(ParseHtmlColor(EngineString(c.text), color)) << c.text;
        EXPECT_EQ(c.rgba, color.ToRGBA()) << c.text;
    }
}

TEST(ParseHtmlColor, MalformedTextsFailAndLeaveWhite)
{
    const char* cases[] = {"",        "#",         "#12",   "#12345",     "#1234567", "#1234567890",
                           "#12G456", "#ff00ff0g", "gray",  "re",         "redd",     " red",
                           "red ",    "#+12",      "##123", "rgb(1,2,3)", "#-1-1",    "#0x12"};
    for (const char* text : cases) {
        PackedColor32 color(1, 2, 3, 4);
        EXPECT_FALSE(ParseHtmlColor(EngineString(text), color)) << text;
        EXPECT_EQ(0xffffffffu, color.ToRGBA()) << text;
    }

    // A NUL inside the text is not a terminator for the comparison.
    PackedColor32 color;
    EXPECT_FALSE(ParseHtmlColor(EngineString("red\0x", 5), color));
}

uint16_t HalfOf(float value)
{
    return FloatToHalf(value);
}

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(FloatToHalf, DocumentedValues)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7BFF}, // truncated, not rounded
        {65536.0f, 0x7C00},
        {1e6f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(3.0f, -16), 0x0300},
        {-2.0f, 0xC000},
        {-0.0f, 0x8000},
        {-std::ldexp(1.0f, -30), 0x8000},
        {0.5f, 0x3800},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, HalfOf(c.value)) << c.value;

    uint16_t nan = HalfOf(FloatFromBits(0x7FC00000));
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x03FF);
}

TEST(FloatToHalf, TablesFollowTheExponentRanges)
{
    const FloatToHalfTables& tables = BuildFloatToHalfTables();
    EXPECT_EQ(&tables, &BuildFloatToHalfTables());
    EXPECT_EQ(0, tables.base[0]);
    EXPECT_EQ(24, tables.shift[0]);
    EXPECT_EQ(0x0001, tables.base[127 - 24]);
    EXPECT_EQ(23, tables.shift[127 - 24]);
    EXPECT_EQ(0x0200, tables.base[127 - 15]);
    EXPECT_EQ(14, tables.shift[127 - 15]);
    EXPECT_EQ(0x0400, tables.base[127 - 14]);
    EXPECT_EQ(13, tables.shift[127 - 14]);
    EXPECT_EQ(0x7800, tables.base[127 + 15]);
    EXPECT_EQ(0x7C00, tables.base[127 + 16]);
    EXPECT_EQ(24, tables.shift[127 + 16]);
    EXPECT_EQ(0x7C00, tables.base[255]);
    EXPECT_EQ(13, tables.shift[255]);
}

int g_SettingsColorSpace = -1;
bool g_SupportsLinear = false;
int SettingsColorSpace()
{
    return g_SettingsColorSpace;
}
bool SupportsLinear()
{
    return g_SupportsLinear;
}

TEST(ActiveColorSpace, CacheFollowsSettingsAndCapabilities)
{
    // Nothing filled in yet: no settings, so nothing is cached.
    EXPECT_EQ(-1, GetCachedActiveColorSpace());
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(-1, GetCachedActiveColorSpace());

    ColorSpaceSources sources;
    sources.getSettingsColorSpace = SettingsColorSpace;
    sources.supportsLinearColorSpace = SupportsLinear;
    SetColorSpaceSources(sources);

    g_SettingsColorSpace = 1;
    g_SupportsLinear = false;
    EXPECT_EQ(kGammaColorSpace, GetActiveColorSpace());
    EXPECT_EQ(kGammaColorSpace, GetCachedActiveColorSpace());

    g_SupportsLinear = true;
    EXPECT_EQ(kLinearColorSpace, GetActiveColorSpace());
    EXPECT_EQ(kLinearColorSpace, GetCachedActiveColorSpace());

    // Settings gone: -1 returned, the cached value stays.
    g_SettingsColorSpace = -1;
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(kLinearColorSpace, GetCachedActiveColorSpace());

    // Other sources: the cached value was read from the old ones.
    SetColorSpaceSources(ColorSpaceSources());
    EXPECT_EQ(-1, GetCachedActiveColorSpace());
}
} // namespace

#include "Runtime/Foundation/Math/GammaConversion.h"

namespace {
TEST(GammaConversion, BothDirectionsBelowAtAndAboveOne)
{
    struct Case
    {
        float input;
        float toLinear;
        float toGamma;
    };
    const Case cases[] = {
        {-1.0f, -1.0f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {0.002f, 0.002f / 12.92f, 0.002f * 12.92f},
        {0.04045f, 0.04045f / 12.92f, 1.055f * std::pow(0.04045f, 1.0f / 2.4f) - 0.055f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f},
        {0.999f, std::pow((0.999f + 0.055f) / 1.055f, 2.4f), 1.055f * std::pow(0.999f, 1.0f / 2.4f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {1.001f, std::pow(1.001f, 2.2f), std::pow(1.001f, 1.0f / 2.2f)},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 1.0f / 2.2f)},
        {16.0f, std::pow(16.0f, 2.2f), std::pow(16.0f, 1.0f / 2.2f)},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GammaToLinearSpace(c.input), c.toLinear) << c.input;
        EXPECT_FLOAT_EQ(LinearToGammaSpace(c.input), c.toGamma) << c.input;
    }
    EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_EQ(LinearToGammaSpace(1.0f), 1.0f);
}
} // namespace
