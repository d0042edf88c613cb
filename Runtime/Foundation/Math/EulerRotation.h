#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

class Matrix3x3f;

// The order in which the three axis rotations of an Euler triple are applied to a vector, first letter first.
enum RotationOrder : int
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderDefault = kOrderZXY,
};

// Euler angles in radians to a unit quaternion. An order outside 0-5 is reported and the default order used.
Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order = kOrderDefault);
// Unit quaternion to Euler angles in radians, each in about -0.0001 to 2 pi - 0.0001. At gimbal lock one
// angle is set to 0. An order outside 0-5 is reported and the default order used.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kOrderDefault);
// Ry(y) * Rx(x) * Rz(z): the matrix of the default order.
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out);
