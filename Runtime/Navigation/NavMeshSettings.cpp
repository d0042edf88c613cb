#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/UnusedAssetCollector.h"

namespace {
// Modes whose level managers stay out of the manager context.
bool KeepsManagersOutOfContext(int loadMode)
{
    return loadMode == 1 || loadMode == 5;
}

NavMeshSettings* SettingsAmongLoaded(const AwakeFromLoadQueue& loaded)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : loaded.GetBucket(bucket)) {
            if (item.instanceID == 0 || !IsDerivedFromClassID(item.classID, NavMeshSettings::kClassID))
                continue;
            if (Object* object = loaded.Obtain(item))
                return static_cast<NavMeshSettings*>(object);
        }
    return nullptr;
}
} // namespace

NavMeshSettings::NavMeshSettings(int label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
}

bool NavMeshSettings::ManagerFlagQuery() const
{
    return m_NavMeshData.Resolve() != nullptr;
}

void NavMeshSettings::RegisterClass()
{
    RegisterDerivedClass<NavMeshSettings, LevelGameManager>("NavMeshSettings", false);
}

void NavMeshSettings::InitializeClass()
{
    CreateNavMeshManager();
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.sceneUnloading.Register(&NavMeshSettingsSceneUnloading);
    events.sceneObjectsLoaded.Register(&NavMeshSettingsSceneLoaded);
    events.markUnusedAssets.Register(&NavMeshSettingsMarkUsed);
}

void NavMeshSettings::CleanupClass()
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.sceneUnloading.Unregister(&NavMeshSettingsSceneUnloading);
    events.sceneObjectsLoaded.Unregister(&NavMeshSettingsSceneLoaded);
    events.markUnusedAssets.Unregister(&NavMeshSettingsMarkUsed);
    DestroyNavMeshManager();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NavMeshSettings)

void NavMeshSettingsSceneLoaded(Scene* scene, void* loadedObjects, int loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!scene || !manager)
        return;
    NavMeshSettings* settings = nullptr;
    if (KeepsManagersOutOfContext(loadMode)) {
        if (loadedObjects)
            settings = SettingsAmongLoaded(*static_cast<const AwakeFromLoadQueue*>(loadedObjects));
    } else {
        Object* slot = ManagerContext::Get().GetManager(ManagerContext::kNavMeshSettings);
        if (slot && IsDerivedFrom(*slot, NavMeshSettings::kClassID))
            settings = static_cast<NavMeshSettings*>(slot);
    }
    if (settings)
        manager->AddSceneData(scene->GetHandle(), settings->m_NavMeshData.Resolve());
}

void NavMeshSettingsSceneUnloading(Scene* scene)
{
    if (NavMeshManager* manager = GetNavMeshManager(); manager && scene)
        manager->OnSceneUnloading(scene->GetHandle());
}

void NavMeshSettingsMarkUsed(void* collector)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager || !collector)
        return;
    for (int instanceID : manager->GetSurfaceDataInstanceIDs())
        static_cast<UnusedAssetCollector*>(collector)->MarkInstanceID(instanceID);
}
