#pragma once

#include "Runtime/Mono/MonoTypes.h"

class CharacterController;
struct CollisionRecord;
struct ControllerHitRecord;

// The physics module's managed classes of the engine assembly, with the field offsets the native side fills
// (read from the runtime: its references are pointer-sized, so no fixed layout holds). Filled on first use, then
// again after every load of the script domain; cleared before it unloads.
struct PhysicsScriptingClasses
{
    // Element class of the cloth's sphere-collider pairs; null while the assembly lacks it.
    MonoClass* sphereColliderPair = nullptr;
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    // Element classes of the query results.
    MonoClass* raycastHit = nullptr;
    MonoClass* colliderClass = nullptr;
    // Offsets within a Collision object.
    int impulse = -1, relativeVelocity = -1, rigidbody = -1, collider = -1, contacts = -1;
    // Offsets within an unboxed ContactPoint.
    int point = -1, normal = -1, thisCollider = -1, otherCollider = -1;
    // The object of a controller's hit message and its offsets.
    MonoClass* controllerHit = nullptr;
    int hitController = -1, hitCollider = -1, hitPoint = -1, hitNormal = -1, hitMoveDirection = -1, hitMoveLength = -1,
        hitPush = -1;
};
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();

// The managed Collision of a record for the side its side flag names; null without the managed classes.
MonoObject* CreateScriptCollision(const CollisionRecord& record);

// The managed ControllerColliderHit of one touch of the controller's move; null without the managed classes (or
// without a scripting runtime).
MonoObject* CreateScriptControllerHit(const CharacterController& controller, const ControllerHitRecord& hit);

// The class cache's routines and the message dispatch's 3D converter; installed with the module's interface.
void InstallPhysicsScripting();
void RemovePhysicsScripting();
