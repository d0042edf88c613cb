#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstdint>

// The value records the joints store and scripts exchange with them, in their stored layouts (the managed
// structs of the same names share these layouts). Angles are degrees.

namespace JointValues {
// One step below the largest float: the ceiling of every clamp to "not negative".
constexpr float kClampCeiling = 3.4028233e38f;
// What the kit reads as no limit at all.
constexpr float kNoLimit = 3.4028235e38f;

// Degrees to the kit's radians: single-precision pi, the product in double precision rounded to float.
inline float Radians(float degrees)
{
    return static_cast<float>(double(degrees) / 360.0 * 2.0 * double(3.1415927f));
}

// Into [low, high]; NaN, which no comparison orders, becomes 0 clamped into the range.
inline float Clamp(float value, float low, float high)
{
    if (!(value == value))
        value = 0.0f;
    return std::min(std::max(value, low), high);
}
inline float ClampNonNegative(float value)
{
    return Clamp(value, 0.0f, kClampCeiling);
}
inline float ClampSigned(float value)
{
    return Clamp(value, -kClampCeiling, kClampCeiling);
}
// +infinity, the stored way of saying never, is the kit's largest float.
inline float KitBreakLimit(float value)
{
    return value > kNoLimit ? kNoLimit : value;
}
} // namespace JointValues

struct JointSpring
{
    float spring = 0;
    float damper = 0;
    float targetPosition = 0;

    static const char* GetTypeString() { return "JointSpring"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 2048);
        transfer.Transfer(damper, "damper", 2048);
        transfer.Transfer(targetPosition, "targetPosition", 2048);
    }
};

struct JointMotor
{
    float targetVelocity = 0;
    float force = 0;
    // Used as a boolean.
    int32_t freeSpin = 0;

    static const char* GetTypeString() { return "JointMotor"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", 2048);
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", 256);
    }
};

struct JointLimits
{
    float min = 0;
    float max = 0;
    float bounciness = 0;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0;

    static const char* GetTypeString() { return "JointLimits"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", 2048);
        transfer.Transfer(max, "max", 2048);
        transfer.Transfer(bounciness, "bounciness", 2048);
        // Older data kept a bounce for each end instead: the larger one stands for both.
        if constexpr (requires { transfer.DidReadLastField(); })
            if (!transfer.DidReadLastField()) {
                float minBounce = 0, maxBounce = 0;
                transfer.Transfer(minBounce, "minBounce");
                transfer.Transfer(maxBounce, "maxBounce");
                bounciness = std::max(minBounce, maxBounce);
            }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", 2048);
        transfer.Transfer(contactDistance, "contactDistance", 2048);
    }
};

struct SoftJointLimitSpring
{
    float spring = 0;
    float damper = 0;

    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 2048);
        transfer.Transfer(damper, "damper", 2048);
    }
};

struct SoftJointLimit
{
    float limit = 0;
    float bounciness = 0;
    float contactDistance = 0;

    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", 2048);
        transfer.Transfer(bounciness, "bounciness", 2048);
        transfer.Transfer(contactDistance, "contactDistance", 2048);
    }
};

// The soft limit of data stored with class layout version 1: read only, then turned into the two records above.
struct SoftJointLimit_Orbel4
{
    float limit = 0;
    float bounciness = 0;
    float spring = 0;
    float damper = 0;

    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

struct JointDrive
{
    static constexpr int kLayoutVersion = 3;

    float positionSpring = 0;
    float positionDamper = 0;
    float maximumForce = JointValues::kNoLimit;

    static const char* GetTypeString() { return "JointDrive"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(positionSpring, "positionSpring", 2048);
        transfer.Transfer(positionDamper, "positionDamper", 2048);
        transfer.Transfer(maximumForce, "maximumForce", 2048);
        // The first layout had no force limit.
        if (TransferFunction::kIsReading && transfer.IsStoredVersionAtMost(1))
            maximumForce = JointValues::kNoLimit;
    }
};
