#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/KeyNames.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <string>
#include <utility>
#include <vector>

namespace {
const char kGlobalManagers[] = "Data/globalgamemanagers";

std::string EarlyFailureText(const char* className, int slot)
{
    return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
           ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
           "versions.";
}

std::vector<std::string> AxisNames(const InputManager& manager)
{
    std::vector<std::string> names;
    for (const InputAxis& axis : manager.GetAxes())
        names.push_back(axis.GetName().c_str());
    return names;
}
} // namespace

class SettingsManagersTest : public PlayerObjectTest
{
protected:
    void StoreManager(int slot, int classID) { m_Persistence.AddStoredObject(kGlobalManagers, slot + 1, classID); }
    void StoreEarlyManagers()
    {
        StoreManager(ManagerContext::kPlayerSettings, PlayerSettings::kClassID);
        StoreManager(ManagerContext::kInputManager, InputManager::kClassID);
        StoreManager(ManagerContext::kBuildSettings, BuildSettings::kClassID);
        StoreManager(ManagerContext::kGraphicsSettings, GraphicsSettings::kClassID);
        StoreManager(ManagerContext::kQualitySettings, QualitySettings::kClassID);
        StoreManager(ManagerContext::kRuntimeInitializeOnLoadManager, RuntimeInitializeOnLoadManager::kClassID);
    }

    // The object's bytes after a trip through the mode must equal what was written.
    template <typename T> void ExpectEveryModeRestores(T& stored)
    {
        const std::vector<uint8_t> expected = BytesOf(stored);
        for (CopyMode mode : kCopyModes) {
            SCOPED_TRACE(ModeName(mode));
            T* read = Produce<T>();
            ASSERT_TRUE(CopyThrough(mode, stored, *read));
            EXPECT_EQ(BytesOf(*read), expected);
        }
    }
};

TEST_F(SettingsManagersTest, EarlyManagersLoadIntoTheirSlotsWithTheirOwnClasses)
{
    StoreEarlyManagers();
    EXPECT_EQ(LoadEarlyGlobalManagers(EngineString(kGlobalManagers)), "");
    EXPECT_NE(GetPlayerSettings(), nullptr);
    EXPECT_NE(GetInputManager(), nullptr);
    EXPECT_NE(GetBuildSettings(), nullptr);
    EXPECT_NE(GetQualitySettings(), nullptr);
    EXPECT_TRUE(ManagerContext::Get().HasManager(ManagerContext::kGraphicsSettings));
    EXPECT_TRUE(ManagerContext::Get().HasManager(ManagerContext::kRuntimeInitializeOnLoadManager));
}

TEST_F(SettingsManagersTest, AMissingOrWrongClassEarlyManagerNamesItsSlot)
{
    StoreEarlyManagers();
    m_Persistence.m_StoredClasses.erase(
        m_Persistence.InstanceIDFor(kGlobalManagers, ManagerContext::kBuildSettings + 1));
    EXPECT_EQ(LoadEarlyGlobalManagers(EngineString(kGlobalManagers)).c_str(), EarlyFailureText("BuildSettings", 10));

    // A time manager where the player settings belong.
    m_Persistence.m_FileObjectIDs.clear();
    m_Persistence.m_StoredClasses.clear();
    StoreEarlyManagers();
    StoreManager(ManagerContext::kPlayerSettings, TimeManager::kClassID);
    const std::string failure = LoadEarlyGlobalManagers(EngineString(kGlobalManagers)).c_str();
    EXPECT_EQ(failure, EarlyFailureText("PlayerSettings", 0));
}

TEST_F(SettingsManagersTest, KeyNamesAndCodes)
{
    const std::pair<const char*, int> named[] = {
        {"space", 32},
        {"joystick 11 button 19", 569},
        {"mouse 6", 329},
        {"a", 97},
        {"[", 91},
        {"world 95", 255},
        {"[9]", 265},
        {"equals", 272},
        {"f15", 296},
        {"undo", 322},
        {"!", 33},
        {"joystick button 19", 349},
        {"joystick 1 button 0", 350},
    };
    for (const auto& [name, code] : named) {
        SCOPED_TRACE(name);
        EXPECT_EQ(StringToKey(name), code);
        EXPECT_STREQ(KeyToString(code), name);
    }
    for (const char* unknown : {"Space", "", "joystick 12 button 0", "A"})
        EXPECT_EQ(StringToKey(unknown), 0) << unknown;
    for (int unnamed : {0, 37, 65, 297, 600, -1})
        EXPECT_STREQ(KeyToString(unnamed), "") << unnamed;
    int namedCount = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
        namedCount += *KeyToString(code) != '\0';
    EXPECT_EQ(namedCount, 478);
}

TEST_F(SettingsManagersTest, InputAxesStoreKeyNamesAndOldListsGainSubmitAndCancel)
{
    InputManager* stored = Produce<InputManager>();
    ASSERT_EQ(stored->GetAxes().size(), 18u);
    EXPECT_EQ(stored->GetAxes()[0].positiveButton, StringToKey("right"));
    EXPECT_TRUE(stored->GetAxes()[10].invert);
    ExpectEveryModeRestores(*stored);

    stored->GetAxes().clear();
    stored->GetAxes().emplace_back("A").positiveButton = StringToKey("mouse 2");
    stored->GetAxes().emplace_back("B").altNegativeButton = StringToKey("joystick 3 button 4");
    ExpectEveryModeRestores(*stored);

    // Version 2 data reads back as stored; version 1 data gains the last three default axes.
    TypeTree tree;
    GenerateTypeTree(*stored, tree);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*stored, bytes));
    InputManager* current = Produce<InputManager>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*current, tree, bytes));
    EXPECT_EQ(AxisNames(*current), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(current->GetAxes()[1].altNegativeButton, 350 + 2 * 20 + 4);
    EXPECT_EQ(current->GetAxes()[1].GetNameHash(), ComputeAxisNameHash("B"));

    tree.Nodes()[0].m_Version = 1;
    InputManager* old = Produce<InputManager>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*old, tree, bytes));
    EXPECT_EQ(AxisNames(*old), (std::vector<std::string>{"A", "B", "Submit", "Submit", "Cancel"}));
}

TEST_F(SettingsManagersTest, BuildQualityAndStartupMethodManagersRestoreInEveryMode)
{
    BuildSettings* build = Produce<BuildSettings>();
    build->scenes.push_back({"Assets/Main.ext"});
    build->scenes.push_back({"Assets/Sub/Level.ext"});
    build->preloadedPlugins.push_back({"plugin"});
    build->hasClusterRendering = true;
    build->m_Version = "3.1.0f2";
    HashMapEntry<int32_t> classHash;
    classHash.first = 129;
    classHash.second.hashData.bytes[3] = 7;
    build->runtimeClassHashes.entries.push_back(classHash);
    HashMapEntry<Hash128> scriptHash;
    scriptHash.first.hashData.bytes[0] = 1;
    scriptHash.second.hashData.bytes[15] = 2;
    build->scriptHashes.entries.push_back(scriptHash);
    build->m_GraphicsAPIs.push_back(17);
    ExpectEveryModeRestores(*build);
    build->AwakeAfterLoad(2);
    EXPECT_EQ(build->GetLevelName(1), "level1");
    EXPECT_EQ(build->GetLevelName(2), "");
    EXPECT_GT(build->GetVersionNumber(), VersionToNumber("2.6.1f3"));

    QualitySettings* quality = Produce<QualitySettings>();
    ASSERT_EQ(quality->GetLevels().size(), 6u);
    EXPECT_EQ(quality->GetCurrentIndex(), 5);
    EXPECT_EQ(quality->GetLevels()[3].name, "Good");
    EXPECT_EQ(quality->GetLevels()[4].antiAliasing, 2);
    quality->m_QualitySettings[2].softVegetation = true;
    quality->m_StrippedMaximumLODLevel = 2;
    ExpectEveryModeRestores(*quality);

    RuntimeInitializeOnLoadManager* methods = Produce<RuntimeInitializeOnLoadManager>();
    methods->m_AssemblyNames.push_back({"Assembly-CSharp"});
    methods->m_NamespaceNames.push_back({""});
    RuntimeInitializeClassInfo classInfo;
    classInfo.m_ClassName = "Boot";
    classInfo.m_NumOfMethods = 1;
    classInfo.m_IsOrbelClass = true;
    methods->m_ClassInfos.push_back(classInfo);
    RuntimeInitializeMethodInfo method;
    method.m_MethodName = "Start";
    method.m_OrderNumber = -3;
    methods->m_ClassMethodInfos.push_back(method);
    methods->m_BeforeMethodExecutionOrders.push_back(0);
    methods->m_AfterOrbelMethodExecutionOrders.push_back(0);
    ExpectEveryModeRestores(*methods);
}

TEST_F(SettingsManagersTest, QualityConsistencyClampsStoredLevels)
{
    QualitySettings* quality = Produce<QualitySettings>();
    QualitySetting& level = quality->m_QualitySettings[0];
    level.pixelLightCount = -4;
    level.shadows = 7;
    level.shadowResolution = -1;
    level.shadowProjection = 9;
    level.shadowCascades = 3;
    level.shadowDistance = -15.0f;
    level.shadowNearPlaneOffset = -2.0f;
    level.blendWeights = 40;
    level.textureQuality = 11;
    level.anisotropicTextures = -2;
    level.antiAliasing = 5;
    level.vSyncCount = 2000000000;
    level.lodBias = -0.5f;
    level.maximumLODLevel = 8;
    level.particleRaycastBudget = -7;
    quality->m_QualitySettings[1].vSyncCount = -3;
    quality->m_QualitySettings[2].blendWeights = 3;
    quality->m_CurrentQuality = 99;
    quality->CheckConsistency();

    EXPECT_EQ(level.pixelLightCount, 0);
    EXPECT_EQ(level.shadows, 2);
    EXPECT_EQ(level.shadowResolution, 0);
    EXPECT_EQ(level.shadowProjection, 1);
    EXPECT_EQ(level.shadowCascades, 2);
    EXPECT_EQ(level.shadowDistance, 0.0f);
    EXPECT_EQ(level.shadowNearPlaneOffset, 0.0f);
    EXPECT_EQ(level.blendWeights, 4);
    EXPECT_EQ(level.textureQuality, 10);
    EXPECT_EQ(level.anisotropicTextures, 0);
    EXPECT_EQ(level.antiAliasing, 4);
    // The frame-rate limiter would wait a day per frame for the stored count.
    EXPECT_EQ(level.vSyncCount, 2);
    EXPECT_EQ(level.lodBias, 0.0f);
    EXPECT_EQ(level.maximumLODLevel, 7);
    EXPECT_EQ(level.particleRaycastBudget, -7); // not touched
    EXPECT_EQ(quality->m_QualitySettings[1].vSyncCount, 0);
    EXPECT_EQ(quality->m_QualitySettings[2].blendWeights, 2);
    EXPECT_EQ(quality->GetCurrentIndex(), 5);

    const std::pair<int, int> antiAliasing[] = {{-1, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {16, 8}};
    for (const auto& [stored, clamped] : antiAliasing) {
        level.antiAliasing = stored;
        quality->CheckConsistency();
        EXPECT_EQ(level.antiAliasing, clamped) << stored;
    }

    // An empty list gets the standard level "Good" alone, and the index follows it.
    quality->m_QualitySettings.clear();
    quality->m_CurrentQuality = -2;
    quality->CheckConsistency();
    ASSERT_EQ(quality->GetLevels().size(), 1u);
    EXPECT_EQ(quality->GetLevels()[0].name, "Good");
    EXPECT_EQ(quality->GetLevels()[0].vSyncCount, 1);
    EXPECT_EQ(quality->GetCurrentIndex(), 0);
}

namespace {
GraphicsShaderSettings g_ToldShaderSettings;
int g_ShaderSettingsTellings = 0;

void ListenToShaderSettings(const GraphicsShaderSettings& settings)
{
    g_ToldShaderSettings = settings;
    ++g_ShaderSettingsTellings;
}
} // namespace

TEST_F(SettingsManagersTest, GraphicsSettingsRestoreTheirRecordsAndTellTheShaderSettings)
{
    GraphicsSettings* graphics = Produce<GraphicsSettings>();
    graphics->m_Deferred = {1, {41}};
    graphics->m_DeferredReflections = {2, {42}};
    graphics->m_LegacyDeferred = {-7, {43}};
    graphics->m_ShaderSettings.useScreenSpaceShadows = true;
    ExpectEveryModeRestores(*graphics);

    // Type numbers other than 1 and 2 select the deferred shading record.
    const std::pair<int, const BuiltinShaderSettings*> selections[] = {
        {0, &graphics->m_Deferred}, {1, &graphics->m_DeferredReflections}, {2, &graphics->m_LegacyDeferred},
        {3, &graphics->m_Deferred}, {-1, &graphics->m_Deferred},           {1 << 30, &graphics->m_Deferred}};
    for (const auto& [type, record] : selections)
        EXPECT_EQ(&graphics->GetBuiltinShaderSetting(type), record) << type;

    SetGraphicsShaderSettingsSink(&ListenToShaderSettings);
    g_ShaderSettingsTellings = 0;
    graphics->AwakeAfterLoad(0);
    EXPECT_EQ(g_ShaderSettingsTellings, 1);
    EXPECT_TRUE(g_ToldShaderSettings.useScreenSpaceShadows);
    graphics->SetUseScreenSpaceShadows(false);
    EXPECT_EQ(g_ShaderSettingsTellings, 2);
    EXPECT_FALSE(g_ToldShaderSettings.useScreenSpaceShadows);
    SetGraphicsShaderSettingsSink(nullptr);

    EXPECT_EQ(GetGraphicsSettings(), nullptr);
    ManagerContext::Get().SetManager(ManagerContext::kGraphicsSettings, graphics);
    EXPECT_EQ(GetGraphicsSettings(), graphics);
}
