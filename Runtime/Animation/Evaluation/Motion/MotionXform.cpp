#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"

#include <algorithm>
#include <cmath>

namespace animation {

math::float4 QuatYaw(const math::float4& q)
{
    const math::float4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const math::float4 tilted = QuatMulVec(q, up);
    const math::float4 untilt = math::QuatFromToRotation(up, tilted);
    const math::float4 p = math::QuatProduct(untilt, q);
    return math::normalize(math::float4(0.0f, p.y(), 0.0f, p.w()));
}

math::float4 QuatToRotationVector(const math::float4& q)
{
    const math::float4 unit = math::normalize(q);
    const math::float4 vector(unit.x(), unit.y(), unit.z(), 0.0f);
    const float s = math::length(vector).x();
    if (s == 0.0f)
        return math::float4();
    const float angle = 2.0f * math::PolyAsin(math::float4(s)).x();
    return vector * math::float4(angle / s);
}

math::float4 QuatFromRotationVector(const math::float4& v)
{
    const math::float4 vector(v.x(), v.y(), v.z(), 0.0f);
    const float a = math::length(vector).x();
    if (a == 0.0f)
        return math::float4(0.0f, 0.0f, 0.0f, 1.0f);
    const math::float4 angle(a);
    const math::float4 axis = vector / angle * math::PolyHalfSin(angle);
    return math::float4(axis.x(), axis.y(), axis.z(), math::PolyHalfCos(angle).x());
}

xform XformPower(const xform& m, uint32_t count)
{
    xform result;
    xform square = m;
    while (count != 0) {
        if (count & 1)
            result = xformMulNS(result, square);
        count >>= 1;
        if (count != 0)
            square = xformMulNS(square, square);
    }
    return result;
}

} // namespace animation
