#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/GameObjectSerializeFixture.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// A stored game object whose component list is (class ID, instance ID) pairs; references are stored as
// instance IDs (no file mapping), so a read resolves them straight to the registered objects.
dynamic_array<uint8_t> StoredGameObject(const char* name, const std::vector<std::pair<int, int>>& components)
{
    ByteBuilder bytes;
    bytes.Put(int32_t(components.size()));
    for (const auto& [classID, instanceID] : components)
        bytes.Put(int32_t(classID)).Put(int32_t(instanceID)).Put(int64_t(0));
    bytes.Put(uint32_t(0));
    bytes.Put(int32_t(std::strlen(name))).Text(name, false).Pad();
    bytes.Put(uint16_t(0)).Put(uint8_t(1));
    return bytes.Array();
}

// Loaded game objects are repaired by the awake queue's consistency pass before they are woken.
class ConsistencyRepair : public GameObjectTransfer
{
protected:
    // Reads the stored list into the game object (named "G" by the read) and runs the load's awake with its
    // checks.
    void Load(GameObject* gameObject, const std::vector<std::pair<int, int>>& components)
    {
        EXPECT_TRUE(ReadObjectFromBuffer(*gameObject, StoredGameObject("G", components)));
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(gameObject);
        queue.AwakeAll(kAwakeAfterReset, true);
    }

    template <typename T> T* Owned(GameObject* owner)
    {
        T* component = Produce<T>();
        component->SetGameObjectInternal(owner);
        return component;
    }

    static std::vector<std::pair<int, Component*>> ListOf(const GameObject& gameObject)
    {
        std::vector<std::pair<int, Component*>> list;
        for (const GameObject::ComponentPair& pair : gameObject.GetComponentArray())
            list.emplace_back(pair.classID, pair.component);
        return list;
    }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};
} // namespace

TEST_F(ConsistencyRepair, AComponentListedTwiceKeepsItsFirstEntry)
{
    GameObject* gameObject = Produce<GameObject>();
    Transform* transform = Owned<Transform>(gameObject);
    TestRenderer* renderer = Owned<TestRenderer>(gameObject);
    const int transformID = transform->GetInstanceID();
    const int rendererID = renderer->GetInstanceID();

    ReportCapture capture;
    Load(gameObject, {{4, transformID}, {25, rendererID}, {4, transformID}, {25, rendererID}, {25, rendererID}});
    const std::string& log = capture.Finish();
    EXPECT_EQ(ListOf(*gameObject), (std::vector<std::pair<int, Component*>>{{4, transform}, {25, renderer}}));
    EXPECT_EQ(Count(log, "Object GameObject (named 'G') has multiple entries of the same Transform component. "
                         "Removing it!"),
              1u);
    EXPECT_EQ(Count(log, "Object GameObject (named 'G') has multiple entries of the same Renderer component. "
                         "Removing it!"),
              2u);
    EXPECT_EQ(Count(log, "Removing it!"), 3u) << "nothing else is reported";
}

TEST_F(ConsistencyRepair, EntriesAreCheckedForLoadingClassAndBackReference)
{
    GameObject* other = Produce<GameObject>();
    TestRenderer* foreign = Owned<TestRenderer>(other);
    Transform* transform = Owned<Transform>(nullptr);
    TestRenderer* orphan = Owned<TestRenderer>(nullptr);
    TestMeshRenderer* misfiled = Owned<TestMeshRenderer>(nullptr);
    const int missing = -999;

    GameObject* loaded = Produce<GameObject>();
    ReportCapture capture;
    Load(loaded, {{4, transform->GetInstanceID()},
                  {25, missing},
                  {17, missing - 2},
                  {25, foreign->GetInstanceID()},
                  {25, misfiled->GetInstanceID()},
                  {25, orphan->GetInstanceID()}});
    const std::string& log = capture.Finish();

    EXPECT_EQ(ListOf(*loaded), (std::vector<std::pair<int, Component*>>{
                                   {4, transform}, {TestMeshRenderer::kClassID, misfiled}, {25, orphan}}));
    for (Component* component :
         {static_cast<Component*>(transform), static_cast<Component*>(misfiled), static_cast<Component*>(orphan)})
        EXPECT_EQ(component->GetGameObjectPtr(), loaded);
    EXPECT_EQ(Count(log, "Component Renderer could not be loaded when loading game object. Cleaning up!"), 1u);
    EXPECT_EQ(Count(log, "could not be loaded"), 1u) << "class 17 is dropped silently";
    EXPECT_EQ(Count(log, "Failed to load component (Renderer)! Removing it!"), 1u);
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(foreign->GetHideFlags(), 61);
    EXPECT_EQ(Count(log, "has a broken GameObject reference. Fixing!"), 3u);
    EXPECT_EQ(Count(log, "Component (MeshRenderer) has a broken GameObject reference. Fixing!"), 1u);
}

TEST_F(ConsistencyRepair, AComponentItsGameObjectDoesNotListIsAppended)
{
    GameObject* gameObject = Produce<GameObject>();
    Transform* transform = Produce<Transform>();
    gameObject->AppendComponentRaw(transform);
    Component* unlisted = Owned<Component>(gameObject);

    ReportCapture capture;
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(unlisted);
    queue.Add(gameObject);
    queue.Add(transform);
    queue.AwakeAll(kAwakeAfterReset, true);
    EXPECT_TRUE(capture.Contains("CheckConsistency: GameObject does not reference component Component. Fixing."));
    EXPECT_EQ(ListOf(*gameObject),
              (std::vector<std::pair<int, Component*>>{{4, transform}, {Component::kClassID, unlisted}}));

    // A listed component and one without a game object change nothing.
    Component* loose = Produce<Component>();
    ReportCapture quiet;
    unlisted->CheckConsistency();
    loose->CheckConsistency();
    EXPECT_EQ(quiet.Finish(), "");
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);
}

TEST_F(ConsistencyRepair, ARectTransformAnywhereInTheListReplacesTheTransformAtIndexZero)
{
    for (const bool transformFirst : {false, true}) {
        SCOPED_TRACE(transformFirst ? "Transform at 0, RectTransform at 2" : "RectTransform at 0, Transform at 2");
        GameObject* parent = CreateGameObject("Parent");
        CreateGameObject("Sibling", parent);
        GameObject* gameObject = Produce<GameObject>();
        Transform* transform = Owned<Transform>(gameObject);
        transform->Reset();
        transform->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        transform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        ASSERT_TRUE(transform->LinkToParent(parent->QueryTransform()));
        CreateGameObject("Sibling after", parent);
        GameObject* child = Produce<GameObject>();
        Transform* childTransform = Owned<Transform>(child);
        child->AppendComponentRaw(childTransform);
        ASSERT_TRUE(childTransform->LinkToParent(transform));
        RectTransform* rect = Owned<RectTransform>(gameObject);
        rect->Reset();
        TestRenderer* renderer = Owned<TestRenderer>(gameObject);
        const int transformID = transform->GetInstanceID();

        ReportCapture capture;
        if (transformFirst)
            Load(gameObject, {{4, transformID}, {25, renderer->GetInstanceID()}, {224, rect->GetInstanceID()}});
        else
            Load(gameObject, {{224, rect->GetInstanceID()}, {25, renderer->GetInstanceID()}, {4, transformID}});
        const std::string& log = capture.Finish();

        EXPECT_EQ(ListOf(*gameObject), (std::vector<std::pair<int, Component*>>{{224, rect}, {25, renderer}}));
        EXPECT_EQ(Count(log, "GameObject has multiple Transform components! Merged into single one."), 1u);
        EXPECT_EQ(FindObjectInInstanceIDMap(transformID), nullptr) << "the surplus transform is deleted";
        EXPECT_EQ(rect->GetParent(), parent->QueryTransform());
        ASSERT_EQ(parent->QueryTransform()->GetChildrenCount(), 3u);
        EXPECT_EQ(&parent->QueryTransform()->GetChild(1), rect) << "in the transform's slot";
        ASSERT_EQ(rect->GetChildrenCount(), 1u);
        EXPECT_EQ(&rect->GetChild(0), childTransform);
        EXPECT_EQ(childTransform->GetParent(), rect);
        EXPECT_EQ(rect->GetLocalPosition().z, 3.0f);
        EXPECT_EQ(rect->GetLocalScale().x, 2.0f);
        EXPECT_EQ(rect->GetAnchoredPosition().x, 1.0f);
        EXPECT_EQ(rect->GetAnchoredPosition().y, 2.0f);
    }
}

TEST_F(ConsistencyRepair, AGameObjectWithoutTransformGetsOneReportedOnce)
{
    GameObject* gameObject = Produce<GameObject>();
    TestRenderer* renderer = Owned<TestRenderer>(gameObject);
    ReportCapture capture;
    Load(gameObject, {{25, renderer->GetInstanceID()}});
    const std::string& log = capture.Finish();
    ASSERT_EQ(gameObject->GetComponentCount(), 2u);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), Transform::kClassID);
    EXPECT_EQ(&gameObject->GetComponentAtIndex(1), renderer);
    EXPECT_EQ(Count(log, "Transform component could not be found on game object. Adding one!"), 1u);
    EXPECT_EQ(Count(log, "Transform"), 1u) << "no other report";
}

TEST_F(ConsistencyRepair, APersistentGameObjectWithTwoTransformsIsLeftAsLoaded)
{
    GameObject* gameObject = Produce<GameObject>();
    gameObject->SetPersistent(true);
    Transform* transform = Owned<Transform>(gameObject);
    RectTransform* rect = Owned<RectTransform>(gameObject);
    ReportCapture capture;
    Load(gameObject, {{4, transform->GetInstanceID()}, {224, rect->GetInstanceID()}});
    EXPECT_TRUE(capture.Contains("Prefab has multiple Transform components! Removing them automatically would not be "
                                 "safe."));
    EXPECT_EQ(ListOf(*gameObject), (std::vector<std::pair<int, Component*>>{{4, transform}, {224, rect}}));
    EXPECT_EQ(FindObjectInInstanceIDMap(transform->GetInstanceID()), transform);
}
