#include "Runtime/Player/PlayerClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/TimeManager.h"

void RegisterPlayerClassCallbacks()
{
    RegisterClassCallbacks(PlayerSettings::kClassID, &PlayerSettings::RegisterClass, &PlayerSettings::InitializeClass,
                           &PlayerSettings::PostInitializeClass, &PlayerSettings::CleanupClass);
    RegisterClassCallbacks(InputManager::kClassID, &InputManager::RegisterClass, &InitializeKeyNameMap, nullptr,
                           &CleanupKeyNameMap);
    RegisterClassCallbacks(BuildSettings::kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(GraphicsSettings::kClassID, &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RuntimeInitializeOnLoadManager::kClassID, &RuntimeInitializeOnLoadManager::RegisterClass,
                           &RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
                           &RuntimeInitializeOnLoadManager::CleanupClass);
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}
