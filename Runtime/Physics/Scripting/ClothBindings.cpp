// The Cloth class's internal calls.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Scripting/PhysicsBindingSupport.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

#include <cstdint>
#include <cstring>

using namespace physics_bindings;

namespace {
// The managed pair holds two collider references.
constexpr size_t kPairReferenceBytes = 2 * sizeof(MonoObject*);

size_t ArrayLength(MonoArray* array)
{
    return array ? ScriptingArrayLength(array) : 0;
}

// The instance ID of a live native object of the class behind a managed reference; 0 for null or destroyed.
template <typename T> int LiveInstanceID(MonoObject* object)
{
    Object* native = ScriptingObjectGetCachedPtr(object);
    return native && IsDerivedFrom(*native, T::kClassID) ? native->GetInstanceID() : 0;
}

// The live object of the class an instance ID names (loading it when needed); null for any other.
template <typename T> Object* ResolvedOfClass(int instanceID)
{
    Object* object = instanceID != 0 ? ResolveNullable(instanceID) : nullptr;
    return object && IsDerivedFrom(*object, T::kClassID) ? object : nullptr;
}

MonoArray* NewVector3Array(const dynamic_array<Vector3f>& points)
{
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().vector3, points.size());
    if (array && !points.empty() && ScriptingArrayElementSize(array) == sizeof(Vector3f))
        std::memcpy(ScriptingArrayElements(array), points.data(), points.size() * sizeof(Vector3f));
    return array;
}

MonoArray* Cloth_get_vertices(MonoObject* self)
{
    return NewVector3Array(ScriptingThis<Cloth>(self).GetVertices());
}

MonoArray* Cloth_get_normals(MonoObject* self)
{
    return NewVector3Array(ScriptingThis<Cloth>(self).GetNormals());
}

MonoArray* Cloth_get_coefficients(MonoObject* self)
{
    const dynamic_array<ClothConstrainCoefficients>& coefficients = ScriptingThis<Cloth>(self).GetCoefficients();
    MonoClass* klass = GetScriptingClass("OrbelEngine.dll", "OrbelEngine", "ClothSkinningCoefficient");
    if (!klass)
        return nullptr;
    MonoArray* array = NewScriptingArray(klass, coefficients.size());
    if (array && !coefficients.empty() && ScriptingArrayElementSize(array) == sizeof(ClothConstrainCoefficients))
        std::memcpy(ScriptingArrayElements(array), coefficients.data(),
                    coefficients.size() * sizeof(ClothConstrainCoefficients));
    return array;
}

// The length is read before the object test; a list of another length (or element layout) changes nothing.
void Cloth_set_coefficients(MonoObject* self, MonoArray* values)
{
    const size_t count = ArrayLength(values);
    Cloth& cloth = ScriptingThis<Cloth>(self);
    const bool laidOut = count == 0 || ScriptingArrayElementSize(values) == sizeof(ClothConstrainCoefficients);
    const auto* coefficients =
        count ? reinterpret_cast<const ClothConstrainCoefficients*>(ScriptingArrayElements(values)) : nullptr;
    if (!laidOut || !cloth.SetCoefficients(coefficients, count))
        ReportMessage("Number of coefficients must match number of vertices!", 0, "", __LINE__, kReportError,
                      cloth.GetInstanceID());
}

MonoArray* Cloth_get_capsuleColliders(MonoObject* self)
{
    const dynamic_array<PPtr<CapsuleCollider>>& stored = ScriptingThis<Cloth>(self).GetCapsuleColliders();
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager ? manager->GetClassForClassID(CapsuleCollider::kClassID) : nullptr;
    if (!klass)
        return nullptr;
    dynamic_array<Object*> colliders(kMemTempAlloc);
    colliders.reserve(stored.size());
    for (const PPtr<CapsuleCollider>& collider : stored)
        colliders.push_back(ResolvedOfClass<CapsuleCollider>(collider.GetInstanceID()));
    return FillScriptingObjectArray(klass, colliders.data(), colliders.size());
}

void Cloth_set_capsuleColliders(MonoObject* self, MonoArray* colliders)
{
    if (!colliders)
        RaiseNullExceptionWithMessage("capsuleColliders array is null");
    Cloth& cloth = ScriptingThis<Cloth>(self);
    const size_t count = ScriptingArrayLength(colliders);
    dynamic_array<PPtr<CapsuleCollider>> ids(kMemTempAlloc);
    if (count && ScriptingArrayElementSize(colliders) == sizeof(MonoObject*)) {
        ids.resize_initialized(count);
        const uint8_t* elements = ScriptingArrayElements(colliders);
        for (size_t i = 0; i < count; ++i)
            ids[i] = PPtr<CapsuleCollider>(
                LiveInstanceID<CapsuleCollider>(LoadScriptingReference(elements + i * sizeof(MonoObject*))));
    }
    cloth.SetCapsuleColliders(ids);
}

MonoArray* Cloth_get_sphereColliders(MonoObject* self)
{
    const dynamic_array<ClothSphereColliderPair>& stored = ScriptingThis<Cloth>(self).GetSphereColliders();
    MonoClass* klass = GetPhysicsScriptingClasses().sphereColliderPair;
    if (!klass)
        return nullptr;
    MonoArray* array = NewScriptingArray(klass, stored.size());
    if (!array || stored.empty() || ScriptingArrayElementSize(array) != kPairReferenceBytes)
        return array;
    uint8_t* elements = ScriptingArrayElements(array);
    for (size_t i = 0; i < stored.size(); ++i) {
        uint8_t* pair = elements + i * kPairReferenceBytes;
        StoreScriptingReference(pair,
                                ScriptingWrapperFor(ResolvedOfClass<SphereCollider>(stored[i].first.GetInstanceID())));
        StoreScriptingReference(pair + sizeof(MonoObject*),
                                ScriptingWrapperFor(ResolvedOfClass<SphereCollider>(stored[i].second.GetInstanceID())));
    }
    return array;
}

void Cloth_set_sphereColliders(MonoObject* self, MonoArray* pairs)
{
    if (!pairs)
        RaiseNullExceptionWithMessage("sphereColliders array is null");
    Cloth& cloth = ScriptingThis<Cloth>(self);
    const size_t count = ScriptingArrayLength(pairs);
    dynamic_array<ClothSphereColliderPair> stored(kMemTempAlloc);
    if (count && ScriptingArrayElementSize(pairs) == kPairReferenceBytes) {
        stored.resize_initialized(count);
        const uint8_t* elements = ScriptingArrayElements(pairs);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* pair = elements + i * kPairReferenceBytes;
            stored[i].first = PPtr<SphereCollider>(LiveInstanceID<SphereCollider>(LoadScriptingReference(pair)));
            stored[i].second = PPtr<SphereCollider>(
                LiveInstanceID<SphereCollider>(LoadScriptingReference(pair + sizeof(MonoObject*))));
        }
    }
    cloth.SetSphereColliders(stored);
}

void Cloth_SetEnabledFading(MonoObject* self, int32_t enabled, float time)
{
    ScriptingThis<Cloth>(self).SetEnabledFading(ScriptingBoolArg(enabled), time);
}

const PhysicsBinding kClothRows[] = {
    {"OrbelEngine.Cloth::INTERNAL_get_externalAcceleration",
     InternalCallEntry(&GetValue<&Cloth::GetExternalAcceleration>)},
    {"OrbelEngine.Cloth::INTERNAL_set_externalAcceleration", InternalCallEntry(&Set<&Cloth::SetExternalAcceleration>)},
    {"OrbelEngine.Cloth::INTERNAL_get_randomAcceleration", InternalCallEntry(&GetValue<&Cloth::GetRandomAcceleration>)},
    {"OrbelEngine.Cloth::INTERNAL_set_randomAcceleration", InternalCallEntry(&Set<&Cloth::SetRandomAcceleration>)},
    {"OrbelEngine.Cloth::get_bendingStiffness", InternalCallEntry(&Get<&Cloth::GetBendingStiffness>)},
    {"OrbelEngine.Cloth::set_bendingStiffness", InternalCallEntry(&Set<&Cloth::SetBendingStiffness>)},
    {"OrbelEngine.Cloth::get_capsuleColliders", InternalCallEntry(&Cloth_get_capsuleColliders)},
    {"OrbelEngine.Cloth::set_capsuleColliders", InternalCallEntry(&Cloth_set_capsuleColliders)},
    {"OrbelEngine.Cloth::get_coefficients", InternalCallEntry(&Cloth_get_coefficients)},
    {"OrbelEngine.Cloth::set_coefficients", InternalCallEntry(&Cloth_set_coefficients)},
    {"OrbelEngine.Cloth::get_collisionMassScale", InternalCallEntry(&Get<&Cloth::GetCollisionMassScale>)},
    {"OrbelEngine.Cloth::set_collisionMassScale", InternalCallEntry(&Set<&Cloth::SetCollisionMassScale>)},
    {"OrbelEngine.Cloth::get_damping", InternalCallEntry(&Get<&Cloth::GetDamping>)},
    {"OrbelEngine.Cloth::set_damping", InternalCallEntry(&Set<&Cloth::SetDamping>)},
    {"OrbelEngine.Cloth::get_enabled", InternalCallEntry(&Get<&Cloth::GetEnabled>)},
    {"OrbelEngine.Cloth::set_enabled", InternalCallEntry(&Set<&Cloth::SetEnabled>)},
    {"OrbelEngine.Cloth::get_friction", InternalCallEntry(&Get<&Cloth::GetFriction>)},
    {"OrbelEngine.Cloth::set_friction", InternalCallEntry(&Set<&Cloth::SetFriction>)},
    {"OrbelEngine.Cloth::get_normals", InternalCallEntry(&Cloth_get_normals)},
    {"OrbelEngine.Cloth::get_selfCollision", InternalCallEntry(&NoEffectUntestedGet<int32_t>)},
    {"OrbelEngine.Cloth::set_selfCollision", InternalCallEntry(&NoEffectUntestedSet<int32_t>)},
    {"OrbelEngine.Cloth::get_sleepThreshold", InternalCallEntry(&Get<&Cloth::GetSleepThreshold>)},
    {"OrbelEngine.Cloth::set_sleepThreshold", InternalCallEntry(&Set<&Cloth::SetSleepThreshold>)},
    {"OrbelEngine.Cloth::get_solverFrequency", InternalCallEntry(&Get<&Cloth::GetSolverFrequency>)},
    {"OrbelEngine.Cloth::set_solverFrequency", InternalCallEntry(&Set<&Cloth::SetSolverFrequency>)},
    {"OrbelEngine.Cloth::get_sphereColliders", InternalCallEntry(&Cloth_get_sphereColliders)},
    {"OrbelEngine.Cloth::set_sphereColliders", InternalCallEntry(&Cloth_set_sphereColliders)},
    {"OrbelEngine.Cloth::get_stretchingStiffness", InternalCallEntry(&Get<&Cloth::GetStretchingStiffness>)},
    {"OrbelEngine.Cloth::set_stretchingStiffness", InternalCallEntry(&Set<&Cloth::SetStretchingStiffness>)},
    {"OrbelEngine.Cloth::get_useContinuousCollision", InternalCallEntry(&Get<&Cloth::GetUseContinuousCollision>)},
    {"OrbelEngine.Cloth::set_useContinuousCollision", InternalCallEntry(&Set<&Cloth::SetUseContinuousCollision>)},
    {"OrbelEngine.Cloth::get_useGravity", InternalCallEntry(&Get<&Cloth::GetUseGravity>)},
    {"OrbelEngine.Cloth::set_useGravity", InternalCallEntry(&Set<&Cloth::SetUseGravity>)},
    {"OrbelEngine.Cloth::get_useVirtualParticles", InternalCallEntry(&Get<&Cloth::GetUseVirtualParticles>)},
    {"OrbelEngine.Cloth::set_useVirtualParticles", InternalCallEntry(&Set<&Cloth::SetUseVirtualParticles>)},
    {"OrbelEngine.Cloth::get_vertices", InternalCallEntry(&Cloth_get_vertices)},
    {"OrbelEngine.Cloth::get_worldAccelerationScale", InternalCallEntry(&Get<&Cloth::GetWorldAccelerationScale>)},
    {"OrbelEngine.Cloth::set_worldAccelerationScale", InternalCallEntry(&Set<&Cloth::SetWorldAccelerationScale>)},
    {"OrbelEngine.Cloth::get_worldVelocityScale", InternalCallEntry(&Get<&Cloth::GetWorldVelocityScale>)},
    {"OrbelEngine.Cloth::set_worldVelocityScale", InternalCallEntry(&Set<&Cloth::SetWorldVelocityScale>)},
    {"OrbelEngine.Cloth::INTERNAL_CALL_ClearTransformMotion", InternalCallEntry(&Call<&Cloth::ClearTransformMotion>)},
    {"OrbelEngine.Cloth::SetEnabledFading", InternalCallEntry(&Cloth_SetEnabledFading)},
};
static_assert(std::size(kClothRows) == 42);
} // namespace

PhysicsBindingSpan GetClothBindings()
{
    return SpanOf(kClothRows);
}
