#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/Scripting/Physics2DStaticBindings.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DScriptFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>

namespace {
// Every internal call of 2D physics, by managed class.
const struct
{
    const char* managedClass;
    const char* members;
} kExpectedCalls[] = {
    {"Physics2D", "get_velocityIterations set_velocityIterations get_positionIterations "
                  "set_positionIterations INTERNAL_get_gravity INTERNAL_set_gravity get_queriesHitTriggers "
                  "set_queriesHitTriggers get_queriesStartInColliders set_queriesStartInColliders "
                  "get_changeStopsCallbacks set_changeStopsCallbacks get_velocityThreshold "
                  "set_velocityThreshold get_maxLinearCorrection set_maxLinearCorrection "
                  "get_maxAngularCorrection set_maxAngularCorrection get_maxTranslationSpeed "
                  "set_maxTranslationSpeed get_maxRotationSpeed set_maxRotationSpeed "
                  "get_minPenetrationForPenalty set_minPenetrationForPenalty get_baumgarteScale "
                  "set_baumgarteScale get_baumgarteTOIScale set_baumgarteTOIScale get_timeToSleep "
                  "set_timeToSleep get_linearSleepTolerance set_linearSleepTolerance "
                  "get_angularSleepTolerance set_angularSleepTolerance IgnoreCollision GetIgnoreCollision "
                  "IgnoreLayerCollision GetIgnoreLayerCollision IsTouching IsTouchingLayers "
                  "INTERNAL_CALL_Internal_Linecast INTERNAL_CALL_LinecastNonAlloc INTERNAL_CALL_LinecastAll "
                  "INTERNAL_CALL_Internal_Raycast INTERNAL_CALL_RaycastNonAlloc INTERNAL_CALL_RaycastAll "
                  "INTERNAL_CALL_Internal_CircleCast INTERNAL_CALL_CircleCastNonAlloc "
                  "INTERNAL_CALL_CircleCastAll INTERNAL_CALL_Internal_BoxCast INTERNAL_CALL_BoxCastNonAlloc "
                  "INTERNAL_CALL_BoxCastAll INTERNAL_CALL_Internal_GetRayIntersection "
                  "INTERNAL_CALL_GetRayIntersectionNonAlloc INTERNAL_CALL_GetRayIntersectionAll "
                  "INTERNAL_CALL_OverlapPoint INTERNAL_CALL_OverlapPointNonAlloc "
                  "INTERNAL_CALL_OverlapPointAll INTERNAL_CALL_OverlapCircle "
                  "INTERNAL_CALL_OverlapCircleNonAlloc INTERNAL_CALL_OverlapCircleAll "
                  "INTERNAL_CALL_OverlapArea INTERNAL_CALL_OverlapAreaNonAlloc INTERNAL_CALL_OverlapAreaAll"},
    {"PhysicsMaterial2D", "Internal_Create get_friction set_friction get_bounciness set_bounciness"},
    {"Rigidbody2D", "INTERNAL_get_position INTERNAL_set_position get_rotation set_rotation "
                    "INTERNAL_CALL_MovePosition INTERNAL_CALL_MoveRotation INTERNAL_get_velocity "
                    "INTERNAL_set_velocity get_angularVelocity set_angularVelocity get_useAutoMass "
                    "set_useAutoMass get_mass set_mass INTERNAL_get_centerOfMass INTERNAL_set_centerOfMass "
                    "INTERNAL_get_worldCenterOfMass get_inertia set_inertia get_drag set_drag get_angularDrag "
                    "set_angularDrag get_gravityScale set_gravityScale get_isKinematic set_isKinematic "
                    "get_freezeRotation set_freezeRotation get_fixedAngle set_fixedAngle get_constraints "
                    "set_constraints IsSleeping IsAwake Sleep WakeUp get_simulated set_simulated "
                    "get_interpolation set_interpolation get_sleepMode set_sleepMode get_collisionDetectionMode "
                    "set_collisionDetectionMode IsTouching IsTouchingLayers INTERNAL_CALL_AddForce "
                    "INTERNAL_CALL_AddRelativeForce INTERNAL_CALL_AddForceAtPosition AddTorque "
                    "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint "
                    "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint "
                    "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector "
                    "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector "
                    "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity "
                    "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity"},
    {"Collider2D", "get_density set_density get_isTrigger set_isTrigger get_usedByEffector set_usedByEffector "
                   "INTERNAL_get_offset INTERNAL_set_offset get_attachedRigidbody get_shapeCount "
                   "INTERNAL_get_bounds get_errorState INTERNAL_CALL_OverlapPoint get_sharedMaterial "
                   "set_sharedMaterial IsTouching IsTouchingLayers"},
    {"CircleCollider2D", "get_radius set_radius"},
    {"BoxCollider2D", "INTERNAL_get_size INTERNAL_set_size"},
    {"EdgeCollider2D", "Reset get_pointCount get_edgeCount get_points set_points"},
    {"PolygonCollider2D", "get_points set_points GetPath SetPath get_pathCount set_pathCount GetTotalPointCount "
                          "INTERNAL_CALL_CreatePrimitive"},
    {"Joint2D", "get_connectedBody set_connectedBody Joint2D_CUSTOM_INTERNAL_GetReactionForce "
                "INTERNAL_CALL_GetReactionTorque get_enableCollision set_enableCollision get_breakForce "
                "set_breakForce get_breakTorque set_breakTorque"},
    {"AnchoredJoint2D", "INTERNAL_get_anchor INTERNAL_set_anchor INTERNAL_get_connectedAnchor "
                        "INTERNAL_set_connectedAnchor get_autoConfigureConnectedAnchor "
                        "set_autoConfigureConnectedAnchor"},
    {"TargetJoint2D", "INTERNAL_get_anchor INTERNAL_set_anchor INTERNAL_get_target INTERNAL_set_target "
                      "get_autoConfigureTarget set_autoConfigureTarget get_maxForce set_maxForce get_dampingRatio "
                      "set_dampingRatio get_frequency set_frequency"},
    {"SpringJoint2D", "get_autoConfigureDistance set_autoConfigureDistance get_distance set_distance "
                      "get_dampingRatio set_dampingRatio get_frequency set_frequency"},
    {"DistanceJoint2D", "get_autoConfigureDistance set_autoConfigureDistance get_distance set_distance "
                        "get_maxDistanceOnly set_maxDistanceOnly"},
    {"FrictionJoint2D", "get_maxForce set_maxForce get_maxTorque set_maxTorque"},
    {"HingeJoint2D", "get_useMotor set_useMotor get_useLimits set_useLimits INTERNAL_get_motor "
                     "INTERNAL_set_motor INTERNAL_get_limits INTERNAL_set_limits get_limitState "
                     "get_referenceAngle get_jointAngle get_jointSpeed INTERNAL_CALL_GetMotorTorque"},
    {"RelativeJoint2D", "get_maxForce set_maxForce get_maxTorque set_maxTorque get_correctionScale "
                        "set_correctionScale get_autoConfigureOffset set_autoConfigureOffset "
                        "INTERNAL_get_linearOffset INTERNAL_set_linearOffset get_angularOffset set_angularOffset "
                        "INTERNAL_get_target"},
    {"SliderJoint2D", "get_autoConfigureAngle set_autoConfigureAngle get_angle set_angle get_useMotor "
                      "set_useMotor get_useLimits set_useLimits INTERNAL_get_motor INTERNAL_set_motor "
                      "INTERNAL_get_limits INTERNAL_set_limits get_limitState get_referenceAngle "
                      "get_jointTranslation get_jointSpeed INTERNAL_CALL_GetMotorForce"},
    {"FixedJoint2D", "get_dampingRatio set_dampingRatio get_frequency set_frequency get_referenceAngle"},
    {"WheelJoint2D", "INTERNAL_get_suspension INTERNAL_set_suspension get_useMotor set_useMotor "
                     "INTERNAL_get_motor INTERNAL_set_motor get_jointTranslation get_jointSpeed "
                     "INTERNAL_CALL_GetMotorTorque"},
    {"ConstantForce2D", "INTERNAL_get_force INTERNAL_set_force INTERNAL_get_relativeForce "
                        "INTERNAL_set_relativeForce get_torque set_torque"},
    {"Effector2D", "get_useColliderMask set_useColliderMask get_colliderMask set_colliderMask "
                   "get_requiresCollider get_designedForTrigger get_designedForNonTrigger"},
    {"AreaEffector2D", "get_forceAngle set_forceAngle get_useGlobalAngle set_useGlobalAngle get_forceMagnitude "
                       "set_forceMagnitude get_forceVariation set_forceVariation get_drag set_drag get_angularDrag "
                       "set_angularDrag get_forceTarget set_forceTarget"},
    {"BuoyancyEffector2D", "get_surfaceLevel set_surfaceLevel get_density set_density get_linearDrag set_linearDrag "
                           "get_angularDrag set_angularDrag get_flowAngle set_flowAngle get_flowMagnitude "
                           "set_flowMagnitude get_flowVariation set_flowVariation"},
    {"PointEffector2D", "get_forceMagnitude set_forceMagnitude get_forceVariation set_forceVariation "
                        "get_distanceScale set_distanceScale get_drag set_drag get_angularDrag set_angularDrag "
                        "get_forceSource set_forceSource get_forceTarget set_forceTarget get_forceMode "
                        "set_forceMode"},
    {"PlatformEffector2D", "get_useOneWay set_useOneWay get_useOneWayGrouping set_useOneWayGrouping "
                           "get_useSideFriction set_useSideFriction get_useSideBounce set_useSideBounce get_surfaceArc "
                           "set_surfaceArc get_sideArc set_sideArc"},
    {"SurfaceEffector2D", "get_speed set_speed get_speedVariation set_speedVariation get_forceScale set_forceScale "
                          "get_useContactForce set_useContactForce get_useFriction set_useFriction get_useBounce "
                          "set_useBounce"},
};

std::map<std::string, int> g_Registered;
int g_WithoutFunction = 0;
void RecordCall(const char* name, const void* function)
{
    ++g_Registered[name];
    g_WithoutFunction += function ? 0 : 1;
}

TEST(Physics2DScriptRegistration, RegistersEachCallOfEveryClassOnceWithAFunction)
{
    const auto add = g_MonoEntryPoints.mono_add_internal_call;
    g_MonoEntryPoints.mono_add_internal_call = &RecordCall;
    g_Registered.clear();
    RegisterPhysics2DScriptBindings();
    g_MonoEntryPoints.mono_add_internal_call = add;

    std::map<std::string, int> expected;
    for (const auto& entry : kExpectedCalls) {
        std::istringstream members(entry.members);
        for (std::string member; members >> member;)
            ++expected[std::string("OrbelEngine.") + entry.managedClass + "::" + member];
    }
    EXPECT_EQ(expected.size(), 344u);
    EXPECT_EQ(std::size(kExpectedCalls), 26u);
    EXPECT_EQ(g_Registered, expected);
    EXPECT_EQ(g_Registered["OrbelEngine.Physics2D::INTERNAL_CALL_RaycastNonAlloc"], 1);
    EXPECT_EQ(g_WithoutFunction, 0);
}

// Scripts drive the queries, settings and components through their managed members.
class Physics2DScriptApiTest : public Physics2DScriptTest
{
protected:
    std::string Member(Object* component, const char* op)
    {
        ManagedCall call = Prepare("Member");
        call.AddObject(ScriptingWrapperFor(component));
        call.AddString(op);
        return Text(call.Invoke(nullptr));
    }

    static Collider2D* Box(const char* name, const Vector2f& position, const Vector2f& size)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "BoxCollider2D", nullptr);
        object->QueryTransform()->SetPosition(Vector3f(position.x, position.y, 0));
        auto* box = static_cast<BoxCollider2D*>(object->FindComponentExactClass(BoxCollider2D::kClassID));
        box->SetSize(size);
        return box;
    }
};

TEST_F(Physics2DScriptApiTest, QueryFormsFillAtMostTheCallersArrayAndNewArraysAreNeverNull)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    Collider2D* first = nullptr;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "Row" + std::to_string(i);
        Collider2D* box = Box(name.c_str(), Vector2f(float(i), 0), Vector2f(0.5f, 0.5f));
        first = first ? first : box;
        Box(("Stack" + std::to_string(i)).c_str(), Vector2f(20, 0), Vector2f(2, 2));
    }
    ManagedCall queries = Prepare("Queries");
    queries.AddObject(ScriptingWrapperFor(first));
    // Nearest first: the ray from 0 meets the row just before x - 0.25 of 10 (the shapes' skin).
    EXPECT_EQ(Text(queries.Invoke(nullptr)),
              "0 2:Row1@0.08,Row2@0.17 5 True all5:Row1@0.08,Row2@0.17,Row3@0.28,Row4@0.38,Row5@0.47 miss0 lineRow1 "
              "circle5 box5 rayRow31 point3:TrueTrue kinds0True3True 5TrueTrue all512 Row1Row5Row4 True17 "
              "FalseFalseFalseFalse");

    // A single-hit form that misses leaves the caller's record as it was, byte for byte.
    unsigned char record[64];
    std::memset(record, 0xA5, sizeof(record));
    const Vector2f above(0, 5), right(1, 0);
    const float inf = std::numeric_limits<float>::infinity();
    Physics2D_INTERNAL_CALL_Internal_Raycast(&above, &right, 10.0f, -1, -inf, inf, record);
    Physics2D_INTERNAL_CALL_Internal_CircleCast(&above, 0.5f, &right, 10.0f, -1, -inf, inf, record);
    EXPECT_EQ(std::count(std::begin(record), std::end(record), 0xA5), 64);
}

TEST_F(Physics2DScriptApiTest, HostileQueryArgumentsFindNothingAndRaiseNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    for (int i = 1; i <= 5; ++i)
        Box(("Row" + std::to_string(i)).c_str(), Vector2f(float(i), 0), Vector2f(0.5f, 0.5f));
    // Each kind answers "single/caller array/new array" hit counts; a hostile argument empties the kinds that take
    // it and leaves the others as they were.
    const auto kinds = [this](const char* argument) {
        ManagedCall hostile = Prepare("Hostile");
        hostile.AddString(argument);
        std::map<std::string, std::string> seen;
        std::istringstream words(Text(hostile.Invoke(nullptr)));
        for (std::string word; words >> word;) {
            const size_t equals = word.find('=');
            seen[word.substr(0, equals)] = equals == std::string::npos ? "?" : word.substr(equals + 1);
        }
        return seen;
    };
    const std::map<std::string, std::string> baseline = kinds("none");
    const std::map<std::string, std::string> expectedBaseline = {
        {"line", "1/4/5"},  {"ray", "1/4/5"},   {"circle", "1/4/5"},     {"box", "1/4/5"},
        {"ray3D", "1/1/1"}, {"point", "1/1/1"}, {"circleArea", "1/1/1"}, {"area", "1/1/1"},
    };
    ASSERT_EQ(baseline, expectedBaseline);
    const struct
    {
        const char* argument;
        const char* emptied; // the kinds that take the argument
    } cases[] = {
        {"NaN origin", "line ray circle box ray3D point circleArea area"},
        {"infinite origin", "line ray circle box ray3D point circleArea area"},
        {"-infinite origin", "line ray circle box ray3D point circleArea area"},
        {"NaN direction", "line ray circle box ray3D"},
        {"zero direction", "line ray circle box"},
        {"NaN distance", "line ray circle box ray3D"},
        {"negative distance", "line ray circle box ray3D"},
        {"NaN radius", "circle circleArea"},
        {"negative radius", "circle"},
        {"infinite radius", "circle circleArea"},
        {"negative size", "box"},
        {"NaN size", "box area"},
        {"NaN angle", "box"},
        {"NaN depth", "line ray circle box point circleArea area"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> expected = baseline;
        std::istringstream emptied(c.emptied);
        for (std::string kind; emptied >> kind;)
            expected[kind] = "0/0/0";
        EXPECT_EQ(kinds(c.argument), expected) << c.argument;
    }
    // Null caller arrays answer 0; the other forms are untouched.
    std::map<std::string, std::string> withoutArrays = baseline;
    for (auto& [kind, counts] : withoutArrays)
        counts = counts.substr(0, counts.find('/')) + "/0" + counts.substr(counts.rfind('/'));
    EXPECT_EQ(kinds("null arrays"), withoutArrays);
}

TEST_F(Physics2DScriptApiTest, SettingsAndComponentsAnswerThroughTheirNativeRules)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    EXPECT_EQ(Text(Prepare("Settings").Invoke(nullptr)), "1 6 False 0.50 0.00");
    EXPECT_EQ(GetPhysics2DSettings()->GetVelocityIterations(), 1);

    // A body of an inactive object has no library body yet.
    GameObject* idle = CreateGameObjectWithComponents("Idle", "Transform", "Rigidbody2D", nullptr);
    idle->Deactivate(kDeactivateNormal);
    auto* idleBody = static_cast<Rigidbody2D*>(idle->FindComponentExactClass(Rigidbody2D::kClassID));
    ASSERT_EQ(idleBody->GetBody(), nullptr);
    EXPECT_EQ(Member(idleBody, "awake"), "True False");

    GameObject* rig =
        CreateGameObjectWithComponents("Rig", "Transform", "Rigidbody2D", "HingeJoint2D", "ConstantForce2D", nullptr);
    auto* body = rig->FindComponentExactClass(Rigidbody2D::kClassID);
    auto* hinge = static_cast<Joint2D*>(rig->FindComponentDerivedFrom(Joint2D::kClassID));
    EXPECT_EQ(Member(body, "fixedAngle"), "True 4 False 0");
    EXPECT_EQ(Member(hinge, "connectedBody"), "True True");
    EXPECT_EQ(hinge->GetConnectedBody(), nullptr);
    EXPECT_EQ(Member(rig->FindComponentExactClass(ConstantForce2D::kClassID), "constant force"),
              "(0.00, 0.00) (2.00, 3.00) 0.00");

    // Without a library joint the reactions are zero.
    GameObject* loose = CreateGameObjectWithComponents("Loose", "Transform", "Rigidbody2D", "SliderJoint2D", nullptr);
    auto* slider = static_cast<Joint2D*>(loose->FindComponentDerivedFrom(Joint2D::kClassID));
    loose->Deactivate(kDeactivateNormal);
    ASSERT_EQ(slider->GetJoint(), nullptr);
    EXPECT_EQ(Member(slider, "reactionTorque"), "0.00 (0.00, 0.00)");

    const struct
    {
        const char* kind;
        const char* answers; // requiresCollider designedForTrigger designedForNonTrigger
    } effectors[] = {
        {"AreaEffector2D", "True True False"},     {"PointEffector2D", "True True False"},
        {"BuoyancyEffector2D", "True True False"}, {"PlatformEffector2D", "True False True"},
        {"SurfaceEffector2D", "True False True"},
    };
    for (const auto& e : effectors) {
        GameObject* field = CreateGameObjectWithComponents(e.kind, "Transform", "BoxCollider2D", e.kind, nullptr);
        EXPECT_EQ(Member(field->FindComponentDerivedFrom(Effector2D::kClassID), "kind"), e.answers) << e.kind;
        if (std::strcmp(e.kind, "PointEffector2D") == 0) {
            EXPECT_EQ(Member(field->FindComponentDerivedFrom(Effector2D::kClassID), "point enums"), "2 0 0 1 1");
        }
    }
}

TEST_F(Physics2DScriptApiTest, EveryClassRaisesNullReferenceForADestroyedThis)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    const struct
    {
        const char* managedClass;
        const char* component; // the native component the call is made on
        int classID;
    } classes[] = {
        {"Rigidbody2D", nullptr, Rigidbody2D::kClassID},
        {"Collider2D", "CircleCollider2D", CircleCollider2D::kClassID},
        {"BoxCollider2D", "BoxCollider2D", BoxCollider2D::kClassID},
        {"CircleCollider2D", "CircleCollider2D", CircleCollider2D::kClassID},
        {"EdgeCollider2D", "EdgeCollider2D", EdgeCollider2D::kClassID},
        {"PolygonCollider2D", "PolygonCollider2D", PolygonCollider2D::kClassID},
        {"Joint2D", "DistanceJoint2D", DistanceJoint2D::kClassID},
        {"AnchoredJoint2D", "SpringJoint2D", SpringJoint2D::kClassID},
        {"DistanceJoint2D", "DistanceJoint2D", DistanceJoint2D::kClassID},
        {"SpringJoint2D", "SpringJoint2D", SpringJoint2D::kClassID},
        {"HingeJoint2D", "HingeJoint2D", HingeJoint2D::kClassID},
        {"SliderJoint2D", "SliderJoint2D", SliderJoint2D::kClassID},
        {"WheelJoint2D", "WheelJoint2D", WheelJoint2D::kClassID},
        {"FixedJoint2D", "FixedJoint2D", FixedJoint2D::kClassID},
        {"FrictionJoint2D", "FrictionJoint2D", FrictionJoint2D::kClassID},
        {"RelativeJoint2D", "RelativeJoint2D", RelativeJoint2D::kClassID},
        {"TargetJoint2D", "TargetJoint2D", TargetJoint2D::kClassID},
        {"ConstantForce2D", "ConstantForce2D", ConstantForce2D::kClassID},
        {"Effector2D", "AreaEffector2D", AreaEffector2D::kClassID},
        {"AreaEffector2D", "AreaEffector2D", AreaEffector2D::kClassID},
        {"BuoyancyEffector2D", "BuoyancyEffector2D", BuoyancyEffector2D::kClassID},
        {"PointEffector2D", "PointEffector2D", PointEffector2D::kClassID},
        {"PlatformEffector2D", "PlatformEffector2D", PlatformEffector2D::kClassID},
        {"SurfaceEffector2D", "SurfaceEffector2D", SurfaceEffector2D::kClassID},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.managedClass);
        GameObject* holder =
            CreateGameObjectWithComponents(c.managedClass, "Transform", "Rigidbody2D", c.component, nullptr);
        ASSERT_NE(holder, nullptr);
        Object* component = holder->FindComponentExactClass(c.classID);
        ASSERT_NE(component, nullptr);
        MonoObject* wrapper = ScriptingWrapperFor(component);
        ASSERT_NE(wrapper, nullptr);
        // Alive, the member answers; destroyed, the same call raises.
        EXPECT_NE(Member(component, c.managedClass), "NullReferenceException");
        DestroyObjectWithChecks(component);
        ASSERT_EQ(ScriptingObjectGetCachedPtr(wrapper), nullptr);
        ManagedCall call = Prepare("Member");
        call.AddObject(wrapper);
        call.AddString(c.managedClass);
        EXPECT_EQ(Text(call.Invoke(nullptr)), "NullReferenceException");
    }
}
// Each property of each component class reads back what it was given (values inside every clamp range): a row
// wired to the wrong member, or a signature the managed side reads differently, shows here.
TEST_F(Physics2DScriptApiTest, EveryPropertyOfEveryComponentReadsBackWhatItWasGiven)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());
    const struct
    {
        const char* component;
        int classID;
        const char* notReadBack; // properties whose native rule answers otherwise, with why
    } kinds[] = {
        {"Rigidbody2D", Rigidbody2D::kClassID, ""},
        // Density is refused unless the body takes its mass from the colliders.
        {"BoxCollider2D", BoxCollider2D::kClassID, "Collider2D.density"},
        {"CircleCollider2D", CircleCollider2D::kClassID, "Collider2D.density"},
        {"DistanceJoint2D", DistanceJoint2D::kClassID, ""},
        {"SpringJoint2D", SpringJoint2D::kClassID, ""},
        // These kinds configure their connected anchor by default, so a set one is computed again.
        {"HingeJoint2D", HingeJoint2D::kClassID, "AnchoredJoint2D.connectedAnchor"},
        {"SliderJoint2D", SliderJoint2D::kClassID, ""},
        {"WheelJoint2D", WheelJoint2D::kClassID, ""},
        {"FixedJoint2D", FixedJoint2D::kClassID, "AnchoredJoint2D.connectedAnchor"},
        {"FrictionJoint2D", FrictionJoint2D::kClassID, "AnchoredJoint2D.connectedAnchor"},
        {"RelativeJoint2D", RelativeJoint2D::kClassID, ""},
        // A target joint's collision flag is fixed (the change is reported).
        {"TargetJoint2D", TargetJoint2D::kClassID, "Joint2D.enableCollision"},
        {"ConstantForce2D", ConstantForce2D::kClassID, ""},
        {"AreaEffector2D", AreaEffector2D::kClassID, ""},
        {"BuoyancyEffector2D", BuoyancyEffector2D::kClassID, ""},
        {"PointEffector2D", PointEffector2D::kClassID, ""},
        {"PlatformEffector2D", PlatformEffector2D::kClassID, ""},
        {"SurfaceEffector2D", SurfaceEffector2D::kClassID, ""},
    };
    for (const auto& k : kinds) {
        GameObject* holder =
            CreateGameObjectWithComponents(k.component, "Transform", "Rigidbody2D",
                                           std::strcmp(k.component, "Rigidbody2D") ? k.component : nullptr, nullptr);
        ASSERT_NE(holder, nullptr) << k.component;
        Component* component = holder->FindComponentExactClass(k.classID);
        ASSERT_NE(component, nullptr) << k.component;
        ManagedCall call = Prepare("RoundTrips");
        call.AddObject(ScriptingWrapperFor(component));
        EXPECT_EQ(Text(call.Invoke(nullptr)), k.notReadBack) << k.component;
    }
}
} // namespace
