#include "Runtime/Objects/ManagerContext.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstdio>

namespace {
constexpr int kPreloadDataClassID = 150;
constexpr int64_t kPreloadDataLocalID = 1;

const char* const kSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "OrbelAdsSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "OrbelAnalyticsManager",
    "OrbelConnectSettings",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// The managers needed before graphics exist, in loading order.
const int kEarlyGlobalManagerSlots[] = {
    ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
    ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
    ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager,
};

ManagerContext g_ManagerContext;

// In the global managers file the manager of slot s is the object with local ID s + 1.
int64_t LocalIDOfSlot(int slot)
{
    return static_cast<int64_t>(slot) + 1;
}

// The registered object of the file object, else its load; objects outside the class tree count as none.
Object* ResolveFileObject(const EngineString& path, int64_t localID)
{
    const int instanceID = GetInstanceIDForFileObject(path, localID);
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveNullable(instanceID);
    return object && IsDerivedFrom(*object, Object::kClassID) ? object : nullptr;
}

// A loaded global manager only when its class derives from the slot's: the object another class's row put there
// is not what the slot's users take it for, and it is destroyed with the other objects of its class, so the slot
// would keep it past its end. Such a row is reported and the slot left empty, as for a missing manager.
Object* GlobalManagerOfSlot(const EngineString& path, int slot)
{
    Object* object = ResolveFileObject(path, LocalIDOfSlot(slot));
    const int expected = g_ManagerContext.GetManagerClassID(slot);
    if (!object || IsDerivedFrom(*object, expected))
        return object;
    ORBEL_ERROR(FormatString("The game manager at path ID %lld of '%s' is of class %s (%d), not %s (%d): it is "
                             "not used.",
                             static_cast<long long>(LocalIDOfSlot(slot)), path.c_str(), GetClassName(*object),
                             object->GetClassID(), ClassIDToName(expected), expected)
                    .c_str());
    return nullptr;
}

EngineString FormatEarlyManagerFailure(int slot)
{
    const int classID = g_ManagerContext.GetManagerClassID(slot);
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
                  "mismatching\r\neditor and platform support versions.",
                  ClassIDToName(classID), slot);
    return EngineString(text);
}
} // namespace

ManagerContext& ManagerContext::Get()
{
    return g_ManagerContext;
}

const char* ManagerContext::GetSlotClassName(int slot)
{
    return slot >= 0 && slot < kManagerCount ? kSlotClassNames[slot] : "";
}

void ManagerContext::InitializeClassIDs()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        m_ManagerClassIDs[slot] = ClassNameToClassID(kSlotClassNames[slot]);
}

void ManagerContext::InitializeClassIDsEntry()
{
    g_ManagerContext.InitializeClassIDs();
}

void ManagerContext::ClearSlotsHolding(const Object* object)
{
    for (Object*& manager : m_Managers)
        if (manager == object)
            manager = nullptr;
}

void ManagerContext::ClearAtStart()
{
    for (Object*& manager : m_Managers)
        manager = nullptr;
}

EngineString LoadEarlyGlobalManagers(const EngineString& globalManagersPath)
{
    for (int slot : kEarlyGlobalManagerSlots) {
        Object* manager = ResolveFileObject(globalManagersPath, LocalIDOfSlot(slot));
        // An object of another class never enters the slot: start-up ends here, but nothing may find it there.
        const bool fits = manager && IsDerivedFrom(*manager, g_ManagerContext.GetManagerClassID(slot));
        g_ManagerContext.SetManager(slot, fits ? manager : nullptr);
        if (!fits)
            return FormatEarlyManagerFailure(slot);
    }
    return EngineString();
}

EngineString LoadGameManagerAssets(const EngineString& globalManagersPath, const EngineString& assetsPath,
                                   unsigned int slotMask)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot) {
        if ((slotMask & (1u << slot)) == 0 || g_ManagerContext.GetManagerClassID(slot) == -1)
            continue;
        g_ManagerContext.SetManager(slot, GlobalManagerOfSlot(globalManagersPath, slot));
    }

    Object* preloadData = ResolveFileObject(assetsPath, kPreloadDataLocalID);
    if (!preloadData || !IsDerivedFrom(*preloadData, kPreloadDataClassID))
        return EngineString("PreloadData is missing. It should always be there.");

    InstanceIDArray preloadIDs;
    if (ObjectPersistence* persistence = GetObjectPersistence())
        persistence->GetPreloadInstanceIDs(*preloadData, preloadIDs);
    LoadObjectsByInstanceIDs(preloadIDs.data(), static_cast<int>(preloadIDs.size()));
    if (LoadFileCompletely(assetsPath) != 0)
        return EngineString("PlayerInitEngineGraphics: Loading game manager assets failed");

    ReserveInstanceIDRanges();
    return EngineString();
}
