#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Tests/Support/PhysicsScriptFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <string>

// Scripts push bodies, read velocity and mass, and read the Collision of a collision message from their side.
namespace physics_script_binding_tests {
class PhysicsScriptBindingTest : public PhysicsScriptTest
{
protected:
    ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("PhysicsScripts.dll", "PhysicsTests", "PhysicsCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }
    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    static float Float(MonoObject* result)
    {
        return result ? *static_cast<float*>(Mono().mono_object_unbox(result)) : -1.0f;
    }
    std::string CallWith(const char* method, Object* a, Object* b = nullptr)
    {
        ManagedCall call = Prepare(method);
        call.AddObject(ScriptingWrapperFor(a));
        if (b)
            call.AddObject(ScriptingWrapperFor(b));
        return Text(call.Invoke(nullptr));
    }
};

TEST_F(PhysicsScriptBindingTest, ScriptsPushBodiesReadMassAndSeeCollisionsFromTheirSide)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    GameObject* crate = CreateGameObjectWithComponents("Crate", "Transform", "Rigidbody", "BoxCollider", nullptr);
    GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(ground, nullptr);
    crate->QueryTransform()->SetPosition(Vector3f(0, 20, 0));
    auto* body = static_cast<Rigidbody*>(crate->FindComponentExactClass(Rigidbody::kClassID));
    auto* box = static_cast<Collider*>(crate->FindComponentDerivedFrom(Collider::kClassID));
    auto* groundBox = static_cast<Collider*>(ground->FindComponentDerivedFrom(Collider::kClassID));
    ASSERT_NE(body->GetActor(), nullptr);

    // A velocity change of 10 up, then one step of gravity.
    ManagedCall push = Prepare("Push");
    push.AddObject(ScriptingWrapperFor(body));
    push.Invoke(nullptr);
    m_Physics->Step(0.02f);
    ManagedCall velocity = Prepare("VelocityY");
    velocity.AddObject(ScriptingWrapperFor(body));
    EXPECT_NEAR(Float(velocity.Invoke(nullptr)), 10.0f - 9.81f * 0.02f, 1e-3f);

    ManagedCall mass = Prepare("MassAfterZero");
    mass.AddObject(ScriptingWrapperFor(body));
    EXPECT_FLOAT_EQ(Float(mass.Invoke(nullptr)), 1e-7f);
    EXPECT_EQ(CallWith("Spin", body, box), "(0.00, 1.00, 0.00) (2.00, 0.00, 0.00) Crate");
    EXPECT_EQ(CallWith("Spin", body, groundBox), "(0.00, 1.00, 0.00) (2.00, 0.00, 0.00) null");
    // Casts give the managed collider; a zero direction finds nothing without querying.
    EXPECT_EQ(CallWith("Casts", groundBox), "True Ground True 4.50 False True False 0 2 True 4.25 1 Ground");

    // Side 0 sees side 1 with the velocity negated; side 1 sees side 0 with the normals negated.
    CollisionRecord record;
    record.body0 = body;
    record.collider0 = box;
    record.collider1 = groundBox;
    record.impulse = Vector3f(0, 3, 0);
    record.relativeVelocity = Vector3f(0, -2, 0);
    ContactPointRecord point;
    point.collider0 = box;
    point.collider1 = groundBox;
    point.point = Vector3f(1, 0, 0.5f);
    point.normal = Vector3f(0, 1, 0);
    record.points = &point;
    record.pointCount = 1;
    const std::string expected[2] = {
        "null Ground (0.00, 2.00, 0.00) (0.00, 3.00, 0.00) 1 [(1.00, 0.00, 0.50) (0.00, 1.00, 0.00) Crate Ground]",
        "Crate Crate (0.00, -2.00, 0.00) (0.00, 3.00, 0.00) 1 [(1.00, 0.00, 0.50) (0.00, -1.00, 0.00) Ground Crate]"};
    for (uint8_t side : {0, 1}) {
        record.sideFlag = side;
        MonoObject* collision = CreateScriptCollision(record);
        ASSERT_NE(collision, nullptr);
        ManagedCall describe = Prepare("Describe");
        describe.AddObject(collision);
        EXPECT_EQ(Text(describe.Invoke(nullptr)), expected[side]) << "side " << int(side);
    }

    // A destroyed body raises, before anything else happens.
    MonoObject* managed = ScriptingWrapperFor(body);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(CallWith("TryMass", body), "read 0.00");
    DestroyObjectWithChecks(body);
    ManagedCall gone = Prepare("TryMass");
    gone.AddObject(managed);
    EXPECT_EQ(Text(gone.Invoke(nullptr)), "NullReferenceException");
}
// A script moves a controller and hears of its touches through OnControllerColliderHit; a destroyed one raises.
TEST_F(PhysicsScriptBindingTest, ScriptsMoveControllersAndHearWhatTheyTouch)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    GameObject* hiker = CreateGameObjectWithComponents("Hiker", "Transform", "CharacterController", nullptr);
    GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
    ASSERT_NE(hiker, nullptr);
    ASSERT_NE(ground, nullptr);
    ground->QueryTransform()->SetPosition(Vector3f(0, -0.5f, 0));
    static_cast<BoxCollider*>(ground->FindComponentDerivedFrom(Collider::kClassID))->SetSize(Vector3f(20, 1, 20));
    auto* controller = static_cast<CharacterController*>(hiker->FindComponentExactClass(CharacterController::kClassID));
    controller->SetCenter(Vector3f(0, 1, 0));
    hiker->QueryTransform()->SetPosition(Vector3f(0, 0.2f, 0));
    LoadBehaviour(*hiker, Script("PhysicsTests", "HitLogger"));

    // A controller nobody listens on touches the ground without a hit object: one would have made the ground's
    // managed collider.
    GameObject* quiet = CreateGameObjectWithComponents("Quiet", "Transform", "CharacterController", nullptr);
    auto* quietController =
        static_cast<CharacterController*>(quiet->FindComponentExactClass(CharacterController::kClassID));
    quietController->SetCenter(Vector3f(0, 1, 0));
    quiet->QueryTransform()->SetPosition(Vector3f(5, 0.2f, 5));
    auto* groundCollider = static_cast<Collider*>(ground->FindComponentDerivedFrom(Collider::kClassID));
    EXPECT_EQ(quietController->Move(Vector3f(0, -0.5f, 0)), 4);
    EXPECT_EQ(groundCollider->GetManagedObject(), nullptr);

    // Down by 0.5 lands the skin (0.08) above the ground: a touch below. Without a frame time a simple move goes
    // nowhere and touches nothing.
    EXPECT_EQ(CallWith("Walk", controller), "Below True False (0.00, 0.08, 0.00)");
    EXPECT_EQ(CallStaticString("PhysicsTests", "HitLogger", "Last"), "Hiker Ground Ground True 0.00 1.00 -1.00 0.50");
    EXPECT_NE(groundCollider->GetManagedObject(), nullptr);

    MonoObject* managed = ScriptingWrapperFor(controller);
    DestroyObjectWithChecks(controller);
    ManagedCall gone = Prepare("TryWalk");
    gone.AddObject(managed);
    EXPECT_EQ(Text(gone.Invoke(nullptr)), "NullReferenceException");
}
} // namespace physics_script_binding_tests
