#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

class Object;

// The current instance of every game manager, one fixed slot each: slots 0-22 hold the global managers,
// 23-26 the level managers of the active scene. Main thread only.
class ManagerContext
{
public:
    enum Slot : int
    {
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kMonoManager,
        kGraphicsSettings,
        kTimeManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        kNavMeshAreas,
        kPhysics2DSettings,
        kOrbelAdsSettings,
        kClusterInputManager,
        kRuntimeInitializeOnLoadManager,
        kCloudWebServicesManager,
        kOrbelAnalyticsManager,
        kOrbelConnectSettings,
        kSceneSettings,
        kRenderSettings,
        kLightmapSettings,
        kNavMeshSettings,
        kManagerCount
    };
    static constexpr int kGlobalManagerCount = kSceneSettings;

    static ManagerContext& Get();
    // Class name of each slot, as the class registry knows it.
    static const char* GetSlotClassName(int slot);

    // No range check: callers pass one of the fixed slots.
    Object* GetManager(int slot) const { return m_Managers[slot]; }
    void SetManager(int slot, Object* manager) { m_Managers[slot] = manager; }
    bool HasManager(int slot) const { return m_Managers[slot] != nullptr; }
    // Empties every slot that holds the object, which is going away: no pass of the clean-up may find it there.
    void ClearSlotsHolding(const Object* object);
    // -1 when the slot's class is not registered.
    int GetManagerClassID(int slot) const { return m_ManagerClassIDs[slot]; }

    // Resolves each slot's class by name; unregistered classes leave -1.
    void InitializeClassIDs();
    static void InitializeClassIDsEntry();
    // Empties every slot; done once before start-up and again at engine clean-up.
    void ClearAtStart();

private:
    Object* m_Managers[kManagerCount] = {};
    int m_ManagerClassIDs[kManagerCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The player is always in play mode.
inline bool IsInPlayMode()
{
    return true;
}

// Fills the slots the player needs before graphics exist from the global managers file; empty on success,
// else the failure text naming the first missing or wrong-class manager.
EngineString LoadEarlyGlobalManagers(const EngineString& globalManagersPath);
// Fills every loadable global slot selected by the mask, loads the preloaded and all game-manager assets
// and reserves the instance-ID ranges; empty on success, else the failure text.
EngineString LoadGameManagerAssets(const EngineString& globalManagersPath, const EngineString& assetsPath,
                                   unsigned int slotMask);
