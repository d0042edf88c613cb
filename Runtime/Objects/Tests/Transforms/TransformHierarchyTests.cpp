#include "Runtime/Foundation/Tests/Support/AssertCapture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Transforms/TransformFixture.h"

#include <string>
#include <vector>

using TransformHierarchy = TransformTest;

using Log = std::vector<std::string>;

TEST_F(TransformHierarchy, ChangesReachListenersOnceAndDescendantsAsInherited)
{
    Transform* parent = Make("Parent");
    Transform* quiet = Make("Quiet", parent, false);
    Transform* grandchild = Make("Grandchild", quiet);
    Matrix4x4f matrix;
    grandchild->CalculateLocalToWorldMatrix(matrix);
    g_TransformLog.clear();

    parent->SetLocalPosition(parent->GetLocalPosition());
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_TRUE(grandchild->IsMatrixCacheValid());

    quiet->SetHasChanged(false);
    parent->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(g_TransformLog, (Log{"Parent:OnTransformChanged 0x1", "Grandchild:OnTransformChanged 0x101"}));
    EXPECT_FALSE(grandchild->IsMatrixCacheValid());
    EXPECT_TRUE(quiet->GetHasChanged());

    // A NaN always differs from the stored value.
    g_TransformLog.clear();
    const Vector3f nan(std::nanf(""), 0, 0);
    parent->SetLocalPosition(nan);
    parent->SetLocalPosition(nan);
    EXPECT_EQ(g_TransformLog.size(), 4u);
}

TEST_F(TransformHierarchy, SetParentToTheCurrentParentOrIntoItsOwnSubtreeChangesNothing)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* grandchild = Make("Grandchild", child);
    g_TransformLog.clear();

    EXPECT_TRUE(child->SetParent(root));
    EXPECT_FALSE(child->SetParent(grandchild));
    EXPECT_FALSE(child->SetParent(child));
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_EQ(child->GetParent(), root);
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(root->GetChildrenCount(), 1u);
}

TEST_F(TransformHierarchy, ReparentingAnnouncesInOrderForEachOption)
{
    struct Case
    {
        int options;
        Log expected;
        bool keepsWorld;
    };
    const Log none;
    // Keeping the world pose under the doubled parent halves the local scale, which the announcement carries.
    const Log keepWorld = {"Moved:OnBeforeTransformParentChanged", "Kid:OnBeforeTransformParentChanged",
                           "Moved:OnTransformChanged 0x28",        "Moved:OnTransformParentChanged",
                           "Kid:OnTransformChanged 0x129",         "Kid:OnTransformParentChanged",
                           "Old:OnTransformChildrenChanged",       "New:OnTransformChildrenChanged"};
    const Log keepLocal = {"Moved:OnBeforeTransformParentChanged", "Kid:OnBeforeTransformParentChanged",
                           "Moved:OnTransformChanged 0x2b",        "Moved:OnTransformParentChanged",
                           "Kid:OnTransformChanged 0x12b",         "Kid:OnTransformParentChanged",
                           "Old:OnTransformChildrenChanged",       "New:OnTransformChildrenChanged"};
    const Case cases[] = {
        {kParentKeepWorldPose, keepWorld, true},
        {kParentKeepLocalPose, keepLocal, false},
        {2, keepLocal, false},
        {kParentNoNotification, none, false},
        {kParentNoNotification | kParentKeepWorldPose, none, false},
    };
    for (const Case& entry : cases) {
        Transform* oldParent = Make("Old");
        Transform* newParent = Make("New");
        newParent->SetLocalPositionRotationScale(Vector3f(5, 0, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
        Transform* moved = Make("Moved", oldParent);
        Transform* kid = Make("Kid", moved);
        moved->SetLocalPosition(Vector3f(1, 2, 3));
        const Vector3f worldBefore = moved->GetPosition();
        const Quaternionf rotationBefore = moved->GetRotation();
        const Vector3f localBefore = moved->GetLocalPosition();
        Matrix4x4f matrix;
        kid->CalculateLocalToWorldMatrix(matrix);
        g_TransformLog.clear();

        EXPECT_TRUE(moved->SetParent(newParent, entry.options));
        EXPECT_EQ(g_TransformLog, entry.expected) << "options " << entry.options;
        EXPECT_EQ(moved->GetParent(), newParent);
        EXPECT_EQ(oldParent->GetChildrenCount(), 0u);
        EXPECT_FALSE(kid->IsMatrixCacheValid());
        if (entry.keepsWorld) {
            ExpectNear(worldBefore, moved->GetPosition(), 0.001f);
            ExpectSameRotation(rotationBefore, moved->GetRotation());
            ExpectNear(Vector3f(1, 1, 1), moved->GetLossyScale());
        } else {
            EXPECT_EQ(moved->GetLocalPosition(), localBefore);
        }
    }
}

TEST_F(TransformHierarchy, ReparentingIsRefusedDuringActivationAndDestruction)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Transform* other = Make("Other");

    bool result = true;
    ListenerOf(child)->onDeactivate = [&] { result = child->SetParent(other); };
    ReportCapture capture;
    parent->GetGameObject().SetActive(false);
    EXPECT_TRUE(capture.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_FALSE(result);
    EXPECT_EQ(child->GetParent(), parent);
    ListenerOf(child)->onDeactivate = nullptr;

    other->GetGameObject().SetBeingDestroyed();
    g_TransformLog.clear();
    EXPECT_FALSE(child->SetParent(other));
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_EQ(child->GetParent(), parent);
}

TEST_F(TransformHierarchy, DetachChildrenKeepsWorldPosesAndEndsAtARefusal)
{
    Transform* parent = Make("Parent");
    parent->SetLocalPosition(Vector3f(10, 0, 0));
    Transform* doomed = Make("Doomed", parent);
    Transform* first = Make("First", parent);
    Transform* second = Make("Second", parent);
    first->SetLocalPosition(Vector3f(1, 0, 0));
    doomed->GetGameObject().SetBeingDestroyed();

    parent->DetachChildren();
    ASSERT_EQ(parent->GetChildrenCount(), 1u);
    EXPECT_EQ(&parent->GetChild(0), doomed);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), nullptr);
    ExpectNear(Vector3f(11, 0, 0), first->GetPosition());
}

TEST_F(TransformHierarchy, SiblingIndexClampsToTheLastPlace)
{
    Transform* parent = Make("Parent");
    Transform* a = Make("A", parent);
    Transform* b = Make("B", parent);
    Transform* c = Make("C", parent);
    g_TransformLog.clear();

    a->SetSiblingIndex(1, false);
    b->SetSiblingIndex(0, true); // already there
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_EQ(b->GetSiblingIndex(), 0);

    b->SetSiblingIndex(100, true);
    EXPECT_EQ(b->GetSiblingIndex(), 2);
    EXPECT_EQ(&parent->GetChild(0), a);
    EXPECT_EQ(&parent->GetChild(1), c);
    EXPECT_EQ(g_TransformLog, (Log{"B:OnTransformChanged 0x80", "B:OnTransformParentChanged"}));

    c->SetSiblingIndex(0xFFFFFFFFu, false);
    EXPECT_EQ(c->GetSiblingIndex(), 2);
    EXPECT_EQ(parent->GetSiblingIndex(), 0);
}

TEST_F(TransformHierarchy, LinksStayConsistentThroughEveryChangeAndBrokenOnesAreCaught)
{
    Transform* root = Make("Root");
    Transform* a = Make("A", root);
    Transform* b = Make("B", root);
    Transform* c = Make("C", a);
    const std::vector<Transform*> all = {root, a, b, c};
    const auto expectValid = [&](const char* after) {
        for (Transform* transform : all)
            EXPECT_TRUE(transform->ValidateLinks()) << transform->GetName() << " after " << after;
    };
    AssertCapture asserts;
    ASSERT_TRUE(c->SetParent(b));
    expectValid("re-parenting");
    ASSERT_TRUE(b->LinkToParent(a));
    ASSERT_TRUE(c->LinkToParent(a));
    expectValid("linking");
    c->SetSiblingIndex(0, true);
    EXPECT_EQ(&a->GetChild(0), c);
    expectValid("reordering");
    a->DetachChildren();
    expectValid("detaching");
    EXPECT_TRUE(asserts.Conditions().empty());

    // Leaving the child list on destruction keeps the parent field: the links are broken from then on, and
    // linking the transform elsewhere trips the check.
    ASSERT_TRUE(c->LinkToParent(b));
    c->RemoveFromParent(false);
    EXPECT_FALSE(c->ValidateLinks());
    EXPECT_TRUE(b->ValidateLinks());
    ASSERT_TRUE(c->LinkToParent(root));
    EXPECT_EQ(asserts.Conditions(), std::vector<std::string>{"wasListed"});
    expectValid("linking again");
}

TEST_F(TransformHierarchy, FindByPathMatchesWholeSegments)
{
    Transform* root = Make("Root");
    Transform* foo = Make("Foo", root);
    Transform* bar = Make("Bar", foo);
    Transform* fo = Make("Fo", root);
    Make("Bar", fo);
    Transform* sibling = Make("x", root);
    Transform* hidden = Make("Hidden", root);
    hidden->GetGameObject().SetActive(false);

    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {root, "Foo/Bar", bar},
        {root, "", root},
        {foo, "../x", sibling},
        {foo, "..", root},
        {root, "..", nullptr},
        {root, "Fo", fo},
        {root, "F", nullptr},
        {root, "Foo/", bar->GetParent()},
        {root, "Hidden", hidden},
        {root, "/Root/Foo/Bar", bar},
        {bar, "/Foo", nullptr},
        {root, "Root/Foo", nullptr},
        {root, "/Root/Hidden", nullptr},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(entry.from->FindByPath(entry.path), entry.expected) << entry.path;
    EXPECT_EQ(Transform::FindFromActiveGameObjects("/"), nullptr);
    // Without the leading "/" the first segment may name a game object anywhere in the hierarchy.
    EXPECT_EQ(Transform::FindFromActiveGameObjects("Foo/Bar"), bar);
    EXPECT_EQ(Transform::FindFromActiveGameObjects("/Foo/Bar"), nullptr);
}

TEST_F(TransformHierarchy, QueriesAlongTheChain)
{
    Transform* root = Make("Root");
    Transform* a = Make("A", root);
    Transform* b = Make("B", a);
    Transform* c = Make("C", b);
    Transform* other = Make("Other", root);

    EXPECT_EQ(&c->GetRoot(), root);
    EXPECT_EQ(c->CountAncestors(), 3);
    EXPECT_TRUE(c->IsChildOf(*a));
    EXPECT_TRUE(c->IsChildOf(*c));
    EXPECT_FALSE(c->IsChildOf(*other));
    EXPECT_EQ(root->FindDescendantNamed("C"), c);
    EXPECT_EQ(root->FindDescendantNamed("Other"), other);
    EXPECT_EQ(root->FindDescendantNamed("Nope"), nullptr);
    EXPECT_EQ(Transform::MakeRelativePath(*c, a), "B/C");
    EXPECT_EQ(Transform::MakeRelativePath(*c, nullptr), "Root/A/B/C");
    EXPECT_EQ(Transform::MakeRelativePath(*c, other), "Root/A/B/C");
    EXPECT_EQ(Transform::MakeRelativePath(*a, a), "");
}

TEST_F(TransformHierarchy, RemovingFromTheParentOnDestructionAnnouncesAndKeepsTheParentField)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    g_TransformLog.clear();

    child->RemoveFromParent(true);
    EXPECT_EQ(parent->GetChildrenCount(), 0u);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(g_TransformLog, (Log{"Child:OnBeforeTransformParentChanged", "Child:OnTransformChanged 0x20",
                                   "Child:OnTransformParentChanged", "Parent:OnTransformChildrenChanged"}));
}

TEST_F(TransformHierarchy, AwakeInTheDefaultModeAnnouncesAnInternalChangeToTheSubtree)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Matrix4x4f matrix;
    child->CalculateLocalToWorldMatrix(matrix);
    g_TransformLog.clear();

    parent->AwakeAfterLoad(kAwakeActivation);
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_TRUE(child->IsMatrixCacheValid());

    parent->AwakeAfterLoad(kAwakeAfterReset);
    EXPECT_EQ(g_TransformLog, (Log{"Parent:OnTransformChanged 0x4b", "Child:OnTransformChanged 0x14b"}));
    EXPECT_FALSE(child->IsMatrixCacheValid());
}

TEST_F(TransformHierarchy, OnlyParentlessTransformsStayInASceneRootList)
{
    TransformRootNode head;
    head.previous = head.next = &head;
    Scene* scene = reinterpret_cast<Scene*>(&head); // any address stands for the scene here
    Transform* root = Make("Root");
    Transform* other = Make("Other");
    Transform* child = Make("Child", root);

    root->JoinSceneRoots(head, scene);
    other->JoinSceneRoots(head, scene);
    child->JoinSceneRoots(head, scene);
    EXPECT_TRUE(root->IsInSceneRoots());
    EXPECT_FALSE(child->IsInSceneRoots());
    EXPECT_EQ(child->GetScene(), scene);

    // Gaining a parent leaves the list; the scene is still found through the root.
    ASSERT_TRUE(other->SetParent(root));
    EXPECT_FALSE(other->IsInSceneRoots());
    EXPECT_EQ(other->GetScene(), scene);
    EXPECT_EQ(head.next->owner, root);
    EXPECT_EQ(head.next->next, &head);

    root->PrepareForDeletion();
    EXPECT_FALSE(root->IsInSceneRoots());
    EXPECT_EQ(head.next, &head);

    Transform* persistent = Make("Persistent");
    persistent->SetPersistent(true);
    persistent->JoinSceneRoots(head, scene);
    EXPECT_FALSE(persistent->IsInSceneRoots());
    persistent->SetPersistent(false);
}

TEST_F(TransformHierarchy, WalksOfAVeryDeepChainDoNotUseTheCallStack)
{
    constexpr size_t kDepth = 100000;
    std::vector<Transform*> chain(kDepth);
    for (Transform*& transform : chain) {
        transform = Produce<Transform>();
        transform->Reset();
        transform->SetLocalPosition(Vector3f(1, 0, 0));
    }
    // Linked from the bottom, so that each link's cycle test starts at a root.
    for (size_t index = kDepth - 1; index > 0; --index)
        ASSERT_TRUE(chain[index]->LinkToParent(chain[index - 1]));
    Transform* root = chain.front();
    Transform* leaf = chain.back();

    leaf->SetLocalPositionWithoutNotification(Vector3f(2, 0, 0));
    root->SendPendingChanges();
    EXPECT_EQ(leaf->GetPendingChanges(), 0);
    root->SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    root->SetLocalScale(Vector3f(1, 1, 1));
    MessageData data;
    root->BroadcastMessage(kOnTransformChildrenChanged, data);
    EXPECT_EQ(root->FindDescendantNamed("none"), nullptr);

    Matrix4x4f matrix;
    leaf->CalculateLocalToWorldMatrix(matrix);
    ExpectNear(leaf->GetPosition(), matrix.GetPosition(), 1.0f);
    // World values near 100,000 keep about two decimals.
    ExpectNear(Vector3f(2, 0, 0), leaf->InverseTransformPoint(leaf->TransformPoint(Vector3f(2, 0, 0))), 0.1f);
    EXPECT_NEAR(leaf->GetWorldRotationAndScale().Get(2, 2), 1.0f, 0.0001f);
    EXPECT_NEAR(leaf->GetWorldToLocalMatrix().Get(2, 2), 1.0f, 0.0001f);
}
