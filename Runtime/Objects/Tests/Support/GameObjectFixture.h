#pragma once

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the recording classes below saw, in order: "<game object>.<class>:<event>".
inline std::vector<std::string> g_GameObjectLog;

inline std::string DescribeForLog(const Component& component)
{
    std::string owner = component.GetGameObjectPtr() ? component.GetGameObjectPtr()->GetName() : "-";
    return owner + "." + GetClassName(component);
}

// A component class that records its awakes and deactivations and answers a settable message mask.
template <int ID, typename Base> class RecordingComponent : public Base
{
public:
    static constexpr int kClassID = ID;
    RecordingComponent(int label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }

    void AwakeAfterLoad(int mode) override
    {
        Base::AwakeAfterLoad(mode);
        g_GameObjectLog.push_back(DescribeForLog(*this) + ":awake " + std::to_string(mode));
    }
    void Deactivate(DeactivateOperation operation) override
    {
        g_GameObjectLog.push_back(DescribeForLog(*this) + ":deactivate " + std::to_string(operation));
        if (onDeactivate)
            onDeactivate(*this);
        Base::Deactivate(operation);
    }
    void CheckConsistency() override { g_GameObjectLog.push_back(DescribeForLog(*this) + ":check"); }
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesChanged(uint32_t mask) override { maskChanges.push_back(mask); }

    uint32_t supportedMessages = 0;
    std::vector<uint32_t> maskChanges;
    std::function<void(RecordingComponent&)> onDeactivate;
};

// A component that is not a behaviour.
using TestRenderer = RecordingComponent<25, Component>; // abstract base in the engine; concrete here
// Registered as derived from the renderer; the recording is its own so that each awake is logged once.
using TestMeshRenderer = RecordingComponent<23, Component>;

// An engine behaviour in the FixedUpdate list under key -1.
class TestEngineBehaviour : public RecordingComponent<75, Behaviour>
{
public:
    TestEngineBehaviour(int label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
    void FixedUpdate() override
    {
        g_GameObjectLog.push_back(DescribeForLog(*this) + ":fixed");
        if (onCall)
            onCall();
    }
    void AddToManager() override { GetFixedUpdateBehaviourManager()->AddBehaviour(m_Node, -1); }
    void RemoveFromManager() override { BehaviourUpdateList::RemoveBehaviour(m_Node); }
    bool IsInList() const { return m_Node.IsLinked(); }

    std::function<void()> onCall;

private:
    BehaviourListNode m_Node{this};
};

// A script behaviour: it joins its lists through the script queries of the scripting stand-in below.
class TestScriptBehaviour : public RecordingComponent<114, Behaviour>
{
public:
    TestScriptBehaviour(int label, ObjectCreationMode mode) : RecordingComponent(label, mode), m_Nodes(*this) {}
    bool IsScriptBehaviour() const override { return true; }
    void Update() override { Call("update"); }
    void FixedUpdate() override { Call("fixed"); }
    void LateUpdate() override { Call("late"); }
    void AddToManager() override { m_Nodes.AddToManager(); }
    void RemoveFromManager() override { m_Nodes.RemoveFromManager(); }
    const ScriptUpdateNodes& GetNodes() const { return m_Nodes; }

    std::function<void()> onCall;

private:
    void Call(const char* what)
    {
        g_GameObjectLog.push_back(std::string(GetName()) + ":" + what);
        if (onCall)
            onCall();
    }

    ScriptUpdateNodes m_Nodes;
};

template <typename T> ClassRegistration* RegisterRecordingClass(const char* name, int baseClassID)
{
    return RegisterObjectClass(T::kClassID, baseClassID, name, static_cast<int>(sizeof(T)), &ProduceInstance<T>, false,
                               false);
}

// Managed classes are small integers here; class c derives from every class that divides it evenly.
class TestScripting : public ObjectScripting
{
public:
    static ScriptingClassPtr Class(intptr_t id) { return reinterpret_cast<ScriptingClassPtr>(id); }

    ScriptingClassPtr GetScriptClass(const Object& script) override { return Find(scriptClasses, &script); }
    ScriptingClassPtr GetInstanceClass(const Component& behaviour) override
    {
        return Find(instanceClasses, &behaviour);
    }
    ScriptingClassPtr GetBehaviourScriptClass(const Component& behaviour) override
    {
        return Find(instanceClasses, &behaviour);
    }
    ScriptingClassPtr GetClassForClassID(int classID) override
    {
        auto found = nativeClasses.find(classID);
        return found == nativeClasses.end() ? nullptr : found->second;
    }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override
    {
        const intptr_t derived = reinterpret_cast<intptr_t>(klass);
        const intptr_t ancestor = reinterpret_cast<intptr_t>(base);
        return ancestor != 0 && derived % ancestor == 0;
    }
    ScriptUpdateMethods GetUpdateMethods(const Component& behaviour) override
    {
        auto found = methods.find(&behaviour);
        return found == methods.end() ? ScriptUpdateMethods{} : found->second;
    }

    std::map<const Object*, ScriptingClassPtr> scriptClasses;
    std::map<const Object*, ScriptingClassPtr> instanceClasses;
    std::map<int, ScriptingClassPtr> nativeClasses;
    std::map<const Object*, ScriptUpdateMethods> methods;

private:
    static ScriptingClassPtr Find(const std::map<const Object*, ScriptingClassPtr>& map, const Object* key)
    {
        auto found = map.find(key);
        return found == map.end() ? nullptr : found->second;
    }
};

namespace GameObjectTestHandlers {
inline std::vector<std::string> g_Received;
inline void Record(Component* component, int messageID, MessageData& data)
{
    g_Received.push_back(DescribeForLog(*component) + "<" + GetMessageHandler()->GetMessageName(messageID) + " " +
                         std::to_string(data.parameterType) + ">");
}
inline void RecordOther(Component* component, int messageID, MessageData&)
{
    g_Received.push_back(DescribeForLog(*component) + "<own " + GetMessageHandler()->GetMessageName(messageID) + ">");
}
// Runs inside the script catch-all handler, after the message was recorded.
inline std::function<void(Component*)> g_ScriptHook;
// The data of the last message the script catch-all handler recorded.
inline MessageData g_LastScriptData;
inline void RecordScript(Component* component, int messageID, MessageData& data)
{
    g_LastScriptData = data;
    g_Received.push_back(DescribeForLog(*component) + "<script " + GetMessageHandler()->GetMessageName(messageID) +
                         ">");
    if (g_ScriptHook)
        g_ScriptHook(component);
}
inline bool g_ScriptQueryAnswer = true;
inline int g_ScriptQueries = 0;
inline bool QueryScript(Component*, int, MessageData&)
{
    ++g_ScriptQueries;
    return g_ScriptQueryAnswer;
}
} // namespace GameObjectTestHandlers

// The object model started as the engine starts it, with a few recording classes and their handlers:
// renderers handle the visibility messages and "OnLayersChanged", mesh renderers replace the renderer's
// "OnBecameInvisible", script behaviours take every script message through their catch-all handler.
class GameObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_GameObjectLog.clear();
        GameObjectTestHandlers::g_Received.clear();
        GameObjectTestHandlers::g_ScriptQueries = 0;
        GameObjectTestHandlers::g_ScriptQueryAnswer = true;
        GameObjectTestHandlers::g_ScriptHook = nullptr;
        RegisterRecordingClass<TestRenderer>("Renderer", Component::kClassID);
        RegisterRecordingClass<TestMeshRenderer>("MeshRenderer", TestRenderer::kClassID);
        RegisterRecordingClass<TestEngineBehaviour>("ConstantForce", Behaviour::kClassID);
        RegisterRecordingClass<TestScriptBehaviour>("MonoBehaviour", Behaviour::kClassID);
        RegisterAllClasses();

        // Classes register their own handlers from their initialisation, inside the registration window.
        CreateMessageHandler();
        InitializeAllClasses();
        using namespace GameObjectTestHandlers;
        RegisterMessageCallback(TestRenderer::kClassID, kOnBecameVisible, &Record, 0);
        RegisterMessageCallback(TestRenderer::kClassID, kOnBecameInvisible, &Record, 0);
        RegisterMessageCallback(TestRenderer::kClassID, kOnLayersChanged, &Record, 0);
        RegisterMessageCallback(TestRenderer::kClassID, kOnDidRemoveComponent, &Record, Component::kClassID);
        RegisterMessageCallback(TestMeshRenderer::kClassID, kOnBecameInvisible, &RecordOther, 0);
        RegisterAllMessagesHandler(TestScriptBehaviour::kClassID, &RecordScript, &QueryScript);
        FinishMessageRegistration();
        SetObjectScripting(&m_Scripting);
    }

    void TearDown() override
    {
        SetObjectScripting(nullptr);
        DeleteAllObjects();
        ObjectModelTest::TearDown();
    }

    // A named game object with its Transform, under the parent when given, created the way engine code
    // creates one: reset, named, awoken with mode 4, then activated unless asked otherwise.
    GameObject* CreateGameObject(const char* name, GameObject* parent = nullptr, bool activate = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Produce<Transform>();
        gameObject->AddComponentInternal(transform);
        if (parent)
            transform->LinkToParent(parent->QueryTransform());
        gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
        if (activate)
            gameObject->Activate();
        return gameObject;
    }

    template <typename T> T* AddComponent(GameObject* gameObject)
    {
        T* component = Produce<T>();
        gameObject->AddComponentInternal(component);
        return component;
    }

    TestScripting m_Scripting;
};
