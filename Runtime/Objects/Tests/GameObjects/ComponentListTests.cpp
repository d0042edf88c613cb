#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using ComponentList = GameObjectTest;
using namespace GameObjectTestHandlers;

TEST_F(ComponentList, AddedComponentsAreLinkedGivenHideFlagsAndWokenByActivity)
{
    GameObject* active = CreateGameObject("Active");
    GameObject* inactive = CreateGameObject("Inactive", nullptr, false);
    active->SetHideFlags(5);
    g_GameObjectLog.clear();

    TestRenderer* woken = AddComponent<TestRenderer>(active);
    TestRenderer* reset = AddComponent<TestRenderer>(inactive);
    EXPECT_EQ(g_GameObjectLog, (std::vector<std::string>{"Active.Renderer:awake 8", "Inactive.Renderer:awake 0"}));
    EXPECT_EQ(woken->GetGameObjectPtr(), active);
    EXPECT_EQ(woken->GetHideFlags(), 5);
    EXPECT_EQ(active->GetComponentClassIDAtIndex(1), TestRenderer::kClassID);
    EXPECT_EQ(reset->GetHideFlags(), 0);

    active->SetHideFlags(9);
    EXPECT_EQ(active->QueryTransform()->GetHideFlags(), 9);
    EXPECT_EQ(woken->GetHideFlags(), 9);
}

TEST_F(ComponentList, QueriesTellExactAndDerivedClassesApart)
{
    GameObject* parent = CreateGameObject("Parent");
    GameObject* child = CreateGameObject("Child", parent);
    GameObject* hidden = CreateGameObject("Hidden", child, false);
    TestRenderer* parentRenderer = AddComponent<TestRenderer>(parent);
    TestMeshRenderer* mesh = AddComponent<TestMeshRenderer>(child);
    TestRenderer* childRenderer = AddComponent<TestRenderer>(child);
    TestRenderer* hiddenRenderer = AddComponent<TestRenderer>(hidden);

    EXPECT_EQ(child->QueryTransform(), &child->GetComponentAtIndex(0));
    EXPECT_EQ(child->FindComponentExactClass(TestRenderer::kClassID), childRenderer);
    EXPECT_EQ(child->FindComponentDerivedFrom(TestRenderer::kClassID), mesh);
    EXPECT_EQ(child->CountDerivedComponents(TestRenderer::kClassID), 2);
    EXPECT_EQ(child->CountDerivedComponents(Component::kClassID), 3);
    EXPECT_EQ(child->GetComponentIndex(childRenderer), 2);
    EXPECT_EQ(child->GetComponentIndex(parentRenderer), -1);
    EXPECT_EQ(child->FindComponentExactClass(Behaviour::kClassID), nullptr);

    EXPECT_EQ(hidden->FindComponentInParents(TestMeshRenderer::kClassID), mesh);
    EXPECT_EQ(child->FindComponentInParents(TestRenderer::kClassID), childRenderer);
    EXPECT_EQ(hidden->FindComponentInParents(Behaviour::kClassID), nullptr);
    EXPECT_EQ(Produce<GameObject>()->FindComponentInParents(TestRenderer::kClassID), nullptr);

    ComponentPtrArray activeOnly;
    parent->CollectComponentsInChildren(false, TestRenderer::kClassID, activeOnly);
    EXPECT_EQ(activeOnly, (ComponentPtrArray{parentRenderer, mesh, childRenderer}));
    ComponentPtrArray withInactive;
    parent->CollectComponentsInChildren(true, TestRenderer::kClassID, withInactive);
    EXPECT_EQ(withInactive, (ComponentPtrArray{parentRenderer, mesh, childRenderer, hiddenRenderer}));
    ComponentPtrArray hierarchy;
    child->CollectComponentsInHierarchy(TestRenderer::kClassID, hierarchy);
    EXPECT_EQ(hierarchy, (ComponentPtrArray{mesh, childRenderer, hiddenRenderer}));
}

TEST_F(ComponentList, RemovedComponentLivesOnAndTheOthersAreTold)
{
    GameObject* gameObject = CreateGameObject("Owner");
    TestRenderer* listener = AddComponent<TestRenderer>(gameObject);
    TestMeshRenderer* removed = AddComponent<TestMeshRenderer>(gameObject);
    g_Received.clear();

    gameObject->RemoveComponentAtIndex(2);
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);
    EXPECT_EQ(removed->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(removed->GetInstanceID()), removed);
    EXPECT_EQ(g_Received, std::vector<std::string>{"Owner.Renderer<OnDidRemoveComponent 2>"});
    EXPECT_STREQ(removed->GetName(), "MeshRenderer") << "without a game object a component goes by its class";
    (void)listener;

    ReportCapture capture;
    gameObject->RemoveComponentAtIndex(7);
    EXPECT_TRUE(capture.Contains("beyond the component list"));
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);
    DeleteObject(removed);
}

TEST_F(ComponentList, MessageMaskIsTheUnionAndChangesAreAnnounced)
{
    GameObject* gameObject = CreateGameObject("Masked");
    TestRenderer* first = Produce<TestRenderer>();
    first->supportedMessages = 0x1;
    gameObject->AddComponentInternal(first);
    TestRenderer* second = Produce<TestRenderer>();
    second->supportedMessages = 0x4;
    gameObject->AddComponentInternal(second);
    TestRenderer* silent = AddComponent<TestRenderer>(gameObject);

    EXPECT_EQ(gameObject->GetSupportedMessages(), 0x5u);
    EXPECT_EQ(first->maskChanges, (std::vector<uint32_t>{0x1, 0x5}));
    EXPECT_TRUE(silent->maskChanges.empty()) << "the mask did not change when it came";

    gameObject->RemoveComponentAtIndex(static_cast<size_t>(gameObject->GetComponentIndex(second)));
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0x1u);
    EXPECT_EQ(silent->maskChanges, std::vector<uint32_t>{0x1});

    // Once destruction begins the mask stays 0 and nobody is told.
    gameObject->SetBeingDestroyed();
    gameObject->AddComponentInternal(second);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    gameObject->RemoveComponentAtIndex(0);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    EXPECT_EQ(first->maskChanges, (std::vector<uint32_t>{0x1, 0x5, 0x1}));
}

TEST_F(ComponentList, LayerOutOfRangeIsRefusedAndValidChangesAreAnnounced)
{
    GameObject* gameObject = CreateGameObject("Layered");
    AddComponent<TestRenderer>(gameObject);
    g_Received.clear();

    ReportCapture capture;
    gameObject->SetLayer(32);
    EXPECT_TRUE(
        capture.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_TRUE(g_Received.empty());

    gameObject->SetLayer(31);
    gameObject->SetTag(3);
    EXPECT_EQ(gameObject->GetLayer(), 31u);
    EXPECT_EQ(g_Received,
              (std::vector<std::string>{"Layered.Renderer<OnLayersChanged 0>", "Layered.Renderer<OnLayersChanged 0>"}));
}

TEST_F(ComponentList, NamesAndPropertiesAreSharedAndCopied)
{
    GameObject* source = CreateGameObject("Source");
    TestRenderer* renderer = AddComponent<TestRenderer>(source);
    renderer->SetName("Renamed");
    EXPECT_STREQ(source->GetName(), "Renamed");
    EXPECT_STREQ(renderer->GetName(), "Renamed");
    source->SetLayer(4);
    source->SetTag(2);

    GameObject* target = Produce<GameObject>();
    source->CopyProperties(*target);
    EXPECT_STREQ(target->GetName(), "Renamed");
    EXPECT_EQ(target->GetLayer(), 4u);
    EXPECT_EQ(target->GetTag(), 2);
    EXPECT_TRUE(target->IsSelfActive());
    EXPECT_EQ(target->GetActiveCache(), 255);

    target->Reset();
    EXPECT_EQ(target->GetLayer(), 0u);
    EXPECT_EQ(target->GetTag(), 0);
}

TEST_F(ComponentList, ScriptClassQueriesGoThroughTheScriptingRuntime)
{
    GameObject* gameObject = CreateGameObject("Scripted");
    TestScriptBehaviour* plain = AddComponent<TestScriptBehaviour>(gameObject);
    TestScriptBehaviour* derived = AddComponent<TestScriptBehaviour>(gameObject);
    TestRenderer* renderer = AddComponent<TestRenderer>(gameObject);
    Object* script = Produce<GameObject>(); // any object stands for the script asset
    m_Scripting.scriptClasses[script] = TestScripting::Class(3);
    m_Scripting.instanceClasses[plain] = TestScripting::Class(5);
    m_Scripting.instanceClasses[derived] = TestScripting::Class(6); // derives from 3
    m_Scripting.nativeClasses[TestRenderer::kClassID] = TestScripting::Class(7);

    EXPECT_EQ(gameObject->FindComponentOfScriptClass(114, script), derived);
    EXPECT_EQ(gameObject->FindComponentOfScriptClass(114, nullptr), nullptr);
    m_Scripting.scriptClasses.clear();
    EXPECT_EQ(gameObject->FindComponentOfScriptClass(114, script), nullptr) << "script not compiled";
    EXPECT_EQ(gameObject->FindComponentOfScriptClass(Behaviour::kClassID, script), plain);

    EXPECT_TRUE(ComponentIsOfScriptingClass(*derived, TestScripting::Class(2)));
    EXPECT_FALSE(ComponentIsOfScriptingClass(*plain, TestScripting::Class(2)));
    EXPECT_TRUE(ComponentIsOfScriptingClass(*renderer, TestScripting::Class(7)));
    EXPECT_FALSE(ComponentIsOfScriptingClass(*gameObject->QueryTransform(), TestScripting::Class(1)));
    EXPECT_FALSE(ComponentIsOfScriptingClass(*renderer, nullptr));
}
