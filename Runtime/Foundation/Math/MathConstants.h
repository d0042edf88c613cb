#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <limits>

// Shared constant values of the math types; the empty min/max box starts from the infinities.
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kDegreesToRadians = 0.0174532924f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
inline constexpr Vector3f kZeroVector3f(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f kInfinityVector3f(kInfinity, kInfinity, kInfinity);
inline constexpr Vector2f kZeroVector2f(0.0f, 0.0f);
inline constexpr Vector2f kInfinityVector2f(kInfinity, kInfinity);
