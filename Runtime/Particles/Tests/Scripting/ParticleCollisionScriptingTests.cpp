// Recorded collision events as scripts meet them: the collision messages after a frame and the event queries.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <string>

namespace {
class ParticleCollisionScriptingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterParticlesClassCallbacks();
        RegisterPhysicsClassCallbacks();
    }

    void StartScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterParticleSystemScriptBindings), true);
        (void)registered;
        Start(ORBEL_PARTICLE_SCRIPTS, "ParticleScripts.dll");
    }

    // A system on its own object, listed, with messages on, and a collision log behaviour beside it.
    ParticleSystem& MakeSystem(const char* name)
    {
        GameObject* gameObject = MakeGameObject(name);
        ParticleSystem* system = Produce<ParticleSystem>();
        gameObject->AddComponentInternal(system);
        system->GetCollisionModule().enabled = true;
        system->GetCollisionModule().type = CollisionModule::kWorld;
        system->GetCollisionModule().collisionMessages = true;
        system->GetParticleArrays()->SetRecordCollisionEvents(true);
        system->AddToManager();
        LoadBehaviour(*gameObject, Script("ParticleTests", "CollisionLog"));
        return *system;
    }

    GameObject& MakeBody(const char* name)
    {
        GameObject& body = *MakeGameObject(name);
        LoadBehaviour(body, Script("ParticleTests", "CollisionLog"));
        return body;
    }

    static void Record(ParticleSystem& system, int32_t collider, int32_t body)
    {
        ParticleCollisionEvent event;
        event.colliderInstanceID = collider;
        event.bodyInstanceID = body;
        system.GetParticleArrays()->AddCollisionEvent(event);
    }

    static int32_t TransformID(GameObject& gameObject) { return gameObject.QueryTransform()->GetInstanceID(); }

    static std::string InvokeString(ManagedCall& call)
    {
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    void ResetLog(GameObject* deactivate)
    {
        ManagedCall call(ORBEL_PARTICLE_SCRIPTS_NAME, "ParticleTests", "CollisionLog", "Reset");
        call.AddObject(deactivate ? ScriptingWrapperFor(deactivate) : nullptr);
        call.Invoke(nullptr);
    }

    std::string ReadLog()
    {
        ManagedCall call(ORBEL_PARTICLE_SCRIPTS_NAME, "ParticleTests", "CollisionLog", "Read");
        return InvokeString(call);
    }

    std::string Events(ParticleSystem& system, GameObject& gameObject, int room)
    {
        ManagedCall call(ORBEL_PARTICLE_SCRIPTS_NAME, "ParticleTests", "CollisionQueries", "Events");
        call.AddObject(ScriptingWrapperFor(&system));
        call.AddObject(ScriptingWrapperFor(&gameObject));
        call.AddInt(room);
        return InvokeString(call);
    }

    std::string LookUp(int instanceID)
    {
        ManagedCall call(ORBEL_PARTICLE_SCRIPTS_NAME, "ParticleTests", "CollisionQueries", "LookUp");
        call.AddInt(instanceID);
        return InvokeString(call);
    }

    static constexpr const char* ORBEL_PARTICLE_SCRIPTS_NAME = "ParticleScripts.dll";
};

#define START_COLLISION_SCRIPTS()                                                                                      \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartScripts();                                                                                                    \
    if (HasFatalFailure())                                                                                             \
    return
} // namespace

TEST_F(ParticleCollisionScriptingTest, OneMessagePairPerBodyPerFrameTheSystemsObjectFirst)
{
    START_COLLISION_SCRIPTS();
    ParticleSystem& system = MakeSystem("Spray");
    GameObject& wall = MakeBody("Wall");
    GameObject& post = MakeBody("Post");
    // Two colliders of the wall's body, then the post; sorted by body as the step leaves them.
    Record(system, 501, TransformID(wall));
    Record(system, 502, TransformID(wall));
    Record(system, 503, TransformID(post));
    system.GetParticleArrays()->SortRecordingCollisionEventsByBody();
    const bool wallFirst = TransformID(wall) < TransformID(post);
    ResetLog(nullptr);
    GetParticleSystemManager()->FinishFrame();
    const std::string wallPair = "Spray<-Wall;Wall<-Spray;";
    const std::string postPair = "Spray<-Post;Post<-Spray;";
    EXPECT_EQ(ReadLog(), wallFirst ? wallPair + postPair : postPair + wallPair);
    // Nothing recorded since: the next frame sends nothing.
    ResetLog(nullptr);
    GetParticleSystemManager()->FinishFrame();
    EXPECT_EQ(ReadLog(), "");
}

TEST_F(ParticleCollisionScriptingTest, AHandlerDeactivatingAnotherSystemBreaksNoWalk)
{
    START_COLLISION_SCRIPTS();
    ParticleSystem& first = MakeSystem("First");
    ParticleSystem& second = MakeSystem("Second");
    GameObject& wall = MakeBody("Wall");
    Record(first, 501, TransformID(wall));
    Record(second, 502, TransformID(wall));
    // Whichever system the walk meets first deactivates the other's object in its first handler.
    const bool firstListedFirst = GetParticleSystemManager()->GetActiveSystems()[0] == &first;
    ParticleSystem& other = firstListedFirst ? second : first;
    ResetLog(other.GetGameObjectPtr());
    GetParticleSystemManager()->FinishFrame();
    const std::string name = firstListedFirst ? "First" : "Second";
    EXPECT_EQ(ReadLog(), name + "<-Wall;Wall<-" + name + ";");
    EXPECT_FALSE(other.GetGameObjectPtr()->IsActive());
}

TEST_F(ParticleCollisionScriptingTest, EventQueriesCopyOnlyTheAskedObjectsEvents)
{
    START_COLLISION_SCRIPTS();
    ParticleSystem& system = MakeSystem("Spray");
    GameObject& a = MakeBody("A");
    GameObject& b = MakeBody("B");
    Record(system, TransformID(a), TransformID(a));
    Record(system, TransformID(b), TransformID(b));
    Record(system, TransformID(a), TransformID(a));
    system.GetParticleArrays()->SwapCollisionEventLists();
    // The readable list holds A, B, A (unsorted here, to show the copy never takes the other object's events).
    EXPECT_EQ(Events(system, b, 5), "1:3,B/null");
    EXPECT_EQ(Events(system, a, 5), "2:3,A/null,A/null");
    EXPECT_EQ(Events(system, a, 1), "1:3,A/null") << "never past the array";
    EXPECT_EQ(Events(system, a, 0), "0:3");
}

// An event's collider is only ever a Collider; the component look-up answers whatever the ID names, a body too.
TEST_F(ParticleCollisionScriptingTest, ABodysIDIsNoColliderButIsAComponent)
{
    START_COLLISION_SCRIPTS();
    Rigidbody* body = Produce<Rigidbody>();
    EXPECT_EQ(LookUp(body->GetInstanceID()), "null/Rigidbody");
    EXPECT_EQ(LookUp(0), "null/null");
    EXPECT_EQ(LookUp(987654), "null/null") << "an ID nothing has";
}
