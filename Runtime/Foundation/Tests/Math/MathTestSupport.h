#pragma once

// GLM serves here only as an independent oracle; engine code never includes it.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cstring>

// Both layouts are column-major, so the 16 floats copy across unchanged.
inline glm::mat4 ToGlm(const Matrix4x4f& m)
{
    return glm::make_mat4(m.GetPtr());
}

inline Matrix4x4f FromGlm(const glm::mat4& m)
{
    return Matrix4x4f(glm::value_ptr(m));
}

inline Matrix4x4f FromGlm(const glm::mat3& m)
{
    Matrix4x4f result;
    result.SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = m[column][row];
    return result;
}

// GLM's quaternion constructor takes w first.
inline glm::quat ToGlm(const Quaternionf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

inline void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

inline void ExpectMatrixNear(const Matrix3x3f& expected, const Matrix3x3f& actual, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

inline bool BitwiseEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0;
}

inline Matrix4x4f RandomMatrix(XorShiftRandom& random, float low = -10.0f, float high = 10.0f)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = random.RangeFloat(low, high);
    return m;
}

inline Quaternionf RandomRotation(XorShiftRandom& random)
{
    Quaternionf q(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1),
                  random.RangeFloat(-1, 1));
    return Normalize(q);
}
