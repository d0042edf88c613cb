#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

// The engine's own classes; each class that joins the object model adds its record here.
void RegisterAllClassCallbacks()
{
    RegisterClassCallbacks(GameObject::kClassID, &GameObject::RegisterClass, &InitializeGameObjectClass, nullptr,
                           &CleanupGameObjectClass);
    RegisterClassCallbacks(Component::kClassID, &Component::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(LevelGameManager::kClassID, &LevelGameManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Transform::kClassID, &Transform::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(GlobalGameManager::kClassID, &GlobalGameManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, &Behaviour::InitializeClass, nullptr,
                           &Behaviour::CleanupClass);
    RegisterClassCallbacks(GameManager::kClassID, &GameManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(EditorExtension::kClassID, &EditorExtension::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(NamedObject::kClassID, &NamedObject::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(DelayedCallManager::kClassID, &DelayedCallManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TagManager::kClassID, &TagManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RectTransform::kClassID, &RectTransform::RegisterClass, &RectTransform::InitializeClass,
                           nullptr, nullptr);
}

void RegisterModuleClassCallbacks()
{
    // The modules' callbacks get the address of a local nothing sets.
    ModuleCallbacks::RunInitialize();
    int32_t unused = 0;
    ModuleCallbacks::Fire(ModuleCallbacks::Get().registerClasses, static_cast<void*>(&unused));
}
