// The colour modules' gradient in its script form: constant states both ways, gradient states refused on reading
// and copied from the script's objects on writing, a null object leaving the gradient alone.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Particles/Scripting/MinMaxGradientScripting.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
constexpr const char* kUnreadable =
    "Reading particle gradients from script is unsupported unless they are in constant mode";

MinMaxGradient TwoColours()
{
    MinMaxGradient gradient;
    gradient.minColor = PackedColor32(0, 51, 102, 255);
    gradient.maxColor = PackedColor32(255, 204, 153, 0);
    return gradient;
}

// A gradient of one colour: red to red.
Gradient Red()
{
    Gradient red;
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0}, {1, 0, 0, 1, 1}};
    red.SetColorKeys(colors, 2);
    return red;
}
} // namespace

TEST(MinMaxGradientScripting, ConstantStatesAreReadAsFloatsAndGradientStatesOnlyAsTheirMode)
{
    const struct
    {
        MinMaxGradientState state;
        bool readsMin;
        bool readsMax;
    } cases[] = {
        {MinMaxGradientState::SingleColor, false, true},
        {MinMaxGradientState::RandomBetweenColors, true, true},
        {MinMaxGradientState::SingleGradient, false, false},
        {MinMaxGradientState::RandomBetweenGradients, false, false},
    };
    for (const auto& c : cases) {
        MinMaxGradient gradient = TwoColours();
        gradient.minMaxState = c.state;
        MinMaxGradientScriptForm script;
        script.minColor = script.maxColor = ColorRGBAf(-1, -1, -1, -1);
        ReportCapture log;
        MinMaxGradientToScript(gradient, script);
        EXPECT_EQ(log.Contains(kUnreadable), !c.readsMax) << int(c.state);
        EXPECT_EQ(int(c.state), script.mode);
        EXPECT_EQ(c.readsMin ? ColorRGBAf(0, 0.2f, 0.4f, 1) : ColorRGBAf(-1, -1, -1, -1), script.minColor);
        EXPECT_EQ(c.readsMax ? ColorRGBAf(1, 0.8f, 0.6f, 0) : ColorRGBAf(-1, -1, -1, -1), script.maxColor);
    }
}

TEST(MinMaxGradientScripting, WrittenColoursAreClampedAndRoundedIntoBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MinMaxGradientScriptForm script;
    script.mode = 2;
    script.minColor = ColorRGBAf(0.5f, -3.0f, nan, 0.2f);
    script.maxColor = ColorRGBAf(7.0f, 1.0f, 0.001f, 0.999f);
    MinMaxGradient gradient;
    MinMaxGradientFromScript(script, gradient);
    EXPECT_EQ(MinMaxGradientState::RandomBetweenColors, gradient.minMaxState);
    EXPECT_EQ(PackedColor32(128, 0, 0, 51), gradient.minColor);
    EXPECT_EQ(PackedColor32(255, 255, 0, 255), gradient.maxColor);

    // Mode 0 writes the max colour only.
    script.mode = 0;
    script.minColor = ColorRGBAf(1, 1, 1, 1);
    script.maxColor = ColorRGBAf(0, 0, 1, 1);
    MinMaxGradientFromScript(script, gradient);
    EXPECT_EQ(MinMaxGradientState::SingleColor, gradient.minMaxState);
    EXPECT_EQ(PackedColor32(128, 0, 0, 51), gradient.minColor);
    EXPECT_EQ(PackedColor32(0, 0, 255, 255), gradient.maxColor);
}

TEST(MinMaxGradientScripting, AGradientStateWithoutScriptObjectsKeepsTheNativeGradients)
{
    for (int mode : {1, 3, 9}) {
        MinMaxGradient gradient;
        gradient.maxGradient = Red();
        gradient.minGradient = Red();
        MinMaxGradientScriptForm script;
        script.mode = mode;
        MinMaxGradientFromScript(script, gradient);
        EXPECT_EQ(mode, int(gradient.minMaxState));
        EXPECT_EQ(PackedColor32(255, 0, 0, 255), gradient.maxGradient.Evaluate(0.5f)) << mode;
        EXPECT_EQ(PackedColor32(255, 0, 0, 255), gradient.minGradient.Evaluate(0.5f)) << mode;
    }
}
