#pragma once

#include "Runtime/Culling/OcclusionComponents.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cstdint>

// What the stored renderer references are typed as; only their instance IDs are used here.
struct OcclusionRendererReference
{
    static constexpr int kClassID = 25;
};

// The scene's occlusion settings (class ID 29, a level manager in the slot kSceneSettings): the baked occlusion
// data, held as the bridge's loaded handle, and the tables naming the data's renderers and portals. The data's user
// index u of a static object names m_PVSObjectsArray[u]; of a portal, m_PVSPortalsArray[u - objects].
class SceneSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 29;

    SceneSettings(int label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    ~SceneSettings() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;

    static void RegisterClass();

    const void* GetOcclusionData() const { return m_OcclusionData; }
    bool HasOcclusionData() const { return m_OcclusionData != nullptr; }
    // Replaces the held data by a load of the bytes (none for an empty array).
    void LoadData(const uint8_t* bytes, size_t size);
    // Loads the bytes and keeps them as they are for writing, even when they are refused: the data writer's
    // fixtures store old or damaged data this way.
    void StoreData(const uint8_t* bytes, size_t size);
    // The renderer and portal tables as instance IDs (a reference is its instance ID).
    const int32_t* GetObjectInstanceIDs(size_t* count) const;
    const int32_t* GetPortalInstanceIDs(size_t* count) const;
    void SetObjects(const dynamic_array<PPtr<OcclusionRendererReference>>& objects) { m_PVSObjectsArray = objects; }
    void SetPortals(const dynamic_array<PPtr<OcclusionPortal>>& portals) { m_PVSPortalsArray = portals; }

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void UnloadData();
    // The held data's bytes, for writing.
    dynamic_array<uint8_t> CopyDataBytes() const;

    void* m_OcclusionData = nullptr;
    dynamic_array<uint8_t> m_StoredBytes{kMemDynamicArray};
    dynamic_array<PPtr<OcclusionRendererReference>> m_PVSObjectsArray;
    dynamic_array<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};

template <typename TransferFunction> void SceneSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading) {
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        transfer.Transfer(bytes, "m_PVSData");
        bool read = true;
        if constexpr (requires { transfer.DidReadLastField(); })
            read = transfer.DidReadLastField();
        if (read)
            LoadData(bytes.data(), bytes.size());
    } else {
        dynamic_array<uint8_t> bytes = CopyDataBytes();
        transfer.Transfer(bytes, "m_PVSData");
    }
    transfer.Align();
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}

// The active scene's settings (the manager in kSceneSettings), or null.
SceneSettings* GetActiveSceneSettings();

// The node scene's view of the active scene's data through the bridge; the occlusion module installs it.
void InstallSceneOcclusionBinding(bool install);
