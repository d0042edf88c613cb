#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

#include <cmath>
#include <cstring>

// The managed RaycastHit is the native record with its collider pointer replaced by the managed object.
static_assert(offsetof(RaycastHit, collider) + sizeof(void*) == sizeof(RaycastHit), "the collider comes last");

bool NormalizeDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0.00001f))
        return false;
    unit = direction / length;
    return true;
}

PhysicsSceneQueries* SceneQueries()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager ? &manager->GetSceneQueries() : nullptr;
}

void ClearManagedHitCollider(RaycastHit* managedHit)
{
    std::memset(reinterpret_cast<uint8_t*>(managedHit) + offsetof(RaycastHit, collider), 0, sizeof(void*));
}

void StoreManagedHit(const RaycastHit& hit, uint8_t* destination, bool inHeap)
{
    std::memcpy(destination, &hit, offsetof(RaycastHit, collider));
    MonoObject* collider = ScriptingWrapperFor(hit.collider);
    auto** slot = reinterpret_cast<MonoObject**>(destination + offsetof(RaycastHit, collider));
    if (inHeap)
        Mono().mono_gc_wbarrier_generic_store(slot, collider);
    else
        *slot = collider;
}

MonoArray* NewManagedHitArray(const RaycastHit* hits, size_t count)
{
    MonoClass* klass = GetPhysicsScriptingClasses().raycastHit;
    if (!klass)
        return nullptr;
    MonoArray* array = NewScriptingArray(klass, count);
    if (!array || (count && ScriptingArrayElementSize(array) != sizeof(RaycastHit)))
        return array;
    uint8_t* elements = ScriptingArrayElements(array);
    for (size_t i = 0; i < count; ++i)
        StoreManagedHit(hits[i], elements + i * sizeof(RaycastHit), true);
    return array;
}

namespace {
// The families in table order.
PhysicsBindingSpan (*const kFamilies[])() = {
    &GetPhysicsQueryBindings,        &GetRigidbodyBindings, &GetColliderBindings, &GetWheelColliderBindings,
    &GetCharacterControllerBindings, &GetJointBindings,     &GetClothBindings,    &GetMaterialBindings,
};
} // namespace

const PhysicsBindingRow* GetPhysicsBinding(size_t index, size_t& count)
{
    count = 0;
    const PhysicsBindingRow* found = nullptr;
    for (auto family : kFamilies) {
        const PhysicsBindingSpan span = family();
        if (index >= count && index < count + span.count)
            found = &span.rows[index - count];
        count += span.count;
    }
    return found;
}

void RegisterPhysicsBindings()
{
    for (auto family : kFamilies) {
        const PhysicsBindingSpan span = family();
        for (size_t i = 0; i < span.count; ++i)
            AddInternalCall(span.rows[i].name, span.rows[i].function);
    }
}
