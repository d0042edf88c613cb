#include "Runtime/Loading/LevelLoadHooks.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/Transform.h"

namespace {
const LevelLoadHooks* g_LevelLoadHooks = nullptr;

GameObject* FindReplaceableGameObject(int instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (!object || object->GetClassID() != GameObject::kClassID)
        return nullptr;
    return static_cast<GameObject*>(object);
}
} // namespace

void SetLevelLoadHooks(const LevelLoadHooks* hooks)
{
    g_LevelLoadHooks = hooks;
}

const LevelLoadHooks* GetLevelLoadHooks()
{
    return g_LevelLoadHooks;
}

void UnloadTime()
{
    const uint64_t start = GetPerformanceTicks();

    InstanceIDArray gameObjects(kMemDynamicArray);
    FindObjectIDsOfClass(GameObject::kClassID, gameObjects, false);
    size_t kept = 0;
    for (int instanceID : gameObjects) {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object && !object->IsPersistent() && (object->GetHideFlags() & kHideFlagKeptOnLoad) == 0)
            gameObjects[kept++] = instanceID;
    }
    gameObjects.resize_uninitialized(kept);

    // Roots first: each takes its hierarchy along, so few destructions do most of the work.
    for (int instanceID : gameObjects) {
        GameObject* gameObject = FindReplaceableGameObject(instanceID);
        Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
        if (gameObject && (!transform || !transform->GetParent()))
            DestroyObjectWithChecks(gameObject);
    }
    for (int instanceID : gameObjects)
        if (GameObject* gameObject = FindReplaceableGameObject(instanceID))
            DestroyObjectWithChecks(gameObject);

    if (SceneManager* manager = GetSceneManager())
        manager->UnloadAllScenes();
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Invoke();

    const int64_t nanoseconds = TicksToNanoseconds(static_cast<int64_t>(GetPerformanceTicks() - start));
    PrintToLog("UnloadTime: %f ms\n", static_cast<double>(static_cast<float>(nanoseconds / 1000000.0)));
}
