#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_TextureCalls;

// The level calls as the script binding registers them with the runtime.
std::map<std::string, const void*> g_LevelCalls;

void RecordInternalCall(const char* name, const void* function)
{
    g_LevelCalls[name] = function;
}

template <typename Function> Function LevelCall(const std::string& member)
{
    if (g_LevelCalls.empty()) {
        const auto add = g_MonoEntryPoints.mono_add_internal_call;
        g_MonoEntryPoints.mono_add_internal_call = &RecordInternalCall;
        RegisterCursorQualitySystemBindings();
        g_MonoEntryPoints.mono_add_internal_call = add;
    }
    const auto found = g_LevelCalls.find("OrbelEngine.QualitySettings::" + member);
    return found == g_LevelCalls.end() ? nullptr : reinterpret_cast<Function>(const_cast<void*>(found->second));
}
using SetLevelCall = void (*)(int32_t index, int32_t applyExpensiveChanges);
using StepLevelCall = void (*)(int32_t applyExpensiveChanges);

void RecordAnisotropy(int mode)
{
    g_TextureCalls.push_back("aniso " + std::to_string(mode));
}

void RecordTextureLimit(int limit, bool reload)
{
    g_TextureCalls.push_back("limit " + std::to_string(limit) + (reload ? " reload" : ""));
}

std::vector<std::pair<float, int>> g_LODSettings;

void RecordLODSettings(float bias, int maximumLevel)
{
    g_LODSettings.emplace_back(bias, maximumLevel);
}

// The quality settings as stored before the list form: the level list (left empty here), the per-platform
// defaults and the levels as fields of their own, of which only "Good" and "Fantastic" are present.
class QualityVersion3Layout : public QualitySettings
{
public:
    using QualitySettings::QualitySettings;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
        transfer.SetVersion(3);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", 0x800);
        transfer.Transfer(m_QualitySettings, "m_QualitySettings", 0x800);
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(good, "Good");
        transfer.Transfer(fantastic, "Fantastic");
        transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    }
    int32_t standalone = 1;
    QualitySetting good;
    QualitySetting fantastic;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(QualityVersion3Layout)
} // namespace

// Quality levels with the preferences in memory, a screen manager and recorded texture pushes.
class QualityLevelTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        UseMemoryRegistry();
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Quality Test Co";
            product = "Levels";
        });
        g_TextureCalls.clear();
        SetQualityTextureHooks({&RecordAnisotropy, &RecordTextureLimit});
        g_LODSettings.clear();
        SetQualityLODSettingsHook(&RecordLODSettings);
        CreateScreenManager();
        quality = Produce<QualitySettings>();
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, quality);
    }

    void TearDown() override
    {
        DestroyScreenManager();
        SetQualityTextureHooks(QualityTextureHooks());
        SetQualityLODSettingsHook(nullptr);
        SetCompanyProductNamesQuery(nullptr);
        UseFileRegistry();
        PlayerObjectTest::TearDown();
    }

    static bool ResolutionRequested() { return GetScreenManager()->GetRequestedWidth() != -1; }
    static int ResolutionRequests() { return GetScreenManager()->GetResolutionRequestCount(); }

    QualitySettings* quality = nullptr;
};

// Through the script binding's level calls, as a game switches.
TEST_F(QualityLevelTest, LevelSwitchClampsTheIndexAndWritesThePreference)
{
    const auto setLevel = LevelCall<SetLevelCall>("SetQualityLevel");
    const auto increase = LevelCall<StepLevelCall>("IncreaseLevel");
    ASSERT_TRUE(setLevel && increase);
    setLevel(-3, 0);
    EXPECT_EQ(quality->GetCurrentIndex(), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 0);
    EXPECT_EQ(g_TextureCalls, (std::vector<std::string>{"aniso 0", "limit 1 reload"}));

    setLevel(99, 0);
    EXPECT_EQ(quality->GetCurrentIndex(), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 5);

    // Increasing past the last level keeps it, writes the preference again and pushes the cheap settings.
    PlayerPrefs::DeleteKey(kGraphicsQualityPreference);
    g_TextureCalls.clear();
    increase(0);
    EXPECT_EQ(quality->GetCurrentIndex(), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 5);
    EXPECT_EQ(g_TextureCalls, (std::vector<std::string>{"aniso 2", "limit 0 reload"}));
    EXPECT_EQ(ResolutionRequests(), 0);
    EXPECT_EQ(quality->GetNames(),
              (std::vector<EngineString>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));

    // An index moved outside the list reads as the last level; a list emptied since the last check as the
    // standard "Good", which the next switch puts in place.
    quality->m_CurrentQuality = 9;
    EXPECT_EQ(quality->GetCurrent().name, "Fantastic");
    quality->m_QualitySettings.clear();
    EXPECT_EQ(quality->GetCurrent().name, "Good");
    quality->SetCurrentIndex(3, true);
    EXPECT_EQ(quality->GetCurrentIndex(), 0);
    EXPECT_EQ(quality->GetCurrent().name, "Good");
}

// Each apply writes the level's bias and maximum LOD level, the stripped maximum being a floor.
TEST_F(QualityLevelTest, EveryApplyWritesTheLevelsLODBiasAndMaximumLevel)
{
    quality->SetCurrentIndex(1, false);
    ASSERT_EQ(g_LODSettings.size(), 1u);
    EXPECT_EQ(g_LODSettings.back(), std::make_pair(0.4f, 0));
    quality->SetMaximumLODLevel(2);
    EXPECT_EQ(g_LODSettings.back(), std::make_pair(0.4f, 2));
    quality->m_StrippedMaximumLODLevel = 5;
    quality->SetLODBias(1.5f);
    EXPECT_EQ(g_LODSettings.back(), std::make_pair(1.5f, 5));
    // The value already stored pushes nothing; a bias not above 0 is stored, and written, as 0.
    const size_t pushes = g_LODSettings.size();
    quality->SetLODBias(1.5f);
    EXPECT_EQ(g_LODSettings.size(), pushes);
    quality->SetLODBias(-2.0f);
    EXPECT_EQ(g_LODSettings.back(), std::make_pair(0.0f, 5));
    quality->SetCurrentIndex(5, false);
    EXPECT_EQ(g_LODSettings.back(), std::make_pair(2.0f, 5));
}

TEST_F(QualityLevelTest, OnlyAChangeOfAntiAliasingOrVerticalSyncReappliesTheDisplayMode)
{
    quality->SetCurrentIndex(3, false);
    EXPECT_EQ(ResolutionRequests(), 0);
    // "Good" to "Beautiful": anti-aliasing 0 to 2, one request of the current resolution.
    quality->SetCurrentIndex(4, true);
    EXPECT_EQ(ResolutionRequests(), 1);
    EXPECT_TRUE(ResolutionRequested());
    GetScreenManager()->ApplyPendingResolution();
    ASSERT_FALSE(ResolutionRequested());
    // "Beautiful" to "Fantastic": both 2 samples and one blank per frame.
    quality->SetCurrentIndex(5, true);
    // Without the flag nothing expensive happens, whatever changed.
    quality->SetCurrentIndex(0, false);
    EXPECT_EQ(ResolutionRequests(), 1);
    EXPECT_FALSE(ResolutionRequested());
}

TEST_F(QualityLevelTest, SettersClampAndOnlyAChangePushesOrRequests)
{
    quality->SetCurrentIndex(3, false);
    const QualitySetting& level = quality->GetCurrent();
    struct Case
    {
        int asked, stored;
    };
    for (const Case& test : {Case{3, 2}, Case{16, 8}, Case{5, 4}}) {
        quality->SetAntiAliasing(test.asked);
        EXPECT_EQ(level.antiAliasing, test.stored) << test.asked;
        EXPECT_TRUE(ResolutionRequested()) << test.asked;
        GetScreenManager()->ApplyPendingResolution();
    }
    // The value already stored changes nothing.
    quality->SetAntiAliasing(4);
    EXPECT_FALSE(ResolutionRequested());

    quality->SetShadowCascades(3);
    EXPECT_EQ(level.shadowCascades, 2);
    quality->SetShadowCascades(9);
    EXPECT_EQ(level.shadowCascades, 4);
    quality->SetBlendWeights(3);
    EXPECT_EQ(level.blendWeights, 2);
    quality->SetAsyncUploadTimeSlice(0);
    quality->SetAsyncUploadBufferSize(1000);
    EXPECT_EQ(level.asyncUploadTimeSlice, 1);
    EXPECT_EQ(level.asyncUploadBufferSize, 512);
    // Splits outside 0..1 are clamped, not a number becomes 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    quality->SetShadowCascade4Split(Vector3f(-1.0f, nan, 2.0f));
    EXPECT_EQ(level.shadowCascade4Split, Vector3f(0.0f, 0.0f, 1.0f));
    quality->SetShadowCascade2Split(nan);
    EXPECT_EQ(level.shadowCascade2Split, 0.0f);

    g_TextureCalls.clear();
    quality->SetMasterTextureLimit(0);
    EXPECT_TRUE(g_TextureCalls.empty());
    quality->SetMasterTextureLimit(14);
    EXPECT_EQ(level.textureQuality, 10);
    EXPECT_EQ(g_TextureCalls, (std::vector<std::string>{"aniso 1", "limit 10 reload"}));
    EXPECT_FALSE(ResolutionRequested());
}

TEST_F(QualityLevelTest, AfterLoadThePreferenceChoosesTheLevelWithinTheList)
{
    quality->m_QualitySettings.resize(4);
    quality->m_CurrentQuality = 1;
    quality->AwakeAfterLoad(0);
    EXPECT_EQ(quality->GetCurrentIndex(), 1);

    const std::pair<int, int> stored[] = {{12, 3}, {-4, 0}, {2, 2}};
    for (const auto& [preference, chosen] : stored) {
        PlayerPrefs::SetInt(kGraphicsQualityPreference, preference);
        quality->AwakeAfterLoad(0);
        EXPECT_EQ(quality->GetCurrentIndex(), chosen) << preference;
    }
    // Loading never writes the preference.
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 2);
}

TEST_F(QualityLevelTest, Version3DataWithTwoLevelsGivesTheSixStandardLevels)
{
    QualityVersion3Layout stored(kMemBaseObject, ObjectCreationMode::Default);
    stored.m_QualitySettings.clear();
    stored.good.pixelLightCount = 7;
    stored.good.shadowProjection = 1;
    stored.fantastic.antiAliasing = 8;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(stored, bytes));

    QualitySettings* read = Produce<QualitySettings>();
    read->m_QualitySettings.clear();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes));
    const QualitySettingArray standard = MakeStandardQualityLevels();
    ASSERT_EQ(read->GetLevels().size(), 6u);
    EXPECT_EQ(read->GetNames(),
              (std::vector<EngineString>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(read->GetLevels()[3].pixelLightCount, 7);
    EXPECT_EQ(read->GetLevels()[5].antiAliasing, 8);
    EXPECT_EQ(read->GetLevels()[2].pixelLightCount, standard[2].pixelLightCount);
    EXPECT_EQ(read->GetLevels()[4].lodBias, standard[4].lodBias);
    // Version 3 already knew the projection; the standalone default becomes the level in force.
    EXPECT_EQ(read->GetLevels()[0].shadowProjection, 1);
    EXPECT_EQ(read->GetCurrentIndex(), 1);

    // Version 2 did not: every level projects with 0.
    tree.Nodes()[0].m_Version = 2;
    QualitySettings* older = Produce<QualitySettings>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*older, tree, bytes));
    for (const QualitySetting& level : older->GetLevels())
        EXPECT_EQ(level.shadowProjection, 0) << level.name;
}
