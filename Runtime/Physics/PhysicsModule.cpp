#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsRaycastInterface.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/WheelCollider.h"

#include <algorithm>

namespace {
PhysicsMeshHandle ToHandle(PxBase* object)
{
    return reinterpret_cast<PhysicsMeshHandle>(object);
}

// The module's table for the rest of the engine, in slot order.
class PhysicsModule : public PhysicsModuleInterface
{
public:
    void SetRigidbodyState(Component& component, const float* state) override
    {
        auto* body = dynamic_cast<Rigidbody*>(&component);
        if (!body || !state)
            return;
        body->SetPosition(Vector3f(state[0], state[1], state[2]));
        body->SetRotation(Quaternionf(state[3], state[4], state[5], state[6]));
        body->SetVelocity(Vector3f(state[7], state[8], state[9]));
        body->SetAngularVelocity(Vector3f(state[10], state[11], state[12]));
    }
    void GetRigidbodyState(Component& component, float* state) override
    {
        auto* body = dynamic_cast<Rigidbody*>(&component);
        if (!body || !state)
            return;
        const Vector3f position = body->GetPosition(), velocity = body->GetVelocity();
        const Vector3f angular = body->GetAngularVelocity();
        const Quaternionf rotation = body->GetRotation();
        const float values[13] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w,
                                  velocity.x, velocity.y, velocity.z, angular.x,  angular.y,  angular.z};
        std::copy(values, values + 13, state);
    }
    int GetColliderMaterial(Component& component) override
    {
        auto* collider = dynamic_cast<Collider*>(&component);
        return collider ? collider->GetMaterialInstanceID() : 0;
    }
    int GetMeshColliderMesh(Component& component) override
    {
        auto* collider = dynamic_cast<MeshCollider*>(&component);
        return collider ? collider->GetSharedMesh().GetInstanceID() : 0;
    }
    void WriteClothVertices(Component& component, void* vertices, void* normals, void* tangents, int stride,
                            bool writeBackNow) override
    {
        if (auto* cloth = dynamic_cast<Cloth*>(&component))
            cloth->WriteClothVertices(vertices, normals, tangents, stride, writeBackNow);
    }
    PhysicsMeshHandle CreateCollisionMesh(Mesh* mesh, bool convex, const Matrix4x4f& transform, int flags) override
    {
        return mesh ? ToHandle(CreateKitCollisionMesh(*mesh, convex, transform, flags)) : 0;
    }
    void CookCollisionMesh(Mesh* mesh, bool convex, bool targetPlatform, dynamic_array<uint8_t>& bytes) override
    {
        if (mesh)
            CookCollisionMeshBytes(*mesh, convex, targetPlatform, bytes);
        else
            bytes.clear_dealloc();
    }
    void ReleasePhysicsObject(PhysicsMeshHandle handle) override
    {
        if (handle)
            reinterpret_cast<PxBase*>(handle)->release();
    }
    PhysicsMeshHandle CreateMeshFromCookedData(bool convex, const void* bytes, int byteCount) override
    {
        return ToHandle(CreateKitMeshFromCookedData(convex, bytes, byteCount));
    }
    void SetCapsuleColliderHeight(Component& collider, float height) override
    {
        if (auto* capsule = dynamic_cast<CapsuleCollider*>(&collider))
            capsule->SetHeight(height);
    }
    Vector3f GetRigidbodyVelocity(Component& rigidbody) override
    {
        auto* body = dynamic_cast<Rigidbody*>(&rigidbody);
        return body ? body->GetVelocity() : Vector3f(0, 0, 0);
    }
    Vector3f GetGravity() override
    {
        const PhysicsManager* manager = GetPhysicsManager();
        return manager ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }
    MonoObject* CreateScriptCollision(intptr_t record) override
    {
        return record ? ::CreateScriptCollision(*reinterpret_cast<const CollisionRecord*>(record)) : nullptr;
    }
    PxHeightField* CreateHeightField(const PxHeightFieldDesc& desc) override
    {
        PxPhysics* physics = GetDynamicsSDK();
        return physics ? physics->createHeightField(desc) : nullptr;
    }
};

void CreatePhysicsModuleInterface()
{
    PublishModuleInterface<PhysicsModule>(&SetPhysicsModuleInterface, kMemPhysics);
    PublishModuleInterface<PhysicsRaycastInterface>(&SetRaycastInterface, kMemPhysics);
    InstallPhysicsScripting();
}

void DestroyPhysicsModuleInterface()
{
    RemovePhysicsScripting();
    WithdrawModuleInterface(&GetRaycastInterface, &SetRaycastInterface, kMemPhysics);
    WithdrawModuleInterface(&GetPhysicsModuleInterface, &SetPhysicsModuleInterface, kMemPhysics);
}

void RegisterPhysicsModule()
{
    AppendModuleCallbacks({&CreatePhysicsModuleInterface, [](void*) { RegisterPhysicsClassCallbacks(); },
                           &RegisterPhysicsBindings, &DestroyPhysicsModuleInterface});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_PhysicsModule;
ModuleCallbackRegistrar g_PhysicsModule(kModulePhysics, &RegisterPhysicsModule);

void RegisterPhysicsClassCallbacks()
{
    RegisterClassCallbacks(Rigidbody::kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &PhysicsManager::RegisterClass, &PhysicsManager::InitializeClass,
                           nullptr, &PhysicsManager::CleanupClass);
    RegisterClassCallbacks(Collider::kClassID, &Collider::RegisterClass, &Collider::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Joint::kClassID, &Joint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(HingeJoint::kClassID, &HingeJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MeshCollider::kClassID, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(BoxCollider::kClassID, &BoxCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ConstantForce::kClassID, &ConstantForce::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Cloth::kClassID, &Cloth::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PhysicMaterial::kClassID, &PhysicMaterial::RegisterClass, &PhysicMaterial::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(SphereCollider::kClassID, &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CapsuleCollider::kClassID, &CapsuleCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CharacterController::kClassID, &CharacterController::RegisterClass,
                           &CharacterController::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(FixedJoint::kClassID, &FixedJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SpringJoint::kClassID, &SpringJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CharacterJoint::kClassID, &CharacterJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ConfigurableJoint::kClassID, &ConfigurableJoint::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(WheelCollider::kClassID, &WheelCollider::RegisterClass, &WheelCollider::InitializeClass,
                           nullptr, nullptr);
}
