#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <new>

namespace {
// The module's table for the rest of the engine. Mesh cooking and the collider setters arrive with their classes:
// until then the cooking calls make nothing, which callers treat as no collision mesh.
class PhysicsModule : public PhysicsModuleInterface
{
public:
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleaseTriangleMesh(PhysicsMeshHandle) override {}
    void ReleaseConvexMesh(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    void SetCapsuleColliderHeight(Component&, float) override {}
};

void CreatePhysicsModuleInterface()
{
    void* block = AllocateWithLabel(sizeof(PhysicsModule), kMemPhysics, 16, "", __LINE__);
    SetPhysicsModuleInterface(block ? new (block) PhysicsModule() : nullptr);
}

void DestroyPhysicsModuleInterface()
{
    PhysicsModuleInterface* module = GetPhysicsModuleInterface();
    SetPhysicsModuleInterface(nullptr);
    if (!module)
        return;
    module->~PhysicsModuleInterface();
    FreeWithLabel(module, kMemPhysics);
}

void RegisterPhysicsModule()
{
    ModuleCallbacks::Get().initialize.Register(&CreatePhysicsModuleInterface);
    ModuleCallbacks::Get().cleanup.Register(&DestroyPhysicsModuleInterface);
}

ModuleCallbackRegistrar g_PhysicsModule(&RegisterPhysicsModule);
} // namespace

void RegisterPhysicsClassCallbacks()
{
    RegisterClassCallbacks(PhysicsManager::kClassID, &PhysicsManager::RegisterClass, &PhysicsManager::InitializeClass,
                           nullptr, &PhysicsManager::CleanupClass);
}
