// The internal calls of PhysicMaterial, RaycastHit and ContactPoint.
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"
#include "Runtime/Physics/TerrainCollider.h"

#include <cstdint>

using namespace physics_bindings;

namespace {
// A new material named after the argument, owned by the managed object being constructed.
void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    auto* material = static_cast<PhysicMaterial*>(
        ProduceObject(PhysicMaterial::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!material)
        return;
    material->Reset();
    material->AwakeAfterLoad(0);
    material->SetName(ScriptingStringArg(name).ToUTF8().c_str());
    // Only a managed object that wraps nothing yet takes the material: one already bound to another object keeps it.
    if (self && !ScriptingObjectGetCachedPtr(self))
        AttachScriptingWrapper(self, material);
}

Vector2f MeshTexCoord(const MeshCollider& collider, const Vector2f& barycentric, int faceIndex, int set)
{
    Mesh* mesh = collider.GetSharedMesh();
    int32_t a = 0, b = 0, c = 0;
    if (!mesh || !mesh->GetTriangle(faceIndex, a, b, c))
        return Vector2f(0, 0);
    StrideIterator<Vector2f> uvs = mesh->GetUVAccessor(set == 1 ? 1 : 0);
    if (!uvs.GetPointer() && set == 1)
        uvs = mesh->GetUVAccessor(0);
    const uint32_t count = mesh->GetVertexCount();
    if (!uvs.GetPointer() || uint32_t(a) >= count || uint32_t(b) >= count || uint32_t(c) >= count)
        return Vector2f(0, 0);
    const float u = barycentric.x, v = barycentric.y;
    return uvs[size_t(a)] * (1.0f - (u + v)) + uvs[size_t(b)] * u + uvs[size_t(c)] * v;
}

// Static; a null collider, or one neither mesh nor terrain, gives (0, 0).
void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(MonoObject* colliderObject, const Vector2f* barycentric,
                                                       const Vector3f* point, int32_t faceIndex, int32_t set,
                                                       Vector2f* result)
{
    *result = Vector2f(0, 0);
    Collider* collider = NativeArg<Collider>(colliderObject);
    if (!collider)
        return;
    if (IsDerivedFrom(*collider, MeshCollider::kClassID)) {
        *result = MeshTexCoord(static_cast<const MeshCollider&>(*collider), *barycentric, faceIndex, set);
    } else if (IsDerivedFrom(*collider, TerrainCollider::kClassID)) {
        const Transform* transform = TransformOf(*collider);
        const Vector3f origin = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
        const Vector3f& scale = static_cast<const TerrainCollider&>(*collider).GetInverseSize();
        *result = Vector2f((point->x - origin.x) * scale.x, (point->z - origin.z) * scale.z);
    }
}

MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    // A live object, or one loaded on demand.
    Object* object = instanceID != 0 ? ResolveNullable(instanceID) : nullptr;
    return object && IsDerivedFrom(*object, Collider::kClassID) ? ScriptingWrapperFor(object) : nullptr;
}

const PhysicsBinding kMaterialRows[] = {
    {"OrbelEngine.PhysicMaterial::get_bounceCombine", InternalCallEntry(&Get<&PhysicMaterial::GetBounceCombine>)},
    {"OrbelEngine.PhysicMaterial::set_bounceCombine", InternalCallEntry(&Set<&PhysicMaterial::SetBounceCombine>)},
    {"OrbelEngine.PhysicMaterial::get_bounciness", InternalCallEntry(&Get<&PhysicMaterial::GetBounciness>)},
    {"OrbelEngine.PhysicMaterial::set_bounciness", InternalCallEntry(&Set<&PhysicMaterial::SetBounciness>)},
    {"OrbelEngine.PhysicMaterial::get_dynamicFriction", InternalCallEntry(&Get<&PhysicMaterial::GetDynamicFriction>)},
    {"OrbelEngine.PhysicMaterial::set_dynamicFriction", InternalCallEntry(&Set<&PhysicMaterial::SetDynamicFriction>)},
    {"OrbelEngine.PhysicMaterial::get_dynamicFriction2", InternalCallEntry(&NoEffectUntestedGet<float>)},
    {"OrbelEngine.PhysicMaterial::set_dynamicFriction2", InternalCallEntry(&NoEffectUntestedSet<float>)},
    {"OrbelEngine.PhysicMaterial::get_frictionCombine", InternalCallEntry(&Get<&PhysicMaterial::GetFrictionCombine>)},
    {"OrbelEngine.PhysicMaterial::set_frictionCombine", InternalCallEntry(&Set<&PhysicMaterial::SetFrictionCombine>)},
    {"OrbelEngine.PhysicMaterial::get_staticFriction", InternalCallEntry(&Get<&PhysicMaterial::GetStaticFriction>)},
    {"OrbelEngine.PhysicMaterial::set_staticFriction", InternalCallEntry(&Set<&PhysicMaterial::SetStaticFriction>)},
    {"OrbelEngine.PhysicMaterial::get_staticFriction2", InternalCallEntry(&NoEffectUntestedGet<float>)},
    {"OrbelEngine.PhysicMaterial::set_staticFriction2", InternalCallEntry(&NoEffectUntestedSet<float>)},
    {"OrbelEngine.PhysicMaterial::Internal_CreateDynamicsMaterial",
     InternalCallEntry(&PhysicMaterial_Internal_CreateDynamicsMaterial)},
    {"OrbelEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
     InternalCallEntry(&RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord)},
    {"OrbelEngine.ContactPoint::ColliderFromInstanceId", InternalCallEntry(&ContactPoint_ColliderFromInstanceId)},
};
} // namespace

PhysicsBindingSpan GetMaterialBindings()
{
    return SpanOf(kMaterialRows);
}
