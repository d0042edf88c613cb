#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// The calls one pass made, without the awakes and deactivations that happened on the way.
std::vector<std::string> RunPass(BehaviourUpdateList& list)
{
    g_GameObjectLog.clear();
    list.Update();
    std::vector<std::string> calls;
    for (const std::string& entry : g_GameObjectLog)
        if (entry.find(":awake") == std::string::npos && entry.find(":deactivate") == std::string::npos)
            calls.push_back(entry);
    return calls;
}

std::vector<std::string> RunFixedPass()
{
    return RunPass(*GetFixedUpdateBehaviourManager());
}

std::vector<std::string> RunUpdatePass()
{
    return RunPass(*GetUpdateBehaviourManager());
}
} // namespace

class UpdateListTest : public GameObjectTest
{
protected:
    // A script behaviour on its own active game object, defining the given methods.
    TestScriptBehaviour* AddScript(const char* name, int executionOrder, bool update = true, bool fixedUpdate = true,
                                   bool lateUpdate = false)
    {
        GameObject* gameObject = CreateGameObject(name);
        TestScriptBehaviour* script = Produce<TestScriptBehaviour>();
        m_Scripting.methods[script] = ScriptUpdateMethods{update, fixedUpdate, lateUpdate, executionOrder};
        gameObject->AddComponentInternal(script);
        return script;
    }
};

TEST_F(UpdateListTest, ListsAreCreatedWithTheBehaviourClassAndCallBySortKey)
{
    ASSERT_NE(GetUpdateBehaviourManager(), nullptr);
    ASSERT_NE(GetLateUpdateBehaviourManager(), nullptr);
    ASSERT_NE(GetExtraUpdateBehaviourManager(), nullptr);

    AddScript("Late", 5);
    GameObject* engine = CreateGameObject("Engine");
    AddComponent<TestEngineBehaviour>(engine);
    AddScript("Early", -5);
    AddScript("Default", 0);
    AddScript("Default2", 0);

    EXPECT_EQ(RunFixedPass(), (std::vector<std::string>{"Early:fixed", "Engine.ConstantForce:fixed", "Default:fixed",
                                                        "Default2:fixed", "Late:fixed"}));
    EXPECT_EQ(RunUpdatePass(),
              (std::vector<std::string>{"Early:update", "Default:update", "Default2:update", "Late:update"}))
        << "engine components do not join the Update list";
    g_GameObjectLog.clear();
    GetExtraUpdateBehaviourManager()->Update();
    EXPECT_TRUE(g_GameObjectLog.empty());
}

TEST_F(UpdateListTest, ScriptsJoinOnlyTheListsOfTheirMethods)
{
    TestScriptBehaviour* onlyLate = AddScript("OnlyLate", 0, false, false, true);
    EXPECT_FALSE(onlyLate->GetNodes().IsInUpdateList());
    EXPECT_FALSE(onlyLate->GetNodes().IsInFixedUpdateList());
    EXPECT_TRUE(onlyLate->GetNodes().IsInLateUpdateList());
    g_GameObjectLog.clear();
    GetLateUpdateBehaviourManager()->Update();
    EXPECT_EQ(g_GameObjectLog, std::vector<std::string>{"OnlyLate:late"});
}

TEST_F(UpdateListTest, MembersJoiningDuringAPassWaitForTheNextOne)
{
    TestScriptBehaviour* first = AddScript("First", 0);
    TestScriptBehaviour* second = AddScript("Second", 0);
    TestScriptBehaviour* third = AddScript("Third", 0);
    TestScriptBehaviour* keyed = AddScript("Keyed", 9);
    third->SetEnabled(false);
    keyed->SetEnabled(false);
    // Re-enabled before its turn (from First) and after it (from Second); keyed joins a key not yet visited.
    first->onCall = [&] { third->SetEnabled(true); };
    second->onCall = [&] {
        first->SetEnabled(false);
        first->SetEnabled(true);
        keyed->SetEnabled(true);
    };
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"First:update", "Second:update"}));
    first->onCall = nullptr;
    second->onCall = nullptr;
    EXPECT_EQ(RunUpdatePass(),
              (std::vector<std::string>{"Second:update", "Third:update", "First:update", "Keyed:update"}))
        << "joiners go to the end of their key";
}

TEST_F(UpdateListTest, MemberLeavingBeforeItsTurnIsNotCalled)
{
    TestScriptBehaviour* first = AddScript("First", 0);
    TestScriptBehaviour* second = AddScript("Second", 0);
    TestScriptBehaviour* third = AddScript("Third", 1);
    first->onCall = [&] {
        second->SetEnabled(false);
        third->GetGameObject().SetActive(false);
    };
    second->onCall = [&] { first->SetEnabled(false); };
    EXPECT_EQ(RunUpdatePass(), std::vector<std::string>{"First:update"});
    first->onCall = nullptr;
    EXPECT_EQ(RunUpdatePass(), std::vector<std::string>{"First:update"});
    second->SetEnabled(true);
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"First:update", "Second:update"}));
}

TEST_F(UpdateListTest, MembershipFollowsEnabledAndActiveTogether)
{
    GameObject* gameObject = CreateGameObject("Owner");
    TestEngineBehaviour* behaviour = AddComponent<TestEngineBehaviour>(gameObject);
    ASSERT_TRUE(behaviour->IsInList());

    gameObject->SetActive(false);
    EXPECT_FALSE(behaviour->IsInList());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    behaviour->SetEnabled(true); // already enabled: nothing, even though it is not in its list
    EXPECT_FALSE(behaviour->IsInList());
    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->GetEnabled());
    behaviour->SetEnabled(true);
    EXPECT_FALSE(behaviour->IsInList()) << "the game object is still inactive";

    gameObject->SetActive(true);
    EXPECT_TRUE(behaviour->IsInList());
    EXPECT_EQ(RunFixedPass(), std::vector<std::string>{"Owner.ConstantForce:fixed"});
}

TEST_F(UpdateListTest, DestroyedListLeavesItsMembersUnlinked)
{
    TestScriptBehaviour* script = AddScript("Script", 3);
    ASSERT_TRUE(script->GetNodes().IsInUpdateList());
    DestroyBehaviourUpdateLists();
    EXPECT_EQ(GetUpdateBehaviourManager(), nullptr);
    EXPECT_FALSE(script->GetNodes().IsInUpdateList());
    EXPECT_FALSE(script->GetNodes().IsInFixedUpdateList());
    script->GetGameObject().SetActive(false); // leaving must not touch the freed heads
    EXPECT_FALSE(script->IsAddedToManager());
    CreateBehaviourUpdateLists();
    script->GetGameObject().SetActive(true);
    EXPECT_EQ(RunUpdatePass(), std::vector<std::string>{"Script:update"});
}

TEST_F(UpdateListTest, DeletedMemberLeavesItsListAndAPassAllocatesNoKeys)
{
    TestScriptBehaviour* first = AddScript("First", 0);
    TestScriptBehaviour* second = AddScript("Second", 0);
    const size_t keys = GetUpdateBehaviourManager()->GetKeyCount();
    first->GetGameObject().RemoveComponentAtIndex(1);
    DeleteObject(first);
    EXPECT_EQ(RunUpdatePass(), std::vector<std::string>{"Second:update"});
    EXPECT_EQ(GetUpdateBehaviourManager()->GetKeyCount(), keys);
    (void)second;
}
