#include "Runtime/Foundation/Math/Vector3f.h"

namespace {
// cos(45 degrees): beyond it z dominates and the perpendicular is built in the yz plane.
const float kOrthoNormalThreshold = 0.70710677f;

float CountAsZeroWhenTiny(float value)
{
    return std::fabs(value) <= kVectorEpsilon ? 0.0f : value;
}

// The axis of the largest absolute component; ties prefer x over y and z, and y over z.
int LargestAxis(const Vector3f& absolute)
{
    if (absolute.x >= absolute.y && absolute.x >= absolute.z)
        return 0;
    return absolute.y >= absolute.z ? 1 : 2;
}
} // namespace

Vector3f OrthoNormalVector(const Vector3f& n)
{
    if (std::fabs(n.z) > kOrthoNormalThreshold) {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float length = Magnitude(delta);
    if (length * length > maxDistance * maxDistance) {
        if (length > kVectorEpsilon)
            return current + delta / length * maxDistance;
        return current;
    }
    return target;
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent)
{
    float normalLength = Magnitude(*normal);
    *normal = normalLength > kVectorEpsilon ? *normal / normalLength : Vector3f(1.0f, 0.0f, 0.0f);

    *tangent -= *normal * Dot(*normal, *tangent);
    float tangentLength = Magnitude(*tangent);
    *tangent = tangentLength > kVectorEpsilon ? *tangent / tangentLength : OrthoNormalVector(*normal);
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent, Vector3f* binormal)
{
    OrthoNormalize(normal, tangent);

    float onNormal = Dot(*normal, *binormal);
    float onTangent = Dot(*tangent, *binormal);
    *binormal -= *normal * onNormal;
    *binormal -= *tangent * onTangent;
    float binormalLength = Magnitude(*binormal);
    *binormal = binormalLength > kVectorEpsilon ? *binormal / binormalLength : Cross(*normal, *tangent);
}

Vector3f NormalizeRobust(const Vector3f& v, float& reciprocalLength)
{
    Vector3f cleaned(CountAsZeroWhenTiny(v.x), CountAsZeroWhenTiny(v.y), CountAsZeroWhenTiny(v.z));
    Vector3f absolute(std::fabs(cleaned.x), std::fabs(cleaned.y), std::fabs(cleaned.z));
    int largest = LargestAxis(absolute);
    float largestAbsolute = absolute[largest];
    if (largestAbsolute == 0.0f) {
        reciprocalLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    int first = (largest + 1) % 3 < (largest + 2) % 3 ? (largest + 1) % 3 : (largest + 2) % 3;
    int second = 3 - largest - first;
    float a = cleaned[first] / largestAbsolute;
    float b = cleaned[second] / largestAbsolute;
    float k = 1.0f / std::sqrt(a * a + b * b + 1.0f);

    Vector3f direction;
    direction[largest] = cleaned[largest] < 0.0f ? -k : k;
    direction[first] = a * k;
    direction[second] = b * k;
    reciprocalLength = k / largestAbsolute;
    return direction;
}
