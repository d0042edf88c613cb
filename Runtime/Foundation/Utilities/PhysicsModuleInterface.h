#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>
#include <new>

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

// What the engine asks of the 3D physics module through GetPhysicsModuleInterface, in the module's slot order
// (0-16). Slots 11, 13 and 14 share one body, ReleasePhysicsObject, so it is declared once. Operations with a
// body here do nothing (or give nothing) until the module implements them.
class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;
    // 0, 1: a body's position (0-2), rotation (x, y, z, w: 3-6), velocity (7-9) and angular velocity (10-12),
    // set through the body's own setters in that order.
    virtual void SetRigidbodyState(Component& /*rigidbody*/, const float* /*state13*/) {}
    virtual void GetRigidbodyState(Component& /*rigidbody*/, float* /*state13*/) {}
    // 2: a rigid body's linear velocity.
    virtual Vector3f GetRigidbodyVelocity(Component& rigidbody) = 0;
    // 3: the scene gravity of the physics settings.
    virtual Vector3f GetGravity() = 0;
    // 4: sets a capsule collider's height and rebuilds its shape.
    virtual void SetCapsuleColliderHeight(Component& capsuleCollider, float height) = 0;
    // 5: the managed Collision of a collision message's record (its address), for the side the record names;
    // null without the managed classes.
    virtual MonoObject* CreateScriptCollision(intptr_t /*record*/) { return nullptr; }
    // 6: the instance ID of a collider's material (0 when none); 7: of a mesh collider's mesh.
    virtual int GetColliderMaterial(Component& /*collider*/) { return 0; }
    virtual int GetMeshColliderMesh(Component& /*meshCollider*/) { return 0; }
    // 8: cooks the mesh (convex or triangle) with the transform applied; 0 on failure. The caller owns the
    // result and gives it back through ReleasePhysicsObject.
    virtual PhysicsMeshHandle CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int flags) = 0;
    // 9: the cooked bytes of the mesh; empty (its memory freed) on failure.
    virtual void CookCollisionMesh(Mesh* /*mesh*/, bool /*convex*/, bool /*targetPlatform*/,
                                   dynamic_array<uint8_t>& bytes)
    {
        bytes.clear_dealloc();
    }
    // 10: hands a cloth its renderer's skinned positions, normals (or null) and tangents (or null), stride bytes
    // apart; with writeBackNow the cloth writes its simulation results into them at once. Null vertices take the
    // renderer's arrays back from the cloth.
    virtual void WriteClothVertices(Component& /*cloth*/, void* /*vertices*/, void* /*normals*/, void* /*tangents*/,
                                    int /*stride*/, bool /*writeBackNow*/)
    {
    }
    // 11, 13, 14: releases a kit object that another module holds.
    virtual void ReleasePhysicsObject(PhysicsMeshHandle handle) = 0;
    // 12: a new height field of the physics kit, released through its own release; null when the kit refuses it.
    virtual PxHeightField* CreateHeightField(const PxHeightFieldDesc& /*desc*/) { return nullptr; }
    // 15: a kit mesh from cooked bytes (read, never kept); 0 when the kit refuses them.
    virtual PhysicsMeshHandle CreateMeshFromCookedData(bool convex, const void* bytes, int byteCount) = 0;
    // 16: frees a block the module handed out.
    virtual void FreeBuffer(void* block) { ::operator delete(block); }
};
