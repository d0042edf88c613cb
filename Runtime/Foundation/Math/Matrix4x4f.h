#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstddef>

class Matrix3x3f;
struct Quaternionf;

// 4x4 float matrix, column-major: the element of row r and column c is at index 4c + r. Vectors are columns
// multiplied on the right; the translation is column 3 and a product A * B applies B first. Projections look
// along -z and map near to -w and far to +w in clip space. Stored as "Matrix4x4f" with the 16 floats in
// this order.
class Matrix4x4f
{
public:
    float m_Data[16] = {};

    Matrix4x4f() = default;
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& other);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& other);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                               const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    // T(position) * R(rotation) for a unit quaternion.
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // T(position) * R(rotation) * S(scale).
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The inverse of T(position) * R(rotation).
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Note the order top, bottom.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);

    // M = M * S(scale).
    Matrix4x4f& Scale(const Vector3f& scale);
    // M = M * T(translation).
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& Transpose();
    float GetDeterminant() const;
    bool IsIdentity(float tolerance) const;

    Vector3f MultiplyPoint3(const Vector3f& v) const;
    Vector3f MultiplyVector3(const Vector3f& v) const;
    Vector4f MultiplyVector4(const Vector4f& v) const;

    // this = this * other, through a temporary.
    Matrix4x4f& operator*=(const Matrix4x4f& other);
};

static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float), "Matrix4x4f must stay 16 packed floats");

// Tolerance of the scripting isIdentity property.
const float kMatrixIdentityTolerance = 0.00001f;

// Results of ClassifyMatrixScale.
enum MatrixScaleClass
{
    kMatrixNoScale = 0,
    kMatrixUniformScale = 1,
    kMatrixNonUniformScale = 2,
};

void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

// Inverse of a matrix whose bottom row is (0, 0, 0, 1). Fails (zeros, false) when the 3x3 block is singular.
bool InvertAffineMatrix(const Matrix4x4f& source, Matrix4x4f& destination);
// General inverse by Gauss-Jordan elimination with partial pivoting. Fails (zeros, false) on a zero pivot.
bool InvertMatrix4x4Full(const Matrix4x4f& source, Matrix4x4f& destination);
// Whether the columns 0-2 carry no scale, one uniform scale or different scales (MatrixScaleClass).
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);

// out = a * b in scalar arithmetic. out must not be a or b.
void MatrixProduct4x4(const float* a, const float* b, float* out);
// The same product with SSE2; bit-identical to MatrixProduct4x4. out must not be a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// Whether the processor runs the vector product; read once at start-up.
bool CanUseSimdMatrixProduct();
// Product of two affine matrices (bottom rows taken as 0, 0, 0, 1); out's bottom row becomes 0, 0, 0, 1.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out[i] = (base * a[i]) * b[i], used for skinning matrices (base x bone x bind pose).
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count);

// out[i] = upper-left 3x3 of m times in[i]. in and out may be the same array.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
// Strided form: inStride and outStride are in bytes between consecutive vectors.
void TransformPoints3x3(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                        size_t count);
// out[i] = xyz of m * (in[i], 1); strides in bytes.
void TransformPoints3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                        size_t count);
