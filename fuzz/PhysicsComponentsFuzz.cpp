// Reads a stored rigid body, box, sphere, capsule or mesh collider or physic material (the first byte chooses)
// from arbitrary bytes in both byte orders, then wakes it on an active game object in a running scene (a collider
// beside a body, a body beside a collider) and steps the scene once. A mesh collider whose mesh is not there takes
// a cube, so that its convex and trigger rules meet a real mesh. Whatever was read, the kit only ever gets
// finite sizes and poses, the body's mass stays in its range and the objects go again without fault.
#include "fuzz/FuzzSupport.h"

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr int kClasses[] = {Rigidbody::kClassID,       BoxCollider::kClassID,    SphereCollider::kClassID,
                            CapsuleCollider::kClassID, PhysicMaterial::kClassID, MeshCollider::kClassID};

// A unit cube of 8 corners and 12 triangles, made once.
Mesh& Cube()
{
    static Mesh* s_Cube = nullptr;
    if (s_Cube)
        return *s_Cube;
    s_Cube = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    s_Cube->SetVertices(corners, 8);
    const int32_t triangles[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    s_Cube->SetIndices(triangles, 36, 0, 0);
    return *s_Cube;
}

PhysicsManager* Manager()
{
    static PhysicsManager* s_Manager = nullptr;
    if (!s_Manager) {
        s_Manager = static_cast<PhysicsManager*>(
            ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, s_Manager);
        s_Manager->AwakeAfterLoad(0);
    }
    return s_Manager;
}

template <typename T> T* Make(int classID)
{
    return static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void CheckShapes(PxRigidActor* actor)
{
    if (!actor)
        return;
    Check(actor->getGlobalPose().isValid());
    PxShape* shapes[8];
    const PxU32 count = actor->getShapes(shapes, 8);
    for (PxU32 i = 0; i < count; ++i)
        Check(shapes[i]->getLocalPose().isValid());
}

// Wakes the object on a game object with a partner (a collider for a body, a body for a collider) and steps.
void Exercise(Object& object)
{
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    Component* partner = nullptr;
    auto* component = dynamic_cast<Component*>(&object);
    if (component) {
        gameObject = Make<GameObject>(GameObject::kClassID);
        transform = Make<Transform>(Transform::kClassID);
        gameObject->AddComponentInternal(transform);
        partner = component->GetClassIDVirtual() == Rigidbody::kClassID ? static_cast<Component*>(Make<BoxCollider>(BoxCollider::kClassID))
                                                                        : static_cast<Component*>(Make<Rigidbody>(Rigidbody::kClassID));
        gameObject->AddComponentInternal(partner);
        gameObject->AddComponentInternal(component);
        if (auto* meshCollider = dynamic_cast<MeshCollider*>(component); meshCollider && !meshCollider->GetSharedMesh())
            meshCollider->SetSharedMesh(PPtr<Mesh>(&Cube()));
        gameObject->Activate();
        partner->AwakeAfterLoad(kAwakeActivation);
        component->AwakeAfterLoad(kAwakeActivation);
    } else {
        object.AwakeAfterLoad(0);
    }
    Manager()->Step(0.02f);
    if (auto* body = dynamic_cast<Rigidbody*>(component ? component : partner)) {
        Check(body->GetStoredMass() >= Rigidbody::kMinMass && body->GetStoredMass() <= Rigidbody::kMaxMass);
        CheckShapes(body->GetActor());
    }
    if (auto* collider = dynamic_cast<Collider*>(component ? component : partner))
        if (collider->GetShape())
            CheckShapes(collider->GetShape()->getActor());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(object, written);
    // Back to a bare object for the next read: the kit objects go, the game object with its partner.
    if (component) {
        component->Deactivate(kDeactivateNormal);
        partner->Deactivate(kDeactivateNormal);
        partner->PrepareForDeletion();
        component->PrepareForDeletion();
        DeleteObject(partner);
        DeleteObject(transform);
        DeleteObject(gameObject);
        component->SetGameObjectInternal(nullptr);
    } else {
        object.PrepareForDeletion();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysicsClassCallbacks, RegisterMeshClassCallbacks);
    if (!GetDynamicsSDK())
        PhysicsManager::InitializeClass();
    // The module's tables: meshes build their shared collision meshes through them.
    if (!GetPhysicsModuleInterface()) {
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
    }
    Manager();
    if (size == 0)
        return 0;
    const int classID = kClasses[data[0] % (sizeof(kClasses) / sizeof(kClasses[0]))];
    ReadObjectInBothByteOrders(classID, data + 1, size - 1, Exercise);
    ClearPhysicsKitCallLog();
    return 0;
}
