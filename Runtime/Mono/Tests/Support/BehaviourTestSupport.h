#pragma once

#include "Runtime/Mono/CoreScriptBindings.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"

#include <memory>
#include <string>
#include <vector>

// Test-only internal calls with which test scripts destroy objects (queued or at once).
inline void DestroyBinding(MonoObject* target)
{
    DestroyObjectFromScript(ScriptingObjectGetCachedPtr(target), 0.0f);
}

inline void DestroyImmediateBinding(MonoObject* target)
{
    DestroyObjectWithChecks(ScriptingObjectGetCachedPtr(target));
}

// The object model with the runtime's script classes, the real input manager, the behaviour lists and a delayed-
// call manager; the runtime started on a data folder that holds the engine assembly and one game assembly.
class ScriptBehaviourTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterMonoClassCallbacks();
        RegisterClassCallbacks(InputManager::kClassID, &InputManager::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(RuntimeInitializeOnLoadManager::kClassID, &RuntimeInitializeOnLoadManager::RegisterClass,
                               &RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
                               &RuntimeInitializeOnLoadManager::CleanupClass);
        RegisterExtraClasses();
        RegisterAllClasses();
        ManagerContext::InitializeClassIDsEntry();
        SetObjectPersistence(&m_Persistence);
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        // Scripts quit through the input manager, as in the player.
        SetApplicationQuitRequest(&SetInputManagerShouldQuit);
    }

    void TearDown() override
    {
        SetApplicationQuitRequest(nullptr);
        DeleteAllObjects();
        if (m_Manager)
            DeleteWithLabel(m_Manager, kMemBaseObject);
        ObjectModelTest::TearDown();
    }

    // Classes of areas above the scripts that a test needs (registered before the class table is built).
    virtual void RegisterExtraClasses() {}

    // Starts the runtime with the game assembly and the script's internal calls, and loads the assemblies.
    void Start(const char* gameAssembly, const char* gameAssemblyName)
    {
        m_Data = std::make_unique<TestDataFolder>();
        fs::copy_file(gameAssembly, m_Data->Managed() / gameAssemblyName);
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const char* name : {"OrbelEngine.dll", "", gameAssemblyName})
            m_Manager->GetAssemblyNames().emplace_back(name);
        ReportCapture capture;
        ASSERT_EQ(m_Manager->ReloadAssemblies(), 0);
        capture.Finish();
        m_AssemblyName = gameAssemblyName;

        m_Calls = Produce<DelayedCallManager>();
        ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, m_Calls);
        m_Input = Produce<InputManager>();
        ManagerContext::Get().SetManager(ManagerContext::kInputManager, m_Input);
    }

    MonoScript* Script(const char* nameSpace, const char* className)
    {
        MonoScript* script = Produce<MonoScript>();
        script->Init(EngineString(), className, nameSpace, m_AssemblyName.c_str(), false);
        script->AwakeAfterLoad(kAwakeCreatedByCode);
        return script;
    }

    GameObject* MakeGameObject(const char* name)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(Produce<Transform>());
        gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
        gameObject->Activate();
        return gameObject;
    }

    // A behaviour no game object holds, as a load makes a controller's: enabled, named, bound to the game
    // assembly's class when one is given, then awoken.
    MonoBehaviour* MakeDetachedBehaviour(const char* nameSpace, const char* className, const char* name)
    {
        MonoBehaviour* behaviour = Produce<MonoBehaviour>();
        behaviour->Reset();
        behaviour->SetEnabled(true);
        behaviour->SetName(name);
        if (className)
            behaviour->SetScript(PPtr<MonoScript>(Script(nameSpace, className)));
        behaviour->AwakeAfterLoad(kAwakeCreatedByCode);
        return behaviour;
    }

    // A behaviour as a load makes it: enabled or not, attached, bound to its script, then awoken.
    MonoBehaviour* LoadBehaviour(GameObject& gameObject, MonoScript* script, bool enabled = true)
    {
        MonoBehaviour* behaviour = Produce<MonoBehaviour>();
        behaviour->Reset();
        behaviour->SetEnabled(enabled);
        gameObject.AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script));
        behaviour->AwakeAfterLoad(kAwakeActivation);
        return behaviour;
    }

    // One frame in the player loop's order: delayed calls before the fixed steps, one fixed step, Update,
    // LateUpdate, each list followed by its delayed calls.
    void RunFrame()
    {
        m_Calls->Update(kDelayedCallBeforeFixedSteps);
        GetFixedUpdateBehaviourManager()->Update();
        m_Calls->Update(kDelayedCallFixedStep);
        GetUpdateBehaviourManager()->Update();
        m_Calls->Update(kDelayedCallAfterUpdate);
        GetLateUpdateBehaviourManager()->Update();
        m_Calls->Update(kDelayedCallAfterUpdate);
    }

    std::string CallStaticString(const char* nameSpace, const char* className, const char* method)
    {
        ManagedCall call(GetScriptingMethod(m_AssemblyName.c_str(), nameSpace, className, method));
        return ScriptingStringToStdString(reinterpret_cast<MonoString*>(call.Invoke(nullptr))).c_str();
    }

    MonoClass* GameClass(const char* nameSpace, const char* name)
    {
        return GetScriptingClass(m_AssemblyName.c_str(), nameSpace, name);
    }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    InputManager* m_Input = nullptr;
    std::string m_AssemblyName;
};

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
