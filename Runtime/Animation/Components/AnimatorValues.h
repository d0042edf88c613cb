#pragma once

#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

// The Animator's script-facing values and the runtime's lanes: positions with w 0, rotations as (x, y, z, w).
namespace animatorvalues {

inline math::float4 ToFloat4(const Vector3f& v)
{
    return math::float4(v.x, v.y, v.z, 0.0f);
}

inline math::float4 ToFloat4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}

inline Vector3f ToVector3(const math::float4& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

inline Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x(), q.y(), q.z(), q.w());
}

} // namespace animatorvalues
