#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

class Matrix3x3f;

// Rotation matrix R with R * from = to, for unit vectors; opposite vectors give a half turn.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
// Rotation from one vector onto another (any length); the identity when either is shorter than 0.00001.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);

// Rotation whose z axis looks along view with y as close to up as possible. Degenerate input gives the
// identity and false; non-finite input gives false and leaves out unwritten.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* out);
// As above as a quaternion; out is left unchanged when the result is false.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* out);

// Spherical interpolation of directions, with the length interpolated linearly; t is not limited.
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);
// Turns current toward target by at most maxAngle radians and changes its length by at most maxLengthChange.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxLengthChange);

// Rotation by angle (radians) about axis, which need not be unit length; an axis not longer than 0.000001 gives
// the identity.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
// Axis and angle (radians) of q, which is normalised first; a quaternion shorter than 0.00001 counts as the
// identity, and an angle of at most 0.000001 has the axis (1, 0, 0).
void QuaternionToAxisAngle(const Quaternionf& q, Vector3f* axis, float* angle);
