#pragma once

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainDataRecords.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>

class GameObject;

// What changed, as terrain data tells its users ("OnTerrainChanged" carries it).
enum TerrainChangedFlags : int
{
    kTerrainHeightmap = 1,
    kTerrainTreeInstances = 2,
    kTerrainDelayedHeightmapUpdate = 4,
    kTerrainFlushEverythingImmediately = 8,
    kTerrainRemoveDirtyDetailsImmediately = 16,
    kTerrainWillBeDestroyed = 256,
};

// Everything one terrain is made of (class ID 156): the splat, tree and detail parts and the heightmap, and the
// sorted instance IDs of the game objects that show it, each told of every change.
class TerrainData : public NamedObject
{
public:
    static constexpr int kClassID = 156;

    TerrainData(int label, ObjectCreationMode mode);
    ~TerrainData() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeAfterLoadInBackground() override;
    void CheckConsistency() override;
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }

    // A null game object counts as instance ID 0.
    void AddUser(GameObject* user);
    bool RemoveUser(GameObject* user);
    bool HasUser(GameObject* user) const;
    const dynamic_array<int32_t>& GetUsers() const { return m_Users; }

    void NotifyUsers(int flags);
    void NotifyTreeInstanceChanged(int index);

private:
    void SendToUsers(int flags, int treeIndex);

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int32_t> m_Users{kMemTerrain};
};

void RegisterTerrainClassCallbacks();

template <typename TransferFunction> void TerrainData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase");
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase");
    transfer.Transfer(m_Heightmap, "m_Heightmap");
}
