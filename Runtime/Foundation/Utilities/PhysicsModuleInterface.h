#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class Component;
class Matrix4x4f;
class Mesh;
class PxHeightField;
struct PxHeightFieldDesc;
// The managed runtime's object, as its own headers declare it.
typedef struct _MonoObject MonoObject;

// An opaque physics mesh of the physics module; 0 is none. Pointer-sized, since the module may hand out
// addresses.
using PhysicsMeshHandle = uintptr_t;

// What the engine asks of the 3D physics module through GetPhysicsModuleInterface. The module derives its
// implementation from this and adds its other operations; the order of these stays the module's slot order.
class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;
    // Cooks the mesh (convex or triangle) with the transform applied; 0 on failure.
    virtual PhysicsMeshHandle CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int flags) = 0;
    virtual void ReleaseTriangleMesh(PhysicsMeshHandle handle) = 0;
    virtual void ReleaseConvexMesh(PhysicsMeshHandle handle) = 0;
    virtual PhysicsMeshHandle CreateMeshFromCookedData(bool convex, const void* bytes, int byteCount) = 0;
    // Sets a capsule collider's height and rebuilds its shape.
    virtual void SetCapsuleColliderHeight(Component& capsuleCollider, float height) = 0;
    // A rigid body's linear velocity.
    virtual Vector3f GetRigidbodyVelocity(Component& rigidbody) = 0;
    // The scene gravity of the physics settings.
    virtual Vector3f GetGravity() = 0;
    // The managed Collision of a collision message's record (its address), for the side the record names; null
    // without the managed classes.
    virtual MonoObject* CreateScriptCollision(intptr_t /*record*/) { return nullptr; }
    // A new height field of the physics kit, released through its own release; null when the kit refuses it.
    virtual PxHeightField* CreateHeightField(const PxHeightFieldDesc& /*desc*/) { return nullptr; }
};
