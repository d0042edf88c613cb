#include "Runtime/Player/Settings/BuildSettings.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Plugins/PluginManager.h"

#include <string>

namespace {
void LoadBuildPreloadedPlugins()
{
    const BuildSettings* build = GetBuildSettings();
    if (!build)
        return;
    std::vector<EngineString> names;
    for (const PaddedString& name : build->preloadedPlugins)
        names.push_back(name.text);
    LoadPreloadedPlugins(names.data(), names.size());
}
} // namespace

BuildSettings::BuildSettings(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_VersionNumber = VersionToNumber(m_Version.c_str());
    CallbackArray<EngineEventCallback>& loaded = EngineEventCallbacks::Get().globalGameManagersLoaded;
    loaded.Unregister(&LoadBuildPreloadedPlugins);
    loaded.Register(&LoadBuildPreloadedPlugins);
}

BuildSettings::~BuildSettings()
{
    if (GetBuildSettingsQuery() == this)
        SetBuildSettingsQuery(nullptr);
}

void BuildSettings::AwakeAfterLoad(int /*mode*/)
{
    m_LevelNames.resize(scenes.size());
    for (size_t index = 0; index < m_LevelNames.size(); ++index)
        m_LevelNames[index].text = ("level" + std::to_string(index)).c_str();
    m_VersionNumber = VersionToNumber(m_Version.c_str());
    runtimeClassHashes.Sort();
    scriptHashes.Sort();
    SetBuildSettingsQuery(this);
}

int BuildSettings::GetSceneIndexByName(const EngineString& name) const
{
    for (size_t index = 0; index < scenes.size(); ++index) {
        // Both forms are tails of the path without its extension: after the last "/" and after the first.
        const EngineString path = StripPathNameExtension(scenes[index].text);
        const size_t lastSlash = path.rfind('/');
        const char* bare = path.c_str() + (lastSlash == EngineString::npos ? 0 : lastSlash + 1);
        const size_t firstSlash = path.find('/');
        const char* shortPath = firstSlash == EngineString::npos ? "" : path.c_str() + firstSlash + 1;
        if (CompareIgnoreCase(bare, name.c_str()) == 0 || CompareIgnoreCase(shortPath, name.c_str()) == 0)
            return static_cast<int>(index);
    }
    return -1;
}

EngineString BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_LevelNames.size())
        return EngineString();
    return m_LevelNames[static_cast<size_t>(index)].text;
}

void BuildSettings::RegisterClass()
{
    RegisterDerivedClass<BuildSettings, GlobalGameManager>("BuildSettings", false);
}

BuildSettings* GetBuildSettings()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kBuildSettings);
    return manager && IsDerivedFrom(*manager, BuildSettings::kClassID) ? static_cast<BuildSettings*>(manager) : nullptr;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(BuildSettings)
