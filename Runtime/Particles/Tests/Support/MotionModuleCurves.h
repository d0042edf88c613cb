#pragma once

// Curves for the velocity, force and speed-limit modules' tests, and one spray setting of all three.
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace motionmodulecurves {

// Each component within tolerance, named by what.
inline void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// A curve through the given values at evenly spaced times from 0 to 1 (flat tangents); lower gives the min curve
// (else the same values).
inline void SetKeys(MinMaxCurve& curve, std::vector<float> values, MinMaxCurveState state, float scalar = 1.0f,
                    std::vector<float> lower = {})
{
    auto keys = [](const std::vector<float>& v) {
        std::vector<Keyframe<float>> k;
        for (size_t i = 0; i < v.size(); ++i)
            k.emplace_back(v.size() == 1 ? 0.0f : float(i) / float(v.size() - 1), v[i]);
        return k;
    };
    const std::vector<Keyframe<float>> high = keys(values);
    const std::vector<Keyframe<float>> low = keys(lower.empty() ? values : lower);
    curve.maxCurve.AssignKeys(high.data(), high.data() + high.size());
    curve.minCurve.AssignKeys(low.data(), low.data() + low.size());
    curve.maxCurve.InvalidateCache();
    curve.minCurve.InvalidateCache();
    curve.scalar = scalar;
    curve.minMaxState = state;
    curve.RebuildCubicForm();
}

inline void SetScalar(MinMaxCurve& curve, float value)
{
    SetKeys(curve, {1.0f, 1.0f}, MinMaxCurveState::ScalarValue, value);
}

// A sideways velocity blended per particle between two curves, a random force between curves along y with a
// constant push along z, and, when limited, a magnitude limit falling over life pulled half back per 1/30 s.
// perFrame draws the force anew every step.
inline void EnableMotionModules(ParticleSystem& system, bool limited, bool perFrame = false)
{
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    SetKeys(velocity.x, {4.0f, -2.0f}, MinMaxCurveState::RandomBetweenCurves, 1.0f, {1.0f, 3.0f});
    SetScalar(velocity.y, 0.0f);
    SetScalar(velocity.z, 0.5f);
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    force.randomizePerFrame = perFrame;
    SetScalar(force.x, 0.0f);
    SetKeys(force.y, {-5.0f, 5.0f}, MinMaxCurveState::RandomBetweenCurves, 1.0f, {5.0f, -5.0f});
    SetScalar(force.z, 2.0f);
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    clamp.enabled = limited;
    SetKeys(clamp.magnitude, {3.0f, 1.5f}, MinMaxCurveState::ScaledCurve);
    clamp.dampen = 0.5f;
}

} // namespace motionmodulecurves
