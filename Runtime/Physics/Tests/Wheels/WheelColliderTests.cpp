// Wheel slots of a body's vehicle, the values the kit gets, the tire model and the sprung masses.
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/Tests/Wheels/WheelFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace wheel_collider_tests {

constexpr const char* kTooManyWheels = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
constexpr const char* kNoBody = "WheelCollider requires an attached Rigidbody to function.";

using WheelColliderTest = WheelTest;

// ---- slots ----

TEST_F(WheelColliderTest, TheTwentyFirstWheelIsRefusedAndStaysDetached)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 21; ++i)
        wheels.push_back(&AddWheel(chassis, Vector3f(0.1f * i, -0.2f, 0)));
    EXPECT_GE(CountReports(kTooManyWheels), 1u);
    // Each attempt reports once, as an error with the wheel as its context.
    g_Reports.clear();
    wheels[20]->CreateIfNeeded();
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0].message, kTooManyWheels);
    EXPECT_EQ(g_Reports[0].type, kLogTypeError);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(wheels[i]->GetWheelIndex(), i);
    EXPECT_EQ(wheels[20]->GetWheelIndex(), -1);
    EXPECT_FALSE(wheels[20]->IsAttached());
    EXPECT_EQ(VehicleOf(*wheels[0]).getNbWheels(), 20u);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 1);
}

TEST_F(WheelColliderTest, AWheelWithoutABodyWarnsAndAnswersNothing)
{
    GameObject& loose = MakeObject("Loose", Vector3f(0, 1, 0));
    AddComponentByName(loose, "WheelCollider");
    WheelCollider& wheel = *Find<WheelCollider>(loose);
    EXPECT_GE(CountReports(kNoBody), 1u);
    g_Reports.clear();
    wheel.CreateIfNeeded();
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0].message, kNoBody);
    EXPECT_EQ(g_Reports[0].type, kLogTypeWarning);
    wheel.SetMotorTorque(100.0f);
    wheel.SetSteerAngle(20.0f);
    WheelHit hit;
    EXPECT_FALSE(wheel.IsGrounded() || wheel.GetGroundHit(hit));
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
    EXPECT_EQ(wheel.GetSteerAngle(), 0.0f);
    EXPECT_EQ(wheel.GetSprungMass(), 0.0f);
    EXPECT_EQ(wheel.GetRpm(), 0.0f);
    EXPECT_EQ(wheel.GetRigidbody(), nullptr);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 0);
}

TEST_F(WheelColliderTest, DisablingTheMiddleOfThreeWheelsFreesItsSlotForTheNextWheel)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& first = AddWheel(chassis, Vector3f(-0.5f, -0.2f, 0));
    WheelCollider& middle = AddWheel(chassis, Vector3f(0, -0.2f, 0));
    WheelCollider& last = AddWheel(chassis, Vector3f(0.5f, -0.2f, 0));
    PxVehicleNoDrive* vehicle = &VehicleOf(first);
    const size_t allocations = CountPhysicsKitCalls("PxVehicleNoDrive::allocate");
    middle.SetEnabled(false);
    EXPECT_EQ(middle.GetWheelIndex(), -1);
    EXPECT_TRUE(vehicle->mWheelsSimData.getIsWheelDisabled(1));
    EXPECT_EQ(vehicle->mWheelsDynData.getUserData(1), nullptr);
    EXPECT_EQ(vehicle->mWheelsSimData.getSceneQueryFilterData(1), PxFilterData());
    EXPECT_EQ(&VehicleOf(last), vehicle);

    middle.SetEnabled(true);
    EXPECT_EQ(middle.GetWheelIndex(), 1);
    EXPECT_EQ(&VehicleOf(middle), vehicle);
    EXPECT_EQ(vehicle->mWheelsDynData.getUserData(1), &middle);
    EXPECT_FALSE(vehicle->mWheelsSimData.getIsWheelDisabled(1));
    EXPECT_NEAR(middle.GetSprungMass(), 100.0f / 3.0f, 1e-3f);
    // A fourth wheel then needs a bigger vehicle; a wheel on a freed slot took none.
    EXPECT_EQ(CountPhysicsKitCalls("PxVehicleNoDrive::allocate"), allocations);
    middle.SetEnabled(false);
    GameObject& spare = MakeObject("Spare", Vector3f(0, 0, 0));
    TransformOf(spare).SetParent(&TransformOf(chassis));
    AddComponentByName(spare, "WheelCollider");
    EXPECT_EQ(Find<WheelCollider>(spare)->GetWheelIndex(), 1);
    EXPECT_EQ(CountPhysicsKitCalls("PxVehicleNoDrive::allocate"), allocations);
}

TEST_F(WheelColliderTest, RemovingTheLastWheelFreesTheVehicle)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& wheel = AddWheel(chassis, Vector3f(0, -0.2f, 0));
    Rigidbody& body = *Find<Rigidbody>(chassis);
    EXPECT_EQ(body.GetVehicleIndex(), 0);
    DestroyObjectWithChecks(&wheel);
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetWheelQueryResults(), nullptr);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 0);
    EXPECT_EQ(CountPhysicsKitCalls("PxVehicleNoDrive::release"), 1u);
    Steps(1);
    EXPECT_EQ(CountPhysicsKitCalls("PxVehicleUpdates"), 0u);
}

TEST_F(WheelColliderTest, AddingAWheelZeroesInputsAndSubStepsButKeepsTheWheelsTurning)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& first = AddWheel(chassis, Vector3f(-0.5f, -0.2f, 0));
    WheelCollider& second = AddWheel(chassis, Vector3f(0.5f, -0.2f, 0));
    first.SetMotorTorque(200.0f);
    first.SetBrakeTorque(30.0f);
    second.SetSteerAngle(20.0f);
    first.ConfigureVehicleSubsteps(10.0f, 8, 2);
    VehicleOf(first).mWheelsDynData.setWheelRotationSpeed(0, 7.0f);
    VehicleOf(first).mWheelsDynData.setWheelRotationAngle(1, 1.5f);
    PxVehicleNoDrive* old = &VehicleOf(first);

    AddWheel(chassis, Vector3f(0, -0.2f, 1));
    PxVehicleNoDrive& vehicle = VehicleOf(first);
    EXPECT_NE(&vehicle, old);
    EXPECT_EQ(first.GetMotorTorque(), 0.0f);
    EXPECT_EQ(first.GetBrakeTorque(), 0.0f);
    EXPECT_EQ(second.GetSteerAngle(), 0.0f);
    EXPECT_EQ(vehicle.mWheelsSimData.getSubStepThresholdSpeed(), 5.0f);
    EXPECT_EQ(vehicle.mWheelsSimData.getLowForwardSpeedSubStepCount(), 5u);
    EXPECT_EQ(vehicle.mWheelsSimData.getHighForwardSpeedSubStepCount(), 1u);
    EXPECT_EQ(vehicle.mWheelsDynData.getWheelRotationSpeed(0), 7.0f);
    EXPECT_EQ(vehicle.mWheelsDynData.getWheelRotationAngle(1), 1.5f);
    EXPECT_EQ(vehicle.mWheelsDynData.getTireForceShaderData(1), second.GetFrictionCurves());
    EXPECT_EQ(vehicle.mWheelsDynData.getTireForceShaderFunction(), &WheelCollider::TireForceShader);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 1);
}

TEST_F(WheelColliderTest, CopiedSlotsCarryTheNewVehicleIndexUntilTheStepRetagsThem)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& first = AddWheel(chassis, Vector3f(-0.5f, -0.2f, 0));
    GameObject& other = MakeChassis(Vector3f(5, 1, 0));
    AddWheel(other, Vector3f(0, -0.2f, 0));
    Steps(1);
    EXPECT_EQ(VehicleOf(first).mWheelsSimData.getSceneQueryFilterData(0).word2, 1u << 16);

    // The new vehicle joins at index 2, then moves into the old one's index 0.
    WheelCollider& second = AddWheel(chassis, Vector3f(0.5f, -0.2f, 0));
    const PxVehicleWheelsSimData& data = VehicleOf(first).mWheelsSimData;
    EXPECT_EQ(data.getSceneQueryFilterData(0).word2, 3u << 16);
    EXPECT_EQ(data.getSceneQueryFilterData(0).word1, reinterpret_cast<uintptr_t>(&first));
    EXPECT_EQ(data.getSceneQueryFilterData(1).word2, 3u << 16);
    EXPECT_EQ(BodyOf(second).GetVehicleIndex(), 0);
    EXPECT_EQ(PhysicsManager::GetVehicle(0), &VehicleOf(second));
    Steps(1);
    EXPECT_EQ(data.getSceneQueryFilterData(0).word2, 1u << 16);
    EXPECT_EQ(data.getSceneQueryFilterData(1).word2, 1u << 16);
    PxShape* box = Find<BoxCollider>(chassis)->GetShape();
    EXPECT_EQ(box->getQueryFilterData().word2 >> 16, 1u);
}

TEST_F(WheelColliderTest, AReleasedActorTakesItsWheelsAlongAndTheyComeBackWithTheBody)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& wheel = AddWheel(chassis, Vector3f(0, -0.2f, 0));
    Rigidbody& body = *Find<Rigidbody>(chassis);
    body.ReleaseActor(true);
    // Recreated, it found no body other than the one ignored.
    EXPECT_EQ(wheel.GetWheelIndex(), -1);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 0);
    body.Create(true);
    wheel.CreateIfNeeded();
    EXPECT_TRUE(wheel.IsAttached());
    EXPECT_EQ(body.GetVehicleIndex(), 0);
    chassis.Deactivate(kDeactivateNormal);
    EXPECT_FALSE(wheel.IsAttached());
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 0);
    const std::vector<std::string> live = ReportLivePhysicsKitObjects();
    EXPECT_EQ(std::count(live.begin(), live.end(), "PxVehicleNoDrive"), 0);
}

// ---- values ----

TEST_F(WheelColliderTest, SteerAnglesAreClampedAndReachTheKitInRadians)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& wheel = AddWheel(chassis, Vector3f(0, -0.2f, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float degrees, applied;
    };
    for (const Case& c :
         {Case{400.0f, 360.0f}, Case{-1000.0f, -360.0f}, Case{nan, 0.0f}, Case{5e-6f, 0.0f}, Case{30.0f, 30.0f}}) {
        wheel.SetSteerAngle(c.degrees);
        EXPECT_EQ(VehicleOf(wheel).getSteerAngle(0), static_cast<float>(c.applied / 360.0 * 2.0 * 3.1415927f))
            << c.degrees;
        EXPECT_NEAR(wheel.GetSteerAngle(), c.applied, 1e-3f) << c.degrees;
    }
}

TEST_F(WheelColliderTest, MassAndDampingRateKeepTheirLeastValues)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& wheel = AddWheel(chassis, Vector3f(0, -0.2f, 0));
    wheel.SetMass(0.0f);
    wheel.SetWheelDampingRate(0.0f);
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    const PxVehicleWheelData& data = VehicleOf(wheel).mWheelsSimData.getWheelData(0);
    EXPECT_EQ(data.mMass, 1e-5f);
    EXPECT_EQ(data.mDampingRate, 0.001f);
    EXPECT_FLOAT_EQ(data.mMOI, 0.5f * 1e-5f * 0.3f * 0.3f);
    wheel.SetMass(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    wheel.SetMass(8.0f);
    EXPECT_FLOAT_EQ(VehicleOf(wheel).mWheelsSimData.getWheelData(0).mMOI, 0.5f * 8.0f * 0.3f * 0.3f);
    EXPECT_GT(CountPhysicsKitCalls("PxRigidDynamic::wakeUp"), 0u);
}

TEST_F(WheelColliderTest, StoredValuesReachTheKitScaledAndTheirTravelSplitByTheTarget)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    GameObject& child = MakeObject("Wheel", Vector3f(0, 0, 0));
    TransformOf(child).SetParent(&TransformOf(chassis));
    TransformOf(child).SetLocalPosition(Vector3f(0.5f, -0.2f, 0.8f));
    TransformOf(child).SetLocalScale(Vector3f(1, 2, 1));
    AddComponentByName(child, "WheelCollider");
    WheelCollider& wheel = *Find<WheelCollider>(child);
    wheel.SetSuspensionSpring(JointSpring{20000.0f, 1000.0f, 0.25f});
    wheel.SetWheelDampingRate(0.5f);
    wheel.SetForceAppPointDistance(0.1f);
    const PxVehicleWheelsSimData& data = VehicleOf(wheel).mWheelsSimData;
    const PxVehicleSuspensionData& suspension = data.getSuspensionData(0);
    // Radius 0.5 and travel 0.3 doubled by the y scale; a quarter of the travel below the rest position.
    EXPECT_FLOAT_EQ(data.getWheelData(0).mRadius, 1.0f);
    EXPECT_FLOAT_EQ(suspension.mMaxCompression, 0.45f);
    EXPECT_FLOAT_EQ(suspension.mMaxDroop, 0.15f);
    EXPECT_EQ(suspension.mSpringStrength, 20000.0f);
    EXPECT_EQ(suspension.mSpringDamperRate, 1000.0f);
    EXPECT_EQ(data.getWheelData(0).mDampingRate, 0.5f);
    EXPECT_EQ(data.getSuspTravelDirection(0), PxVec3(0, -1, 0));
    const PxVec3 centre = data.getWheelCentreOffset(0);
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, -0.2f - 0.45f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.8f, 1e-5f);
    // Forces act 0.2 (0.1 scaled) above the resting wheel's bottom.
    EXPECT_NEAR(data.getSuspForceAppPointOffset(0).y, centre.y - (1.0f - 0.2f), 1e-5f);
    EXPECT_EQ(data.getTireForceAppPointOffset(0), data.getSuspForceAppPointOffset(0));
    EXPECT_EQ(data.getSceneQueryFilterData(0).word1, reinterpret_cast<uintptr_t>(&wheel));
    EXPECT_EQ(data.getWheelShapeMapping(0), -1);
    EXPECT_EQ(data.getMinLongSlipDenominator(), 4.0f);
    child.SetLayer(9);
    EXPECT_EQ(data.getSceneQueryFilterData(0).word0, 9u);
}

TEST_F(WheelColliderTest, SubStepsTakeOnlyPositiveCounts)
{
    GameObject& chassis = MakeChassis(Vector3f(0, 1, 0));
    WheelCollider& wheel = AddWheel(chassis, Vector3f(0, -0.2f, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float threshold;
        int below, above;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{5, 0, 1}, Case{5, 1, -2}, Case{nan, 2, 2}})
        wheel.ConfigureVehicleSubsteps(c.threshold, c.below, c.above);
    EXPECT_EQ(CountReports("Invalid configuration of vehicle substeps."), 4u);
    const PxVehicleWheelsSimData& data = VehicleOf(wheel).mWheelsSimData;
    EXPECT_EQ(data.getLowForwardSpeedSubStepCount(), 5u);
    wheel.ConfigureVehicleSubsteps(12.0f, 8, 3);
    EXPECT_EQ(data.getSubStepThresholdSpeed(), 12.0f);
    EXPECT_EQ(data.getLowForwardSpeedSubStepCount(), 8u);
    EXPECT_EQ(data.getHighForwardSpeedSubStepCount(), 3u);
    // A count a script made up cannot stall the step.
    wheel.ConfigureVehicleSubsteps(12.0f, 1 << 30, 1 << 30);
    EXPECT_EQ(data.getLowForwardSpeedSubStepCount(), PxVehicleWheelsSimData::kMaxSubSteps);
}

TEST_F(WheelColliderTest, RpmAndTheWorldPoseFollowTheWheelsState)
{
    GameObject& chassis = MakeChassis(Vector3f(1, 2, 3));
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f);
    TransformOf(chassis).SetRotation(turned);
    WheelCollider& wheel = AddWheel(chassis, Vector3f(0.6f, -0.2f, 0.8f));
    PxVehicleNoDrive& vehicle = VehicleOf(wheel);
    vehicle.mWheelsDynData.setWheelRotationSpeed(0, 12.5f);
    vehicle.mWheelsDynData.setWheelRotationAngle(0, 1.25f);
    EXPECT_EQ(wheel.GetRpm(), 12.5f / (2.0f * 3.1415927f) * 60.0f);
    PxWheelQueryResult& result = BodyOf(wheel).GetWheelQueryResults()[0];
    result.suspJounce = 0.05f;
    result.steerAngle = 0.3f;

    Vector3f position;
    Quaternionf rotation;
    wheel.GetWorldPose(position, rotation);
    // The resting centre (0.15 below the wheel's transform) raised by the jounce, turned with the body.
    const Vector3f local(0.6f, -0.2f - 0.15f + 0.05f, 0.8f);
    const Vector3f expected = Vector3f(1, 2, 3) + RotateByQuaternion(turned, local);
    EXPECT_NEAR(position.x, expected.x, 1e-4f);
    EXPECT_NEAR(position.y, expected.y, 1e-4f);
    EXPECT_NEAR(position.z, expected.z, 1e-4f);
    const Quaternionf spin =
        turned * AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.3f) * AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.25f);
    EXPECT_NEAR(std::fabs(Dot(rotation, spin)), 1.0f, 1e-5f);
}

// ---- the tire model ----

// Forward curve (0.4, 1, 0.8, 0.5, 1), sideways (0.2, 1, 0.5, 0.75, 1), a load of 1000 and a radius of 0.3
// unless a case says otherwise.
struct TireCase
{
    const char* name;
    float longSlip, latSlip;
    float longForce, latForce;
    WheelFrictionCurve forward = WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
};

TEST_F(WheelColliderTest, TheTireModelFollowsBothCurvesInsideTheFrictionEllipse)
{
    const float half = 1000.0f / std::sqrt(2.0f);
    const TireCase cases[] = {
        {"below the extremum", 0.2f, 0.0f, 625.0f, 0.0f},
        {"backwards below the extremum", -0.2f, 0.0f, -625.0f, 0.0f},
        {"at the extremum", 0.4f, 0.0f, 1000.0f, 0.0f},
        {"between extremum and asymptote", 0.6f, 0.0f, 750.0f, 0.0f},
        {"at the asymptote", 0.8f, 0.0f, 500.0f, 0.0f},
        {"past the asymptote", 3.0f, 0.0f, 500.0f, 0.0f},
        {"sideways against the slip", 0.0f, 0.1f, 0.0f, -625.0f},
        {"sideways the other way", 0.0f, -0.1f, 0.0f, 625.0f},
        {"combined beyond the ellipse", 0.4f, 0.2f, half, -half},
        {"combined within it", 0.2f, 0.1f, 625.0f, -625.0f},
        {"stiffer forward curve", 0.4f, 0.0f, 2000.0f, 0.0f, WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 2.0f}},
        // An extremum value of 0 leaves the curve out of the ellipse instead of dividing by it.
        {"forward extremum value 0", 0.6f, 0.2f, 250.0f, -1000.0f, WheelFrictionCurve{0.4f, 0.0f, 0.8f, 0.5f, 1.0f}},
    };
    for (const TireCase& c : cases) {
        const WheelFrictionCurve curves[2] = {c.forward, WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
        float torque = 1, longForce = 1, latForce = 1, aligning = 1;
        WheelCollider::TireForceShader(curves, 0.7f, c.longSlip, c.latSlip, 0.0f, 3.0f, 0.3f, 1.0f / 0.3f, 900.0f, 1.1f,
                                       1000.0f, 9.81f, 1.0f / 9.81f, torque, longForce, latForce, aligning);
        EXPECT_FLOAT_EQ(longForce, c.longForce) << c.name;
        EXPECT_FLOAT_EQ(latForce, c.latForce) << c.name;
        EXPECT_EQ(torque, -longForce * 0.3f) << c.name;
        EXPECT_EQ(aligning, 0.0f) << c.name;
    }
}

TEST_F(WheelColliderTest, ACurveTakesItsBranchAtTheSlipsThatBoundIt)
{
    const WheelFrictionCurve curve{0.4f, 1.2f, 0.8f, 0.6f, 1.0f};
    EXPECT_EQ(curve.Evaluate(0.4f), 1.2f);
    EXPECT_EQ(curve.Evaluate(0.8f), 0.6f);
    EXPECT_EQ(curve.Evaluate(-0.8f), 0.6f);
    const float u = 0.1f / 0.4f;
    EXPECT_EQ(curve.Evaluate(0.1f), (u + u * u - u * u * u) * 1.2f);
    // Zero slips and an empty curve are no divisions by zero.
    EXPECT_EQ(WheelFrictionCurve{}.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(WheelFrictionCurve{}.Evaluate(0.5f), 0.0f);
}

// ---- sprung masses ----

TEST_F(WheelColliderTest, FourSymmetricWheelsCarryAQuarterOfTheBodyEach)
{
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 1, 0));
    for (WheelCollider* wheel : wheels)
        EXPECT_NEAR(wheel->GetSprungMass(), 25.0f, 1e-3f);
    // Heavier, the same shares of more.
    BodyOf(*wheels[0]).SetMass(400.0f);
    for (WheelCollider* wheel : wheels)
        EXPECT_NEAR(wheel->GetSprungMass(), 100.0f, 1e-2f);
    // The centre moved forward: the front wheels carry more, all of them the whole body.
    BodyOf(*wheels[0]).SetCenterOfMass(Vector3f(0, 0, 0.4f));
    float sum = 0;
    for (WheelCollider* wheel : wheels)
        sum += wheel->GetSprungMass();
    EXPECT_NEAR(sum, 400.0f, 1e-2f);
    EXPECT_NEAR(wheels[0]->GetSprungMass(), 150.0f, 1e-2f);
    EXPECT_NEAR(wheels[2]->GetSprungMass(), 50.0f, 1e-2f);
}

TEST_F(WheelColliderTest, ACentreOfMassOutsideTheWheelsGivesEqualShares)
{
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 1, 0));
    BodyOf(*wheels[0]).SetCenterOfMass(Vector3f(3, 0, 0));
    for (WheelCollider* wheel : wheels)
        EXPECT_NEAR(wheel->GetSprungMass(), 25.0f, 1e-3f);
}

// ---- the suspension rays ----

TEST_F(WheelColliderTest, SuspensionRaysPassTriggersIgnoredLayersAndTheirOwnBody)
{
    GameObject& ground = MakeGround();
    GameObject& sensor = MakeObject("Sensor", Vector3f(0, 0.3f, 0), "BoxCollider");
    Find<BoxCollider>(sensor)->SetSize(Vector3f(4, 0.2f, 4));
    Find<BoxCollider>(sensor)->SetIsTrigger(true);
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 0.8f, 0));
    Steps(30);
    WheelHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, Find<BoxCollider>(ground));
    // A layer that does not meet the ground's: the wheels find nothing and the cart drops onto its box.
    m_Manager->IgnoreLayerCollision(8, 0, true);
    for (WheelCollider* wheel : wheels)
        wheel->GetGameObject().SetLayer(8);
    Steps(30);
    for (WheelCollider* wheel : wheels)
        EXPECT_FALSE(wheel->IsGrounded());
    EXPECT_NEAR(TransformOf(BodyOf(*wheels[0]).GetGameObject()).GetPosition().y, 0.2f, 0.05f);
}

TEST_F(WheelColliderTest, AGroundThatGoesLeavesNoContactBehind)
{
    GameObject& ground = MakeGround();
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 0.8f, 0));
    Steps(20);
    ASSERT_TRUE(wheels[0]->IsGrounded());
    Find<BoxCollider>(ground)->SetEnabled(false);
    WheelHit hit;
    for (WheelCollider* wheel : wheels) {
        EXPECT_FALSE(wheel->IsGrounded());
        EXPECT_FALSE(wheel->GetGroundHit(hit));
        EXPECT_EQ(ResultOf(*wheel).tireContactActor, nullptr);
    }
}

} // namespace wheel_collider_tests
