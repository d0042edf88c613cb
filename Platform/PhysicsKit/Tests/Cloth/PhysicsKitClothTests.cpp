// Cloth on Bullet's soft bodies: the cooker, the fabric, and cloth actors stepped in a scene.
#include "Platform/PhysicsKit/Tests/Support/KitTestSupport.h"

#include <cmath>

using namespace kit_test_support;

namespace cloth_kit_tests {
float Distance(const PxVec3& a, const PxVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

PxVec3 Up(const PxVec3& v, float dy)
{
    return PxVec3(v.x, v.y + dy, v.z);
}

// An n x n sheet of the given size in the x-z plane at height 0, from x = 0 towards -x; the row at x = 0 is fixed
// when asked.
struct Sheet
{
    std::vector<PxClothParticle> particles;
    std::vector<uint16_t> triangles;
    Sheet(int n, float size, bool fixFirstRow)
    {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                PxClothParticle p;
                p.pos = PxVec3(-size * i / (n - 1), 0, size * j / (n - 1) - size / 2);
                p.invWeight = fixFirstRow && i == 0 ? 0.0f : 1.0f;
                particles.push_back(p);
            }
        for (int i = 0; i + 1 < n; ++i)
            for (int j = 0; j + 1 < n; ++j) {
                const uint16_t a = uint16_t(i * n + j), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points = {static_cast<PxU32>(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
        desc.invMasses = {static_cast<PxU32>(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
        desc.triangles = {static_cast<PxU32>(triangles.size() / 3), 6, triangles.data()};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};

class ClothTest : public KitSceneTest
{
protected:
    // A cloth of the sheet in the scene, its fabric's creator reference already dropped.
    PxCloth* AddCloth(const Sheet& sheet, const PxTransform& pose = PxTransform(PxVec3(0, 0, 0)))
    {
        PxFabricCookerImpl cooker;
        EXPECT_TRUE(cooker.cook(sheet.Desc(), m_Scene->getGravity(), true));
        PxClothFabric* fabric = m_Physics->createClothFabric(cooker.getDescriptor());
        EXPECT_NE(fabric, nullptr);
        PxCloth* cloth = m_Physics->createCloth(pose, *fabric, sheet.particles.data());
        fabric->release();
        m_Scene->addActor(*cloth);
        cloth->setDampingCoefficient(PxVec3(0.5f, 0.5f, 0.5f));
        cloth->setSolverFrequency(120);
        return cloth;
    }
    static std::vector<PxClothParticle> Particles(PxCloth& cloth)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        EXPECT_NE(data, nullptr);
        std::vector<PxClothParticle> copy(data->particles, data->particles + cloth.getNbParticles());
        data->unlock();
        return copy;
    }
};

TEST_F(ClothTest, CookerSplitsPhasesAndTethersEachParticleToTheNearestFixedOne)
{
    Sheet sheet(4, 1.0f, true);
    PxFabricCookerImpl cooker;
    ASSERT_TRUE(cooker.cook(sheet.Desc(), PxVec3(-9.81f, 0, 0), true));
    PxClothFabric* fabric = m_Physics->createClothFabric(cooker.getDescriptor());
    ASSERT_NE(fabric, nullptr);
    // Gravity along x: the 12 x edges are vertical, the 12 z edges horizontal (the 9 diagonals lie on the
    // border of the two); each of the 21 edges two triangles share gives one bending link.
    ASSERT_EQ(fabric->getNbPhases(), 3u);
    EXPECT_EQ(fabric->getPhaseType(0), PxClothFabricPhaseType::eVERTICAL);
    EXPECT_EQ(fabric->getPhaseType(1), PxClothFabricPhaseType::eHORIZONTAL);
    EXPECT_GE(fabric->getNbPhaseConstraints(0), 12u);
    EXPECT_GE(fabric->getNbPhaseConstraints(1), 12u);
    EXPECT_EQ(fabric->getNbPhaseConstraints(0) + fabric->getNbPhaseConstraints(1), 33u);
    EXPECT_EQ(fabric->getPhaseType(2), PxClothFabricPhaseType::eBENDING);
    EXPECT_EQ(fabric->getNbPhaseConstraints(2), 21u);
    ASSERT_EQ(fabric->getNbTethers(), 16u);
    EXPECT_EQ(fabric->getTetherAnchor(13), 1u);
    EXPECT_NEAR(fabric->getTetherLength(13), 1.0f, 1e-5f);
    fabric->release();
}

TEST_F(ClothTest, CookerAndFabricRefuseBadDescriptions)
{
    Sheet sheet(2, 1.0f, false);
    sheet.triangles[4] = 9;
    PxFabricCookerImpl cooker;
    EXPECT_FALSE(cooker.cook(sheet.Desc(), PxVec3(0, -1, 0)));
    PxClothMeshDesc empty;
    EXPECT_FALSE(cooker.cook(empty, PxVec3(0, -1, 0)));
    const PxU32 sets[1] = {1};
    const PxU32 indices[2] = {0, 7};
    const PxReal rest[1] = {1};
    const PxClothFabricPhase phase{PxClothFabricPhaseType::eVERTICAL, 0};
    PxClothFabricDesc desc;
    desc.nbParticles = 4;
    desc.nbPhases = 1;
    desc.phases = &phase;
    desc.nbSets = 1;
    desc.sets = sets;
    desc.indices = indices;
    desc.restvalues = rest;
    EXPECT_EQ(m_Physics->createClothFabric(desc), nullptr);
    EXPECT_EQ(m_Errors.reports.size(), 3u);
}

TEST_F(ClothTest, FreeEdgeOfAFixedSheetHangsItsLengthBelowTheFixedEdge)
{
    PxCloth* cloth = AddCloth(Sheet(4, 1.0f, true));
    cloth->setTetherConfig(PxClothTetherConfig{1.0f, 1.0f});
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 1u);
    Step(0.02f, 150);
    const std::vector<PxClothParticle> particles = Particles(*cloth);
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(particles[j].pos.y, 0.0f);
        EXPECT_NEAR(particles[12 + j].pos.y, -1.0f, 0.1f) << j;
    }
    const PxBounds3 bounds = cloth->getWorldBounds(1.0f);
    EXPECT_NEAR(bounds.minimum.y, -1.0f, 0.1f);
    EXPECT_FLOAT_EQ(bounds.maximum.y, 0.0f);
}

TEST_F(ClothTest, SphereUnderASheetKeepsEveryNodeOutOfItsRadius)
{
    PxCloth* cloth = AddCloth(Sheet(8, 2.0f, false), PxTransform(PxVec3(1, 0, 0)));
    const PxClothCollisionSphere sphere{PxVec3(-1, -0.8f, 0), 0.5f};
    cloth->setCollisionSpheres(&sphere, 1);
    cloth->setFrictionCoefficient(0.5f);
    float lowest = 0;
    for (int step = 0; step < 100; ++step) {
        ASSERT_TRUE(StepScene(0.02f));
        for (const PxClothParticle& particle : Particles(*cloth)) {
            ASSERT_GE(Distance(particle.pos, sphere.pos), sphere.radius - 0.01f) << step;
            lowest = std::min(lowest, particle.pos.y);
        }
    }
    // The sheet did fall onto it (its top is at -0.3).
    EXPECT_LT(lowest, -0.3f);
}

TEST_F(ClothTest, CapsuleBetweenTwoSpheresKeepsNodesOut)
{
    PxCloth* cloth = AddCloth(Sheet(8, 2.0f, false), PxTransform(PxVec3(1, 0, 0)));
    const PxClothCollisionSphere spheres[2] = {{PxVec3(-1, -0.8f, -1), 0.3f}, {PxVec3(-1, -0.8f, 1), 0.5f}};
    cloth->setCollisionSpheres(spheres, 2);
    cloth->addCollisionCapsule(0, 1);
    cloth->addCollisionCapsule(0, 2);
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 1u);
    Step(0.02f, 60);
    for (const PxClothParticle& particle : Particles(*cloth)) {
        const float t = std::clamp((particle.pos.z + 1) / 2, 0.0f, 1.0f);
        const float dy = particle.pos.y + 0.8f, dz = particle.pos.z - (-1 + 2 * t), dx = particle.pos.x + 1;
        EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.3f + 0.2f * t - 0.02f);
    }
    // A new count of spheres drops the capsules.
    cloth->setCollisionSpheres(spheres, 1);
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 0u);
}

TEST_F(ClothTest, MotionAndSeparationConstraintsHoldParticlesAfterTheStep)
{
    Sheet sheet(2, 1.0f, false);
    PxCloth* cloth = AddCloth(sheet);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    std::vector<PxClothParticleMotionConstraint> motion(4);
    for (int i = 0; i < 4; ++i)
        motion[i] =
            PxClothParticleMotionConstraint{Up(sheet.particles[i].pos, i == 0 ? 0.3f : 0.0f), i == 0 ? 0.0f : 0.2f};
    cloth->setMotionConstraints(motion.data());
    std::vector<PxClothParticleSeparationConstraint> separation(4);
    for (int i = 0; i < 4; ++i)
        separation[i] = PxClothParticleSeparationConstraint{Up(sheet.particles[i].pos, 0.5f), i == 3 ? 0.6f : 0.0f};
    cloth->setSeparationConstraints(separation.data());
    Step(0.02f, 50);
    const std::vector<PxClothParticle> particles = Particles(*cloth);
    EXPECT_FLOAT_EQ(particles[0].pos.y, 0.3f);
    EXPECT_LE(Distance(particles[1].pos, motion[1].pos), 0.2f + 1e-4f);
    // It started inside, 0.5 from the centre.
    EXPECT_GE(Distance(particles[3].pos, separation[3].pos), 0.6f - 1e-4f);
    PxClothParticleMotionConstraint read[4];
    EXPECT_TRUE(cloth->getMotionConstraints(read));
    cloth->setMotionConstraints(nullptr);
    EXPECT_FALSE(cloth->getMotionConstraints(read));
}

TEST_F(ClothTest, ParticleLockTeleportsAndRefusesASecondLock)
{
    PxCloth* cloth = AddCloth(Sheet(2, 1.0f, true));
    PxClothParticleData* data = cloth->lockParticleData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(cloth->lockParticleData(), nullptr);
    data->particles[3].pos = PxVec3(5, 6, 7);
    data->unlock();
    EXPECT_EQ(Particles(*cloth)[3].pos, PxVec3(5, 6, 7));
    std::vector<PxClothParticle> moved = Particles(*cloth);
    moved[2].pos = PxVec3(-1, -1, -1);
    cloth->setParticles(moved.data(), moved.data());
    EXPECT_EQ(Particles(*cloth)[2].pos, PxVec3(-1, -1, -1));
    moved[2].pos.x = NAN;
    cloth->setParticles(moved.data(), nullptr);
    EXPECT_EQ(Particles(*cloth)[2].pos, PxVec3(-1, -1, -1));
    EXPECT_EQ(m_Errors.reports.size(), 1u);
}

TEST_F(ClothTest, AReadOnlyLockBetweenStepsKeepsTheFallingSpeed)
{
    PxCloth* read = AddCloth(Sheet(3, 1.0f, false));
    PxCloth* untouched = AddCloth(Sheet(3, 1.0f, false), PxTransform(PxVec3(5, 0, 0)));
    for (int step = 0; step < 30; ++step) {
        ASSERT_TRUE(StepScene(0.02f));
        // Each lock reads and hands back the same particles (Particles locks and unlocks).
        Particles(*read);
    }
    const float fallen = Particles(*read)[4].pos.y;
    EXPECT_LT(fallen, -0.5f) << "about g t^2 / 2 = 1.8 without damping's share";
    EXPECT_NEAR(fallen, Particles(*untouched)[4].pos.y, 1e-4f);
}

TEST_F(ClothTest, SleepingOrWeightlessClothStaysWhereItIs)
{
    PxCloth* sleeper = AddCloth(Sheet(2, 1.0f, false));
    sleeper->putToSleep();
    PxCloth* floating = AddCloth(Sheet(2, 1.0f, false), PxTransform(PxVec3(5, 0, 0)));
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    Step(0.02f, 10);
    EXPECT_FLOAT_EQ(Particles(*sleeper)[3].pos.y, 0.0f);
    EXPECT_FLOAT_EQ(Particles(*floating)[3].pos.y, 0.0f);
    floating->setExternalAcceleration(PxVec3(0, 5, 0));
    sleeper->wakeUp();
    Step(0.02f, 10);
    EXPECT_LT(Particles(*sleeper)[3].pos.y, -0.05f);
    EXPECT_GT(Particles(*floating)[3].pos.y, 0.02f);
    // A cloth slower than its sleep speed for a while falls asleep.
    floating->setExternalAcceleration(PxVec3(0, 0, 0));
    floating->setSleepLinearVelocity(1e6f);
    Step(0.02f, 25);
    EXPECT_TRUE(floating->isSleeping());
}

TEST_F(ClothTest, TargetPoseLeavesFreeParticlesBehindByTheInertiaScale)
{
    PxCloth* cloth = AddCloth(Sheet(2, 1.0f, true));
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setLinearInertiaScale(PxVec3(0.5f, 0.5f, 0.5f));
    cloth->setTargetPose(PxTransform(PxVec3(0, 0, 0.1f)));
    Step(0.02f, 1);
    const std::vector<PxClothParticle> particles = Particles(*cloth);
    EXPECT_NEAR(cloth->getGlobalPose().p.z, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(particles[0].pos.z, -0.5f);
    EXPECT_LT(particles[3].pos.z, 0.5f - 0.01f);
}

TEST_F(ClothTest, FabricLivesWhileAClothUsesItAndTheSceneReleasesItsCloths)
{
    Sheet sheet(2, 1.0f, false);
    PxFabricCookerImpl cooker;
    ASSERT_TRUE(cooker.cook(sheet.Desc(), PxVec3(0, -1, 0)));
    PxClothFabric* fabric = m_Physics->createClothFabric(cooker.getDescriptor());
    PxCloth* kept = m_Physics->createCloth(PxTransform(PxVec3(0, 0, 0)), *fabric, sheet.particles.data());
    PxCloth* inScene = m_Physics->createCloth(PxTransform(PxVec3(0, 0, 0)), *fabric, sheet.particles.data());
    m_Scene->addActor(*inScene);
    EXPECT_EQ(fabric->getReferenceCount(), 3u);
    fabric->release();
    kept->release();
    EXPECT_EQ(fabric->getReferenceCount(), 1u);
    m_Scene->release();
    m_Scene = nullptr;
    for (const std::string& kind : ReportLivePhysicsKitObjects())
        EXPECT_TRUE(kind != "PxCloth" && kind != "PxClothFabric") << kind;
}
} // namespace cloth_kit_tests
