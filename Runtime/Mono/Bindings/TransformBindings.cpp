// The internal calls of OrbelEngine.Transform. Vectors, quaternions and matrices cross by address: arguments are
// copied out before the engine runs and results written through the out address.
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <climits>

namespace {
constexpr float kLookAtMinimumDistance = 0.00001f;
constexpr RotationOrder kEulerPropertyOrder = kOrderZXY;

// Handed on unchanged: the rotation math reports an order outside the six and uses its default.
RotationOrder ScriptRotationOrder(int32_t order)
{
    return static_cast<RotationOrder>(order);
}

Transform& ThisTransform(MonoObject* self)
{
    return ScriptingThis<Transform>(self);
}

// Another transform argument: null stays null, a destroyed one's wrapper reads as null too.
Transform* TransformArg(MonoObject* transform)
{
    return static_cast<Transform*>(ScriptingObjectGetCachedPtr(transform));
}

void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* position)
{
    *position = ThisTransform(self).GetPosition();
}

void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* position)
{
    const Vector3f value = *position;
    ThisTransform(self).SetPosition(value);
}

void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* position)
{
    *position = ThisTransform(self).GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* position)
{
    const Vector3f value = *position;
    ThisTransform(self).SetLocalPosition(value);
}

void Transform_INTERNAL_CALL_GetLocalEulerAngles(MonoObject* self, int32_t order, Vector3f* angles)
{
    *angles = ThisTransform(self).GetLocalEulerAngles(ScriptRotationOrder(order));
}

void Transform_INTERNAL_CALL_SetLocalEulerAngles(MonoObject* self, const Vector3f* angles, int32_t order)
{
    const Vector3f value = *angles;
    ThisTransform(self).SetLocalEulerAngles(value, ScriptRotationOrder(order));
}

void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* angles)
{
    *angles = ThisTransform(self).GetLocalEulerAngles(kEulerPropertyOrder);
}

void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* angles)
{
    const Vector3f value = *angles;
    ThisTransform(self).SetLocalEulerAngles(value, kEulerPropertyOrder);
}

void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* rotation)
{
    *rotation = ThisTransform(self).GetRotation();
}

void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* rotation)
{
    const Quaternionf value = *rotation;
    ThisTransform(self).SetRotation(value);
}

void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* rotation)
{
    *rotation = ThisTransform(self).GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* rotation)
{
    const Quaternionf value = *rotation;
    ThisTransform(self).SetLocalRotation(value);
}

void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* scale)
{
    *scale = ThisTransform(self).GetLocalScale();
}

void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f* scale)
{
    const Vector3f value = *scale;
    ThisTransform(self).SetLocalScale(value);
}

void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* scale)
{
    *scale = ThisTransform(self).GetLossyScale();
}

void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = ThisTransform(self).GetWorldToLocalMatrix();
}

void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = ThisTransform(self).GetLocalToWorldMatrix();
}

MonoObject* Transform_get_parentInternal(MonoObject* self)
{
    return ScriptingWrapperFor(ThisTransform(self).GetParent());
}

void Transform_set_parentInternal(MonoObject* self, MonoObject* parent)
{
    ThisTransform(self).SetParent(TransformArg(parent), kParentKeepWorldPose);
}

// Without worldPositionStays the local position, rotation and scale are kept.
void Transform_SetParent(MonoObject* self, MonoObject* parent, int32_t worldPositionStays)
{
    const int options =
        ScriptingBoolArg(worldPositionStays) ? kParentKeepWorldPose : kParentKeepLocalPose;
    ThisTransform(self).SetParent(TransformArg(parent), options);
}

void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* target, const Vector3f* worldUp)
{
    Transform& transform = ThisTransform(self);
    const Vector3f direction = *target - transform.GetPosition();
    Quaternionf rotation;
    if (LookRotationToQuaternion(direction, *worldUp, &rotation)) {
        transform.SetRotation(rotation);
        return;
    }
    // Up parallel to the direction (or degenerate): the shortest turn of +Z onto the direction.
    const float length = Magnitude(direction);
    if (!(length > kLookAtMinimumDistance))
        return;
    Matrix3x3f turn;
    turn.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length);
    transform.SetRotation(MatrixToQuaternion(turn));
}

using VectorConversion = Vector3f (Transform::*)(const Vector3f&) const;

template <VectorConversion convert> void TransformConversion(MonoObject* self, const Vector3f* input, Vector3f* output)
{
    const Vector3f value = *input;
    *output = (ThisTransform(self).*convert)(value);
}

MonoObject* Transform_get_root(MonoObject* self)
{
    return ScriptingWrapperFor(&ThisTransform(self).GetRoot());
}

// Stops at the first child that may not leave (re-parenting refused during an activation): taking the first
// child again would repeat the refusal for ever.
void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = ThisTransform(self);
    while (transform.GetChildrenCount() > 0) {
        Transform& child = transform.GetChild(0);
        if (!child.SetParent(nullptr, kParentKeepWorldPose) || child.GetParent() == &transform)
            return;
    }
}

void Transform_SetAsFirstSibling(MonoObject* self)
{
    ThisTransform(self).SetSiblingIndex(0, true);
}

void Transform_SetAsLastSibling(MonoObject* self)
{
    ThisTransform(self).SetSiblingIndex(INT32_MAX, true);
}

// Taken as unsigned: negative indices mean the last place.
void Transform_SetSiblingIndex(MonoObject* self, int32_t index)
{
    ThisTransform(self).SetSiblingIndex(static_cast<uint32_t>(index), true);
}

int32_t Transform_GetSiblingIndex(MonoObject* self)
{
    return ThisTransform(self).GetSiblingIndex();
}

MonoObject* Transform_Find(MonoObject* self, MonoString* path)
{
    Transform& transform = ThisTransform(self);
    return ScriptingWrapperFor(transform.FindByPath(ScriptingStringArg(path).ToUTF8().c_str(), false));
}

int32_t Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = ThisTransform(self);
    Transform* ancestor = TransformArg(parent);
    if (!ancestor)
        RaiseNullException();
    return transform.IsChildOf(*ancestor) ? 1 : 0;
}

int32_t Transform_get_hasChanged(MonoObject* self)
{
    return ThisTransform(self).GetHasChanged() ? 1 : 0;
}

void Transform_set_hasChanged(MonoObject* self, int32_t value)
{
    ThisTransform(self).SetHasChanged(ScriptingBoolArg(value));
}

void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float angle)
{
    const Vector3f value = *axis;
    ThisTransform(self).RotateAround(value, angle);
}

void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float angle)
{
    const Vector3f value = *axis;
    ThisTransform(self).RotateAroundLocal(value, angle);
}

MonoObject* Transform_GetChild(MonoObject* self, int32_t index)
{
    Transform& transform = ThisTransform(self);
    if (index < 0 || static_cast<size_t>(index) >= transform.GetChildrenCount())
        RaiseEngineException("Transform child out of bounds");
    return ScriptingWrapperFor(&transform.GetChild(static_cast<size_t>(index)));
}

int32_t Transform_get_childCount(MonoObject* self)
{
    return static_cast<int32_t>(ThisTransform(self).GetChildrenCount());
}

const char* const kTransformNames[] = {
    "OrbelEngine.Transform::INTERNAL_get_position",
    "OrbelEngine.Transform::INTERNAL_set_position",
    "OrbelEngine.Transform::INTERNAL_get_localPosition",
    "OrbelEngine.Transform::INTERNAL_set_localPosition",
    "OrbelEngine.Transform::INTERNAL_CALL_GetLocalEulerAngles",
    "OrbelEngine.Transform::INTERNAL_CALL_SetLocalEulerAngles",
    "OrbelEngine.Transform::INTERNAL_get_localEulerAngles",
    "OrbelEngine.Transform::INTERNAL_set_localEulerAngles",
    "OrbelEngine.Transform::INTERNAL_get_rotation",
    "OrbelEngine.Transform::INTERNAL_set_rotation",
    "OrbelEngine.Transform::INTERNAL_get_localRotation",
    "OrbelEngine.Transform::INTERNAL_set_localRotation",
    "OrbelEngine.Transform::INTERNAL_get_localScale",
    "OrbelEngine.Transform::INTERNAL_set_localScale",
    "OrbelEngine.Transform::get_parentInternal",
    "OrbelEngine.Transform::set_parentInternal",
    "OrbelEngine.Transform::SetParent",
    "OrbelEngine.Transform::INTERNAL_get_worldToLocalMatrix",
    "OrbelEngine.Transform::INTERNAL_get_localToWorldMatrix",
    "OrbelEngine.Transform::INTERNAL_CALL_LookAt",
    "OrbelEngine.Transform::INTERNAL_CALL_TransformDirection",
    "OrbelEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
    "OrbelEngine.Transform::INTERNAL_CALL_TransformVector",
    "OrbelEngine.Transform::INTERNAL_CALL_InverseTransformVector",
    "OrbelEngine.Transform::INTERNAL_CALL_TransformPoint",
    "OrbelEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
    "OrbelEngine.Transform::get_root",
    "OrbelEngine.Transform::DetachChildren",
    "OrbelEngine.Transform::SetAsFirstSibling",
    "OrbelEngine.Transform::SetAsLastSibling",
    "OrbelEngine.Transform::SetSiblingIndex",
    "OrbelEngine.Transform::GetSiblingIndex",
    "OrbelEngine.Transform::Find",
    "OrbelEngine.Transform::INTERNAL_get_lossyScale",
    "OrbelEngine.Transform::IsChildOf",
    "OrbelEngine.Transform::get_hasChanged",
    "OrbelEngine.Transform::set_hasChanged",
    "OrbelEngine.Transform::INTERNAL_CALL_RotateAround",
    "OrbelEngine.Transform::INTERNAL_CALL_RotateAroundInternal",
    "OrbelEngine.Transform::INTERNAL_CALL_RotateAroundLocal",
    "OrbelEngine.Transform::GetChild",
    "OrbelEngine.Transform::GetChildCount",
    "OrbelEngine.Transform::get_childCount",
    nullptr,
};

const void* const kTransformFunctions[] = {
    InternalCallEntry(&Transform_INTERNAL_get_position),
    InternalCallEntry(&Transform_INTERNAL_set_position),
    InternalCallEntry(&Transform_INTERNAL_get_localPosition),
    InternalCallEntry(&Transform_INTERNAL_set_localPosition),
    InternalCallEntry(&Transform_INTERNAL_CALL_GetLocalEulerAngles),
    InternalCallEntry(&Transform_INTERNAL_CALL_SetLocalEulerAngles),
    InternalCallEntry(&Transform_INTERNAL_get_localEulerAngles),
    InternalCallEntry(&Transform_INTERNAL_set_localEulerAngles),
    InternalCallEntry(&Transform_INTERNAL_get_rotation),
    InternalCallEntry(&Transform_INTERNAL_set_rotation),
    InternalCallEntry(&Transform_INTERNAL_get_localRotation),
    InternalCallEntry(&Transform_INTERNAL_set_localRotation),
    InternalCallEntry(&Transform_INTERNAL_get_localScale),
    InternalCallEntry(&Transform_INTERNAL_set_localScale),
    InternalCallEntry(&Transform_get_parentInternal),
    InternalCallEntry(&Transform_set_parentInternal),
    InternalCallEntry(&Transform_SetParent),
    InternalCallEntry(&Transform_INTERNAL_get_worldToLocalMatrix),
    InternalCallEntry(&Transform_INTERNAL_get_localToWorldMatrix),
    InternalCallEntry(&Transform_INTERNAL_CALL_LookAt),
    InternalCallEntry(&TransformConversion<&Transform::TransformDirection>),
    InternalCallEntry(&TransformConversion<&Transform::InverseTransformDirection>),
    InternalCallEntry(&TransformConversion<&Transform::TransformVector>),
    InternalCallEntry(&TransformConversion<&Transform::InverseTransformVector>),
    InternalCallEntry(&TransformConversion<&Transform::TransformPoint>),
    InternalCallEntry(&TransformConversion<&Transform::InverseTransformPoint>),
    InternalCallEntry(&Transform_get_root),
    InternalCallEntry(&Transform_DetachChildren),
    InternalCallEntry(&Transform_SetAsFirstSibling),
    InternalCallEntry(&Transform_SetAsLastSibling),
    InternalCallEntry(&Transform_SetSiblingIndex),
    InternalCallEntry(&Transform_GetSiblingIndex),
    InternalCallEntry(&Transform_Find),
    InternalCallEntry(&Transform_INTERNAL_get_lossyScale),
    InternalCallEntry(&Transform_IsChildOf),
    InternalCallEntry(&Transform_get_hasChanged),
    InternalCallEntry(&Transform_set_hasChanged),
    InternalCallEntry(&Transform_INTERNAL_CALL_RotateAround),
    InternalCallEntry(&Transform_INTERNAL_CALL_RotateAround),
    InternalCallEntry(&Transform_INTERNAL_CALL_RotateAroundLocal),
    InternalCallEntry(&Transform_GetChild),
    InternalCallEntry(&Transform_get_childCount),
    InternalCallEntry(&Transform_get_childCount),
};
static_assert(sizeof(kTransformNames) / sizeof(kTransformNames[0]) ==
                  sizeof(kTransformFunctions) / sizeof(kTransformFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTransformBindings()
{
    RegisterInternalCallFamily(kTransformNames, kTransformFunctions);
}
