#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/Scene.h"

#include <functional>
#include <set>

class AsyncOperation;
class Object;


// Load modes of SceneManager::LoadSceneAsync.
enum SceneLoadMode : int
{
    kLoadSceneSingle = 0,      // replaces every loaded scene
    kLoadSceneAdditive = 1,    // joins the loaded scenes
    kLoadScenePlayerStart = 2, // the build's first scene at player start
};

// The result of FindSceneToLoad.
struct SceneToLoad
{
    EngineString scenePath;
    EngineString levelFilePath;
    EngineString sharedAssetsPath;
    int buildIndex = -1;
};

using SceneObjectIDSet = std::set<int, std::less<int>, stl_allocator<int, kMemSceneManager>>;

// The process-wide record of the scenes that exist at run time: the scenes in the order they were made, the
// active scene, the scenes whose load is being finished on the main thread, and the game objects kept across
// loads. Made and destroyed by its start-up table entry. Main thread only.
class SceneManager
{
public:
    SceneManager();
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    virtual Scene* GetSceneByHandle(int handle) const;
    // Moves the source's roots, in order, behind the destination's, then unloads and removes the source.
    virtual void MergeScenes(Scene& source, Scene& destination);

    // Queries.
    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    int GetLoadedSceneCount() const;
    // The active scene, else the scene whose load is finishing most recently, else null.
    Scene* GetActiveScene() const;
    // The scene whose load is finishing most recently, or null.
    Scene* GetIntegratingScene() const;
    Scene* GetSceneByBuildIndex(int buildIndex) const;
    Scene* GetSceneByPath(const EngineString& path) const;
    // Case-insensitive: a bare name matches a scene's last name component, a name with folders the whole name.
    Scene* GetSceneByName(const EngineString& name) const;
    bool ContainsScene(const Scene* scene) const;

    // Loading. The returned operation holds the creator's reference; null when no loader is installed.
    AsyncOperation* LoadSceneAsync(const EngineString& scenePath, const EngineString& levelFilePath,
                                   const EngineString& sharedAssetsPath, const Hash128& guid, int buildIndex,
                                   int loadMode, bool flag, Scene** outScene);
    // Loads and finishes the scene at once; the new scene, or null when its load did not leave it in the list.
    Scene* LoadSceneImmediately(const EngineString& scenePath, const EngineString& levelFilePath,
                                const EngineString& sharedAssetsPath, const Hash128& guid, int buildIndex,
                                int loadMode);
    // Called by the load operation around its main-thread finish.
    void BeginSceneIntegration(Scene& scene);
    void EndSceneIntegration();

    // A new empty scene, loaded, with default level managers.
    Scene* CreateScene(const EngineString& name);
    Scene* CreateAndActivateScene(const EngineString& name);
    // The empty scene the player starts with (no path, no name, build index -1), loaded and active.
    Scene* CreateInitialScene() { return CreateAndActivateScene(EngineString()); }
    bool SetActiveScene(Scene* scene);

    bool UnloadScene(Scene& scene);
    bool RemoveScene(Scene& scene);
    bool UnloadAndRemoveScene(Scene& scene);
    // Every scene but the loading ones goes; their objects are left to the caller. No scene is active after.
    void UnloadAllScenes();

    // Keeps a root game object (or the game object of a component on a root) across loads.
    bool DontDestroyOnLoad(Object& object);
    // The kept objects and everything they reference; forgets kept IDs whose objects are gone.
    void CollectDontDestroyOnLoadObjects(SceneObjectIDSet& objects);
    const dynamic_array<int>& GetDontDestroyOnLoadIDs() const { return m_DontDestroyOnLoad; }
    void ClearDontDestroyOnLoad() { m_DontDestroyOnLoad.clear(); }

    // Where a parentless transform goes when it is woken: the scene whose load is finishing, else the active
    // scene.
    void AddRootOnAwake(Transform& transform) const;
    // Where a transform goes when it loses its parent: the active scene.
    void AddRootOnDetach(Transform& transform) const;

    // Scenes in a loaded asset bundle; none until the bundle registry exists.
    static bool IsSceneInLoadedAssetBundle(const EngineString& name);
    static EngineString GetAssetBundleScenePath(const EngineString& name);
    // Where the loaded bundles answer which scene file a scene name has ("" for none); installed by the program.
    using AssetBundleScenePathSource = EngineString (*)(const EngineString& name);
    static void SetAssetBundleScenePathSource(AssetBundleScenePathSource source);

private:
    static void MarkLevelManagersUsed(void* collector);
    void DestroyScene(size_t index);
    int IndexOfScene(const Scene* scene) const;

    dynamic_array<Scene*> m_Scenes;
    Scene* m_ActiveScene = nullptr;
    dynamic_array<Scene*> m_LoadingStack;
    dynamic_array<int> m_DontDestroyOnLoad;
};

// The instance, or null outside its start-up entry's lifetime.
SceneManager* GetSceneManager();
// The start-up entry's callbacks; tests call them directly.
void CreateSceneManager(void* = nullptr);
void DestroySceneManager(void* = nullptr);

// Finds where a scene is stored: by name (build index -1) in a loaded bundle or the build's scene list, or by
// build index. False when there is none; an unknown name is reported, an index past the list is not.
bool FindSceneToLoad(const EngineString& name, int buildIndex, SceneToLoad& result);
