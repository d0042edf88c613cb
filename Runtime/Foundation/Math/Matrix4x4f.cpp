#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"

#include <cstring>
#include <utility>

namespace {
// Below this squared determinant an affine matrix counts as singular.
const float kSingularAffineDeterminantSquared = 1e-25f;

// Element (row, column) of a column-major 4x4 array.
inline float& At(float* m, int row, int column)
{
    return m[row + column * 4];
}
inline float At(const float* m, int row, int column)
{
    return m[row + column * 4];
}

Vector3f ReadVector3(const void* base, size_t stride, size_t index)
{
    Vector3f v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + stride * index, sizeof(v));
    return v;
}

void WriteVector3(void* base, size_t stride, size_t index, const Vector3f& v)
{
    std::memcpy(static_cast<unsigned char*>(base) + stride * index, &v, sizeof(v));
}

Vector3f MultiplyUpper3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                    m[2] * v.x + m[6] * v.y + m[10] * v.z);
}
} // namespace

Matrix4x4f::Matrix4x4f(const float data[16])
{
    CopyMatrix4x4(data, m_Data);
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& other)
{
    FromMatrix3x3(other);
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& element : m_Data)
        element = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& other)
{
    SetZero();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetZero();
    const Vector3f* axes[3] = {&x, &y, &z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*axes[column])[row];
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetBasis(x, y, z);
    return Transpose();
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                                       const Vector3f& z)
{
    SetBasis(x, y, z);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetZero();
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    m_Data[12] = translation.x;
    m_Data[13] = translation.y;
    m_Data[14] = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(rotation, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(Conjugate(rotation), *this);
    Vector3f translation = -MultiplyUpper3x3(*this, position);
    m_Data[12] = translation.x;
    m_Data[13] = translation.y;
    m_Data[14] = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    m_Data[0] = 2.0f / width;
    m_Data[5] = 2.0f / height;
    m_Data[10] = -2.0f / depth;
    m_Data[12] = -(left + right) / width;
    m_Data[13] = -(bottom + top) / height;
    m_Data[14] = -(zNear + zFar) / depth;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    float halfAngle = fovY * kPi / 360.0f;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    float depth = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / depth;
    m_Data[11] = -1.0f;
    m_Data[14] = 2.0f * zNear * zFar / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    m_Data[0] = 2.0f * zNear / width;
    m_Data[5] = 2.0f * zNear / height;
    m_Data[8] = (left + right) / width;
    m_Data[9] = (top + bottom) / height;
    m_Data[10] = -(zFar + zNear) / depth;
    m_Data[11] = -1.0f;
    m_Data[14] = -(2.0f * zFar * zNear) / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& translation)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * translation.x + Get(row, 1) * translation.y + Get(row, 2) * translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int column = 1; column < 4; ++column)
        for (int row = 0; row < column; ++row)
            std::swap(Get(row, column), Get(column, row));
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    const float* m = m_Data;
    // 2x2 minors of the bottom two rows, then expansion along the top two.
    float s0 = At(m, 2, 0) * At(m, 3, 1) - At(m, 3, 0) * At(m, 2, 1);
    float s1 = At(m, 2, 0) * At(m, 3, 2) - At(m, 3, 0) * At(m, 2, 2);
    float s2 = At(m, 2, 0) * At(m, 3, 3) - At(m, 3, 0) * At(m, 2, 3);
    float s3 = At(m, 2, 1) * At(m, 3, 2) - At(m, 3, 1) * At(m, 2, 2);
    float s4 = At(m, 2, 1) * At(m, 3, 3) - At(m, 3, 1) * At(m, 2, 3);
    float s5 = At(m, 2, 2) * At(m, 3, 3) - At(m, 3, 2) * At(m, 2, 3);
    float c0 = At(m, 0, 0) * At(m, 1, 1) - At(m, 1, 0) * At(m, 0, 1);
    float c1 = At(m, 0, 0) * At(m, 1, 2) - At(m, 1, 0) * At(m, 0, 2);
    float c2 = At(m, 0, 0) * At(m, 1, 3) - At(m, 1, 0) * At(m, 0, 3);
    float c3 = At(m, 0, 1) * At(m, 1, 2) - At(m, 1, 1) * At(m, 0, 2);
    float c4 = At(m, 0, 1) * At(m, 1, 3) - At(m, 1, 1) * At(m, 0, 3);
    float c5 = At(m, 0, 2) * At(m, 1, 3) - At(m, 1, 2) * At(m, 0, 3);
    return c0 * s5 - c1 * s4 + c2 * s3 + c3 * s2 - c4 * s1 + c5 * s0;
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return CompareApproximately(*this, identity, tolerance);
}

Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& v) const
{
    return MultiplyUpper3x3(*this, v) + GetPosition();
}

Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    return MultiplyUpper3x3(*this, v);
}

Vector4f Matrix4x4f::MultiplyVector4(const Vector4f& v) const
{
    Vector4f result;
    for (int row = 0; row < 4; ++row)
        result[row] = Get(row, 0) * v.x + Get(row, 1) * v.y + Get(row, 2) * v.z + Get(row, 3) * v.w;
    return result;
}

void CopyMatrix4x4(const float* source, float* destination)
{
    std::memmove(destination, source, 16 * sizeof(float));
}

void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    CopyMatrix4x4(source.m_Data, destination.m_Data);
    destination.Transpose();
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

bool InvertAffineMatrix(const Matrix4x4f& source, Matrix4x4f& destination)
{
    const float* m = source.m_Data;
    float m00 = At(m, 0, 0), m01 = At(m, 0, 1), m02 = At(m, 0, 2);
    float m10 = At(m, 1, 0), m11 = At(m, 1, 1), m12 = At(m, 1, 2);
    float m20 = At(m, 2, 0), m21 = At(m, 2, 1), m22 = At(m, 2, 2);

    // Positive and negative products are summed apart to keep cancellation to the last addition.
    float positive = m00 * m11 * m22 + m10 * m21 * m02 + m20 * m01 * m12;
    float negative = -m20 * m11 * m02 - m10 * m01 * m22 - m00 * m21 * m12;
    float determinant = positive + negative;
    if (determinant * determinant < kSingularAffineDeterminantSquared) {
        destination.SetZero();
        return false;
    }

    float reciprocal = 1.0f / determinant;
    float* d = destination.m_Data;
    At(d, 0, 0) = (m11 * m22 - m21 * m12) * reciprocal;
    At(d, 0, 1) = -(m01 * m22 - m21 * m02) * reciprocal;
    At(d, 0, 2) = (m01 * m12 - m11 * m02) * reciprocal;
    At(d, 1, 0) = -(m10 * m22 - m20 * m12) * reciprocal;
    At(d, 1, 1) = (m00 * m22 - m20 * m02) * reciprocal;
    At(d, 1, 2) = -(m00 * m12 - m10 * m02) * reciprocal;
    At(d, 2, 0) = (m10 * m21 - m20 * m11) * reciprocal;
    At(d, 2, 1) = -(m00 * m21 - m20 * m01) * reciprocal;
    At(d, 2, 2) = (m00 * m11 - m10 * m01) * reciprocal;

    Vector3f translation = -MultiplyUpper3x3(destination, source.GetPosition());
    At(d, 0, 3) = translation.x;
    At(d, 1, 3) = translation.y;
    At(d, 2, 3) = translation.z;
    At(d, 3, 0) = 0.0f;
    At(d, 3, 1) = 0.0f;
    At(d, 3, 2) = 0.0f;
    At(d, 3, 3) = 1.0f;
    return true;
}

namespace {
typedef float AugmentedRow[8];

// Brings the row with the larger entry in the pivot column up, as partial pivoting asks.
void SwapIfLarger(float*& upper, float*& lower, int column)
{
    if (std::fabs(lower[column]) > std::fabs(upper[column]))
        std::swap(upper, lower);
}

// Clears column `column` of `row` using the pivot row; identity-part columns whose pivot-row entry is 0
// cannot change and are skipped.
void EliminateColumn(const float* pivot, float* row, int column)
{
    float factor = row[column] / pivot[column];
    for (int c = column + 1; c < 4; ++c)
        row[c] -= factor * pivot[c];
    for (int c = 4; c < 8; ++c)
        if (pivot[c] != 0.0f)
            row[c] -= factor * pivot[c];
}

// row = (row - pivot x factor) over the identity part.
void SubtractScaled(float* row, const float* pivot, float factor)
{
    for (int c = 4; c < 8; ++c)
        row[c] -= pivot[c] * factor;
}

bool FailInversion(Matrix4x4f& destination)
{
    destination.SetZero();
    return false;
}
} // namespace

bool InvertMatrix4x4Full(const Matrix4x4f& source, Matrix4x4f& destination)
{
    AugmentedRow rows[4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = source.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    SwapIfLarger(r2, r3, 0);
    SwapIfLarger(r1, r2, 0);
    SwapIfLarger(r0, r1, 0);
    if (r0[0] == 0.0f)
        return FailInversion(destination);
    EliminateColumn(r0, r1, 0);
    EliminateColumn(r0, r2, 0);
    EliminateColumn(r0, r3, 0);

    SwapIfLarger(r2, r3, 1);
    SwapIfLarger(r1, r2, 1);
    if (r1[1] == 0.0f)
        return FailInversion(destination);
    EliminateColumn(r1, r2, 1);
    EliminateColumn(r1, r3, 1);

    SwapIfLarger(r2, r3, 2);
    if (r2[2] == 0.0f)
        return FailInversion(destination);
    EliminateColumn(r2, r3, 2);
    if (r3[3] == 0.0f)
        return FailInversion(destination);

    // Back-substitution: each row loses its entries right of the pivot, then is scaled by 1 / pivot.
    float scale = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= scale;

    SubtractScaled(r2, r3, r2[3]);
    scale = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] *= scale;

    SubtractScaled(r1, r3, r1[3]);
    SubtractScaled(r1, r2, r1[2]);
    scale = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] *= scale;

    SubtractScaled(r0, r3, r0[3]);
    SubtractScaled(r0, r2, r0[2]);
    SubtractScaled(r0, r1, r0[1]);
    scale = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] *= scale;

    const float* ordered[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination.Get(r, c) = ordered[r][c + 4];
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    float a = Magnitude(m.GetAxisX());
    float b = Magnitude(m.GetAxisY());
    float c = Magnitude(m.GetAxisZ());
    float lowest = std::fmin(a, std::fmin(b, c));
    float highest = std::fmax(a, std::fmax(b, c));
    if (lowest < 1.0f - tolerance || highest > 1.0f + tolerance) {
        if (lowest != 0.0f && highest / lowest < 1.0f + tolerance)
            return kMatrixUniformScale;
        return kMatrixNonUniformScale;
    }
    return kMatrixNoScale;
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformPoints3x3(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x3(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        WriteVector3(out, outStride, i, MultiplyUpper3x3(m, ReadVector3(in, inStride, i)));
}

void TransformPoints3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        WriteVector3(out, outStride, i, m.MultiplyPoint3(ReadVector3(in, inStride, i)));
}
