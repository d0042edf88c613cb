#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

class AsyncOperation;
class Scene;

// What the scene manager needs of the loading code: its scene load and unused-asset operations and the
// queue that runs them. The loading code installs itself with SetSceneLoader; without one nothing loads.
class SceneLoader
{
public:
    virtual ~SceneLoader() = default;

    // A new load operation of the scene's files holding one reference for its creator. Its main-thread finish
    // calls SceneManager::BeginSceneIntegration, Scene::CollectLevelManagers, Scene::SetManagersInContext
    // (load modes other than 1 and 5), wakes the objects and calls SceneManager::EndSceneIntegration. When it
    // is destroyed while its scene is still loading, it removes the scene (SceneManager::RemoveScene).
    virtual AsyncOperation* CreateLoadSceneOperation(Scene& scene, const EngineString& levelFilePath, int loadMode,
                                                     bool flag) = 0;
    // A new operation that unloads the unused assets when the queue reaches it; one reference for its creator.
    virtual AsyncOperation* CreateUnloadUnusedAssetsOperation(bool flag) = 0;
    // The queue takes a reference of its own.
    virtual void QueueOperation(AsyncOperation& operation) = 0;
    // Finishes every queued operation on the calling thread.
    virtual void RunQueueUntilEmpty() = 0;
    // Drops one reference; the operation is destroyed at zero.
    virtual void ReleaseOperation(AsyncOperation& operation) = 0;
};

void SetSceneLoader(SceneLoader* loader);
SceneLoader* GetSceneLoader();
