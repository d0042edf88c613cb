#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"

#include <cstdint>
#include <cstring>

namespace {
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

float PhysicsMaterial2D_get_friction(MonoObject* self)
{
    return ScriptingThis<PhysicsMaterial2D>(self).GetFriction();
}

void PhysicsMaterial2D_set_friction(MonoObject* self, float value)
{
    ScriptingThis<PhysicsMaterial2D>(self).SetFriction(value);
}

float PhysicsMaterial2D_get_bounciness(MonoObject* self)
{
    return ScriptingThis<PhysicsMaterial2D>(self).GetBounciness();
}

void PhysicsMaterial2D_set_bounciness(MonoObject* self, float value)
{
    ScriptingThis<PhysicsMaterial2D>(self).SetBounciness(value);
}

float Joint2D_get_breakForce(MonoObject* self)
{
    return ScriptingThis<Joint2D>(self).GetBreakForce();
}

void Joint2D_set_breakForce(MonoObject* self, float value)
{
    ScriptingThis<Joint2D>(self).SetBreakForce(value);
}

void Joint2D_CUSTOM_INTERNAL_GetReactionForce(MonoObject* self, float timeStep, Vector2f* force)
{
    *force = ScriptingThis<Joint2D>(self).GetReactionForce(timeStep);
}

int32_t HingeJoint2D_get_limitState(MonoObject* self)
{
    return ScriptingThis<HingeJoint2D>(self).GetLimitState();
}

void Rigidbody2D_INTERNAL_get_velocity(MonoObject* self, Vector2f* velocity)
{
    *velocity = ScriptingThis<Rigidbody2D>(self).GetVelocity();
}

void Rigidbody2D_INTERNAL_set_velocity(MonoObject* self, const Vector2f* velocity)
{
    ScriptingThis<Rigidbody2D>(self).SetVelocity(*velocity);
}

float Rigidbody2D_get_mass(MonoObject* self)
{
    return ScriptingThis<Rigidbody2D>(self).GetMass();
}

void Rigidbody2D_set_mass(MonoObject* self, float mass)
{
    ScriptingThis<Rigidbody2D>(self).SetMass(mass);
}

int32_t Rigidbody2D_get_isKinematic(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).GetIsKinematic());
}

void Rigidbody2D_set_isKinematic(MonoObject* self, int32_t kinematic)
{
    ScriptingThis<Rigidbody2D>(self).SetIsKinematic(ScriptingBoolArg(kinematic));
}

void Rigidbody2D_INTERNAL_CALL_AddForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddForce(*force, mode);
}

void Rigidbody2D_INTERNAL_get_position(MonoObject* self, Vector2f* position)
{
    *position = ScriptingThis<Rigidbody2D>(self).GetPosition();
}

void Rigidbody2D_INTERNAL_set_position(MonoObject* self, const Vector2f* position)
{
    ScriptingThis<Rigidbody2D>(self).SetPosition(*position);
}

void Rigidbody2D_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector2f* position)
{
    ScriptingThis<Rigidbody2D>(self).MovePosition(*position);
}

float Rigidbody2D_get_angularVelocity(MonoObject* self)
{
    return ScriptingThis<Rigidbody2D>(self).GetAngularVelocity();
}

void Rigidbody2D_AddTorque(MonoObject* self, float torque, int32_t mode)
{
    ScriptingThis<Rigidbody2D>(self).AddTorque(torque, mode);
}

int32_t Rigidbody2D_IsSleeping(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).IsSleeping());
}

int32_t Rigidbody2D_IsAwake(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Rigidbody2D>(self).IsAwake());
}

int32_t Collider2D_get_isTrigger(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Collider2D>(self).GetIsTrigger());
}

void Collider2D_set_isTrigger(MonoObject* self, int32_t trigger)
{
    ScriptingThis<Collider2D>(self).SetIsTrigger(ScriptingBoolArg(trigger));
}

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Collider2D>(self).GetAttachedRigidbody(true));
}

int32_t Collider2D_get_shapeCount(MonoObject* self)
{
    return ScriptingThis<Collider2D>(self).GetShapeCount();
}

int32_t Collider2D_get_errorState(MonoObject* self)
{
    return ScriptingThis<Collider2D>(self).GetErrorState();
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

// The caller clears the record; without a hit it stays as it was.
void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth, void* record)
{
    Physics2DManager* manager = GetPhysics2DManager();
    RaycastHit2D hit;
    if (manager && manager->Raycast(*origin, *direction, distance, static_cast<uint32_t>(layerMask), minDepth, maxDepth,
                                    &hit, 1) == 1)
        WriteRaycastHit2D(record, hit);
}

const char* const kPhysics2DScriptNames[] = {
    "OrbelEngine.Physics2D::INTERNAL_get_gravity",
    "OrbelEngine.Physics2D::INTERNAL_set_gravity",
    "OrbelEngine.Physics2D::IgnoreLayerCollision",
    "OrbelEngine.Physics2D::GetIgnoreLayerCollision",
    "OrbelEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
    "OrbelEngine.PhysicsMaterial2D::Internal_Create",
    "OrbelEngine.PhysicsMaterial2D::get_friction",
    "OrbelEngine.PhysicsMaterial2D::set_friction",
    "OrbelEngine.PhysicsMaterial2D::get_bounciness",
    "OrbelEngine.PhysicsMaterial2D::set_bounciness",
    "OrbelEngine.Rigidbody2D::INTERNAL_get_velocity",
    "OrbelEngine.Rigidbody2D::INTERNAL_set_velocity",
    "OrbelEngine.Rigidbody2D::get_mass",
    "OrbelEngine.Rigidbody2D::set_mass",
    "OrbelEngine.Rigidbody2D::get_isKinematic",
    "OrbelEngine.Rigidbody2D::set_isKinematic",
    "OrbelEngine.Rigidbody2D::INTERNAL_CALL_AddForce",
    "OrbelEngine.Rigidbody2D::IsSleeping",
    "OrbelEngine.Rigidbody2D::IsAwake",
    "OrbelEngine.Rigidbody2D::INTERNAL_get_position",
    "OrbelEngine.Rigidbody2D::INTERNAL_set_position",
    "OrbelEngine.Rigidbody2D::INTERNAL_CALL_MovePosition",
    "OrbelEngine.Rigidbody2D::get_angularVelocity",
    "OrbelEngine.Rigidbody2D::AddTorque",
    "OrbelEngine.Collider2D::get_isTrigger",
    "OrbelEngine.Collider2D::set_isTrigger",
    "OrbelEngine.Collider2D::get_attachedRigidbody",
    "OrbelEngine.Collider2D::get_shapeCount",
    "OrbelEngine.Collider2D::get_errorState",
    "OrbelEngine.EdgeCollider2D::Reset",
    "OrbelEngine.EdgeCollider2D::get_pointCount",
    "OrbelEngine.EdgeCollider2D::get_edgeCount",
    "OrbelEngine.EdgeCollider2D::get_points",
    "OrbelEngine.EdgeCollider2D::set_points",
    "OrbelEngine.PolygonCollider2D::get_points",
    "OrbelEngine.PolygonCollider2D::set_points",
    "OrbelEngine.PolygonCollider2D::GetPath",
    "OrbelEngine.PolygonCollider2D::SetPath",
    "OrbelEngine.PolygonCollider2D::get_pathCount",
    "OrbelEngine.PolygonCollider2D::set_pathCount",
    "OrbelEngine.PolygonCollider2D::GetTotalPointCount",
    "OrbelEngine.PolygonCollider2D::INTERNAL_CALL_CreatePrimitive",
    "OrbelEngine.Joint2D::get_breakForce",
    "OrbelEngine.Joint2D::set_breakForce",
    "OrbelEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce",
    "OrbelEngine.HingeJoint2D::get_limitState",
    nullptr,
};

const void* const kPhysics2DScriptFunctions[] = {
    InternalCallEntry(&Physics2D_INTERNAL_get_gravity),
    InternalCallEntry(&Physics2D_INTERNAL_set_gravity),
    InternalCallEntry(&Physics2D_IgnoreLayerCollision),
    InternalCallEntry(&Physics2D_GetIgnoreLayerCollision),
    InternalCallEntry(&Physics2D_INTERNAL_CALL_Internal_Raycast),
    InternalCallEntry(&PhysicsMaterial2D_Internal_Create),
    InternalCallEntry(&PhysicsMaterial2D_get_friction),
    InternalCallEntry(&PhysicsMaterial2D_set_friction),
    InternalCallEntry(&PhysicsMaterial2D_get_bounciness),
    InternalCallEntry(&PhysicsMaterial2D_set_bounciness),
    InternalCallEntry(&Rigidbody2D_INTERNAL_get_velocity),
    InternalCallEntry(&Rigidbody2D_INTERNAL_set_velocity),
    InternalCallEntry(&Rigidbody2D_get_mass),
    InternalCallEntry(&Rigidbody2D_set_mass),
    InternalCallEntry(&Rigidbody2D_get_isKinematic),
    InternalCallEntry(&Rigidbody2D_set_isKinematic),
    InternalCallEntry(&Rigidbody2D_INTERNAL_CALL_AddForce),
    InternalCallEntry(&Rigidbody2D_IsSleeping),
    InternalCallEntry(&Rigidbody2D_IsAwake),
    InternalCallEntry(&Rigidbody2D_INTERNAL_get_position),
    InternalCallEntry(&Rigidbody2D_INTERNAL_set_position),
    InternalCallEntry(&Rigidbody2D_INTERNAL_CALL_MovePosition),
    InternalCallEntry(&Rigidbody2D_get_angularVelocity),
    InternalCallEntry(&Rigidbody2D_AddTorque),
    InternalCallEntry(&Collider2D_get_isTrigger),
    InternalCallEntry(&Collider2D_set_isTrigger),
    InternalCallEntry(&Collider2D_get_attachedRigidbody),
    InternalCallEntry(&Collider2D_get_shapeCount),
    InternalCallEntry(&Collider2D_get_errorState),
    InternalCallEntry(&EdgeCollider2D_Reset),
    InternalCallEntry(&EdgeCollider2D_get_pointCount),
    InternalCallEntry(&EdgeCollider2D_get_edgeCount),
    InternalCallEntry(&EdgeCollider2D_get_points),
    InternalCallEntry(&EdgeCollider2D_set_points),
    InternalCallEntry(&PolygonCollider2D_get_points),
    InternalCallEntry(&PolygonCollider2D_set_points),
    InternalCallEntry(&PolygonCollider2D_GetPath),
    InternalCallEntry(&PolygonCollider2D_SetPath),
    InternalCallEntry(&PolygonCollider2D_get_pathCount),
    InternalCallEntry(&PolygonCollider2D_set_pathCount),
    InternalCallEntry(&PolygonCollider2D_GetTotalPointCount),
    InternalCallEntry(&PolygonCollider2D_INTERNAL_CALL_CreatePrimitive),
    InternalCallEntry(&Joint2D_get_breakForce),
    InternalCallEntry(&Joint2D_set_breakForce),
    InternalCallEntry(&Joint2D_CUSTOM_INTERNAL_GetReactionForce),
    InternalCallEntry(&HingeJoint2D_get_limitState),
};
static_assert(sizeof(kPhysics2DScriptNames) / sizeof(kPhysics2DScriptNames[0]) ==
                  sizeof(kPhysics2DScriptFunctions) / sizeof(kPhysics2DScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPhysics2DScriptBindings()
{
    RegisterInternalCallFamily(kPhysics2DScriptNames, kPhysics2DScriptFunctions);
}
