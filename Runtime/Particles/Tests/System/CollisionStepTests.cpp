// The collision step over hand-placed particles of a live system: planes, a stand-in world that logs its rays,
// the ray window, the cache, removal and the recorded events.
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cmath>
#include <vector>

namespace collisionsteptests {

// A floor at y = 0 that answers every ray crossing it downwards, and logs the particles (x = index) of each batch.
class FloorWorld : public RaycastInterface
{
public:
    int BatchRaycast(const dynamic_array<BatchRaycastRay>& rays, dynamic_array<BatchRaycastHit>& hits, uint32_t, bool,
                     int candidateLimit, int, bool) override
    {
        std::vector<int> batch;
        for (const BatchRaycastRay& ray : rays)
            batch.push_back(static_cast<int>(std::lround(ray.start.x)));
        log.push_back(batch);
        if (candidateLimit <= 0)
            return 0;
        int written = 0;
        for (size_t r = 0; r < rays.size(); ++r) {
            const BatchRaycastRay& ray = rays[r];
            if (!(ray.start.y >= 0.0f && ray.end.y < 0.0f))
                continue;
            const float u = ray.start.y / (ray.start.y - ray.end.y);
            BatchRaycastHit& hit = hits[size_t(written++)];
            hit.rayIndex = static_cast<int32_t>(r);
            hit.point = ray.start + (ray.end - ray.start) * u;
            hit.normal = Vector3f(0, 1, 0);
            // Particles with odd x hit the second collider of one body.
            const bool second = (std::lround(ray.start.x) % 2) != 0;
            hit.colliderInstanceID = second ? 902 : 901;
            hit.bodyInstanceID = bodyOf(std::lround(ray.start.x));
        }
        return written;
    }
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, int, RaycastHit&) override { return false; }
    void RaycastAll(const Vector3f&, const Vector3f&, float, uint32_t, int, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    std::vector<std::vector<int>> log;
    int (*bodyOf)(long) = [](long) { return 900; };
};

class CollisionStepTest : public ParticleUpdateTest
{
protected:
    void TearDown() override
    {
        SetRaycastInterface(nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, nullptr);
        ParticleUpdateTest::TearDown();
    }

    // The quality level in force shares budget rays a frame among the cached systems.
    void SetRaycastBudget(int budget)
    {
        QualitySettings* quality = Produce<QualitySettings>();
        quality->Reset();
        quality->CheckConsistency();
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, quality);
        quality->SetParticleRaycastBudget(budget);
    }

    // A stopped world-space system with nothing to emit and its collision module on.
    ParticleSystem& MakeColliding(int32_t type)
    {
        ParticleSystem& system = MakeSystem(0.0f, 10.0f, 5);
        system.Stop();
        system.SetSimulationSpace(1);
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = type;
        return system;
    }

    // count particles at (i, y, 0) moving by velocity, size 0.2, no age.
    static void Place(ParticleSystem& system, uint32_t count, float y, const Vector3f& velocity)
    {
        ParticleArrays& particles = *system.GetParticleArrays();
        ASSERT_TRUE(particles.Resize(count));
        for (uint32_t i = 0; i < count; ++i) {
            particles.position[i] = Vector3f(float(i), y, 0);
            particles.velocity[i] = velocity;
            particles.animatedVelocity[i] = Vector3f(0, 0, 0);
            particles.size[i] = 0.2f;
            particles.lifetimePercent[i] = 1.0f;
            particles.invStartLifetime[i] = 0.1f;
        }
    }

    // A plane through the origin facing +y from a placed transform.
    void AddGroundPlane(ParticleSystem& system)
    {
        GameObject& ground = MakePlacedGameObject("Ground", Vector3f(0, 0, 0));
        system.GetCollisionModule().planes[0] = PPtr<Transform>(ground.QueryTransform());
    }

    static void Step(ParticleSystem& system, float dt, int32_t budget = 1 << 20)
    {
        ParticleRuntimeState& state = system.GetState();
        state.rayBudget = budget;
        system.GetCollisionModule().Update(system, state, *system.GetParticleArrays(), 0, dt);
    }

    static void ExpectVector(const Vector3f& actual, const Vector3f& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f);
        EXPECT_NEAR(actual.y, expected.y, 1e-5f);
        EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    }
};

// ---- Planes ----

TEST_F(CollisionStepTest, PlaneResponsesFollowBounceDampenAndKillSpeed)
{
    struct Case
    {
        const char* name;
        Vector3f velocity;
        float bounce, dampen, minKillSpeed;
        uint32_t survivors;
        Vector3f position, endVelocity;
    };
    const Case cases[] = {
        {"full bounce", {0, -1, 0}, 1.0f, 0.0f, 0.0f, 1, {0, 0.15f, 0}, {0, 1, 0}},
        {"resting is parallel", {0, 0, 0}, 1.0f, 0.0f, 0.0f, 1, {0, 0.05f, 0}, {0, 0, 0}},
        {"no bounce keeps the tangent", {1, -1, 0}, 0.0f, 0.0f, 0.0f, 1, {0, 0.1f, 0}, {1, 0, 0}},
        {"dampened to a stop is removed", {0, -1, 0}, 1.0f, 1.0f, 0.1f, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeColliding(CollisionModule::kPlanes);
        CollisionModule& collision = system.GetCollisionModule();
        collision.m_Bounce.scalar = c.bounce;
        collision.m_Dampen.scalar = c.dampen;
        collision.minKillSpeed = c.minKillSpeed;
        collision.collisionMessages = true;
        AddGroundPlane(system);
        collision.GatherPlanes(system.GetState());
        ASSERT_EQ(system.GetState().collisionPlaneCount, 1);
        Place(system, 1, 0.05f, c.velocity);
        Step(system, 0.02f);
        const ParticleArrays& particles = *system.GetParticleArrays();
        ASSERT_EQ(particles.GetParticleCount(), c.survivors);
        if (c.survivors == 1) {
            ExpectVector(particles.position[0], c.position);
            ExpectVector(particles.velocity[0], c.endVelocity);
        }
        EXPECT_TRUE(particles.GetRecordingCollisionEvents().empty()) << "planes record no events";
        CollisionModule::FreePlanes(system.GetState());
    }
}

TEST_F(CollisionStepTest, PlanesOutsideTheRadiusAndUnresolvedReferencesDoNothing)
{
    ParticleSystem& system = MakeColliding(CollisionModule::kPlanes);
    CollisionModule& collision = system.GetCollisionModule();
    collision.planes[1] = PPtr<Transform>(123456);
    AddGroundPlane(system);
    collision.GatherPlanes(system.GetState());
    EXPECT_EQ(system.GetState().collisionPlaneCount, 1) << "the dangling reference leaves no gap";
    Place(system, 1, 0.5f, Vector3f(0, -1, 0));
    Step(system, 0.02f);
    ExpectVector(system.GetParticleArrays()->position[0], Vector3f(0, 0.5f, 0));
    CollisionModule::FreePlanes(system.GetState());
}

// Simulating in the emitter's space 2 m up, the ground plane lies at local y = -2: a particle just above it bounces,
// and one at the plane's world height does not.
TEST_F(CollisionStepTest, PlanesMoveIntoTheEmittersSpace)
{
    ParticleSystem& system = MakeColliding(CollisionModule::kPlanes);
    system.SetSimulationSpace(0);
    system.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 2, 0));
    system.UpdateEmitterMatrices();
    AddGroundPlane(system);
    CollisionModule& collision = system.GetCollisionModule();
    collision.GatherPlanes(system.GetState());
    collision.PlanesToSimulationSpace(system.GetSettings(), system.GetState());
    Place(system, 2, -1.95f, Vector3f(0, -1, 0));
    system.GetParticleArrays()->position[1] = Vector3f(1, 0.05f, 0);
    Step(system, 0.02f);
    ExpectVector(system.GetParticleArrays()->position[0], Vector3f(0, -1.85f, 0));
    ExpectVector(system.GetParticleArrays()->velocity[0], Vector3f(0, 1, 0));
    ExpectVector(system.GetParticleArrays()->velocity[1], Vector3f(0, -1, 0));
    CollisionModule::FreePlanes(system.GetState());
}

TEST_F(CollisionStepTest, HalfTheLifeLostPerCollisionRemovesAtTheSecond)
{
    ParticleSystem& system = MakeColliding(CollisionModule::kPlanes);
    system.GetCollisionModule().m_EnergyLossOnCollision.scalar = 0.5f;
    AddGroundPlane(system);
    system.GetCollisionModule().GatherPlanes(system.GetState());
    Place(system, 1, 0.05f, Vector3f(0, -1, 0));
    Step(system, 0.02f);
    ASSERT_EQ(system.GetParticleCount(), 1u);
    EXPECT_NEAR(system.GetParticleArrays()->lifetimePercent[0], 51.0f, 1e-4f);
    system.GetParticleArrays()->position[0] = Vector3f(0, 0.05f, 0);
    system.GetParticleArrays()->velocity[0] = Vector3f(0, -1, 0);
    Step(system, 0.02f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    CollisionModule::FreePlanes(system.GetState());
}

// A bounce fires the collision child once, at the particle's reflected position, after the frame's jobs.
TEST_F(CollisionStepTest, ABounceFiresTheCollisionChildWhereItBounced)
{
    ParticleSystem& child = MakeSystem(0.0f, 10.0f, 7);
    child.Stop();
    child.Clear();
    EmissionModule& burst = child.GetEmissionModule();
    burst.m_BurstCount = 1;
    burst.time[0] = 0.0f;
    burst.cnt[0] = burst.cntmax[0] = 2;
    ParticleSystem& system = MakeColliding(CollisionModule::kPlanes);
    system.Play();
    AddGroundPlane(system);
    system.GetSubModule().enabled = true;
    system.GetSubModule().subEmitterCollision.system = &child;
    Place(system, 1, 0.05f, Vector3f(3, -1, 0));
    system.GetParticleArrays()->position[0].x = 2.0f;
    RunFrame();
    ASSERT_EQ(child.GetParticleCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        // Moved to (2.06, 0.03), reflected to 0.17 above the plane.
        EXPECT_NEAR(child.GetParticleArrays()->position[i].y, 0.17f, 0.01f);
        EXPECT_NEAR(child.GetParticleArrays()->position[i].x, 2.06f, 0.01f);
    }
    // Nothing touches the plane in the next frame: no more children.
    RunFrame();
    EXPECT_EQ(child.GetParticleCount(), 2u);
}

// ---- World ----

TEST_F(CollisionStepTest, WorldHitsBounceOffTheColliderNormal)
{
    FloorWorld world;
    SetRaycastInterface(&world);
    ParticleSystem& system = MakeColliding(CollisionModule::kWorld);
    // Moved 0.1 down this step, from 0.05 above the floor to 0.05 below.
    Place(system, 2, -0.05f, Vector3f(0, -5, 0));
    Step(system, 0.02f);
    const ParticleArrays& particles = *system.GetParticleArrays();
    ASSERT_EQ(world.log.size(), 1u);
    for (uint32_t i = 0; i < 2; ++i) {
        ExpectVector(particles.velocity[i], Vector3f(0, 5, 0));
        EXPECT_NEAR(particles.position[i].y, 0.05f, 1e-4f);
    }
}

TEST_F(CollisionStepTest, WithoutTheChosenWorldNothingCollides)
{
    FloorWorld world;
    for (bool withWorld : {false, true}) {
        SCOPED_TRACE(withWorld ? "2D mode beside a 3D world" : "no physics");
        SetRaycastInterface(withWorld ? &world : nullptr);
        ParticleSystem& system = MakeColliding(CollisionModule::kWorld);
        if (withWorld)
            system.GetCollisionModule().collisionMode = CollisionModule::kCollide2D;
        Place(system, 1, -0.05f, Vector3f(0, -5, 0));
        Step(system, 0.02f);
        ExpectVector(system.GetParticleArrays()->velocity[0], Vector3f(0, -5, 0));
        EXPECT_TRUE(world.log.empty());
    }
}

TEST_F(CollisionStepTest, BudgetedRaysWalkTheParticlesAcrossFramesAndWrap)
{
    FloorWorld world;
    SetRaycastInterface(&world);
    ParticleSystem& system = MakeColliding(CollisionModule::kWorld);
    system.GetCollisionModule().quality = 1;
    Place(system, 25, 5.0f, Vector3f(0, -1, 0));
    for (int frame = 0; frame < 4; ++frame)
        Step(system, 0.02f, 10);
    ASSERT_EQ(world.log.size(), 4u);
    const std::pair<int, int> windows[] = {{0, 9}, {10, 19}, {20, 24}, {0, 9}};
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_FALSE(world.log[k].empty());
        EXPECT_EQ(world.log[k].front(), windows[k].first) << "frame " << k;
        EXPECT_EQ(world.log[k].back(), windows[k].second) << "frame " << k;
        EXPECT_EQ(world.log[k].size(), size_t(windows[k].second - windows[k].first + 1));
    }
    EXPECT_EQ(system.GetState().rayBudget, 0);
}

// Through the manager's frames: the level's budget of 10 walks 25 particles' rays; at quality 2 rays go out every
// fifth frame only and the cache they filled answers in the frames between.
TEST_F(CollisionStepTest, TheFrameBudgetWalksTheRaysAndLowQualityCastsEveryFifthFrame)
{
    FloorWorld world;
    SetRaycastInterface(&world);
    SetRaycastBudget(10);
    ParticleSystem& walking = MakeColliding(CollisionModule::kWorld);
    walking.GetCollisionModule().quality = 1;
    walking.Play();
    Place(walking, 25, 5.0f, Vector3f(0, -0.01f, 0));
    for (int frame = 0; frame < 4; ++frame)
        RunFrame();
    ASSERT_EQ(world.log.size(), 4u);
    const std::pair<int, int> windows[] = {{0, 9}, {10, 19}, {20, 24}, {0, 9}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(world.log[k].front(), windows[k].first) << "frame " << k;
        EXPECT_EQ(world.log[k].back(), windows[k].second) << "frame " << k;
    }
    walking.GetCollisionModule().enabled = false;

    world.log.clear();
    ParticleSystem& sparse = MakeColliding(CollisionModule::kWorld);
    sparse.GetCollisionModule().quality = 2;
    sparse.Play();
    // 0.2 m a frame from 1.5 m: the rays of frame 4 (from 0.7 m, four voxels long) find the floor, which the
    // particles cross in frame 7.
    Place(sparse, 25, 1.5f, Vector3f(0, -10.0f, 0));
    std::vector<size_t> castsAfter;
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
        castsAfter.push_back(world.log.size());
    }
    EXPECT_EQ(castsAfter, (std::vector<size_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2}));
    const ParticleArrays& particles = *sparse.GetParticleArrays();
    ASSERT_EQ(particles.GetParticleCount(), 25u);
    for (uint32_t i = 0; i < 25; ++i)
        EXPECT_EQ(particles.velocity[i].y > 0.0f, i < 10) << "particle " << i << ": only the cached ones bounced";
}

TEST_F(CollisionStepTest, TheCacheAnswersForParticlesOutsideTheWindow)
{
    FloorWorld world;
    SetRaycastInterface(&world);
    ParticleSystem& system = MakeColliding(CollisionModule::kWorld);
    CollisionModule& collision = system.GetCollisionModule();
    collision.quality = 1;
    collision.voxelSize = 0.0f; // a script may store 0: held in range where it divides
    // Two particles in one voxel heading down: the ray of the first (long, four voxels) finds the floor.
    Place(system, 2, 0.00005f, Vector3f(0, -1, 0));
    system.GetParticleArrays()->position[1] = Vector3f(0.00001f, 0.00005f, 0);
    Step(system, 0.00001f, 1);
    ASSERT_EQ(world.log.size(), 1u);
    EXPECT_EQ(collision.cache.GetSize(), 1u);
    // Next step both are past the floor; only the second casts, the first is answered by the cache.
    system.GetParticleArrays()->position[0] = Vector3f(0, -0.00001f, 0);
    system.GetParticleArrays()->position[1] = Vector3f(0.00001f, 0.0001f, 0);
    system.GetState().nextRayIndex = 1;
    Step(system, 0.0001f, 1);
    ASSERT_EQ(world.log.size(), 2u);
    EXPECT_EQ(world.log[1].size(), 1u);
    EXPECT_GT(system.GetParticleArrays()->velocity[0].y, 0.0f) << "the cached floor reflected the first";
}

TEST_F(CollisionStepTest, EventsGroupByBodyInWorldSpace)
{
    FloorWorld world;
    world.bodyOf = [](long x) { return x < 2 ? 950 : 940; };
    SetRaycastInterface(&world);
    ParticleSystem& system = MakeColliding(CollisionModule::kWorld);
    system.GetCollisionModule().collisionMessages = true;
    Place(system, 3, -0.05f, Vector3f(0, -5, 0));
    Step(system, 0.02f);
    const dynamic_array<ParticleCollisionEvent>& events = system.GetParticleArrays()->GetRecordingCollisionEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bodyInstanceID, 940) << "sorted by body";
    EXPECT_EQ(events[1].bodyInstanceID, 950);
    EXPECT_EQ(events[1].colliderInstanceID, 901) << "stable within a body";
    EXPECT_EQ(events[2].colliderInstanceID, 902);
    ExpectVector(events[0].velocity, Vector3f(0, -5, 0));
    ExpectVector(events[0].normal, Vector3f(0, 1, 0));
}

// ---- Cache keys ----

TEST(ParticleCollisionCacheKey, CellsAreVoxelsFourTimesTallAndTheDominantAxisPicksTheDirection)
{
    const Vector3f start(0.1f, 0.1f, 0.1f);
    const uint64_t base = ParticleCollisionCache::MakeKey(start, Vector3f(1, 0, 0), 0.5f);
    const std::pair<Vector3f, uint64_t> directions[] = {
        {{1, 0, 0}, 0},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, -1, 0}, 3}, {{0, 0, 1}, 4},
        {{0, 0, -1}, 5}, {{1, 1, 0}, 0},  {{0, 1, 1}, 2}, {{0, 0, 0}, 1},  {{1, -2, 0.5f}, 3},
    };
    for (const auto& [direction, code] : directions)
        EXPECT_EQ(ParticleCollisionCache::MakeKey(start, direction, 0.5f) ^ base, code)
            << direction.x << " " << direction.y << " " << direction.z;
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0.4f, 1.9f, 0.4f), Vector3f(1, 0, 0), 0.5f), base);
    EXPECT_NE(ParticleCollisionCache::MakeKey(Vector3f(0.6f, 0.1f, 0.1f), Vector3f(1, 0, 0), 0.5f), base);
    EXPECT_NE(ParticleCollisionCache::MakeKey(Vector3f(0.1f, 2.1f, 0.1f), Vector3f(1, 0, 0), 0.5f), base);
}

TEST(ParticleCollisionCacheKey, EntriesAreOverwrittenUnderOneKeyAndSurviveGrowth)
{
    ParticleCollisionCache cache;
    for (int k = 0; k < 500; ++k)
        cache.Insert(Vector3f(float(k), 0, 0), Vector3f(0, -1, 0), {Vector3f(0, 1, 0), float(k), k, k}, 1.0f);
    cache.Insert(Vector3f(3.5f, 0.5f, 0.5f), Vector3f(0, -2, 0), {Vector3f(0, 1, 0), -1.0f, 77, 78}, 1.0f);
    EXPECT_EQ(cache.GetSize(), 500u);
    ParticleCollisionCache::Plane plane;
    ASSERT_TRUE(cache.Lookup(Vector3f(3, 0, 0), Vector3f(0, -1, 0), 1.0f, plane));
    EXPECT_EQ(plane.colliderInstanceID, 77);
    ASSERT_TRUE(cache.Lookup(Vector3f(499, 0, 0), Vector3f(0, -1, 0), 1.0f, plane));
    EXPECT_EQ(plane.bodyInstanceID, 499);
    EXPECT_FALSE(cache.Lookup(Vector3f(499, 0, 0), Vector3f(0, 1, 0), 1.0f, plane)) << "another direction";
    ParticleCollisionCache copy = cache;
    EXPECT_TRUE(copy.Lookup(Vector3f(10, 0, 0), Vector3f(0, -1, 0), 1.0f, plane));
}

} // namespace collisionsteptests
