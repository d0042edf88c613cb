#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <string>

namespace {
const char kGlobalManagers[] = "Data/globalgamemanagers";
const char kManagerAssets[] = "Data/globalgamemanagers.assets";

std::string EarlyFailureText(const char* className, int slot)
{
    return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
           ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
           "versions.";
}
} // namespace

class ManagerContextTest : public ObjectModelTest
{
protected:
    // The global managers file holds the manager of slot s at local ID s + 1.
    void StoreManager(int slot, int classID) { m_Persistence.AddStoredObject(kGlobalManagers, slot + 1, classID); }

    void StoreEarlyManagers()
    {
        StoreManager(ManagerContext::kPlayerSettings, TestPlayerSettings::kClassID);
        StoreManager(ManagerContext::kInputManager, TestInputManager::kClassID);
        StoreManager(ManagerContext::kBuildSettings, TestBuildSettings::kClassID);
        StoreManager(ManagerContext::kGraphicsSettings, TestGraphicsSettings::kClassID);
        StoreManager(ManagerContext::kQualitySettings, TestQualitySettings::kClassID);
        StoreManager(ManagerContext::kRuntimeInitializeOnLoadManager, TestRuntimeInitializeOnLoadManager::kClassID);
    }

    ManagerContext& Context() { return ManagerContext::Get(); }
};

TEST_F(ManagerContextTest, SlotClassesResolveByNameAndMissingClassesStayUnresolved)
{
    EXPECT_EQ(Context().GetManagerClassID(ManagerContext::kPlayerSettings), 129);
    EXPECT_EQ(Context().GetManagerClassID(ManagerContext::kTimeManager), 5);
    EXPECT_EQ(Context().GetManagerClassID(ManagerContext::kSceneSettings), 29);
    EXPECT_EQ(Context().GetManagerClassID(ManagerContext::kNetworkManager), -1);
    EXPECT_EQ(Context().GetManagerClassID(ManagerContext::kMasterServerInterface), -1);
    EXPECT_STREQ(ManagerContext::GetSlotClassName(ManagerContext::kNavMeshSettings), "NavMeshSettings");
    EXPECT_STREQ(ManagerContext::GetSlotClassName(ManagerContext::kOrbelAdsSettings), "OrbelAdsSettings");
}

TEST_F(ManagerContextTest, EarlyAndLaterManagersFillTheirSlots)
{
    StoreEarlyManagers();
    StoreManager(ManagerContext::kTimeManager, TestTimeManager::kClassID);
    m_Persistence.AddStoredObject(kManagerAssets, 1, TestPreloadData::kClassID);
    m_Persistence.AddStoredObject(kManagerAssets, 2, TestGameObject::kClassID);
    m_Persistence.m_PreloadIDs = {m_Persistence.InstanceIDFor(kManagerAssets, 2), 0};

    EXPECT_EQ(LoadEarlyGlobalManagers(EngineString(kGlobalManagers)), "");
    Object* playerSettings = Context().GetManager(ManagerContext::kPlayerSettings);
    ASSERT_NE(playerSettings, nullptr);
    EXPECT_EQ(playerSettings->GetClassID(), TestPlayerSettings::kClassID);
    EXPECT_STREQ(playerSettings->GetName(), "PlayerSettings");
    EXPECT_TRUE(Context().HasManager(ManagerContext::kRuntimeInitializeOnLoadManager));
    EXPECT_FALSE(Context().HasManager(ManagerContext::kTimeManager));

    // Local ID 3 (slot 2) is missing: not an early manager, and later it just stays empty.
    EXPECT_EQ(LoadGameManagerAssets(EngineString(kGlobalManagers), EngineString(kManagerAssets), ~0u), "");
    EXPECT_EQ(Context().GetManager(ManagerContext::kPlayerSettings), playerSettings);
    EXPECT_TRUE(Context().HasManager(ManagerContext::kTimeManager));
    EXPECT_FALSE(Context().HasManager(ManagerContext::kTagManager));
    EXPECT_NE(FindObjectInInstanceIDMap(m_Persistence.InstanceIDFor(kManagerAssets, 2)), nullptr);
    EXPECT_EQ(m_Persistence.m_CompleteLoads, std::vector<std::string>{kManagerAssets});
    EXPECT_EQ(m_Persistence.m_ReserveCalls, 1);
    EXPECT_EQ(Produce<TestGameObject>()->GetInstanceID(), -10002);
}

TEST_F(ManagerContextTest, MissingOrWrongEarlyManagerEndsStartUpNamingTheSlot)
{
    struct Case
    {
        int slot;
        int storedClassID; // -1: nothing stored
        const char* className;
    };
    const Case cases[] = {
        {ManagerContext::kPlayerSettings, -1, "PlayerSettings"},
        {ManagerContext::kBuildSettings, TestTimeManager::kClassID, "BuildSettings"},
        {ManagerContext::kRuntimeInitializeOnLoadManager, TestGameObject::kClassID, "RuntimeInitializeOnLoadManager"},
    };
    for (const Case& c : cases) {
        DeleteAllObjects();
        m_Persistence.m_StoredClasses.clear();
        StoreEarlyManagers();
        const int instanceID = m_Persistence.InstanceIDFor(kGlobalManagers, c.slot + 1);
        if (c.storedClassID == -1)
            m_Persistence.m_StoredClasses.erase(instanceID);
        else
            m_Persistence.m_StoredClasses[instanceID] = c.storedClassID;

        const EngineString failure = LoadEarlyGlobalManagers(EngineString(kGlobalManagers));
        EXPECT_EQ(std::string(failure.c_str()), EarlyFailureText(c.className, c.slot)) << c.className;
        // An object of another class never sits in the slot, not even while start-up ends.
        EXPECT_FALSE(Context().HasManager(c.slot)) << c.className;
    }
}

TEST_F(ManagerContextTest, GameManagerAssetFailuresHaveTheirTexts)
{
    StoreEarlyManagers();
    EXPECT_EQ(LoadGameManagerAssets(EngineString(kGlobalManagers), EngineString(kManagerAssets), ~0u),
              "PreloadData is missing. It should always be there.");

    m_Persistence.AddStoredObject(kManagerAssets, 1, TestGameObject::kClassID);
    EXPECT_EQ(LoadGameManagerAssets(EngineString(kGlobalManagers), EngineString(kManagerAssets), ~0u),
              "PreloadData is missing. It should always be there.");

    DeleteObjectKeepFileRecord(FindObjectInInstanceIDMap(m_Persistence.InstanceIDFor(kManagerAssets, 1)));
    m_Persistence.AddStoredObject(kManagerAssets, 1, TestPreloadData::kClassID);
    m_Persistence.m_LoadFileResult = 1;
    EXPECT_EQ(LoadGameManagerAssets(EngineString(kGlobalManagers), EngineString(kManagerAssets), ~0u),
              "PlayerInitEngineGraphics: Loading game manager assets failed");
    EXPECT_EQ(m_Persistence.m_ReserveCalls, 0);
}

// A later manager whose row names another class is reported with the file, the path ID and both classes, and its
// slot stays empty as for a missing manager; the object itself is still loaded as what it is.
TEST_F(ManagerContextTest, LaterManagersOfAnotherClassAreReportedAndLeftOut)
{
    StoreEarlyManagers();
    StoreManager(ManagerContext::kTimeManager, TestGameObject::kClassID);
    StoreManager(ManagerContext::kTagManager, TestTimeManager::kClassID);
    m_Persistence.AddStoredObject(kManagerAssets, 1, TestPreloadData::kClassID);
    ReportCapture capture;
    EXPECT_EQ(LoadGameManagerAssets(EngineString(kGlobalManagers), EngineString(kManagerAssets), ~0u), "");
    const std::string reports = capture.Finish();
    EXPECT_FALSE(Context().HasManager(ManagerContext::kTimeManager));
    EXPECT_FALSE(Context().HasManager(ManagerContext::kTagManager));
    EXPECT_TRUE(Context().HasManager(ManagerContext::kPlayerSettings));
    EXPECT_NE(reports.find("The game manager at path ID 8 of 'Data/globalgamemanagers' is of class GameObject (1), "
                           "not TimeManager (5): it is not used."),
              std::string::npos)
        << reports;
    EXPECT_NE(reports.find("path ID 3 of 'Data/globalgamemanagers' is of class TimeManager (5), not TagManager (78)"),
              std::string::npos)
        << reports;
    EXPECT_NE(FindObjectInInstanceIDMap(m_Persistence.InstanceIDFor(kGlobalManagers, ManagerContext::kTimeManager + 1)),
              nullptr);
}

TEST_F(ManagerContextTest, MaskedSlotsAreNotLoaded)
{
    StoreManager(ManagerContext::kTimeManager, TestTimeManager::kClassID);
    StoreManager(ManagerContext::kTagManager, TestTagManager::kClassID);
    m_Persistence.AddStoredObject(kManagerAssets, 1, TestPreloadData::kClassID);
    EXPECT_EQ(LoadGameManagerAssets(EngineString(kGlobalManagers), EngineString(kManagerAssets),
                                    1u << ManagerContext::kTagManager),
              "");
    EXPECT_TRUE(Context().HasManager(ManagerContext::kTagManager));
    EXPECT_FALSE(Context().HasManager(ManagerContext::kTimeManager));
}

TEST_F(ManagerContextTest, DestroyingAManagerClearsEverySlotHoldingIt)
{
    Object* timeManager = Produce<TestTimeManager>();
    Object* sceneSettings = Produce<TestSceneSettings>();
    Context().SetManager(ManagerContext::kTimeManager, timeManager);
    Context().SetManager(ManagerContext::kAudioManager, timeManager);
    Context().SetManager(ManagerContext::kSceneSettings, sceneSettings);

    DeleteObject(timeManager);
    EXPECT_FALSE(Context().HasManager(ManagerContext::kTimeManager));
    EXPECT_FALSE(Context().HasManager(ManagerContext::kAudioManager));
    EXPECT_EQ(Context().GetManager(ManagerContext::kSceneSettings), sceneSettings);
    EXPECT_STREQ(sceneSettings->GetName(), "SceneSettings");

    // Any other object a slot was given leaves it too when it goes: a later pass must not delete it again there.
    Object* gameObject = Produce<TestGameObject>();
    Context().SetManager(ManagerContext::kPhysicsManager, gameObject);
    DeleteObject(gameObject);
    EXPECT_FALSE(Context().HasManager(ManagerContext::kPhysicsManager));
}

TEST(ManagerContextWithoutFiles, NothingLoadsWithoutTheAssetFileManager)
{
    InitializeObjectRegistry();
    RegisterAllClassCallbacks();
    RegisterAllClasses();
    ManagerContext::InitializeClassIDsEntry();

    EXPECT_FALSE(IsInstanceIDLoadable(2));
    EXPECT_EQ(LoadObjectByInstanceID(2), nullptr);
    EXPECT_EQ(LoadEarlyGlobalManagers(EngineString(kGlobalManagers)), EarlyFailureText("", 0).c_str());
    EXPECT_FALSE(ManagerContext::Get().HasManager(ManagerContext::kPlayerSettings));

    CleanupAllClasses();
    CleanupObjectRegistry();
}
