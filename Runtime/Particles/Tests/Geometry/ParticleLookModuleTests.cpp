// The colour, size and texture-sheet passes of the render-time evaluation, and the single-particle rule scripts
// read, over hand-made particles.
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lookmoduletests {
using motionmodulecurves::SetKeys;
using motionmodulecurves::SetScalar;
using Slot = ParticleRenderModules::Slot;

std::string Text(PackedColor32 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// White to (255, 128, 0, 255) over 0 to 1, opaque.
void SetWhiteToOrange(Gradient& gradient)
{
    const GradientColorKey colors[] = {{1.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 128.0f / 255.0f, 0.0f, 1.0f, 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
}

class LookModulePass : public testing::Test
{
protected:
    // Particles of colour (200, 200, 200, 255), size 2, at the given ages (percent) and speeds along y.
    void AddParticles(std::vector<float> ages, std::vector<float> speeds = {})
    {
        const uint32_t count = uint32_t(ages.size());
        ASSERT_TRUE(particles.Resize(count));
        for (uint32_t i = 0; i < count; ++i) {
            particles.color[i] = PackedColor32(200, 200, 200, 255);
            particles.size[i] = 2.0f;
            particles.lifetimePercent[i] = ages[i];
            particles.invStartLifetime[i] = 1.0f;
            particles.velocity[i] = Vector3f(0.0f, speeds.empty() ? 0.0f : speeds[i], 0.0f);
            particles.animatedVelocity[i] = Vector3f();
            particles.randomSeed[i] = 77u + 104729u * i;
        }
        colors.assign(count, PackedColor32());
        sizes.assign(count, 0.0f);
        frames.assign(count, -1.0f);
    }

    template <typename T> T& Enable(Slot slot)
    {
        T* module = NewWithLabel<T>(kMemParticles);
        module->enabled = true;
        particles.renderModules.Adopt(slot, module, kMemParticles);
        return *module;
    }

    void Evaluate(bool withFrames = true)
    {
        ParticleSystem::EvaluateRenderValues(particles.renderModules, particles, colors.data(), sizes.data(),
                                             withFrames ? frames.data() : nullptr, 0, particles.GetParticleCount());
    }

    ParticleArrays particles;
    std::vector<PackedColor32> colors;
    std::vector<float> sizes;
    std::vector<float> frames;
};

TEST_F(LookModulePass, ColoursAreMultipliedByEveryStateOfTheModuleColour)
{
    AddParticles({0.0f, 50.0f, 100.0f});
    particles.color[0] = PackedColor32(200, 200, 200, 200);
    particles.color[1] = PackedColor32(255, 255, 255, 255);
    ColorModule& module = Enable<ColorModule>(Slot::kColorModule);
    module.gradient.maxColor = PackedColor32(128, 64, 0, 255);
    Evaluate();
    // A channel of 255 keeps the particle's; white takes the module's colour.
    EXPECT_EQ("100,50,0,200", Text(colors[0]));
    EXPECT_EQ("128,64,0,255", Text(colors[1]));

    particles.color[1] = PackedColor32(255, 255, 255, 255);
    module.gradient.minMaxState = MinMaxGradientState::SingleGradient;
    SetWhiteToOrange(module.gradient.maxGradient);
    particles.color[0] = particles.color[2] = PackedColor32(255, 255, 255, 255);
    Evaluate();
    EXPECT_EQ("255,255,255,255", Text(colors[0]));
    EXPECT_EQ("255,191,127,255", Text(colors[1]));
    EXPECT_EQ("255,128,0,255", Text(colors[2]));

    // Random between colours: a particle's own blend, fixed for its life, within the two.
    module.gradient.minMaxState = MinMaxGradientState::RandomBetweenColors;
    module.gradient.minColor = PackedColor32(0, 0, 0, 255);
    module.gradient.maxColor = PackedColor32(255, 255, 255, 255);
    Evaluate();
    std::vector<PackedColor32> first = colors;
    particles.lifetimePercent[0] = 90.0f;
    Evaluate();
    EXPECT_EQ(first, colors);
    EXPECT_FALSE(colors[0] == colors[1] && colors[1] == colors[2]);

    // Random between gradients whose ends agree gives that end for every particle.
    module.gradient.minMaxState = MinMaxGradientState::RandomBetweenGradients;
    SetWhiteToOrange(module.gradient.minGradient);
    particles.lifetimePercent[0] = 100.0f;
    Evaluate();
    EXPECT_EQ("255,128,0,255", Text(colors[0]));
}

TEST_F(LookModulePass, ColourBySpeedTakesTheGradientEndsOutsideTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AddParticles({50.0f, 50.0f, 50.0f, 50.0f}, {1.0f, 9.0f, 5.0f, nan});
    for (uint32_t i = 0; i < 4; ++i)
        particles.color[i] = PackedColor32(255, 255, 255, 255);
    ColorBySpeedModule& module = Enable<ColorBySpeedModule>(Slot::kColorBySpeedModule);
    module.range = Vector2f(2.0f, 8.0f);
    module.gradient.minMaxState = MinMaxGradientState::SingleGradient;
    SetWhiteToOrange(module.gradient.maxGradient);
    Evaluate();
    EXPECT_EQ("255,255,255,255", Text(colors[0]));
    EXPECT_EQ("255,128,0,255", Text(colors[1]));
    EXPECT_EQ("255,191,127,255", Text(colors[2]));
    EXPECT_EQ("255,255,255,255", Text(colors[3]));
}

TEST_F(LookModulePass, SizesAreScaledByTheCurveAndNeverDrawnBelowZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AddParticles({0.0f, 50.0f, 100.0f}, {0.0f, 5.0f, 20.0f});
    SizeModule& size = Enable<SizeModule>(Slot::kSizeModule);
    const struct
    {
        const char* name;
        std::vector<float> keys;
        MinMaxCurveState state;
        float scalar;
        float expected[3];
    } cases[] = {
        {"scalar", {1.0f, 1.0f}, MinMaxCurveState::ScalarValue, 1.5f, {3.0f, 3.0f, 3.0f}},
        {"falling cubic", {1.0f, 0.5f}, MinMaxCurveState::ScaledCurve, 1.0f, {2.0f, 1.5f, 1.0f}},
        {"full curve", {1.0f, 0.875f, 0.75f, 0.625f, 0.5f}, MinMaxCurveState::ScaledCurve, 1.0f, {2.0f, 1.5f, 1.0f}},
        {"below zero", {-1.0f, -1.0f}, MinMaxCurveState::ScaledCurve, 1.0f, {0.0f, 0.0f, 0.0f}},
        {"not a number", {1.0f, 1.0f}, MinMaxCurveState::ScaledCurve, nan, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SetKeys(size.curve, c.keys, c.state, c.scalar);
        Evaluate();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.expected[i], sizes[i], 1e-5f) << c.name << " " << i;
    }

    // The speed module multiplies after the lifetime one: 0, 5 and 20 over (0, 10) to a curve of 0 to 1 (x 2).
    SetScalar(size.curve, 0.5f);
    SizeBySpeedModule& bySpeed = Enable<SizeBySpeedModule>(Slot::kSizeBySpeedModule);
    bySpeed.range = Vector2f(0.0f, 10.0f);
    SetKeys(bySpeed.curve, {1.0f, 0.0f, 1.0f}, MinMaxCurveState::ScaledCurve, 2.0f);
    Evaluate();
    EXPECT_NEAR(2.0f, sizes[0], 1e-5f);
    EXPECT_NEAR(0.0f, sizes[1], 1e-5f);
    EXPECT_NEAR(2.0f, sizes[2], 1e-5f);
}

TEST_F(LookModulePass, FramesFollowTheSheetAndStayWithinIt)
{
    AddParticles({0.0f, 50.0f, 99.0f});
    // Without the module a frames array is zeroed.
    Evaluate();
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}), frames);
    UVModule& uv = Enable<UVModule>(Slot::kUVModule);
    struct Case
    {
        const char* name;
        float frame;
        float cycles;
        int32_t tilesX, tilesY, type, row;
        bool randomRow;
        float expected;
    };
    const Case cases[] = {
        {"defaults", 0.0f, 1.0f, 1, 1, UVModule::kWholeSheet, 0, true, 0.0f},
        {"whole sheet, three cycles", 0.5f, 3.0f, 4, 4, UVModule::kWholeSheet, 0, true, 0.5f},
        {"row 2 of 4 x 4", 0.5f, 1.0f, 4, 4, UVModule::kSingleRow, 2, false, 0.625f},
        // A whole cycle ends where it began.
        {"frame 1", 1.0f, 1.0f, 4, 4, UVModule::kWholeSheet, 0, true, 0.0f},
        // What a script may store: no tiles, a row past the sheet, a negative frame.
        {"row past the sheet", 0.5f, 1.0f, 0, -2, UVModule::kSingleRow, 9, false, 1.0f - 1.0f / 16777216.0f},
        {"negative frame", -0.25f, 1.0f, 4, 4, UVModule::kWholeSheet, 0, true, 0.75f},
    };
    for (const Case& c : cases) {
        SetScalar(uv.frameOverTime, c.frame);
        uv.cycles = c.cycles;
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        uv.animationType = c.type;
        uv.rowIndex = c.row;
        uv.randomRow = c.randomRow;
        Evaluate();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c.expected, frames[i]) << c.name << " " << i;
    }

    // A random row per particle: each frame at the middle of one of the four rows.
    uv.tilesX = uv.tilesY = 4;
    uv.animationType = UVModule::kSingleRow;
    uv.randomRow = true;
    SetScalar(uv.frameOverTime, 0.5f);
    AddParticles(std::vector<float>(64, 50.0f));
    Evaluate();
    std::vector<int> rows(4, 0);
    for (float frame : frames) {
        const float row = (frame - 0.125f) / 0.25f;
        ASSERT_NEAR(std::round(row), row, 1e-5f) << frame;
        ASSERT_GE(row, 0.0f);
        ASSERT_LT(row, 4.0f);
        ++rows[int(std::round(row))];
    }
    for (int count : rows)
        EXPECT_GT(count, 4);
    // Without a frames array the module writes nowhere.
    Evaluate(false);
}

// Scripts read a particle's drawn size and colour: the same rule on the script's record, so a particle drawn by a
// job and asked for by a script agree.
TEST_F(ParticleUpdateTest, AScriptRecordsCurrentSizeAndColourAreWhatTheJobDraws)
{
    ParticleSystem& system = MakeSystem(100.0f, 2.0f);
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = MinMaxGradientState::SingleGradient;
    SetWhiteToOrange(color.gradient.maxGradient);
    ColorBySpeedModule& colorBySpeed = system.GetColorBySpeedModule();
    colorBySpeed.enabled = true;
    colorBySpeed.gradient.minMaxState = MinMaxGradientState::RandomBetweenColors;
    colorBySpeed.gradient.minColor = PackedColor32(40, 80, 120, 160);
    SizeModule& size = system.GetSizeModule();
    size.enabled = true;
    SetKeys(size.curve, {1.0f, 0.8f, 0.6f, 0.4f, 0.2f}, MinMaxCurveState::RandomBetweenCurves, 1.0f,
            {0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    SizeBySpeedModule& sizeBySpeed = system.GetSizeBySpeedModule();
    sizeBySpeed.enabled = true;
    SetKeys(sizeBySpeed.curve, {0.5f, 1.5f}, MinMaxCurveState::RandomBetweenCurves, 1.0f, {1.0f, 2.0f});
    for (int frame = 0; frame < 40; ++frame)
        RunFrame();
    ParticleArrays& particles = *system.GetParticleArrays();
    const uint32_t count = particles.GetParticleCount();
    ASSERT_GT(count, 50u);
    std::vector<PackedColor32> colors(count);
    std::vector<float> sizes(count);
    ParticleSystem::EvaluateRenderValues(particles.renderModules, particles, colors.data(), sizes.data(), nullptr, 0,
                                         count);
    std::vector<ParticleSystemParticle> records(count);
    ASSERT_EQ(count, system.GetParticles(records.data(), count));
    for (uint32_t i = 0; i < count; ++i) {
        // The record's age comes back through its lifetimes, so it is near the stored one, not equal.
        ASSERT_NEAR(sizes[i], system.GetCurrentSize(records[i]), 1e-4f) << i;
        const PackedColor32 current = system.GetCurrentColor(records[i]);
        ASSERT_NEAR(colors[i].r, current.r, 1) << i;
        ASSERT_NEAR(colors[i].g, current.g, 1) << i;
        ASSERT_NEAR(colors[i].b, current.b, 1) << i;
        ASSERT_EQ(colors[i].a, current.a) << i;
    }

    // A record of start lifetime 0 is taken at age 0: the gradient's white, times nothing else.
    colorBySpeed.enabled = false;
    ParticleSystemParticle record;
    record.color = PackedColor32(255, 255, 255, 255);
    record.remainingLifetime = 3.0f;
    EXPECT_EQ("255,255,255,255", Text(system.GetCurrentColor(record)));
    record.startLifetime = 4.0f;
    record.remainingLifetime = 0.0f;
    EXPECT_EQ("255,128,0,255", Text(system.GetCurrentColor(record)));
    // With every module off the record's own values come back.
    color.enabled = size.enabled = sizeBySpeed.enabled = false;
    record.size = 0.25f;
    record.color = PackedColor32(1, 2, 3, 4);
    EXPECT_EQ(0.25f, system.GetCurrentSize(record));
    EXPECT_EQ("1,2,3,4", Text(system.GetCurrentColor(record)));
}
} // namespace lookmoduletests
