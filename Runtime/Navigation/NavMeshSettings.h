#pragma once

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Scene;

// The scene's navigation settings (class ID 196, a level manager in the slot kNavMeshSettings): they name the
// scene's baked navigation data, which the navigation manager loads with the scene.
class NavMeshSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 196;
    static constexpr int kLayoutVersion = 2;

    NavMeshSettings(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    // The data references resolve when the named data exists.
    bool ManagerFlagQuery() const override;

    static void RegisterClass();
    // The navigation module's start and end: the manager and its scene-event handlers.
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        LevelGameManager::Transfer(transfer);
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(m_NavMeshData, "m_NavMeshData");
    }

    PPtr<NavMeshData> m_NavMeshData;
};

// The handlers the navigation module registers, for tests that drive the events.
void NavMeshSettingsSceneLoaded(Scene* scene, void* loadedObjects, int loadMode);
void NavMeshSettingsSceneUnloading(Scene* scene);
void NavMeshSettingsMarkUsed(void* collector);
