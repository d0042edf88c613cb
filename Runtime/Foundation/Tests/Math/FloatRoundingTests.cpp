#include "Runtime/Foundation/Math/FloatRounding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace float_rounding_tests {

TEST(FloatRounding, RoundHalfUpSendsHalvesTowardsPositiveInfinity)
{
    const float belowHalf = std::nextafter(0.5f, 0.0f); // 0.49999997: the sum rounds to exactly 1
    const struct
    {
        float in, out;
    } cases[] = {
        {2.5f, 3.0f},       {-2.5f, -2.0f}, {-0.5f, 0.0f},      {1.5f, 2.0f},         {belowHalf, 1.0f},
        {-belowHalf, 0.0f}, {0.0f, 0.0f},   {2.4999998f, 2.0f}, {-1.5000001f, -2.0f}, {8388609.0f, 8388610.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfUpToFloat(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(RoundHalfUpToFloat(NAN)));
}

TEST(FloatRounding, FloorGoesDownToWholeValues)
{
    const struct
    {
        float in, out;
    } cases[] = {{-0.5f, -1.0f}, {3.0f, 3.0f}, {3.9999998f, 3.0f}, {-3.0f, -3.0f}, {-1e-30f, -1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(FloorToFloat(c.in), c.out) << c.in;
}

} // namespace float_rounding_tests
