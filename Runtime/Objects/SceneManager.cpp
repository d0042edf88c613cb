#include "Runtime/Objects/SceneManager.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BuildSettingsQuery.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneLoader.h"
#include "Runtime/Objects/UnusedAssetCollector.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

namespace {
SceneManager* g_SceneManager = nullptr;
SceneLoader* g_SceneLoader = nullptr;
const BuildSettingsQuery* g_BuildSettingsQuery = nullptr;

bool LoadModeUnloadsUnusedAssets(int loadMode)
{
    return loadMode == 0 || loadMode == 3;
}

// The game object that DontDestroyOnLoad keeps for the object, or null.
GameObject* KeptGameObjectOf(Object& object)
{
    if (IsDerivedFrom(object, GameObject::kClassID))
        return static_cast<GameObject*>(&object);
    if (IsDerivedFrom(object, Component::kClassID))
        return static_cast<Component&>(object).GetGameObjectPtr();
    return nullptr;
}

// Hands every reference an object's remap transfer visits to a list of objects still to look at.
class PendingReferences : public GenerateIDFunctor
{
public:
    explicit PendingReferences(dynamic_array<int>& pending) : m_Pending(pending) {}
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        if (instanceID != 0)
            m_Pending.push_back(instanceID);
        return instanceID;
    }

private:
    dynamic_array<int>& m_Pending;
};

// Adds the object and every object reachable through its references, each once.
void CollectReferencedObjects(int instanceID, SceneObjectIDSet& objects)
{
    dynamic_array<int> pending(kMemTempAlloc);
    PendingReferences functor(pending);
    pending.push_back(instanceID);
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        if (objects.count(next) != 0)
            continue;
        Object* object = ResolveNullable(next);
        if (!object)
            continue;
        objects.insert(next);
        ReferenceRemapTransfer transfer(kNoTransferFlags, false, &functor);
        object->VirtualTransferVisitPPtrs(transfer);
    }
}
} // namespace

// ---- Seams ----

void SetSceneLoader(SceneLoader* loader)
{
    g_SceneLoader = loader;
}

SceneLoader* GetSceneLoader()
{
    return g_SceneLoader;
}

void SetBuildSettingsQuery(const BuildSettingsQuery* query)
{
    g_BuildSettingsQuery = query;
}

const BuildSettingsQuery* GetBuildSettingsQuery()
{
    return g_BuildSettingsQuery;
}

// ---- Lifetime ----

SceneManager* GetSceneManager()
{
    return g_SceneManager;
}

void CreateSceneManager(void*)
{
    if (!g_SceneManager)
        g_SceneManager = NewWithLabel<SceneManager>(kMemSceneManager);
}

void DestroySceneManager(void*)
{
    if (!g_SceneManager)
        return;
    DeleteWithLabel(g_SceneManager, kMemSceneManager);
    g_SceneManager = nullptr;
}

SceneManager::SceneManager()
    : m_Scenes(kMemDynamicArray), m_LoadingStack(kMemDynamicArray), m_DontDestroyOnLoad(kMemDynamicArray)
{
    EngineEventCallbacks::Get().markUnusedAssets.Register(&SceneManager::MarkLevelManagersUsed);
}

SceneManager::~SceneManager()
{
    EngineEventCallbacks::Get().markUnusedAssets.Unregister(&SceneManager::MarkLevelManagersUsed);
    while (!m_Scenes.empty())
        DestroyScene(m_Scenes.size() - 1);
}

void SceneManager::MarkLevelManagersUsed(void* collector)
{
    if (!g_SceneManager || !collector)
        return;
    UnusedAssetCollector& marks = *static_cast<UnusedAssetCollector*>(collector);
    for (Scene* scene : g_SceneManager->m_Scenes)
        for (int slot = Scene::kFirstLevelManagerSlot; slot < ManagerContext::kManagerCount; ++slot)
            if (const int id = scene->GetLevelManagerID(slot))
                marks.MarkInstanceID(id);
}

// ---- Queries ----

int SceneManager::IndexOfScene(const Scene* scene) const
{
    for (size_t index = 0; index < m_Scenes.size(); ++index)
        if (m_Scenes[index] == scene)
            return static_cast<int>(index);
    return -1;
}

bool SceneManager::ContainsScene(const Scene* scene) const
{
    return scene && IndexOfScene(scene) >= 0;
}

int SceneManager::GetLoadedSceneCount() const
{
    int count = 0;
    for (const Scene* scene : m_Scenes)
        if (scene->IsLoaded())
            ++count;
    return count;
}

Scene* SceneManager::GetActiveScene() const
{
    return m_ActiveScene ? m_ActiveScene : GetIntegratingScene();
}

Scene* SceneManager::GetIntegratingScene() const
{
    return m_LoadingStack.empty() ? nullptr : m_LoadingStack.back();
}

Scene* SceneManager::GetSceneByHandle(int handle) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int buildIndex) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    return nullptr;
}

Scene* SceneManager::GetSceneByPath(const EngineString& path) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetPath() == path)
            return scene;
    return nullptr;
}

Scene* SceneManager::GetSceneByName(const EngineString& name) const
{
    const bool bareName = GetLastPathNameComponent(name) == name;
    for (Scene* scene : m_Scenes) {
        const EngineString candidate = bareName ? GetLastPathNameComponent(scene->GetName()) : scene->GetName();
        if (CompareIgnoreCase(candidate.c_str(), name.c_str()) == 0)
            return scene;
    }
    return nullptr;
}

bool SceneManager::IsSceneInLoadedAssetBundle(const EngineString& name)
{
    return !GetAssetBundleScenePath(name).empty();
}

namespace {
SceneManager::AssetBundleScenePathSource g_AssetBundleScenePathSource = nullptr;
} // namespace

void SceneManager::SetAssetBundleScenePathSource(AssetBundleScenePathSource source)
{
    g_AssetBundleScenePathSource = source;
}

EngineString SceneManager::GetAssetBundleScenePath(const EngineString& name)
{
    return g_AssetBundleScenePathSource ? g_AssetBundleScenePathSource(name) : EngineString();
}

// ---- Loading ----

AsyncOperation* SceneManager::LoadSceneAsync(const EngineString& scenePath, const EngineString& levelFilePath,
                                             const EngineString& sharedAssetsPath, const Hash128& guid, int buildIndex,
                                             int loadMode, bool flag, Scene** outScene)
{
    if (outScene)
        *outScene = nullptr;
    SceneLoader* loader = GetSceneLoader();
    if (!loader) {
        const EngineString message =
            FormatString("Scene '%s' can not be loaded: no scene loader is installed", scenePath.c_str());
        ORBEL_ERROR(message.c_str());
        return nullptr;
    }

    Scene* scene =
        NewWithLabel<Scene>(kMemSceneManager, AllocateInstanceID(), scenePath, sharedAssetsPath, guid, buildIndex);
    m_Scenes.push_back(scene);
    AsyncOperation* operation = loader->CreateLoadSceneOperation(*scene, levelFilePath, loadMode, flag);
    if (!operation) {
        RemoveScene(*scene);
        return nullptr;
    }
    scene->SetLoadState(kSceneLoading);
    loader->QueueOperation(*operation);
    if (LoadModeUnloadsUnusedAssets(loadMode)) {
        if (AsyncOperation* unload = loader->CreateUnloadUnusedAssetsOperation(true)) {
            loader->QueueOperation(*unload);
            loader->ReleaseOperation(*unload);
        }
    }
    if (outScene)
        *outScene = scene;
    return operation;
}

Scene* SceneManager::LoadSceneImmediately(const EngineString& scenePath, const EngineString& levelFilePath,
                                          const EngineString& sharedAssetsPath, const Hash128& guid, int buildIndex,
                                          int loadMode)
{
    Scene* scene = nullptr;
    AsyncOperation* operation =
        LoadSceneAsync(scenePath, levelFilePath, sharedAssetsPath, guid, buildIndex, loadMode, true, &scene);
    if (!operation)
        return nullptr;
    const int handle = scene->GetHandle();
    SceneLoader* loader = GetSceneLoader();
    loader->RunQueueUntilEmpty();
    loader->ReleaseOperation(*operation);
    // A load that failed removed its scene.
    return GetSceneByHandle(handle);
}

void SceneManager::BeginSceneIntegration(Scene& scene)
{
    m_LoadingStack.push_back(&scene);
}

void SceneManager::EndSceneIntegration()
{
    if (m_LoadingStack.empty())
        return;
    Scene* scene = m_LoadingStack.back();
    m_LoadingStack.pop_back();
    scene->SetLoadState(kSceneLoaded);
    if (!m_ActiveScene)
        SetActiveScene(scene);
}

void SceneManager::AddRootOnAwake(Transform& transform) const
{
    if (Scene* scene = GetIntegratingScene() ? GetIntegratingScene() : GetActiveScene())
        scene->AddRootTransform(transform);
}

void SceneManager::AddRootOnDetach(Transform& transform) const
{
    if (Scene* scene = GetActiveScene())
        scene->AddRootTransform(transform);
}

// ---- Scene changes ----

Scene* SceneManager::CreateScene(const EngineString& name)
{
    Scene* scene =
        NewWithLabel<Scene>(kMemSceneManager, AllocateInstanceID(), EngineString(), EngineString(), Hash128(), -1);
    scene->SetName(name);
    scene->SetLoadState(kSceneLoaded);
    AwakeFromLoadQueue noManagers(kMemTempAlloc);
    scene->CollectLevelManagers(noManagers);
    m_Scenes.push_back(scene);
    return scene;
}

Scene* SceneManager::CreateAndActivateScene(const EngineString& name)
{
    Scene* scene = CreateScene(name);
    SetActiveScene(scene);
    return scene;
}

bool SceneManager::SetActiveScene(Scene* scene)
{
    if (!ContainsScene(scene) || !scene->IsLoaded() || scene == m_ActiveScene)
        return false;
    Scene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    scene->SetManagersInContext();
    EngineEventCallbacks::Get().activeSceneChanged.Invoke(previous, scene);
    return true;
}

bool SceneManager::UnloadScene(Scene& scene)
{
    if (!ContainsScene(&scene) || scene.GetLoadState() == kSceneLoading)
        return false;
    if (!scene.IsLoaded())
        return true;
    if (GetLoadedSceneCount() == 1) {
        const EngineString message =
            FormatString("Unloading the last scene %s(build index: %d), is not supported. Please use "
                         "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                         scene.GetPath().c_str(), scene.GetBuildIndex());
        ORBEL_WARNING(message.c_str());
        return false;
    }
    if (m_ActiveScene == &scene) {
        for (Scene* other : m_Scenes) {
            if (other != &scene && other->IsLoaded()) {
                SetActiveScene(other);
                break;
            }
        }
    }
    scene.DestroyRootGameObjects();
    EngineEventCallbacks::Get().sceneUnloading.Invoke(&scene);
    scene.DestroyLevelManagers();
    scene.SetLoadState(kSceneNotLoaded);
    return true;
}

void SceneManager::DestroyScene(size_t index)
{
    Scene* scene = m_Scenes[index];
    m_Scenes.erase(m_Scenes.begin() + index);
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    for (size_t stacked = m_LoadingStack.size(); stacked-- > 0;)
        if (m_LoadingStack[stacked] == scene)
            m_LoadingStack.erase(m_LoadingStack.begin() + stacked);
    DeleteWithLabel(scene, kMemSceneManager);
}

bool SceneManager::RemoveScene(Scene& scene)
{
    const int index = IndexOfScene(&scene);
    if (index < 0)
        return false;
    DestroyScene(static_cast<size_t>(index));
    return true;
}

bool SceneManager::UnloadAndRemoveScene(Scene& scene)
{
    return UnloadScene(scene) && RemoveScene(scene);
}

void SceneManager::UnloadAllScenes()
{
    for (size_t index = 0; index < m_Scenes.size(); ++index)
        if (m_Scenes[index]->IsLoaded())
            EngineEventCallbacks::Get().sceneUnloading.Invoke(m_Scenes[index]);
    for (size_t index = m_Scenes.size(); index-- > 0;) {
        Scene* scene = m_Scenes[index];
        if (scene->GetLoadState() == kSceneLoading)
            continue;
        if (scene->IsLoaded()) {
            scene->DestroyLevelManagers();
            scene->UnlinkAllRoots();
        }
        DestroyScene(index);
    }
    m_ActiveScene = nullptr;
}

void SceneManager::MergeScenes(Scene& source, Scene& destination)
{
    if (&source == &destination || !ContainsScene(&source) || !ContainsScene(&destination))
        return;
    source.MoveRootsTo(destination);
    if (UnloadScene(source))
        RemoveScene(source);
}

// ---- Kept objects ----

bool SceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = KeptGameObjectOf(object);
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!gameObject || (transform && transform->GetParent())) {
        ORBEL_WARNING("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    m_DontDestroyOnLoad.push_back(gameObject->GetInstanceID());
    if (transform)
        transform->LeaveSceneRoots();
    return true;
}

void SceneManager::CollectDontDestroyOnLoadObjects(SceneObjectIDSet& objects)
{
    objects.clear();
    size_t index = 0;
    while (index < m_DontDestroyOnLoad.size()) {
        const int instanceID = m_DontDestroyOnLoad[index];
        if (instanceID != 0 && ResolveNullable(instanceID)) {
            CollectReferencedObjects(instanceID, objects);
            ++index;
            continue;
        }
        // The last ID takes the place of a gone one and is looked at next.
        m_DontDestroyOnLoad[index] = m_DontDestroyOnLoad.back();
        m_DontDestroyOnLoad.pop_back();
    }
}

// ---- Finding scenes to load ----

bool FindSceneToLoad(const EngineString& name, int buildIndex, SceneToLoad& result)
{
    result = SceneToLoad();
    const BuildSettingsQuery* settings = GetBuildSettingsQuery();
    const int sceneCount = settings ? settings->GetSceneCount() : 0;

    if (buildIndex == -1) {
        if (SceneManager::IsSceneInLoadedAssetBundle(name)) {
            result.scenePath = SceneManager::GetAssetBundleScenePath(name);
            result.levelFilePath = result.scenePath;
            result.sharedAssetsPath = result.scenePath + ".sharedAssets";
            return true;
        }
        result.buildIndex = settings ? settings->FindSceneIndex(name) : -1;
    } else {
        result.buildIndex = buildIndex;
        if (static_cast<unsigned>(buildIndex) >= static_cast<unsigned>(sceneCount))
            return false;
    }

    if (settings && static_cast<unsigned>(result.buildIndex) < static_cast<unsigned>(sceneCount)) {
        result.scenePath = settings->GetScenePath(result.buildIndex);
        result.levelFilePath = settings->GetLevelFileName(result.buildIndex);
    }
    if (!result.scenePath.empty() || !result.levelFilePath.empty()) {
        result.sharedAssetsPath = FormatString("sharedassets%d.assets", result.buildIndex);
        return true;
    }

    const EngineString message = FormatString(
        "Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or the AssetBundle "
        "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
        name.c_str(), buildIndex);
    ORBEL_ERROR(message.c_str());
    return false;
}
