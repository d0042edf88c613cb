#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Culling/OcclusionComponents.h"
#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/Culling/Tests/NodeScene/NodeSceneTestSupport.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Tools/DataWriter/OcclusionBakeGrid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<Object*, RecordingSource*> g_Renderers;

RenderNodeSource* FindRenderer(Object* object, SceneHandle* handle)
{
    auto found = g_Renderers.find(object);
    if (found == g_Renderers.end())
        return nullptr;
    *handle = found->second->handle;
    return found->second;
}

// Three objects in one tile (user indices as given) and portals naming the user indices after them.
std::vector<uint8_t> BakeThreeObjects(const std::vector<int32_t>& userIndices, const std::vector<int32_t>& portals)
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {8, 4, 8}};
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    input.tiles[0].cells.push_back({input.world, {}, {}});
    for (int32_t user : userIndices) {
        OcclusionBakeObject object;
        object.box = {{1, 1, 1}, {2, 2, 2}};
        object.cells = {{0, 0}};
        object.userIndex = user;
        input.objects.push_back(object);
    }
    input.userIdentifiers = portals;
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(BakeOcclusionData(input, {}, blob, error)) << error;
    return blob;
}

class SceneSettingsTest : public GameObjectTest
{
protected:
    void RecordStandInClasses() override
    {
        RecordTestClasses(false);
        RegisterClassCallbacks(SceneSettings::kClassID, &SceneSettings::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(OcclusionPortal::kClassID, &OcclusionPortal::RegisterClass, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        GameObjectTest::SetUp();
        SetOcclusionModuleInterface(&m_Bridge);
        InstallSceneOcclusionBinding(true);
        SetRendererSourceLookup(&FindRenderer);
        CreateProcessRendererNodeScene();
        m_Scene = GetRendererNodeScene();
        m_Settings = Produce<SceneSettings>();
        ManagerContext::Get().SetManager(ManagerContext::kSceneSettings, m_Settings);
    }
    void TearDown() override
    {
        m_Scene->ClearOcclusionBinding();
        ManagerContext::Get().SetManager(ManagerContext::kSceneSettings, nullptr);
        GameObjectTest::TearDown();
        DestroyProcessRendererNodeScene();
        SetRendererSourceLookup(nullptr);
        InstallSceneOcclusionBinding(false);
        SetOcclusionModuleInterface(nullptr);
        g_Renderers.clear();
    }

    void Load(const std::vector<uint8_t>& blob) { m_Settings->LoadData(blob.data(), blob.size()); }
    void Rebind()
    {
        m_Scene->InvalidateOcclusionBinding();
        m_Scene->RebuildOcclusionBindingIfNeeded();
    }
    PPtr<OcclusionRendererReference> RendererObject(RecordingSource& source)
    {
        source.AddTo(*m_Scene);
        Object* object = Produce<TestPreloadData>();
        g_Renderers[object] = &source;
        PPtr<OcclusionRendererReference> reference;
        reference.SetInstanceID(object->GetInstanceID());
        return reference;
    }
    uint32_t PortalBits() const
    {
        const void* states = m_Scene->GetPortalStates();
        return states ? *static_cast<const uint32_t*>(states) : 0xDEADu;
    }

    OcclusionBridge m_Bridge;
    RendererNodeScene* m_Scene = nullptr;
    SceneSettings* m_Settings = nullptr;
    RecordingSource m_A{"a"}, m_B{"b"}, m_Dynamic{"dynamic"};
};

template <typename T> PPtr<T> ReferenceTo(int instanceID)
{
    PPtr<T> reference;
    reference.SetInstanceID(instanceID);
    return reference;
}
} // namespace

TEST_F(SceneSettingsTest, DataObjectsTakeTheFirstNodesInDataOrder)
{
    m_Dynamic.AddTo(*m_Scene);
    dynamic_array<PPtr<OcclusionRendererReference>> objects;
    objects.push_back(RendererObject(m_A));
    objects.push_back(ReferenceTo<OcclusionRendererReference>(987654));
    objects.push_back(RendererObject(m_B));
    m_Settings->SetObjects(objects);
    // Object 0 names b, object 1 a, object 2 nothing loaded.
    Load(BakeThreeObjects({2, 0, 1}, {}));
    ASSERT_TRUE(m_Settings->HasOcclusionData());
    Rebind();
    ASSERT_EQ(m_Scene->GetStaticNodeCount(), 3);
    EXPECT_EQ(m_B.handle, 0);
    EXPECT_EQ(m_A.handle, 1);
    EXPECT_EQ(m_Scene->GetNodes()[2].source, nullptr);
    EXPECT_EQ(m_Dynamic.handle, 3);
    EXPECT_EQ(m_Scene->GetOcclusionData(), m_Settings->GetOcclusionData());

    // Without bytes nothing is static; unloading also unbinds the scene at once.
    m_Settings->LoadData(nullptr, 0);
    EXPECT_FALSE(m_Settings->HasOcclusionData());
    EXPECT_EQ(m_Scene->GetOcclusionData(), nullptr);
    m_Scene->RebuildOcclusionBindingIfNeeded();
    EXPECT_EQ(m_Scene->GetStaticNodeCount(), 0);
    EXPECT_EQ(m_Scene->GetNodeCount(), 3);
}

TEST_F(SceneSettingsTest, PortalsTakeTheirIndexAndOpenStateFromTheirComponents)
{
    GameObject* door = CreateGameObject("Door");
    OcclusionPortal* portal = AddComponent<OcclusionPortal>(door);
    portal->SetOpen(false);
    // Portal 0 names nothing live, portal 1 the door; portal 2 lies past the table.
    dynamic_array<PPtr<OcclusionPortal>> portals;
    portals.push_back(ReferenceTo<OcclusionPortal>(987654));
    portals.push_back(PPtr<OcclusionPortal>(portal));
    m_Settings->SetPortals(portals);
    // A portal's user index counts past the object table.
    dynamic_array<PPtr<OcclusionRendererReference>> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(ReferenceTo<OcclusionRendererReference>(987656 + 2 * i));
    m_Settings->SetObjects(objects);
    Load(BakeThreeObjects({0, 1, 2}, {3, 4, 5}));
    Rebind();
    EXPECT_EQ(portal->GetPortalIndex(), 1);
    EXPECT_EQ(PortalBits(), 0u);
    portal->SetOpen(true);
    EXPECT_EQ(PortalBits(), 2u);

    // Inactive, the portal counts as open whatever its own state says.
    door->SetActive(false);
    EXPECT_TRUE(portal->GetEffectiveOpen());
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_EQ(PortalBits(), 2u);
    door->SetActive(true);
    EXPECT_EQ(PortalBits(), 0u);
    Rebind();
    EXPECT_EQ(PortalBits(), 0u);
}

TEST_F(SceneSettingsTest, WritingStoresExactlyTheLoadedDataAndReadsBack)
{
    const std::vector<uint8_t> blob = BakeThreeObjects({0, 1, 2}, {});
    Load(blob);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(bytes);
        BinaryStreamWriter writer(0, kMemTempAlloc);
        writer.SetCacheWriter(cache);
        m_Settings->VirtualTransferWrite(writer);
        ASSERT_TRUE(writer.CompleteWriting());
    }
    ASSERT_GE(bytes.size(), 4 + blob.size());
    int32_t stored = 0;
    std::memcpy(&stored, bytes.data(), 4);
    EXPECT_EQ(size_t(stored), blob.size());
    EXPECT_EQ(std::memcmp(bytes.data() + 4, blob.data(), blob.size()), 0);

    SceneSettings* copy = Produce<SceneSettings>();
    {
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0);
        reader.GetCache().InitRead(cache, 0, bytes.size());
        copy->VirtualTransferRead(reader);
    }
    ASSERT_TRUE(copy->HasOcclusionData());
    EXPECT_EQ(m_Bridge.GetOcclusionDataSize(copy->GetOcclusionData()), blob.size());
}
