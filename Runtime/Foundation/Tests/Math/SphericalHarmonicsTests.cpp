#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

namespace {
SphericalHarmonicsL2 Sample()
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh[i] = 0.25f * static_cast<float>(i) - 3.0f;
    return sh;
}

TEST(SphericalHarmonics, AmbientLightFillsBandZeroOfEachChannel)
{
    SphericalHarmonicsL2 sh = Sample();
    sh.SetZero();
    sh.AddAmbientLight(1.0f, 0.5f, 0.25f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i) {
        float expected = i == 0 ? 1.0f : i == 9 ? 0.5f : i == 18 ? 0.25f : 0.0f;
        EXPECT_EQ(expected, sh[i]) << "coefficient " << i;
    }
}

TEST(SphericalHarmonics, DirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(0, 0, 1), 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i) {
        float expected = i == 0 ? 4.0f / 17.0f : i == 2 ? 8.0f / 17.0f : i == 6 ? 5.0f / 34.0f : 0.0f;
        EXPECT_NEAR(expected, sh[i], 1e-6f) << "coefficient " << i;
    }

    // Every band responds to a general direction, each channel scaled by its colour.
    SphericalHarmonicsL2 general;
    general.AddDirectionalLight(Vector3f(0.48f, 0.6f, 0.64f), 1.0f, 2.0f, 0.0f);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NE(0.0f, general[i]) << "coefficient " << i;
        EXPECT_FLOAT_EQ(2.0f * general[i], general[9 + i]);
        EXPECT_EQ(0.0f, general[18 + i]);
    }
}

TEST(SphericalHarmonics, FactorsFollowTheirFormulas)
{
    const float expected[9] = {0.2820948f,  -0.3257350f, 0.3257350f,  -0.3257350f, 0.2731371f,
                               -0.2731371f, 0.0788479f,  -0.2731371f, 0.1365685f};
    const float* factors = GetSphericalHarmonicsFactors();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected[i], factors[i], 1e-7f) << "factor " << i;
}

TEST(SphericalHarmonics, AddAndAddWeighted)
{
    SphericalHarmonicsL2 other = Sample();
    SphericalHarmonicsL2 unchanged = Sample();
    unchanged.AddWeighted(other, 0.0f);
    SphericalHarmonicsL2 added = Sample();
    added.Add(other);
    SphericalHarmonicsL2 weighted = Sample();
    weighted.AddWeighted(other, 1.0f);
    SphericalHarmonicsL2 half = Sample();
    half.AddWeighted(other, 0.5f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i) {
        EXPECT_EQ(Sample()[i], unchanged[i]);
        EXPECT_EQ(2.0f * Sample()[i], added[i]);
        EXPECT_EQ(added[i], weighted[i]);
        EXPECT_EQ(1.5f * Sample()[i], half[i]);
    }
}
} // namespace
