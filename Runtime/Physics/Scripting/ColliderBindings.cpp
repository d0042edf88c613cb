// The internal calls of Collider and the primitive and mesh colliders.
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"

#include <cstdint>

using namespace physics_bindings;

namespace {
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Collider>(self).GetRigidbody());
}

PhysicMaterial* StoredMaterial(const Collider& collider)
{
    Object* object = ResolveNullable(collider.GetMaterialInstanceID());
    return object && IsDerivedFrom(*object, PhysicMaterial::kClassID) ? static_cast<PhysicMaterial*>(object) : nullptr;
}

// The collider's own instance of its material, made and stored on first use.
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider& collider = ScriptingThis<Collider>(self);
    PhysicMaterial* stored = StoredMaterial(collider);
    PhysicMaterial* own = InstantiatePhysicMaterial(stored, &collider);
    if (own && own != stored)
        collider.SetMaterial(own->GetInstanceID());
    return ScriptingWrapperFor(own);
}

MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    return ScriptingWrapperFor(StoredMaterial(ScriptingThis<Collider>(self)));
}

// Both material setters: a null or destroyed material clears it.
void Collider_set_material(MonoObject* self, MonoObject* material)
{
    Collider& collider = ScriptingThis<Collider>(self);
    Object* native = NativeArg<Object>(material);
    collider.SetMaterial(native ? native->GetInstanceID() : 0);
}

void Collider_INTERNAL_get_bounds(MonoObject* self, AABB* bounds)
{
    *bounds = ScriptingThis<Collider>(self).GetBounds();
}

void Collider_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    float sqrDistance = 0;
    ScriptingThis<Collider>(self).ClosestPointOnBounds(*position, *result, sqrDistance);
}

// A ray against this collider alone; a hit names the calling collider object itself.
int32_t Collider_INTERNAL_CALL_Internal_Raycast(MonoObject* self, const Ray* ray, RaycastHit* hit, float maxDistance)
{
    ClearManagedHitCollider(hit);
    Collider& collider = ScriptingThis<Collider>(self);
    Vector3f unit;
    RaycastHit found;
    if (!NormalizeDirection(ray->direction, unit) || !collider.Raycast(ray->origin, unit, maxDistance, found))
        return 0;
    found.collider = nullptr;
    StoreManagedHit(found, reinterpret_cast<uint8_t*>(hit), false);
    *reinterpret_cast<MonoObject**>(reinterpret_cast<uint8_t*>(hit) + offsetof(RaycastHit, collider)) = self;
    return 1;
}

MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return ManagedOf(ScriptingThis<MeshCollider>(self).GetSharedMesh());
}

void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    MeshCollider& collider = ScriptingThis<MeshCollider>(self);
    Object* native = NativeArg<Object>(mesh);
    collider.SetSharedMesh(PPtr<Mesh>(native ? native->GetInstanceID() : 0));
}

const PhysicsBinding kColliderRows[] = {
    {"OrbelEngine.Collider::INTERNAL_get_bounds", InternalCallEntry(&Collider_INTERNAL_get_bounds)},
    {"OrbelEngine.Collider::get_attachedRigidbody", InternalCallEntry(&Collider_get_attachedRigidbody)},
    {"OrbelEngine.Collider::get_contactOffset", InternalCallEntry(&Get<&Collider::GetContactOffset>)},
    {"OrbelEngine.Collider::set_contactOffset", InternalCallEntry(&Set<&Collider::SetContactOffset>)},
    {"OrbelEngine.Collider::get_enabled", InternalCallEntry(&Get<&Collider::GetEnabled>)},
    {"OrbelEngine.Collider::set_enabled", InternalCallEntry(&Set<&Collider::SetEnabled>)},
    {"OrbelEngine.Collider::get_isTrigger", InternalCallEntry(&Get<&Collider::GetIsTrigger>)},
    {"OrbelEngine.Collider::set_isTrigger", InternalCallEntry(&Set<&Collider::SetIsTrigger>)},
    {"OrbelEngine.Collider::get_material", InternalCallEntry(&Collider_get_material)},
    {"OrbelEngine.Collider::set_material", InternalCallEntry(&Collider_set_material)},
    {"OrbelEngine.Collider::get_sharedMaterial", InternalCallEntry(&Collider_get_sharedMaterial)},
    {"OrbelEngine.Collider::set_sharedMaterial", InternalCallEntry(&Collider_set_material)},
    {"OrbelEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds",
     InternalCallEntry(&Collider_INTERNAL_CALL_ClosestPointOnBounds)},
    {"OrbelEngine.Collider::INTERNAL_CALL_Internal_Raycast",
     InternalCallEntry(&Collider_INTERNAL_CALL_Internal_Raycast)},
    {"OrbelEngine.BoxCollider::INTERNAL_get_center", InternalCallEntry(&GetValue<&BoxCollider::GetCenter>)},
    {"OrbelEngine.BoxCollider::INTERNAL_set_center", InternalCallEntry(&Set<&BoxCollider::SetCenter>)},
    {"OrbelEngine.BoxCollider::INTERNAL_get_size", InternalCallEntry(&GetValue<&BoxCollider::GetSize>)},
    {"OrbelEngine.BoxCollider::INTERNAL_set_size", InternalCallEntry(&Set<&BoxCollider::SetSize>)},
    {"OrbelEngine.SphereCollider::INTERNAL_get_center", InternalCallEntry(&GetValue<&SphereCollider::GetCenter>)},
    {"OrbelEngine.SphereCollider::INTERNAL_set_center", InternalCallEntry(&Set<&SphereCollider::SetCenter>)},
    {"OrbelEngine.SphereCollider::get_radius", InternalCallEntry(&Get<&SphereCollider::GetRadius>)},
    {"OrbelEngine.SphereCollider::set_radius", InternalCallEntry(&Set<&SphereCollider::SetRadius>)},
    {"OrbelEngine.CapsuleCollider::INTERNAL_get_center", InternalCallEntry(&GetValue<&CapsuleCollider::GetCenter>)},
    {"OrbelEngine.CapsuleCollider::INTERNAL_set_center", InternalCallEntry(&Set<&CapsuleCollider::SetCenter>)},
    {"OrbelEngine.CapsuleCollider::get_direction", InternalCallEntry(&Get<&CapsuleCollider::GetDirection>)},
    {"OrbelEngine.CapsuleCollider::set_direction", InternalCallEntry(&Set<&CapsuleCollider::SetDirection>)},
    {"OrbelEngine.CapsuleCollider::get_height", InternalCallEntry(&Get<&CapsuleCollider::GetHeight>)},
    {"OrbelEngine.CapsuleCollider::set_height", InternalCallEntry(&Set<&CapsuleCollider::SetHeight>)},
    {"OrbelEngine.CapsuleCollider::get_radius", InternalCallEntry(&Get<&CapsuleCollider::GetRadius>)},
    {"OrbelEngine.CapsuleCollider::set_radius", InternalCallEntry(&Set<&CapsuleCollider::SetRadius>)},
    {"OrbelEngine.MeshCollider::get_convex", InternalCallEntry(&Get<&MeshCollider::GetConvex>)},
    {"OrbelEngine.MeshCollider::set_convex", InternalCallEntry(&Set<&MeshCollider::SetConvex>)},
    {"OrbelEngine.MeshCollider::get_sharedMesh", InternalCallEntry(&MeshCollider_get_sharedMesh)},
    {"OrbelEngine.MeshCollider::set_sharedMesh", InternalCallEntry(&MeshCollider_set_sharedMesh)},
};
} // namespace

PhysicsBindingSpan GetColliderBindings()
{
    return SpanOf(kColliderRows);
}
