#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <functional>
#include <string>
#include <vector>

namespace {
class RecordingRemap : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        visits.push_back(instanceID);
        return instanceID;
    }
    std::vector<int> visits;
};
} // namespace

class PlayerSettingsTest : public PlayerObjectTest
{
protected:
    // Values that differ from every default, so a field the reader skips or misplaces shows.
    PlayerSettings* MakeStored()
    {
        PlayerSettings* settings = Produce<PlayerSettings>();
        settings->companyName = "Orbel Test Co";
        settings->productName = "Demo";
        settings->defaultCursor.instanceID = 42;
        settings->cursorHotspot = Vector2f(3.5f, 4.0f);
        settings->m_ShowOrbelSplashScreen = false;
        settings->defaultScreenWidth = 1920;
        settings->defaultScreenHeight = 1080;
        settings->m_RenderingPath = 3;
        settings->m_ActiveColorSpace = 1;
        settings->displayResolutionDialog = 2;
        settings->defaultIsFullScreen = false;
        settings->runInBackground = true;
        settings->submitAnalytics = false;
        settings->forceSingleInstance = true;
        settings->d3d11FullscreenMode = 0;
        settings->xboxSpeechDB = 0xDEADBEEF;
        settings->ps3SplashScreen.instanceID = 44;
        settings->wiiUControllerCount = 3;
        settings->m_SupportedAspectRatios = AspectRatios{true, true, false, false, false};
        settings->bundleIdentifier = "org.test.demo";
        settings->bundleVersion = "2.5";
        settings->preloadedAssets.push_back(PPtr<Object>(46));
        settings->preloadedAssets.push_back(PPtr<Object>(48));
        settings->virtualRealitySupported = true;
        settings->organizationId = "org";
        settings->cloudEnabled = true;
        return settings;
    }
};

TEST_F(PlayerSettingsTest, EveryModeReadsWhatTheWriterStored)
{
    PlayerSettings* stored = MakeStored();
    const std::vector<uint8_t> expected = BytesOf(*stored);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        PlayerSettings* read = Produce<PlayerSettings>();
        ASSERT_TRUE(CopyThrough(mode, *stored, *read));
        EXPECT_EQ(BytesOf(*read), expected);
        EXPECT_EQ(read->productName, "Demo");
        EXPECT_EQ(read->xboxSpeechDB, 0xDEADBEEFu);
        EXPECT_EQ(read->preloadedAssets.size(), 2u);
        EXPECT_TRUE(read->cloudEnabled);

        // Only "4:3" and Others: 1280x1024 matches the disabled 5:4; 2560x1080 matches no named ratio.
        EXPECT_FALSE(read->IsAspectRatioSupported(1280, 1024));
        EXPECT_TRUE(read->IsAspectRatioSupported(2560, 1080));
        EXPECT_TRUE(read->IsAspectRatioSupported(1024, 768));
        read->m_SupportedAspectRatios.others = false;
        EXPECT_FALSE(read->IsAspectRatioSupported(2560, 1080));
    }
}

TEST_F(PlayerSettingsTest, StoredLayoutKeepsTheFieldOrderAndTheAspectRatioOrder)
{
    PlayerSettings* settings = Produce<PlayerSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree);
    const std::vector<std::string> fields = ChildNames(tree, "");
    ASSERT_EQ(fields.size(), 92u);
    EXPECT_EQ(fields.front(), "AndroidProfiler");
    EXPECT_EQ(fields[37], "Override IPod Music");
    EXPECT_EQ(fields[80], "m_SupportedAspectRatios");
    EXPECT_EQ(fields.back(), "cloudEnabled");
    EXPECT_EQ(ChildNames(tree, "m_SupportedAspectRatios"),
              (std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}));
    EXPECT_EQ(TypeTreeIterator(&tree, 0).FindChildByPath("defaultCursor").Type(), std::string("PPtr<Texture2D>"));

    // Defaults as bytes: two aligned bools, then the ints 4 and 2.
    const std::vector<uint8_t> bytes = BytesOf(*settings);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(PlayerSettingsTest, AspectRatioFilter)
{
    struct Case
    {
        AspectRatios ratios; // others, 4:3, 5:4, 16:10, 16:9
        int width;
        int height;
        bool supported;
    };
    const Case cases[] = {
        {{true, true, false, false, false}, 1280, 1024, false}, {{true, true, true, false, false}, 1280, 1024, true},
        {{true, false, false, false, false}, 2560, 1080, true}, {{false, true, true, true, true}, 2560, 1080, false},
        {{true, false, false, false, false}, 0, 768, true},     {{false, true, true, true, true}, 1024, 0, false},
        {{true, false, false, false, true}, 1920, 1080, true},  {{true, false, false, true, false}, 1920, 1080, false},
    };
    PlayerSettings* settings = Produce<PlayerSettings>();
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
        settings->m_SupportedAspectRatios = test.ratios;
        EXPECT_EQ(settings->IsAspectRatioSupported(test.width, test.height), test.supported);
    }
}

TEST_F(PlayerSettingsTest, ConsistencyClampsTheRenderingPathAndColourSpace)
{
    PlayerSettings* stored = Produce<PlayerSettings>();
    stored->m_RenderingPath = 7;
    stored->m_ActiveColorSpace = -4;
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        PlayerSettings* read = Produce<PlayerSettings>();
        ASSERT_TRUE(CopyThrough(mode, *stored, *read));
        read->CheckConsistency();
        EXPECT_EQ(read->GetRenderingPath(), 3);
        EXPECT_EQ(read->m_ActiveColorSpace, 0);
    }
    stored->m_ActiveColorSpace = 5;
    stored->CheckConsistency();
    EXPECT_EQ(stored->m_ActiveColorSpace, 1);
    EXPECT_EQ(stored->GetActiveColorSpace(true), 1);
    EXPECT_EQ(stored->GetActiveColorSpace(false), 0);
}

TEST_F(PlayerSettingsTest, FormerFieldNamesAreReadIntoTheCurrentFields)
{
    const TypeTree stored = StoredTree("PlayerSettings", [](TypeTreeBuilder& builder) {
        bool enableHWStatistics = false;
        int32_t defaultWebScreenWidth = 0;
        EngineString iPhoneBundleVersion;
        builder.Transfer(enableHWStatistics, "enableHWStatistics");
        builder.Align();
        builder.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        builder.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        builder.Align();
    });
    ByteBuilder bytes;
    bytes.Put(uint8_t(0)).Pad().Put(int32_t(800)).Put(int32_t(3)).Text("0.9", false).Pad();

    PlayerSettings* settings = Produce<PlayerSettings>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*settings, stored, bytes.Array()));
    EXPECT_FALSE(settings->GetSubmitAnalytics());
    EXPECT_EQ(settings->defaultScreenWidthWeb, 800);
    EXPECT_EQ(settings->bundleVersion, "0.9");
    // Fields the stored layout lacks keep their values.
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
}

TEST_F(PlayerSettingsTest, ReferenceVisitsCoverTheTexturesAndPreloadedAssets)
{
    PlayerSettings* settings = MakeStored();
    settings->m_VirtualRealitySplashScreen.instanceID = 50;
    RecordingRemap remap;
    ReferenceRemapTransfer visit(0, false, &remap);
    settings->VirtualTransferVisitPPtrs(visit);
    EXPECT_EQ(remap.visits, (std::vector<int>{42, 50, 44, 46, 48}));
}

TEST_F(PlayerSettingsTest, ResetRestoresDefaultsButKeepsNamesRatiosAndPreloads)
{
    PlayerSettings* settings = MakeStored();
    settings->Reset();
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
    EXPECT_TRUE(settings->GetSubmitAnalytics());
    EXPECT_EQ(settings->bundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(settings->defaultCursor.instanceID, 0);
    EXPECT_EQ(settings->productName, "Demo");
    EXPECT_EQ(settings->companyName, "Orbel Test Co");
    EXPECT_EQ(settings->organizationId, "org");
    EXPECT_EQ(settings->ps3SplashScreen.instanceID, 44);
    EXPECT_FALSE(settings->m_SupportedAspectRatios.ratio5x4);
    EXPECT_EQ(settings->preloadedAssets.size(), 2u);
}

TEST_F(PlayerSettingsTest, DefaultCursorNeedsAGraphicsDeviceAndALoadMode)
{
    static std::vector<std::string> s_Calls;
    static bool s_HasDevice = false;
    s_Calls.clear();
    s_HasDevice = false;
    DefaultCursorHooks hooks;
    hooks.hasGfxDevice = [] { return s_HasDevice; };
    hooks.setDefaultCursor = [](int texture, float x, float y) {
        s_Calls.push_back(std::to_string(texture) + " " + std::to_string(x) + " " + std::to_string(y));
    };
    SetDefaultCursorHooks(hooks);

    PlayerSettings* settings = MakeStored();
    settings->AwakeAfterLoad(1);
    EXPECT_TRUE(s_Calls.empty());
    s_HasDevice = true;
    settings->AwakeAfterLoad(0);
    EXPECT_TRUE(s_Calls.empty());
    // The stored texture is not loadable: the system arrow.
    settings->AwakeAfterLoad(2);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"0 3.500000 4.000000"}));

    // After the device exists the post-initialisation applies it whatever the mode.
    s_Calls.clear();
    ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, settings);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(s_Calls.size(), 1u);
    SetDefaultCursorHooks(DefaultCursorHooks());
}
