#include "Runtime/Navigation/NavMeshScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ModuleScriptingCache.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cstdint>
#include <cstring>

void NavigationScriptingClasses::FillEntries(NavigationScriptingClasses& classes)
{
    classes.navMeshTriangulation = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "NavMeshTriangulation");
}

const NavigationScriptingClasses& GetNavigationScriptingClasses()
{
    return ModuleScriptingCache<NavigationScriptingClasses>::Get();
}

void ClearNavigationScriptingClasses()
{
    ModuleScriptingCache<NavigationScriptingClasses>::Clear();
}

namespace {
// Without the areas manager, names find nothing and costs read 0.
int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    const NavMeshAreas* areas = GetNavMeshAreas();
    return areas ? areas->GetAreaFromName(ScriptingStringArg(name).ToUTF8()) : -1;
}

float NavMesh_GetAreaCost(int32_t area)
{
    const NavMeshAreas* areas = GetNavMeshAreas();
    return areas ? areas->GetAreaCost(area) : 0.0f;
}

void NavMesh_SetAreaCost(int32_t area, float cost)
{
    if (NavMeshAreas* areas = GetNavMeshAreas())
        areas->SetAreaCost(area, cost);
}

QueryFilter ScriptFilter(int32_t areaMask)
{
    QueryFilter filter;
    filter.includeFlags = uint32_t(areaMask);
    return filter;
}

int32_t NavMesh_INTERNAL_CALL_SamplePosition(const Vector3f* position, NavSurfaceHit* hit, float maxDistance,
                                             int32_t areaMask)
{
    NavSurfaceHit result = NavSurfaceHit::Empty();
    bool found = false;
    if (const NavMeshManager* manager = GetNavMeshManager(); manager && position)
        found = manager->SamplePosition(result, *position, ScriptFilter(areaMask), maxDistance);
    if (hit)
        *hit = result;
    return ScriptingBool(found);
}

int32_t NavMesh_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, NavSurfaceHit* hit,
                                      int32_t areaMask)
{
    NavSurfaceHit result = NavSurfaceHit::Empty();
    bool blocked = false;
    if (const NavMeshManager* manager = GetNavMeshManager(); manager && source && target)
        blocked = manager->Raycast(result, *source, *target, ScriptFilter(areaMask));
    if (hit)
        *hit = result;
    return ScriptingBool(blocked);
}

int32_t NavMesh_INTERNAL_CALL_FindClosestEdge(const Vector3f* position, NavSurfaceHit* hit, int32_t areaMask)
{
    NavSurfaceHit result = NavSurfaceHit::Empty();
    bool found = false;
    if (const NavMeshManager* manager = GetNavMeshManager(); manager && position)
        found = manager->FindClosestEdge(result, *position, ScriptFilter(areaMask));
    if (hit)
        *hit = result;
    return ScriptingBool(found);
}

NavMeshTriangulation TriangulateLoadedMesh()
{
    NavMeshTriangulation triangulation;
    if (const NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(triangulation);
    return triangulation;
}

MonoClass* Int32Class()
{
    ScriptingManager* scripting = GetScriptingManager();
    return scripting ? scripting->GetCorlibClassCache().int32 : nullptr;
}

template <typename T> MonoArray* CopyToScriptingArray(const dynamic_array<T>& values, MonoClass* elementClass)
{
    MonoArray* array = NewScriptingArray(elementClass, values.size());
    if (array && !values.empty())
        std::memcpy(ScriptingArrayElements(array), values.data(), values.size() * sizeof(T));
    return array;
}

void SetReferenceField(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    // A reference field takes the object itself, not its address.
    if (MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name))
        Mono().mono_field_set_value(object, field, value);
}

// A new triangulation object, made without running a constructor.
MonoObject* NavMesh_TriangulateInternal()
{
    MonoClass* klass = GetNavigationScriptingClasses().navMeshTriangulation;
    MonoObject* object = klass ? Mono().mono_object_new(Mono().mono_domain_get(), klass) : nullptr;
    if (!object)
        return nullptr;
    const NavMeshTriangulation triangulation = TriangulateLoadedMesh();
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    SetReferenceField(object, klass, "vertices",
                      reinterpret_cast<MonoObject*>(CopyToScriptingArray(triangulation.vertices, classes.vector3)));
    SetReferenceField(object, klass, "indices",
                      reinterpret_cast<MonoObject*>(CopyToScriptingArray(triangulation.indices, Int32Class())));
    SetReferenceField(object, klass, "areas",
                      reinterpret_cast<MonoObject*>(CopyToScriptingArray(triangulation.areas, Int32Class())));
    return object;
}

// Each array is written only when its out argument is given; the areas are dropped.
void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    const NavMeshTriangulation triangulation = TriangulateLoadedMesh();
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    if (vertices)
        *vertices = CopyToScriptingArray(triangulation.vertices, classes.vector3);
    if (indices)
        *indices = CopyToScriptingArray(triangulation.indices, Int32Class());
}

// The record lives in the path object's pointer field, found from the object itself.
MonoClassField* PathPointerField(MonoObject* path)
{
    MonoClass* klass = path ? Mono().mono_object_get_class(path) : nullptr;
    return klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

NavMeshPathRecord* PeekPathRecord(MonoObject* path)
{
    NavMeshPathRecord* record = nullptr;
    if (MonoClassField* field = PathPointerField(path))
        Mono().mono_field_get_value(path, field, &record);
    return record;
}

void StorePathRecord(MonoObject* path, NavMeshPathRecord* record)
{
    if (MonoClassField* field = PathPointerField(path))
        Mono().mono_field_set_value(path, field, &record);
}

void ClearCachedCorners(MonoObject* path)
{
    MonoClass* klass = Mono().mono_object_get_class(path);
    // A reference field takes the object itself, not its address.
    if (MonoClassField* corners = Mono().mono_class_get_field_from_name(klass, "m_corners"))
        Mono().mono_field_set_value(path, corners, nullptr);
}

// A null path, or one whose record is gone, raises NullReferenceException "(null)".
NavMeshPathRecord& PathRecordOf(MonoObject* path)
{
    RaiseNullExceptionIfNull(path);
    NavMeshPathRecord* record = PeekPathRecord(path);
    RaiseNullExceptionIfNull(record);
    return *record;
}

int32_t NavMesh_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask,
                                                    MonoObject* path)
{
    NavMeshPathRecord& record = PathRecordOf(path);
    const NavMeshManager* manager = GetNavMeshManager();
    if (!manager || !source || !target)
        return ScriptingBool(false);
    QueryFilter filter = ScriptFilter(areaMask);
    if (const NavMeshAreas* areas = GetNavMeshAreas())
        for (int area = 0; area < 32; ++area)
            filter.areaCost[area] = areas->GetAreaCost(area);
    return ScriptingBool(manager->CalculatePolygonPath(record, *source, *target, filter) > 0);
}

void NavMeshPath_ctor(MonoObject* self)
{
    RaiseNullExceptionIfNull(self);
    StorePathRecord(self, NavMeshPathRecord::Create());
    ClearCachedCorners(self);
}

// Also the finalizer's call.
void NavMeshPath_DestroyNavMeshPath(MonoObject* self)
{
    NavMeshPathRecord* record = PeekPathRecord(self);
    if (!record)
        return;
    StorePathRecord(self, nullptr);
    NavMeshPathRecord::Destroy(record);
}

int32_t NavMeshPath_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    const NavMeshPathRecord& record = PathRecordOf(self);
    const NavMeshManager* manager = GetNavMeshManager();
    const size_t length = results ? ScriptingArrayLength(results) : 0;
    if (!manager || length == 0)
        return 0;
    const int capacity = length > size_t(INT32_MAX) ? INT32_MAX : int(length);
    auto* corners = reinterpret_cast<Vector3f*>(ScriptingArrayElements(results));
    return manager->CalculatePathCorners(corners, capacity, record);
}

MonoArray* NavMeshPath_CalculateCornersInternal(MonoObject* self)
{
    const NavMeshPathRecord& record = PathRecordOf(self);
    const NavMeshManager* manager = GetNavMeshManager();
    const int capacity = int(record.polygons.size()) + 2;
    dynamic_array<Vector3f> corners(kMemTempAlloc);
    corners.resize_uninitialized(size_t(capacity));
    const int count = manager ? manager->CalculatePathCorners(corners.data(), capacity, record) : 0;
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().vector3, size_t(count));
    if (array && count > 0)
        std::memcpy(ScriptingArrayElements(array), corners.data(), size_t(count) * sizeof(Vector3f));
    return array;
}

void NavMeshPath_ClearCornersInternal(MonoObject* self)
{
    PathRecordOf(self).Clear();
}

int32_t NavMeshPath_get_status(MonoObject* self)
{
    return PathRecordOf(self).status;
}

// The old and the new name of each call share one function.
const char* const kNavMeshScriptNames[] = {
    "OrbelEngine.NavMesh::SetLayerCost",
    "OrbelEngine.NavMesh::SetAreaCost",
    "OrbelEngine.NavMesh::GetLayerCost",
    "OrbelEngine.NavMesh::GetAreaCost",
    "OrbelEngine.NavMesh::GetNavMeshLayerFromName",
    "OrbelEngine.NavMesh::GetAreaFromName",
    "OrbelEngine.NavMesh::INTERNAL_CALL_SamplePosition",
    "OrbelEngine.NavMesh::INTERNAL_CALL_CalculatePathInternal",
    "OrbelEngine.NavMesh::INTERNAL_CALL_Raycast",
    "OrbelEngine.NavMesh::INTERNAL_CALL_FindClosestEdge",
    "OrbelEngine.NavMesh::TriangulateInternal",
    "OrbelEngine.NavMesh::Triangulate",
    nullptr,
};

const void* const kNavMeshScriptFunctions[] = {
    InternalCallEntry(&NavMesh_SetAreaCost),
    InternalCallEntry(&NavMesh_SetAreaCost),
    InternalCallEntry(&NavMesh_GetAreaCost),
    InternalCallEntry(&NavMesh_GetAreaCost),
    InternalCallEntry(&NavMesh_GetAreaFromName),
    InternalCallEntry(&NavMesh_GetAreaFromName),
    InternalCallEntry(&NavMesh_INTERNAL_CALL_SamplePosition),
    InternalCallEntry(&NavMesh_INTERNAL_CALL_CalculatePathInternal),
    InternalCallEntry(&NavMesh_INTERNAL_CALL_Raycast),
    InternalCallEntry(&NavMesh_INTERNAL_CALL_FindClosestEdge),
    InternalCallEntry(&NavMesh_TriangulateInternal),
    InternalCallEntry(&NavMesh_Triangulate),
};
static_assert(sizeof(kNavMeshScriptNames) / sizeof(kNavMeshScriptNames[0]) ==
                  sizeof(kNavMeshScriptFunctions) / sizeof(kNavMeshScriptFunctions[0]) + 1,
              "one function per name");

const char* const kNavMeshPathScriptNames[] = {
    "OrbelEngine.NavMeshPath::.ctor",
    "OrbelEngine.NavMeshPath::DestroyNavMeshPath",
    "OrbelEngine.NavMeshPath::GetCornersNonAlloc",
    "OrbelEngine.NavMeshPath::CalculateCornersInternal",
    "OrbelEngine.NavMeshPath::ClearCornersInternal",
    "OrbelEngine.NavMeshPath::get_status",
    nullptr,
};

const void* const kNavMeshPathScriptFunctions[] = {
    InternalCallEntry(&NavMeshPath_ctor),
    InternalCallEntry(&NavMeshPath_DestroyNavMeshPath),
    InternalCallEntry(&NavMeshPath_GetCornersNonAlloc),
    InternalCallEntry(&NavMeshPath_CalculateCornersInternal),
    InternalCallEntry(&NavMeshPath_ClearCornersInternal),
    InternalCallEntry(&NavMeshPath_get_status),
};
static_assert(sizeof(kNavMeshPathScriptNames) / sizeof(kNavMeshPathScriptNames[0]) ==
                  sizeof(kNavMeshPathScriptFunctions) / sizeof(kNavMeshPathScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterNavMeshScriptBindings()
{
    RegisterInternalCallFamily(kNavMeshScriptNames, kNavMeshScriptFunctions);
    RegisterInternalCallFamily(kNavMeshPathScriptNames, kNavMeshPathScriptFunctions);
    RegisterNavMeshAgentScriptBindings();
}
