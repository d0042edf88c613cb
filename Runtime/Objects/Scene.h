#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

#include <cstddef>

class AwakeFromLoadQueue;
class Object;

enum SceneLoadState : int
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
};

// The run-time record of one scene: its identity, load state, its four level managers and the list of its
// root transforms in the order they joined. Made and destroyed only by the scene manager; the record never
// moves, because its root transforms link to the list head inside it. Main thread only.
class Scene
{
public:
    static constexpr int kFirstLevelManagerSlot = ManagerContext::kSceneSettings;
    static constexpr int kLevelManagerCount = ManagerContext::kManagerCount - kFirstLevelManagerSlot;

    // The name is the path's last component without its extension.
    Scene(int handle, const EngineString& path, const EngineString& sharedAssetsPath, const Hash128& guid,
          int buildIndex);
    // Unlinks the roots that are still in the list; the objects stay.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int GetHandle() const { return m_Handle; }
    const EngineString& GetPath() const { return m_Path; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    const EngineString& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const Hash128& GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    SceneLoadState GetLoadState() const { return m_LoadState; }
    void SetLoadState(SceneLoadState state) { m_LoadState = state; }
    bool IsLoaded() const { return m_LoadState == kSceneLoaded; }

    // Level managers by manager-context slot (23 to 26); 0 / null when missing.
    int GetLevelManagerID(int slot) const;
    Object* GetLevelManager(int slot) const;
    // Takes the level managers from the loaded group's game-manager bucket; makes the missing ones.
    void CollectLevelManagers(const AwakeFromLoadQueue& queue);
    void SetManagersInContext() const;
    void DestroyLevelManagers();

    // Root transforms.
    size_t GetRootCount() const;
    // The first root, or null.
    Transform* GetFirstRoot() const;
    // Appends the transform unless it is already in a root list (of any scene).
    void AddRootTransform(Transform& transform);
    // Appends every root of this scene, in order, to the destination's list.
    void MoveRootsTo(Scene& destination);
    void UnlinkAllRoots();
    template <typename Visit> void ForEachRoot(Visit visit) const;
    // Destroys the game object of the first root until the list is empty.
    void DestroyRootGameObjects();

private:
    int m_Handle;
    EngineString m_Path;
    EngineString m_Name;
    EngineString m_SharedAssetsPath;
    Hash128 m_GUID;
    int m_BuildIndex;
    SceneLoadState m_LoadState = kSceneNotLoaded;
    int m_LevelManagers[kLevelManagerCount] = {};
    TransformRootNode m_Roots;
};

template <typename Visit> void Scene::ForEachRoot(Visit visit) const
{
    for (const TransformRootNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        visit(*node->owner);
}
