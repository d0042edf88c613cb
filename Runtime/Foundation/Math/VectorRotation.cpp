#include "Runtime/Foundation/Math/VectorRotation.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"

#include <algorithm>

namespace {
// Cosines beyond these count as parallel or opposite directions.
const float kFromToParallel = 0.999999f;
const float kDirectionParallel = 0.99999f;

// The half turn about a unit axis: 2 u u^T - I, exact where a sine of pi would not be.
void SetHalfTurn(const Vector3f& u, Matrix3x3f& out)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = 2.0f * u[row] * u[column] - (row == column ? 1.0f : 0.0f);
}

Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& axis, float angle)
{
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(v);
}

} // namespace

void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    float e = Dot(from, to);
    if (e > kFromToParallel) {
        out.SetIdentity();
        return;
    }
    if (e < -kFromToParallel) {
        Vector3f left = Cross(from, Vector3f(1.0f, 0.0f, 0.0f));
        if (SqrMagnitude(left) < 0.000001f)
            left = Cross(from, Vector3f(0.0f, 1.0f, 0.0f));
        left = Normalize(left);
        SetHalfTurn(Cross(from, left), out);
        return;
    }

    Vector3f v = Cross(from, to);
    float h = (1.0f - e) / Dot(v, v);
    out.Get(0, 0) = e + h * v.x * v.x;
    out.Get(0, 1) = h * v.x * v.y - v.z;
    out.Get(0, 2) = h * v.x * v.z + v.y;
    out.Get(1, 0) = h * v.x * v.y + v.z;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(1, 2) = h * v.y * v.z - v.x;
    out.Get(2, 0) = h * v.x * v.z - v.y;
    out.Get(2, 1) = h * v.y * v.z + v.x;
    out.Get(2, 2) = e + h * v.z * v.z;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < kVectorEpsilon || toLength < kVectorEpsilon)
        return Quaternionf::Identity();
    Matrix3x3f rotation;
    rotation.SetFromToRotation(from / fromLength, to / toLength);
    return MatrixToQuaternion(rotation);
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* out)
{
    float viewLength = Magnitude(view);
    if (viewLength < kVectorEpsilon) {
        out->SetIdentity();
        return false;
    }
    Vector3f z = view / viewLength;
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    if (xLength < kVectorEpsilon) {
        out->SetIdentity();
        return false;
    }
    x /= xLength;
    Vector3f y = Cross(z, x);
    // Written so that NaN from non-finite input fails as well.
    if (!(std::fabs(SqrMagnitude(y) - 1.0f) <= 0.000001f))
        return false;
    out->SetAxes(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f rotation;
    if (!LookRotationToMatrix(view, up, &rotation))
        return false;
    *out = MatrixToQuaternion(rotation);
    return true;
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    float aLength = Magnitude(a);
    float bLength = Magnitude(b);
    if (aLength < kVectorEpsilon || bLength < kVectorEpsilon)
        return Lerp(a, b, t);

    float length = bLength * t + aLength * (1.0f - t);
    float cosine = Dot(a, b) / (aLength * bLength);
    if (cosine > kDirectionParallel)
        return Lerp(a, b, t);

    Vector3f aDirection = a / aLength;
    Vector3f axis;
    float angle;
    if (cosine < -kDirectionParallel) {
        axis = OrthoNormalVector(aDirection);
        angle = t * kPi;
    } else {
        axis = Normalize(Cross(a, b));
        angle = std::acos(cosine) * t;
    }
    return RotateAboutAxis(aDirection, axis, angle) * length;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxLengthChange)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (currentLength <= kVectorEpsilon || targetLength <= kVectorEpsilon)
        return MoveTowards(current, target, maxLengthChange);

    Vector3f u = current / currentLength;
    Vector3f v = target / targetLength;
    float cosine = Dot(u, v);
    if (cosine > kDirectionParallel)
        return MoveTowards(current, target, maxLengthChange);

    Vector3f rotated;
    if (cosine < -kDirectionParallel)
        rotated = RotateAboutAxis(u, OrthoNormalVector(u), maxAngle);
    else
        rotated = RotateAboutAxis(u, Normalize(Cross(u, v)), std::min(maxAngle, std::acos(cosine)));

    float length = targetLength > currentLength
                       ? currentLength + std::min(targetLength - currentLength, maxLengthChange)
                       : currentLength - std::min(currentLength - targetLength, maxLengthChange);
    return rotated * length;
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    if (!(length > 0.000001f))
        return Quaternionf::Identity();
    const float s = std::sin(angle * 0.5f) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

void QuaternionToAxisAngle(const Quaternionf& q, Vector3f* axis, float* angle)
{
    const float length = Magnitude(q);
    const Quaternionf unit = length < kVectorEpsilon ? Quaternionf::Identity() : Normalize(q);
    // Rounding can leave w a little beyond 1, where acos has no value.
    const float w = std::clamp(unit.w, -1.0f, 1.0f);
    *angle = 2.0f * std::acos(w);
    if (std::fabs(*angle) <= 0.000001f) {
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    *axis = Vector3f(unit.x, unit.y, unit.z) / std::sqrt(1.0f - w * w);
}
