#pragma once

#include "Runtime/Animation/Evaluation/Math/float4.h"

#include <gtest/gtest.h>

#include <cmath>

// Lane checks and rotations built from an axis and an angle, for the animation math tests.
namespace float4checks {

constexpr float kTestPi = 3.14159265f;

inline void ExpectNear4(const math::float4& actual, const math::float4& expected, float tolerance)
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(expected[lane], actual[lane], tolerance) << "lane " << lane;
}

// Rotations compared as rotations: q and -q are one.
inline void ExpectSameRotation(const math::float4& actual, const math::float4& expected, float tolerance)
{
    const float sign = math::dot(actual, expected).x() < 0.0f ? -1.0f : 1.0f;
    ExpectNear4(actual * math::float4(sign), expected, tolerance);
}

// The rotation by angle (radians) about the axis (ax, ay, az), which need not be unit length.
inline math::float4 AxisAngle(float ax, float ay, float az, float angle)
{
    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    const float s = std::sin(angle / 2) / length;
    return math::float4(ax * s, ay * s, az * s, std::cos(angle / 2));
}

} // namespace float4checks
