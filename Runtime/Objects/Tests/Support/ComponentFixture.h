#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Component classes under the engine's IDs, names and bases, without behaviour of their own. Destructors
// count where they ran, so tests can see that the deletion thread ran them.
inline std::atomic<int> g_ComponentDestructorsOnDeletionThread{0};
inline std::atomic<int> g_ComponentDestructorsElsewhere{0};

template <int ID, typename Base> class TestComponentClass : public Base
{
public:
    static constexpr int kClassID = ID;
    TestComponentClass(int label, ObjectCreationMode mode) : Base(label, mode) {}
    ~TestComponentClass() override
    {
        (IsBatchDeleteThread() ? g_ComponentDestructorsOnDeletionThread : g_ComponentDestructorsElsewhere).fetch_add(1);
    }
    int GetClassIDVirtual() const override { return ID; }
    void Deactivate(DeactivateOperation operation) override
    {
        if (onDeactivate)
            onDeactivate(operation);
        Base::Deactivate(operation);
    }
    std::function<void(DeactivateOperation)> onDeactivate;
};

// Behaviours join the Update list while enabled and active.
template <int ID, typename Base = Behaviour> class TestBehaviourClass : public TestComponentClass<ID, Base>
{
public:
    TestBehaviourClass(int label, ObjectCreationMode mode) : TestComponentClass<ID, Base>(label, mode) {}
    void AddToManager() override { GetUpdateBehaviourManager()->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { BehaviourUpdateList::RemoveBehaviour(m_Node); }
    bool IsInUpdateList() const { return m_Node.IsLinked(); }

private:
    BehaviourListNode m_Node{this};
};

struct TestComponentClassInfo
{
    int classID;
    int baseClassID;
    const char* name;
    ObjectFactory factory; // null for abstract classes
};

using TestMeshRendererComponent = TestComponentClass<23, Component>;
using TestMeshFilter = TestComponentClass<33, Component>;
using TestRigidbody2D = TestComponentClass<50, Component>;
using TestRigidbody = TestComponentClass<54, Component>;
using TestHingeJoint = TestComponentClass<59, Component>;
using TestBoxCollider = TestComponentClass<65, Component>;
using TestAudioListener = TestBehaviourClass<81>;
using TestAudioSource = TestBehaviourClass<82>;
using TestTextMesh = TestComponentClass<102, Component>;
using TestMonoBehaviour = TestBehaviourClass<114>;
using TestAudioLowPassFilter = TestBehaviourClass<169>;
using TestSpriteRenderer = TestComponentClass<212, Component>;
using TestAreaEffector2D = TestBehaviourClass<249>;
using TestPointEffector2D = TestBehaviourClass<250>;

// Registered in base-before-derived order.
inline const TestComponentClassInfo kTestComponentClasses[] = {
    {25, 2, "Renderer", nullptr},
    {23, 25, "MeshRenderer", &ProduceInstance<TestMeshRendererComponent>},
    {212, 25, "SpriteRenderer", &ProduceInstance<TestSpriteRenderer>},
    {33, 2, "MeshFilter", &ProduceInstance<TestMeshFilter>},
    {102, 2, "TextMesh", &ProduceInstance<TestTextMesh>},
    {54, 2, "Rigidbody", &ProduceInstance<TestRigidbody>},
    {56, 2, "Collider", nullptr},
    {65, 56, "BoxCollider", &ProduceInstance<TestBoxCollider>},
    {57, 2, "Joint", nullptr},
    {59, 57, "HingeJoint", &ProduceInstance<TestHingeJoint>},
    {50, 2, "Rigidbody2D", &ProduceInstance<TestRigidbody2D>},
    {248, 8, "Effector2D", nullptr},
    {249, 248, "AreaEffector2D", &ProduceInstance<TestAreaEffector2D>},
    {250, 248, "PointEffector2D", &ProduceInstance<TestPointEffector2D>},
    {180, 8, "AudioBehaviour", nullptr},
    {81, 180, "AudioListener", &ProduceInstance<TestAudioListener>},
    {82, 180, "AudioSource", &ProduceInstance<TestAudioSource>},
    {181, 8, "AudioFilter", nullptr},
    {169, 181, "AudioLowPassFilter", &ProduceInstance<TestAudioLowPassFilter>},
    {114, 8, "MonoBehaviour", &ProduceInstance<TestMonoBehaviour>},
};

// Script classes are small integers (see TestScripting); these answer the component questions about them.
class ComponentScripting : public TestScripting
{
public:
    int GetScriptStateCode(const Object& script) override { return Lookup(stateCodes, &script, 0); }
    bool IsEditorScript(const Object& script) override { return editorScripts.count(&script) != 0; }
    const char* GetScriptClassName(const Object& script) override
    {
        ScriptingClassPtr klass = GetScriptClass(script);
        return klass ? GetNameOfClass(klass) : "";
    }
    Object* FindScriptForClass(ScriptingClassPtr klass) override
    {
        return Lookup(scripts, klass, static_cast<Object*>(nullptr));
    }
    Object* FindScriptByClassName(const char* className) override
    {
        for (const auto& [klass, name] : names)
            if (name == className)
                return Lookup(scripts, klass, static_cast<Object*>(nullptr));
        return nullptr;
    }
    const char* GetNameOfClass(ScriptingClassPtr klass) override
    {
        auto found = names.find(klass);
        return found == names.end() ? "" : found->second.c_str();
    }
    const char* GetNamespaceOfClass(ScriptingClassPtr klass) override
    {
        auto found = namespaces.find(klass);
        return found == namespaces.end() ? "" : found->second.c_str();
    }
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& types) override
    {
        for (ScriptingClassPtr type : Lookup(required, klass, std::vector<ScriptingClassPtr>()))
            types.push_back(type);
    }
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) override
    {
        return Lookup(disallowMultiple, klass, ScriptingClassPtr(nullptr));
    }
    void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass) override
    {
        instanceClasses[&behaviour] = script ? GetScriptClass(*script) : klass;
        if (onSetScript)
            onSetScript(behaviour);
    }
    bool IsDestroyCallbackRunning(const Component& behaviour) override { return destroying.count(&behaviour) != 0; }

    // A script asset (any named object) for the class, with its name.
    void AddScript(Object& script, ScriptingClassPtr klass)
    {
        scripts[klass] = &script, scriptClasses[&script] = klass;
    }

    std::map<const Object*, int> stateCodes;
    std::map<const Object*, bool> editorScripts;
    std::map<ScriptingClassPtr, Object*> scripts;
    std::map<ScriptingClassPtr, std::string> names;
    std::map<ScriptingClassPtr, std::string> namespaces;
    std::map<ScriptingClassPtr, std::vector<ScriptingClassPtr>> required;
    std::map<ScriptingClassPtr, ScriptingClassPtr> disallowMultiple;
    std::map<const Component*, bool> destroying;
    std::function<void(Component&)> onSetScript;

private:
    template <typename Map, typename Key, typename Value> static Value Lookup(const Map& map, Key key, Value fallback)
    {
        auto found = map.find(key);
        return found == map.end() ? fallback : found->second;
    }
};

// The object model with the component classes above, the requirement tables and the behaviour lists.
class ComponentTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        for (const TestComponentClassInfo& info : kTestComponentClasses)
            RegisterObjectClass(info.classID, info.baseClassID, info.name, 64,
                                info.factory ? info.factory : &ProduceNothing, info.factory == nullptr, false);
        RegisterAllClasses();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        CreateComponentRequirementTables();
        SetObjectScripting(&m_Scripting);
        g_ComponentDestructorsOnDeletionThread = 0;
        g_ComponentDestructorsElsewhere = 0;
    }

    void TearDown() override
    {
        SetObjectScripting(nullptr);
        DestroyComponentRequirementTables();
        ObjectModelTest::TearDown();
    }

    GameObject* CreateGameObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(Produce<Transform>());
        if (parent)
            gameObject->QueryTransform()->LinkToParent(parent->QueryTransform());
        gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
        gameObject->Activate();
        return gameObject;
    }

    // Class names of the component list, in order.
    static std::vector<std::string> ComponentNames(const GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (size_t index = 0; index < gameObject.GetComponentCount(); ++index)
            names.emplace_back(ClassIDToName(gameObject.GetComponentClassIDAtIndex(index)));
        return names;
    }

    ComponentScripting m_Scripting;
};
