#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace game_object_creation_tests {

namespace {
using TestCapsuleCollider = RecordingComponent<136, Component>;
using TestBoxCollider = RecordingComponent<65, Component>;
using TestCamera = RecordingComponent<20, Behaviour>;

class CameraBehaviour : public TestCamera
{
public:
    CameraBehaviour(int label, ObjectCreationMode mode) : TestCamera(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Only the capsule height is asked of the physics module here.
class HeightRecordingPhysics : public PhysicsModuleInterface
{
public:
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleasePhysicsObject(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    void SetCapsuleColliderHeight(Component& collider, float height) override
    {
        heights.emplace_back(&collider, height);
    }
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    std::vector<std::pair<Component*, float>> heights;
};

class GameObjectCreationTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        RegisterRecordingClass<TestCapsuleCollider>("CapsuleCollider", Component::kClassID);
        RegisterRecordingClass<TestBoxCollider>("BoxCollider", Component::kClassID);
        RegisterRecordingClass<CameraBehaviour>("Camera", Behaviour::kClassID);
        RegisterAllClasses();
        m_Tags = Produce<TagManager>();
        m_Tags->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kTagManager, m_Tags);
    }

    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        GameObjectTest::TearDown();
    }

    static std::vector<int> ClassIDs(const GameObject& gameObject)
    {
        std::vector<int> ids;
        for (size_t index = 0; index < gameObject.GetComponentCount(); ++index)
            ids.push_back(gameObject.GetComponentClassIDAtIndex(index));
        return ids;
    }

    TagManager* m_Tags = nullptr;
};
} // namespace

TEST_F(GameObjectCreationTest, ScriptGameObjectHasDefaultNameAndOneTransform)
{
    GameObject* unnamed = CreateGameObjectFromScript(nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetName(), "New Game Object");
    EXPECT_EQ(ClassIDs(*unnamed), std::vector<int>{Transform::kClassID});
    EXPECT_TRUE(unnamed->IsActive());

    GameObject* hidden = CreateGameObjectWithHideFlags("Hidden", false, 61, "MeshRenderer", nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_EQ(hidden->GetHideFlags(), 61);
    EXPECT_EQ(hidden->GetComponentAtIndex(0).GetHideFlags(), 61);
}

TEST_F(GameObjectCreationTest, PrimitivesAddWhatIsRegisteredAndReportTheRest)
{
    HeightRecordingPhysics physics;
    SetPhysicsModuleInterface(&physics);
    EXPECT_EQ(CreatePrimitive(6), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);

    ReportCapture capture;
    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    GameObject* capsule = CreatePrimitive(kPrimitiveCapsule);
    GameObject* cylinder = CreatePrimitive(kPrimitiveCylinder);
    const std::string output = capture.Finish();
    ASSERT_TRUE(cube && capsule && cylinder);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_TRUE(cube->IsActive());
    // No mesh filter class yet: reported, and the others still come.
    EXPECT_NE(output.find("Can't add component because class 'MeshFilter' doesn't exist!"), std::string::npos);
    EXPECT_EQ(ClassIDs(*cube),
              (std::vector<int>{Transform::kClassID, TestBoxCollider::kClassID, TestMeshRenderer::kClassID}));
    // The box collider is reset and woken once more after creation to fit the mesh.
    const auto awakes = std::count(g_GameObjectLog.begin(), g_GameObjectLog.end(), "Cube.BoxCollider:awake 0");
    EXPECT_EQ(awakes, 1);
    ASSERT_EQ(physics.heights.size(), 2u);
    EXPECT_EQ(physics.heights[0].first, capsule->FindComponentExactClass(TestCapsuleCollider::kClassID));
    EXPECT_EQ(physics.heights[1].first, cylinder->FindComponentExactClass(TestCapsuleCollider::kClassID));
    EXPECT_EQ(physics.heights[0].second, 2.0f);
}

TEST_F(GameObjectCreationTest, PathsAndTextsNameObjects)
{
    GameObject* a = CreateGameObject("A");
    GameObject* b = CreateGameObject("B", a);
    TestMeshRenderer* renderer = AddComponent<TestMeshRenderer>(b);
    EXPECT_EQ(GetGameObjectPath(a), "A");
    EXPECT_EQ(GetGameObjectPath(b), "A/B");
    EXPECT_EQ(GetGameObjectPath(renderer), "A/B");
    EXPECT_EQ(GetGameObjectPath(nullptr), "");
    EXPECT_EQ(GetGameObjectPath(m_Tags), "");
    EXPECT_EQ(GetSceneHierarchyPathText(renderer), "Scene hierarchy path \"A/B\"");
    EXPECT_EQ(GetSceneHierarchyPathText(nullptr), "");

    EXPECT_EQ(ObjectToString(nullptr), "null");
    EXPECT_EQ(ObjectToString(b->QueryTransform()), "B (OrbelEngine.Transform)");
    EXPECT_EQ(ObjectToString(renderer), "B (OrbelEngine.MeshRenderer)");
}

TEST_F(GameObjectCreationTest, TagSearchesSeeActiveTaggedObjectsInListOrder)
{
    const int player = m_Tags->StringToTag(EngineString("Player"));
    const int mainCamera = m_Tags->StringToTag(EngineString("MainCamera"));
    GameObject* sleeping = CreateGameObject("Sleeping", nullptr, false);
    sleeping->SetTag(static_cast<uint16_t>(player));
    GameObject* first = CreateGameObject("First");
    first->SetTag(static_cast<uint16_t>(player));
    GameObject* second = CreateGameObject("Second");
    second->SetTag(static_cast<uint16_t>(player));
    CreateGameObject("Untagged");

    EXPECT_EQ(FindGameObjectWithTag(player), first);
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    dynamic_array<GameObject*> all;
    FindGameObjectsWithTag(player, all);
    EXPECT_EQ(AsVector(all), (std::vector<GameObject*>{first, second}));

    GameObject* disabledCamera = CreateGameObject("Off");
    disabledCamera->SetTag(static_cast<uint16_t>(mainCamera));
    AddComponent<CameraBehaviour>(disabledCamera)->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject* enabledCamera = CreateGameObject("On");
    enabledCamera->SetTag(static_cast<uint16_t>(mainCamera));
    Component* camera = AddComponent<CameraBehaviour>(enabledCamera);
    EXPECT_EQ(FindMainCamera(), camera);
}

TEST_F(GameObjectCreationTest, DebuggerPromptIsPrintedOnceAndNeverWaitsWithoutATerminal)
{
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "an interactive run waits for Enter";
    GiveChanceToAttachDebugger();
    setenv("ORBEL_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    ReportCapture capture;
    GiveChanceToAttachDebugger();
    GiveChanceToAttachDebugger();
    const std::string output = capture.Finish();
    unsetenv("ORBEL_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    // Once per process: a second run of this test in the same process (the only one here that sets the
    // variable) sees no prompt.
    static bool s_Shown = false;
    const std::string prompt = "You can attach a debugger now if you want";
    const size_t at = output.find(prompt);
    if (s_Shown) {
        EXPECT_EQ(at, std::string::npos) << output;
        return;
    }
    s_Shown = true;
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(prompt, at + 1), std::string::npos);
}

} // namespace game_object_creation_tests
