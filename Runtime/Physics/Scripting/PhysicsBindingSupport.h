#pragma once

// Helpers shared by the physics module's binding families.
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Physics/Scripting/PhysicsBindingTemplates.h"

#include <cstddef>

class PhysicsSceneQueries;

// A direction of length above 0.00001 made unit; false for a shorter one (the query then finds nothing).
bool NormalizeDirection(const Vector3f& direction, Vector3f& unit);
// The main scene's queries; null while no physics manager runs.
PhysicsSceneQueries* SceneQueries();
// The managed hit's collider slot set to null (before a single-hit query).
void ClearManagedHitCollider(RaycastHit* managedHit);
// Writes a hit into managed memory with its collider as the managed object.
void StoreManagedHit(const RaycastHit& hit, uint8_t* destination, bool inHeap);
// A new managed RaycastHit array with the hits; empty when the class is laid out otherwise.
MonoArray* NewManagedHitArray(const RaycastHit* hits, size_t count);

// The families of the table in its order (the walk in PhysicsScriptBindings.cpp).
PhysicsBindingSpan GetPhysicsQueryBindings();
PhysicsBindingSpan GetRigidbodyBindings();
PhysicsBindingSpan GetColliderBindings();
PhysicsBindingSpan GetWheelColliderBindings();
PhysicsBindingSpan GetCharacterControllerBindings();
PhysicsBindingSpan GetJointBindings();
PhysicsBindingSpan GetClothBindings();
PhysicsBindingSpan GetMaterialBindings();

template <size_t N> PhysicsBindingSpan SpanOf(const physics_bindings::PhysicsBinding (&rows)[N])
{
    return {rows, N};
}
