#include "Runtime/Loading/LoadOperations.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Loading/LevelLoadHooks.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Loading/UnusedAssets.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneLoader.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/SerializedFile/PreloadData.h"

#include <unordered_set>

namespace {
constexpr float kReadProgressScale = 0.9f;
constexpr int kGlobalGameManagerClassID = 6;
// Classes integrated one by one through the queues rather than woken with the scene.
constexpr int kSeparatelyIntegratedClassIDs[] = {21, 213, 74, 27, 43};

bool WakesWithScene(int classID)
{
    for (int separate : kSeparatelyIntegratedClassIDs)
        if (IsDerivedFromClassID(classID, separate))
            return false;
    return true;
}

void CountRunningLoad()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->runningLoads.fetch_add(1, std::memory_order_relaxed);
}

void PublishProgress(Object&, void* operation)
{
    static_cast<ObjectBatchLoadOperation*>(operation)->SyncTrackedProgress();
}
} // namespace

// ---- Batches of objects ----

ObjectBatchLoadOperation::ObjectBatchLoadOperation(const int* instanceIDs, size_t count) : m_InstanceIDs(kMemThread)
{
    if (instanceIDs && count > 0)
        m_InstanceIDs.assign(instanceIDs, instanceIDs + count);
}

ObjectBatchLoadOperation* ObjectBatchLoadOperation::CreateForResources(const EngineString& path)
{
    ObjectBatchLoadOperation* operation = new ObjectBatchLoadOperation();
    if (ResourceManager* resources = GetResourceManager()) {
        const auto range = path.empty() ? resources->GetAll() : resources->GetPathRange(path);
        std::unordered_set<int> seen;
        for (auto entry = range.first; entry != range.second; ++entry)
            resources->GetDependencies(entry->second.GetInstanceID(), operation->m_InstanceIDs, seen);
    }
    if (operation->m_InstanceIDs.empty())
        operation->CompleteWithoutQueue();
    else
        GetLoadOperationQueue().Add(*operation);
    return operation;
}

void ObjectBatchLoadOperation::SetUpTracker(ProgressTracker& tracker, float total)
{
    tracker.output = &m_TrackedProgress;
    tracker.scale = kReadProgressScale;
    tracker.total = total;
    tracker.callbacks.push_back({&IntegrationQueues::QueueObjectForIntegration, &m_Queues});
    tracker.callbacks.push_back({&PublishProgress, this});
}

void ObjectBatchLoadOperation::SyncTrackedProgress()
{
    SetProgress(m_TrackedProgress);
}

void ObjectBatchLoadOperation::RunOnLoadingThread()
{
    CountRunningLoad();
    if (AssetFileManager* manager = GetAssetFileManager()) {
        ProgressTracker tracker;
        SetUpTracker(tracker, static_cast<float>(m_InstanceIDs.size()));
        {
            BulkAllocationScope bulk; // the batch's objects are many and alike
            manager->LoadObjectList(m_InstanceIDs.data(), static_cast<int>(m_InstanceIDs.size()), &tracker);
        }
        m_Queues.PushActivatingIDs();
    }
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

bool ObjectBatchLoadOperation::DrainQueues(int32_t budgetMilliseconds)
{
    if (!m_Queues.Drain(budgetMilliseconds))
        return false;
    SubstanceSystem* system = GetSubstanceSystem();
    return !system || !system->IsBusy();
}

bool ObjectBatchLoadOperation::IntegrateStep(int32_t budgetMilliseconds)
{
    return DrainQueues(budgetMilliseconds);
}

void ObjectBatchLoadOperation::FinishOnMainThread()
{
    m_Queues.Clear();
}

// ---- Scenes ----

SceneFileLoadOperation::SceneFileLoadOperation(Scene& scene, const EngineString& scenePath, int loadMode,
                                               bool immediate)
    : m_Scene(&scene), m_ScenePath(scenePath), m_SharedAssetsPath(scene.GetSharedAssetsPath()),
      m_AwakeQueue(kMemSerialization), m_LoadMode(loadMode), m_Immediate(immediate)
{
}

SceneFileLoadOperation::~SceneFileLoadOperation()
{
    DiscardAwakeQueue();
    SceneManager* manager = GetSceneManager();
    if (m_Scene && manager && manager->ContainsScene(m_Scene) && m_Scene->GetLoadState() == kSceneLoading)
        manager->RemoveScene(*m_Scene);
}

void SceneFileLoadOperation::DiscardAwakeQueue()
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetBucket(bucket))
            if (item.object)
                DestroyUnregisteredObject(item.object);
    m_AwakeQueue.Clear();
}

bool SceneFileLoadOperation::ReadSceneFile()
{
    AssetFileManager& manager = *GetAssetFileManager();
    bool opened = false;
    {
        MutexLock lock(manager.GetManagerLock());
        opened = manager.FileForPath(m_ScenePath) != nullptr;
    }
    EngineString text = manager.OpenErrorText(m_ScenePath);
    // A missing file has no open result of its own; it must not load as an empty scene without a word.
    if (!opened && text.empty())
        text = FormatString("Unknown error occurred while loading '%s'.", m_ScenePath.c_str());
    if (!text.empty())
        ORBEL_ERROR(text.c_str());
    return opened;
}

void SceneFileLoadOperation::RunOnLoadingThread()
{
    CountRunningLoad();
    AssetFileManager* manager = GetAssetFileManager();
    if (!manager) {
        m_Failed = true;
        SetProgress(kReadProgressScale);
        return;
    }

    // The shared assets the scene needs, as its PreloadData lists them.
    const EngineString& sharedAssetsPath = m_SharedAssetsPath;
    dynamic_array<int> assets(kMemTempAlloc);
    if (!sharedAssetsPath.empty()) {
        const int preloadID = manager->InstanceIDForPath(sharedAssetsPath, 1);
        Object* preload = FindObjectInInstanceIDMapThreadSafe(preloadID);
        if (!preload)
            preload = manager->LoadWithoutIntegrating(preloadID);
        if (preload && IsDerivedFrom(*preload, PreloadData::kClassID))
            static_cast<PreloadData*>(preload)->GetAssets(assets);
    }

    m_Failed = !ReadSceneFile();
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> groupPositions(kMemTempAlloc);
    if (!m_Failed) {
        dynamic_array<int64_t> listed(kMemTempAlloc);
        dynamic_array<int> classIDs(kMemTempAlloc);
        manager->ListObjects(m_ScenePath, listed, classIDs);
        pathIDs.reserve(listed.size());
        groupPositions.reserve(listed.size());
        for (size_t index = 0; index < listed.size(); ++index) {
            if (IsDerivedFromClassID(classIDs[index], kGlobalGameManagerClassID))
                continue;
            if (WakesWithScene(classIDs[index]))
                groupPositions.push_back(static_cast<int>(pathIDs.size()));
            pathIDs.push_back(listed[index]);
        }
    }

    ProgressTracker tracker;
    SetUpTracker(tracker, static_cast<float>(assets.size() + pathIDs.size()));
    manager->LoadObjectList(assets.data(), static_cast<int>(assets.size()), &tracker);
    if (!sharedAssetsPath.empty())
        manager->LoadWholeFile(sharedAssetsPath, nullptr, nullptr, -1, false, &tracker);
    m_Queues.PushActivatingIDs();

    if (!m_Failed) {
        MutexLock lock(manager->GetManagerLock());
        dynamic_array<int> instanceIDs(kMemTempAlloc);
        instanceIDs.resize_initialized(pathIDs.size(), 0);
        {
            BulkAllocationScope bulk; // the scene's objects are many and alike
            manager->LoadWholeFile(m_ScenePath, pathIDs.data(), instanceIDs.data(), static_cast<int>(pathIDs.size()),
                                   true, &tracker);
        }
        dynamic_array<int> group(kMemTempAlloc);
        group.reserve(groupPositions.size());
        for (int position : groupPositions)
            group.push_back(instanceIDs[static_cast<size_t>(position)]);
        // Objects in the awake queue are in neither the activation table nor the registry until activation: no
        // stored key may lead to them meanwhile, or a load would make a second object. A reserved range already
        // maps nothing once closed; without one (then every object of the file is persistent), the scene's
        // objects leave the maps the same way.
        Object* first = group.empty() ? nullptr : manager->FindActivatingObject(group[0]);
        if (first && first->IsPersistent())
            for (int instanceID : group)
                if (Object* object = manager->FindActivatingObject(instanceID)) {
                    manager->ForgetObject(instanceID, false);
                    object->SetPersistent(false);
                }
        manager->MoveToAwakeQueue(group.data(), static_cast<int>(group.size()), m_AwakeQueue);
        m_Queues.PushActivatingIDs();
        if (!manager->IsStreamFile(m_ScenePath))
            manager->CloseFile(m_ScenePath, true);
        if (!sharedAssetsPath.empty() && !manager->IsStreamFile(sharedAssetsPath))
            manager->CloseFile(sharedAssetsPath, true);
    }
    SetProgress(kReadProgressScale);
}

bool SceneFileLoadOperation::IntegrateStep(int32_t budgetMilliseconds)
{
    const bool integrated = DrainQueues(budgetMilliseconds);
    // Activation comes one update after everything was integrated.
    if (integrated && GetState() == kPerformed && !m_DelayedOnce) {
        m_DelayedOnce = true;
        return false;
    }
    return integrated;
}

void SceneFileLoadOperation::FinishOnMainThread()
{
    SceneManager* manager = GetSceneManager();
    m_Queues.Clear();
    if (m_Failed || !manager || !manager->ContainsScene(m_Scene)) {
        // Nothing was read: the loaded scenes stay as they were and the half-loaded one goes.
        if (manager && manager->ContainsScene(m_Scene))
            manager->RemoveScene(*m_Scene);
        m_Scene = nullptr;
        DiscardAwakeQueue();
        SetProgress(1.0f);
        return;
    }

    manager->BeginSceneIntegration(*m_Scene);
    switch (m_LoadMode) {
    case kLoadSceneSingle:
        ReplaceSceneObjects(true);
        break;
    case kLoadScenePlayerStart:
        ReplaceSceneObjects(false);
        if (Object* physics = ManagerContext::Get().GetManager(ManagerContext::kPhysicsManager))
            physics->AwakeAfterLoad(0);
        break;
    case kLoadSceneAdditive:
    case 5:
        m_AwakeQueue.RegisterAllObjects();
        AwakeSceneObjects();
        break;
    default:
        break;
    }
    manager->EndSceneIntegration();
    m_Scene = nullptr;
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}

void SceneFileLoadOperation::AwakeSceneObjects()
{
    m_Scene->CollectLevelManagers(m_AwakeQueue);
    if (m_LoadMode != kLoadSceneAdditive && m_LoadMode != 5)
        m_Scene->SetManagersInContext();
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.sceneObjectsLoaded.Invoke(m_Scene, static_cast<void*>(&m_AwakeQueue), m_LoadMode);
    m_AwakeQueue.AwakeAfterLoadSortedByID(true);
    events.afterSceneObjectsLoaded.Invoke(m_Scene, static_cast<void*>(&m_AwakeQueue), m_LoadMode);
}

void SceneFileLoadOperation::ReplaceSceneObjects(bool sendLevelLoaded)
{
    SceneManager& manager = *GetSceneManager();
    const LevelLoadHooks* hooks = GetLevelLoadHooks();

    // The kept objects carry the kept flag through the unload, and lose it again afterwards.
    SceneObjectIDSet keptIDs;
    manager.CollectDontDestroyOnLoadObjects(keptIDs);
    dynamic_array<int> marked(kMemTempAlloc);
    for (int instanceID : keptIDs) {
        Object* object = ResolveNullable(instanceID);
        if (object && (object->GetHideFlags() & kHideFlagKeptOnLoad) == 0) {
            object->SetHideFlags(object->GetHideFlags() | kHideFlagKeptOnLoad);
            marked.push_back(instanceID);
        }
    }
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->VideoTexturesOnUnload();
    UnloadTime();
    for (int instanceID : marked)
        if (Object* object = FindObjectInInstanceIDMap(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagKeptOnLoad);

    if (hooks && hooks->resetInputAxes)
        hooks->resetInputAxes();
    m_AwakeQueue.RegisterAllObjects();
    AwakeSceneObjects();
    if (hooks && hooks->completeLevelLoad)
        hooks->completeLevelLoad();
    if (sendLevelLoaded) {
        MessageData data = MessageData::ForInt(m_Scene->GetBuildIndex());
        SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, data);
    }
    EngineEventCallbacks::Get().levelLoaded.Invoke();
    if (hooks && hooks->didLoadLevel)
        hooks->didLoadLevel();
}

// ---- Unused assets ----

void UnusedAssetsSweepOperation::RunOnLoadingThread()
{
    if (AssetFileManager* manager = GetAssetFileManager())
        manager->CloseIdleFiles();
}

void UnusedAssetsSweepOperation::FinishOnMainThread()
{
    UnloadUnusedAssets(m_IncludeManaged);
    SetProgress(1.0f);
}

UnusedAssetsSweepOperation* QueueUnusedAssetsSweep(bool includeManaged)
{
    UnusedAssetsSweepOperation* operation = new UnusedAssetsSweepOperation(includeManaged);
    GetLoadOperationQueue().Add(*operation);
    return operation;
}

// ---- The scene manager's loader ----

namespace {
class QueueSceneLoader : public SceneLoader
{
public:
    AsyncOperation* CreateLoadSceneOperation(Scene& scene, const EngineString& levelFilePath, int loadMode,
                                             bool immediate) override
    {
        return new SceneFileLoadOperation(scene, levelFilePath, loadMode, immediate);
    }
    AsyncOperation* CreateUnloadUnusedAssetsOperation(bool includeManaged) override
    {
        return new UnusedAssetsSweepOperation(includeManaged);
    }
    void QueueOperation(AsyncOperation& operation) override
    {
        // Only this loader's operations come back here.
        GetLoadOperationQueue().Add(static_cast<QueuedLoadOperation&>(operation));
    }
    void RunQueueUntilEmpty() override { GetLoadOperationQueue().CompleteAll(); }
    void ReleaseOperation(AsyncOperation& operation) override { operation.Release(); }
};

QueueSceneLoader g_QueueSceneLoader;
} // namespace

void InstallQueueSceneLoader()
{
    SetSceneLoader(&g_QueueSceneLoader);
}

void RemoveQueueSceneLoader()
{
    if (GetSceneLoader() == &g_QueueSceneLoader)
        SetSceneLoader(nullptr);
}
