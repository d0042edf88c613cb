#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>

namespace {
int UserInstanceID(const GameObject* user)
{
    return user ? user->GetInstanceID() : 0;
}

// The engine's final clean-up: terrain data goes before the objects it would tell.
void DestroyAllTerrainData()
{
    ObjectPtrArray objects(kMemTempAlloc);
    FindObjectsOfClass(TerrainData::kClassID, objects, false);
    for (Object* object : objects)
        DeleteObject(object);
}
} // namespace

TerrainData::TerrainData(int label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, m_TreeDatabase),
      m_Heightmap(this)
{
}

TerrainData::~TerrainData() = default;

void TerrainData::RegisterClass()
{
    RegisterDerivedClass<TerrainData, NamedObject>("TerrainData", false);
}

void TerrainData::InitializeClass()
{
    EngineEventCallbacks::Get().beforeCleanupObjects.Register(&DestroyAllTerrainData);
}

void TerrainData::CleanupClass()
{
    EngineEventCallbacks::Get().beforeCleanupObjects.Unregister(&DestroyAllTerrainData);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TerrainData)

void TerrainData::PrepareForDeletion()
{
    NamedObject::PrepareForDeletion();
    NotifyUsers(kTerrainWillBeDestroyed);
    m_TreeDatabase.Cleanup();
    m_SplatDatabase.DeleteGeneratedMaps();
    m_DetailDatabase.DestroyAtlasTexture();
}

void TerrainData::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    m_TreeDatabase.RefreshPrototypes();
    m_DetailDatabase.RefreshPrototypes();
    m_SplatDatabase.AwakeAfterLoad();
    NotifyUsers(kTerrainFlushEverythingImmediately);
    m_Heightmap.UpdateHeightFieldAndColliders();
}

void TerrainData::AwakeAfterLoadInBackground()
{
    m_SplatDatabase.GenerateBasemapDeferred();
    // Patches past their arrays would be read out of bounds by everything that walks them.
    m_DetailDatabase.ValidateStoredSizes();
    m_DetailDatabase.EmptyMismatchedPatches();
    m_DetailDatabase.SetDetailPrototypesDirty();
}

void TerrainData::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_DetailDatabase.ValidateStoredSizes();
    m_DetailDatabase.EmptyMismatchedPatches();
    m_DetailDatabase.ValidateLayers();
    m_TreeDatabase.ValidateTrees();
}

void TerrainData::AddUser(GameObject* user)
{
    const int id = UserInstanceID(user);
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        m_Users.insert(at, id);
}

bool TerrainData::RemoveUser(GameObject* user)
{
    const int id = UserInstanceID(user);
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        return false;
    m_Users.erase(at);
    return true;
}

bool TerrainData::HasUser(GameObject* user) const
{
    return std::binary_search(m_Users.begin(), m_Users.end(), UserInstanceID(user));
}

// The terrain component hears of changes first; every user then gets the message. A tree index >= 0 names the one
// changed tree (the message carries "tree instances").
void TerrainData::SendToUsers(int flags, int treeIndex)
{
    // A user's handler may change the list: walk a copy.
    dynamic_array<int32_t> users(kMemTempAlloc);
    users.assign(m_Users.begin(), m_Users.end());
    for (int32_t id : users) {
        if (id == 0)
            continue;
        Object* object = FindObjectInInstanceIDMap(id);
        if (!object)
            object = LoadObjectByInstanceID(id);
        if (!object || !IsDerivedFrom(*object, GameObject::kClassID))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (Component* component = gameObject->FindComponentDerivedFrom(Terrain::kClassID)) {
            Terrain* terrain = static_cast<Terrain*>(component);
            if (treeIndex >= 0)
                terrain->OnTreeInstanceChanged(treeIndex);
            else
                terrain->OnTerrainChanged(flags);
        }
        MessageData data = MessageData::ForInt(flags);
        gameObject->SendMessage(kOnTerrainChanged, data);
    }
}

void TerrainData::NotifyUsers(int flags)
{
    SendToUsers(flags, -1);
}

void TerrainData::NotifyTreeInstanceChanged(int index)
{
    SendToUsers(kTerrainTreeInstances, index < 0 ? 0 : index);
}

void RegisterTerrainClassCallbacks()
{
    RegisterClassCallbacks(TerrainData::kClassID, &TerrainData::RegisterClass, &TerrainData::InitializeClass, nullptr,
                           &TerrainData::CleanupClass);
    RegisterTerrainComponentClassCallbacks();
    RegisterWindZoneClassCallbacks();
    RegisterTreeClassCallbacks();
}
