#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Tests/Support/ComponentFixture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

TEST_F(ComponentTest, RemovingARequiredComponentIsRefusedUntilASecondOneIsPresent)
{
    GameObject* gameObject = CreateGameObject("G");
    ASSERT_NE(AddComponent(*gameObject, 102, nullptr), nullptr);
    Component& meshRenderer = gameObject->GetComponentAtIndex(1);
    EngineString error = "stale";
    EXPECT_FALSE(CanRemoveComponent(meshRenderer, &error));
    EXPECT_EQ(error, "Can't remove MeshRenderer because TextMesh depends on it");
    {
        ReportCapture capture;
        DestroyObjectWithChecks(&meshRenderer);
        EXPECT_TRUE(capture.Contains("Can't remove MeshRenderer because TextMesh depends on it"));
    }
    {
        // The delayed destruction and DestroyImmediate keep every check.
        ReportCapture capture;
        DelayedDestroyCallback(&meshRenderer, nullptr);
        EXPECT_TRUE(capture.Contains("Can't remove MeshRenderer because TextMesh depends on it"));
    }
    EXPECT_THAT(ComponentNames(*gameObject), ElementsAre("Transform", "MeshRenderer", "TextMesh"));

    // Loaded data may hold a second one, which satisfies the requirement on its own.
    gameObject->AddComponentInternal(Produce<TestMeshRendererComponent>());
    EXPECT_TRUE(CanRemoveComponent(meshRenderer, &error));
    EXPECT_EQ(error, "");
    const int instanceID = meshRenderer.GetInstanceID();
    DestroyObjectWithChecks(&meshRenderer);
    EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
    EXPECT_THAT(ComponentNames(*gameObject), ElementsAre("Transform", "TextMesh", "MeshRenderer"));
}

TEST_F(ComponentTest, DestroyingAComponentDeactivatesTellsRemovesAndDeletesIt)
{
    GameObject* gameObject = CreateGameObject("G");
    auto* source = static_cast<TestAudioSource*>(AddComponent(*gameObject, 82, nullptr));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->IsInUpdateList());
    std::vector<int> operations;
    source->onDeactivate = [&operations](DeactivateOperation operation) { operations.push_back(operation); };
    const int instanceID = source->GetInstanceID();
    DestroyObjectWithChecks(source);
    EXPECT_THAT(operations, ElementsAre(kDeactivateDestroyComponent));
    EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
    EXPECT_THAT(ComponentNames(*gameObject), ElementsAre("Transform"));
    // Without a running deletion thread the component went at once.
    EXPECT_EQ(g_ComponentDestructorsElsewhere.load(), 1);
}

TEST_F(ComponentTest, DestructionRefusalsReportAndChangeNothing)
{
    GameObject* gameObject = CreateGameObject("G");
    Component* body = AddComponent(*gameObject, 54, nullptr);
    Component* script = AddComponent(*gameObject, 114, nullptr);
    struct RefusalCase
    {
        const char* label;
        std::function<void()> arrange;
        std::function<Object*()> target;
        const char* message;
        std::function<void()> undo;
    };
    const RefusalCase cases[] = {
        {"transform", [] {}, [&] { return static_cast<Object*>(gameObject->QueryTransform()); },
         "Can't destroy Transform component of 'G'. If you want to destroy the game object, please call 'Destroy' on "
         "the game object instead. Destroying the transform component is not allowed.",
         [] {}},
        {"forbidden component", [] { SetImmediateDestroyForbidden(true); }, [&] { return static_cast<Object*>(body); },
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead.",
         [] { SetImmediateDestroyForbidden(false); }},
        {"forbidden game object", [] { SetImmediateDestroyForbidden(true); },
         [&] { return static_cast<Object*>(gameObject); },
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead.",
         [] { SetImmediateDestroyForbidden(false); }},
        {"script destroying itself", [&] { m_Scripting.destroying[script] = true; },
         [&] { return static_cast<Object*>(script); },
         "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.",
         [] {}},
    };
    for (const RefusalCase& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        testCase.arrange();
        Object* target = testCase.target();
        const size_t componentCount = gameObject->GetComponentCount();
        ReportCapture capture;
        DestroyObjectWithChecks(target);
        EXPECT_TRUE(capture.Contains(testCase.message)) << capture.Finish();
        EXPECT_EQ(FindObjectInInstanceIDMap(target->GetInstanceID()), target);
        EXPECT_EQ(gameObject->GetComponentCount(), componentCount);
        testCase.undo();
    }
}

TEST_F(ComponentTest, GameObjectCannotBeDestroyedFromItsOwnActivationCallbacks)
{
    GameObject* gameObject = CreateGameObject("G");
    GameObject* child = CreateGameObject("Child", gameObject);
    auto* body = static_cast<TestRigidbody*>(AddComponent(*child, 54, nullptr));
    body->onDeactivate = [gameObject, child](DeactivateOperation) {
        DestroyObjectWithChecks(gameObject);
        DestroyObjectWithChecks(child);
    };
    ReportCapture capture;
    gameObject->Deactivate(kDeactivateNormal);
    const std::string& text = capture.Finish();
    size_t reports = 0;
    for (size_t at = text.find("Cannot destroy GameObject while it is being activated or deactivated.");
         at != std::string::npos; at = text.find("Cannot destroy GameObject while", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u);
    EXPECT_EQ(FindObjectInInstanceIDMap(gameObject->GetInstanceID()), gameObject);
    EXPECT_EQ(FindObjectInInstanceIDMap(child->GetInstanceID()), child);
    EXPECT_FALSE(gameObject->IsDestroying());
}

TEST_F(ComponentTest, DestroyingAHierarchyFromTheDestroyCallsOfItsMembersSkipsTheActivatingSubtree)
{
    // A member being activated cannot go: it and its subtree stay, cut loose from the destroyed parent.
    GameObject* root = CreateGameObject("Root");
    GameObject* activating = CreateGameObject("Activating", root);
    GameObject* grandChild = CreateGameObject("GrandChild", activating);
    GameObject* sibling = CreateGameObject("Sibling", root);
    auto* body = static_cast<TestRigidbody*>(AddComponent(*grandChild, 54, nullptr));
    const int rootID = root->GetInstanceID(), siblingID = sibling->GetInstanceID();
    body->onDeactivate = [root](DeactivateOperation) { DestroyGameObjectHierarchy(*root); };
    ReportCapture capture;
    activating->Deactivate(kDeactivateNormal);
    EXPECT_TRUE(capture.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_EQ(FindObjectInInstanceIDMap(rootID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(siblingID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(activating->GetInstanceID()), activating);
    EXPECT_EQ(FindObjectInInstanceIDMap(grandChild->GetInstanceID()), grandChild);
    EXPECT_EQ(activating->QueryTransform()->GetParent(), nullptr);
    EXPECT_EQ(&activating->QueryTransform()->GetChild(0), grandChild->QueryTransform());
}
