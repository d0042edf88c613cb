#pragma once

#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// The static Physics2D internal calls written out by hand (queries, filters, contact tests); the registration
// table names them. Records and arrays are the managed caller's, value types come by address.
void Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                               float minDepth, float maxDepth, void* record);
int32_t Physics2D_INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results,
                                                 int32_t layerMask, float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_LinecastAll(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                               float minDepth, float maxDepth);
void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth, void* record);
int32_t Physics2D_INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results,
                                                float distance, int32_t layerMask, float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance,
                                              int32_t layerMask, float minDepth, float maxDepth);
void Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction,
                                                 float distance, int32_t layerMask, float minDepth, float maxDepth,
                                                 void* record);
int32_t Physics2D_INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction,
                                                   MonoArray* results, float distance, int32_t layerMask,
                                                   float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction,
                                                 float distance, int32_t layerMask, float minDepth, float maxDepth);
void Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle,
                                              const Vector2f* direction, float distance, int32_t layerMask,
                                              float minDepth, float maxDepth, void* record);
int32_t Physics2D_INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle,
                                                const Vector2f* direction, MonoArray* results, float distance,
                                                int32_t layerMask, float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle,
                                              const Vector2f* direction, float distance, int32_t layerMask,
                                              float minDepth, float maxDepth);
void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, float distance, int32_t layerMask,
                                                         void* record);
int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance,
                                                           int32_t layerMask);
MonoArray* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask);
MonoObject* Physics2D_INTERNAL_CALL_OverlapPoint(const Vector2f* point, int32_t layerMask, float minDepth,
                                                 float maxDepth);
int32_t Physics2D_INTERNAL_CALL_OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int32_t layerMask,
                                                     float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_OverlapPointAll(const Vector2f* point, int32_t layerMask, float minDepth,
                                                   float maxDepth);
MonoObject* Physics2D_INTERNAL_CALL_OverlapCircle(const Vector2f* point, float radius, int32_t layerMask,
                                                  float minDepth, float maxDepth);
int32_t Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc(const Vector2f* point, float radius, MonoArray* results,
                                                      int32_t layerMask, float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_OverlapCircleAll(const Vector2f* point, float radius, int32_t layerMask,
                                                    float minDepth, float maxDepth);
MonoObject* Physics2D_INTERNAL_CALL_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, int32_t layerMask,
                                                float minDepth, float maxDepth);
int32_t Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, MonoArray* results,
                                                    int32_t layerMask, float minDepth, float maxDepth);
MonoArray* Physics2D_INTERNAL_CALL_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, int32_t layerMask,
                                                  float minDepth, float maxDepth);
void Physics2D_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, int32_t ignore);
int32_t Physics2D_GetIgnoreCollision(MonoObject* collider1, MonoObject* collider2);
int32_t Physics2D_IsTouching(MonoObject* collider1, MonoObject* collider2);
int32_t Physics2D_IsTouchingLayers(MonoObject* collider, int32_t layerMask);
