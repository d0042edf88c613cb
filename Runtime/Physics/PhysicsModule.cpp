#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

namespace {
// The module's table for the rest of the engine. Mesh cooking arrives with the mesh collider: until then the
// cooking calls make nothing, which callers treat as no collision mesh.
class PhysicsModule : public PhysicsModuleInterface
{
public:
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleaseTriangleMesh(PhysicsMeshHandle) override {}
    void ReleaseConvexMesh(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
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
    InstallPhysicsScripting();
}

void DestroyPhysicsModuleInterface()
{
    RemovePhysicsScripting();
    WithdrawModuleInterface(&GetPhysicsModuleInterface, &SetPhysicsModuleInterface, kMemPhysics);
}

void RegisterPhysicsModule()
{
    AddInternalCallRegistration(&RegisterPhysicsBindings);
    ModuleCallbacks::Get().initialize.Register(&CreatePhysicsModuleInterface);
    ModuleCallbacks::Get().cleanup.Register(&DestroyPhysicsModuleInterface);
}

ModuleCallbackRegistrar g_PhysicsModule(&RegisterPhysicsModule);
} // namespace

void RegisterPhysicsClassCallbacks()
{
    RegisterClassCallbacks(Rigidbody::kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &PhysicsManager::RegisterClass, &PhysicsManager::InitializeClass,
                           nullptr, &PhysicsManager::CleanupClass);
    RegisterClassCallbacks(Collider::kClassID, &Collider::RegisterClass, &Collider::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(BoxCollider::kClassID, &BoxCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PhysicMaterial::kClassID, &PhysicMaterial::RegisterClass, &PhysicMaterial::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(SphereCollider::kClassID, &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(CapsuleCollider::kClassID, &CapsuleCollider::RegisterClass, nullptr, nullptr, nullptr);
}
