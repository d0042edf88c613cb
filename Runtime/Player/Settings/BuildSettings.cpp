#include "Runtime/Player/Settings/BuildSettings.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"

#include <string>

BuildSettings::BuildSettings(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_VersionNumber = VersionToNumber(m_Version.c_str());
}

void BuildSettings::AwakeAfterLoad(int /*mode*/)
{
    m_LevelNames.resize(scenes.size());
    for (size_t index = 0; index < m_LevelNames.size(); ++index)
        m_LevelNames[index].text = ("level" + std::to_string(index)).c_str();
    m_VersionNumber = VersionToNumber(m_Version.c_str());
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
