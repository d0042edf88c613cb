// Internal calls of the math value types (Vector3, Quaternion, Matrix4x4, Bounds) and Mathf: the operations the
// managed side forwards so that scripts share the engine's own routines. Values arrive and leave by pointer;
// nothing raises, degenerate input gets the routines' fallbacks.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Noise.h"
#include "Runtime/Foundation/Math/PowerOfTwo.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <algorithm>

namespace {
float Clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

// q divided by its length; a quaternion shorter than 0.00001 counts as the identity.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    return Magnitude(q) < kVectorEpsilon ? Quaternionf::Identity() : Normalize(q);
}

// Normalised linear interpolation on the shorter arc; no guard against a zero length.
Quaternionf NormalizedLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    const Quaternionf target = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (target - a) * t);
}

// ---- Vector3 ----

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result)
{
    *result = SlerpVector3(*a, *b, Clamp01(t));
}
void Vector3_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* result)
{
    *result = SlerpVector3(*a, *b, t);
}
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    OrthoNormalize(a, b);
}
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    OrthoNormalize(a, b, c);
}
void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
                                         float maxMagnitudeDelta, Vector3f* result)
{
    *result = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

// ---- Quaternion ----

void Quaternion_INTERNAL_CALL_AngleAxis(float degrees, const Vector3f* axis, Quaternionf* result)
{
    const float radians = static_cast<float>(static_cast<double>(degrees) / 360.0 * 2.0 * static_cast<double>(kPi));
    *result = AxisAngleToQuaternion(*axis, radians);
}
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float radians, Quaternionf* result)
{
    *result = AxisAngleToQuaternion(*axis, radians);
}
void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* result)
{
    *result = FromToQuaternion(*from, *to);
}
void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* result)
{
    Quaternionf rotation;
    if (LookRotationToQuaternion(*forward, *up, &rotation)) {
        *result = rotation;
        return;
    }
    const float length = Magnitude(*forward);
    if (length > kVectorEpsilon) {
        *result = FromToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        return;
    }
    ReportMessage("Look rotation viewing vector is zero", 0, "", __LINE__, kReportLog);
    *result = Quaternionf::Identity();
}
void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = Slerp(*a, *b, Clamp01(t));
}
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = Slerp(*a, *b, t);
}
void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = NormalizedLerp(*a, *b, Clamp01(t));
}
void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = NormalizedLerp(*a, *b, t);
}
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* result)
{
    *result = Conjugate(*q);
}
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q, Vector3f* result)
{
    *result = QuaternionToEuler(NormalizedOrIdentity(*q), kOrderZXY);
}
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kOrderZXY);
}
void Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
{
    QuaternionToAxisAngle(*q, axis, angle);
}

// ---- Matrix4x4 ----

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* result)
{
    const Matrix4x4f copy = *m;
    InvertMatrix4x4Full(copy, *result);
}
int32_t Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* result)
{
    const Matrix4x4f copy = *m;
    return ScriptingBool(InvertMatrix4x4Full(copy, *result));
}
void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* result)
{
    const Matrix4x4f copy = *m;
    TransposeMatrix4x4(copy, *result);
}
int32_t Matrix4x4_get_isIdentity(const Matrix4x4f* self)
{
    return ScriptingBool(self->IsIdentity(kMatrixIdentityTolerance));
}
float Matrix4x4_INTERNAL_CALL_Determinant(const Matrix4x4f* m)
{
    return m->GetDeterminant();
}
void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                 Matrix4x4f* result)
{
    result->SetTRS(*position, *rotation, *scale);
}
void Matrix4x4_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar,
                                   Matrix4x4f* result)
{
    result->SetOrtho(left, right, bottom, top, zNear, zFar);
}
void Matrix4x4_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* result)
{
    result->SetPerspective(fov, aspect, zNear, zFar);
}

// ---- Bounds ----

int32_t Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return ScriptingBool(bounds->IsInside(*point));
}
float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    return SqrDistancePointAABB(*point, *bounds);
}
int32_t Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return ScriptingBool(IntersectRayAABB(*ray, *bounds, *distance));
}
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* result)
{
    float sqrDistance = 0.0f;
    ClosestPointOnAABB(*point, *bounds, *result, sqrDistance);
}

// ---- Mathf ----

int32_t Mathf_ClosestPowerOfTwo(int32_t value)
{
    return static_cast<int32_t>(ClosestPowerOfTwo(static_cast<uint32_t>(value)));
}
int32_t Mathf_NextPowerOfTwo(int32_t value)
{
    return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(value)));
}
int32_t Mathf_IsPowerOfTwo(int32_t value)
{
    return ScriptingBool(IsPowerOfTwo(static_cast<uint32_t>(value)));
}
float Mathf_GammaToLinearSpace(float value)
{
    return GammaToLinearSpace(value);
}
float Mathf_LinearToGammaSpace(float value)
{
    return LinearToGammaSpace(value);
}
// The noise moved into about 0 to 1.
float Mathf_PerlinNoise(float x, float y)
{
    return static_cast<float>((static_cast<double>(PerlinNoise(x, y)) + 0.69) / 1.483);
}
uint32_t Mathf_FloatToHalf(float value)
{
    return FloatToHalf(value);
}
// A 16-bit argument: only its low half counts.
float Mathf_HalfToFloat(uint32_t half)
{
    return HalfToFloat(static_cast<uint16_t>(half & 0xFFFF));
}

const char* const kMathNames[] = {
    "OrbelEngine.Vector3::INTERNAL_CALL_Slerp",
    "OrbelEngine.Vector3::INTERNAL_CALL_SlerpUnclamped",
    "OrbelEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2",
    "OrbelEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3",
    "OrbelEngine.Vector3::INTERNAL_CALL_RotateTowards",
    "OrbelEngine.Quaternion::INTERNAL_CALL_AngleAxis",
    "OrbelEngine.Quaternion::INTERNAL_CALL_AxisAngle",
    "OrbelEngine.Quaternion::INTERNAL_CALL_FromToRotation",
    "OrbelEngine.Quaternion::INTERNAL_CALL_LookRotation",
    "OrbelEngine.Quaternion::INTERNAL_CALL_Slerp",
    "OrbelEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped",
    "OrbelEngine.Quaternion::INTERNAL_CALL_Lerp",
    "OrbelEngine.Quaternion::INTERNAL_CALL_LerpUnclamped",
    "OrbelEngine.Quaternion::INTERNAL_CALL_Inverse",
    "OrbelEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
    "OrbelEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
    "OrbelEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_Inverse",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_Invert",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_Transpose",
    "OrbelEngine.Matrix4x4::get_isIdentity",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_Determinant",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_TRS",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_Ortho",
    "OrbelEngine.Matrix4x4::INTERNAL_CALL_Perspective",
    "OrbelEngine.Bounds::INTERNAL_CALL_Internal_Contains",
    "OrbelEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance",
    "OrbelEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
    "OrbelEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
    "OrbelEngine.Mathf::ClosestPowerOfTwo",
    "OrbelEngine.Mathf::NextPowerOfTwo",
    "OrbelEngine.Mathf::IsPowerOfTwo",
    "OrbelEngine.Mathf::GammaToLinearSpace",
    "OrbelEngine.Mathf::LinearToGammaSpace",
    "OrbelEngine.Mathf::PerlinNoise",
    "OrbelEngine.Mathf::FloatToHalf",
    "OrbelEngine.Mathf::HalfToFloat",
    nullptr,
};
const void* const kMathFunctions[] = {
    InternalCallEntry(&Vector3_INTERNAL_CALL_Slerp),
    InternalCallEntry(&Vector3_INTERNAL_CALL_SlerpUnclamped),
    InternalCallEntry(&Vector3_INTERNAL_CALL_Internal_OrthoNormalize2),
    InternalCallEntry(&Vector3_INTERNAL_CALL_Internal_OrthoNormalize3),
    InternalCallEntry(&Vector3_INTERNAL_CALL_RotateTowards),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_AngleAxis),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_AxisAngle),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_FromToRotation),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_LookRotation),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_Slerp),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_SlerpUnclamped),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_Lerp),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_LerpUnclamped),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_Inverse),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_Internal_ToEulerRad),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_Internal_FromEulerRad),
    InternalCallEntry(&Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_Inverse),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_Invert),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_Transpose),
    InternalCallEntry(&Matrix4x4_get_isIdentity),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_Determinant),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_TRS),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_Ortho),
    InternalCallEntry(&Matrix4x4_INTERNAL_CALL_Perspective),
    InternalCallEntry(&Bounds_INTERNAL_CALL_Internal_Contains),
    InternalCallEntry(&Bounds_INTERNAL_CALL_Internal_SqrDistance),
    InternalCallEntry(&Bounds_INTERNAL_CALL_Internal_IntersectRay),
    InternalCallEntry(&Bounds_INTERNAL_CALL_Internal_GetClosestPoint),
    InternalCallEntry(&Mathf_ClosestPowerOfTwo),
    InternalCallEntry(&Mathf_NextPowerOfTwo),
    InternalCallEntry(&Mathf_IsPowerOfTwo),
    InternalCallEntry(&Mathf_GammaToLinearSpace),
    InternalCallEntry(&Mathf_LinearToGammaSpace),
    InternalCallEntry(&Mathf_PerlinNoise),
    InternalCallEntry(&Mathf_FloatToHalf),
    InternalCallEntry(&Mathf_HalfToFloat),
};
static_assert(sizeof(kMathNames) / sizeof(kMathNames[0]) == sizeof(kMathFunctions) / sizeof(kMathFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMathBindings()
{
    RegisterInternalCallFamily(kMathNames, kMathFunctions);
    RegisterAnimationCurveBindings();
}
