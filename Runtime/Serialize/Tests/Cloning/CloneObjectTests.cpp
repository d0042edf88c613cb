#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
// A component holding one reference and one value, so copies and remapping show.
class LinkComponent : public Component
{
public:
    static constexpr int kClassID = 135;
    LinkComponent(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(value, "value");
        TransferObjectPointer(transfer, target, "target");
    }

    int value = 0;
    Object* target = nullptr;
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS(LinkComponent)

// A named asset that records its awakes.
class NamedAsset : public NamedObject
{
public:
    static constexpr int kClassID = 21;
    NamedAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override { awakeModes.push_back(mode); }
    std::vector<int> awakeModes;
};

class CloneTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        RegisterRecordingClass<LinkComponent>("LinkComponent", Component::kClassID);
        RegisterRecordingClass<NamedAsset>("Material", NamedObject::kClassID);
        RegisterAllClasses();
    }

    static GameObject& OwnerOf(Object* object) { return static_cast<Component*>(object)->GetGameObject(); }
    static Transform& ChildAt(GameObject& gameObject, size_t index)
    {
        return gameObject.QueryTransform()->GetChild(index);
    }
};
} // namespace

TEST_F(CloneTest, ComponentCloneCopiesItsWholeHierarchyAndRemapsInnerReferences)
{
    GameObject* outside = CreateGameObject("Outside");
    GameObject* root = CreateGameObject("Root");
    GameObject* first = CreateGameObject("First", root);
    GameObject* second = CreateGameObject("Second", root);
    GameObject* grandchild = CreateGameObject("Grandchild", first);
    LinkComponent* inner = AddComponent<LinkComponent>(first);
    inner->value = 7;
    inner->target = second;
    LinkComponent* outer = AddComponent<LinkComponent>(grandchild);
    outer->target = outside;

    Object* clone = CloneObject(inner);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, inner);
    EXPECT_EQ(clone->GetClassID(), LinkComponent::kClassID);
    LinkComponent& innerClone = *static_cast<LinkComponent*>(clone);
    EXPECT_EQ(innerClone.value, 7);

    // The copy starts at the component's game object: its parent and siblings stay behind.
    GameObject& firstClone = OwnerOf(clone);
    EXPECT_STREQ(firstClone.GetName(), "First(Clone)");
    EXPECT_EQ(firstClone.QueryTransform()->GetParent(), nullptr);
    ASSERT_EQ(firstClone.QueryTransform()->GetChildrenCount(), 1u);
    GameObject& grandchildClone = ChildAt(firstClone, 0).GetGameObject();
    EXPECT_STREQ(grandchildClone.GetName(), "Grandchild");
    EXPECT_NE(&grandchildClone, grandchild);
    EXPECT_EQ(root->QueryTransform()->GetChildrenCount(), 2u);

    // Inside the copy references follow the clones; outside ones stay.
    EXPECT_EQ(innerClone.target, second);
    auto* outerClone = static_cast<LinkComponent*>(grandchildClone.FindComponentExactClass(LinkComponent::kClassID));
    ASSERT_NE(outerClone, nullptr);
    EXPECT_EQ(outerClone->target, outside);
    EXPECT_TRUE(firstClone.QueryTransform()->ValidateLinks());
}

TEST_F(CloneTest, ReferencesBetweenClonedObjectsPointToTheClones)
{
    GameObject* root = CreateGameObject("A(Clone)");
    GameObject* child = CreateGameObject("Child", root);
    LinkComponent* link = AddComponent<LinkComponent>(root);
    link->target = child->QueryTransform();

    GameObject* clone = static_cast<GameObject*>(CloneObject(root));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "A(Clone)(Clone)");
    auto* linkClone = static_cast<LinkComponent*>(clone->FindComponentExactClass(LinkComponent::kClassID));
    ASSERT_NE(linkClone, nullptr);
    EXPECT_EQ(linkClone->target, &ChildAt(*clone, 0));
    EXPECT_EQ(ChildAt(*clone, 0).GetParent(), clone->QueryTransform());
    EXPECT_EQ(clone->GetHideFlags(), 0);
}

TEST_F(CloneTest, ChildrenKeepTheirOrderAndPoseAndInstantiatePlacesTheRoot)
{
    GameObject* root = CreateGameObject("Root");
    const char* names[] = {"C0", "C1", "C2", "C3"};
    for (const char* name : names)
        CreateGameObject(name, root)->QueryTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));

    GameObject* clone =
        static_cast<GameObject*>(InstantiateObject(root, Vector3f(5.0f, 6.0f, 7.0f), Quaternionf::Identity()));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->QueryTransform()->GetChildrenCount(), 4u);
    for (size_t index = 0; index < 4; ++index) {
        Transform& child = ChildAt(*clone, index);
        EXPECT_STREQ(child.GetName(), names[index]);
        EXPECT_EQ(child.GetLocalPosition().x, 1.0f);
        EXPECT_EQ(child.GetPosition().x, 6.0f);
    }
    EXPECT_EQ(clone->QueryTransform()->GetPosition().z, 7.0f);
}

TEST_F(CloneTest, InactiveSourceGivesInactiveCloneWhoseBehavioursStayOutOfTheLists)
{
    GameObject* source = CreateGameObject("Sleeper", nullptr, false);
    AddComponent<TestEngineBehaviour>(source);
    GameObject* awake = CreateGameObject("Awake");
    AddComponent<TestEngineBehaviour>(awake);

    GameObject* sleeperClone = static_cast<GameObject*>(CloneObject(source));
    GameObject* awakeClone = static_cast<GameObject*>(CloneObject(awake));
    ASSERT_TRUE(sleeperClone && awakeClone);
    EXPECT_FALSE(sleeperClone->IsSelfActive());
    EXPECT_FALSE(sleeperClone->IsActive());
    auto inList = [](GameObject* gameObject) {
        return static_cast<TestEngineBehaviour*>(gameObject->FindComponentExactClass(TestEngineBehaviour::kClassID))
            ->IsInList();
    };
    EXPECT_FALSE(inList(sleeperClone));
    EXPECT_TRUE(awakeClone->IsActive());
    EXPECT_TRUE(inList(awakeClone));
}

TEST_F(CloneTest, SingleAssetGetsCloneSuffixAndAwakeModeFour)
{
    NamedAsset* material = Produce<NamedAsset>();
    material->SetName("Shiny");
    material->SetHideFlags(61);

    NamedAsset* clone = static_cast<NamedAsset*>(CloneObject(material));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, material);
    EXPECT_STREQ(clone->GetName(), "Shiny(Clone)");
    EXPECT_EQ(clone->awakeModes, std::vector<int>{kAwakeCreatedByCode});
    EXPECT_EQ(clone->GetHideFlags(), 0);
    EXPECT_STREQ(material->GetName(), "Shiny");
    EXPECT_EQ(CloneObject(nullptr), nullptr);

    CloneRemapTable table;
    table.Add(9, 1);
    table.Add(3, 5);
    table.Sort();
    EXPECT_EQ(table.Remap(3), 5);
    EXPECT_EQ(table.Remap(9), 1);
    EXPECT_EQ(table.Remap(4), 4);
    EXPECT_EQ(table.Remap(0), 0);
}
