#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"

#include <string>

// The scripting runtime over the particle test scripts, with the particle module's calls registered.
class ParticleScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterParticlesClassCallbacks();
        RegisterMeshClassCallbacks();
    }

    void StartParticleScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterParticleSystemScriptBindings), true);
        (void)registered;
        Start(ORBEL_PARTICLE_SCRIPTS, "ParticleScripts.dll");
    }

    ParticleSystem* MakeSystem(const char* name = "Spray")
    {
        GameObject* gameObject = MakeGameObject(name);
        ParticleSystem* system = Produce<ParticleSystem>();
        gameObject->AddComponentInternal(system);
        return system;
    }

    ManagedCall PrepareIn(const char* className, const char* method)
    {
        ManagedCall call(GetScriptingMethod("ParticleScripts.dll", "ParticleTests", className, method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
};

#define START_PARTICLE_SCRIPTS()                                                                                       \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartParticleScripts();                                                                                            \
    if (HasFatalFailure())                                                                                             \
    return
