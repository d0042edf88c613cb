#pragma once

#include "Runtime/Mono/MonoTypes.h"

struct CollisionRecord;

// The physics module's managed classes of the engine assembly, with the field offsets the native side fills
// (read from the runtime: its references are pointer-sized, so no fixed layout holds). Filled on first use, then
// again after every load of the script domain; cleared before it unloads.
struct PhysicsScriptingClasses
{
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    // Element classes of the query results.
    MonoClass* raycastHit = nullptr;
    MonoClass* colliderClass = nullptr;
    // Offsets within a Collision object.
    int impulse = -1, relativeVelocity = -1, rigidbody = -1, collider = -1, contacts = -1;
    // Offsets within an unboxed ContactPoint.
    int point = -1, normal = -1, thisCollider = -1, otherCollider = -1;
};
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();

// The managed Collision of a record for the side its side flag names; null without the managed classes.
MonoObject* CreateScriptCollision(const CollisionRecord& record);

// The class cache's routines and the message dispatch's 3D converter; installed with the module's interface.
void InstallPhysicsScripting();
void RemovePhysicsScripting();
