#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Scenes/SceneFixture.h"
#include "Runtime/Objects/UnusedAssetCollector.h"

#include <algorithm>
#include <set>

using SceneManagerTest = SceneTest;

TEST_F(SceneManagerTest, FindSceneToLoadByBuildIndexOrName)
{
    m_BuildSettings.scenes = {"Assets/Menu.scene", "Assets/A.scene", "Assets/B.scene", "Assets/Levels/Forest.scene"};
    struct Case
    {
        const char* name;
        int buildIndex;
        bool found;
        const char* scenePath;
        const char* levelFile;
        const char* sharedAssets;
        int resultIndex;
    };
    const Case cases[] = {
        {"", 3, true, "Assets/Levels/Forest.scene", "level3", "sharedassets3.assets", 3},
        {"forest", -1, true, "Assets/Levels/Forest.scene", "level3", "sharedassets3.assets", 3},
        {"", 4, false, "", "", "", 4},
        {"", -7, false, "", "", "", -7},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " " + std::to_string(test.buildIndex));
        ReportCapture capture;
        SceneToLoad result;
        result.scenePath = "stale";
        EXPECT_EQ(FindSceneToLoad(test.name, test.buildIndex, result), test.found);
        EXPECT_EQ(result.scenePath, test.scenePath);
        EXPECT_EQ(result.levelFilePath, test.levelFile);
        EXPECT_EQ(result.sharedAssetsPath, test.sharedAssets);
        EXPECT_EQ(result.buildIndex, test.resultIndex);
        EXPECT_EQ(capture.Finish(), "") << "found or past the list: no message";
    }

    ReportCapture capture;
    SceneToLoad result;
    EXPECT_FALSE(FindSceneToLoad("X", -1, result));
    EXPECT_TRUE(capture.Contains("Scene 'X' (-1) couldn't be loaded because it has not been added to the build "
                                 "settings or the AssetBundle has not been loaded.\nTo add a scene to the build "
                                 "settings use the menu File->Build Settings..."));
    EXPECT_FALSE(SceneManager::IsSceneInLoadedAssetBundle("X"));
}

TEST_F(SceneManagerTest, ScenesAreFoundByHandlePathBuildIndexAndNameInAnyCase)
{
    Scene* menu = LoadScene("Assets/Menu.scene", 0);
    Scene* forest = LoadScene("Assets/Levels/Forest.scene", 3);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->GetName(), "Forest");
    EXPECT_NE(menu->GetHandle(), forest->GetHandle());
    EXPECT_NE(forest->GetHandle(), 0);

    EXPECT_EQ(Manager().GetSceneByHandle(forest->GetHandle()), forest);
    EXPECT_EQ(Manager().GetSceneByBuildIndex(3), forest);
    EXPECT_EQ(Manager().GetSceneByBuildIndex(5), nullptr);
    EXPECT_EQ(Manager().GetSceneByPath("Assets/Levels/Forest.scene"), forest);
    EXPECT_EQ(Manager().GetSceneByPath("assets/levels/forest.scene"), nullptr) << "paths compare exactly";
    for (const char* name : {"Forest", "forest", "FOREST", "fOrEsT"})
        EXPECT_EQ(Manager().GetSceneByName(name), forest) << name;
    EXPECT_EQ(Manager().GetSceneByName("Levels/Forest"), nullptr) << "a name with folders matches whole names";
    EXPECT_EQ(Manager().GetSceneByName("Desert"), nullptr);
    EXPECT_EQ(Manager().GetLoadedSceneCount(), 2);
}

TEST_F(SceneManagerTest, LoadingQueuesTheOperationAndForSingleLoadsTheUnusedAssetUnload)
{
    Scene* scene = nullptr;
    AsyncOperation* operation =
        Manager().LoadSceneAsync("Assets/A.scene", "level1", "sharedassets1.assets", Hash128(), 1, 0, false, &scene);
    ASSERT_NE(operation, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoading);
    EXPECT_EQ(scene->GetSharedAssetsPath(), "sharedassets1.assets");
    EXPECT_EQ(g_SceneLog, (std::vector<std::string>{"create load level1 mode 0", "create unload unused"}));
    ASSERT_EQ(m_Loader.queue.size(), 2u);
    EXPECT_TRUE(m_Loader.queue[1]->unloadsAssets);
    EXPECT_EQ(m_Loader.queue[1]->references, 1) << "the creator's reference is released at once";
    m_Loader.RunQueueUntilEmpty();
    m_Loader.ReleaseOperation(*operation);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);

    g_SceneLog.clear();
    Scene* additive = Manager().LoadSceneImmediately("Assets/B.scene", "level2", "", Hash128(), 2, 1);
    ASSERT_NE(additive, nullptr);
    EXPECT_EQ(g_SceneLog.front(), "create load level2 mode 1 flag");
    EXPECT_EQ(std::count(g_SceneLog.begin(), g_SceneLog.end(), "create unload unused"), 0);
    EXPECT_EQ(additive->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(m_Loader.LiveOperations(), 0) << "every operation released";
}

TEST_F(SceneManagerTest, ALoadThatDoesNotFinishLeavesNoScene)
{
    m_Loader.failLoads = true;
    EXPECT_EQ(LoadScene("Assets/A.scene"), nullptr);
    EXPECT_EQ(Manager().GetSceneCount(), 0u);

    SetSceneLoader(nullptr);
    ReportCapture capture;
    EXPECT_EQ(LoadScene("Assets/A.scene"), nullptr);
    EXPECT_EQ(Manager().GetSceneCount(), 0u);
    EXPECT_TRUE(capture.Contains("no scene loader"));
}

TEST_F(SceneManagerTest, UnloadingTheLastLoadedSceneIsRefused)
{
    Scene* only = LoadScene("Assets/Only.scene", 4);
    GameObject* root = MakeGameObject("Root");
    g_SceneLog.clear();
    ReportCapture capture;
    EXPECT_FALSE(Manager().UnloadScene(*only));
    EXPECT_TRUE(
        capture.Contains("Unloading the last scene Assets/Only.scene(build index: 4), is not supported. Please use "
                         "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    EXPECT_TRUE(only->IsLoaded());
    EXPECT_EQ(Manager().GetActiveScene(), only);
    EXPECT_EQ(RootNames(*only), (std::vector<std::string>{"Root"}));
    EXPECT_EQ(FindObjectInInstanceIDMap(root->GetInstanceID()), root);
    EXPECT_TRUE(g_SceneLog.empty());
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheFirstOtherLoadedScene)
{
    Scene* first = LoadScene("Assets/First.scene");
    GameObject* root = MakeGameObject("Doomed");
    const int rootID = root->GetInstanceID();
    const int transformID = root->QueryTransform()->GetInstanceID();
    Scene* second = LoadScene("Assets/Second.scene");
    Scene* third = LoadScene("Assets/Third.scene");
    ASSERT_EQ(Manager().GetActiveScene(), first);
    const int renderSettingsID = first->GetLevelManagerID(ManagerContext::kRenderSettings);
    ASSERT_NE(renderSettingsID, 0);

    g_SceneLog.clear();
    EXPECT_TRUE(Manager().UnloadScene(*first));
    EXPECT_EQ(g_SceneLog, (std::vector<std::string>{"active First -> Second", "unloading First"}));
    EXPECT_EQ(Manager().GetActiveScene(), second);
    EXPECT_EQ(ManagerContext::Get().GetManager(ManagerContext::kRenderSettings),
              second->GetLevelManager(ManagerContext::kRenderSettings));
    EXPECT_EQ(first->GetLoadState(), kSceneNotLoaded);
    EXPECT_EQ(first->GetRootCount(), 0u);
    EXPECT_EQ(FindObjectInInstanceIDMap(rootID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(transformID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(renderSettingsID), nullptr);
    EXPECT_EQ(first->GetLevelManagerID(ManagerContext::kRenderSettings), 0);
    EXPECT_EQ(Manager().GetSceneCount(), 3u) << "the record stays";

    // A scene that is not loaded unloads trivially; removing takes the record out keeping the order.
    EXPECT_TRUE(Manager().UnloadScene(*first));
    EXPECT_TRUE(Manager().RemoveScene(*first));
    EXPECT_FALSE(Manager().RemoveScene(*first));
    EXPECT_EQ(Manager().GetSceneAt(0), second);
    EXPECT_EQ(Manager().GetSceneAt(1), third);
    EXPECT_TRUE(Manager().UnloadAndRemoveScene(*third));
    EXPECT_EQ(Manager().GetSceneCount(), 1u);
}

TEST_F(SceneManagerTest, ALoadingSceneCannotBeActivatedButStandsInForTheActiveSceneWhileItFinishes)
{
    Scene* loading = nullptr;
    AsyncOperation* operation =
        Manager().LoadSceneAsync("Assets/Level.scene", "level0", "", Hash128(), 0, 1, false, &loading);
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(Manager().SetActiveScene(loading));
    EXPECT_EQ(Manager().GetActiveScene(), nullptr) << "not yet finishing";
    EXPECT_FALSE(Manager().UnloadScene(*loading));

    Scene* seenActive = nullptr;
    m_Loader.duringIntegration = [&](Scene&) { seenActive = Manager().GetActiveScene(); };
    m_Loader.RunQueueUntilEmpty();
    m_Loader.ReleaseOperation(*operation);
    EXPECT_EQ(seenActive, loading);
    EXPECT_EQ(Manager().GetActiveScene(), loading) << "the first finished scene becomes active";
    EXPECT_FALSE(Manager().SetActiveScene(loading)) << "already active";
    EXPECT_EQ(g_SceneLog.back(), "active - -> Level");
}

TEST_F(SceneManagerTest, LevelManagersAreTakenFromTheLoadOrMadeWhenMissing)
{
    // No render settings among the loaded objects: a new one is made, reset and woken, named after its class.
    Scene* plain = LoadScene("Assets/Plain.scene");
    Object* made = plain->GetLevelManager(ManagerContext::kRenderSettings);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "RenderSettings");
    EXPECT_EQ(g_SceneLog, (std::vector<std::string>{"create load level mode 1 flag", "RenderSettings:reset",
                                                   "RenderSettings:awake 0", "active - -> Plain"}));
    EXPECT_NE(plain->GetLevelManager(ManagerContext::kSceneSettings), nullptr);
    EXPECT_EQ(plain->GetLevelManager(ManagerContext::kLightmapSettings), nullptr) << "class not registered";

    // Two loaded of one kind: the first is kept.
    int firstID = 0;
    m_Loader.makeObjects = [&](AwakeFromLoadQueue& objects) {
        Object* first = Produce<TestRenderSettings>();
        firstID = first->GetInstanceID();
        objects.Add(first);
        objects.Add(Produce<TestRenderSettings>());
    };
    ReportCapture capture;
    Scene* doubled = LoadScene("Assets/Doubled.scene", -1, kLoadSceneSingle);
    EXPECT_TRUE(capture.Contains("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_EQ(doubled->GetLevelManagerID(ManagerContext::kRenderSettings), firstID);
    // Load mode 0 makes the new scene's managers current although another scene is active.
    EXPECT_EQ(ManagerContext::Get().GetManager(ManagerContext::kRenderSettings),
              doubled->GetLevelManager(ManagerContext::kRenderSettings));
    EXPECT_EQ(Manager().GetActiveScene(), plain);
}

TEST_F(SceneManagerTest, TheLevelManagersOfEveryRecordedSceneAreReportedAsUsed)
{
    struct Marks : UnusedAssetCollector
    {
        void MarkInstanceID(int instanceID) override { marked.insert(instanceID); }
        std::set<int> marked;
    } marks;
    Scene* scene = Manager().CreateAndActivateScene("Empty");
    EngineEventCallbacks::Get().markUnusedAssets.Invoke(static_cast<void*>(&marks));
    EXPECT_EQ(marks.marked, (std::set<int>{scene->GetLevelManagerID(ManagerContext::kSceneSettings),
                                           scene->GetLevelManagerID(ManagerContext::kRenderSettings)}));
}

TEST_F(SceneManagerTest, DontDestroyOnLoadKeepsWholeRootGameObjects)
{
    Manager().CreateAndActivateScene("Main");
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child", root->QueryTransform());
    TestTransform* rootTransform = root->QueryTransform();

    // Through a component on the root: the whole game object is kept and leaves the scene's roots.
    EXPECT_TRUE(Manager().DontDestroyOnLoad(*rootTransform));
    EXPECT_TRUE(Manager().DontDestroyOnLoad(*root));
    EXPECT_FALSE(rootTransform->IsInSceneRoots());
    EXPECT_EQ(AsVector(Manager().GetDontDestroyOnLoadIDs()),
              (std::vector<int>{root->GetInstanceID(), root->GetInstanceID()}));
    SceneObjectIDSet kept;
    Manager().CollectDontDestroyOnLoadObjects(kept);
    EXPECT_EQ(std::set<int>(kept.begin(), kept.end()),
              (std::set<int>{root->GetInstanceID(), rootTransform->GetInstanceID(), child->GetInstanceID(),
                             child->QueryTransform()->GetInstanceID()}));

    // Misuse is a warning and changes nothing.
    for (Object* misuse : {static_cast<Object*>(child), static_cast<Object*>(child->QueryTransform()),
                           static_cast<Object*>(Produce<TestSceneSettings>())}) {
        ReportCapture capture;
        EXPECT_FALSE(Manager().DontDestroyOnLoad(*misuse));
        EXPECT_TRUE(
            capture.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    }
    EXPECT_EQ(Manager().GetDontDestroyOnLoadIDs().size(), 2u);

    // Kept IDs whose objects are gone are forgotten.
    Manager().CreateAndActivateScene("Other");
    GameObject* other = MakeGameObject("Other");
    Manager().DontDestroyOnLoad(*other);
    DeleteObject(child->QueryTransform());
    DeleteObject(child);
    DeleteObject(root->QueryTransform());
    DeleteObject(root);
    Manager().CollectDontDestroyOnLoadObjects(kept);
    EXPECT_EQ(AsVector(Manager().GetDontDestroyOnLoadIDs()), (std::vector<int>{other->GetInstanceID()}));
    EXPECT_EQ(std::set<int>(kept.begin(), kept.end()),
              (std::set<int>{other->GetInstanceID(), other->QueryTransform()->GetInstanceID()}));
}

TEST_F(SceneManagerTest, MergingMovesTheRootsInOrderAndRemovesTheSource)
{
    Scene* destination = Manager().CreateAndActivateScene("Destination");
    MakeGameObject("D1");
    Scene* source = LoadScene("Assets/Source.scene");
    Manager().SetActiveScene(source);
    MakeGameObject("S1");
    MakeGameObject("S2");
    GameObject* s3 = MakeGameObject("S3");
    ASSERT_EQ(RootNames(*source), (std::vector<std::string>{"S1", "S2", "S3"}));

    Manager().MergeScenes(*source, *destination);
    EXPECT_EQ(RootNames(*destination), (std::vector<std::string>{"D1", "S1", "S2", "S3"}));
    EXPECT_EQ(s3->QueryTransform()->GetScene(), destination);
    EXPECT_FALSE(Manager().ContainsScene(source));
    EXPECT_EQ(Manager().GetActiveScene(), destination);
}

TEST_F(SceneManagerTest, UnloadingAllScenesKeepsOnlyLoadingOnesAndLeavesNoActiveScene)
{
    Scene* first = Manager().CreateAndActivateScene("First");
    GameObject* root = MakeGameObject("Root");
    LoadScene("Assets/Second.scene");
    Scene* loading = nullptr;
    AsyncOperation* operation =
        Manager().LoadSceneAsync("Assets/Third.scene", "level", "", Hash128(), -1, 1, false, &loading);
    const int managerID = first->GetLevelManagerID(ManagerContext::kSceneSettings);

    g_SceneLog.clear();
    Manager().UnloadAllScenes();
    EXPECT_EQ(g_SceneLog, (std::vector<std::string>{"unloading First", "unloading Second"}));
    ASSERT_EQ(Manager().GetSceneCount(), 1u);
    EXPECT_EQ(Manager().GetSceneAt(0), loading);
    EXPECT_EQ(Manager().GetActiveScene(), nullptr);
    EXPECT_FALSE(root->QueryTransform()->IsInSceneRoots()) << "unlinked; the caller destroys the objects";
    EXPECT_EQ(root->QueryTransform()->GetScene(), nullptr) << "its scene record is gone";
    EXPECT_NE(FindObjectInInstanceIDMap(root->GetInstanceID()), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(managerID), nullptr);

    m_Loader.RunQueueUntilEmpty();
    m_Loader.ReleaseOperation(*operation);
    EXPECT_EQ(Manager().GetActiveScene(), loading);
}

TEST_F(SceneManagerTest, TransformsJoinAndLeaveRootLists)
{
    Scene* active = Manager().CreateAndActivateScene("Active");
    GameObject* parent = MakeGameObject("Parent");
    GameObject* child = MakeGameObject("Child", parent->QueryTransform());
    EXPECT_EQ(RootNames(*active), (std::vector<std::string>{"Parent"}));

    // Woken while a scene finishes loading: that scene, not the active one.
    GameObject* loaded = nullptr;
    m_Loader.makeObjects = [&](AwakeFromLoadQueue& objects) {
        loaded = Produce<GameObject>();
        loaded->SetName("Loaded");
        Transform* transform = Produce<Transform>();
        loaded->AppendComponentRaw(transform);
        objects.Add(loaded);
        objects.Add(transform);
    };
    Scene* level = LoadScene("Assets/Level.scene");
    m_Loader.makeObjects = nullptr;
    EXPECT_EQ(RootNames(*level), (std::vector<std::string>{"Loaded"}));
    EXPECT_EQ(RootNames(*active), (std::vector<std::string>{"Parent"}));

    // Losing the parent joins the active scene; gaining one leaves the list.
    Transform* childTransform = child->QueryTransform();
    ASSERT_TRUE(childTransform->SetParent(nullptr));
    EXPECT_EQ(RootNames(*active), (std::vector<std::string>{"Parent", "Child"}));
    EXPECT_EQ(childTransform->GetScene(), active);
    ASSERT_TRUE(childTransform->SetParent(loaded->QueryTransform()));
    EXPECT_EQ(RootNames(*active), (std::vector<std::string>{"Parent"}));
    EXPECT_EQ(childTransform->GetScene(), level);

    // Persistent transforms never join.
    GameObject* asset = Produce<GameObject>();
    Transform* assetTransform = Produce<Transform>();
    asset->AppendComponentRaw(assetTransform);
    assetTransform->SetPersistent(true);
    assetTransform->AwakeAfterLoad(kAwakeAfterReset);
    EXPECT_FALSE(assetTransform->IsInSceneRoots());
}

TEST_F(SceneManagerTest, CreatedScenesAreLoadedWithDefaultManagers)
{
    Scene* scene = Manager().CreateAndActivateScene("Runtime");
    EXPECT_EQ(scene->GetName(), "Runtime");
    EXPECT_EQ(scene->GetPath(), "");
    EXPECT_EQ(scene->GetBuildIndex(), -1);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(Manager().GetActiveScene(), scene);
    EXPECT_EQ(ManagerContext::Get().GetManager(ManagerContext::kSceneSettings),
              scene->GetLevelManager(ManagerContext::kSceneSettings));
    EXPECT_NE(scene->GetLevelManager(ManagerContext::kSceneSettings), nullptr);
}
