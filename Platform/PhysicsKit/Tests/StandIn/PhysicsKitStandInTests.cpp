#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Platform/PhysicsKit/Tests/Support/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
int g_ShaderCalls = 0;

// A pair filter from a table: word3 of either side chooses the answer (0 contact, 1 trigger, 2 suppress, 3 contact
// with reports).
PxFilterFlags TableShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                          PxPairFlags& flags, const void*, PxU32)
{
    ++g_ShaderCalls;
    const PxU32 choice = d0.word3 | d1.word3;
    if (choice == 2)
        return PxFilterFlag::eSUPPRESS;
    // 3: contacts with every touch report and their points.
    if (choice == 3) {
        flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
        return PxFilterFlag::eDEFAULT;
    }
    flags = (choice == 1 || ((a0 | a1) & PxFilterObjectFlag::eTRIGGER)) ? PxPairFlag::eTRIGGER_DEFAULT
                                                                          : PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}
} // namespace

class PhysicsKitStandInTest : public kit_test_support::KitSceneTest
{
protected:
    PhysicsKitStandInTest() : KitSceneTest(&TableShader) {}
};

TEST_F(PhysicsKitStandInTest, TheFilterShaderDecidesWhetherABoxLandsOnTheFloor)
{
    ASSERT_NE(m_Scene, nullptr);
    Floor();
    struct Case
    {
        const char* name;
        PxU32 choice;
        bool triggerShape;
        bool lands;
    };
    const Case cases[] = {
        {"contact", 0, false, true},
        {"trigger by flags", 1, false, false},
        {"trigger shape", 0, true, false},
        {"suppressed", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* box = Box(2.0f, c.choice);
        if (c.triggerShape) {
            PxShape* shape = nullptr;
            box->getShapes(&shape, 1);
            shape->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
        }
        Step(1.0f / 50, 100);
        const float y = box->getGlobalPose().p.y;
        if (c.lands)
            EXPECT_NEAR(y, 1.0f, 0.05f);
        else
            EXPECT_LT(y, -5.0f);
        box->release();
    }
    // Bullet's memory came through the allocator callback.
    EXPECT_GT(m_Allocator.total, 0);
}

TEST_F(PhysicsKitStandInTest, ResetFilteringAsksTheShaderAgain)
{
    Floor();
    PxRigidDynamic* box = Box(1.0f, 0);
    Step(1.0f / 50, 10);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.05f);
    PxShape* shape = nullptr;
    box->getShapes(&shape, 1);
    // The pair keeps its first answer until it is filtered again.
    shape->setSimulationFilterData(PxFilterData(0, 0, 0, 2));
    Step(1.0f / 50, 10);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.05f);
    m_Scene->resetFiltering(*box);
    Step(1.0f / 50, 50);
    EXPECT_LT(box->getGlobalPose().p.y, 0.0f);
}

TEST_F(PhysicsKitStandInTest, APairThatStaysMeetsTheShaderOnce)
{
    // Two boxes falling side by side: the broadphase offers their pair again at every step, as both move.
    g_ShaderCalls = 0;
    Box(1.0f, 0);
    PxRigidDynamic* second = Box(1.0f, 0);
    second->setGlobalPose(PxTransform(PxVec3(0.9f, 1.0f, 0)));
    Step(1.0f / 50, 1);
    const int calls = g_ShaderCalls;
    EXPECT_EQ(calls, 1);
    Step(1.0f / 50, 30);
    EXPECT_EQ(g_ShaderCalls, calls);
}

TEST_F(PhysicsKitStandInTest, AShapesNewMaterialDecidesItsContactsFriction)
{
    Floor();
    PxMaterial* ice = m_Physics->createMaterial(0.0f, 0.0f, 0.0f);
    ice->setFrictionCombineMode(PxCombineMode::eMIN);
    struct Case
    {
        const char* name;
        bool onIce;
        float minimum;
        float maximum;
    };
    // Sliding at 5 m/s for 1 s: friction 0.5 stops the box after about 2.5 m, ice lets it slide on.
    const Case cases[] = {{"first material", false, 1.5f, 3.5f}, {"ice set later", true, 4.5f, 5.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* box = Box(1.0f, 0);
        PxShape* shape = nullptr;
        box->getShapes(&shape, 1);
        if (c.onIce)
            shape->setMaterials(&ice, 1);
        box->setLinearVelocity(PxVec3(5, 0, 0));
        Step(1.0f / 50, 50);
        const float x = box->getGlobalPose().p.x;
        EXPECT_GT(x, c.minimum);
        EXPECT_LT(x, c.maximum);
        box->release();
    }
    ice->release();
}

TEST_F(PhysicsKitStandInTest, NonFiniteValuesAreRefusedWithAnInvalidParameterReport)
{
    PxRigidDynamic* box = Box(3.0f, 0);
    const float nan = NAN;
    const float inf = INFINITY;
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"pose", [&] { box->setGlobalPose(PxTransform(PxVec3(nan, 0, 0))); }},
        {"rotation", [&] { box->setGlobalPose(PxTransform(PxVec3(0, 0, 0), PxQuat(0, 0, 0, inf))); }},
        {"velocity", [&] { box->setLinearVelocity(PxVec3(0, inf, 0)); }},
        {"spin", [&] { box->setAngularVelocity(PxVec3(0, 0, nan)); }},
        {"mass", [&] { box->setMass(nan); }},
        {"gravity", [&] { m_Scene->setGravity(PxVec3(0, nan, 0)); }},
        {"size", [&] { EXPECT_EQ(box->createShape(PxBoxGeometry(nan, 1, 1), *m_Material), nullptr); }},
        {"radius", [&] { EXPECT_EQ(box->createShape(PxSphereGeometry(inf), *m_Material), nullptr); }},
        {"new actor", [&] { EXPECT_EQ(m_Physics->createRigidDynamic(PxTransform(PxVec3(inf, 0, 0))), nullptr); }},
        {"step", [&] { m_Scene->simulate(nan); }},
        {"friction", [&] { m_Material->setDynamicFriction(nan); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Errors.reports.clear();
        c.call();
        ASSERT_EQ(m_Errors.reports.size(), 1u);
        EXPECT_EQ(m_Errors.reports[0].rfind("4 ", 0), 0u) << m_Errors.reports[0];
    }
    EXPECT_EQ(box->getGlobalPose().p.y, 3.0f);
    EXPECT_TRUE(box->getLinearVelocity().isFinite());
    EXPECT_TRUE(box->getAngularVelocity().isFinite());
    EXPECT_EQ(box->getMass(), 1.0f);
    EXPECT_EQ(box->getNbShapes(), 1u);
    EXPECT_EQ(m_Scene->getGravity(), PxVec3(0, -9.81f, 0));
    EXPECT_EQ(m_Material->getDynamicFriction(), 0.5f);
    EXPECT_FALSE(m_Scene->fetchResults(true));
    Step(0.02f, 5);
    EXPECT_TRUE(box->getGlobalPose().p.isFinite());
}

TEST_F(PhysicsKitStandInTest, ErrorLevelFailuresAndLiveObjects)
{
    m_Foundation->setErrorLevel(0xFFFFFF7Du);
    m_Errors.reports.clear();
    for (PxErrorCode::Enum code : {PxErrorCode::eDEBUG_INFO, PxErrorCode::eDEBUG_WARNING, PxErrorCode::ePERF_WARNING,
                                   PxErrorCode::eINTERNAL_ERROR})
        ReportPhysicsKitError(code, "m", "f", 1);
    EXPECT_EQ(m_Errors.reports, (std::vector<std::string>{"1 m", "32 m"}));

    FailPhysicsKitCall("PxPhysics::createRigidStatic", 2);
    EXPECT_EQ(m_Physics->createRigidStatic(PxTransform()), nullptr);
    EXPECT_EQ(m_Physics->createRigidStatic(PxTransform()), nullptr);
    PxRigidStatic* third = m_Physics->createRigidStatic(PxTransform());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(ReportLivePhysicsKitObjects(),
              (std::vector<std::string>{"PxFoundation", "PxPhysics", "PxScene", "PxMaterial", "PxRigidStatic"}));
    third->release();
    EXPECT_EQ(CountPhysicsKitCalls("PxPhysics::createRigidStatic"), 3u);

    // The kit's first material stays first while later ones come and go.
    PxMaterial* second = m_Physics->createMaterial(1, 1, 0);
    PxMaterial* first = nullptr;
    ASSERT_EQ(m_Physics->getMaterials(&first, 1, 0), 1u);
    EXPECT_EQ(first, m_Material);
    EXPECT_EQ(m_Physics->getNbMaterials(), 2u);
    second->release();

    // A second foundation is refused while one exists.
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors), nullptr);
    EXPECT_EQ(PxCreateFoundation(0x03040000, m_Allocator, m_Errors), nullptr);
}

TEST_F(PhysicsKitStandInTest, ScenesCountAndListTheirActorsBySelection)
{
    PxRigidStatic* floor = Floor();
    PxRigidDynamic* a = Box(2, 0);
    PxRigidDynamic* b = Box(4, 0);
    constexpr PxU32 both = PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    EXPECT_EQ(m_Scene->getNbActors(both), 3u);
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 2u);
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 0u);
    PxRigidActor* listed[4] = {};
    EXPECT_EQ(m_Scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, listed, 4, 1), 1u);
    EXPECT_EQ(listed[0], b);
    EXPECT_EQ(a->getConcreteType(), PxConcreteType::eRIGID_DYNAMIC);
    EXPECT_EQ(floor->getConcreteType(), PxConcreteType::eRIGID_STATIC);
    m_Scene->removeActor(*a);
    EXPECT_EQ(a->getScene(), nullptr);
    a->release();
    // The scene releases what it still holds.
    m_Scene->release();
    m_Scene = nullptr;
    EXPECT_EQ(ReportLivePhysicsKitObjects(), (std::vector<std::string>{"PxFoundation", "PxPhysics", "PxMaterial"}));
}

TEST_F(PhysicsKitStandInTest, ALongRunKeepsTheCallLogBounded)
{
    for (int call = 0; call < 70000; ++call)
        m_Material->setRestitution(call % 2 ? 0.5f : 0.25f);
    const std::vector<std::string>& log = GetPhysicsKitCallLog();
    EXPECT_LE(log.size(), 65536u);
    EXPECT_GT(log.size(), 30000u);
    EXPECT_EQ(log.back(), "PxMaterial::setRestitution 0.5");
}

TEST_F(PhysicsKitStandInTest, AnEmptySceneTakesNoBulletMemoryAndItsFirstBodyFallsWithTheGravitySetBefore)
{
    ASSERT_NE(m_Scene, nullptr);
    const int before = m_Allocator.total;
    m_Scene->setGravity(PxVec3(0, -2.0f, 0));
    m_Scene->setBounceThresholdVelocity(3.0f);
    Step(1.0f / 50, 5);
    EXPECT_EQ(m_Allocator.total, before) << "an empty scene steps without a Bullet world";

    PxRigidDynamic* box = Box(10.0f, 0);
    EXPECT_GT(m_Allocator.total, before);
    Step(1.0f / 50, 50);
    EXPECT_NEAR(box->getLinearVelocity().y, -2.0f, 0.01f);
    EXPECT_EQ(m_Scene->getBounceThresholdVelocity(), 3.0f);
    box->release();
}

TEST_F(PhysicsKitStandInTest, HeightFieldsKeepTheirSamplesAndModifyARectangleClippedToTheField)
{
    std::vector<PxHeightFieldSample> samples(3 * 4);
    for (size_t index = 0; index < samples.size(); ++index)
        samples[index].height = int16_t(index * 10);
    PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 4;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.thickness = -2.0f;
    desc.convexEdgeThreshold = 4.0f;
    PxHeightField* field = m_Physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 4u);
    EXPECT_EQ(field->getThickness(), -2.0f);
    EXPECT_EQ(field->getSample(2, 1).height, 90);
    EXPECT_NE(field->getBulletShape(), nullptr);

    // Two rows of two from (row 2, column 3): only the corner lies inside.
    PxHeightFieldSample edit[4];
    for (PxHeightFieldSample& sample : edit)
        sample.height = 7;
    PxHeightFieldDesc change = desc;
    change.nbRows = 2;
    change.nbColumns = 2;
    change.samples.data = edit;
    EXPECT_TRUE(field->modifySamples(3, 2, change));
    EXPECT_EQ(field->getSample(2, 3).height, 7);
    EXPECT_EQ(field->getSample(2, 2).height, 100);
    EXPECT_EQ(FindPhysicsKitCalls("PxHeightField::modifySamples"),
              std::vector<std::string>{"PxHeightField::modifySamples 3 2 2 2"});
    m_Errors.reports.clear();
    EXPECT_FALSE(field->modifySamples(4, 0, change)) << "starts past the last column";
    EXPECT_EQ(m_Errors.reports.size(), 1u);

    PxHeightFieldDesc tooSmall = desc;
    tooSmall.nbRows = 1;
    EXPECT_EQ(m_Physics->createHeightField(tooSmall), nullptr);
    field->release();
}

namespace physics_kit_event_tests {
// What the scene's event callback heard, one line per pair.
class RecordingEvents : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxRigidActor**, PxU32) override {}
    void onSleep(PxRigidActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i) {
            Heard heard;
            heard.events = pairs[i].events;
            heard.flags = pairs[i].flags;
            heard.headerFlags = header.flags;
            heard.shapes[0] = pairs[i].shapes[0];
            heard.shapes[1] = pairs[i].shapes[1];
            PxContactPairPoint points[4];
            heard.points = pairs[i].extractContacts(points, 4);
            if (heard.points)
                heard.first = points[0];
            contacts.push_back(heard);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        triggers.insert(triggers.end(), pairs, pairs + count);
    }

    struct Heard
    {
        uint16_t events = 0, flags = 0, headerFlags = 0;
        PxShape* shapes[2] = {nullptr, nullptr};
        PxU32 points = 0;
        PxContactPairPoint first;
    };
    int Count(uint16_t event) const
    {
        int count = 0;
        for (const Heard& heard : contacts)
            count += heard.events == event;
        return count;
    }
    std::vector<Heard> contacts;
    std::vector<PxTriggerPair> triggers;
};
} // namespace physics_kit_event_tests

using physics_kit_event_tests::RecordingEvents;

TEST_F(PhysicsKitStandInTest, TouchesAreFoundKeptAndLostAsTheFilterAsked)
{
    RecordingEvents events;
    m_Scene->setSimulationEventCallback(&events);
    PxRigidStatic* floor = Floor();
    PxRigidDynamic* box = Box(1.2f, 3);
    Step(1.0f / 50, 30);
    ASSERT_EQ(events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    const RecordingEvents::Heard& found = events.contacts.front();
    EXPECT_GT(found.points, 0u);
    EXPECT_TRUE(found.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
    // The normal points from the second shape towards the first.
    PxShape* boxShape = nullptr;
    box->getShapes(&boxShape, 1);
    const float up = found.shapes[0] == boxShape ? 1.0f : -1.0f;
    EXPECT_NEAR(found.first.normal.y, up, 1e-3f);
    // A stay every step while the box moves.
    EXPECT_GT(events.Count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 5);
    EXPECT_EQ(events.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);

    // The floor's shape goes: its touch is reported lost at the next fetch, as of a removed shape.
    events.contacts.clear();
    PxShape* floorShape = nullptr;
    floor->getShapes(&floorShape, 1);
    floor->detachShape(*floorShape);
    Step(1.0f / 50, 1);
    ASSERT_EQ(events.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    const RecordingEvents::Heard& lost = events.contacts.back();
    EXPECT_EQ(lost.flags,
              found.shapes[0] == boxShape ? PxContactPairFlag::eREMOVED_SHAPE_1 : PxContactPairFlag::eREMOVED_SHAPE_0);
    EXPECT_EQ(lost.headerFlags, 0);
    m_Scene->setSimulationEventCallback(nullptr);
}

TEST_F(PhysicsKitStandInTest, TriggerOverlapsAreReportedWithoutStoppingTheBody)
{
    RecordingEvents events;
    m_Scene->setSimulationEventCallback(&events);
    PxRigidStatic* gate = m_Physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* sensor = gate->createShape(PxBoxGeometry(2, 0.25f, 2), *m_Material,
                                        PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
    m_Scene->addActor(*gate);
    PxRigidDynamic* box = Box(1.0f, 0);
    Step(1.0f / 50, 60);
    EXPECT_LT(box->getGlobalPose().p.y, -2.0f);
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.triggers[0].triggerShape, sensor);
    EXPECT_EQ(events.triggers[0].otherActor, box);
    EXPECT_TRUE(events.contacts.empty());

    // A pair injected into the next fetch arrives as given.
    events.triggers.clear();
    PxTriggerPair pair;
    pair.triggerShape = sensor;
    pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
    pair.flags = PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    InjectPhysicsKitTriggerPair(*m_Scene, pair);
    Step(1.0f / 50, 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].flags, PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
    m_Scene->setSimulationEventCallback(nullptr);
}

TEST_F(PhysicsKitStandInTest, AReportOfAShapeWhoseActorIsReleasedLaterNamesTheActorRemoved)
{
    RecordingEvents events;
    m_Scene->setSimulationEventCallback(&events);
    Floor();
    PxRigidDynamic* box = Box(1.0f, 3);
    Step(1.0f / 50, 5);
    ASSERT_EQ(events.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    // The box loses its shape, then goes itself before the next fetch: the waiting loss report must not lead to it.
    PxShape* shape = nullptr;
    box->getShapes(&shape, 1);
    const bool boxFirst = events.contacts.front().shapes[0] == shape;
    box->detachShape(*shape);
    box->release();
    events.contacts.clear();
    Step(1.0f / 50, 1);
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].headerFlags,
              boxFirst ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1);
    m_Scene->setSimulationEventCallback(nullptr);
}

TEST_F(PhysicsKitStandInTest, ATriggerShapeOnABodyReportsWithoutHoldingTheBodyUp)
{
    RecordingEvents events;
    m_Scene->setSimulationEventCallback(&events);
    Floor();
    // A box with a wide trigger hanging 1 below it: the box lands on its own shape, the trigger overlaps the floor.
    PxRigidDynamic* box = Box(3.0f, 0);
    PxShape* sensor = box->createShape(PxBoxGeometry(1, 0.25f, 1), *m_Material,
                                       PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
    sensor->setLocalPose(PxTransform(PxVec3(0, -1, 0)));
    Step(1.0f / 50, 100);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.05f);
    ASSERT_FALSE(events.triggers.empty());
    EXPECT_EQ(events.triggers[0].triggerShape, sensor);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    m_Scene->setSimulationEventCallback(nullptr);
}
