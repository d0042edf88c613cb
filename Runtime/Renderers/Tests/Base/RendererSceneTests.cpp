#include "Runtime/Renderers/Tests/Support/RendererFixture.h"

#include <gtest/gtest.h>

namespace {
// Records the object events a renderer fires.
void RecordObjectEvent(void* userData, Object*, ObjectEventKind kind)
{
    static_cast<std::vector<int>*>(userData)->push_back(static_cast<int>(kind));
}
} // namespace

using RendererScene = RendererTest;

TEST_F(RendererScene, EnabledActiveRenderersJoinAtTheNextRegistrationStep)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("shown"));
    EXPECT_FALSE(renderer->IsInScene()) << "membership changes wait for the queue";
    EXPECT_TRUE(renderer->IsQueued());

    Renderer::ProcessPendingRegistrations(true);
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsQueued());
    const CullingNode& node = Scene().GetNodes()[renderer->GetSceneHandle()];
    EXPECT_EQ(node.source, static_cast<RenderNodeSource*>(renderer));

    std::vector<int> events;
    renderer->AddEvent(&RecordObjectEvent, &events);
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsInScene()) << "leaving happens at once";
    EXPECT_EQ(Scene().GetNodeCount(), 0);
    EXPECT_EQ(events, std::vector<int>{kObjectBecameInvisible});

    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene());
    PrepareRenderersForCulling();
    EXPECT_TRUE(renderer->IsInScene()) << "the camera's step runs the installed registration processor";
    renderer->RemoveEvent(&RecordObjectEvent, &events);
}

TEST_F(RendererScene, InactiveGameObjectsAreNeverAdded)
{
    GameObject* hidden = CreateGameObject("hidden", false);
    TestRendererKind* renderer = AddRenderer(hidden);
    renderer->SetEnabled(true);
    renderer->SetIsRenderable(true);
    renderer->QueueSceneUpdate(true);
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(Scene().GetNodeCount(), 0);

    TestRendererKind* unrenderable = AddRenderer(CreateGameObject("empty"));
    unrenderable->SetIsRenderable(false);
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_FALSE(unrenderable->IsInScene());
}

TEST_F(RendererScene, DeactivationRemovesAtOnceAndUnqueues)
{
    GameObject* gameObject = CreateGameObject("toggled");
    TestRendererKind* renderer = AddRenderer(gameObject);
    Renderer::ProcessPendingRegistrations(true);
    ASSERT_TRUE(renderer->IsInScene());
    gameObject->Deactivate(kDeactivateNormal);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsQueued());
    gameObject->Activate();
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_TRUE(renderer->IsInScene());
}

TEST_F(RendererScene, RenderersQueuedDuringAWalkWaitForTheNextFullStep)
{
    TestRendererKind* first = AddRenderer(CreateGameObject("first"));
    TestRendererKind* late = AddRenderer(CreateGameObject("late"));
    Renderer::ProcessPendingRegistrations(true);
    late->SetEnabled(false);

    // Enabling from inside the walk queues behind the walk's position.
    first->onRegistrationUpdate = [late] { late->SetEnabled(true); };
    first->QueueSceneUpdate(true);
    Renderer::ProcessPendingRegistrations(false);
    EXPECT_FALSE(late->IsInScene());
    EXPECT_TRUE(late->IsQueued()) << "kept in the deferred list";
    first->onRegistrationUpdate = nullptr;

    Renderer::ProcessPendingRegistrations(false);
    EXPECT_FALSE(late->IsInScene()) << "a camera's step leaves the deferred list alone";
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_TRUE(late->IsInScene());
    EXPECT_FALSE(late->IsQueued());
}

TEST_F(RendererScene, AdditionsRefusedDuringSceneCallbacksNeedANewQueueing)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("refused"));
    Scene().SetInCallbacks(true);
    Renderer::ProcessPendingRegistrations(true);
    Scene().SetInCallbacks(false);
    EXPECT_FALSE(renderer->IsInScene());
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->QueueSceneUpdate(true);
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_TRUE(renderer->IsInScene());
}

TEST_F(RendererScene, HandlesFollowNodeMoves)
{
    TestRendererKind* a = AddRenderer(CreateGameObject("a"));
    TestRendererKind* b = AddRenderer(CreateGameObject("b"));
    TestRendererKind* c = AddRenderer(CreateGameObject("c"));
    Renderer::ProcessPendingRegistrations(true);
    ASSERT_EQ(Scene().GetNodeCount(), 3);
    // Take away the first node: the last one moves into its slot.
    TestRendererKind* first = a->GetSceneHandle() == 0 ? a : (b->GetSceneHandle() == 0 ? b : c);
    TestRendererKind* last = Scene().GetNodes()[2].source == static_cast<RenderNodeSource*>(a)   ? a
                             : Scene().GetNodes()[2].source == static_cast<RenderNodeSource*>(b) ? b
                                                                                                 : c;
    first->SetEnabled(false);
    ASSERT_EQ(Scene().GetNodeCount(), 2);
    for (TestRendererKind* renderer : {a, b, c}) {
        if (renderer == first)
            continue;
        ASSERT_TRUE(renderer->IsInScene());
        EXPECT_EQ(Scene().GetNodes()[renderer->GetSceneHandle()].source, static_cast<RenderNodeSource*>(renderer));
    }
    EXPECT_EQ(last->GetSceneHandle(), 0);
}

TEST_F(RendererScene, VisibilitySendsMessagesAndObjectEvents)
{
    GameObject* gameObject = CreateGameObject("seen");
    auto* listener = Produce<VisibilityListener>();
    gameObject->AddComponentInternal(listener);
    TestRendererKind* renderer = AddRenderer(gameObject);
    Renderer::ProcessPendingRegistrations(true);
    std::vector<int> events;
    renderer->AddEvent(&RecordObjectEvent, &events);

    renderer->BecameVisible();
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_EQ(listener->received, std::vector<std::string>{"OnBecameVisible"});
    EXPECT_EQ(events, std::vector<int>{kObjectBecameVisible});

    // Leaving the scene while visible is becoming invisible.
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsVisible());
    EXPECT_EQ(listener->received, (std::vector<std::string>{"OnBecameVisible", "OnBecameInvisible"}));
    EXPECT_EQ(events, (std::vector<int>{kObjectBecameVisible, kObjectBecameInvisible, kObjectBecameInvisible}));
    renderer->RemoveEvent(&RecordObjectEvent, &events);
}

TEST_F(RendererScene, TransformChangesRefreshTheNodeBounds)
{
    GameObject* gameObject = CreateGameObject("moved");
    TestRendererKind* renderer = AddRenderer(gameObject);
    Renderer::ProcessPendingRegistrations(true);
    Scene().UpdateDirtyNodes();
    const SceneHandle handle = renderer->GetSceneHandle();
    EXPECT_EQ(Scene().GetBounds()[handle].m_Center, Vector3f(0.0f, 0.0f, 0.0f));

    gameObject->QueryTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Scene().GetNodes()[handle].dirtyBounds) << "the transform message queues the node";
    Scene().UpdateDirtyNodes();
    EXPECT_EQ(Scene().GetBounds()[handle].m_Center, Vector3f(4.0f, 0.0f, 0.0f));
}

TEST_F(RendererScene, LayerAndMessageChangesRewriteTheNodeInPlace)
{
    GameObject* gameObject = CreateGameObject("layered");
    TestRendererKind* renderer = AddRenderer(gameObject);
    TestRendererKind* neighbour = AddRenderer(CreateGameObject("neighbour"));
    Renderer::ProcessPendingRegistrations(true);
    const SceneHandle handle = renderer->GetSceneHandle();
    int32_t seen[] = {handle};
    Scene().OnCullingFinished(IndexList(nullptr, 0, 0), IndexList(seen, 1, 1));
    ASSERT_TRUE(renderer->IsVisible());

    gameObject->SetLayer(9);
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_EQ(renderer->GetSceneHandle(), handle) << "the node keeps its place";
    EXPECT_EQ(neighbour->GetSceneHandle(), 1 - handle);
    EXPECT_EQ(Scene().GetNodes()[handle].layer, 9);
    EXPECT_EQ(Scene().GetVisibility()[handle] & 1, 1) << "the node stays seen: no second became-visible";

    renderer->SupportedMessagesChanged(16);
    EXPECT_EQ(Scene().GetNodes()[handle].needsWillRenderCallback, 1);
    renderer->SupportedMessagesChanged(0);
    EXPECT_EQ(Scene().GetNodes()[handle].needsWillRenderCallback, 0);
}

TEST_F(RendererScene, DeletingARendererThatStillHoldsANodeTakesTheNodeAway)
{
    auto* renderer = Produce<TestRendererKind>();
    renderer->AddToScene();
    ASSERT_TRUE(renderer->IsInScene());
    DeleteObject(renderer);
    EXPECT_EQ(Scene().GetNodeCount(), 0) << "no node may point at a freed renderer";
}

TEST_F(RendererScene, ARendererTakenOutOfTheQueueDuringTheWalkIsSkipped)
{
    TestRendererKind* first = AddRenderer(CreateGameObject("first"));
    TestRendererKind* second = AddRenderer(CreateGameObject("second"));
    Renderer::ProcessPendingRegistrations(true);
    // Queued in front: the walk reaches first, then second.
    second->QueueSceneUpdate(true);
    first->QueueSceneUpdate(true);
    first->onRegistrationUpdate = [second] { second->SetEnabled(false); };
    int secondUpdates = 0;
    second->onRegistrationUpdate = [&secondUpdates] { ++secondUpdates; };
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_EQ(secondUpdates, 0);
    EXPECT_FALSE(second->IsInScene());
    EXPECT_FALSE(second->IsQueued());
    EXPECT_TRUE(first->IsInScene());
}
