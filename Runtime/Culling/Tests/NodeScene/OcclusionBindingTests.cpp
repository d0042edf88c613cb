#include "Runtime/Culling/Tests/NodeScene/NodeSceneTestSupport.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {
// The occlusion bridge and the scene's settings as the node scene sees them: a list of static objects by user
// index, the settings' instance-ID table, and portal states that record what is done to them.
class FakeOcclusionBinding : public OcclusionSceneBinding
{
public:
    const void* GetActiveSceneData() override { return hasData ? &m_Data : nullptr; }
    const int32_t* GetObjectInstanceIDs(size_t* count) override
    {
        *count = instanceIDs.size();
        return instanceIDs.data();
    }
    int GetStaticObjectCount(const void* data) override
    {
        EXPECT_EQ(data, &m_Data);
        return staticCount ? *staticCount : static_cast<int>(userIndices.size());
    }
    uint32_t GetStaticObjectUserIndex(const void*, int objectIndex) override { return userIndices[objectIndex]; }
    void* CreatePortalStates(const void*) override
    {
        ++created;
        return AllocateWithLabel(16, kMemCulling, 16, "", __LINE__);
    }
    void FreePortalStates(void* portalStates) override
    {
        ++freed;
        FreeWithLabel(portalStates, kMemCulling);
    }
    void SetPortalOpen(const void* data, void* portalStates, int portalIndex, bool open) override
    {
        portalCalls.push_back({data, portalStates, portalIndex, open});
    }

    struct PortalCall
    {
        const void* data;
        void* states;
        int index;
        bool open;
    };

    bool hasData = true;
    std::optional<int> staticCount;
    std::vector<uint32_t> userIndices;
    std::vector<int32_t> instanceIDs;
    std::vector<PortalCall> portalCalls;
    int created = 0;
    int freed = 0;

private:
    int m_Data = 0;
};

// Which test objects stand for renderers.
std::map<Object*, RecordingSource*> g_TestRenderers;

RenderNodeSource* FindTestRenderer(Object* object, SceneHandle* handle)
{
    auto found = g_TestRenderers.find(object);
    if (found == g_TestRenderers.end())
        return nullptr;
    *handle = found->second->handle;
    return found->second;
}

class OcclusionBinding : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_NodeSceneCallLog.clear();
        g_TestRenderers.clear();
        SetOcclusionSceneBinding(&m_Binding);
        SetRendererSourceLookup(&FindTestRenderer);
    }
    void TearDown() override
    {
        m_Scene.ClearOcclusionBinding();
        SetOcclusionSceneBinding(nullptr);
        SetRendererSourceLookup(nullptr);
        g_TestRenderers.clear();
        ObjectModelTest::TearDown();
    }

    // A live object that the lookup reports as the given renderer; returns its instance ID.
    int32_t MakeRendererObject(RecordingSource& source)
    {
        Object* object = Produce<TestPreloadData>();
        g_TestRenderers[object] = &source;
        return object->GetInstanceID();
    }

    // The sources outlive the scene's clean-up in TearDown.
    RecordingSource m_Dynamic{"dynamic"};
    RecordingSource m_First{"first"};
    RecordingSource m_Second{"second"};
    FakeOcclusionBinding m_Binding;
    RendererNodeScene m_Scene;
};

TEST_F(OcclusionBinding, RebuildPutsStaticObjectsFirstInTheDataOrder)
{
    RecordingSource& dynamicOnly = m_Dynamic;
    RecordingSource& first = m_First;
    RecordingSource& second = m_Second;
    dynamicOnly.AddTo(m_Scene);
    first.AddTo(m_Scene);
    second.AddTo(m_Scene);
    const int32_t notARenderer = Produce<TestPreloadData>()->GetInstanceID();
    // Table entries: second, something else, first, an ID of nothing loaded.
    m_Binding.instanceIDs = {MakeRendererObject(second), notARenderer, MakeRendererObject(first), 987654};
    // Objects: 0 second, 1 not a renderer, 2 first, 3 outside the table, 4 nothing loaded.
    m_Binding.userIndices = {0, 1, 2, 0xFFFFFFFFu, 3};

    m_Scene.InvalidateOcclusionBinding();
    EXPECT_EQ(m_Scene.GetStaticNodeCount(), 0);
    m_Scene.RebuildOcclusionBindingIfNeeded();

    ASSERT_EQ(m_Scene.GetNodeCount(), 6);
    EXPECT_EQ(m_Scene.GetStaticNodeCount(), 5);
    EXPECT_EQ(m_Scene.GetDynamicNodeCount(), 1);
    EXPECT_EQ(second.handle, 0);
    EXPECT_EQ(first.handle, 2);
    EXPECT_EQ(dynamicOnly.handle, 5);
    for (int index = 0; index < 6; ++index) {
        const CullingNode& node = m_Scene.GetNodes()[index];
        EXPECT_EQ(node.staticIndex, index < 5 ? index : -1) << index;
        if (index == 1 || index == 3 || index == 4) {
            EXPECT_EQ(node.source, nullptr) << index;
        }
    }
    EXPECT_EQ(m_Scene.GetDynamicNodes()[0].source, &dynamicOnly);
    EXPECT_EQ(m_Binding.created, 1);
    ASSERT_NE(m_Scene.GetPortalStates(), nullptr);
    EXPECT_NE(m_Scene.GetOcclusionData(), nullptr);

    // Dynamic visibility is counted from the first dynamic node.
    CullDynamic(m_Scene, {0});
    EXPECT_EQ(g_NodeSceneCallLog, std::vector<std::string>{"dynamic:visible"});
    EXPECT_EQ(m_Scene.GetVisibility()[5], 5);

    m_Scene.SetPortalOpen(3, true);
    ASSERT_EQ(m_Binding.portalCalls.size(), 1u);
    EXPECT_EQ(m_Binding.portalCalls[0].states, m_Scene.GetPortalStates());
    EXPECT_EQ(m_Binding.portalCalls[0].index, 3);

    // A static node's slot stays when its renderer leaves; clearing the binding removes every empty slot.
    second.RemoveFrom(m_Scene);
    EXPECT_EQ(m_Scene.GetNodeCount(), 6);
    EXPECT_EQ(m_Scene.GetNodes()[0].source, nullptr);
    EXPECT_EQ(m_Scene.GetVisibility()[0], 0);

    m_Scene.ClearOcclusionBinding();
    EXPECT_EQ(m_Binding.freed, 1);
    EXPECT_EQ(m_Scene.GetPortalStates(), nullptr);
    EXPECT_EQ(m_Scene.GetStaticNodeCount(), 0);
    ASSERT_EQ(m_Scene.GetNodeCount(), 2);
    for (RecordingSource* source : {&first, &dynamicOnly}) {
        ASSERT_GE(source->handle, 0);
        EXPECT_EQ(m_Scene.GetNodes()[source->handle].source, source);
        EXPECT_EQ(m_Scene.GetNodes()[source->handle].staticIndex, -1);
    }
}

TEST_F(OcclusionBinding, ARendererNamedTwiceKeepsTheLaterObject)
{
    RecordingSource& shared = m_First;
    shared.AddTo(m_Scene);
    m_Binding.instanceIDs = {MakeRendererObject(shared)};
    m_Binding.userIndices = {0, 0};

    m_Scene.RebuildOcclusionBinding();

    ASSERT_EQ(m_Scene.GetNodeCount(), 2);
    EXPECT_EQ(m_Scene.GetStaticNodeCount(), 2);
    EXPECT_EQ(shared.handle, 1);
    EXPECT_EQ(m_Scene.GetNodes()[1].source, &shared);
    EXPECT_EQ(m_Scene.GetNodes()[0].source, nullptr);
}

TEST_F(OcclusionBinding, WithoutDataEveryNodeStaysDynamic)
{
    RecordingSource& only = m_First;
    only.AddTo(m_Scene);
    m_Binding.userIndices = {0};
    m_Binding.instanceIDs = {MakeRendererObject(only)};

    for (bool installed : {false, true}) {
        SetOcclusionSceneBinding(installed ? &m_Binding : nullptr);
        m_Binding.hasData = false;
        m_Scene.RebuildOcclusionBinding();
        EXPECT_EQ(m_Scene.GetStaticNodeCount(), 0) << installed;
        EXPECT_EQ(m_Scene.GetNodeCount(), 1) << installed;
        EXPECT_EQ(m_Scene.GetPortalStates(), nullptr) << installed;
        EXPECT_EQ(m_Scene.GetNodes()[0].staticIndex, -1) << installed;
    }
    EXPECT_EQ(m_Binding.created, 0);
}
TEST_F(OcclusionBinding, DamagedStaticObjectCountsAreRefused)
{
    m_First.AddTo(m_Scene);
    for (int count : {-1, (1 << 20) + 1}) {
        m_Binding.staticCount = count;
        ReportCapture capture;
        m_Scene.RebuildOcclusionBinding();
        EXPECT_TRUE(capture.Contains("Occlusion data holds an invalid number of static objects")) << count;
        EXPECT_EQ(m_Scene.GetStaticNodeCount(), 0) << count;
        EXPECT_EQ(m_Scene.GetNodeCount(), 1) << count;
        EXPECT_EQ(m_Scene.GetOcclusionData(), nullptr) << count;
    }
    EXPECT_EQ(m_Binding.created, 0);
}
} // namespace
