#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"

#include <cmath>

class Transform;

// Values between the engine's maths and the kit's, and the checks that keep non-finite values away from the kit.
namespace PhysicsConversions {
inline PxVec3 ToKit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
inline PxQuat ToKit(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}
inline PxTransform ToKit(const Vector3f& position, const Quaternionf& rotation)
{
    return PxTransform(ToKit(position), ToKit(rotation));
}
inline Vector3f FromKit(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline Quaternionf FromKit(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// The transform of a component's game object; null without either.
inline Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}
} // namespace PhysicsConversions
