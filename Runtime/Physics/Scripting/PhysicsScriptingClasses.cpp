#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviourCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsContactReports.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstring>

namespace {
constexpr const char* kEngineAssembly = "OrbelEngine.dll";

PhysicsScriptingClasses g_PhysicsClasses;
bool g_PhysicsClassesFilled = false;

int FieldOffset(MonoClass* klass, const char* name, bool unboxed)
{
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, name) : nullptr;
    if (!field)
        return -1;
    const int offset = static_cast<int>(Mono().mono_field_get_offset(field));
    return unboxed ? offset - static_cast<int>(2 * sizeof(void*)) : offset;
}

void FillPhysicsScriptingClasses()
{
    PhysicsScriptingClasses classes;
    classes.sphereColliderPair = GetScriptingClass(kEngineAssembly, "OrbelEngine", "ClothSphereColliderPair");
    classes.collision = GetScriptingClassOrError(kEngineAssembly, "OrbelEngine", "Collision");
    classes.contactPoint = GetScriptingClass(kEngineAssembly, "OrbelEngine", "ContactPoint");
    classes.controllerHit = GetScriptingClassOrError(kEngineAssembly, "OrbelEngine", "ControllerColliderHit");
    classes.raycastHit = GetScriptingClass(kEngineAssembly, "OrbelEngine", "RaycastHit");
    classes.colliderClass = GetScriptingClass(kEngineAssembly, "OrbelEngine", "Collider");
    classes.impulse = FieldOffset(classes.collision, "m_Impulse", false);
    classes.relativeVelocity = FieldOffset(classes.collision, "m_RelativeVelocity", false);
    classes.rigidbody = FieldOffset(classes.collision, "m_Rigidbody", false);
    classes.collider = FieldOffset(classes.collision, "m_Collider", false);
    classes.contacts = FieldOffset(classes.collision, "m_Contacts", false);
    classes.point = FieldOffset(classes.contactPoint, "m_Point", true);
    classes.normal = FieldOffset(classes.contactPoint, "m_Normal", true);
    classes.thisCollider = FieldOffset(classes.contactPoint, "m_ThisColliderInstanceID", true);
    classes.otherCollider = FieldOffset(classes.contactPoint, "m_OtherColliderInstanceID", true);
    classes.hitController = FieldOffset(classes.controllerHit, "m_Controller", false);
    classes.hitCollider = FieldOffset(classes.controllerHit, "m_Collider", false);
    classes.hitPoint = FieldOffset(classes.controllerHit, "m_Point", false);
    classes.hitNormal = FieldOffset(classes.controllerHit, "m_Normal", false);
    classes.hitMoveDirection = FieldOffset(classes.controllerHit, "m_MoveDirection", false);
    classes.hitMoveLength = FieldOffset(classes.controllerHit, "m_MoveLength", false);
    classes.hitPush = FieldOffset(classes.controllerHit, "m_Push", false);
    g_PhysicsClasses = classes;
    g_PhysicsClassesFilled = true;
}

void ClearPhysicsScriptingClasses()
{
    g_PhysicsClasses = PhysicsScriptingClasses();
    g_PhysicsClassesFilled = false;
}

bool IsComplete(const PhysicsScriptingClasses& c)
{
    return c.collision && c.contactPoint && c.impulse >= 0 && c.relativeVelocity >= 0 && c.rigidbody >= 0 &&
           c.collider >= 0 && c.contacts >= 0 && c.point >= 0 && c.normal >= 0 && c.thisCollider >= 0 &&
           c.otherCollider >= 0;
}

template <typename T> void StoreValue(void* base, int offset, const T& value)
{
    std::memcpy(static_cast<char*>(base) + offset, &value, sizeof(T));
}

void StoreReference(void* base, int offset, MonoObject* value)
{
    Mono().mono_gc_wbarrier_generic_store(static_cast<char*>(base) + offset, value);
}

int32_t InstanceIDOf(const Collider* collider)
{
    return collider ? collider->GetInstanceID() : 0;
}

MonoObject* ConvertCollision3D(intptr_t record)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    return physics && record ? physics->CreateScriptCollision(record) : nullptr;
}
} // namespace

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    if (!g_PhysicsClassesFilled)
        FillPhysicsScriptingClasses();
    return g_PhysicsClasses;
}

MonoObject* CreateScriptCollision(const CollisionRecord& record)
{
    const PhysicsScriptingClasses& c = GetPhysicsScriptingClasses();
    if (!IsComplete(c))
        return nullptr;
    // The receiver on side 0 sees side 1 and the velocity negated; on side 1 it sees side 0 and the contact
    // normals negated.
    const bool side0 = record.sideFlag == 0;
    Rigidbody* body = side0 ? record.body1 : record.body0;
    Collider* collider = side0 ? record.collider1 : record.collider0;
    const Vector3f relativeVelocity = side0 ? -record.relativeVelocity : record.relativeVelocity;

    MonoEntryPoints& mono = Mono();
    MonoArray* contacts = mono.mono_array_new(mono.mono_domain_get(), c.contactPoint, record.pointCount);
    if (contacts) {
        const int stride =
            mono.mono_array_element_size(mono.mono_object_get_class(reinterpret_cast<MonoObject*>(contacts)));
        for (uint32_t i = 0; i < record.pointCount; ++i) {
            const ContactPointRecord& point = record.points[i];
            char* element = mono.mono_array_addr_with_size(contacts, stride, i);
            StoreValue(element, c.point, point.point);
            StoreValue(element, c.normal, side0 ? point.normal : -point.normal);
            StoreValue(element, c.thisCollider, InstanceIDOf(side0 ? point.collider0 : point.collider1));
            StoreValue(element, c.otherCollider, InstanceIDOf(side0 ? point.collider1 : point.collider0));
        }
    }
    MonoObject* collision = mono.mono_object_new(mono.mono_domain_get(), c.collision);
    if (!collision)
        return nullptr;
    StoreValue(collision, c.impulse, record.impulse);
    StoreValue(collision, c.relativeVelocity, relativeVelocity);
    StoreReference(collision, c.rigidbody, ScriptingWrapperFor(body));
    StoreReference(collision, c.collider, ScriptingWrapperFor(collider));
    StoreReference(collision, c.contacts, reinterpret_cast<MonoObject*>(contacts));
    return collision;
}

MonoObject* CreateScriptControllerHit(const CharacterController& controller, const ControllerHitRecord& hit)
{
    // Native listeners take the message without the object: nothing is looked up without a scripting runtime.
    if (!GetScriptingManager())
        return nullptr;
    const PhysicsScriptingClasses& c = GetPhysicsScriptingClasses();
    if (!c.controllerHit || c.hitController < 0 || c.hitCollider < 0 || c.hitPoint < 0 || c.hitNormal < 0 ||
        c.hitMoveDirection < 0 || c.hitMoveLength < 0 || c.hitPush < 0)
        return nullptr;
    MonoEntryPoints& mono = Mono();
    MonoObject* object = mono.mono_object_new(mono.mono_domain_get(), c.controllerHit);
    if (!object)
        return nullptr;
    StoreReference(object, c.hitController, ScriptingWrapperFor(const_cast<CharacterController*>(&controller)));
    StoreReference(object, c.hitCollider, ScriptingWrapperFor(hit.collider));
    StoreValue(object, c.hitPoint, hit.point);
    StoreValue(object, c.hitNormal, hit.normal);
    StoreValue(object, c.hitMoveDirection, hit.moveDirection);
    StoreValue(object, c.hitMoveLength, hit.moveLength);
    StoreValue(object, c.hitPush, int32_t(0));
    return object;
}

void InstallPhysicsScripting()
{
    RegisterScriptingCache(&FillPhysicsScriptingClasses, &ClearPhysicsScriptingClasses);
    SetScriptCollisionConverters(&ConvertCollision3D, GetScriptCollisionConverter2D());
}

void RemovePhysicsScripting()
{
    UnregisterScriptingCache(&FillPhysicsScriptingClasses, &ClearPhysicsScriptingClasses);
    SetScriptCollisionConverters(nullptr, GetScriptCollisionConverter2D());
    ClearPhysicsScriptingClasses();
}
