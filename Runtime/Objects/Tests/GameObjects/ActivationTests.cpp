#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <string>
#include <vector>

using Activation = GameObjectTest;

TEST_F(Activation, ActiveStateIsCachedAndFollowsTheParentChain)
{
    GameObject* fresh = Produce<GameObject>();
    EXPECT_EQ(fresh->GetActiveCache(), 255);
    EXPECT_FALSE(fresh->IsActive());
    EXPECT_EQ(fresh->GetActiveCache(), 0);

    GameObject* parent = CreateGameObject("Parent", nullptr, false);
    GameObject* child = CreateGameObject("Child", parent);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->IsActiveIgnoringCache());

    parent->Activate();
    EXPECT_TRUE(child->IsActive());
    EXPECT_TRUE(child->IsActiveIgnoringCache());

    // A persistent game object is never active in the hierarchy; the uncached walk does not ask.
    GameObject* asset = CreateGameObject("Asset", nullptr, false);
    asset->SetPersistent(true);
    asset->Activate();
    EXPECT_TRUE(asset->IsSelfActive());
    EXPECT_FALSE(asset->IsActive());
    EXPECT_TRUE(asset->IsActiveIgnoringCache());
}

TEST_F(Activation, ActivatingAParentWakesChildrenFirstInQueueOrder)
{
    GameObject* parent = CreateGameObject("Parent", nullptr, false);
    GameObject* child = CreateGameObject("Child", parent);
    AddComponent<TestScriptBehaviour>(parent);
    AddComponent<TestRenderer>(parent);
    AddComponent<TestRenderer>(child);
    g_GameObjectLog.clear();

    parent->Activate();
    // Scripts wake last; other components in the order the walk queued them, children before the parent.
    EXPECT_EQ(g_GameObjectLog, (std::vector<std::string>{"Child.Renderer:awake 8", "Parent.Renderer:awake 8",
                                                         "Parent.MonoBehaviour:awake 8"}));

    g_GameObjectLog.clear();
    parent->Activate();
    EXPECT_TRUE(g_GameObjectLog.empty()) << "already active";

    parent->Deactivate(kDeactivateNormal);
    EXPECT_EQ(g_GameObjectLog,
              (std::vector<std::string>{"Child.Renderer:deactivate 0", "Parent.MonoBehaviour:deactivate 0",
                                        "Parent.Renderer:deactivate 0"}));
    EXPECT_FALSE(parent->IsSelfActive());
    EXPECT_TRUE(child->IsSelfActive());
}

TEST_F(Activation, DeactivatingUnderAnInactiveAncestorOnlyClearsTheSwitch)
{
    GameObject* parent = CreateGameObject("Parent");
    GameObject* child = CreateGameObject("Child", parent);
    AddComponent<TestRenderer>(child);
    parent->SetActive(false);
    g_GameObjectLog.clear();

    child->SetActive(false);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(g_GameObjectLog.empty());

    parent->SetActive(true);
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(g_GameObjectLog.empty()) << "the switched-off child stays asleep";
}

TEST_F(Activation, SetActiveRecursivelySwitchesTheWholeHierarchy)
{
    GameObject* root = CreateGameObject("Root");
    GameObject* child = CreateGameObject("Child", root, false);
    GameObject* grandchild = CreateGameObject("Grandchild", child, false);
    AddComponent<TestRenderer>(grandchild);
    g_GameObjectLog.clear();

    root->SetActiveRecursively(true);
    EXPECT_TRUE(child->IsActive());
    EXPECT_TRUE(grandchild->IsActive());
    EXPECT_EQ(g_GameObjectLog, std::vector<std::string>{"Grandchild.Renderer:awake 8"});

    root->SetActiveRecursively(false);
    EXPECT_FALSE(grandchild->IsSelfActive());
    EXPECT_FALSE(root->IsActive());
}

TEST_F(Activation, WalksOfAVeryDeepHierarchyDoNotUseTheCallStack)
{
    // Switched on the way a copy is, without an awake: every active state is still unknown. The model has no
    // name of its own, so the copies share no counted text.
    constexpr size_t kDepth = 200000;
    GameObject* model = Produce<GameObject>();
    model->SetActive(true);
    ASSERT_TRUE(model->IsActive());
    std::vector<GameObject*> chain(kDepth);
    for (GameObject*& gameObject : chain) {
        gameObject = Produce<GameObject>();
        gameObject->AppendComponentRaw(Produce<Transform>());
        model->CopyProperties(*gameObject);
    }
    // Linked from the bottom, so that each link's cycle test starts at a root.
    for (size_t index = kDepth - 1; index > 0; --index)
        ASSERT_TRUE(chain[index]->QueryTransform()->LinkToParent(chain[index - 1]->QueryTransform()));
    GameObject* root = chain.front();
    GameObject* leaf = chain.back();
    leaf->SetName("Leaf");
    AddComponent<TestRenderer>(leaf);
    EXPECT_TRUE(leaf->IsActive());
    EXPECT_EQ(root->GetActiveCache(), 1);
    EXPECT_TRUE(leaf->IsActiveIgnoringCache());
    g_GameObjectLog.clear();

    root->Deactivate(kDeactivateNormal);
    EXPECT_FALSE(leaf->IsActive());
    EXPECT_FALSE(leaf->IsActiveIgnoringCache());
    EXPECT_EQ(g_GameObjectLog, std::vector<std::string>{"Leaf.Renderer:deactivate 0"});

    root->Activate();
    EXPECT_TRUE(leaf->IsActive());
    EXPECT_TRUE(leaf->GetActiveListNode().IsLinked());
    EXPECT_EQ(g_GameObjectLog.back(), "Leaf.Renderer:awake 8");
    ComponentPtrArray found;
    root->CollectComponentsInChildren(false, Transform::kClassID, found);
    EXPECT_EQ(found.size(), kDepth);

    root->SetActiveRecursively(false);
    EXPECT_FALSE(leaf->IsSelfActive());
    found.clear();
    root->CollectComponentsInChildren(false, Transform::kClassID, found);
    EXPECT_TRUE(found.empty());
    root->CollectComponentsInHierarchy(TestRenderer::kClassID, found);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Activation, ReentrantActivationIsReportedAndLeftToTheOuterWalk)
{
    GameObject* gameObject = CreateGameObject("Busy");
    TestRenderer* renderer = AddComponent<TestRenderer>(gameObject);
    renderer->onDeactivate = [gameObject](TestRenderer&) { gameObject->SetActive(true); };

    ReportCapture capture;
    gameObject->SetActive(false);
    EXPECT_TRUE(capture.Contains("GameObject is already being activated or deactivated."));
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->IsActivating());
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
}

TEST_F(Activation, RefreshActiveStateFollowsANewParent)
{
    GameObject* inactiveParent = CreateGameObject("Parent", nullptr, false);
    GameObject* child = CreateGameObject("Child");
    AddComponent<TestRenderer>(child);
    g_GameObjectLog.clear();

    child->QueryTransform()->LinkToParent(inactiveParent->QueryTransform());
    child->RefreshActiveState();
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(g_GameObjectLog, std::vector<std::string>{"Child.Renderer:deactivate 0"});

    GameObject* neverAsked = Produce<GameObject>();
    neverAsked->RefreshActiveState();
    EXPECT_EQ(neverAsked->GetActiveCache(), 255);
}

namespace {
std::vector<GameObject*> ListMembers(const GameObjectListNode& head)
{
    std::vector<GameObject*> members;
    for (const GameObjectListNode* node = head.next; node != &head; node = node->next)
        members.push_back(node->owner);
    return members;
}
} // namespace

TEST_F(Activation, ActiveGameObjectsAreListedByTagInLinkOrder)
{
    const ActiveGameObjectLists& lists = *GetActiveGameObjectLists();
    GameObject* first = CreateGameObject("First");
    GameObject* second = CreateGameObject("Second");
    GameObject* inactive = CreateGameObject("Inactive", nullptr, false);
    EXPECT_EQ(ListMembers(lists.untagged), (std::vector<GameObject*>{first, second}));

    first->SetTag(5);
    inactive->SetTag(5);
    EXPECT_EQ(ListMembers(lists.tagged), std::vector<GameObject*>{first});
    EXPECT_FALSE(inactive->GetActiveListNode().IsLinked());

    first->SetTag(0);
    EXPECT_TRUE(ListMembers(lists.tagged).empty());
    EXPECT_EQ(ListMembers(lists.untagged), (std::vector<GameObject*>{second, first}));

    second->SetActive(false);
    EXPECT_EQ(ListMembers(lists.untagged), std::vector<GameObject*>{first});
    DeleteObject(first);
    EXPECT_TRUE(ListMembers(lists.untagged).empty()) << "a deleted game object leaves its list";
}
