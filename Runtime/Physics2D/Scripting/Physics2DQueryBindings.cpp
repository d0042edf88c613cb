#include "Runtime/Physics2D/Scripting/Physics2DStaticBindings.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"
#include "Runtime/Physics2D/Scripting/Physics2DBindingForms.h"

#include <algorithm>

namespace {
// A caller's array asks for at most this many hits at once: the scratch it sizes stays bounded.
constexpr size_t kMaxHitsPerCall = 65536;
// Hits up to this count need no scratch from the allocator.
constexpr int kStackHits = 16;

uint8_t* HitElement(MonoArray* array, size_t index, size_t size)
{
    return ScriptingArrayElements(array) + index * size;
}

// Single hit: the buffer operation with the caller's record as a buffer of one; no hit leaves it as it was.
template <typename Buffered> void SingleHit(void* record, Buffered run)
{
    RaycastHit2D hit;
    if (record && GetPhysics2DManager() && run(*GetPhysics2DManager(), &hit, 1) == 1)
        WriteRaycastHit2D(record, hit);
}

// Caller array: at most its length hits, each copied field by field; null or another element type answers 0.
template <typename Buffered> int32_t HitsIntoArray(MonoArray* array, Buffered run)
{
    const size_t length = std::min(ScriptingArrayLength(array), kMaxHitsPerCall);
    Physics2DManager* manager = GetPhysics2DManager();
    if (length == 0 || !manager || !IsRaycastHit2DArray(array))
        return 0;
    RaycastHit2D stackHits[kStackHits];
    dynamic_array<RaycastHit2D> heapHits(kMemTempAlloc);
    RaycastHit2D* hits = stackHits;
    if (length > size_t(kStackHits)) {
        heapHits.resize_uninitialized(length);
        hits = heapHits.data();
    }
    const int found = std::max(0, run(*manager, hits, int(length)));
    const size_t size = ScriptingArrayElementSize(array);
    for (int i = 0; i < found; ++i)
        WriteRaycastHit2D(HitElement(array, size_t(i), size), hits[i]);
    return found;
}

// New array: every hit in order; empty (never null) without one.
template <typename All> MonoArray* NewHitArray(All run)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysics2DManager())
        run(*manager, hits);
    MonoClass* klass = GetRaycastHit2DClass();
    MonoArray* array = klass ? NewScriptingArray(klass, hits.size()) : nullptr;
    if (!array)
        return nullptr;
    const size_t size = ScriptingArrayElementSize(array);
    for (size_t i = 0; i < hits.size(); ++i)
        WriteRaycastHit2D(HitElement(array, i, size), hits[i]);
    return array;
}

template <typename All> void CollectColliders(All run, dynamic_array<Collider2D*>& found)
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        run(*manager, found);
}

template <typename All> MonoArray* NewColliderArray(All run)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    CollectColliders(run, found);
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(found.size());
    for (Collider2D* collider : found)
        objects.push_back(collider);
    auto* klass = static_cast<MonoClass*>(GetScriptingClassForClassID(Collider2D::kClassID));
    return klass ? FillScriptingObjectArray(klass, objects.data(), objects.size()) : nullptr;
}

// Caller array of colliders: everything is collected, the first min(found, length) are stored, the rest of the
// array is left as it was. A script may pass an array of a collider kind as Collider2D[] (arrays are covariant):
// only colliders of that kind go into it, as the runtime's own stores would demand.
template <typename All> int32_t CollidersIntoArray(MonoArray* array, All run)
{
    const size_t length = ScriptingArrayLength(array);
    if (length == 0 || ScriptingArrayElementSize(array) != sizeof(MonoObject*))
        return 0;
    MonoEntryPoints& mono = Mono();
    MonoClass* element =
        mono.mono_class_get_element_class(mono.mono_object_get_class(reinterpret_cast<MonoObject*>(array)));
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    CollectColliders(run, found);
    size_t count = 0;
    for (size_t i = 0; i < found.size() && count < length; ++i) {
        MonoObject* wrapper = ScriptingWrapperFor(found[i]);
        if (!wrapper || !mono.mono_object_isinst(wrapper, element))
            continue;
        StoreScriptingReference(HitElement(array, count++, sizeof(MonoObject*)), wrapper);
    }
    return int32_t(count);
}

MonoObject* Wrapped(Collider2D* collider)
{
    return ScriptingWrapperFor(collider);
}

uint32_t QueryMask(int32_t layerMask)
{
    return static_cast<uint32_t>(layerMask);
}
} // namespace

// ---- line casts ----

void Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                               float minDepth, float maxDepth, void* record)
{
    SingleHit(record, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.Linecast(*start, *end, QueryMask(layerMask), minDepth, maxDepth, hits, n);
    });
}

int32_t Physics2D_INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results,
                                                 int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsIntoArray(results, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.Linecast(*start, *end, QueryMask(layerMask), minDepth, maxDepth, hits, n);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_LinecastAll(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                               float minDepth, float maxDepth)
{
    return NewHitArray([&](Physics2DManager& m, dynamic_array<RaycastHit2D>& hits) {
        m.LinecastAll(*start, *end, QueryMask(layerMask), minDepth, maxDepth, hits);
    });
}

// ---- ray casts ----

void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth, void* record)
{
    SingleHit(record, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.Raycast(*origin, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits, n);
    });
}

int32_t Physics2D_INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results,
                                                float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsIntoArray(results, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.Raycast(*origin, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits, n);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth)
{
    return NewHitArray([&](Physics2DManager& m, dynamic_array<RaycastHit2D>& hits) {
        m.RaycastAll(*origin, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits);
    });
}

// ---- circle casts ----

void Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction,
                                                 float distance, int32_t layerMask, float minDepth, float maxDepth,
                                                 void* record)
{
    SingleHit(record, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.CircleCast(*origin, radius, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits, n);
    });
}

int32_t Physics2D_INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction,
                                                   MonoArray* results, float distance, int32_t layerMask,
                                                   float minDepth, float maxDepth)
{
    return HitsIntoArray(results, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.CircleCast(*origin, radius, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits, n);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction,
                                                 float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return NewHitArray([&](Physics2DManager& m, dynamic_array<RaycastHit2D>& hits) {
        m.CircleCastAll(*origin, radius, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits);
    });
}

// ---- box casts ----

void Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle,
                                              const Vector2f* direction, float distance, int32_t layerMask,
                                              float minDepth, float maxDepth, void* record)
{
    SingleHit(record, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.BoxCast(*origin, *size, angle, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits,
                         n);
    });
}

int32_t Physics2D_INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle,
                                                const Vector2f* direction, MonoArray* results, float distance,
                                                int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsIntoArray(results, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.BoxCast(*origin, *size, angle, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits,
                         n);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle,
                                              const Vector2f* direction, float distance, int32_t layerMask,
                                              float minDepth, float maxDepth)
{
    return NewHitArray([&](Physics2DManager& m, dynamic_array<RaycastHit2D>& hits) {
        m.BoxCastAll(*origin, *size, angle, *direction, distance, QueryMask(layerMask), minDepth, maxDepth, hits);
    });
}

// ---- 3D rays against the colliders' planes ----

void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, float distance, int32_t layerMask,
                                                         void* record)
{
    SingleHit(record, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.GetRayIntersectionBuffered(*ray, distance, QueryMask(layerMask), hits, n);
    });
}

int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance,
                                                           int32_t layerMask)
{
    return HitsIntoArray(results, [&](Physics2DManager& m, RaycastHit2D* hits, int n) {
        return m.GetRayIntersectionBuffered(*ray, distance, QueryMask(layerMask), hits, n);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask)
{
    return NewHitArray([&](Physics2DManager& m, dynamic_array<RaycastHit2D>& hits) {
        m.GetRayIntersectionAll(*ray, distance, QueryMask(layerMask), hits);
    });
}

// ---- overlaps ----

MonoObject* Physics2D_INTERNAL_CALL_OverlapPoint(const Vector2f* point, int32_t layerMask, float minDepth,
                                                 float maxDepth)
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager ? Wrapped(manager->OverlapPoint(*point, QueryMask(layerMask), minDepth, maxDepth)) : nullptr;
}

int32_t Physics2D_INTERNAL_CALL_OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int32_t layerMask,
                                                     float minDepth, float maxDepth)
{
    return CollidersIntoArray(results, [&](Physics2DManager& m, dynamic_array<Collider2D*>& found) {
        m.OverlapPointAll(*point, QueryMask(layerMask), minDepth, maxDepth, found);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_OverlapPointAll(const Vector2f* point, int32_t layerMask, float minDepth,
                                                   float maxDepth)
{
    return NewColliderArray([&](Physics2DManager& m, dynamic_array<Collider2D*>& found) {
        m.OverlapPointAll(*point, QueryMask(layerMask), minDepth, maxDepth, found);
    });
}

MonoObject* Physics2D_INTERNAL_CALL_OverlapCircle(const Vector2f* point, float radius, int32_t layerMask,
                                                  float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager ? Wrapped(manager->OverlapCircle(*point, radius, QueryMask(layerMask), minDepth, maxDepth))
                   : nullptr;
}

int32_t Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc(const Vector2f* point, float radius, MonoArray* results,
                                                      int32_t layerMask, float minDepth, float maxDepth)
{
    return CollidersIntoArray(results, [&](Physics2DManager& m, dynamic_array<Collider2D*>& found) {
        m.OverlapCircleAll(*point, radius, QueryMask(layerMask), minDepth, maxDepth, found);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_OverlapCircleAll(const Vector2f* point, float radius, int32_t layerMask,
                                                    float minDepth, float maxDepth)
{
    return NewColliderArray([&](Physics2DManager& m, dynamic_array<Collider2D*>& found) {
        m.OverlapCircleAll(*point, radius, QueryMask(layerMask), minDepth, maxDepth, found);
    });
}

MonoObject* Physics2D_INTERNAL_CALL_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, int32_t layerMask,
                                                float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager ? Wrapped(manager->OverlapArea(*pointA, *pointB, QueryMask(layerMask), minDepth, maxDepth))
                   : nullptr;
}

int32_t Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, MonoArray* results,
                                                    int32_t layerMask, float minDepth, float maxDepth)
{
    return CollidersIntoArray(results, [&](Physics2DManager& m, dynamic_array<Collider2D*>& found) {
        m.OverlapAreaAll(*pointA, *pointB, QueryMask(layerMask), minDepth, maxDepth, found);
    });
}

MonoArray* Physics2D_INTERNAL_CALL_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, int32_t layerMask,
                                                  float minDepth, float maxDepth)
{
    return NewColliderArray([&](Physics2DManager& m, dynamic_array<Collider2D*>& found) {
        m.OverlapAreaAll(*pointA, *pointB, QueryMask(layerMask), minDepth, maxDepth, found);
    });
}

// ---- filters and contact tests: null colliders reach the manager, which answers false or does nothing ----

void Physics2D_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, int32_t ignore)
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->IgnoreCollision(Physics2DBindingForms::ObjectArg<Collider2D>(collider1),
                                 Physics2DBindingForms::ObjectArg<Collider2D>(collider2), ScriptingBoolArg(ignore));
}

int32_t Physics2D_GetIgnoreCollision(MonoObject* collider1, MonoObject* collider2)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return ScriptingBool(manager &&
                         manager->GetIgnoreCollision(Physics2DBindingForms::ObjectArg<Collider2D>(collider1),
                                                     Physics2DBindingForms::ObjectArg<Collider2D>(collider2)));
}

int32_t Physics2D_IsTouching(MonoObject* collider1, MonoObject* collider2)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return ScriptingBool(manager && manager->IsTouching(Physics2DBindingForms::ObjectArg<Collider2D>(collider1),
                                                        Physics2DBindingForms::ObjectArg<Collider2D>(collider2)));
}

int32_t Physics2D_IsTouchingLayers(MonoObject* collider, int32_t layerMask)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return ScriptingBool(manager && manager->IsTouchingLayers(Physics2DBindingForms::ObjectArg<Collider2D>(collider),
                                                              QueryMask(layerMask)));
}
