#pragma once

// The scripting runtime over the physics tests' scripts, with the physics bindings and a running manager.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

class PhysicsScriptTest : public ScriptBehaviourTest
{
protected:
    // The physics classes start the kit when the classes initialise, as at engine start.
    void RegisterExtraClasses() override { RegisterPhysicsClassCallbacks(); }

    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
        ScriptBehaviourTest::TearDown();
        RemovePhysicsScripting();
        GetRenamedFieldRegistry().Clear();
    }

    void StartWithManager()
    {
        AddInternalCallRegistration(&RegisterPhysicsBindings);
        Start(ORBEL_PHYSICS_SCRIPTS, "PhysicsScripts.dll");
        if (HasFatalFailure())
            return;
        InstallPhysicsScripting();
        m_Physics = Produce<PhysicsManager>();
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(0);
        ASSERT_NE(GetDynamicsScene(), nullptr);
    }

    PhysicsManager* m_Physics = nullptr;
};
