#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"

// The per-frame traffic between a generic binding constant's slots and the scene.
namespace animation {
namespace {
inline Vector3f ToVector3(const math::float4& value)
{
    return Vector3f(value.x(), value.y(), value.z());
}

inline Quaternionf ToNormalizedQuaternion(const math::float4& value)
{
    const math::float4 q = math::normalize(value);
    return Quaternionf(q.x(), q.y(), q.z(), q.w());
}

bool SlotInside(int32_t slot, uint32_t count)
{
    return slot >= 0 && uint32_t(slot) < count;
}

// The typed parts of a value array, resolved once per write rather than once per slot.
struct ValueParts
{
    explicit ValueParts(const ValueArray& values)
        : positions(values.m_PositionValues.Get()), rotations(values.m_QuaternionValues.Get()),
          scales(values.m_ScaleValues.Get()), positionCount(values.m_PositionCount),
          rotationCount(values.m_QuaternionCount), scaleCount(values.m_ScaleCount)
    {
    }

    const math::float4* positions;
    const math::float4* rotations;
    const math::float4* scales;
    uint32_t positionCount;
    uint32_t rotationCount;
    uint32_t scaleCount;
};

// One slot of a transform written. Setters announce each change; the silent form only collects pending bits
// (scale also updates the scale kind).
template <bool kUseSetters> inline void WritePosition(Transform& transform, int32_t slot, const ValueParts& values)
{
    if (!SlotInside(slot, values.positionCount))
        return;
    const Vector3f position = ToVector3(values.positions[size_t(slot)]);
    if constexpr (kUseSetters)
        transform.SetLocalPosition(position);
    else
        transform.SetLocalPositionWithoutNotification(position);
}

template <bool kUseSetters> inline void WriteRotation(Transform& transform, int32_t slot, const ValueParts& values)
{
    if (!SlotInside(slot, values.rotationCount))
        return;
    const Quaternionf rotation = ToNormalizedQuaternion(values.rotations[size_t(slot)]);
    if constexpr (kUseSetters)
        transform.SetLocalRotation(rotation);
    else
        transform.SetLocalRotationWithoutNotification(rotation);
}

template <bool kUseSetters> inline void WriteScale(Transform& transform, int32_t slot, const ValueParts& values)
{
    if (!SlotInside(slot, values.scaleCount))
        return;
    const Vector3f scale = ToVector3(values.scales[size_t(slot)]);
    if constexpr (kUseSetters)
        transform.SetLocalScale(scale);
    else
        transform.SetLocalScaleWithoutNotification(scale);
}

// Transforms lie apart in memory and each write misses the cache; the transforms ahead are fetched while this one
// is written.
constexpr int32_t kTransformPrefetchDistance = 2;

template <bool kUseSetters>
void WriteTransformRecords(const GenericBindingConstant& constant, const ValueArray& array, const Transform& root)
{
    const ValueParts values(array);
    const TransformWrite* writes = constant.m_TransformWrites;
    const int32_t count = constant.m_TransformWriteCount;
    for (int32_t index = 0; index < count; ++index) {
        if (index + kTransformPrefetchDistance < count)
            if (Transform* ahead = writes[index + kTransformPrefetchDistance].transform)
                __builtin_prefetch(ahead->GetLocalPositionAddress(), 1);
        const TransformWrite& write = writes[index];
        Transform* transform = write.transform;
        if (!transform || transform == &root)
            continue;
        if (write.positionSlot >= 0)
            WritePosition<kUseSetters>(*transform, write.positionSlot, values);
        if (write.rotationSlot >= 0)
            WriteRotation<kUseSetters>(*transform, write.rotationSlot, values);
    }
    for (int32_t index = 0; index < constant.m_TransformScaleWriteCount; ++index) {
        const TransformScaleWrite& scale = constant.m_TransformScaleWrites[index];
        if (scale.write < 0 || scale.write >= count)
            continue;
        if (Transform* transform = writes[scale.write].transform; transform && transform != &root)
            WriteScale<kUseSetters>(*transform, scale.slot, values);
    }
}

template <bool kUseSetters>
void WriteRootSlots(const GenericBindingConstant& constant, const ValueArray& array, Transform& root,
                    bool skipPositionRotation)
{
    const ValueParts values(array);
    if (!skipPositionRotation) {
        WritePosition<kUseSetters>(root, constant.m_RootPositionSlot, values);
        WriteRotation<kUseSetters>(root, constant.m_RootRotationSlot, values);
    }
    WriteScale<kUseSetters>(root, constant.m_RootScaleSlot, values);
}

// Wakes a target whose run of changed properties ended. Writes and awakes may run scripts that destroy objects,
// so the target is looked up by its instance ID rather than trusted as a pointer.
void WakeAnimatedTarget(int32_t instanceID)
{
    if (Object* target = FindObjectInInstanceIDMap(instanceID))
        target->AwakeAfterLoad(kAnimatedPropertyAwakeMode);
}

// Writes every bound property and wakes each target once per run of changed properties that share it.
template <typename Write>
void WriteBoundProperties(const BoundProperty* properties, int32_t count, uint32_t valueCount, Write write)
{
    int32_t pendingAwake = 0;
    for (int32_t index = 0; index < count && uint32_t(index) < valueCount; ++index) {
        const BoundProperty& bound = properties[index];
        if (bound.kind == kUnboundProperty || !bound.targetObject)
            continue;
        const int32_t target = bound.targetObject->GetInstanceID();
        const bool changed = write(bound, index);
        // A target the write destroyed has been cleared from the record by its event.
        Object* written = bound.targetObject;
        if (changed && written && IsDerivedFrom(*written, RectTransform::kClassID))
            static_cast<RectTransform*>(written)->MarkLayoutAnimated();
        if (pendingAwake != 0 && (!changed || pendingAwake != target)) {
            WakeAnimatedTarget(pendingAwake);
            pendingAwake = 0;
        }
        if (changed)
            pendingAwake = target;
    }
    if (pendingAwake != 0)
        WakeAnimatedTarget(pendingAwake);
}
} // namespace

void ReadTransformValues(const GenericBindingConstant& constant, ValueArray& values)
{
    for (int32_t index = 0; index < constant.m_TransformCount; ++index) {
        const BoundTransform& entry = constant.m_Transforms[index];
        const Transform* transform = entry.transform;
        if (!transform)
            continue;
        if (entry.channel == kPositionChannel && SlotInside(entry.slot, values.m_PositionCount)) {
            const Vector3f& p = transform->GetLocalPosition();
            values.m_PositionValues[size_t(entry.slot)] = math::float4(p.x, p.y, p.z, 0.0f);
        } else if ((entry.channel == kQuaternionChannel || entry.channel == kEulerChannel) &&
                   SlotInside(entry.slot, values.m_QuaternionCount)) {
            const Quaternionf& q = transform->GetLocalRotation();
            values.m_QuaternionValues[size_t(entry.slot)] = math::float4(q.x, q.y, q.z, q.w);
        } else if (entry.channel == kScaleChannel && SlotInside(entry.slot, values.m_ScaleCount)) {
            const Vector3f& s = transform->GetLocalScale();
            values.m_ScaleValues[size_t(entry.slot)] = math::float4(s.x, s.y, s.z, 1.0f);
        }
    }
}

bool RootHasBoundValues(const GenericBindingConstant& constant, bool skipPositionRotation)
{
    if (constant.m_RootScaleSlot != -1)
        return true;
    return !skipPositionRotation && (constant.m_RootPositionSlot != -1 || constant.m_RootRotationSlot != -1);
}

void WriteRootTransformValues(const GenericBindingConstant& constant, const ValueArray& values, Transform& root,
                              bool skipPositionRotation)
{
    if (constant.m_UsesSetters)
        WriteRootSlots<true>(constant, values, root, skipPositionRotation);
    else
        WriteRootSlots<false>(constant, values, root, skipPositionRotation);
    SendTransformChanges(root);
}

void WriteTransformValues(const GenericBindingConstant& constant, const ValueArray& values, Transform& root)
{
    if (constant.m_UsesSetters)
        WriteTransformRecords<true>(constant, values, root);
    else
        WriteTransformRecords<false>(constant, values, root);
}

void WriteFloatValues(const GenericBindingConstant& constant, const ValueArray& values)
{
    WriteBoundProperties(constant.m_Floats, constant.m_FloatCount, values.m_FloatCount,
                         [&](const BoundProperty& bound, int32_t index) {
                             return WriteBoundFloat(bound, values.m_FloatValues[size_t(index)]);
                         });
}

void WriteObjectValues(const GenericBindingConstant& constant, const ValueArray& values)
{
    WriteBoundProperties(constant.m_Objects, constant.m_ObjectCount, values.m_IntCount,
                         [&](const BoundProperty& bound, int32_t index) {
                             return WriteBoundObject(bound, values.m_IntValues[size_t(index)]);
                         });
}

void SendTransformChanges(Transform& root)
{
    root.SendPendingChanges();
}

} // namespace animation
