#include "Runtime/Foundation/Math/EulerRotation.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"

#include <algorithm>
#include <cstdio>

namespace {
// The float nearest 0.499999: beyond it the middle rotation is at a pole (gimbal lock).
const float kPoleLimit = 0.4999989867f;
const float kAngleLow = -0.0001f;
const float kAngleHigh = 6.2830853f;

RotationOrder CheckedOrder(RotationOrder order, const char* operation)
{
    if (order >= 0 && order < kRotationOrderCount)
        return order;
    char message[128];
    std::snprintf(message, sizeof(message), "%s: invalid rotation order %d, using ZXY", operation,
                  static_cast<int>(order));
    ReportMessage(message, 0, "", __LINE__, kReportError);
    return kOrderDefault;
}

float ClampedAsin(float value)
{
    return std::asin(std::clamp(value, -1.0f, 1.0f));
}

// Brings an angle into about -0.0001 to 2 pi - 0.0001.
float WrapAngle(float angle)
{
    if (angle < kAngleLow)
        return angle + kTwoPi;
    if (angle > kAngleHigh)
        return angle - kTwoPi;
    return angle;
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order)
{
    order = CheckedOrder(order, "EulerToQuaternion");
    float hx = euler.x * 0.5f;
    float hy = euler.y * 0.5f;
    float hz = euler.z * 0.5f;
    Quaternionf qX(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    Quaternionf qY(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    Quaternionf qZ(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    switch (order) {
    case kOrderXYZ:
        return qZ * qY * qX;
    case kOrderXZY:
        return qY * qZ * qX;
    case kOrderYZX:
        return qX * qZ * qY;
    case kOrderYXZ:
        return qZ * qX * qY;
    case kOrderZYX:
        return qX * qY * qZ;
    case kOrderZXY:
    default:
        return qY * qX * qZ;
    }
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    order = CheckedOrder(order, "QuaternionToEuler");
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    float a1 = z * y + w * x, a2 = w * x - z * y;
    float b1 = w * y + z * x, b2 = w * y - z * x;
    float c1 = w * z + x * y, c2 = w * z - x * y;

    Vector3f euler;
    switch (order) {
    case kOrderXYZ:
        euler.y = ClampedAsin(2.0f * b2);
        if (std::fabs(b2) < kPoleLimit) {
            euler.x = std::atan2(2.0f * a1, ww - xx - yy + zz);
            euler.z = std::atan2(2.0f * c1, ww + xx - yy - zz);
        } else {
            euler.x = 0.0f;
            euler.z = std::atan2(b1 * a1 - a2 * b2, a2 * a1 + b1 * b2);
        }
        break;
    case kOrderXZY:
        euler.z = ClampedAsin(2.0f * c1);
        if (std::fabs(c1) < kPoleLimit) {
            euler.x = std::atan2(2.0f * a2, ww - xx + yy - zz);
            euler.y = std::atan2(2.0f * b2, ww + xx - yy - zz);
        } else {
            euler.x = 0.0f;
            euler.y = std::atan2(a1 * c1 - c2 * a2, a2 * a1 + c2 * c1);
        }
        break;
    case kOrderYZX:
        euler.z = ClampedAsin(2.0f * c2);
        if (std::fabs(c2) < kPoleLimit) {
            euler.x = std::atan2(2.0f * a1, ww - xx + yy - zz);
            euler.y = std::atan2(2.0f * b1, ww + xx - yy - zz);
        } else {
            euler.y = 0.0f;
            euler.x = std::atan2(c1 * b1 - b2 * c2, b2 * b1 + c2 * c1);
        }
        break;
    case kOrderYXZ:
        euler.x = ClampedAsin(2.0f * a1);
        if (std::fabs(a1) < kPoleLimit) {
            euler.y = std::atan2(2.0f * b2, ww - xx - yy + zz);
            euler.z = std::atan2(2.0f * c2, ww - xx + yy - zz);
        } else {
            euler.y = 0.0f;
            euler.z = std::atan2(b1 * a1 - a2 * b2, b2 * b1 + a2 * a1);
        }
        break;
    case kOrderZYX:
        euler.y = ClampedAsin(2.0f * b1);
        if (std::fabs(b1) < kPoleLimit) {
            euler.x = std::atan2(2.0f * a2, ww - xx - yy + zz);
            euler.z = std::atan2(2.0f * c2, ww + xx - yy - zz);
        } else {
            euler.z = 0.0f;
            euler.x = std::atan2(c1 * b1 - b2 * c2, c1 * c2 + b1 * b2);
        }
        break;
    case kOrderZXY:
    default:
        euler.x = ClampedAsin(2.0f * a2);
        if (std::fabs(a2) < kPoleLimit) {
            euler.y = std::atan2(2.0f * b1, ww - xx - yy + zz);
            euler.z = std::atan2(2.0f * c1, ww - xx + yy - zz);
        } else {
            euler.z = 0.0f;
            euler.y = std::atan2(a1 * c1 - c2 * a2, a2 * a1 + c2 * c1);
        }
        break;
    }
    return Vector3f(WrapAngle(euler.x), WrapAngle(euler.y), WrapAngle(euler.z));
}

void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out)
{
    float cx = std::cos(euler.x), sx = std::sin(euler.x);
    float cy = std::cos(euler.y), sy = std::sin(euler.y);
    float cz = std::cos(euler.z), sz = std::sin(euler.z);
    // Ry(y) * Rx(x) * Rz(z) multiplied out.
    out.Get(0, 0) = cy * cz + sy * sx * sz;
    out.Get(0, 1) = -cy * sz + sy * sx * cz;
    out.Get(0, 2) = sy * cx;
    out.Get(1, 0) = cx * sz;
    out.Get(1, 1) = cx * cz;
    out.Get(1, 2) = -sx;
    out.Get(2, 0) = -sy * cz + cy * sx * sz;
    out.Get(2, 1) = sy * sz + cy * sx * cz;
    out.Get(2, 2) = cy * cx;
}
