#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <cstring>
#include <vector>

namespace collisionthreadtests {

// A floor at y = -0.05 that keeps nothing between calls, so jobs may cast at once.
class StatelessFloor : public RaycastInterface
{
public:
    static constexpr float kHeight = -0.05f;
    int BatchRaycast(const dynamic_array<BatchRaycastRay>& rays, dynamic_array<BatchRaycastHit>& hits, uint32_t, bool,
                     int, int, bool) override
    {
        int written = 0;
        for (size_t r = 0; r < rays.size(); ++r) {
            const BatchRaycastRay& ray = rays[r];
            if (!(ray.start.y >= kHeight && ray.end.y < kHeight))
                continue;
            const float u = (ray.start.y - kHeight) / (ray.start.y - ray.end.y);
            hits[size_t(written++)] = BatchRaycastHit{static_cast<int32_t>(r), ray.start + (ray.end - ray.start) * u,
                                                      Vector3f(0, 1, 0), 77, 78};
        }
        return written;
    }
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, int, RaycastHit&) override { return false; }
    void RaycastAll(const Vector3f&, const Vector3f&, float, uint32_t, int, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

class CollisionThreadTest : public ParticleUpdateTest
{
protected:
    void TearDown() override
    {
        SetRaycastInterface(nullptr);
        ParticleUpdateTest::TearDown();
    }

    // Eight falling systems colliding on their jobs (planes, the world with events, the world with a random
    // dampen), twenty frames on the given number of workers: every particle's position and velocity, and how
    // many events were recorded.
    std::vector<Vector3f> RunEightColliding(int workers, size_t& events)
    {
        CreateJobSystem(workers);
        StatelessFloor floor;
        SetRaycastInterface(&floor);
        GameObject& ground = MakePlacedGameObject("Ground", Vector3f(0, -0.1f, 0));
        std::vector<ParticleSystem*> systems;
        for (uint32_t n = 0; n < 8; ++n) {
            ParticleSystem& system = MakeSystem(30.0f + 10.0f * float(n), 1.0f, 21 + n);
            system.SetGravityModifier(1.0f);
            system.SetSimulationSpace(1);
            CollisionModule& collision = system.GetCollisionModule();
            collision.enabled = true;
            collision.ReseedRandom(system.GetSettings());
            collision.type = n % 3 == 0 ? CollisionModule::kPlanes : CollisionModule::kWorld;
            collision.planes[0] = PPtr<Transform>(ground.QueryTransform());
            collision.collisionMessages = n % 3 == 1;
            collision.m_Bounce.scalar = 0.6f;
            if (n % 3 == 2) {
                const Keyframe<float> low[] = {Keyframe<float>(0.0f, 0.1f)};
                const Keyframe<float> high[] = {Keyframe<float>(0.0f, 0.5f)};
                collision.m_Dampen.minCurve.AssignKeys(low, low + 1);
                collision.m_Dampen.maxCurve.AssignKeys(high, high + 1);
                collision.m_Dampen.scalar = 1.0f;
                collision.m_Dampen.minMaxState = MinMaxCurveState::RandomBetweenScalars;
                collision.m_Dampen.RebuildCubicForm();
            }
            systems.push_back(&system);
        }
        events = 0;
        std::vector<Vector3f> values;
        for (int frame = 0; frame < 20; ++frame) {
            RunFrame();
            for (const ParticleSystem* system : systems)
                events += system->GetParticleArrays()->GetReadableCollisionEvents().size();
        }
        for (const ParticleSystem* system : systems) {
            const ParticleArrays& particles = *system->GetParticleArrays();
            for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
                values.push_back(particles.position[i]);
                values.push_back(particles.velocity[i]);
            }
        }
        for (ParticleSystem* system : systems) {
            system->Stop();
            system->Clear();
        }
        DestroyJobSystem();
        SetRaycastInterface(nullptr);
        return values;
    }
};

TEST_F(CollisionThreadTest, CollidingSystemsOnWorkersEqualTheInlineRunBitForBit)
{
    size_t inlineEvents = 0, workerEvents = 0;
    const std::vector<Vector3f> inlineRun = RunEightColliding(0, inlineEvents);
    const std::vector<Vector3f> workerRun = RunEightColliding(4, workerEvents);
    ASSERT_GT(inlineRun.size(), 100u);
    EXPECT_GT(inlineEvents, 0u);
    EXPECT_EQ(inlineEvents, workerEvents);
    ASSERT_EQ(inlineRun.size(), workerRun.size());
    size_t bounced = 0;
    for (size_t i = 0; i < inlineRun.size(); ++i) {
        ASSERT_EQ(std::memcmp(&inlineRun[i], &workerRun[i], sizeof(Vector3f)), 0) << i;
        if (i % 2 == 1 && inlineRun[i].y > 0.0f)
            ++bounced;
    }
    EXPECT_GT(bounced, 0u) << "some particles head up after a bounce";
}

} // namespace collisionthreadtests
