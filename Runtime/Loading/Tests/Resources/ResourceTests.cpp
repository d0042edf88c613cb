#include "Runtime/Files/FileUtility.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Loading/UnusedAssets.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

#include <set>
#include <sys/stat.h>

namespace {
// Assets under the engine's class names that link to each other like the real ones.
using TestTexture = LinkedObject<27, NamedObject>;
using TestTexture2D = LinkedObject<28, TestTexture>;
using TestMaterial = LinkedObject<21, NamedObject>;
using TestFont = LinkedObject<128, NamedObject>;
using TestScript = LinkedObject<115, NamedObject>;
using TestAssetBundle = LinkedObject<142, NamedObject>;
} // namespace

template <> inline void TestTexture::RegisterClass()
{
    RegisterDerivedClass<TestTexture, NamedObject>("Texture", true);
}
template <> inline void TestTexture2D::RegisterClass()
{
    RegisterDerivedClass<TestTexture2D, TestTexture>("Texture2D", false);
}
template <> inline void TestMaterial::RegisterClass()
{
    RegisterDerivedClass<TestMaterial, NamedObject>("Material", false);
}
template <> inline void TestFont::RegisterClass()
{
    RegisterDerivedClass<TestFont, NamedObject>("Font", false);
}
template <> inline void TestScript::RegisterClass()
{
    RegisterDerivedClass<TestScript, NamedObject>("MonoScript", false);
}
template <> inline void TestAssetBundle::RegisterClass()
{
    RegisterDerivedClass<TestAssetBundle, NamedObject>("AssetBundle", false);
}
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, TestTexture)
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, TestTexture2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, TestMaterial)
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, TestFont)
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, TestScript)
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, TestAssetBundle)

class ResourceTest : public AssetFileManagerTest
{
protected:
    void SetUp() override
    {
        AssetFileManagerTest::SetUp();
        CreateBuiltinResourceManager();
    }
    void TearDown() override
    {
        DestroyLoadOperationQueue();
        DestroyBuiltinResourceManager();
        ManagerContext::Get().SetManager(ManagerContext::kResourceManager, nullptr);
        AssetFileManagerTest::TearDown();
    }
    void RecordMoreClassCallbacks() override
    {
        RegisterClassCallbacks(TestTexture::kClassID, &TestTexture::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestTexture2D::kClassID, &TestTexture2D::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestMaterial::kClassID, &TestMaterial::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestFont::kClassID, &TestFont::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestScript::kClassID, &TestScript::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestAssetBundle::kClassID, &TestAssetBundle::RegisterClass, nullptr, nullptr, nullptr);
        RegisterLoadingClassCallbacks();
    }

    // A resource manager in its manager slot.
    ResourceManager& InstallResourceManager()
    {
        ResourceManager* manager = Make<ResourceManager>();
        m_Made.pop_back();
        ManagerContext::Get().SetManager(ManagerContext::kResourceManager, manager);
        return *manager;
    }
};

// ---- Resources ----

TEST_F(ResourceTest, ResourceRequestWithNothingBehindItIsDoneAtOnceAndNeverQueued)
{
    InstallResourceManager().AddResource("textures/a", 40);
    ObjectBatchLoadOperation* operation = ObjectBatchLoadOperation::CreateForResources("missing/path");
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_FALSE(GetLoadOperationQueue().IsBusy());
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
}

TEST_F(ResourceTest, ResourceRequestLoadsThePathAndItsDependenciesOnTheQueue)
{
    WriteChain("resources.assets");
    const int a = IDOf("resources.assets", 1);
    InstallResourceManager().AddResource("chain/a", a);
    GetResourceManager()->SetDependencies({{PPtr<Object>(a), {PPtr<Object>(IDOf("resources.assets", 3))}}});

    ObjectBatchLoadOperation* operation = ObjectBatchLoadOperation::CreateForResources("Chain/A");
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(GetLoadOperationQueue().IsBusy());
    GetLoadOperationQueue().CompleteAll();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    // A, the manager it names and B, which A links to, are all in and awake.
    for (int64_t pathID : {1, 2, 3})
        EXPECT_NE(FindObjectInInstanceIDMap(IDOf("resources.assets", pathID)), nullptr) << pathID;
    EXPECT_EQ(g_AwakeLog.size(), 3u);
    operation->Release();
}

TEST_F(ResourceTest, RequestForEveryResourceListsEachObjectOnceInFirstReachedOrder)
{
    WriteChain("resources.assets");
    const int a = IDOf("resources.assets", 1);
    const int b = IDOf("resources.assets", 2);
    const int m = IDOf("resources.assets", 3);
    ResourceManager& resources = InstallResourceManager();
    resources.AddResource("chain/b", b);
    resources.AddResource("chain/a", a);
    // B needs what A already brought in: nothing may be listed twice across the entries.
    resources.SetDependencies(
        {{PPtr<Object>(a), {PPtr<Object>(m)}}, {PPtr<Object>(b), {PPtr<Object>(m), PPtr<Object>(a)}}});

    ObjectBatchLoadOperation* operation = ObjectBatchLoadOperation::CreateForResources("");
    EXPECT_EQ(AsVector(operation->GetInstanceIDs()), (std::vector<int>{a, m, b}));
    GetLoadOperationQueue().CompleteAll();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

TEST_F(ResourceTest, PathsIgnoreCaseAndDependenciesEndOnCycles)
{
    ResourceManager& resources = InstallResourceManager();
    resources.AddResource("textures/stone", 10);
    resources.AddResource("textures/stone", 12);
    resources.SetDependencies(
        {{PPtr<Object>(12), {PPtr<Object>(10), PPtr<Object>(14)}}, {PPtr<Object>(10), {PPtr<Object>(12)}}});
    auto range = resources.GetPathRange("Textures/STONE");
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_EQ(range.first->second.GetInstanceID(), 10);

    dynamic_array<int> ids;
    resources.GetDependencies(10, ids);
    EXPECT_EQ(AsVector(ids), (std::vector<int>{10, 12, 14}));
    ids.clear();
    resources.GetDependencies(14, ids);
    EXPECT_EQ(AsVector(ids), (std::vector<int>{14}));
}

TEST_F(ResourceTest, StoredManagerReadsSortedAndResolved)
{
    SerializedFileWriter writer{SerializedFileOptions()};
    ResourceManager* stored = Make<ResourceManager>();
    LinkAsset* stone = Make<LinkAsset>(1);
    LinkAsset* moss = Make<LinkAsset>(2);
    TestScript* script = Make<TestScript>(3);
    stored->AddResource("textures/stone", stone->GetInstanceID());
    stored->AddResource("textures/moss", moss->GetInstanceID());
    // Records in descending object order: a read must sort them again.
    stored->SetDependencies(
        {{PPtr<Object>(moss), {PPtr<Object>(script)}}, {PPtr<Object>(stone), {PPtr<Object>(moss)}}});
    writer.AddObject(*stored, 1);
    writer.AddObject(*stone, 3);
    writer.AddObject(*moss, 2);
    writer.AddObject(*script, 4);
    Write(writer, "globalgamemanagers");

    ResourceManager* manager = Load<ResourceManager>("globalgamemanagers", 1);
    ASSERT_NE(manager, nullptr);
    const int stoneID = IDOf("globalgamemanagers", 3);
    const int mossID = IDOf("globalgamemanagers", 2);
    const int scriptID = IDOf("globalgamemanagers", 4);
    auto range = manager->GetPathRange("Textures/Stone");
    ASSERT_EQ(std::distance(range.first, range.second), 1);
    EXPECT_EQ(range.first->second.GetInstanceID(), stoneID);
    EXPECT_EQ(std::distance(manager->GetAll().first, manager->GetAll().second), 2);
    dynamic_array<int> ids;
    manager->GetDependencies(stoneID, ids);
    EXPECT_EQ(AsVector(ids), (std::vector<int>{stoneID, mossID, scriptID}));
    EXPECT_TRUE(IsMonoScriptInstanceID(scriptID));
    EXPECT_FALSE(IsMonoScriptInstanceID(mossID));
}

TEST_F(ResourceTest, PreloadLoadsScriptsInTheFirstPass)
{
    SerializedFileWriter writer{SerializedFileOptions()};
    writer.AddObject(*Make<LinkAsset>(1), 1);
    writer.AddObject(*Make<TestScript>(2), 2);
    Write(writer, "resources.assets");
    const int owner = IDOf("resources.assets", 1) + 1000;
    const int asset = IDOf("resources.assets", 1);
    const int script = IDOf("resources.assets", 2);
    InstallResourceManager().SetDependencies({{PPtr<Object>(owner), {PPtr<Object>(asset), PPtr<Object>(script)}}});

    GetResourceManager()->PreloadDependencies(owner);
    ASSERT_EQ(g_AwakeLog.size(), 2u);
    EXPECT_EQ(g_AwakeLog[0].instanceID, script);
    EXPECT_EQ(g_AwakeLog[1].instanceID, asset);
}

TEST_F(ResourceTest, BuiltinResourcesAreKeyedByNameAndStoredClass)
{
    ASSERT_EQ(mkdir((m_Folder / "Library").c_str(), 0700), 0);
    SerializedFileWriter writer{SerializedFileOptions()};
    writer.AddObject(*Make<TestMaterial>(21), 10100);
    writer.AddObject(*Make<TestFont>(128), 10102);
    writer.AddObject(*Make<TestTexture2D>(28), 10103);
    Write(writer, "Library/orbel default resources");
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    builtins.InitializeBuiltinResources();
    EXPECT_EQ(builtins.GetEntryCount(), 77u);

    const int classes[] = {21, 128, 28};
    std::set<Object*> found;
    for (int classID : classes) {
        SCOPED_TRACE(classID);
        Object* object = builtins.GetResource(classID, "Arial.ttf");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), classID);
        found.insert(object);
        EXPECT_EQ(builtins.GetResourceInstanceID(classID, "Arial.ttf"), object->GetInstanceID());
    }
    EXPECT_EQ(found.size(), 3u);
    ReportCapture capture;
    EXPECT_EQ(builtins.GetResource(27, "Soft.psd"), nullptr);
    EXPECT_TRUE(capture.Contains("The resource Soft.psd could not be loaded from the resource file!"));
    builtins.UnloadAllResources();
    EXPECT_EQ(builtins.GetEntryCount(), 0u);
}

TEST_F(ResourceTest, BeforeRegistrationOnlyTheGatedNamesPass)
{
    const char* gated[] = {"Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
                           "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};
    for (const char* name : gated) {
        ReportCapture capture;
        EXPECT_EQ(GetBuiltinResourceManager().GetResource(48, name), nullptr);
        EXPECT_TRUE(capture.Contains(std::string("The resource ") + name + " could not")) << name;
    }
    ReportCapture capture;
    EXPECT_EQ(GetBuiltinResourceManager().GetResource(48, "Internal-ErrorShader.shader"), nullptr);
    EXPECT_EQ(GetBuiltinResourceManager().GetResource(48, "internal-halo.shader"), nullptr);
    EXPECT_EQ(capture.Finish(), "");
}

// ---- Unused assets ----

TEST_F(ResourceTest, UnreferencedAssetsGoTogetherAndRootsKeepTheirs)
{
    TestMaterial* unused = Make<TestMaterial>();
    TestTexture2D* unusedTexture = Make<TestTexture2D>();
    unused->m_Link = unusedTexture;
    TestMaterial* keptMaterial = Make<TestMaterial>();
    TestTexture2D* keptTexture = Make<TestTexture2D>();
    keptMaterial->m_Link = keptTexture;
    keptMaterial->SetHideFlags(32);
    TestAssetBundle* bundle = Make<TestAssetBundle>();
    LinkAsset* cycleA = Make<LinkAsset>();
    LinkAsset* cycleB = Make<LinkAsset>();
    cycleA->m_Link = cycleB;
    cycleB->m_Link = cycleA;
    const int goneIDs[] = {unused->GetInstanceID(), unusedTexture->GetInstanceID(), cycleA->GetInstanceID(),
                           cycleB->GetInstanceID()};
    const int keptIDs[] = {keptMaterial->GetInstanceID(), keptTexture->GetInstanceID(), bundle->GetInstanceID()};
    m_Made.clear();

    ReportCapture capture;
    UnloadUnusedAssets(true);
    for (int id : goneIDs)
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr) << id;
    for (int id : keptIDs)
        EXPECT_NE(FindObjectInInstanceIDMap(id), nullptr) << id;
    EXPECT_TRUE(capture.Contains("\nUnloading 4 unused Assets to reduce memory usage. Loaded Objects now: 3.\n"))
        << capture.Finish();
}

TEST_F(ResourceTest, AnEmptyRunReportsNothingUnloaded)
{
    Make<TestMaterial>()->SetHideFlags(32);
    m_Made.clear();
    ReportCapture capture;
    UnloadUnusedAssets(false);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: 1.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Total: "), std::string::npos);
    EXPECT_NE(log.find(" ms (FindLiveObjects: "), std::string::npos);
    EXPECT_NE(log.find(" ms  DeleteObjects: "), std::string::npos);
}
