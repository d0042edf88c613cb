#pragma once

#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Foundation/Math/EulerRotation.h"

namespace math {

// The Euler angles (about X, Y, Z, then 0) in radians of the rotation q in the given order. q need not be of unit
// length: the middle angle follows its squared length, the outer two do not. Arc tangent and arc sine are
// polynomial approximations, so the angles match exact trigonometry to about 0.0055 radians; near the pole (the
// middle angle at ±π/2) the last-applied angle is 0 and the first-applied one carries the rest. An order outside
// 0-5 gives zero angles.
float4 quatToEuler(const float4& q, RotationOrder order);

// The approximations it is built on, per lane: atan2 of (n, d), with n's sign bit; arc sine, 1.57045996 at ±1.
float4 PolyAtan2(const float4& n, const float4& d);

} // namespace math
