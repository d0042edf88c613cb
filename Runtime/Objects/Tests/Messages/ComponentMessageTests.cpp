#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using ComponentMessages = GameObjectTest;
using namespace GameObjectTestHandlers;

TEST_F(ComponentMessages, BuiltinMessagesAreNumberedInByteOrderOfTheirNames)
{
    // Registration order with the ID each message must get.
    const std::pair<const ComponentMessage*, int> expected[] = {
        {&kOnTriggerEnter, 62},
        {&kOnTriggerExit, 64},
        {&kOnTriggerStay, 66},
        {&kOnCollisionEnter, 17},
        {&kOnCollisionExit, 19},
        {&kOnCollisionStay, 21},
        {&kOnCollisionEnter2D, 18},
        {&kOnCollisionExit2D, 20},
        {&kOnCollisionStay2D, 22},
        {&kOnTriggerEnter2D, 63},
        {&kOnTriggerExit2D, 65},
        {&kOnTriggerStay2D, 67},
        {&kOnJointBreak2D, 44},
        {&kOnJointBreak, 43},
        {&kOnTransformChanged, 59},
        {&kOnBeforeTransformParentChanged, 9},
        {&kOnTransformParentChanged, 61},
        {&kOnTransformChildrenChanged, 60},
        {&kOnParticleCollision, 49},
        {&kOnDidModifyMeshValidity, 35},
        {&kOnDidModifyMeshDelete, 34},
        {&kOnDidModifyMeshBounds, 33},
        {&kOnDidModifyMesh, 32},
        {&kOnLayersChanged, 45},
        {&kOnDestroyedComponent, -1},
        {&kOnDidAddComponent, 25},
        {&kOnDidRemoveComponent, 37},
        {&kOnBecameVisible, 8},
        {&kOnBecameInvisible, 7},
        {&kOnWillRenderObject, 69},
        {&kOnPreCull, 53},
        {&kOnPostRender, 52},
        {&kOnPreRender, 54},
        {&kOnControllerColliderHit, 24},
        {&kOnAnimatorMove, 2},
        {&kOnAnimatorMoveBuiltin, 3},
        {&kOnAnimatorIK, 1},
        {&kForceRecreateCollider, 0},
        {&kOnServerInitialized, 57},
        {&kOnPlayerConnected, 50},
        {&kOnConnectedToServer, 23},
        {&kOnPlayerDisconnected, 51},
        {&kOnDisconnectedFromServer, 40},
        {&kOnFailedToConnect, 41},
        {&kOnFailedToConnectToMasterServer, 42},
        {&kOnDisconnectedFromMasterServer, 39},
        {&kOnMasterServerEvent, 47},
        {&kOnLevelWasLoaded, 46},
        {&kOnApplicationPause, 5},
        {&kOnApplicationFocus, 4},
        {&kOnApplicationQuit, 6},
        {&kOnTerrainChanged, 58},
        {&kOnDidModifyAnimatorController, 28},
        {&kOnDidModifyMotion, 36},
        {&kOnDidDeleteMotion, 27},
        {&kOnDidVelocityChange, 38},
        {&kOnDidModifyAvatar, 30},
        {&kOnRectTransformRemoved, 56},
        {&kOnDidModifyAudioMixer, 29},
        {&kOnChangeAudioMixerFloat, 14},
        {&kOnChangeAudioMixerMute, 15},
        {&kOnChangeAudioMixerSolo, 16},
        {&kOnChangeAudioMixerBypassGroupEffects, 12},
        {&kOnChangeAudioMixerBypassSingleEffect, 13},
        {&kOnRectTransformDimensionsChange, 55},
        {&kOnMovieEvent, 48},
        {&kOnCanvasGroupChanged, 10},
        {&kOnCanvasHierarchyChanged, 11},
        {&kOnDidDeleteBillboard, 26},
        {&kOnDidModifyBillboardBounds, 31},
        {&kOnUpdateCollider2D, 68},
    };
    const MessageRegistrationList& list = GetMessageRegistrationList();
    ASSERT_EQ(list.size(), static_cast<size_t>(kBuiltinMessageCount));
    for (size_t index = 0; index < list.size(); ++index) {
        EXPECT_EQ(list[index], expected[index].first) << index;
        EXPECT_EQ(list[index]->messageID, expected[index].second) << list[index]->name;
    }

    const MessageHandler& handler = *GetMessageHandler();
    ASSERT_EQ(handler.GetMessageCount(), 70);
    for (int messageID = 1; messageID < handler.GetMessageCount(); ++messageID)
        EXPECT_LT(std::strcmp(handler.GetMessageName(messageID - 1), handler.GetMessageName(messageID)), 0);
    EXPECT_EQ(handler.GetMessageID("OnDestroyedComponent"), -1);
    EXPECT_EQ(handler.GetParameterType(kOnTriggerEnter.messageID), 56);
    ComponentMessage copy{};
    ASSERT_TRUE(handler.GetMessage(kOnServerInitialized.messageID, copy));
    EXPECT_STREQ(copy.scriptParameterClass, "NetworkPlayer");
    EXPECT_FALSE(handler.GetMessage(70, copy));
    EXPECT_EQ(handler.GetMessageName(-1), nullptr);
}

TEST(MessageNumbering, RepeatedDefinitionsAreNumberedOnceAndConflictsReported)
{
    struct Case
    {
        const char* label;
        ComponentMessage second;
        const char* report; // null when nothing must be reported
    };
    const Case cases[] = {
        {"equal", {"OnPing", nullptr, -1, 100000, 1}, nullptr},
        {"parameter",
         {"OnPing", nullptr, -1, 100001, 1},
         "There are conflicting definitions of the message: OnPing. The parameter of one message has to be the same "
         "across all definitions of that message."},
        {"script class",
         {"OnPing", "NetworkPlayer", -1, 100000, 1},
         "There are conflicting definitions of the message: OnPing. The parameter"},
        {"options", {"OnPing", nullptr, -1, 100000, 0}, "There are conflicting options of the message: OnPing"},
    };
    for (const Case& c : cases) {
        ComponentMessage first{"OnPing", nullptr, -1, 100000, 1};
        ComponentMessage other{"OnAnother", nullptr, -1, 0, 0};
        ComponentMessage hidden{"OnAardvark", nullptr, -1, 0, kMessageNotNumbered};
        ComponentMessage second = c.second;
        MessageRegistrationList list{&first, &hidden, &other, &second};
        MessageHandler handler;
        ReportCapture capture;
        handler.Initialize(list);
        const std::string& text = capture.Finish();
        if (c.report)
            EXPECT_NE(text.find(c.report), std::string::npos) << c.label << ": " << text;
        else
            EXPECT_EQ(text, "") << c.label;
        EXPECT_EQ(handler.GetMessageCount(), 2) << c.label;
        EXPECT_EQ(first.messageID, 1) << c.label;
        EXPECT_EQ(second.messageID, 1) << c.label;
        EXPECT_EQ(other.messageID, 0) << c.label;
        EXPECT_EQ(hidden.messageID, -1) << c.label;
        EXPECT_EQ(handler.GetParameterType(1), 100000) << c.label << ": the first definition stays";
    }
}

namespace {
void Ignore(Component*, int, MessageData&)
{
}

int CountClassBits(const MessageHandler& handler, int classID)
{
    int bits = 0;
    for (int messageID = 0; messageID < handler.GetMessageCount(); ++messageID)
        bits += handler.HasHandler(messageID, classID) ? 1 : 0;
    return bits;
}
} // namespace

TEST_F(ComponentMessages, MatrixHoldsOwnHandlersAndScriptMessagesOfCatchAllClasses)
{
    MessageHandler handler;
    handler.Initialize();
    ClassMessageTables tables(120);
    tables[100].SetHandler(kOnTransformChanged.messageID, &Ignore, 0);
    tables[114].SetCatchAll(&RecordScript, &QueryScript);
    handler.BuildHandlerMatrix(tables);

    EXPECT_EQ(CountClassBits(handler, 100), 1);
    EXPECT_TRUE(handler.HasHandler(kOnTransformChanged.messageID, 100));

    int scriptMessages = 0;
    for (const ComponentMessage* message : GetMessageRegistrationList())
        scriptMessages += (message->options & kMessageScriptsMayHandle) != 0 ? 1 : 0;
    EXPECT_EQ(scriptMessages, 46);
    EXPECT_EQ(CountClassBits(handler, 114), 46);
    EXPECT_FALSE(handler.HasHandler(kOnTransformChanged.messageID, 114));

    g_ScriptQueries = 0;
    g_ScriptQueryAnswer = true;
    EXPECT_TRUE(handler.WillHandle(nullptr, 114, kOnBecameVisible.messageID));
    EXPECT_EQ(g_ScriptQueries, 1);
    EXPECT_FALSE(handler.WillHandle(nullptr, 114, kOnTransformChanged.messageID));
    EXPECT_EQ(g_ScriptQueries, 1) << "a message scripts can not handle is answered without asking";
    EXPECT_FALSE(handler.HasHandler(kOnBecameVisible.messageID, 120)) << "beyond the class tables";
}

TEST_F(ComponentMessages, HandlerOfAnotherParameterTypeIsReportedAndNeverCalled)
{
    MessageHandler handler;
    handler.Initialize();
    ClassMessageTables tables(60);
    tables[56].SetHandler(kOnCollisionEnter.messageID, &Record, 56);
    tables[57].SetHandler(kOnCollisionEnter.messageID, &Record, 0);
    tables[58].SetHandler(kOnCollisionEnter.messageID, &Record, kMessageParameterCollision);
    ReportCapture capture;
    handler.BuildHandlerMatrix(tables);
    const std::string& text = capture.Finish();
    const std::string message = "The message: OnCollisionEnter in the class with classID: 56 uses a parameter type "
                                "that is different from the message's parameter type: 56 != 100004.";
    ASSERT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "reported once";
    EXPECT_EQ(text.find("classID: 57"), std::string::npos);

    EXPECT_FALSE(handler.HasHandler(kOnCollisionEnter.messageID, 56));
    EXPECT_TRUE(handler.HasHandler(kOnCollisionEnter.messageID, 57)) << "type 0 accepts any data";
    EXPECT_TRUE(handler.HasHandler(kOnCollisionEnter.messageID, 58));

    // Sent through a game object, the refused class never sees the message.
    GameObject* gameObject = CreateGameObject("Body");
    TestRenderer* renderer = AddComponent<TestRenderer>(gameObject);
    g_Received.clear();
    MessageData data(kMessageParameterCollision, 0);
    const MessageHandler& engineHandler = *GetMessageHandler();
    EXPECT_FALSE(engineHandler.HasHandler(kOnCollisionEnter.messageID, renderer->GetClassID()));
    gameObject->SendMessage(kOnCollisionEnter, data);
    EXPECT_TRUE(g_Received.empty());
}

TEST_F(ComponentMessages, DerivedClassesInheritHandlersAndKeepTheirOwn)
{
    const MessageHandler& handler = *GetMessageHandler();
    for (const ComponentMessage* message : {&kOnBecameVisible, &kOnBecameInvisible, &kOnLayersChanged})
        EXPECT_TRUE(handler.HasHandler(message->messageID, TestMeshRenderer::kClassID)) << message->name;
    EXPECT_FALSE(handler.HasHandler(kOnBecameVisible.messageID, Transform::kClassID));
    EXPECT_FALSE(handler.HasHandler(kOnBecameVisible.messageID, Component::kClassID));

    GameObject* gameObject = CreateGameObject("Mesh");
    AddComponent<TestMeshRenderer>(gameObject);
    AddComponent<TestRenderer>(gameObject);
    g_Received.clear();
    MessageData empty;
    gameObject->SendMessage(kOnBecameVisible, empty);
    gameObject->SendMessage(kOnBecameInvisible, empty);
    EXPECT_EQ(g_Received, (std::vector<std::string>{
                              "Mesh.MeshRenderer<OnBecameVisible 0>", "Mesh.Renderer<OnBecameVisible 0>",
                              "Mesh.MeshRenderer<own OnBecameInvisible>", "Mesh.Renderer<OnBecameInvisible 0>"}));
}

TEST_F(ComponentMessages, SendingReachesHandlingComponentsInListOrderAndSeesComponentsAddedOnTheWay)
{
    GameObject* gameObject = CreateGameObject("Sender");
    TestScriptBehaviour* script = AddComponent<TestScriptBehaviour>(gameObject);
    TestRenderer* renderer = AddComponent<TestRenderer>(gameObject);
    g_Received.clear();

    MessageData data = MessageData::ForBool(true);
    gameObject->SendMessage(kOnApplicationFocus, data);
    gameObject->SendMessage(kOnTransformChanged, data); // nobody handles it
    SendMessageToComponent(*renderer, kOnBecameVisible, data);
    SendMessageToComponent(*script, kOnBecameVisible, data);
    script->SendMessage(kOnBecameInvisible, data);
    EXPECT_EQ(g_Received, (std::vector<std::string>{"Sender.MonoBehaviour<script OnApplicationFocus>",
                                                    "Sender.Renderer<OnBecameVisible 100001>",
                                                    "Sender.MonoBehaviour<script OnBecameVisible>",
                                                    "Sender.MonoBehaviour<script OnBecameInvisible>",
                                                    "Sender.Renderer<OnBecameInvisible 100001>"}));

    // A handler that adds a component: the walk reads the list length again and reaches the newcomer.
    g_Received.clear();
    g_ScriptHook = [&](Component*) {
        g_ScriptHook = nullptr;
        AddComponent<TestMeshRenderer>(gameObject);
    };
    gameObject->SendMessage(kOnBecameVisible, data);
    EXPECT_EQ(g_Received, (std::vector<std::string>{"Sender.MonoBehaviour<script OnBecameVisible>",
                                                    "Sender.Renderer<OnBecameVisible 100001>",
                                                    "Sender.MeshRenderer<OnBecameVisible 100001>"}));
}

TEST_F(ComponentMessages, WillHandleAsksScriptsOnlyForTheirMessages)
{
    GameObject* gameObject = CreateGameObject("Asker");
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnBecameVisible));
    AddComponent<TestScriptBehaviour>(gameObject);
    g_ScriptQueryAnswer = false;
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnBecameVisible));
    g_ScriptQueryAnswer = true;
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnBecameVisible));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnLayersChanged));
    AddComponent<TestRenderer>(gameObject);
    g_ScriptQueries = 0;
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnLayersChanged));
    EXPECT_EQ(g_ScriptQueries, 0);
}

TEST_F(ComponentMessages, AllActiveGameObjectsReceiveABroadcastAndInactiveOnesDoNot)
{
    GameObject* first = CreateGameObject("First");
    GameObject* inactive = CreateGameObject("Inactive", nullptr, false);
    GameObject* child = CreateGameObject("Child", inactive);
    for (GameObject* gameObject : {first, inactive, child})
        AddComponent<TestRenderer>(gameObject);
    g_Received.clear();
    MessageData empty;
    SendMessageToAllActiveGameObjects(kOnBecameVisible, empty);
    EXPECT_EQ(g_Received, std::vector<std::string>{"First.Renderer<OnBecameVisible 0>"});
}

TEST_F(ComponentMessages, RegistrationRefusesUnnumberedMessagesAndLateCalls)
{
    ReportCapture capture;
    RegisterMessageCallback(TestRenderer::kClassID, kOnDestroyedComponent, &Record, 0);
    RegisterMessageCallback(400, kOnBecameVisible, &Record, 0);
    EXPECT_TRUE(capture.Contains("A handler can only be registered for a numbered message: OnDestroyedComponent"));
    EXPECT_TRUE(capture.Contains("the class ID is out of range"));
}
