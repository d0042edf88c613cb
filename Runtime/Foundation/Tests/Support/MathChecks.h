#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

// gtest prints a failing value through the operator found beside its type.
inline std::ostream& operator<<(std::ostream& stream, const Vector3f& v)
{
    return stream << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << "expected " << expected << ", got " << actual;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << "expected " << expected << ", got " << actual;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << "expected " << expected << ", got " << actual;
}

inline bool BitIdentical(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}
