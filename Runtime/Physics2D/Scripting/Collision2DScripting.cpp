#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"

#include "Runtime/Foundation/Utilities/Physics2DModuleInterface.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviourCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstring>

namespace {
constexpr const char* kEngineAssembly = "OrbelEngine.dll";

// Field offsets are read from the runtime: its references are pointer-sized, so the 32-bit layout does not hold.
struct Collision2DClasses
{
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    int rigidbody = -1, collider = -1, contacts = -1, relativeVelocity = -1, enabled = -1;
    // Offsets within an unboxed ContactPoint2D.
    int point = -1, normal = -1, pointCollider = -1, pointOther = -1;
    // Offsets within an unboxed RaycastHit2D.
    MonoClass* raycastHit = nullptr;
    int hitCentroid = -1, hitPoint = -1, hitNormal = -1, hitDistance = -1, hitFraction = -1, hitCollider = -1;
} g_Classes;

int OffsetOf(MonoClass* klass, const char* name, bool unboxed)
{
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, name) : nullptr;
    if (!field)
        return -1;
    const int offset = static_cast<int>(Mono().mono_field_get_offset(field));
    return unboxed ? offset - static_cast<int>(2 * sizeof(void*)) : offset;
}

void FillCollision2DClasses()
{
    Collision2DClasses classes;
    classes.collision = GetScriptingClassOrError(kEngineAssembly, "OrbelEngine", "Collision2D");
    classes.contactPoint = GetScriptingClassOrError(kEngineAssembly, "OrbelEngine", "ContactPoint2D");
    classes.rigidbody = OffsetOf(classes.collision, "m_Rigidbody", false);
    classes.collider = OffsetOf(classes.collision, "m_Collider", false);
    classes.contacts = OffsetOf(classes.collision, "m_Contacts", false);
    classes.relativeVelocity = OffsetOf(classes.collision, "m_RelativeVelocity", false);
    classes.enabled = OffsetOf(classes.collision, "m_Enabled", false);
    classes.point = OffsetOf(classes.contactPoint, "m_Point", true);
    classes.normal = OffsetOf(classes.contactPoint, "m_Normal", true);
    classes.pointCollider = OffsetOf(classes.contactPoint, "m_Collider", true);
    classes.pointOther = OffsetOf(classes.contactPoint, "m_OtherCollider", true);
    // The value type is looked up silently: without it single-hit casts write nothing.
    classes.raycastHit = GetScriptingClass(kEngineAssembly, "OrbelEngine", "RaycastHit2D");
    classes.hitCentroid = OffsetOf(classes.raycastHit, "m_Centroid", true);
    classes.hitPoint = OffsetOf(classes.raycastHit, "m_Point", true);
    classes.hitNormal = OffsetOf(classes.raycastHit, "m_Normal", true);
    classes.hitDistance = OffsetOf(classes.raycastHit, "m_Distance", true);
    classes.hitFraction = OffsetOf(classes.raycastHit, "m_Fraction", true);
    classes.hitCollider = OffsetOf(classes.raycastHit, "m_Collider", true);
    g_Classes = classes;
}

void ClearCollision2DClasses()
{
    g_Classes = Collision2DClasses();
}

bool IsComplete(const Collision2DClasses& c)
{
    return c.collision && c.contactPoint && c.rigidbody >= 0 && c.collider >= 0 && c.contacts >= 0 &&
           c.relativeVelocity >= 0 && c.enabled >= 0 && c.point >= 0 && c.normal >= 0 && c.pointCollider >= 0 &&
           c.pointOther >= 0;
}

void StoreReference(void* slot, MonoObject* value)
{
    Mono().mono_gc_wbarrier_generic_store(slot, value);
}

template <typename T> void StoreValue(void* base, int offset, const T& value)
{
    std::memcpy(static_cast<char*>(base) + offset, &value, sizeof(T));
}

MonoObject* ConvertCollision2D(intptr_t record)
{
    return record ? CreateCollision2D(*reinterpret_cast<const ContactRecord2D*>(record)) : nullptr;
}
} // namespace

bool WriteRaycastHit2D(void* record, const RaycastHit2D& hit)
{
    const Collision2DClasses& c = g_Classes;
    if (!record || !c.raycastHit || c.hitCentroid < 0 || c.hitPoint < 0 || c.hitNormal < 0 || c.hitDistance < 0 ||
        c.hitFraction < 0 || c.hitCollider < 0)
        return false;
    StoreValue(record, c.hitCentroid, hit.centroid);
    StoreValue(record, c.hitPoint, hit.point);
    StoreValue(record, c.hitNormal, hit.normal);
    StoreValue(record, c.hitDistance, hit.distance);
    StoreValue(record, c.hitFraction, hit.fraction);
    StoreReference(static_cast<char*>(record) + c.hitCollider, ScriptingWrapperFor(hit.collider));
    return true;
}

MonoClass* GetRaycastHit2DClass()
{
    return g_Classes.raycastHit;
}

bool IsRaycastHit2DArray(MonoArray* array)
{
    if (!array || !g_Classes.raycastHit)
        return false;
    MonoEntryPoints& mono = Mono();
    return mono.mono_class_get_element_class(mono.mono_object_get_class(reinterpret_cast<MonoObject*>(array))) ==
           g_Classes.raycastHit;
}

MonoObject* CreateCollision2D(const ContactRecord2D& record)
{
    const Collision2DClasses& c = g_Classes;
    if (!IsComplete(c))
        return nullptr;
    const bool fromA = record.receiverIsA;
    Rigidbody2D* rigidbody = fromA ? record.rigidbodyB : record.rigidbodyA;
    Collider2D* collider = fromA ? record.colliderB : record.colliderA;
    Collider2D* other = fromA ? record.colliderA : record.colliderB;
    const float sign = fromA ? -1.0f : 1.0f;
    const Vector2f normal = record.manifold.normal * sign;
    const Vector2f relativeVelocity = record.relativeVelocity * sign;

    MonoEntryPoints& mono = Mono();
    MonoObject* collision = mono.mono_object_new(mono.mono_domain_get(), c.collision);
    if (!collision)
        return nullptr;
    auto* base = reinterpret_cast<char*>(collision);
    MonoObject* colliderWrapper = ScriptingWrapperFor(collider);
    MonoObject* otherWrapper = ScriptingWrapperFor(other);
    StoreReference(base + c.rigidbody, ScriptingWrapperFor(rigidbody));
    StoreReference(base + c.collider, colliderWrapper);
    const int count = record.pointCount < 0 ? 0 : record.pointCount > 2 ? 2 : record.pointCount;
    MonoArray* contacts = mono.mono_array_new(mono.mono_domain_get(), c.contactPoint, count);
    if (contacts) {
        const int stride =
            mono.mono_array_element_size(mono.mono_object_get_class(reinterpret_cast<MonoObject*>(contacts)));
        for (int i = 0; i < count; ++i) {
            char* element = mono.mono_array_addr_with_size(contacts, stride, i);
            StoreValue(element, c.point, record.manifold.points[i]);
            StoreValue(element, c.normal, normal);
            StoreReference(element + c.pointCollider, colliderWrapper);
            StoreReference(element + c.pointOther, otherWrapper);
        }
    }
    StoreReference(base + c.contacts, reinterpret_cast<MonoObject*>(contacts));
    StoreValue(base, c.relativeVelocity, relativeVelocity);
    StoreValue(base, c.enabled, static_cast<uint8_t>(record.enabled ? 1 : 0));
    return collision;
}

void InstallCollision2DScripting()
{
    RegisterScriptingCache(&FillCollision2DClasses, &ClearCollision2DClasses);
    SetScriptCollisionConverters(GetScriptCollisionConverter3D(), &ConvertCollision2D);
}

void RemoveCollision2DScripting()
{
    UnregisterScriptingCache(&FillCollision2DClasses, &ClearCollision2DClasses);
    SetScriptCollisionConverters(GetScriptCollisionConverter3D(), nullptr);
    ClearCollision2DClasses();
}
