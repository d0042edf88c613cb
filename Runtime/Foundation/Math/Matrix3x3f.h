#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

class Matrix4x4f;

// 3x3 float matrix, column-major: the element of row r and column c is at index 3c + r. Vectors are columns
// multiplied on the right, so a product A * B applies B first.
class Matrix3x3f
{
public:
    float m_Data[9] = {};

    Matrix3x3f() = default;
    // The upper-left 3x3 block of a 4x4 matrix.
    explicit Matrix3x3f(const Matrix4x4f& other);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    Vector3f GetColumn(int column) const;

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& scale);
    // M = M * S(scale): multiplies column i by scale[i].
    Matrix3x3f& Scale(const Vector3f& scale);
    // Rotation by angle (radians) about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // Rotation that takes the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    Matrix3x3f& Transpose();

    // Inverts through the full 4x4 inverse; on failure the matrix becomes zeros and the result is false.
    bool Invert();
    // Invert, then transpose (the normal matrix); returns the inverse's result.
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const;
    Matrix3x3f& operator*=(const Matrix3x3f& other);
};

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
