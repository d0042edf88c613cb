#include "Runtime/Culling/Tests/NodeScene/NodeSceneTestSupport.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/AssertCapture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
class NodeScene : public testing::Test
{
protected:
    void SetUp() override { g_NodeSceneCallLog.clear(); }

    // Every source still in the scene sits at the node its handle names.
    void ExpectHandlesMatchNodes(const std::vector<RecordingSource*>& sources)
    {
        for (RecordingSource* source : sources) {
            if (source->handle == kInvalidSceneHandle)
                continue;
            ASSERT_GE(source->handle, 0);
            ASSERT_LT(source->handle, m_Scene.GetNodeCount());
            EXPECT_EQ(m_Scene.GetNodes()[source->handle].source, source);
        }
    }

    RendererNodeScene m_Scene;
};

TEST_F(NodeScene, AddRendererTakesBoundsAndLayerFromTheSource)
{
    RecordingSource first("first", 3);
    RecordingSource second("second", 7);
    first.AddTo(m_Scene);
    second.AddTo(m_Scene);

    ASSERT_EQ(m_Scene.GetNodeCount(), 2);
    EXPECT_EQ(first.handle, 0);
    EXPECT_EQ(second.handle, 1);
    const CullingNode& node = m_Scene.GetNodes()[1];
    EXPECT_EQ(node.source, &second);
    EXPECT_EQ(node.layer, 7);
    EXPECT_EQ(node.staticIndex, -1);
    EXPECT_EQ(node.lodMask, 0u);
    EXPECT_EQ(m_Scene.GetBounds()[1].m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_Scene.GetVisibility()[1], 0);
    EXPECT_EQ(m_Scene.GetStaticNodeCount(), 0);
    EXPECT_EQ(m_Scene.GetDynamicNodes(), m_Scene.GetNodes());
}

TEST_F(NodeScene, VisibilityMessagesFollowTheFrames)
{
    RecordingSource seen("seen");
    seen.AddTo(m_Scene);

    // Frame 1: two cameras see it, one message.
    m_Scene.AdvanceVisibilityFrame();
    CullDynamic(m_Scene, {0});
    CullDynamic(m_Scene, {0});
    EXPECT_EQ(g_NodeSceneCallLog, std::vector<std::string>{"seen:visible"});
    EXPECT_EQ(m_Scene.GetVisibility()[0], 5);

    // Frame 2: seen again, nothing.
    m_Scene.AdvanceVisibilityFrame();
    CullDynamic(m_Scene, {0});
    EXPECT_EQ(g_NodeSceneCallLog.size(), 1u);

    // Frame 3: no camera sees it; the message waits for the start of frame 4.
    m_Scene.AdvanceVisibilityFrame();
    CullDynamic(m_Scene, {});
    EXPECT_EQ(g_NodeSceneCallLog.size(), 1u);
    m_Scene.AdvanceVisibilityFrame();
    EXPECT_EQ(g_NodeSceneCallLog, (std::vector<std::string>{"seen:visible", "seen:invisible"}));
    EXPECT_EQ(m_Scene.GetVisibility()[0], 0);

    // Seen after that: visible again.
    CullDynamic(m_Scene, {0});
    EXPECT_EQ(g_NodeSceneCallLog.back(), "seen:visible");
}

TEST_F(NodeScene, CullingFinishedRegistryReachesTheProcessScene)
{
    // The start-up table makes the scene and enters its handler; shutdown takes both away again.
    const int before = EngineEventCallbacks::Get().cullingEvent.GetCount();
    RunStartupCreateCallbacks();
    RendererNodeScene* scene = GetRendererNodeScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(EngineEventCallbacks::Get().cullingEvent.GetCount(), before + 1);

    RecordingSource seen("seen");
    seen.AddTo(*scene);
    int32_t visible[] = {0};
    IndexList staticList = EmptyIndexList();
    IndexList dynamicList(visible, 1, 1);
    EngineEventCallbacks::Get().cullingEvent.Invoke(static_cast<void*>(&staticList), static_cast<void*>(&dynamicList));
    EXPECT_EQ(g_NodeSceneCallLog, std::vector<std::string>{"seen:visible"});

    RunStartupDestroyCallbacks();
    EXPECT_EQ(GetRendererNodeScene(), nullptr);
    EXPECT_EQ(EngineEventCallbacks::Get().cullingEvent.GetCount(), before);
}

TEST_F(NodeScene, RemoveNodeWithAnInvalidHandleReportsAndChangesNothing)
{
    RecordingSource first("first");
    RecordingSource second("second");
    first.AddTo(m_Scene);
    second.AddTo(m_Scene);

    for (SceneHandle handle : {SceneHandle(2), SceneHandle(-1), SceneHandle(1000)}) {
        ReportCapture capture;
        EXPECT_EQ(m_Scene.RemoveNode(handle), nullptr) << handle;
        EXPECT_TRUE(capture.Contains("Invalid SceneHandle")) << handle;
        EXPECT_EQ(m_Scene.GetNodeCount(), 2) << handle;
    }
    EXPECT_EQ(first.handle, 0);
    EXPECT_EQ(second.handle, 1);
    ExpectHandlesMatchNodes({&first, &second});
}

TEST_F(NodeScene, RemoveNodeMovesTheLastNodeIntoTheSlot)
{
    RecordingSource first("first"), middle("middle"), last("last", 9);
    first.AddTo(m_Scene);
    middle.AddTo(m_Scene);
    last.AddTo(m_Scene);
    m_Scene.AdvanceVisibilityFrame();
    CullDynamic(m_Scene, {2});
    m_Scene.SetNodeDirty(last.handle);
    last.m_WorldAABB.m_Center = Vector3f(7.0f, 7.0f, 7.0f);

    EXPECT_EQ(m_Scene.RemoveNode(middle.handle), &middle);
    middle.handle = kInvalidSceneHandle;

    ASSERT_EQ(m_Scene.GetNodeCount(), 2);
    EXPECT_EQ(last.handle, 1);
    EXPECT_EQ(m_Scene.GetNodes()[1].layer, 9);
    // A moved node counts as seen this frame, and stays queued under its new index.
    EXPECT_EQ(m_Scene.GetVisibility()[1], 1);
    m_Scene.UpdateDirtyNodes();
    EXPECT_EQ(m_Scene.GetBounds()[1].m_Center, Vector3f(7.0f, 7.0f, 7.0f));
    ExpectHandlesMatchNodes({&first, &last});

    // The last node only shrinks the arrays.
    EXPECT_EQ(m_Scene.RemoveNode(1), &last);
    EXPECT_EQ(m_Scene.GetNodeCount(), 1);
    EXPECT_EQ(first.handle, 0);
}

TEST_F(NodeScene, ASourcelessLastNodeOnlyShrinksTheArrays)
{
    // Only placeholders of static objects lack a source; one past the static range is a broken invariant.
    RecordingSource first("first");
    first.AddTo(m_Scene);
    m_Scene.AddNode(nullptr, 0, AABB());
    AssertCapture asserts;

    EXPECT_EQ(m_Scene.RemoveNode(0), &first);

    EXPECT_EQ(m_Scene.GetNodeCount(), 1);
    EXPECT_EQ(asserts.Conditions().size(), 1u);
}

TEST_F(NodeScene, DirtyNodesAreQueuedOnceAndRefreshedFromTheirSource)
{
    RecordingSource moved("moved"), still("still");
    moved.AddTo(m_Scene);
    still.AddTo(m_Scene);
    const int stillQueries = still.boundsQueries;

    m_Scene.SetNodeDirty(moved.handle);
    m_Scene.SetNodeDirty(moved.handle);
    m_Scene.SetNodeDirty(5); // not a node: ignored
    EXPECT_EQ(m_Scene.GetNodes()[0].dirtyBounds, 1);
    moved.m_WorldAABB.m_Center = Vector3f(-4.0f, 0.0f, 0.0f);
    moved.boundsQueries = 0;

    m_Scene.UpdateDirtyNodes();
    EXPECT_EQ(moved.boundsQueries, 1);
    EXPECT_EQ(still.boundsQueries, stillQueries);
    EXPECT_EQ(m_Scene.GetBounds()[0].m_Center, Vector3f(-4.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Scene.GetNodes()[0].dirtyBounds, 0);

    // The list was emptied: nothing is refreshed twice.
    m_Scene.UpdateDirtyNodes();
    EXPECT_EQ(moved.boundsQueries, 1);
}

TEST_F(NodeScene, RemovalsFromVisibilityCallbacksWaitForTheFlush)
{
    std::vector<std::unique_ptr<RecordingSource>> owned;
    std::vector<RecordingSource*> sources;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        owned.push_back(std::make_unique<RecordingSource>(name));
        sources.push_back(owned.back().get());
        sources.back()->AddTo(m_Scene);
    }
    RecordingSource late("late");
    RecordingSource& b = *sources[1];
    RecordingSource& d = *sources[3];
    RecordingSource& e = *sources[4];
    SceneHandle refusedHandle = 0;
    // "b" asks for its own removal twice; "d" removes "e" and itself; "late" tries to join meanwhile.
    b.onVisible = [&] {
        const SceneHandle handle = b.handle;
        EXPECT_EQ(m_Scene.RemoveNode(handle), &b);
        EXPECT_EQ(m_Scene.RemoveNode(handle), &b);
        b.handle = kInvalidSceneHandle;
        refusedHandle = m_Scene.AddRenderer(&late);
    };
    d.onVisible = [&] {
        e.RemoveFrom(m_Scene);
        d.RemoveFrom(m_Scene);
    };

    m_Scene.AdvanceVisibilityFrame();
    CullDynamic(m_Scene, {0, 1, 2, 3, 4});
    EXPECT_EQ(refusedHandle, kInvalidSceneHandle);
    EXPECT_EQ(m_Scene.GetNodeCount(), 5);
    EXPECT_EQ(m_Scene.GetNodes()[1].pendingRemoval, 1);
    EXPECT_EQ(m_Scene.GetNodes()[1].source, &b);

    m_Scene.FlushPendingRemovals();
    ASSERT_EQ(m_Scene.GetNodeCount(), 2);
    ExpectHandlesMatchNodes(sources);
    EXPECT_NE(sources[0]->handle, kInvalidSceneHandle);
    EXPECT_NE(sources[2]->handle, kInvalidSceneHandle);

    // Outside callbacks removals and additions happen at once again.
    late.AddTo(m_Scene);
    EXPECT_EQ(late.handle, 2);
    late.RemoveFrom(m_Scene);
    EXPECT_EQ(m_Scene.GetNodeCount(), 2);
}

TEST_F(NodeScene, BecameInvisibleHandlersThatRemoveRenderersNeverReachThem)
{
    bool firstDestroyed = false, lastDestroyed = false;
    auto first = std::make_unique<RecordingSource>("first", 0, &firstDestroyed);
    RecordingSource middle("middle");
    auto last = std::make_unique<RecordingSource>("last", 0, &lastDestroyed);
    first->AddTo(m_Scene);
    middle.AddTo(m_Scene);
    last->AddTo(m_Scene);
    // Whichever of the two hears first removes and destroys the other.
    first->onInvisible = [&] {
        last->RemoveFrom(m_Scene);
        last.reset();
    };
    last->onInvisible = [&] {
        first->RemoveFrom(m_Scene);
        first.reset();
    };

    m_Scene.AdvanceVisibilityFrame();
    CullDynamic(m_Scene, {0, 1, 2});
    m_Scene.AdvanceVisibilityFrame();
    g_NodeSceneCallLog.clear();
    m_Scene.AdvanceVisibilityFrame();

    ASSERT_EQ(g_NodeSceneCallLog.size(), 2u);
    EXPECT_NE(std::find(g_NodeSceneCallLog.begin(), g_NodeSceneCallLog.end(), "middle:invisible"),
              g_NodeSceneCallLog.end());
    EXPECT_TRUE(firstDestroyed != lastDestroyed);
    EXPECT_EQ(m_Scene.GetNodeCount(), 2);
    ExpectHandlesMatchNodes({&middle, first ? first.get() : last.get()});
    for (int index = 0; index < m_Scene.GetNodeCount(); ++index)
        EXPECT_EQ(m_Scene.GetVisibility()[index], 0) << index;
}

TEST_F(NodeScene, IntermediateRenderersAreClearedAndDestroyed)
{
    bool firstDestroyed = false, secondDestroyed = false;
    m_Scene.AddIntermediateRenderer(new RecordingSource("first", 0, &firstDestroyed), 4,
                                    AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    m_Scene.AddIntermediateRenderer(new RecordingSource("second", 0, &secondDestroyed), 5,
                                    AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    const IntermediateRendererList& list = m_Scene.GetIntermediateRenderers();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.nodes[1].layer, 5);
    EXPECT_EQ(list.nodes[1].staticIndex, -1);
    EXPECT_EQ(list.bounds[1].m_Center, Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Scene.GetNodeCount(), 0);

    m_Scene.ClearIntermediateRenderers();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.bounds.size(), 0u);
    EXPECT_TRUE(firstDestroyed);
    EXPECT_TRUE(secondDestroyed);

    // A camera's own list destroys what it still holds when it goes.
    bool cameraOwnDestroyed = false;
    {
        IntermediateRendererList cameraList;
        cameraList.Add(new RecordingSource("own", 0, &cameraOwnDestroyed), 0, AABB());
    }
    EXPECT_TRUE(cameraOwnDestroyed);
}

int g_PendingRegistrationRuns = 0;
void CountPendingRegistrationRun()
{
    ++g_PendingRegistrationRuns;
}

TEST_F(NodeScene, PrepareRenderersForCullingRunsTheRegistrationQueue)
{
    g_PendingRegistrationRuns = 0;
    PrepareRenderersForCulling();
    EXPECT_EQ(g_PendingRegistrationRuns, 0);
    SetPendingRegistrationProcessor(&CountPendingRegistrationRun);
    PrepareRenderersForCulling();
    SetPendingRegistrationProcessor(nullptr);
    EXPECT_EQ(g_PendingRegistrationRuns, 1);
}
} // namespace
