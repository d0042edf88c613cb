#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Loading/Tests/Support/SceneLoadFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {
QueuedLoadOperation& Queued(AsyncOperation& operation)
{
    return dynamic_cast<QueuedLoadOperation&>(operation);
}

// Updates the queue until the operation's first phase is done (the thread starts on the first update).
bool WaitUntilPerformed(QueuedLoadOperation& operation)
{
    GetLoadOperationQueue().Update();
    for (int tries = 0; tries < 5000 && operation.GetState() == QueuedLoadOperation::kQueuedOrPerforming; ++tries)
        Thread::Sleep(0.001);
    return operation.GetState() == QueuedLoadOperation::kPerformed;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(SceneLoadTest, FirstSceneLoadsWithItsSharedAssetsAndNoMessage)
{
    WriteScene("level0", "first", 2);
    WriteSharedAssets("sharedassets0.assets", 42);
    ReportCapture capture;
    Scene* scene = LoadNow("level0", "sharedassets0.assets", 0, kLoadScenePlayerStart);
    const std::string log = capture.Finish();

    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(GetSceneManager()->GetActiveScene(), scene);
    EXPECT_EQ(RootNames(*scene), (std::vector<std::string>{"first0", "first1"}));
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("OnLevelWasLoaded"), std::string::npos);
    // The shared asset the PreloadData lists was integrated and woken.
    LinkAsset* asset = static_cast<LinkAsset*>(FindObjectInInstanceIDMap(IDOf("sharedassets0.assets", 2)));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Value, 42);
    EXPECT_EQ(g_LevelLog, (std::vector<std::string>{"CompleteLevelLoad", "DidLoadLevel"}));
    // The scene's objects are not stored objects: their IDs lead nowhere now.
    GameObject* root = FindGameObject("first0");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsPersistent());
    EXPECT_TRUE(root->IsActive());
}

TEST_F(SceneLoadTest, SingleLoadReplacesTheScenesAndKeepsMarkedObjects)
{
    WriteScene("level0", "first", 1);
    WriteScene("level1", "second", 1);
    Scene* first = LoadNow("level0", "", 0, kLoadScenePlayerStart);
    ASSERT_NE(first, nullptr);
    GameObject* kept = FindGameObject("first0child");
    ASSERT_NE(kept, nullptr);
    kept->QueryTransform()->SetParent(nullptr, kParentNoNotification);
    ASSERT_TRUE(GetSceneManager()->DontDestroyOnLoad(*kept));
    const int keptID = kept->GetInstanceID();
    g_LevelLog.clear();

    ReportCapture capture;
    Scene* second = LoadNow("level1", "", 7, kLoadSceneSingle);
    const std::string log = capture.Finish();

    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(GetSceneManager()->ContainsScene(first));
    EXPECT_EQ(GetSceneManager()->GetSceneCount(), 1u);
    EXPECT_EQ(FindGameObject("first0"), nullptr);
    Object* survivor = FindObjectInInstanceIDMap(keptID);
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(survivor->GetHideFlags() & 4, 0);
    EXPECT_EQ(RootNames(*second), (std::vector<std::string>{"second0"}));
    EXPECT_EQ(CountOf(log, "UnloadTime: "), 1) << log;
    EXPECT_NE(log.find(" ms\n"), std::string::npos);
    EXPECT_NE(log.find("Unloading 0 unused Assets"), std::string::npos) << log;
    EXPECT_EQ(g_LevelLog, (std::vector<std::string>{"CompleteLevelLoad", "OnLevelWasLoaded 7", "DidLoadLevel"}));
}

TEST_F(SceneLoadTest, SceneObjectsBeyondAReservedRangeLeaveTheirFileToo)
{
    // Path IDs no consecutive range can cover: the objects get their IDs one by one.
    const int64_t firstPathID = int64_t(1) << 40;
    WriteScene("level0", "far", 1, firstPathID);
    Scene* scene = LoadNow("level0", "", 0, kLoadScenePlayerStart);
    ASSERT_NE(scene, nullptr);
    GameObject* root = FindGameObject("far0");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsPersistent());
    StoredObjectKey key;
    EXPECT_FALSE(m_Manager->InstanceIDToKey(root->GetInstanceID(), key));
    // The stored key now names a new object, never the one the scene woke.
    EXPECT_NE(IDOf("level0", firstPathID), root->GetInstanceID());
}

TEST_F(SceneLoadTest, AdditiveLoadLeavesTheOtherScenesAlone)
{
    WriteScene("level0", "first", 1);
    WriteScene("level1", "second", 2);
    Scene* first = LoadNow("level0", "", 0, kLoadScenePlayerStart);
    g_LevelLog.clear();

    ReportCapture capture;
    Scene* second = LoadNow("level1", "", 1, kLoadSceneAdditive);
    const std::string log = capture.Finish();

    ASSERT_NE(second, nullptr);
    EXPECT_EQ(log.find("UnloadTime"), std::string::npos);
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_TRUE(g_LevelLog.empty());
    EXPECT_EQ(GetSceneManager()->GetActiveScene(), first);
    EXPECT_EQ(RootNames(*first), (std::vector<std::string>{"first0"}));
    EXPECT_EQ(RootNames(*second), (std::vector<std::string>{"second0", "second1"}));
}

TEST_F(SceneLoadTest, DisallowedActivationHoldsTheSceneAtNinetyPercent)
{
    WriteScene("level1", "second", 1);
    Scene* scene = nullptr;
    AsyncOperation* operation =
        GetSceneManager()->LoadSceneAsync("level1", "level1", "", Hash128(), 1, kLoadSceneAdditive, false, &scene);
    ASSERT_NE(operation, nullptr);
    operation->SetAllowSceneActivation(false);
    ASSERT_TRUE(WaitUntilPerformed(Queued(*operation)));
    for (int frame = 0; frame < 5; ++frame)
        GetLoadOperationQueue().Update();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_EQ(Queued(*operation).GetState(), QueuedLoadOperation::kPerformed);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoading);

    operation->SetAllowSceneActivation(true);
    GetLoadOperationQueue().Update();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    operation->Release();
}

TEST_F(SceneLoadTest, SceneRemovedBeforeActivationLeavesNothingBehind)
{
    WriteScene("level1", "second", 2);
    Scene* scene = nullptr;
    AsyncOperation* operation =
        GetSceneManager()->LoadSceneAsync("level1", "level1", "", Hash128(), 1, kLoadSceneAdditive, false, &scene);
    ASSERT_NE(operation, nullptr);
    operation->SetAllowSceneActivation(false);
    ASSERT_TRUE(WaitUntilPerformed(Queued(*operation)));
    ASSERT_TRUE(GetSceneManager()->RemoveScene(*scene));
    operation->SetAllowSceneActivation(true);
    GetLoadOperationQueue().Update();
    GetLoadOperationQueue().Update();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(GetSceneManager()->GetSceneCount(), 0u);
    // The read objects were never registered and are gone (the address flavour would report them leaked).
    EXPECT_EQ(FindGameObject("second0"), nullptr);
    operation->Release();
}

TEST_F(SceneLoadTest, ActivationComesOneUpdateAfterIntegration)
{
    WriteScene("level1", "second", 1);
    AsyncOperation* operation =
        GetSceneManager()->LoadSceneAsync("level1", "level1", "", Hash128(), 1, kLoadSceneAdditive, false, nullptr);
    ASSERT_NE(operation, nullptr);
    ASSERT_TRUE(WaitUntilPerformed(Queued(*operation)));
    GetLoadOperationQueue().Update();
    EXPECT_FALSE(operation->IsDone());
    GetLoadOperationQueue().Update();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

// A scene file the loader cannot use: its error is reported, nothing is activated and the scenes loaded
// before stay as they were.
struct BadSceneFile
{
    const char* what;
    // Edits the bytes of a good scene file; the file is not written when it answers false.
    bool (*edit)(std::vector<uint8_t>& bytes);
    const char* expected;
};

constexpr size_t kTypeCountOffset = 33; // header, "5.3.5p8", build target, tree flag
constexpr size_t kTypeRowSize = 20;     // class ID and hash

void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

int32_t GetInt32(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

const BadSceneFile kBadSceneFiles[] = {
    {"missing", [](std::vector<uint8_t>&) { return false; }, "Unknown error occurred while loading 'broken'."},
    {"truncated in the header",
     [](std::vector<uint8_t>& bytes) {
         bytes.resize(10);
         return true;
     },
     "Unknown error occurred while loading 'broken'."},
    {"truncated in the types",
     [](std::vector<uint8_t>& bytes) {
         bytes.resize(kTypeCountOffset + 10);
         return true;
     },
     "Unknown error occurred while loading 'broken'."},
    {"truncated in the objects",
     [](std::vector<uint8_t>& bytes) {
         bytes.resize(bytes.size() - 6);
         return true;
     },
     "Unknown error occurred while loading 'broken'."},
    {"type count too large",
     [](std::vector<uint8_t>& bytes) {
         PutInt32(bytes, kTypeCountOffset, 0x10000000);
         return true;
     },
     "Unknown error occurred while loading 'broken'."},
    {"object count too large",
     [](std::vector<uint8_t>& bytes) {
         const size_t objectCount = kTypeCountOffset + 4 + kTypeRowSize * size_t(GetInt32(bytes, kTypeCountOffset));
         PutInt32(bytes, objectCount, 0x7FFFFFF0);
         return true;
     },
     "Unknown error occurred while loading 'broken'."},
};

TEST_F(SceneLoadTest, BadSceneFilesReportAndLeaveTheLoadedScenesIntact)
{
    WriteScene("level0", "first", 1);
    WriteScene("good", "spare", 1);
    std::ifstream goodFile((m_Folder / "good").c_str(), std::ios::binary);
    const std::vector<uint8_t> good{std::istreambuf_iterator<char>(goodFile), std::istreambuf_iterator<char>()};
    ASSERT_GT(good.size(), 100u);
    Scene* first = LoadNow("level0", "", 0, kLoadScenePlayerStart);
    ASSERT_NE(first, nullptr);

    for (const BadSceneFile& bad : kBadSceneFiles) {
        SCOPED_TRACE(bad.what);
        std::vector<uint8_t> bytes = good;
        std::string error;
        std::remove((m_Folder / "broken").c_str());
        if (bad.edit(bytes)) {
            ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / "broken").c_str(), error)) << error;
        }
        ReportCapture capture;
        EXPECT_EQ(LoadNow("broken", "", 3, kLoadSceneSingle), nullptr);
        EXPECT_TRUE(capture.Contains(bad.expected)) << capture.Finish();
        EXPECT_EQ(GetSceneManager()->GetSceneCount(), 1u);
        EXPECT_EQ(GetSceneManager()->GetActiveScene(), first);
        EXPECT_TRUE(first->IsLoaded());
        EXPECT_EQ(RootNames(*first), (std::vector<std::string>{"first0"}));
        EXPECT_EQ(FindGameObject("spare0"), nullptr);
        m_Manager->CloseFile("broken", true);
    }
}

// A scene whose stored hierarchy the loader must repair before anything walks it. The writer stores a
// reference to an object it does not write as "missing", or, once mapped, as a reference to another object of
// the file: that is how each file below gets its broken links.
struct BrokenHierarchy
{
    const char* what;
    const char* expected;
};

class BrokenHierarchyLoad : public SceneLoadTest
{
protected:
    int64_t AddGameObject(SerializedFileWriter& writer, GameObject& gameObject)
    {
        writer.AddObject(gameObject, m_NextPathID++);
        writer.AddObject(*gameObject.QueryTransform(), m_NextPathID++);
        return m_NextPathID - 1;
    }

    // Writes the game object; every reference to the stand-in's transform (the stand-in is not written) is
    // stored as a reference to the written transform.
    void AddGameObjectInPlaceOf(SerializedFileWriter& writer, GameObject& gameObject, GameObject& standIn)
    {
        writer.MapExternalObject(standIn.QueryTransform()->GetInstanceID(), 0, AddGameObject(writer, gameObject));
    }

    // Every transform names its parent's list exactly once, has only listed children, and is not its own
    // ancestor; every game object has its one transform first.
    static void ExpectConsistentHierarchy()
    {
        ObjectPtrArray transforms;
        FindObjectsOfClass(Transform::kClassID, transforms, false);
        for (Object* object : transforms) {
            Transform& transform = static_cast<Transform&>(*object);
            EXPECT_TRUE(transform.ValidateLinks()) << transform.GetName();
            EXPECT_FALSE(transform.GetParent() && transform.GetParent()->IsChildOf(transform)) << transform.GetName();
            EXPECT_EQ(transform.GetGameObjectPtr() ? transform.GetGameObjectPtr()->QueryTransform() : nullptr,
                      &transform)
                << transform.GetName();
        }
        ObjectPtrArray gameObjects;
        FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
        for (Object* object : gameObjects) {
            const GameObject& gameObject = static_cast<const GameObject&>(*object);
            ASSERT_GT(gameObject.GetComponentCount(), 0u) << gameObject.GetName();
            EXPECT_EQ(gameObject.GetComponentArray()[0].component, gameObject.QueryTransform()) << gameObject.GetName();
        }
    }

    // Writes the broken scene of the case, with two game objects that stay intact beside it.
    void WriteBrokenScene(const std::string& what, const std::string& name)
    {
        SerializedFileWriter writer(SerializedFileOptions{.typeTrees = false});
        m_NextPathID = 1;
        GameObject* bystander = MakeGameObject("Bystander");
        AddGameObject(writer, *bystander);
        AddGameObject(writer, *MakeGameObject("BystanderChild", bystander->QueryTransform()));
        if (what == "dangling child") {
            // The child is not written: the parent's reference to it leads nowhere.
            GameObject* parent = MakeGameObject("Parent");
            MakeGameObject("Lost", parent->QueryTransform());
            AddGameObject(writer, *parent);
        } else if (what == "unlisted transform") {
            // The transform names its game object, whose component list leaves it out.
            GameObject* parent = MakeGameObject("Parent");
            GameObject* unlisted = Make<GameObject>();
            unlisted->Reset();
            unlisted->SetName("Unlisted");
            Transform* transform = Make<Transform>();
            transform->Reset();
            transform->SetGameObjectInternal(unlisted);
            ASSERT_TRUE(transform->LinkToParent(parent->QueryTransform()));
            AddGameObject(writer, *parent);
            writer.AddObject(*unlisted, m_NextPathID++);
            writer.AddObject(*transform, m_NextPathID++);
        } else if (what == "child listed twice") {
            GameObject* parent = MakeGameObject("Parent");
            GameObject* child = MakeGameObject("Child", parent->QueryTransform());
            GameObject* twin = MakeGameObject("Twin", parent->QueryTransform());
            AddGameObject(writer, *parent);
            AddGameObjectInPlaceOf(writer, *child, *twin);
        } else if (what == "child under another parent") {
            GameObject* parent = MakeGameObject("Parent");
            GameObject* child = MakeGameObject("Child", parent->QueryTransform());
            GameObject* other = MakeGameObject("Other");
            GameObject* stand = MakeGameObject("Stand", other->QueryTransform());
            AddGameObject(writer, *parent);
            AddGameObject(writer, *other);
            AddGameObjectInPlaceOf(writer, *child, *stand);
        } else if (what == "self parent") {
            GameObject* holder = MakeGameObject("Holder");
            GameObject* self = MakeGameObject("Self", holder->QueryTransform());
            AddGameObjectInPlaceOf(writer, *self, *holder);
        } else if (what == "two-transform parent cycle") {
            GameObject* top = MakeGameObject("Top");
            GameObject* upper = MakeGameObject("Upper", top->QueryTransform());
            GameObject* lower = MakeGameObject("Lower", upper->QueryTransform());
            AddGameObject(writer, *upper);
            AddGameObjectInPlaceOf(writer, *lower, *top);
        } else if (what == "transform lists itself as child") {
            GameObject* self = MakeGameObject("Self");
            GameObject* child = MakeGameObject("Child", self->QueryTransform());
            AddGameObjectInPlaceOf(writer, *self, *child);
        } else {
            FAIL() << what;
        }
        Write(writer, name);
    }

    int64_t m_NextPathID = 1;
};

const BrokenHierarchy kBrokenHierarchies[] = {
    {"dangling child", "CheckConsistency: Transform child can't be loaded"},
    {"unlisted transform", "CheckConsistency: GameObject does not reference component Transform. Fixing."},
    {"child listed twice",
     "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"},
    {"child under another parent", "CheckConsistency: Transform child has another parent"},
    {"self parent", "CheckConsistency: Transform 'Self' is its own ancestor; detached it from its parent"},
    {"two-transform parent cycle", "is its own ancestor; detached it from its parent"},
    {"transform lists itself as child", "CheckConsistency: Transform child has another parent"},
};

TEST_F(BrokenHierarchyLoad, TheLoaderRepairsTheLinksBeforeTheSceneWakesAndTheNextLoadReplacesIt)
{
    WriteScene("level1", "next", 1);
    for (const BrokenHierarchy& broken : kBrokenHierarchies) {
        SCOPED_TRACE(broken.what);
        const std::string name = std::string("broken ") + broken.what;
        WriteBrokenScene(broken.what, name);
        ReportCapture capture;
        Scene* scene = LoadNow(name.c_str(), "", 2, kLoadSceneSingle);
        const std::string log = capture.Finish();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(CountOf(log, broken.expected), 1) << log;
        EXPECT_EQ(log.find("Transform component could not be found"), std::string::npos) << log;
        ExpectConsistentHierarchy();
        EXPECT_NE(FindGameObject("BystanderChild"), nullptr);

        // Every world value ends, and the next single load destroys the whole scene.
        ObjectPtrArray transforms;
        FindObjectsOfClass(Transform::kClassID, transforms, false);
        for (Object* object : transforms)
            static_cast<Transform*>(object)->GetPosition();
        ASSERT_NE(LoadNow("level1", "", 1, kLoadSceneSingle), nullptr);
        EXPECT_EQ(FindGameObject("Bystander"), nullptr);
        EXPECT_NE(FindGameObject("next0"), nullptr);
    }
}

TEST_F(SceneLoadTest, AReferenceResolvedWhileTheSceneIsReadLeavesItsObjectToTheScene)
{
    // The asset is read after the game object and resolves its reference to it while the scene is still being
    // read, as a script behaviour resolves its script.
    SerializedFileWriter writer(SerializedFileOptions{.typeTrees = false});
    GameObject* holder = MakeGameObject("Holder");
    LinkAsset* asset = Make<LinkAsset>(7);
    asset->m_Target = PPtr<Object>(holder);
    writer.AddObject(*holder, 1);
    writer.AddObject(*holder->QueryTransform(), 2);
    writer.AddObject(*asset, 3);
    Write(writer, "level0");

    g_DereferenceWhileReading = true;
    ReportCapture capture;
    Scene* scene = LoadNow("level0", "", 0, kLoadScenePlayerStart);
    const std::string log = capture.Finish();
    g_DereferenceWhileReading = false;

    ASSERT_NE(scene, nullptr);
    // The game object was published with its scene, not before it, so the unload of the replaced scenes left it.
    GameObject* loaded = FindGameObject("Holder");
    ASSERT_NE(loaded, nullptr) << log;
    EXPECT_EQ(RootNames(*scene), (std::vector<std::string>{"Holder"}));
    ASSERT_NE(loaded->QueryTransform(), nullptr);
    EXPECT_EQ(loaded->QueryTransform()->GetGameObjectPtr(), loaded);
    EXPECT_TRUE(loaded->IsActive());
    ObjectPtrArray assets;
    FindObjectsOfClass(LinkAsset::kClassID, assets, false);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_TRUE(static_cast<LinkAsset*>(assets[0])->m_DereferenceTried);
    EXPECT_EQ(static_cast<LinkAsset*>(assets[0])->m_Dereferenced, loaded);
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
}
