#include "Platform/GIKit/GIKitUpdateManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Light records as the solver takes them: values that are not finite, which scripts and data can give an engine
// light, become 0; finite ones pass as they are, within a bound that keeps the solver's squares finite.
namespace gikit_light_record_tests {
using namespace Enlighten;

TEST(GIKitLightRecord, ValuesThatAreNotFiniteBecomeZeroAndHugeOnesAreBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        LightRecord record;
        record.code = kSpotLightCode;
        record.colour[0] = bad;
        record.colour[1] = 0.5f;
        record.position[1] = bad;
        record.position[2] = 3.0f;
        record.direction[2] = bad;
        record.range = bad;
        record.outerAngle = bad;
        record.innerAngle = 1.0f;
        LightFalloffTable table = MakeDefaultLightFalloffTable();
        table.entries[7] = bad;
        const InputLight light = ConvertLightRecord(record, &table);
        EXPECT_TRUE(ValidateInputLight(light));
        EXPECT_EQ(light.type, kSpotLight);
        EXPECT_EQ(light.colour[0], 0.0f);
        EXPECT_EQ(light.colour[1], 0.5f);
        EXPECT_EQ(light.position[1], 0.0f);
        EXPECT_EQ(light.position[2], 3.0f);
        EXPECT_EQ(light.direction[2], 0.0f);
        EXPECT_EQ(light.range, 0.0f);
        EXPECT_EQ(light.cosOuterAngle, 1.0f);
        EXPECT_FLOAT_EQ(light.cosInnerAngle, std::cos(0.5f));
    }
    LightRecord huge;
    huge.colour[2] = 3e38f;
    huge.position[0] = -3e38f;
    huge.range = 1e20f;
    const InputLight bounded = ConvertLightRecord(huge, nullptr);
    EXPECT_EQ(bounded.colour[2], 1e15f);
    EXPECT_EQ(bounded.position[0], -1e15f);
    EXPECT_EQ(bounded.range, 1e15f) << "squares of values within the bound stay finite";
    EXPECT_TRUE(std::isfinite(bounded.position[0] * bounded.position[0] * 3.0f));
    LightFalloffTable wild = MakeDefaultLightFalloffTable();
    wild.entries[3] = 40.0f;
    wild.entries[9] = -3.0f;
    EXPECT_TRUE(ValidateInputLight(ConvertLightRecord(LightRecord(), &wild))) << "the falloff stays within 0..1";
    for (const float value : ConvertLightRecord(LightRecord(), nullptr).falloff)
        EXPECT_EQ(value, 0.0f) << "no table, no falloff";
}
} // namespace gikit_light_record_tests
