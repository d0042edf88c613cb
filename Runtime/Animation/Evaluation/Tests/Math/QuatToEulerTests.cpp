#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Math/QuatToEuler.h"
#include "Runtime/Animation/Evaluation/Tests/Math/MathReference.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace math;
using namespace mathref;

namespace {

// The arc sine approximation's value at 1.
constexpr float kPoleAngle = 1.57045996f;

TEST(QuatToEuler, IdentityAndSingleAxisRotations)
{
    const float4 identity(0.0f, 0.0f, 0.0f, 1.0f);
    const float4 aboutX = ToFloat4(AxisRotation(0, 0.5));
    for (int order = 0; order < kRotationOrderCount; ++order) {
        SCOPED_TRACE(order);
        float4 e = quatToEuler(identity, RotationOrder(order));
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(0.0f, e[lane]);
        float4 x = quatToEuler(aboutX, RotationOrder(order));
        EXPECT_GE(x.x(), 0.4993f);
        EXPECT_LE(x.x(), 0.4997f);
        EXPECT_NEAR(0.0f, x.y(), 1e-6);
        EXPECT_NEAR(0.0f, x.z(), 1e-6);
        EXPECT_EQ(0.0f, x.w());
    }
    const double zyx[3] = {0.1, 0.2, 0.3};
    float4 e = quatToEuler(ToFloat4(Compose(zyx, kOrderXYZ)), kOrderXYZ);
    EXPECT_NEAR(0.1, e.x(), 0.0055);
    EXPECT_NEAR(0.2, e.y(), 0.0055);
    EXPECT_NEAR(0.3, e.z(), 0.0055);
}

TEST(QuatToEuler, AnglesOfEveryOrderGiveTheirRotationBack)
{
    // The middle angle lies within (-π/2, π/2), the outer ones within (-π, π): such triples come back as they went.
    const double triples[][3] = {{0.4, -0.9, 1.3},   {-2.5, 1.1, 0.6},  {3.0, 0.2, -3.0},
                                 {-0.1, 0.25, -2.9}, {1.2, -1.4, 0.05}, {-1.7, 0.8, 2.2}};
    for (int order = 0; order < kRotationOrderCount; ++order) {
        for (const auto& t : triples) {
            double e[3];
            const int* axes = kAxesApplied[order];
            e[axes[0]] = t[0], e[axes[1]] = t[1], e[axes[2]] = t[2];
            SCOPED_TRACE(testing::Message() << "order " << order << " angles " << e[0] << " " << e[1] << " " << e[2]);
            float4 out = quatToEuler(ToFloat4(Compose(e, order)), RotationOrder(order));
            for (int lane = 0; lane < 3; ++lane)
                EXPECT_NEAR(e[lane], out[lane], 0.0055) << "lane " << lane;
            EXPECT_EQ(0.0f, out.w());
            // The opposite quaternion is the same rotation.
            float4 negated = quatToEuler(-ToFloat4(Compose(e, order)), RotationOrder(order));
            for (int lane = 0; lane < 3; ++lane)
                EXPECT_NEAR(e[lane], negated[lane], 0.0055) << "negated, lane " << lane;
        }
    }
}

TEST(QuatToEuler, PoleGivesTheFirstAppliedAxisTheWholeRemainingRotation)
{
    for (int order = 0; order < kRotationOrderCount; ++order) {
        const int* axes = kAxesApplied[order];
        for (double middle : {M_PI / 2, -M_PI / 2}) {
            for (double lastAngle : {0.0, 0.4}) {
                double e[3];
                e[axes[0]] = 0.7, e[axes[1]] = middle, e[axes[2]] = lastAngle;
                SCOPED_TRACE(testing::Message() << "order " << order << " middle " << middle << " last " << lastAngle);
                Quat q = Compose(e, order);
                float4 out = quatToEuler(ToFloat4(q), RotationOrder(order));
                EXPECT_EQ(0.0f, out[axes[2]]);
                // The rounded quaternion's s lies just inside ±1, where the arc sine is steep.
                EXPECT_NEAR(middle > 0 ? kPoleAngle : -kPoleAngle, out[axes[1]], 1e-3);
                if (lastAngle == 0.0) {
                    EXPECT_NEAR(0.7, out[axes[0]], 0.0055);
                }
                // Rebuilt with the exact middle angle, the angles give the original rotation.
                double rebuilt[3] = {out.x(), out.y(), out.z()};
                rebuilt[axes[1]] = middle;
                EXPECT_LT(MaxDifference(ToMatrix(q), ToMatrix(Compose(rebuilt, order))), 0.011);
            }
        }
    }
}

TEST(QuatToEuler, PoleTermBeyondOneIsClamped)
{
    // Ry(π/2) · Rx(0.7) scaled by √2: s = 2, clamped to 1.
    const float sa = std::sin(0.35f), ca = std::cos(0.35f);
    float4 out = quatToEuler(float4(sa, ca, -sa, ca), kOrderXYZ);
    EXPECT_EQ(kPoleAngle, out.y());
    EXPECT_EQ(0.0f, out.z());
    EXPECT_NEAR(0.7, out.x(), 0.0055);
    out = quatToEuler(float4(sa, -ca, sa, ca), kOrderXYZ); // s = -2
    EXPECT_EQ(-kPoleAngle, out.y());
}

TEST(QuatToEuler, PoleThresholdOnTheSquaredPoleTerm)
{
    // Walk the middle angle of Rz(0.3) · Ry(θ) · Rx(0.7) across the threshold until the rounded quaternion's s²
    // (order 0: s = 2(wy − xz)) lies just below and just above it.
    const float threshold = 0.999995947f;
    const double start = std::asin(std::sqrt(double(threshold)));
    float4 below, above;
    bool foundBelow = false, foundAbove = false;
    for (double theta = start - 2e-5; theta < start + 2e-5; theta += 1e-8) {
        const double e[3] = {0.7, theta, 0.3};
        float4 q = ToFloat4(Compose(e, kOrderXYZ));
        float s = 2.0f * (q.w() * q.y() - q.x() * q.z());
        if (s * s < threshold)
            below = q, foundBelow = true;
        else if (!foundAbove)
            above = q, foundAbove = true;
    }
    ASSERT_TRUE(foundBelow && foundAbove);
    float4 normal = quatToEuler(below, kOrderXYZ);
    EXPECT_NEAR(0.3, normal.z(), 0.0055);
    EXPECT_NEAR(0.7, normal.x(), 0.0055);
    float4 pole = quatToEuler(above, kOrderXYZ);
    EXPECT_EQ(0.0f, pole.z());
    EXPECT_NEAR(0.4, pole.x(), 0.0055);
}

TEST(QuatToEuler, ScaledQuaternionKeepsTheOuterAngles)
{
    const double e[3] = {0.4, -0.6, 1.1};
    for (int order = 0; order < kRotationOrderCount; ++order) {
        SCOPED_TRACE(order);
        const int* axes = kAxesApplied[order];
        float4 q = ToFloat4(Compose(e, order));
        float4 unit = quatToEuler(q, RotationOrder(order));
        float4 scaled = quatToEuler(q * float4(0.9f), RotationOrder(order));
        EXPECT_NEAR(unit[axes[0]], scaled[axes[0]], 1e-5);
        EXPECT_NEAR(unit[axes[2]], scaled[axes[2]], 1e-5);
        // The middle angle is the arc sine of s, which scales with the squared length.
        double s = std::sin(double(unit[axes[1]]));
        EXPECT_NEAR(std::asin(0.81 * s), scaled[axes[1]], 2e-3);
        EXPECT_GT(std::fabs(unit[axes[1]] - scaled[axes[1]]), 0.05);
    }
}

TEST(QuatToEuler, ArcTangentFollowsTheLibraryInEveryQuadrant)
{
    double worst = 0.0;
    for (double angle = -3.14; angle <= 3.14; angle += 0.001) {
        for (double radius : {1.0, 1e-3, 250.0}) {
            float n = float(radius * std::sin(angle)), d = float(radius * std::cos(angle));
            worst = std::fmax(worst, std::fabs(PolyAtan2(float4(n), float4(d)).x() - std::atan2(n, d)));
        }
    }
    EXPECT_LT(worst, 0.0055);
    EXPECT_EQ(0.0f, PolyAtan2(float4(0.0f), float4(0.0f)).x());
    // A negative zero numerator gives a negative result.
    EXPECT_TRUE(std::signbit(PolyAtan2(float4(-0.0f), float4(-1.0f)).x()));
}

TEST(QuatToEuler, OrderOutsideTheTableGivesZeroAngles)
{
    float4 out = quatToEuler(ToFloat4(AxisRotation(0, 0.5)), RotationOrder(kRotationOrderCount));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(0.0f, out[lane]);
}

} // namespace
