// Hands arbitrary bytes to the kit as a mesh's baked collision data (the first byte chooses convex or triangle
// mesh). Whatever the kit accepts must be a mesh it can put in a shape, cast rays and sweep a sphere against, and
// release; anything else is refused with null.
#include "fuzz/FuzzSupport.h"

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Query(PxBase& mesh, bool convex)
{
    PxPhysics& physics = *GetDynamicsSDK();
    PxScene& scene = *GetDynamicsScene();
    PxRigidStatic* actor = physics.createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    Check(actor != nullptr);
    PxShape* shape =
        convex
            ? actor->createShape(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(&mesh)), *GetKitDefaultMaterial())
            : actor->createShape(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(&mesh)), *GetKitDefaultMaterial());
    Check(shape != nullptr);
    scene.addActor(*actor);
    for (const PxVec3& direction : {PxVec3(0, -1, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1)}) {
        PxRaycastBuffer ray;
        const PxVec3 origin(-direction.x * 50.0f, -direction.y * 50.0f, -direction.z * 50.0f);
        if (scene.raycast(origin, direction, 100.0f, ray) && ray.hasBlock)
            Check(ray.block.distance >= 0.0f && ray.block.distance <= 100.0f);
        PxSweepBuffer sweep;
        scene.sweep(PxSphereGeometry(0.25f), PxTransform(origin), direction, 100.0f, sweep);
    }
    PxOverlapBuffer overlap;
    scene.overlap(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), overlap);
    actor->release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysicsClassCallbacks);
    if (!GetDynamicsSDK())
        PhysicsManager::InitializeClass();
    if (size == 0 || !GetDynamicsScene())
        return 0;
    const bool convex = (data[0] & 1) != 0;
    const int count = static_cast<int>(size - 1 > 1u << 24 ? 1u << 24 : size - 1);
    PxBase* mesh = CreateKitMeshFromCookedData(convex, data + 1, count);
    if (mesh) {
        Query(*mesh, convex);
        mesh->release();
    }
    Check(ReportLivePhysicsKitObjects().size() < 64);
    ClearPhysicsKitCallLog();
    return 0;
}
