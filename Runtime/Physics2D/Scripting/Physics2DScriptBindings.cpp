#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"
#include "Runtime/Physics2D/Scripting/Physics2DBindingForms.h"
#include "Runtime/Physics2D/Scripting/Physics2DStaticBindings.h"

#include <cstdint>
#include <cstring>

namespace {
using namespace Physics2DBindingForms;

void Physics2D_INTERNAL_get_gravity(Vector2f* gravity)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    *gravity = settings ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
}

void Physics2D_INTERNAL_set_gravity(const Vector2f* gravity)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetGravity(*gravity);
}

void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->IgnoreLayerCollision(layer1, layer2, ScriptingBoolArg(ignore));
}

int32_t Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return ScriptingBool(manager && manager->GetIgnoreLayerCollision(layer1, layer2));
}

void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript(ScriptingStringArg(name).ToUTF8().c_str());
    if (material && self)
        AttachScriptingWrapper(self, material);
}

template <auto Get> ScriptScalar<ValueOf<Get>> GetSetting()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings ? ToScript<ValueOf<Get>>((settings->*Get)()) : ScriptScalar<ValueOf<Get>>();
}

// The settings' setters clamp and push the value to the library.
template <auto Set> void SetSetting(ScriptScalar<ValueOf<Set>> value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        (settings->*Set)(FromScript<ValueOf<Set>>(value));
}

// ---- bodies ----

void Rigidbody2D_INTERNAL_CALL_MoveRotation(MonoObject* self, float degrees)
{
    ScriptingThis<Rigidbody2D>(self).MoveRotation(degrees);
}

void Rigidbody2D_Sleep(MonoObject* self)
{
    ScriptingThis<Rigidbody2D>(self).SetAsleep(true);
}

void Rigidbody2D_WakeUp(MonoObject* self)
{
    ScriptingThis<Rigidbody2D>(self).SetAsleep(false);
}

int32_t Rigidbody2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).IsTouching(ObjectArg<Collider2D>(collider)));
}

void Rigidbody2D_INTERNAL_CALL_AddForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddForce(*force, mode);
}

void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddRelativeForce(*force, mode);
}

void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector2f* force, const Vector2f* position,
                                                  int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddForceAtPosition(*force, *position, mode);
}

void Rigidbody2D_AddTorque(MonoObject* self, float torque, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddTorque(torque, mode);
}

// ---- colliders ----

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Collider2D>(self).GetAttachedRigidbody(true));
}

void Collider2D_INTERNAL_get_bounds(MonoObject* self, AABB* bounds)
{
    *bounds = ScriptingThis<Collider2D>(self).GetBounds();
}

int32_t Collider2D_INTERNAL_CALL_OverlapPoint(MonoObject* self, const Vector2f* point)
{
    return ScriptingBool(ScriptingThis<Collider2D>(self).OverlapPoint(*point));
}

MonoObject* Collider2D_get_sharedMaterial(MonoObject* self)
{
    return ScriptingWrapperForInstanceID(ScriptingThis<Collider2D>(self).GetSharedMaterial());
}

void Collider2D_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Collider2D& collider = ScriptingThis<Collider2D>(self);
    const PhysicsMaterial2D* native = ObjectArg<PhysicsMaterial2D>(material);
    collider.SetSharedMaterial(native ? native->GetInstanceID() : 0);
}

int32_t Collider2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    return ScriptingBool(ScriptingThis<Collider2D>(self).IsTouching(ObjectArg<Collider2D>(collider)));
}

// ---- joints ----

MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Joint2D>(self).GetConnectedBody());
}

void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
{
    ScriptingThis<Joint2D>(self).SetConnectedBody(ObjectArg<Rigidbody2D>(body));
}

void Joint2D_CUSTOM_INTERNAL_GetReactionForce(MonoObject* self, float timeStep, Vector2f* force)
{
    *force = ScriptingThis<Joint2D>(self).GetReactionForce(timeStep);
}
// ---- points of edges and polygons ----

MonoArray* NewVector2Array(const Vector2f* points, size_t count)
{
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().vector2, count);
    if (array && count > 0 && ScriptingArrayElementSize(array) == sizeof(Vector2f))
        std::memcpy(ScriptingArrayElements(array), points, count * sizeof(Vector2f));
    return array;
}

// The points of a managed Vector2 array (none for null); more than the limit raises before anything changes.
const Vector2f* Vector2ArrayPoints(MonoArray* array, size_t limit, size_t& count)
{
    count = array ? ScriptingArrayLength(array) : 0;
    if (count > limit)
        RaiseArgumentException("%zu points are more than the %zu a 2D collider takes at once.", count, limit);
    if (count == 0 || ScriptingArrayElementSize(array) != sizeof(Vector2f)) {
        count = 0;
        return nullptr;
    }
    return reinterpret_cast<const Vector2f*>(ScriptingArrayElements(array));
}

void EdgeCollider2D_Reset(MonoObject* self)
{
    ScriptingThis<EdgeCollider2D>(self).Reset();
}

int32_t EdgeCollider2D_get_pointCount(MonoObject* self)
{
    return ScriptingThis<EdgeCollider2D>(self).GetPointCount();
}

int32_t EdgeCollider2D_get_edgeCount(MonoObject* self)
{
    return ScriptingThis<EdgeCollider2D>(self).GetEdgeCount();
}

MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    const dynamic_array<Vector2f>& points = ScriptingThis<EdgeCollider2D>(self).GetPoints();
    return NewVector2Array(points.data(), points.size());
}

void EdgeCollider2D_set_points(MonoObject* self, MonoArray* array)
{
    EdgeCollider2D& edge = ScriptingThis<EdgeCollider2D>(self);
    size_t count = 0;
    const Vector2f* points = Vector2ArrayPoints(array, EdgeCollider2D::kMaxPoints, count);
    if (!edge.SetPoints(points, count))
        ReportMessage("Invalid points assigned to 2D edge collider.", 0, "", __LINE__, kReportError,
                      edge.GetInstanceID());
}

// A path index below zero raises; one at or past the count raises only where the path is read.
void CheckPathIndex(int32_t index, size_t count, bool reading)
{
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    if (reading && size_t(index) >= count)
        RaiseArgumentException("Path %d does not exist.", index);
}

MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    const Polygon2D& paths = ScriptingThis<PolygonCollider2D>(self).GetPaths();
    if (paths.GetPathCount() == 0)
        return NewVector2Array(nullptr, 0);
    return NewVector2Array(paths.GetPath(0).data(), paths.GetPath(0).size());
}

void PolygonCollider2D_set_points(MonoObject* self, MonoArray* array)
{
    PolygonCollider2D& polygon = ScriptingThis<PolygonCollider2D>(self);
    size_t count = 0;
    const Vector2f* points = Vector2ArrayPoints(array, PolygonCollider2D::kMaxPoints, count);
    polygon.GetPaths().SetPoints(points, count);
    polygon.Recreate();
}

MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int32_t index)
{
    const Polygon2D& paths = ScriptingThis<PolygonCollider2D>(self).GetPaths();
    CheckPathIndex(index, paths.GetPathCount(), true);
    const Polygon2D::Path& path = paths.GetPath(size_t(index));
    return NewVector2Array(path.data(), path.size());
}

void PolygonCollider2D_SetPath(MonoObject* self, int32_t index, MonoArray* array)
{
    PolygonCollider2D& polygon = ScriptingThis<PolygonCollider2D>(self);
    const Polygon2D& paths = polygon.GetPaths();
    CheckPathIndex(index, paths.GetPathCount(), false);
    size_t count = 0;
    const Vector2f* points = Vector2ArrayPoints(array, PolygonCollider2D::kMaxPoints, count);
    // The collider as a whole stays within the limit too: the replaced path's points make room.
    const size_t replaced = size_t(index) < paths.GetPathCount() ? paths.GetPath(size_t(index)).size() : 0;
    const size_t total = polygon.GetTotalPointCount() - replaced + count;
    if (total > PolygonCollider2D::kMaxPoints)
        RaiseArgumentException("%zu points in all paths are more than the %zu a 2D polygon collider takes.", total,
                               PolygonCollider2D::kMaxPoints);
    // The points are copied first: the array's memory belongs to the collector.
    dynamic_array<Vector2f> copy(kMemDynamicArray);
    copy.assign(points, points + count);
    polygon.GetPaths().SetPath(index, copy.data(), copy.size());
    copy.clear();
    polygon.Recreate();
}

int32_t PolygonCollider2D_get_pathCount(MonoObject* self)
{
    return int32_t(ScriptingThis<PolygonCollider2D>(self).GetPaths().GetPathCount());
}

void PolygonCollider2D_set_pathCount(MonoObject* self, int32_t count)
{
    PolygonCollider2D& polygon = ScriptingThis<PolygonCollider2D>(self);
    if (count > int32_t(PolygonCollider2D::kMaxPaths))
        RaiseArgumentException("%d paths are more than the %zu a 2D polygon collider takes.", count,
                               PolygonCollider2D::kMaxPaths);
    polygon.GetPaths().SetPathCount(count);
    polygon.Recreate();
}

int32_t PolygonCollider2D_GetTotalPointCount(MonoObject* self)
{
    return int32_t(ScriptingThis<PolygonCollider2D>(self).GetTotalPointCount());
}

void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(MonoObject* self, int32_t sides, const Vector2f* scale,
                                                     const Vector2f* offset)
{
    PolygonCollider2D& polygon = ScriptingThis<PolygonCollider2D>(self);
    if (sides < 3) {
        ReportMessage("Cannot create a 2D polygon primitive collider with less than two sides.", 0, "", __LINE__,
                      kReportError, polygon.GetInstanceID());
        return;
    }
    if (sides > PolygonCollider2D::kMaxPrimitiveSides)
        RaiseArgumentException("%d sides are more than the %d a 2D polygon primitive collider takes.", sides,
                               PolygonCollider2D::kMaxPrimitiveSides);
    if (scale->x <= 0.0f || scale->y <= 0.0f) {
        ReportMessage("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.", 0,
                      "", __LINE__, kReportError, polygon.GetInstanceID());
        return;
    }
    polygon.CreatePrimitive(sides, *scale, *offset, true);
}

} // namespace

// Every 2D internal call, one row each: the managed class, the member and the native function. The name and the
// function tables below are both made from it, so they cannot drift apart.
#define ORBEL_PHYSICS2D_SCRIPT_CALLS(X)                                                                                \
    X(Physics2D, get_velocityIterations, GetSetting<&Physics2DSettings::GetVelocityIterations>)                        \
    X(Physics2D, set_velocityIterations, SetSetting<&Physics2DSettings::SetVelocityIterations>)                        \
    X(Physics2D, get_positionIterations, GetSetting<&Physics2DSettings::GetPositionIterations>)                        \
    X(Physics2D, set_positionIterations, SetSetting<&Physics2DSettings::SetPositionIterations>)                        \
    X(Physics2D, INTERNAL_get_gravity, Physics2D_INTERNAL_get_gravity)                                                 \
    X(Physics2D, INTERNAL_set_gravity, Physics2D_INTERNAL_set_gravity)                                                 \
    X(Physics2D, get_queriesHitTriggers, GetSetting<&Physics2DSettings::GetQueriesHitTriggers>)                        \
    X(Physics2D, set_queriesHitTriggers, SetSetting<&Physics2DSettings::SetQueriesHitTriggers>)                        \
    X(Physics2D, get_queriesStartInColliders, GetSetting<&Physics2DSettings::GetQueriesStartInColliders>)              \
    X(Physics2D, set_queriesStartInColliders, SetSetting<&Physics2DSettings::SetQueriesStartInColliders>)              \
    X(Physics2D, get_changeStopsCallbacks, GetSetting<&Physics2DSettings::GetChangeStopsCallbacks>)                    \
    X(Physics2D, set_changeStopsCallbacks, SetSetting<&Physics2DSettings::SetChangeStopsCallbacks>)                    \
    X(Physics2D, get_velocityThreshold, GetSetting<&Physics2DSettings::GetVelocityThreshold>)                          \
    X(Physics2D, set_velocityThreshold, SetSetting<&Physics2DSettings::SetVelocityThreshold>)                          \
    X(Physics2D, get_maxLinearCorrection, GetSetting<&Physics2DSettings::GetMaxLinearCorrection>)                      \
    X(Physics2D, set_maxLinearCorrection, SetSetting<&Physics2DSettings::SetMaxLinearCorrection>)                      \
    X(Physics2D, get_maxAngularCorrection, GetSetting<&Physics2DSettings::GetMaxAngularCorrection>)                    \
    X(Physics2D, set_maxAngularCorrection, SetSetting<&Physics2DSettings::SetMaxAngularCorrection>)                    \
    X(Physics2D, get_maxTranslationSpeed, GetSetting<&Physics2DSettings::GetMaxTranslationSpeed>)                      \
    X(Physics2D, set_maxTranslationSpeed, SetSetting<&Physics2DSettings::SetMaxTranslationSpeed>)                      \
    X(Physics2D, get_maxRotationSpeed, GetSetting<&Physics2DSettings::GetMaxRotationSpeed>)                            \
    X(Physics2D, set_maxRotationSpeed, SetSetting<&Physics2DSettings::SetMaxRotationSpeed>)                            \
    X(Physics2D, get_minPenetrationForPenalty, GetSetting<&Physics2DSettings::GetMinPenetrationForPenalty>)            \
    X(Physics2D, set_minPenetrationForPenalty, SetSetting<&Physics2DSettings::SetMinPenetrationForPenalty>)            \
    X(Physics2D, get_baumgarteScale, GetSetting<&Physics2DSettings::GetBaumgarteScale>)                                \
    X(Physics2D, set_baumgarteScale, SetSetting<&Physics2DSettings::SetBaumgarteScale>)                                \
    X(Physics2D, get_baumgarteTOIScale, GetSetting<&Physics2DSettings::GetBaumgarteTimeOfImpactScale>)                 \
    X(Physics2D, set_baumgarteTOIScale, SetSetting<&Physics2DSettings::SetBaumgarteTimeOfImpactScale>)                 \
    X(Physics2D, get_timeToSleep, GetSetting<&Physics2DSettings::GetTimeToSleep>)                                      \
    X(Physics2D, set_timeToSleep, SetSetting<&Physics2DSettings::SetTimeToSleep>)                                      \
    X(Physics2D, get_linearSleepTolerance, GetSetting<&Physics2DSettings::GetLinearSleepTolerance>)                    \
    X(Physics2D, set_linearSleepTolerance, SetSetting<&Physics2DSettings::SetLinearSleepTolerance>)                    \
    X(Physics2D, get_angularSleepTolerance, GetSetting<&Physics2DSettings::GetAngularSleepTolerance>)                  \
    X(Physics2D, set_angularSleepTolerance, SetSetting<&Physics2DSettings::SetAngularSleepTolerance>)                  \
    X(Physics2D, IgnoreCollision, Physics2D_IgnoreCollision)                                                           \
    X(Physics2D, GetIgnoreCollision, Physics2D_GetIgnoreCollision)                                                     \
    X(Physics2D, IgnoreLayerCollision, Physics2D_IgnoreLayerCollision)                                                 \
    X(Physics2D, GetIgnoreLayerCollision, Physics2D_GetIgnoreLayerCollision)                                           \
    X(Physics2D, IsTouching, Physics2D_IsTouching)                                                                     \
    X(Physics2D, IsTouchingLayers, Physics2D_IsTouchingLayers)                                                         \
    X(Physics2D, INTERNAL_CALL_Internal_Linecast, Physics2D_INTERNAL_CALL_Internal_Linecast)                           \
    X(Physics2D, INTERNAL_CALL_LinecastNonAlloc, Physics2D_INTERNAL_CALL_LinecastNonAlloc)                             \
    X(Physics2D, INTERNAL_CALL_LinecastAll, Physics2D_INTERNAL_CALL_LinecastAll)                                       \
    X(Physics2D, INTERNAL_CALL_Internal_Raycast, Physics2D_INTERNAL_CALL_Internal_Raycast)                             \
    X(Physics2D, INTERNAL_CALL_RaycastNonAlloc, Physics2D_INTERNAL_CALL_RaycastNonAlloc)                               \
    X(Physics2D, INTERNAL_CALL_RaycastAll, Physics2D_INTERNAL_CALL_RaycastAll)                                         \
    X(Physics2D, INTERNAL_CALL_Internal_CircleCast, Physics2D_INTERNAL_CALL_Internal_CircleCast)                       \
    X(Physics2D, INTERNAL_CALL_CircleCastNonAlloc, Physics2D_INTERNAL_CALL_CircleCastNonAlloc)                         \
    X(Physics2D, INTERNAL_CALL_CircleCastAll, Physics2D_INTERNAL_CALL_CircleCastAll)                                   \
    X(Physics2D, INTERNAL_CALL_Internal_BoxCast, Physics2D_INTERNAL_CALL_Internal_BoxCast)                             \
    X(Physics2D, INTERNAL_CALL_BoxCastNonAlloc, Physics2D_INTERNAL_CALL_BoxCastNonAlloc)                               \
    X(Physics2D, INTERNAL_CALL_BoxCastAll, Physics2D_INTERNAL_CALL_BoxCastAll)                                         \
    X(Physics2D, INTERNAL_CALL_Internal_GetRayIntersection, Physics2D_INTERNAL_CALL_Internal_GetRayIntersection)       \
    X(Physics2D, INTERNAL_CALL_GetRayIntersectionNonAlloc, Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc)         \
    X(Physics2D, INTERNAL_CALL_GetRayIntersectionAll, Physics2D_INTERNAL_CALL_GetRayIntersectionAll)                   \
    X(Physics2D, INTERNAL_CALL_OverlapPoint, Physics2D_INTERNAL_CALL_OverlapPoint)                                     \
    X(Physics2D, INTERNAL_CALL_OverlapPointNonAlloc, Physics2D_INTERNAL_CALL_OverlapPointNonAlloc)                     \
    X(Physics2D, INTERNAL_CALL_OverlapPointAll, Physics2D_INTERNAL_CALL_OverlapPointAll)                               \
    X(Physics2D, INTERNAL_CALL_OverlapCircle, Physics2D_INTERNAL_CALL_OverlapCircle)                                   \
    X(Physics2D, INTERNAL_CALL_OverlapCircleNonAlloc, Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc)                   \
    X(Physics2D, INTERNAL_CALL_OverlapCircleAll, Physics2D_INTERNAL_CALL_OverlapCircleAll)                             \
    X(Physics2D, INTERNAL_CALL_OverlapArea, Physics2D_INTERNAL_CALL_OverlapArea)                                       \
    X(Physics2D, INTERNAL_CALL_OverlapAreaNonAlloc, Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc)                       \
    X(Physics2D, INTERNAL_CALL_OverlapAreaAll, Physics2D_INTERNAL_CALL_OverlapAreaAll)                                 \
    X(PhysicsMaterial2D, Internal_Create, PhysicsMaterial2D_Internal_Create)                                           \
    X(PhysicsMaterial2D, get_friction, GetScalar<&PhysicsMaterial2D::GetFriction>)                                     \
    X(PhysicsMaterial2D, set_friction, SetScalar<&PhysicsMaterial2D::SetFriction>)                                     \
    X(PhysicsMaterial2D, get_bounciness, GetScalar<&PhysicsMaterial2D::GetBounciness>)                                 \
    X(PhysicsMaterial2D, set_bounciness, SetScalar<&PhysicsMaterial2D::SetBounciness>)                                 \
    X(Rigidbody2D, INTERNAL_get_position, GetByAddress<&Rigidbody2D::GetPosition>)                                     \
    X(Rigidbody2D, INTERNAL_set_position, SetByAddress<&Rigidbody2D::SetPosition>)                                     \
    X(Rigidbody2D, get_rotation, GetScalar<&Rigidbody2D::GetRotation>)                                                 \
    X(Rigidbody2D, set_rotation, SetScalar<&Rigidbody2D::SetRotation>)                                                 \
    X(Rigidbody2D, INTERNAL_CALL_MovePosition, SetByAddress<&Rigidbody2D::MovePosition>)                               \
    X(Rigidbody2D, INTERNAL_CALL_MoveRotation, Rigidbody2D_INTERNAL_CALL_MoveRotation)                                 \
    X(Rigidbody2D, INTERNAL_get_velocity, GetByAddress<&Rigidbody2D::GetVelocity>)                                     \
    X(Rigidbody2D, INTERNAL_set_velocity, SetByAddress<&Rigidbody2D::SetVelocity>)                                     \
    X(Rigidbody2D, get_angularVelocity, GetScalar<&Rigidbody2D::GetAngularVelocity>)                                   \
    X(Rigidbody2D, set_angularVelocity, SetScalar<&Rigidbody2D::SetAngularVelocity>)                                   \
    X(Rigidbody2D, get_useAutoMass, GetScalar<&Rigidbody2D::GetUseAutoMass>)                                           \
    X(Rigidbody2D, set_useAutoMass, SetScalar<&Rigidbody2D::SetUseAutoMass>)                                           \
    X(Rigidbody2D, get_mass, GetScalar<&Rigidbody2D::GetMass>)                                                         \
    X(Rigidbody2D, set_mass, SetScalar<&Rigidbody2D::SetMass>)                                                         \
    X(Rigidbody2D, INTERNAL_get_centerOfMass, GetByAddress<&Rigidbody2D::GetCenterOfMass>)                             \
    X(Rigidbody2D, INTERNAL_set_centerOfMass, SetByAddress<&Rigidbody2D::SetCenterOfMass>)                             \
    X(Rigidbody2D, INTERNAL_get_worldCenterOfMass, GetByAddress<&Rigidbody2D::GetWorldCenterOfMass>)                   \
    X(Rigidbody2D, get_inertia, GetScalar<&Rigidbody2D::GetInertia>)                                                   \
    X(Rigidbody2D, set_inertia, SetScalar<&Rigidbody2D::SetInertia>)                                                   \
    X(Rigidbody2D, get_drag, GetScalar<&Rigidbody2D::GetDrag>)                                                         \
    X(Rigidbody2D, set_drag, SetScalar<&Rigidbody2D::SetDrag>)                                                         \
    X(Rigidbody2D, get_angularDrag, GetScalar<&Rigidbody2D::GetAngularDrag>)                                           \
    X(Rigidbody2D, set_angularDrag, SetScalar<&Rigidbody2D::SetAngularDrag>)                                           \
    X(Rigidbody2D, get_gravityScale, GetScalar<&Rigidbody2D::GetGravityScale>)                                         \
    X(Rigidbody2D, set_gravityScale, SetScalar<&Rigidbody2D::SetGravityScale>)                                         \
    X(Rigidbody2D, get_isKinematic, GetScalar<&Rigidbody2D::GetIsKinematic>)                                           \
    X(Rigidbody2D, set_isKinematic, SetScalar<&Rigidbody2D::SetIsKinematic>)                                           \
    X(Rigidbody2D, get_freezeRotation, GetScalar<&Rigidbody2D::GetFreezeRotation>)                                     \
    X(Rigidbody2D, set_freezeRotation, SetScalar<&Rigidbody2D::SetFreezeRotation>)                                     \
    X(Rigidbody2D, get_fixedAngle, GetScalar<&Rigidbody2D::GetFreezeRotation>)                                         \
    X(Rigidbody2D, set_fixedAngle, SetScalar<&Rigidbody2D::SetFreezeRotation>)                                         \
    X(Rigidbody2D, get_constraints, GetScalar<&Rigidbody2D::GetConstraints>)                                           \
    X(Rigidbody2D, set_constraints, SetScalar<&Rigidbody2D::SetConstraints>)                                           \
    X(Rigidbody2D, IsSleeping, GetScalar<&Rigidbody2D::IsSleeping>)                                                    \
    X(Rigidbody2D, IsAwake, GetScalar<&Rigidbody2D::IsAwake>)                                                          \
    X(Rigidbody2D, Sleep, Rigidbody2D_Sleep)                                                                           \
    X(Rigidbody2D, WakeUp, Rigidbody2D_WakeUp)                                                                         \
    X(Rigidbody2D, get_simulated, GetScalar<&Rigidbody2D::GetSimulated>)                                               \
    X(Rigidbody2D, set_simulated, SetScalar<&Rigidbody2D::SetSimulated>)                                               \
    X(Rigidbody2D, get_interpolation, GetScalar<&Rigidbody2D::GetInterpolation>)                                       \
    X(Rigidbody2D, set_interpolation, SetScalar<&Rigidbody2D::SetInterpolation>)                                       \
    X(Rigidbody2D, get_sleepMode, GetScalar<&Rigidbody2D::GetSleepMode>)                                               \
    X(Rigidbody2D, set_sleepMode, SetScalar<&Rigidbody2D::SetSleepMode>)                                               \
    X(Rigidbody2D, get_collisionDetectionMode, GetScalar<&Rigidbody2D::GetCollisionDetectionMode>)                     \
    X(Rigidbody2D, set_collisionDetectionMode, SetScalar<&Rigidbody2D::SetCollisionDetectionMode>)                     \
    X(Rigidbody2D, IsTouching, Rigidbody2D_IsTouching)                                                                 \
    X(Rigidbody2D, IsTouchingLayers, CallScalar<&Rigidbody2D::IsTouchingLayers>)                                       \
    X(Rigidbody2D, INTERNAL_CALL_AddForce, Rigidbody2D_INTERNAL_CALL_AddForce)                                         \
    X(Rigidbody2D, INTERNAL_CALL_AddRelativeForce, Rigidbody2D_INTERNAL_CALL_AddRelativeForce)                         \
    X(Rigidbody2D, INTERNAL_CALL_AddForceAtPosition, Rigidbody2D_INTERNAL_CALL_AddForceAtPosition)                     \
    X(Rigidbody2D, AddTorque, Rigidbody2D_AddTorque)                                                                   \
    X(Rigidbody2D, INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint, CallByAddress<&Rigidbody2D::GetPoint>)          \
    X(Rigidbody2D, INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint,                                         \
      CallByAddress<&Rigidbody2D::GetRelativePoint>)                                                                   \
    X(Rigidbody2D, INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector, CallByAddress<&Rigidbody2D::GetVector>)        \
    X(Rigidbody2D, INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector,                                        \
      CallByAddress<&Rigidbody2D::GetRelativeVector>)                                                                  \
    X(Rigidbody2D, INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity,                                         \
      CallByAddress<&Rigidbody2D::GetPointVelocity>)                                                                   \
    X(Rigidbody2D, INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity,                                 \
      CallByAddress<&Rigidbody2D::GetRelativePointVelocity>)                                                           \
    X(Collider2D, get_density, GetScalar<&Collider2D::GetDensity>)                                                     \
    X(Collider2D, set_density, SetScalar<&Collider2D::SetDensity>)                                                     \
    X(Collider2D, get_isTrigger, GetScalar<&Collider2D::GetIsTrigger>)                                                 \
    X(Collider2D, set_isTrigger, SetScalar<&Collider2D::SetIsTrigger>)                                                 \
    X(Collider2D, get_usedByEffector, GetScalar<&Collider2D::GetUsedByEffector>)                                       \
    X(Collider2D, set_usedByEffector, SetScalar<&Collider2D::SetUsedByEffector>)                                       \
    X(Collider2D, INTERNAL_get_offset, GetByAddress<&Collider2D::GetOffset>)                                           \
    X(Collider2D, INTERNAL_set_offset, SetByAddress<&Collider2D::SetOffset>)                                           \
    X(Collider2D, get_attachedRigidbody, Collider2D_get_attachedRigidbody)                                             \
    X(Collider2D, get_shapeCount, GetScalar<&Collider2D::GetShapeCount>)                                               \
    X(Collider2D, INTERNAL_get_bounds, Collider2D_INTERNAL_get_bounds)                                                 \
    X(Collider2D, get_errorState, GetScalar<&Collider2D::GetErrorState>)                                               \
    X(Collider2D, INTERNAL_CALL_OverlapPoint, Collider2D_INTERNAL_CALL_OverlapPoint)                                   \
    X(Collider2D, get_sharedMaterial, Collider2D_get_sharedMaterial)                                                   \
    X(Collider2D, set_sharedMaterial, Collider2D_set_sharedMaterial)                                                   \
    X(Collider2D, IsTouching, Collider2D_IsTouching)                                                                   \
    X(Collider2D, IsTouchingLayers, CallScalar<&Collider2D::IsTouchingLayers>)                                         \
    X(CircleCollider2D, get_radius, GetScalar<&CircleCollider2D::GetRadius>)                                           \
    X(CircleCollider2D, set_radius, SetScalar<&CircleCollider2D::SetRadius>)                                           \
    X(BoxCollider2D, INTERNAL_get_size, GetByAddress<&BoxCollider2D::GetSize>)                                         \
    X(BoxCollider2D, INTERNAL_set_size, SetByAddress<&BoxCollider2D::SetSize>)                                         \
    X(EdgeCollider2D, Reset, EdgeCollider2D_Reset)                                                                     \
    X(EdgeCollider2D, get_pointCount, EdgeCollider2D_get_pointCount)                                                   \
    X(EdgeCollider2D, get_edgeCount, EdgeCollider2D_get_edgeCount)                                                     \
    X(EdgeCollider2D, get_points, EdgeCollider2D_get_points)                                                           \
    X(EdgeCollider2D, set_points, EdgeCollider2D_set_points)                                                           \
    X(PolygonCollider2D, get_points, PolygonCollider2D_get_points)                                                     \
    X(PolygonCollider2D, set_points, PolygonCollider2D_set_points)                                                     \
    X(PolygonCollider2D, GetPath, PolygonCollider2D_GetPath)                                                           \
    X(PolygonCollider2D, SetPath, PolygonCollider2D_SetPath)                                                           \
    X(PolygonCollider2D, get_pathCount, PolygonCollider2D_get_pathCount)                                               \
    X(PolygonCollider2D, set_pathCount, PolygonCollider2D_set_pathCount)                                               \
    X(PolygonCollider2D, GetTotalPointCount, PolygonCollider2D_GetTotalPointCount)                                     \
    X(PolygonCollider2D, INTERNAL_CALL_CreatePrimitive, PolygonCollider2D_INTERNAL_CALL_CreatePrimitive)               \
    X(Joint2D, get_connectedBody, Joint2D_get_connectedBody)                                                           \
    X(Joint2D, set_connectedBody, Joint2D_set_connectedBody)                                                           \
    X(Joint2D, Joint2D_CUSTOM_INTERNAL_GetReactionForce, Joint2D_CUSTOM_INTERNAL_GetReactionForce)                     \
    X(Joint2D, INTERNAL_CALL_GetReactionTorque, CallScalar<&Joint2D::GetReactionTorque>)                               \
    X(Joint2D, get_enableCollision, GetScalar<&Joint2D::GetEnableCollision>)                                           \
    X(Joint2D, set_enableCollision, SetScalar<&Joint2D::SetEnableCollision>)                                           \
    X(Joint2D, get_breakForce, GetScalar<&Joint2D::GetBreakForce>)                                                     \
    X(Joint2D, set_breakForce, SetScalar<&Joint2D::SetBreakForce>)                                                     \
    X(Joint2D, get_breakTorque, GetScalar<&Joint2D::GetBreakTorque>)                                                   \
    X(Joint2D, set_breakTorque, SetScalar<&Joint2D::SetBreakTorque>)                                                   \
    X(AnchoredJoint2D, INTERNAL_get_anchor, GetByAddress<&AnchoredJoint2D::GetAnchor>)                                 \
    X(AnchoredJoint2D, INTERNAL_set_anchor, SetByAddress<&AnchoredJoint2D::SetAnchor>)                                 \
    X(AnchoredJoint2D, INTERNAL_get_connectedAnchor, GetByAddress<&AnchoredJoint2D::GetConnectedAnchor>)               \
    X(AnchoredJoint2D, INTERNAL_set_connectedAnchor, SetByAddress<&AnchoredJoint2D::SetConnectedAnchor>)               \
    X(AnchoredJoint2D, get_autoConfigureConnectedAnchor, GetScalar<&AnchoredJoint2D::GetAutoConfigureConnectedAnchor>) \
    X(AnchoredJoint2D, set_autoConfigureConnectedAnchor, SetScalar<&AnchoredJoint2D::SetAutoConfigureConnectedAnchor>) \
    X(TargetJoint2D, INTERNAL_get_anchor, GetByAddress<&TargetJoint2D::GetAnchor>)                                     \
    X(TargetJoint2D, INTERNAL_set_anchor, SetByAddress<&TargetJoint2D::SetAnchor>)                                     \
    X(TargetJoint2D, INTERNAL_get_target, GetByAddress<&TargetJoint2D::GetTarget>)                                     \
    X(TargetJoint2D, INTERNAL_set_target, SetByAddress<&TargetJoint2D::SetTarget>)                                     \
    X(TargetJoint2D, get_autoConfigureTarget, GetScalar<&TargetJoint2D::GetAutoConfigureTarget>)                       \
    X(TargetJoint2D, set_autoConfigureTarget, SetScalar<&TargetJoint2D::SetAutoConfigureTarget>)                       \
    X(TargetJoint2D, get_maxForce, GetScalar<&TargetJoint2D::GetMaxForce>)                                             \
    X(TargetJoint2D, set_maxForce, SetScalar<&TargetJoint2D::SetMaxForce>)                                             \
    X(TargetJoint2D, get_dampingRatio, GetScalar<&TargetJoint2D::GetDampingRatio>)                                     \
    X(TargetJoint2D, set_dampingRatio, SetScalar<&TargetJoint2D::SetDampingRatio>)                                     \
    X(TargetJoint2D, get_frequency, GetScalar<&TargetJoint2D::GetFrequency>)                                           \
    X(TargetJoint2D, set_frequency, SetScalar<&TargetJoint2D::SetFrequency>)                                           \
    X(SpringJoint2D, get_autoConfigureDistance, GetScalar<&SpringJoint2D::GetAutoConfigureDistance>)                   \
    X(SpringJoint2D, set_autoConfigureDistance, SetScalar<&SpringJoint2D::SetAutoConfigureDistance>)                   \
    X(SpringJoint2D, get_distance, GetScalar<&SpringJoint2D::GetDistance>)                                             \
    X(SpringJoint2D, set_distance, SetScalar<&SpringJoint2D::SetDistance>)                                             \
    X(SpringJoint2D, get_dampingRatio, GetScalar<&SpringJoint2D::GetDampingRatio>)                                     \
    X(SpringJoint2D, set_dampingRatio, SetScalar<&SpringJoint2D::SetDampingRatio>)                                     \
    X(SpringJoint2D, get_frequency, GetScalar<&SpringJoint2D::GetFrequency>)                                           \
    X(SpringJoint2D, set_frequency, SetScalar<&SpringJoint2D::SetFrequency>)                                           \
    X(DistanceJoint2D, get_autoConfigureDistance, GetScalar<&DistanceJoint2D::GetAutoConfigureDistance>)               \
    X(DistanceJoint2D, set_autoConfigureDistance, SetScalar<&DistanceJoint2D::SetAutoConfigureDistance>)               \
    X(DistanceJoint2D, get_distance, GetScalar<&DistanceJoint2D::GetDistance>)                                         \
    X(DistanceJoint2D, set_distance, SetScalar<&DistanceJoint2D::SetDistance>)                                         \
    X(DistanceJoint2D, get_maxDistanceOnly, GetScalar<&DistanceJoint2D::GetMaxDistanceOnly>)                           \
    X(DistanceJoint2D, set_maxDistanceOnly, SetScalar<&DistanceJoint2D::SetMaxDistanceOnly>)                           \
    X(FrictionJoint2D, get_maxForce, GetScalar<&FrictionJoint2D::GetMaxForce>)                                         \
    X(FrictionJoint2D, set_maxForce, SetScalar<&FrictionJoint2D::SetMaxForce>)                                         \
    X(FrictionJoint2D, get_maxTorque, GetScalar<&FrictionJoint2D::GetMaxTorque>)                                       \
    X(FrictionJoint2D, set_maxTorque, SetScalar<&FrictionJoint2D::SetMaxTorque>)                                       \
    X(HingeJoint2D, get_useMotor, GetScalar<&HingeJoint2D::GetUseMotor>)                                               \
    X(HingeJoint2D, set_useMotor, SetScalar<&HingeJoint2D::SetUseMotor>)                                               \
    X(HingeJoint2D, get_useLimits, GetScalar<&HingeJoint2D::GetUseLimits>)                                             \
    X(HingeJoint2D, set_useLimits, SetScalar<&HingeJoint2D::SetUseLimits>)                                             \
    X(HingeJoint2D, INTERNAL_get_motor, GetByAddress<&HingeJoint2D::GetMotor>)                                         \
    X(HingeJoint2D, INTERNAL_set_motor, SetByAddress<&HingeJoint2D::SetMotor>)                                         \
    X(HingeJoint2D, INTERNAL_get_limits, GetByAddress<&HingeJoint2D::GetLimits>)                                       \
    X(HingeJoint2D, INTERNAL_set_limits, SetByAddress<&HingeJoint2D::SetLimits>)                                       \
    X(HingeJoint2D, get_limitState, GetScalar<&HingeJoint2D::GetLimitState>)                                           \
    X(HingeJoint2D, get_referenceAngle, GetScalar<&HingeJoint2D::GetReferenceAngle>)                                   \
    X(HingeJoint2D, get_jointAngle, GetScalar<&HingeJoint2D::GetJointAngle>)                                           \
    X(HingeJoint2D, get_jointSpeed, GetScalar<&HingeJoint2D::GetJointSpeed>)                                           \
    X(HingeJoint2D, INTERNAL_CALL_GetMotorTorque, CallScalar<&HingeJoint2D::GetMotorTorque>)                           \
    X(RelativeJoint2D, get_maxForce, GetScalar<&RelativeJoint2D::GetMaxForce>)                                         \
    X(RelativeJoint2D, set_maxForce, SetScalar<&RelativeJoint2D::SetMaxForce>)                                         \
    X(RelativeJoint2D, get_maxTorque, GetScalar<&RelativeJoint2D::GetMaxTorque>)                                       \
    X(RelativeJoint2D, set_maxTorque, SetScalar<&RelativeJoint2D::SetMaxTorque>)                                       \
    X(RelativeJoint2D, get_correctionScale, GetScalar<&RelativeJoint2D::GetCorrectionScale>)                           \
    X(RelativeJoint2D, set_correctionScale, SetScalar<&RelativeJoint2D::SetCorrectionScale>)                           \
    X(RelativeJoint2D, get_autoConfigureOffset, GetScalar<&RelativeJoint2D::GetAutoConfigureOffset>)                   \
    X(RelativeJoint2D, set_autoConfigureOffset, SetScalar<&RelativeJoint2D::SetAutoConfigureOffset>)                   \
    X(RelativeJoint2D, INTERNAL_get_linearOffset, GetByAddress<&RelativeJoint2D::GetLinearOffset>)                     \
    X(RelativeJoint2D, INTERNAL_set_linearOffset, SetByAddress<&RelativeJoint2D::SetLinearOffset>)                     \
    X(RelativeJoint2D, get_angularOffset, GetScalar<&RelativeJoint2D::GetAngularOffset>)                               \
    X(RelativeJoint2D, set_angularOffset, SetScalar<&RelativeJoint2D::SetAngularOffset>)                               \
    X(RelativeJoint2D, INTERNAL_get_target, GetByAddress<&RelativeJoint2D::GetTarget>)                                 \
    X(SliderJoint2D, get_autoConfigureAngle, GetScalar<&SliderJoint2D::GetAutoConfigureAngle>)                         \
    X(SliderJoint2D, set_autoConfigureAngle, SetScalar<&SliderJoint2D::SetAutoConfigureAngle>)                         \
    X(SliderJoint2D, get_angle, GetScalar<&SliderJoint2D::GetAngle>)                                                   \
    X(SliderJoint2D, set_angle, SetScalar<&SliderJoint2D::SetAngle>)                                                   \
    X(SliderJoint2D, get_useMotor, GetScalar<&SliderJoint2D::GetUseMotor>)                                             \
    X(SliderJoint2D, set_useMotor, SetScalar<&SliderJoint2D::SetUseMotor>)                                             \
    X(SliderJoint2D, get_useLimits, GetScalar<&SliderJoint2D::GetUseLimits>)                                           \
    X(SliderJoint2D, set_useLimits, SetScalar<&SliderJoint2D::SetUseLimits>)                                           \
    X(SliderJoint2D, INTERNAL_get_motor, GetByAddress<&SliderJoint2D::GetMotor>)                                       \
    X(SliderJoint2D, INTERNAL_set_motor, SetByAddress<&SliderJoint2D::SetMotor>)                                       \
    X(SliderJoint2D, INTERNAL_get_limits, GetByAddress<&SliderJoint2D::GetLimits>)                                     \
    X(SliderJoint2D, INTERNAL_set_limits, SetByAddress<&SliderJoint2D::SetLimits>)                                     \
    X(SliderJoint2D, get_limitState, GetScalar<&SliderJoint2D::GetLimitState>)                                         \
    X(SliderJoint2D, get_referenceAngle, GetScalar<&SliderJoint2D::GetReferenceAngle>)                                 \
    X(SliderJoint2D, get_jointTranslation, GetScalar<&SliderJoint2D::GetJointTranslation>)                             \
    X(SliderJoint2D, get_jointSpeed, GetScalar<&SliderJoint2D::GetJointSpeed>)                                         \
    X(SliderJoint2D, INTERNAL_CALL_GetMotorForce, CallScalar<&SliderJoint2D::GetMotorForce>)                           \
    X(FixedJoint2D, get_dampingRatio, GetScalar<&FixedJoint2D::GetDampingRatio>)                                       \
    X(FixedJoint2D, set_dampingRatio, SetScalar<&FixedJoint2D::SetDampingRatio>)                                       \
    X(FixedJoint2D, get_frequency, GetScalar<&FixedJoint2D::GetFrequency>)                                             \
    X(FixedJoint2D, set_frequency, SetScalar<&FixedJoint2D::SetFrequency>)                                             \
    X(FixedJoint2D, get_referenceAngle, GetScalar<&FixedJoint2D::GetReferenceAngle>)                                   \
    X(WheelJoint2D, INTERNAL_get_suspension, GetByAddress<&WheelJoint2D::GetSuspension>)                               \
    X(WheelJoint2D, INTERNAL_set_suspension, SetByAddress<&WheelJoint2D::SetSuspension>)                               \
    X(WheelJoint2D, get_useMotor, GetScalar<&WheelJoint2D::GetUseMotor>)                                               \
    X(WheelJoint2D, set_useMotor, SetScalar<&WheelJoint2D::SetUseMotor>)                                               \
    X(WheelJoint2D, INTERNAL_get_motor, GetByAddress<&WheelJoint2D::GetMotor>)                                         \
    X(WheelJoint2D, INTERNAL_set_motor, SetByAddress<&WheelJoint2D::SetMotor>)                                         \
    X(WheelJoint2D, get_jointTranslation, GetScalar<&WheelJoint2D::GetJointTranslation>)                               \
    X(WheelJoint2D, get_jointSpeed, GetScalar<&WheelJoint2D::GetJointSpeed>)                                           \
    X(WheelJoint2D, INTERNAL_CALL_GetMotorTorque, CallScalar<&WheelJoint2D::GetMotorTorque>)                           \
    X(ConstantForce2D, INTERNAL_get_force, GetByAddress<&ConstantForce2D::GetForce>)                                   \
    X(ConstantForce2D, INTERNAL_set_force, SetByAddress<&ConstantForce2D::SetForce>)                                   \
    X(ConstantForce2D, INTERNAL_get_relativeForce, GetByAddress<&ConstantForce2D::GetRelativeForce>)                   \
    X(ConstantForce2D, INTERNAL_set_relativeForce, SetByAddress<&ConstantForce2D::SetRelativeForce>)                   \
    X(ConstantForce2D, get_torque, GetScalar<&ConstantForce2D::GetTorque>)                                             \
    X(ConstantForce2D, set_torque, SetScalar<&ConstantForce2D::SetTorque>)                                             \
    X(Effector2D, get_useColliderMask, GetScalar<&Effector2D::GetUseColliderMask>)                                     \
    X(Effector2D, set_useColliderMask, SetScalar<&Effector2D::SetUseColliderMask>)                                     \
    X(Effector2D, get_colliderMask, GetScalar<&Effector2D::GetColliderMask>)                                           \
    X(Effector2D, set_colliderMask, SetScalar<&Effector2D::SetColliderMask>)                                           \
    X(Effector2D, get_requiresCollider, GetScalar<&Effector2D::GetRequiresCollider>)                                   \
    X(Effector2D, get_designedForTrigger, GetScalar<&Effector2D::GetDesignedForTrigger>)                               \
    X(Effector2D, get_designedForNonTrigger, GetScalar<&Effector2D::GetDesignedForNonTrigger>)                         \
    X(AreaEffector2D, get_forceAngle, GetScalar<&AreaEffector2D::GetForceAngle>)                                       \
    X(AreaEffector2D, set_forceAngle, SetScalar<&AreaEffector2D::SetForceAngle>)                                       \
    X(AreaEffector2D, get_useGlobalAngle, GetScalar<&AreaEffector2D::GetUseGlobalAngle>)                               \
    X(AreaEffector2D, set_useGlobalAngle, SetScalar<&AreaEffector2D::SetUseGlobalAngle>)                               \
    X(AreaEffector2D, get_forceMagnitude, GetScalar<&AreaEffector2D::GetForceMagnitude>)                               \
    X(AreaEffector2D, set_forceMagnitude, SetScalar<&AreaEffector2D::SetForceMagnitude>)                               \
    X(AreaEffector2D, get_forceVariation, GetScalar<&AreaEffector2D::GetForceVariation>)                               \
    X(AreaEffector2D, set_forceVariation, SetScalar<&AreaEffector2D::SetForceVariation>)                               \
    X(AreaEffector2D, get_drag, GetScalar<&AreaEffector2D::GetDrag>)                                                   \
    X(AreaEffector2D, set_drag, SetScalar<&AreaEffector2D::SetDrag>)                                                   \
    X(AreaEffector2D, get_angularDrag, GetScalar<&AreaEffector2D::GetAngularDrag>)                                     \
    X(AreaEffector2D, set_angularDrag, SetScalar<&AreaEffector2D::SetAngularDrag>)                                     \
    X(AreaEffector2D, get_forceTarget, GetScalar<&AreaEffector2D::GetForceTarget>)                                     \
    X(AreaEffector2D, set_forceTarget, SetScalar<&AreaEffector2D::SetForceTarget>)                                     \
    X(BuoyancyEffector2D, get_surfaceLevel, GetScalar<&BuoyancyEffector2D::GetSurfaceLevel>)                           \
    X(BuoyancyEffector2D, set_surfaceLevel, SetScalar<&BuoyancyEffector2D::SetSurfaceLevel>)                           \
    X(BuoyancyEffector2D, get_density, GetScalar<&BuoyancyEffector2D::GetDensity>)                                     \
    X(BuoyancyEffector2D, set_density, SetScalar<&BuoyancyEffector2D::SetDensity>)                                     \
    X(BuoyancyEffector2D, get_linearDrag, GetScalar<&BuoyancyEffector2D::GetLinearDrag>)                               \
    X(BuoyancyEffector2D, set_linearDrag, SetScalar<&BuoyancyEffector2D::SetLinearDrag>)                               \
    X(BuoyancyEffector2D, get_angularDrag, GetScalar<&BuoyancyEffector2D::GetAngularDrag>)                             \
    X(BuoyancyEffector2D, set_angularDrag, SetScalar<&BuoyancyEffector2D::SetAngularDrag>)                             \
    X(BuoyancyEffector2D, get_flowAngle, GetScalar<&BuoyancyEffector2D::GetFlowAngle>)                                 \
    X(BuoyancyEffector2D, set_flowAngle, SetScalar<&BuoyancyEffector2D::SetFlowAngle>)                                 \
    X(BuoyancyEffector2D, get_flowMagnitude, GetScalar<&BuoyancyEffector2D::GetFlowMagnitude>)                         \
    X(BuoyancyEffector2D, set_flowMagnitude, SetScalar<&BuoyancyEffector2D::SetFlowMagnitude>)                         \
    X(BuoyancyEffector2D, get_flowVariation, GetScalar<&BuoyancyEffector2D::GetFlowVariation>)                         \
    X(BuoyancyEffector2D, set_flowVariation, SetScalar<&BuoyancyEffector2D::SetFlowVariation>)                         \
    X(PointEffector2D, get_forceMagnitude, GetScalar<&PointEffector2D::GetForceMagnitude>)                             \
    X(PointEffector2D, set_forceMagnitude, SetScalar<&PointEffector2D::SetForceMagnitude>)                             \
    X(PointEffector2D, get_forceVariation, GetScalar<&PointEffector2D::GetForceVariation>)                             \
    X(PointEffector2D, set_forceVariation, SetScalar<&PointEffector2D::SetForceVariation>)                             \
    X(PointEffector2D, get_distanceScale, GetScalar<&PointEffector2D::GetDistanceScale>)                               \
    X(PointEffector2D, set_distanceScale, SetScalar<&PointEffector2D::SetDistanceScale>)                               \
    X(PointEffector2D, get_drag, GetScalar<&PointEffector2D::GetDrag>)                                                 \
    X(PointEffector2D, set_drag, SetScalar<&PointEffector2D::SetDrag>)                                                 \
    X(PointEffector2D, get_angularDrag, GetScalar<&PointEffector2D::GetAngularDrag>)                                   \
    X(PointEffector2D, set_angularDrag, SetScalar<&PointEffector2D::SetAngularDrag>)                                   \
    X(PointEffector2D, get_forceSource, GetScalar<&PointEffector2D::GetForceSource>)                                   \
    X(PointEffector2D, set_forceSource, SetScalar<&PointEffector2D::SetForceSource>)                                   \
    X(PointEffector2D, get_forceTarget, GetScalar<&PointEffector2D::GetForceTarget>)                                   \
    X(PointEffector2D, set_forceTarget, SetScalar<&PointEffector2D::SetForceTarget>)                                   \
    X(PointEffector2D, get_forceMode, GetScalar<&PointEffector2D::GetForceMode>)                                       \
    X(PointEffector2D, set_forceMode, SetScalar<&PointEffector2D::SetForceMode>)                                       \
    X(PlatformEffector2D, get_useOneWay, GetScalar<&PlatformEffector2D::GetUseOneWay>)                                 \
    X(PlatformEffector2D, set_useOneWay, SetScalar<&PlatformEffector2D::SetUseOneWay>)                                 \
    X(PlatformEffector2D, get_useOneWayGrouping, GetScalar<&PlatformEffector2D::GetUseOneWayGrouping>)                 \
    X(PlatformEffector2D, set_useOneWayGrouping, SetScalar<&PlatformEffector2D::SetUseOneWayGrouping>)                 \
    X(PlatformEffector2D, get_useSideFriction, GetScalar<&PlatformEffector2D::GetUseSideFriction>)                     \
    X(PlatformEffector2D, set_useSideFriction, SetScalar<&PlatformEffector2D::SetUseSideFriction>)                     \
    X(PlatformEffector2D, get_useSideBounce, GetScalar<&PlatformEffector2D::GetUseSideBounce>)                         \
    X(PlatformEffector2D, set_useSideBounce, SetScalar<&PlatformEffector2D::SetUseSideBounce>)                         \
    X(PlatformEffector2D, get_surfaceArc, GetScalar<&PlatformEffector2D::GetSurfaceArc>)                               \
    X(PlatformEffector2D, set_surfaceArc, SetScalar<&PlatformEffector2D::SetSurfaceArc>)                               \
    X(PlatformEffector2D, get_sideArc, GetScalar<&PlatformEffector2D::GetSideArc>)                                     \
    X(PlatformEffector2D, set_sideArc, SetScalar<&PlatformEffector2D::SetSideArc>)                                     \
    X(SurfaceEffector2D, get_speed, GetScalar<&SurfaceEffector2D::GetSpeed>)                                           \
    X(SurfaceEffector2D, set_speed, SetScalar<&SurfaceEffector2D::SetSpeed>)                                           \
    X(SurfaceEffector2D, get_speedVariation, GetScalar<&SurfaceEffector2D::GetSpeedVariation>)                         \
    X(SurfaceEffector2D, set_speedVariation, SetScalar<&SurfaceEffector2D::SetSpeedVariation>)                         \
    X(SurfaceEffector2D, get_forceScale, GetScalar<&SurfaceEffector2D::GetForceScale>)                                 \
    X(SurfaceEffector2D, set_forceScale, SetScalar<&SurfaceEffector2D::SetForceScale>)                                 \
    X(SurfaceEffector2D, get_useContactForce, GetScalar<&SurfaceEffector2D::GetUseContactForce>)                       \
    X(SurfaceEffector2D, set_useContactForce, SetScalar<&SurfaceEffector2D::SetUseContactForce>)                       \
    X(SurfaceEffector2D, get_useFriction, GetScalar<&SurfaceEffector2D::GetUseFriction>)                               \
    X(SurfaceEffector2D, set_useFriction, SetScalar<&SurfaceEffector2D::SetUseFriction>)                               \
    X(SurfaceEffector2D, get_useBounce, GetScalar<&SurfaceEffector2D::GetUseBounce>)                                   \
    X(SurfaceEffector2D, set_useBounce, SetScalar<&SurfaceEffector2D::SetUseBounce>)

#define ORBEL_PHYSICS2D_CALL_NAME(Class, Member, Function) "OrbelEngine." #Class "::" #Member,
#define ORBEL_PHYSICS2D_CALL_FUNCTION(Class, Member, Function) InternalCallEntry(&Function),

namespace {
const char* const kPhysics2DScriptNames[] = {ORBEL_PHYSICS2D_SCRIPT_CALLS(ORBEL_PHYSICS2D_CALL_NAME) nullptr};
const void* const kPhysics2DScriptFunctions[] = {ORBEL_PHYSICS2D_SCRIPT_CALLS(ORBEL_PHYSICS2D_CALL_FUNCTION)};
static_assert(sizeof(kPhysics2DScriptNames) / sizeof(kPhysics2DScriptNames[0]) ==
                  sizeof(kPhysics2DScriptFunctions) / sizeof(kPhysics2DScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

#undef ORBEL_PHYSICS2D_CALL_NAME
#undef ORBEL_PHYSICS2D_CALL_FUNCTION
#undef ORBEL_PHYSICS2D_SCRIPT_CALLS

void RegisterPhysics2DScriptBindings()
{
    RegisterInternalCallFamily(kPhysics2DScriptNames, kPhysics2DScriptFunctions);
}
