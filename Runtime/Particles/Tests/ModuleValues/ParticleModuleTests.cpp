#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/ParticleModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

TEST(ParticleRandom, SeededValuesAreTheFirstDrawsOfTheSeededGenerator)
{
    for (uint32_t seed : {0u, 1u, 4920u, 322376503u, 306581307u, 0x7FFFFFFFu, 0xFFFFFFFFu, 2654435769u}) {
        XorShiftRandom random(seed);
        const uint32_t first = random.Next();
        EXPECT_EQ(first, SeededRandomFirstOutput(seed)) << seed;
        EXPECT_EQ(static_cast<uint8_t>((first >> 15) & 0xFF), SeededRandomByte(seed)) << seed;

        XorShiftRandom floats(seed);
        const float x = floats.GetFloat();
        const float y = floats.GetFloat();
        const float z = floats.GetFloat();
        EXPECT_EQ(x, SeededRandom01(seed)) << seed;
        const Vector3f vector = SeededRandomVector3(seed);
        EXPECT_EQ(x, vector.x) << seed;
        EXPECT_EQ(y, vector.y) << seed;
        EXPECT_EQ(z, vector.z) << seed;
    }
    EXPECT_NEAR(0.58414f, SeededRandom01(0), 1e-5f);
    // Different module offsets on one particle seed draw different values.
    EXPECT_NE(SeededRandom01(1234u + 322376503u), SeededRandom01(1234u + 306581307u));
}

TEST(ParticleRandom, AutomaticSeedsCountUpFrom4920InEachProcess)
{
    // The counter is process-wide: a fresh process shows the first value whatever ran here before.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(NextAutomaticRandomSeed() == 4920u && NextAutomaticRandomSeed() == 4921u ? 0 : 1),
                testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    const uint32_t first = NextAutomaticRandomSeed();
    EXPECT_EQ(first + 1, NextAutomaticRandomSeed());
}

TEST(ParticleModuleSpace, MatricesOnlyWhenTheModuleSpaceDiffersFromTheSimulation)
{
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    localToWorld.Get(0, 3) = 5.0f;
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    worldToLocal.Get(0, 3) = -5.0f;
    const struct
    {
        bool simulationInWorld, moduleInWorld, needed;
        float firstTranslation, secondTranslation;
    } cases[] = {
        {false, false, false, 0.0f, 0.0f},
        {true, true, false, 0.0f, 0.0f},
        {true, false, true, 5.0f, -5.0f},
        {false, true, true, -5.0f, 5.0f},
    };
    for (const auto& c : cases) {
        Matrix4x4f single, first, second;
        EXPECT_EQ(c.needed,
                  SelectModuleSpaceMatrix(c.simulationInWorld, c.moduleInWorld, localToWorld, worldToLocal, single));
        EXPECT_EQ(c.needed, SelectModuleSpaceMatrices(c.simulationInWorld, c.moduleInWorld, localToWorld, worldToLocal,
                                                      first, second));
        EXPECT_EQ(c.firstTranslation, single.Get(0, 3));
        EXPECT_EQ(c.firstTranslation, first.Get(0, 3));
        EXPECT_EQ(c.secondTranslation, second.Get(0, 3));
        if (!c.needed) {
            EXPECT_TRUE(single.IsIdentity(0.0f) && first.IsIdentity(0.0f) && second.IsIdentity(0.0f));
        }
    }
}

TEST(ParticleModuleSpace, RangeToScaleOffsetMapsTheRangeOntoZeroToOne)
{
    const ScaleOffset mapping = RangeToScaleOffset(2.0f, 6.0f);
    EXPECT_FLOAT_EQ(0.0f, 2.0f * mapping.scale + mapping.offset);
    EXPECT_FLOAT_EQ(1.0f, 6.0f * mapping.scale + mapping.offset);
    EXPECT_FLOAT_EQ(0.5f, 4.0f * mapping.scale + mapping.offset);
    EXPECT_TRUE(std::isinf(RangeToScaleOffset(3.0f, 3.0f).scale));
}
