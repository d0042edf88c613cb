#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitControllers.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Platform/PhysicsKit/Tests/Support/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Capsule controllers in Bullet: steps, slopes, walls, other controllers, the filters and the reports; kinematic
// bodies and static triggers; height fields.
namespace physics_kit_controller_tests {
using namespace kit_test_support;

constexpr float kStep = 0.02f;
constexpr float kPi = 3.14159265f;

struct RecordedHits : PxUserControllerHitReport
{
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
};

struct AnswerAll : PxControllerFilterCallback
{
    bool collide = true;
    int asked = 0;
    bool filter(const PxController&, const PxController&) override
    {
        ++asked;
        return collide;
    }
};

// Ignores the shape it names, blocks on everything else.
struct IgnoreOne : PxQueryFilterCallback
{
    const PxShape* ignored = nullptr;
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxU32&) override
    {
        return shape == ignored ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
};

struct Triggers : PxSimulationEventCallback
{
    std::vector<PxTriggerPair> pairs;
    int contacts = 0;
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxRigidActor**, PxU32) override {}
    void onSleep(PxRigidActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32 count) override { contacts += int(count); }
    void onTrigger(PxTriggerPair* found, PxU32 count) override { pairs.insert(pairs.end(), found, found + count); }
};

class PhysicsKitControllerTest : public KitSceneTest
{
protected:
    PhysicsKitControllerTest() : KitSceneTest(&PxDefaultSimulationFilterShader) {}
    void SetUp() override
    {
        KitSceneTest::SetUp();
        m_Manager = PxCreateControllerManager(*m_Scene);
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        if (m_Manager)
            m_Manager->release();
        EXPECT_EQ(m_Errors.reports, std::vector<std::string>());
        KitSceneTest::TearDown();
    }

    void Step() { EXPECT_TRUE(StepScene(kStep)); }
    PxRigidStatic* StaticBox(const PxVec3& centre, const PxVec3& half, const PxQuat& rotation = PxQuat(),
                             PxU32 flags = PxRigidActor::kDefaultShapeFlags)
    {
        PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(centre, rotation));
        actor->createShape(PxBoxGeometry(half.x, half.y, half.z), *m_Material, flags);
        m_Scene->addActor(*actor);
        return actor;
    }
    PxRigidStatic* Floor() { return StaticBox(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20)); }
    // The capsule of the engine's default controller: height 2, radius 0.3, skin 0.08, its feet at (x, 0, z).
    PxCapsuleController* Controller(float x, float z, float stepOffset = 0.3f, float slopeDegrees = 45.0f,
                                    PxUserControllerHitReport* report = nullptr)
    {
        PxCapsuleControllerDesc desc;
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = stepOffset;
        desc.slopeLimit = std::cos(slopeDegrees / 180.0f * kPi);
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        desc.material = m_Material;
        desc.reportCallback = report;
        desc.position = PxExtendedVec3(x, 1.0 + desc.contactOffset, z);
        auto* controller = static_cast<PxCapsuleController*>(m_Manager->createController(desc));
        EXPECT_NE(controller, nullptr);
        return controller;
    }
    // Frames of walking at 4 m/s along the direction while falling at 1 m/s, a step of the scene after each.
    PxControllerCollisionFlags Walk(PxController& controller, const PxVec3& direction, int frames,
                                    const PxControllerFilters& filters = PxControllerFilters())
    {
        PxControllerCollisionFlags flags = 0;
        for (int i = 0; i < frames; ++i) {
            const PxVec3 move(direction.x * 4.0f * kStep, -1.0f * kStep, direction.z * 4.0f * kStep);
            flags = controller.move(move, 0.001f, kStep, filters);
            Step();
        }
        return flags;
    }
    static double Feet(const PxController& controller) { return controller.getPosition().y - 1.0; }

    PxControllerManager* m_Manager = nullptr;
};

TEST_F(PhysicsKitControllerTest, DescriptionsTheKitRefusesMakeNoController)
{
    struct Case
    {
        const char* name;
        void (*change)(PxCapsuleControllerDesc&);
    };
    const Case cases[] = {
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }},
        {"zero radius", [](PxCapsuleControllerDesc& d) { d.radius = 0; }},
        {"zero height", [](PxCapsuleControllerDesc& d) { d.height = 0; }},
        {"negative slope limit", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
        {"no contact offset", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0; }},
        {"step above the capsule", [](PxCapsuleControllerDesc& d) { d.stepOffset = d.height + 2 * d.radius + 0.01f; }},
        {"volume growth below 1", [](PxCapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
        {"negative density", [](PxCapsuleControllerDesc& d) { d.density = -1; }},
        {"NaN step", [](PxCapsuleControllerDesc& d) { d.stepOffset = std::nanf(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxCapsuleControllerDesc desc;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.material = m_Material;
        ASSERT_TRUE(desc.isValid());
        c.change(desc);
        EXPECT_FALSE(desc.isValid());
        EXPECT_EQ(m_Manager->createController(desc), nullptr);
    }
    // The whole height is the limit: a step of exactly height + 2 radius is taken.
    PxCapsuleControllerDesc edge;
    edge.radius = 0.5f;
    edge.height = 1.0f;
    edge.material = m_Material;
    edge.stepOffset = 2.0f;
    PxController* controller = m_Manager->createController(edge);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(m_Manager->getNbControllers(), 1u);
    EXPECT_EQ(controller->getActor()->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC, PxRigidBodyFlag::eKINEMATIC);
    controller->release();
    EXPECT_EQ(m_Manager->getNbControllers(), 0u);
}

TEST_F(PhysicsKitControllerTest, AStepLowerThanTheStepOffsetIsClimbedAHigherOneStops)
{
    struct Case
    {
        float step;
        bool climbs;
    };
    for (const Case c : {Case{0.25f, true}, Case{0.35f, false}}) {
        SCOPED_TRACE(c.step);
        PxRigidStatic* floor = Floor();
        PxRigidStatic* step = StaticBox(PxVec3(5, c.step * 0.5f, 0), PxVec3(4, c.step * 0.5f, 4));
        PxCapsuleController* controller = Controller(0, 0);
        Walk(*controller, PxVec3(0, 0, 0), 5);
        EXPECT_NEAR(Feet(*controller), 0.08, 0.01) << "resting on the floor, the skin apart";
        const PxControllerCollisionFlags flags = Walk(*controller, PxVec3(1, 0, 0), 60);
        if (c.climbs) {
            EXPECT_GT(controller->getPosition().x, 3.0);
            EXPECT_NEAR(Feet(*controller), c.step + 0.08, 0.01);
            EXPECT_EQ(flags, PxControllerCollisionFlag::eCOLLISION_DOWN);
        } else {
            EXPECT_LT(controller->getPosition().x, 1.0 - 0.3);
            EXPECT_NEAR(Feet(*controller), 0.08, 0.01);
            EXPECT_EQ(flags, PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN);
        }
        controller->release();
        step->release();
        floor->release();
    }
}

TEST_F(PhysicsKitControllerTest, ASlopeBelowTheLimitIsClimbedASteeperOneStopsTheCapsule)
{
    struct Case
    {
        float degrees;
        bool climbs;
    };
    for (const Case c : {Case{30.0f, true}, Case{50.0f, false}}) {
        SCOPED_TRACE(c.degrees);
        PxRigidStatic* floor = Floor();
        // A ramp whose top face leaves the floor at x = 1, rising along +x.
        const float angle = c.degrees / 180.0f * kPi;
        const PxQuat rotation(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
        const float hx = 5.0f, hy = 0.5f;
        const PxVec3 lowerEdge(-hx * std::cos(angle) - hy * std::sin(angle),
                               -hx * std::sin(angle) + hy * std::cos(angle), 0);
        PxRigidStatic* ramp = StaticBox(PxVec3(1 - lowerEdge.x, -lowerEdge.y, 0), PxVec3(hx, hy, 3), rotation);
        PxCapsuleController* controller = Controller(0, 0);
        Walk(*controller, PxVec3(0, 0, 0), 5);
        Walk(*controller, PxVec3(1, 0, 0), 50);
        const double x = controller->getPosition().x;
        if (c.climbs) {
            EXPECT_GT(x, 2.5);
            // On the ramp: the feet stand on its face (a touch on the capsule's round bottom, the skin apart).
            EXPECT_GT(Feet(*controller), (x - 1.0) * std::tan(angle) - 0.3);
        } else {
            EXPECT_LT(x, 1.0);
            EXPECT_LT(Feet(*controller), 0.25);
        }
        controller->release();
        ramp->release();
        floor->release();
    }
}

TEST_F(PhysicsKitControllerTest, MovesReportWhatTheyTouchAndSlideAlongWalls)
{
    RecordedHits hits;
    PxRigidStatic* floor = Floor();
    // A wall across +x at 45 degrees: walking along +x slides off along +z.
    const PxQuat turned(0, std::sin(kPi / 8), 0, std::cos(kPi / 8));
    PxRigidStatic* wall = StaticBox(PxVec3(2, 1, 0), PxVec3(0.1f, 2, 4), turned);
    PxRigidStatic* ceiling = StaticBox(PxVec3(-3, 2.5f, 0), PxVec3(1, 0.1f, 1));
    PxCapsuleController* controller = Controller(0, 0, 0.3f, 45.0f, &hits);
    Walk(*controller, PxVec3(0, 0, 0), 3);
    ASSERT_FALSE(hits.shapes.empty());
    PxShape* floorShape = nullptr;
    floor->getShapes(&floorShape, 1);
    EXPECT_EQ(hits.shapes.back().shape, floorShape);
    EXPECT_EQ(hits.shapes.back().actor, floor);
    EXPECT_EQ(hits.shapes.back().controller, controller);
    EXPECT_NEAR(hits.shapes.back().worldNormal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hits.shapes.back().dir.y, -1.0f, 1e-6f);

    hits.shapes.clear();
    EXPECT_EQ(Walk(*controller, PxVec3(1, 0, 0), 40),
              PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN);
    // In front of the wall (half thickness 0.1, its normal (-1, 0, 1) / sqrt 2), having slid off along +z.
    const double x = controller->getPosition().x, z = controller->getPosition().z;
    EXPECT_GT((2.0 - x + z) / std::sqrt(2.0), 0.1 + 0.3);
    EXPECT_GT(z, 0.5) << "slid along the wall";
    PxShape* wallShape = nullptr;
    wall->getShapes(&wallShape, 1);
    bool wallHit = false;
    for (const PxControllerShapeHit& hit : hits.shapes)
        wallHit = wallHit || (hit.shape == wallShape && std::fabs(hit.dir.x - 1.0f) < 1e-5f);
    EXPECT_TRUE(wallHit);

    // Under the ceiling a jump stops at it: the up pass touched something above.
    controller->setPosition(PxExtendedVec3(-3, 1.08, 0));
    const PxControllerCollisionFlags up = controller->move(PxVec3(0, 1, 0), 0.001f, kStep, PxControllerFilters());
    EXPECT_EQ(up & PxControllerCollisionFlag::eCOLLISION_UP, PxControllerCollisionFlag::eCOLLISION_UP);
    EXPECT_LT(controller->getPosition().y, 2.4 - 0.7 - 0.3);
    // A pass shorter than the minimum distance is not swept.
    EXPECT_EQ(controller->move(PxVec3(0, -0.0005f, 0), 0.001f, kStep, PxControllerFilters()), 0u);

    // The query filter decides what blocks: the ignored wall lets the capsule through.
    IgnoreOne ignore;
    ignore.ignored = wallShape;
    controller->setPosition(PxExtendedVec3(0, 1.08, 0));
    Walk(*controller, PxVec3(1, 0, 0), 1);
    Walk(*controller, PxVec3(1, 0, 0), 40, PxControllerFilters(nullptr, &ignore));
    EXPECT_GT(controller->getPosition().x, 3.0);
    controller->release();
    ceiling->release();
    wall->release();
    floor->release();
}

TEST_F(PhysicsKitControllerTest, ControllersMeetThroughTheControllerFilter)
{
    RecordedHits hits;
    PxRigidStatic* floor = Floor();
    PxCapsuleController* walker = Controller(0, 0, 0.3f, 45.0f, &hits);
    PxCapsuleController* standing = Controller(2, 0);
    AnswerAll filter;
    Walk(*walker, PxVec3(0, 0, 0), 2, PxControllerFilters(nullptr, nullptr, &filter));
    EXPECT_EQ(filter.asked, 0) << "only controllers near the move are asked";
    Walk(*walker, PxVec3(1, 0, 0), 30, PxControllerFilters(nullptr, nullptr, &filter));
    EXPECT_GT(filter.asked, 0);
    EXPECT_LT(walker->getPosition().x, 2.0 - 0.6 + 0.01);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(hits.controllers.back().other, standing);
    EXPECT_EQ(hits.controllers.back().controller, walker);

    filter.collide = false;
    Walk(*walker, PxVec3(1, 0, 0), 30, PxControllerFilters(nullptr, nullptr, &filter));
    EXPECT_GT(walker->getPosition().x, 3.0) << "the filter let it pass";
    standing->release();
    walker->release();
    floor->release();
}

TEST_F(PhysicsKitControllerTest, KinematicBodiesAndControllersEnterAndLeaveStaticTriggers)
{
    Triggers events;
    m_Scene->setSimulationEventCallback(&events);
    PxRigidStatic* floor = Floor();
    PxRigidStatic* gate = StaticBox(PxVec3(3, 1, 0), PxVec3(0.5f, 1, 2), PxQuat(),
                                    PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
    PxShape* sensor = nullptr;
    gate->getShapes(&sensor, 1);
    // A kinematic box pushed through the trigger and through the floor beside it.
    PxRigidDynamic* box = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, 1, 0)));
    box->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    box->createShape(PxBoxGeometry(0.25f, 0.25f, 0.25f), *m_Material);
    m_Scene->addActor(*box);
    for (int i = 1; i <= 60; ++i) {
        box->setKinematicTarget(PxTransform(PxVec3(0.1f * float(i), 1.0f - 0.02f * float(i), 0)));
        Step();
    }
    ASSERT_EQ(events.pairs.size(), 2u);
    EXPECT_EQ(events.pairs[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.pairs[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.pairs[0].triggerShape, sensor);
    EXPECT_EQ(events.pairs[0].otherActor, box);
    EXPECT_EQ(events.contacts, 0) << "a kinematic body and a static one meet only through triggers";

    // A controller walking through it is a kinematic body too.
    events.pairs.clear();
    PxCapsuleController* walker = Controller(0, 0);
    Walk(*walker, PxVec3(1, 0, 0), 60);
    ASSERT_EQ(events.pairs.size(), 2u);
    EXPECT_EQ(events.pairs[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.pairs[0].otherActor, walker->getActor());
    EXPECT_EQ(events.pairs[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.contacts, 0);
    m_Scene->setSimulationEventCallback(nullptr);
    walker->release();
    box->release();
    gate->release();
    floor->release();
}

// A field of 5 x 5 samples, rising by one unit per row: a slope of heightScale / rowScale.
PxHeightField* RampField(PxPhysics& physics)
{
    std::vector<PxHeightFieldSample> samples(25);
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) {
            samples[size_t(row) * 5 + size_t(column)].height = int16_t(row * 100 + column * 10);
            samples[size_t(row) * 5 + size_t(column)].materialIndex0 = 0x80;
        }
    PxHeightFieldDesc desc;
    desc.nbRows = 5;
    desc.nbColumns = 5;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    return physics.createHeightField(desc);
}

TEST_F(PhysicsKitControllerTest, HeightFieldShapesStartAtTheFirstSampleAndHoldTheirField)
{
    PxHeightField* field = RampField(*m_Physics);
    ASSERT_NE(field, nullptr);
    PxRigidStatic* ground = m_Physics->createRigidStatic(PxTransform(PxVec3(10, 1, 20)));
    PxShape* shape = ground->createShape(PxHeightFieldGeometry(field, 0, 0.01f, 2.0f, 3.0f), *m_Material);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(field->getReferenceCount(), 2u);
    m_Scene->addActor(*ground);
    PxHeightFieldGeometry read;
    ASSERT_TRUE(shape->getHeightFieldGeometry(read));
    EXPECT_EQ(read.heightField, field);
    EXPECT_EQ(read.rowScale, 2.0f);
    EXPECT_EQ(read.columnScale, 3.0f);
    EXPECT_EQ(read.heightScale, 0.01f);

    // Rays down: samples at their heights, and inside a cell on its triangle split from (0, 0) to (1, 1).
    const auto heightAt = [&](float x, float z) {
        PxRaycastBuffer hit;
        EXPECT_TRUE(m_Scene->raycast(PxVec3(x, 50, z), PxVec3(0, -1, 0), 100, hit));
        return hit.hasBlock ? hit.block.position.y : -1.0f;
    };
    EXPECT_NEAR(heightAt(10 + 2 * 2, 20 + 3 * 1), 1 + 0.01f * (2 * 100 + 10), 1e-3f);
    // In cell (1, 1) at u = 0.75, v = 0.25: below the diagonal, h00 + (h10 - h00) u + (h11 - h10) v.
    EXPECT_NEAR(heightAt(10 + 2 * 1.75f, 20 + 3 * 1.25f), 1 + 0.01f * (110 + 100 * 0.75f + 10 * 0.25f), 1e-3f);
    // Outside the field nothing is hit.
    PxRaycastBuffer miss;
    EXPECT_FALSE(m_Scene->raycast(PxVec3(9, 50, 20.5f), PxVec3(0, -1, 0), 100, miss));

    // The creator lets go; the shape keeps the field until it goes.
    field->release();
    EXPECT_EQ(field->getReferenceCount(), 1u);
    EXPECT_NEAR(heightAt(10, 20), 1.0f, 1e-3f);
    // Scales the kit refuses make no shape.
    EXPECT_EQ(ground->createShape(PxHeightFieldGeometry(field, 0, 0.0f, 2.0f, 3.0f), *m_Material), nullptr);
    ASSERT_EQ(m_Errors.reports.size(), 1u);
    EXPECT_NE(m_Errors.reports[0].find("invalid heightfield geometry"), std::string::npos);
    m_Errors.reports.clear();
    ground->release();
}

TEST_F(PhysicsKitControllerTest, AControllerWalksUpAHeightField)
{
    PxHeightField* field = RampField(*m_Physics);
    // Rows 2 m apart rising 0.5 m each: about 14 degrees.
    PxRigidStatic* ground = m_Physics->createRigidStatic(PxTransform(PxVec3(-1, 0, -4)));
    ground->createShape(PxHeightFieldGeometry(field, 0, 0.005f, 2.0f, 2.0f), *m_Material);
    m_Scene->addActor(*ground);
    field->release();
    PxCapsuleController* walker = Controller(0, 0);
    walker->setPosition(PxExtendedVec3(0, 1.5, 0));
    Walk(*walker, PxVec3(0, 0, 0), 40);
    EXPECT_EQ(walker->move(PxVec3(0, -0.01f, 0), 0.001f, kStep, PxControllerFilters()),
              PxControllerCollisionFlag::eCOLLISION_DOWN);
    Walk(*walker, PxVec3(1, 0, 0), 50);
    const double x = walker->getPosition().x;
    EXPECT_GT(x, 3.5);
    // The surface under the axis rises a quarter per metre from 0.1 (the column term at z = 0); the round bottom
    // rests the grown radius along the normal from it: (0.3 + 0.08) / cos - 0.3 above it.
    const double slope = std::atan(0.25);
    EXPECT_NEAR(Feet(*walker), 0.25 * (x + 1.0) + 0.1 + 0.38 / std::cos(slope) - 0.3, 0.03);
    walker->release();
    ground->release();
}
} // namespace physics_kit_controller_tests
