// 10,000 particles falling through the top of a box collider in one step of 0.02 s, collided by the collision
// step of the particle driver (world type, quality 0: one ray each through the 3D batch ray cast), against the same
// rays handed to RaycastInterface::BatchRaycast directly and the same response (bounce 0.5, three draws of the
// module's generator per hit) written plainly. A second pair collides the same particles with two planes (the
// ground and a wall) through the driver's planes query against the same tests and response written plainly. Both
// sides of each pair start every iteration from the same copied particles and checksum the velocities they leave.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsRaycastInterface.h"
#include "Runtime/Physics/PrimitiveColliders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// The plain sides' kill speed squared, kept where the compiler cannot fold it.
float g_PlainMinKillSqr = 0.0f;

namespace {
constexpr uint32_t kParticles = 10000;
constexpr float kStep = 0.02f;
constexpr float kFall = -10.0f;
constexpr float kBounce = 0.5f;
constexpr float kParallel = 1.1920929e-7f;
constexpr float kContactRadius = 0.00001f;
// The top of the ground box.
constexpr float kTop = 0.5f;

void RegisterBenchClasses()
{
    RegisterPhysicsClassCallbacks();
    RegisterParticlesClassCallbacks();
}

// The ground box at the origin (top at y = 0.5), the world's ray casts published, and a world-space system whose
// particles have just fallen through the top: 0.18 above it before the step, about 0.02 below after.
class CollisionScene
{
public:
    CollisionScene() : m_Objects(&RegisterBenchClasses)
    {
        m_Physics = static_cast<PhysicsManager*>(
            ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(0);
        GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
        static_cast<BoxCollider*>(ground->FindComponentExactClass(BoxCollider::kClassID))
            ->SetSize(Vector3f(100, 1, 100));
        SetRaycastInterface(&m_Rays);
        GameObject* spray = CreateGameObjectWithComponents("Spray", "Transform", "ParticleSystem", nullptr);
        system = static_cast<ParticleSystem*>(spray->FindComponentExactClass(ParticleSystem::kClassID));
        system->Stop();
        system->Clear();
        system->SetSimulationSpace(1);
        CollisionModule& collision = system->GetCollisionModule();
        collision.enabled = true;
        collision.type = CollisionModule::kWorld;
        collision.m_Bounce.scalar = kBounce;
        collision.m_Bounce.RebuildCubicForm();
        ParticleArrays& p = *system->GetParticleArrays();
        static_cast<void>(p.Resize(kParticles));
        for (uint32_t i = 0; i < kParticles; ++i) {
            p.position[i] = Vector3f(float(i % 100) * 0.4f - 20.0f, kTop - 0.02f - 0.0001f * float(i % 7),
                                     float(i / 100) * 0.4f - 20.0f);
            p.velocity[i] = Vector3f(0.1f * float(i % 5), kFall, 0);
            p.animatedVelocity[i] = Vector3f(0, 0, 0);
            p.size[i] = 0.1f;
            p.lifetimePercent[i] = 1.0f;
            p.invStartLifetime[i] = 1.0f;
        }
        positions.assign(p.position.begin(), p.position.end());
        velocities.assign(p.velocity.begin(), p.velocity.end());
    }
    ~CollisionScene()
    {
        SetRaycastInterface(nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    }
    CollisionScene(const CollisionScene&) = delete;
    CollisionScene& operator=(const CollisionScene&) = delete;

    // Both sides start each iteration from the same particles.
    void Restore()
    {
        ParticleArrays& p = *system->GetParticleArrays();
        static_cast<void>(p.Resize(kParticles));
        std::memcpy(p.position.data(), positions.data(), sizeof(Vector3f) * kParticles);
        std::memcpy(p.velocity.data(), velocities.data(), sizeof(Vector3f) * kParticles);
    }

    double VelocityChecksum() const
    {
        const ParticleArrays& p = *system->GetParticleArrays();
        double sum = 0.0;
        for (uint32_t i = 0; i < p.GetParticleCount(); ++i)
            sum += double(p.velocity[i].x) + 3.0 * double(p.velocity[i].y);
        return sum;
    }

    ParticleSystem* system = nullptr;
    RaycastInterface& Rays() { return m_Rays; }
    std::vector<Vector3f> positions;
    std::vector<Vector3f> velocities;

private:
    ObjectModelBenchScope m_Objects;
    PhysicsManager* m_Physics = nullptr;
    PhysicsRaycastInterface m_Rays;
};

// Every particle bounced: upward at half its fall, its sideways speed kept.
void CheckBounced(benchmark::State& state, const CollisionScene& scene)
{
    double checksum = scene.VelocityChecksum();
    KeepInMemory(checksum);
    double expected = 0.0;
    for (uint32_t i = 0; i < kParticles; ++i)
        expected += double(0.1f * float(i % 5)) + 3.0 * double(-kFall * kBounce);
    CheckWork(state, std::fabs(checksum - expected) < 1e-2 * kParticles, "every particle bounced off the box") &&
        CheckWork(state, scene.system->GetParticleCount() == kParticles, "no particle was lost");
}

// The response both plain sides write: reflect the motion (velocity plus what the modules animate) about the
// contact plane, keep kBounce of the normal part; then the life loss (none here) and the kill-speed test (0:
// nobody), as the step does them.
void Respond(XorShiftRandom& random, Vector3f& position, Vector3f& velocity, const Vector3f& animated,
             float& lifetimePercent, const Vector3f& contact, const Vector3f& n)
{
    random.GetFloat();
    random.GetFloat();
    random.GetFloat();
    const Vector3f motion = velocity + animated;
    const Vector3f o = position - contact;
    const Vector3f reflectedOffset = o - n * (2.0f * Dot(n, o));
    const Vector3f reflected = motion - n * (2.0f * Dot(n, motion));
    position = contact + reflectedOffset - n * (Dot(n, reflectedOffset) * (1.0f - kBounce));
    velocity = reflected - n * (Dot(n, reflected) * (1.0f - kBounce)) - animated;
    lifetimePercent += 0.0f * 100.0f;
    if (lifetimePercent > 100.0f || SqrMagnitude(velocity + animated) < g_PlainMinKillSqr)
        lifetimePercent = 100.0f;
}

void BM_WorldThroughTheDriver(benchmark::State& state)
{
    CollisionScene scene;
    ParticleSystem& system = *scene.system;
    for (auto _ : state) {
        scene.Restore();
        system.GetState().rayBudget = int32_t(kParticles);
        system.GetCollisionModule().Update(system, system.GetState(), *system.GetParticleArrays(), 0, kStep);
    }
    CheckBounced(state, scene);
}

void BM_WorldBatchRaycastPlainly(benchmark::State& state)
{
    CollisionScene scene;
    ParticleArrays& p = *scene.system->GetParticleArrays();
    XorShiftRandom random(1);
    dynamic_array<BatchRaycastRay> rays(kMemTempAlloc);
    dynamic_array<BatchRaycastHit> hits(kMemTempAlloc);
    for (auto _ : state) {
        scene.Restore();
        rays.resize_uninitialized(kParticles);
        hits.resize_uninitialized(kParticles);
        for (uint32_t i = 0; i < kParticles; ++i) {
            rays[i].userWord0 = i;
            rays[i].start = p.position[i] - (p.velocity[i] + p.animatedVelocity[i]) * kStep;
            rays[i].end = p.position[i];
        }
        const int found = scene.Rays().BatchRaycast(rays, hits, 0xFFFFFFFFu, true, 256, 0, true);
        for (int k = 0; k < found; ++k) {
            const BatchRaycastHit& hit = hits[size_t(k)];
            const uint32_t i = uint32_t(hit.rayIndex);
            const Vector3f& n = hit.normal;
            const float d = -Dot(hit.point, n);
            const Vector3f s = (p.velocity[i] + p.animatedVelocity[i]) * kStep;
            const Vector3f previous = p.position[i] - s;
            const float a = Dot(s, n);
            if (std::fabs(a) < kParallel)
                continue;
            const float u = -((Dot(previous, n) + d) / a);
            Respond(random, p.position[i], p.velocity[i], p.animatedVelocity[i], p.lifetimePercent[i],
                    previous + s * u + n * kContactRadius, n);
        }
    }
    CheckBounced(state, scene);
}

// The ground (y = kTop, up) and a wall at x = 30 facing -x, which no particle reaches.
void AddPlanes(CollisionScene& scene)
{
    CollisionModule& collision = scene.system->GetCollisionModule();
    collision.type = CollisionModule::kPlanes;
    collision.radiusScale = 0.01f;
    GameObject* ground = CreateGameObjectWithComponents("GroundPlane", "Transform", nullptr);
    ground->QueryTransform()->SetPosition(Vector3f(0, kTop, 0));
    GameObject* wall = CreateGameObjectWithComponents("WallPlane", "Transform", nullptr);
    wall->QueryTransform()->SetPosition(Vector3f(30, 0, 0));
    wall->QueryTransform()->SetRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    collision.planes[0] = PPtr<Transform>(ground->QueryTransform());
    collision.planes[1] = PPtr<Transform>(wall->QueryTransform());
}

void BM_PlanesThroughTheDriver(benchmark::State& state)
{
    CollisionScene scene;
    AddPlanes(scene);
    ParticleSystem& system = *scene.system;
    system.GetCollisionModule().GatherPlanes(system.GetState());
    for (auto _ : state) {
        scene.Restore();
        system.GetCollisionModule().Update(system, system.GetState(), *system.GetParticleArrays(), 0, kStep);
    }
    CollisionModule::FreePlanes(system.GetState());
    CheckBounced(state, scene);
}

void BM_PlanesPlainly(benchmark::State& state)
{
    CollisionScene scene;
    ParticleArrays& p = *scene.system->GetParticleArrays();
    XorShiftRandom random(1);
    struct Plane
    {
        Vector3f n;
        float d;
    };
    const Plane planes[2] = {{Vector3f(0, 1, 0), -kTop}, {Vector3f(-1, 0, 0), 30.0f}};
    for (auto _ : state) {
        scene.Restore();
        for (uint32_t i = 0; i < kParticles; ++i) {
            const float r = p.size[i] * 0.5f * 0.01f;
            for (const Plane& plane : planes) {
                const float dist = Dot(plane.n, p.position[i]) + plane.d;
                if (dist > r)
                    continue;
                const Vector3f v = p.velocity[i] + p.animatedVelocity[i];
                const float approach = Dot(v, plane.n);
                if (std::fabs(approach) >= kParallel)
                    Respond(random, p.position[i], p.velocity[i], p.animatedVelocity[i], p.lifetimePercent[i],
                            p.position[i] + v * (-(dist - r) / approach), plane.n);
                break;
            }
        }
    }
    CheckBounced(state, scene);
}

BENCHMARK(BM_WorldThroughTheDriver)->Name("ParticleWorldCollision/Driver")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldBatchRaycastPlainly)->Name("ParticleWorldCollision/BatchRaycast")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanesThroughTheDriver)->Name("ParticlePlaneCollision/Driver")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanesPlainly)->Name("ParticlePlaneCollision/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio world collision through the driver / BatchRaycast and a plain response = %.2f (target "
                    "at most 1.3)\n",
                    reporter.Ratio("ParticleWorldCollision/Driver", "ParticleWorldCollision/BatchRaycast"));
        std::printf("ratio two planes through the driver / written plainly = %.2f (target at most 1.3)\n",
                    reporter.Ratio("ParticlePlaneCollision/Driver", "ParticlePlaneCollision/Plain"));
    });
}
