// 10,000 random rays through the scene queries' Raycast and RaycastAll over 1,000 static boxes and 200 bodies,
// against Bullet's own rayTest on the kit scene's world with callbacks that make the same tests (triggers, layer,
// bodies whose collisions are off, distance above 0) and fill the same hit records. Prints the ratios and the
// machine's load average, which the figures depend on.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Platform/PhysicsKit/PhysicsKitInternal.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kStatics = 1000;
constexpr int kBodies = 200;
constexpr int kRays = 10000;
constexpr float kReach = 200.0f;
constexpr uint32_t kMask = 0xFFFFFFFBu;

struct Ray
{
    Vector3f origin, direction;
};

// The scene: boxes in a 100 x 20 x 100 room, the same for every benchmark.
struct QueryScene
{
    PhysicsManager* manager = nullptr;
    std::vector<PxRigidActor*> actors;
    std::vector<Ray> rays;

    QueryScene()
    {
        manager = static_cast<PhysicsManager*>(
            ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
        manager->AwakeAfterLoad(0);
        std::mt19937 random(156);
        std::uniform_real_distribution<float> across(-50.0f, 50.0f), height(0.0f, 20.0f), size(0.2f, 2.0f);
        PxPhysics& physics = *GetDynamicsSDK();
        for (int i = 0; i < kStatics + kBodies; ++i) {
            const PxTransform pose(PxVec3(across(random), height(random), across(random)));
            PxRigidActor* actor = i < kStatics ? static_cast<PxRigidActor*>(physics.createRigidStatic(pose))
                                               : static_cast<PxRigidActor*>(physics.createRigidDynamic(pose));
            PxShape* shape =
                actor->createShape(PxBoxGeometry(size(random), size(random), size(random)), *GetKitDefaultMaterial());
            // Every tenth shape on layer 2, which the mask leaves out; every 25th a trigger.
            shape->setQueryFilterData(PxFilterData(i % 10 == 0 ? 2 : 0, 0, 0, 0));
            if (i % 25 == 0)
                shape->setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
            if (i >= kStatics)
                static_cast<PxRigidDynamic*>(actor)->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
            GetDynamicsScene()->addActor(*actor);
            actors.push_back(actor);
        }
        for (int i = 0; i < kRays; ++i) {
            Vector3f direction(across(random), height(random) - 10.0f, across(random));
            const float length =
                std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            rays.push_back({Vector3f(across(random), height(random), across(random)), direction / length});
        }
        ClearPhysicsKitCallLog();
    }
    ~QueryScene()
    {
        for (PxRigidActor* actor : actors)
            actor->release();
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
        DeleteObject(manager);
        ClearPhysicsKitCallLog();
    }
};

// The query filter's tests on a Bullet hit: the actor's one shape.
const PxShape* AcceptedShape(const btCollisionObject* object)
{
    const auto* actor = static_cast<const PxRigidActor*>(object->getUserPointer());
    PxShape* shape = nullptr;
    if (!actor || actor->getShapes(&shape, 1) != 1)
        return nullptr;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) && !QueriesHitTriggers(0))
        return nullptr;
    if (!(kMask & (1u << (shape->getQueryFilterData().word0 % 32))))
        return nullptr;
    if (const auto* body = static_cast<const Rigidbody*>(actor->userData); body && !body->GetDetectCollisions())
        return nullptr;
    return shape;
}

void Fill(const PxShape& shape, const btVector3& point, const btVector3& normal, float distance, RaycastHit& hit)
{
    hit.collider = static_cast<Collider*>(shape.userData);
    hit.point = Vector3f(point.x(), point.y(), point.z());
    hit.normal = Vector3f(normal.x(), normal.y(), normal.z());
    hit.distance = distance;
    hit.faceIndex = -1;
    hit.uv = Vector2f(0, 0);
}

struct ClosestFiltered : btCollisionWorld::ClosestRayResultCallback
{
    const PxShape* shape = nullptr;
    ClosestFiltered(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const PxShape* accepted = AcceptedShape(result.m_collisionObject);
        if (!accepted || !(result.m_hitFraction > 0.0f))
            return m_closestHitFraction;
        shape = accepted;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

struct AllFiltered : btCollisionWorld::RayResultCallback
{
    btVector3 from, to;
    std::vector<RaycastHit>& hits;
    AllFiltered(const btVector3& f, const btVector3& t, std::vector<RaycastHit>& out) : from(f), to(t), hits(out) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool) override
    {
        const PxShape* accepted = AcceptedShape(result.m_collisionObject);
        if (!accepted || !(result.m_hitFraction > 0.0f))
            return m_closestHitFraction;
        RaycastHit hit;
        Fill(*accepted, from.lerp(to, result.m_hitFraction), result.m_hitNormalLocal, result.m_hitFraction * kReach,
             hit);
        hits.push_back(hit);
        return m_closestHitFraction;
    }
};

// One pass of the rays through each side; the hits found. The last hit is kept in hit.
int EngineClosestPass(QueryScene& scene, RaycastHit& hit)
{
    PhysicsSceneQueries& queries = scene.manager->GetSceneQueries();
    int hits = 0;
    for (const Ray& ray : scene.rays)
        hits += queries.Raycast(ray.origin, ray.direction, kReach, hit, kMask, 0) ? 1 : 0;
    return hits;
}

int BulletClosestPass(QueryScene& scene, RaycastHit& hit)
{
    btCollisionWorld& world = GetDynamicsScene()->impl()->World();
    int hits = 0;
    for (const Ray& ray : scene.rays) {
        const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kReach;
        ClosestFiltered closest(from, to);
        world.rayTest(from, to, closest);
        if (closest.hasHit() && closest.shape) {
            Fill(*closest.shape, closest.m_hitPointWorld, closest.m_hitNormalWorld,
                 closest.m_closestHitFraction * kReach, hit);
            ++hits;
        }
    }
    return hits;
}

size_t EngineAllPass(QueryScene& scene)
{
    PhysicsSceneQueries& queries = scene.manager->GetSceneQueries();
    size_t hits = 0;
    for (const Ray& ray : scene.rays)
        hits += queries.RaycastAll(ray.origin, ray.direction, kReach, kMask, 0).size();
    return hits;
}

size_t BulletAllPass(QueryScene& scene)
{
    btCollisionWorld& world = GetDynamicsScene()->impl()->World();
    size_t hits = 0;
    std::vector<RaycastHit> found;
    for (const Ray& ray : scene.rays) {
        const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kReach;
        found.clear();
        AllFiltered all(from, to, found);
        world.rayTest(from, to, all);
        hits += found.size();
    }
    return hits;
}

// The last pass found as many hits as the other side finds in the same scene, untimed: the same tests made.
template <typename Count> void CheckHits(benchmark::State& state, Count hits, Count other)
{
    CheckWork(state, other > 0, "the rays hit boxes") && CheckEqual(state, hits, other, "the hits of the last pass");
}

void BM_QueriesRaycast(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    QueryScene scene;
    int hits = 0;
    RaycastHit hit;
    for (auto _ : state) {
        hits = EngineClosestPass(scene, hit);
        benchmark::DoNotOptimize(hit);
    }
    CheckHits(state, hits, BulletClosestPass(scene, hit));
    state.counters["hits"] = hits;
}

void BM_BulletRaycast(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    QueryScene scene;
    int hits = 0;
    RaycastHit hit;
    for (auto _ : state) {
        hits = BulletClosestPass(scene, hit);
        benchmark::DoNotOptimize(hit);
    }
    CheckHits(state, hits, EngineClosestPass(scene, hit));
    state.counters["hits"] = hits;
}

void BM_QueriesRaycastAll(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    QueryScene scene;
    size_t hits = 0;
    for (auto _ : state)
        hits = EngineAllPass(scene);
    CheckHits(state, hits, BulletAllPass(scene));
    state.counters["hits"] = double(hits);
}

void BM_BulletRaycastAll(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    QueryScene scene;
    size_t hits = 0;
    for (auto _ : state)
        hits = BulletAllPass(scene);
    CheckHits(state, hits, EngineAllPass(scene));
    state.counters["hits"] = double(hits);
}

BENCHMARK(BM_QueriesRaycast)->Name("Queries/Raycast")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRaycast)->Name("Queries/BulletRaycast")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueriesRaycastAll)->Name("Queries/RaycastAll")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRaycastAll)->Name("Queries/BulletRaycastAll")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio Raycast / Bullet rayTest = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Queries/Raycast", "Queries/BulletRaycast"));
        std::printf("ratio RaycastAll / Bullet rayTest = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Queries/RaycastAll", "Queries/BulletRaycastAll"));
    });
}
