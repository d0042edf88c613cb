#include "Runtime/Objects/Scene.h"

#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
constexpr int kGameManagerBucket = 0;

bool IsLevelManagerSlot(int slot)
{
    return slot >= Scene::kFirstLevelManagerSlot && slot < ManagerContext::kManagerCount;
}
} // namespace

Scene::Scene(int handle, const EngineString& path, const EngineString& sharedAssetsPath, const Hash128& guid,
             int buildIndex)
    : m_Handle(handle), m_Path(path), m_Name(StripPathNameExtension(GetLastPathNameComponent(path))),
      m_SharedAssetsPath(sharedAssetsPath), m_GUID(guid), m_BuildIndex(buildIndex)
{
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
}

Scene::~Scene()
{
    UnlinkAllRoots();
}

int Scene::GetLevelManagerID(int slot) const
{
    return IsLevelManagerSlot(slot) ? m_LevelManagers[slot - kFirstLevelManagerSlot] : 0;
}

Object* Scene::GetLevelManager(int slot) const
{
    return ResolveNullable(GetLevelManagerID(slot));
}

void Scene::CollectLevelManagers(const AwakeFromLoadQueue& queue)
{
    const ManagerContext& context = ManagerContext::Get();
    for (int& id : m_LevelManagers)
        id = 0;

    const AwakeFromLoadQueue::Bucket& managers = queue.GetBucket(kGameManagerBucket);
    for (int index = 0; index < kLevelManagerCount; ++index) {
        const int classID = context.GetManagerClassID(kFirstLevelManagerSlot + index);
        if (classID == -1)
            continue;
        for (const AwakeFromLoadQueue::Item& item : managers) {
            if (item.classID != classID)
                continue;
            if (ResolveNullable(m_LevelManagers[index])) {
                const EngineString message =
                    FormatString("Multiple managers are loaded of type: %s", ClassIDToName(classID));
                ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, item.instanceID);
                continue;
            }
            Object* object = ResolveNullable(item.instanceID);
            m_LevelManagers[index] = object && IsDerivedFrom(*object, LevelGameManager::kClassID) ? item.instanceID : 0;
        }
    }

    for (int index = 0; index < kLevelManagerCount; ++index) {
        const int classID = context.GetManagerClassID(kFirstLevelManagerSlot + index);
        if (classID == -1 || ResolveNullable(m_LevelManagers[index]))
            continue;
        Object* manager = ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default);
        if (!manager)
            continue;
        manager->Reset();
        manager->AwakeAfterLoad(kAwakeAfterReset);
        manager->SetName(ClassIDToName(classID));
        m_LevelManagers[index] = manager->GetInstanceID();
    }
}

void Scene::SetManagersInContext() const
{
    ManagerContext& context = ManagerContext::Get();
    for (int index = 0; index < kLevelManagerCount; ++index)
        if (Object* manager = ResolveNullable(m_LevelManagers[index]))
            context.SetManager(kFirstLevelManagerSlot + index, manager);
}

void Scene::DestroyLevelManagers()
{
    for (int& id : m_LevelManagers) {
        if (Object* manager = ResolveNullable(id))
            DestroyObjectWithChecks(manager);
        id = 0;
    }
}

size_t Scene::GetRootCount() const
{
    size_t count = 0;
    ForEachRoot([&count](Transform&) { ++count; });
    return count;
}

Transform* Scene::GetFirstRoot() const
{
    return m_Roots.next != &m_Roots ? m_Roots.next->owner : nullptr;
}

void Scene::AddRootTransform(Transform& transform)
{
    if (transform.IsInSceneRoots())
        return;
    transform.JoinSceneRoots(m_Roots, this);
}

void Scene::MoveRootsTo(Scene& destination)
{
    if (&destination == this)
        return;
    while (Transform* root = GetFirstRoot()) {
        root->LeaveSceneRoots();
        root->JoinSceneRoots(destination.m_Roots, &destination);
    }
}

void Scene::UnlinkAllRoots()
{
    while (Transform* root = GetFirstRoot())
        root->LeaveSceneRoots();
}

void Scene::DestroyRootGameObjects()
{
    while (Transform* root = GetFirstRoot()) {
        GameObject* gameObject = root->GetGameObjectPtr();
        DestroyObjectWithChecks(gameObject ? static_cast<Object*>(gameObject) : root);
        // A refused destruction must not hold the loop.
        if (GetFirstRoot() == root)
            root->LeaveSceneRoots();
    }
}
