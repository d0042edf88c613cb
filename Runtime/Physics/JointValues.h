#pragma once

#include "Runtime/Physics/JointSpring.h"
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

namespace JointValues {
// What the soft limits of older data become: two limits sharing one spring take the larger spring and the larger
// damper; each keeps its limit and bounciness with no contact distance.
inline SoftJointLimit FromOldLimit(const SoftJointLimit_Orbel4& old)
{
    SoftJointLimit limit;
    limit.limit = old.limit;
    limit.bounciness = old.bounciness;
    return limit;
}
inline SoftJointLimitSpring SharedOldSpring(const SoftJointLimit_Orbel4& a, const SoftJointLimit_Orbel4& b)
{
    SoftJointLimitSpring spring;
    spring.spring = std::max(a.spring, b.spring);
    spring.damper = std::max(a.damper, b.damper);
    return spring;
}

// A soft limit's bounciness into [0, 1] and its contact distance not negative.
inline void ClampBounceAndContact(SoftJointLimit& limit)
{
    limit.bounciness = Clamp(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = ClampNonNegative(limit.contactDistance);
}
// A swing limit: 0 stays 0 (the axis locks), anything else within [3, 177] degrees.
inline void ClampSwingLimit(SoftJointLimit& limit)
{
    ClampBounceAndContact(limit);
    if (limit.limit != 0)
        limit.limit = Clamp(limit.limit, 3.0f, 177.0f);
}
// A twist pair within [-177, 177] degrees, the low end at most the high one: a low end set above the high one
// takes the high value (lowFirst), a high end set below the low one the low value.
inline void ClampTwistPair(SoftJointLimit& low, SoftJointLimit& high, bool lowFirst)
{
    ClampBounceAndContact(low);
    ClampBounceAndContact(high);
    low.limit = Clamp(low.limit, -177.0f, 177.0f);
    high.limit = Clamp(high.limit, -177.0f, 177.0f);
    if (lowFirst)
        low.limit = std::min(low.limit, high.limit);
    else
        high.limit = std::max(high.limit, low.limit);
}
inline void ClampSpring(SoftJointLimitSpring& spring)
{
    spring.spring = ClampNonNegative(spring.spring);
    spring.damper = ClampNonNegative(spring.damper);
}
// The contact distance the kit gets for a limit: 1e-5 for a bouncing one, else at least 0.2 (an angular limit's
// stored degrees turned to radians first).
inline float KitContactDistance(float bounciness, float contactDistance, bool angular)
{
    if (bounciness > 0)
        return 1e-5f;
    const float distance = angular ? Radians(contactDistance) : contactDistance;
    return distance > 0 ? std::max(0.2f, distance) : 0.2f;
}
} // namespace JointValues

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
    void Clamp()
    {
        positionSpring = JointValues::ClampNonNegative(positionSpring);
        positionDamper = JointValues::ClampNonNegative(positionDamper);
        maximumForce = JointValues::ClampNonNegative(maximumForce);
    }
};
