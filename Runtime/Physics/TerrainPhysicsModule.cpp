// The terrain physics module: the terrain collider's class and script calls, and the table through which the terrain
// module adds terrain colliders without depending on 3D physics.
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/TerrainCollider.h"

namespace {
// The terrain module's class, known here by its ID alone.
constexpr int kTerrainDataClassID = 156;

Object* AsTerrainData(Object* object)
{
    return object && IsDerivedFrom(*object, kTerrainDataClassID) ? object : nullptr;
}

class TerrainPhysics : public TerrainPhysicsInterface
{
public:
    Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        Component* component = AddComponentByName(gameObject, "TerrainCollider");
        auto* collider = dynamic_cast<TerrainCollider*>(component);
        if (collider && terrainData)
            collider->SetTerrainData(terrainData->GetInstanceID());
        return component;
    }
};

MonoObject* TerrainCollider_get_terrainData(MonoObject* self)
{
    const TerrainCollider& collider = ScriptingThis<TerrainCollider>(self);
    const int id = collider.GetTerrainDataInstanceID();
    return ScriptingWrapperFor(id != 0 ? AsTerrainData(PPtr<Object>(id).Resolve()) : nullptr);
}

void TerrainCollider_set_terrainData(MonoObject* self, MonoObject* value)
{
    TerrainCollider& collider = ScriptingThis<TerrainCollider>(self);
    Object* data = AsTerrainData(value ? ScriptingObjectGetCachedPtr(value) : nullptr);
    collider.SetTerrainData(data ? data->GetInstanceID() : 0);
}

const char* const kTerrainColliderScriptNames[] = {
    "OrbelEngine.TerrainCollider::get_terrainData",
    "OrbelEngine.TerrainCollider::set_terrainData",
    nullptr,
};

const void* const kTerrainColliderScriptFunctions[] = {
    InternalCallEntry(&TerrainCollider_get_terrainData),
    InternalCallEntry(&TerrainCollider_set_terrainData),
};
static_assert(sizeof(kTerrainColliderScriptNames) / sizeof(kTerrainColliderScriptNames[0]) ==
                  sizeof(kTerrainColliderScriptFunctions) / sizeof(kTerrainColliderScriptFunctions[0]) + 1,
              "one function per name");

void RegisterTerrainColliderBindings()
{
    RegisterInternalCallFamily(kTerrainColliderScriptNames, kTerrainColliderScriptFunctions);
}

void CreateTerrainPhysicsInterface()
{
    PublishModuleInterface<TerrainPhysics>(&SetTerrainPhysicsInterface, kMemTerrainPhysics);
}

void DestroyTerrainPhysicsInterface()
{
    WithdrawModuleInterface(&GetTerrainPhysicsInterface, &SetTerrainPhysicsInterface, kMemTerrainPhysics);
}

void RegisterTerrainPhysicsModule()
{
    AppendModuleCallbacks({&CreateTerrainPhysicsInterface, [](void*) { RegisterTerrainColliderClassCallbacks(); },
                           &RegisterTerrainColliderBindings, &DestroyTerrainPhysicsInterface});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_TerrainPhysicsModule;
ModuleCallbackRegistrar g_TerrainPhysicsModule(kModuleTerrainPhysics, &RegisterTerrainPhysicsModule);

void RegisterTerrainColliderClassCallbacks()
{
    RegisterClassCallbacks(TerrainCollider::kClassID, &TerrainCollider::RegisterClass,
                           &TerrainCollider::InitializeClass, nullptr, nullptr);
}
