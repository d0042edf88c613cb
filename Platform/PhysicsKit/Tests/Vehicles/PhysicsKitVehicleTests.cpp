// The vehicle library of the kit stand-in: sprung masses, the wheels' data and what it refuses, the suspension
// rays' results and the update of a vehicle on a floor.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Platform/PhysicsKit/Tests/Support/PhysicsKitTestCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace physics_kit_vehicle_tests {

class Errors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum, const char* message, const char*, int) override { reports.push_back(message); }
    size_t Count(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& report : reports)
            count += report.find(text) != std::string::npos;
        return count;
    }
    std::vector<std::string> reports;
};

struct Completion : PxLightCpuTask
{
    void run() override {}
    const char* getName() const override { return "completion"; }
};

// Every shape blocks but the vehicle's own (the same upper half of word 2); what the pre-filter saw of the last ray.
PxFilterData g_LastQueryFilter;
PxU32 NotItsOwn(PxFilterData query, PxFilterData object, const void*, PxU32, PxU32&)
{
    g_LastQueryFilter = query;
    return (query.word2 >> 16) != 0 && (query.word2 >> 16) == (object.word2 >> 16) ? 0 : 2;
}

class PhysicsKitVehicleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPhysicsKitStandIn();
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        PxSceneDesc desc(m_Physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &m_Dispatcher;
        desc.filterShader = &PxDefaultSimulationFilterShader;
        m_Scene = m_Physics->createScene(desc);
        m_Material = m_Physics->createMaterial(0.5f, 0.5f, 0.0f);
        PxBatchQueryDesc query;
        query.maxRaycastsPerExecute = 8;
        query.preFilterShader = &NotItsOwn;
        m_Query = m_Scene->createBatchQuery(query);
        m_Friction = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    }
    void TearDown() override
    {
        m_Friction->release();
        m_Query->release();
        m_Scene->release();
        m_Material->release();
        m_Physics->release();
        m_Foundation->release();
        EXPECT_EQ(ReportLivePhysicsKitObjects(), std::vector<std::string>());
        ResetPhysicsKitStandIn();
    }

    void Floor()
    {
        PxRigidStatic* floor = m_Physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        floor->createShape(PxBoxGeometry(20, 0.5f, 20), *m_Material);
        m_Scene->addActor(*floor);
    }

    // A 100 kg box at the height with wheels (radius 0.3, travel 0.3 split evenly) at the offsets, 25 kg each.
    PxVehicleNoDrive* Vehicle(float height, const std::vector<PxVec3>& offsets)
    {
        PxRigidDynamic* actor = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, height, 0)));
        actor->createShape(PxBoxGeometry(0.5f, 0.2f, 1.0f), *m_Material)
            ->setQueryFilterData(PxFilterData(0, 0, 1u << 16, 0));
        PxRigidBodyExt::setMassAndUpdateInertia(*actor, 100.0f);
        m_Scene->addActor(*actor);
        const PxU32 count = PxU32(offsets.size());
        PxVehicleWheelsSimData data(count);
        for (PxU32 w = 0; w < count; ++w) {
            PxVehicleSuspensionData suspension;
            suspension.mSpringStrength = 35000;
            suspension.mSpringDamperRate = 4500;
            suspension.mMaxCompression = suspension.mMaxDroop = 0.15f;
            suspension.mSprungMass = 100.0f / count;
            data.setSuspensionData(w, suspension);
            PxVehicleWheelData wheel;
            wheel.mRadius = 0.3f;
            wheel.mMOI = 0.9f;
            data.setWheelData(w, wheel);
            data.setWheelCentreOffset(w, offsets[w]);
            data.setSuspForceAppPointOffset(w, PxVec3(offsets[w].x, offsets[w].y - 0.3f, offsets[w].z));
            data.setTireForceAppPointOffset(w, PxVec3(offsets[w].x, offsets[w].y - 0.3f, offsets[w].z));
            data.setSceneQueryFilterData(w, PxFilterData(0, 0x1000 + w, 1u << 16, 0));
        }
        PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(count);
        vehicle->setup(m_Physics, actor, data);
        m_Vehicles.push_back(vehicle);
        m_Results.resize(count);
        return vehicle;
    }

    void Step(PxU32 rays)
    {
        std::vector<PxRaycastQueryResult> results(rays);
        PxVehicleSuspensionRaycasts(m_Query, PxU32(m_Vehicles.size()), m_Vehicles.data(), rays, results.data());
        PxVehicleWheelQueryResult records{m_Results.data(), PxU32(m_Results.size())};
        PxVehicleUpdates(0.02f, m_Scene->getGravity(), *m_Friction, PxU32(m_Vehicles.size()), m_Vehicles.data(),
                         &records);
        Completion completion;
        completion.setContinuation(*m_Scene->getTaskManager(), nullptr);
        m_Scene->simulate(0.02f, &completion);
        completion.removeReference();
        m_Scene->fetchResults(true);
    }

    void FreeVehicles()
    {
        for (PxVehicleWheels* vehicle : m_Vehicles) {
            PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
            vehicle->free();
            actor->release();
        }
        m_Vehicles.clear();
    }

    kit_test_support::CountingAllocator m_Allocator;
    Errors m_Errors;
    kit_test_support::InlineDispatcher m_Dispatcher;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxScene* m_Scene = nullptr;
    PxMaterial* m_Material = nullptr;
    PxBatchQuery* m_Query = nullptr;
    PxVehicleDrivableSurfaceToTireFrictionPairs* m_Friction = nullptr;
    std::vector<PxVehicleWheels*> m_Vehicles;
    std::vector<PxWheelQueryResult> m_Results;
};

struct SprungCase
{
    const char* name;
    std::vector<PxVec3> points;
    PxVec3 centre;
    PxU32 gravityAxis;
    std::vector<float> masses;
};

TEST_F(PhysicsKitVehicleTest, SprungMassesSumToTheTotalAndBalanceAboutTheCentre)
{
    const SprungCase cases[] = {
        {"one point carries everything", {PxVec3(3, 0, 1)}, PxVec3(0, 0, 0), 1, {100}},
        {"two on a line, the centre at a quarter", {PxVec3(0, 0, 0), PxVec3(0, 0, 4)}, PxVec3(0, 2, 1), 1, {75, 25}},
        // Off the line: the balance along it, the sum kept.
        {"two, the centre off their line", {PxVec3(-1, 0, 0), PxVec3(1, 0, 0)}, PxVec3(0.5f, 0, 3), 1, {25, 75}},
        {"three, exactly", {PxVec3(0, 0, 0), PxVec3(2, 0, 0), PxVec3(0, 0, 2)}, PxVec3(0.5f, 0, 0.5f), 1, {50, 25, 25}},
        {"four symmetric",
         {PxVec3(-0.6f, -0.35f, 0.8f), PxVec3(0.6f, -0.35f, 0.8f), PxVec3(-0.6f, -0.35f, -0.8f),
          PxVec3(0.6f, -0.35f, -0.8f)},
         PxVec3(0, 0, 0),
         1,
         {25, 25, 25, 25}},
        {"gravity along z: x and y count", {PxVec3(0, 0, 5), PxVec3(0, 4, -5)}, PxVec3(0, 1, 0), 2, {75, 25}},
        {"all in one place: equal shares", {PxVec3(1, 0, 1), PxVec3(1, 0, 1)}, PxVec3(0, 0, 0), 1, {50, 50}},
    };
    for (const SprungCase& c : cases) {
        std::vector<float> masses(c.points.size(), -1.0f);
        PxVehicleComputeSprungMasses(PxU32(c.points.size()), c.points.data(), c.centre, 100.0f, c.gravityAxis,
                                     masses.data());
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_NEAR(masses[i], c.masses[i], 1e-3f) << c.name << " " << i;
        EXPECT_NEAR(std::accumulate(masses.begin(), masses.end(), 0.0f), 100.0f, 1e-3f) << c.name;
    }
    // The centre outside the wheels: a negative mass, for the caller to replace.
    const PxVec3 pair[2] = {PxVec3(0, 0, 0), PxVec3(0, 0, 1)};
    float masses[2];
    PxVehicleComputeSprungMasses(2, pair, PxVec3(0, 0, 2), 100.0f, 1, masses);
    EXPECT_LT(masses[0], 0.0f);
    const PxVec3 bad[2] = {PxVec3(0, 0, 0), PxVec3(std::numeric_limits<float>::quiet_NaN(), 0, 0)};
    PxVehicleComputeSprungMasses(2, bad, PxVec3(0, 0, 0), 100.0f, 1, masses);
    EXPECT_EQ(masses[0], 50.0f);
    EXPECT_EQ(m_Errors.Count("PxVehicleComputeSprungMasses: invalid parameter"), 1u);
}

TEST_F(PhysicsKitVehicleTest, WheelDataRefusesWhatIsNotFiniteAndWheelsThatAreNotThere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PxVehicleWheelsSimData data(2);
    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = 100;
    data.setSuspensionData(0, suspension);
    suspension.mSpringStrength = nan;
    data.setSuspensionData(0, suspension);
    EXPECT_EQ(data.getSuspensionData(0).mSpringStrength, 100.0f);
    data.setWheelCentreOffset(1, PxVec3(0, std::numeric_limits<float>::infinity(), 0));
    data.setSuspTravelDirection(1, PxVec3(0, 0, 0));
    EXPECT_EQ(data.getSuspTravelDirection(1), PxVec3(0, -1, 0));
    data.setSuspTravelDirection(1, PxVec3(0, 0, -2));
    EXPECT_EQ(data.getSuspTravelDirection(1), PxVec3(0, 0, -1));
    EXPECT_EQ(m_Errors.Count("invalid parameter"), 3u);
    data.setWheelData(2, PxVehicleWheelData());
    data.enableWheel(7);
    EXPECT_EQ(m_Errors.Count("no such wheel"), 2u);
    EXPECT_TRUE(data.getIsWheelDisabled(7));
    // Sub-steps within 1 to 255.
    data.setSubStepCount(3.0f, 0, 100000);
    EXPECT_EQ(data.getLowForwardSpeedSubStepCount(), 1u);
    EXPECT_EQ(data.getHighForwardSpeedSubStepCount(), 255u);
    // A wheel copied with its disabled state and filter.
    data.disableWheel(1);
    data.setSceneQueryFilterData(1, PxFilterData(3, 4, 5, 6));
    PxVehicleWheelsSimData other(3);
    other.copy(data, 1, 2);
    EXPECT_TRUE(other.getIsWheelDisabled(2));
    EXPECT_EQ(other.getSceneQueryFilterData(2), PxFilterData(3, 4, 5, 6));

    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(2);
    vehicle->setDriveTorque(0, nan);
    vehicle->setBrakeTorque(5, 10);
    vehicle->setSteerAngle(1, 0.5f);
    EXPECT_EQ(vehicle->getDriveTorque(0), 0.0f);
    EXPECT_EQ(vehicle->getSteerAngle(1), 0.5f);
    EXPECT_EQ(vehicle->getBrakeTorque(5), 0.0f);
    vehicle->setToRestState();
    EXPECT_EQ(vehicle->getSteerAngle(1), 0.0f);
    vehicle->free();
    EXPECT_EQ(PxVehicleNoDrive::allocate(0), nullptr);
}

TEST_F(PhysicsKitVehicleTest, RaysPastTheResultsAreReportedAndTheirWheelsStayInTheAir)
{
    Floor();
    PxVehicleNoDrive* vehicle = Vehicle(0.75f, {PxVec3(-0.6f, -0.35f, 0), PxVec3(0.6f, -0.35f, 0)});
    Step(1);
    EXPECT_EQ(m_Errors.Count("numSceneQueryResults not big enough to support one raycast hit report per wheel"), 1u);
    EXPECT_FALSE(m_Results[0].isInAir);
    EXPECT_TRUE(m_Results[1].isInAir);
    EXPECT_EQ(m_Results[1].tireSurfaceType, 0xFFFFFFFFu);
    // The second wheel's filter data reached the pre-filter; its ray starts at the wheel's top at full
    // compression and reaches past its bottom at full droop.
    Step(4);
    EXPECT_EQ(g_LastQueryFilter.word1, 0x1001u);
    EXPECT_FALSE(m_Results[1].isInAir);
    EXPECT_NEAR(m_Results[1].suspLineLength, 0.9f, 1e-5f);
    EXPECT_EQ(m_Results[1].suspLineDir, PxVec3(0, -1, 0));
    EXPECT_NEAR(m_Results[1].tireContactPoint.y, 0.0f, 1e-4f);
    EXPECT_EQ(m_Results[1].tireSurfaceType, 0u);
    vehicle->mWheelsSimData.disableWheel(1);
    Step(4);
    EXPECT_TRUE(m_Results[1].isInAir);
    FreeVehicles();
}

// Boxes by their slabs, at any turn, and other shapes by Bullet's ray test: the same contact for the same surface.
TEST_F(PhysicsKitVehicleTest, RaysMeetTurnedBoxesAndOtherShapesAlike)
{
    const float angle = 0.2f;
    const PxQuat tilt(0, 0, std::sin(angle / 2), std::cos(angle / 2));
    struct Case
    {
        const char* name;
        bool sphere;
        PxTransform pose;
        float height, normalX;
    };
    const Case cases[] = {
        {"a level box", false, PxTransform(PxVec3(0, -0.5f, 0)), 0.0f, 0.0f},
        // Its top face through the origin, turned about z: under x = 0.6 it lies 0.6 tan(0.2) higher.
        {"a turned box", false, PxTransform(PxVec3(0.5f * std::sin(angle), -0.5f * std::cos(angle), 0), tilt),
         0.6f * std::tan(angle), -std::sin(angle)},
        {"a sphere", true, PxTransform(PxVec3(0.6f, -10.0f, 0)), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidStatic* floor = m_Physics->createRigidStatic(c.pose);
        if (c.sphere)
            floor->createShape(PxSphereGeometry(10.0f), *m_Material);
        else
            floor->createShape(PxBoxGeometry(20, 0.5f, 20), *m_Material);
        m_Scene->addActor(*floor);
        Vehicle(0.75f, {PxVec3(0.6f, -0.35f, 0)});
        Step(4);
        ASSERT_FALSE(m_Results[0].isInAir);
        EXPECT_NEAR(m_Results[0].tireContactPoint.x, 0.6f, 1e-3f);
        EXPECT_NEAR(m_Results[0].tireContactPoint.y, c.height, 2e-3f);
        EXPECT_NEAR(m_Results[0].tireContactNormal.x, c.normalX, 2e-3f);
        EXPECT_EQ(m_Results[0].tireContactActor, floor);
        FreeVehicles();
        floor->release();
    }
}

// A ray that starts inside the ground finds it at once: the suspension is fully compressed.
TEST_F(PhysicsKitVehicleTest, AWheelStartingInsideTheGroundIsFullyCompressed)
{
    PxRigidStatic* floor = m_Physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    floor->createShape(PxBoxGeometry(20, 2.0f, 20), *m_Material);
    m_Scene->addActor(*floor);
    Vehicle(1.0f, {PxVec3(0, -0.35f, 0)});
    Step(1);
    ASSERT_FALSE(m_Results[0].isInAir);
    EXPECT_EQ(m_Results[0].suspJounce, 0.15f);
    EXPECT_EQ(m_Results[0].tireContactNormal, PxVec3(0, 1, 0));
    FreeVehicles();
}

TEST_F(PhysicsKitVehicleTest, ASleepingVehicleWaitsForADriveTorque)
{
    Floor();
    PxVehicleNoDrive* vehicle = Vehicle(0.75f, {PxVec3(-0.6f, -0.35f, 0.8f), PxVec3(0.6f, -0.35f, 0.8f),
                                                PxVec3(-0.6f, -0.35f, -0.8f), PxVec3(0.6f, -0.35f, -0.8f)});
    PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
    actor->putToSleep();
    const PxTransform before = actor->getGlobalPose();
    for (int i = 0; i < 10; ++i)
        Step(8);
    EXPECT_TRUE(actor->isSleeping());
    EXPECT_EQ(actor->getGlobalPose().p.y, before.p.y);
    // Without a tire model the wheels spin up freely and the body stays where it is; with a drive torque the
    // update runs again and wakes the body.
    vehicle->setDriveTorque(0, 50.0f);
    Step(8);
    EXPECT_FALSE(actor->isSleeping());
    EXPECT_GT(vehicle->mWheelsDynData.getWheelRotationSpeed(0), 0.0f);
    EXPECT_EQ(vehicle->mWheelsDynData.getWheelRotationSpeed(1), 0.0f);
    FreeVehicles();
}

// Force points a script or stored data can put at the edge of the float range (their arms overflow): the update
// keeps the body's motion and the wheels' results finite, the body turning and driven. (The fuzz program's kept
// seeds hold the engine's own cases: a force point far above the body, a vast travel under a light one.)
TEST_F(PhysicsKitVehicleTest, ForcePointsAtTheEdgeOfTheFloatRangeKeepTheBodyFinite)
{
    Floor();
    PxVehicleNoDrive* vehicle = Vehicle(0.75f, {PxVec3(-0.6f, -0.35f, 0.8f), PxVec3(0.6f, -0.35f, 0.8f),
                                                PxVec3(-0.6f, -0.35f, -0.8f), PxVec3(0.6f, -0.35f, -0.8f)});
    const float most = std::numeric_limits<float>::max();
    vehicle->mWheelsSimData.setSuspForceAppPointOffset(1, PxVec3(most, most, -most));
    vehicle->mWheelsSimData.setTireForceAppPointOffset(1, PxVec3(most, most, most));
    for (PxU32 w = 0; w < 4; ++w) {
        vehicle->setDriveTorque(w, 100.0f);
        vehicle->setSteerAngle(w, 0.17f);
    }
    PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
    actor->setAngularVelocity(PxVec3(0.1f, 0.2f, 0.3f));
    for (int i = 0; i < 5; ++i)
        Step(8);
    EXPECT_TRUE(actor->getGlobalPose().isValid());
    EXPECT_TRUE(actor->getLinearVelocity().isFinite());
    EXPECT_TRUE(actor->getAngularVelocity().isFinite());
    for (const PxWheelQueryResult& result : m_Results)
        EXPECT_TRUE(std::isfinite(result.suspSpringForce) && std::isfinite(result.longitudinalSlip) &&
                    std::isfinite(result.lateralSlip));
    FreeVehicles();
}

} // namespace physics_kit_vehicle_tests
