// 2D queries through Physics2DManager against the library driven directly, over a row of 500 unit box colliders:
// 1,000 RaycastAll along the row (every ray crosses every box) and 1,000 OverlapCircleAll among the boxes (each
// circle meets two). The direct side applies the same filter (layer mask, depth range, triggers), keeps one hit
// per collider and sorts the same way: b2World::RayCast for the rays, QueryAABB with b2Distance for the circles.
// Both sides check the hit count and the sum of fractions (for the circles, of the colliders' x).
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kBoxes = 500;
constexpr int kQueries = 1000;
constexpr float kSpacing = 2.0f;
constexpr float kCircleRadius = 1.2f;

struct Work
{
    double sum = 0.0;
    long count = 0;
};

Vector2f RayStart(int i)
{
    return Vector2f(-2.0f, -0.4f + 0.8f * float(i) / kQueries);
}

Vector2f CircleCentre(int i)
{
    return Vector2f(kSpacing * float(i % (kBoxes - 1)) + 1.0f, 0.0f);
}

void MakeRow()
{
    for (int i = 0; i < kBoxes; ++i) {
        GameObject* box = CreateGameObjectWithComponents("Box", "Transform", "BoxCollider2D", nullptr);
        box->QueryTransform()->SetPosition(Vector3f(kSpacing * i, 0, 0));
    }
}

// The expected figures, from one untimed pass through the manager.
Work g_ExpectedRays, g_ExpectedCircles;

Work ManagerRays()
{
    Physics2DManager& physics = *GetPhysics2DManager();
    Work work;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (int i = 0; i < kQueries; ++i) {
        hits.clear();
        physics.RaycastAll(RayStart(i), Vector2f(1, 0), kSpacing * kBoxes + 4.0f, ~0u, -FLT_MAX, FLT_MAX, hits);
        for (const RaycastHit2D& hit : hits)
            work.sum += hit.fraction;
        work.count += long(hits.size());
    }
    return work;
}

Work ManagerCircles()
{
    Physics2DManager& physics = *GetPhysics2DManager();
    Work work;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (int i = 0; i < kQueries; ++i) {
        found.clear();
        physics.OverlapCircleAll(CircleCentre(i), kCircleRadius, ~0u, -FLT_MAX, FLT_MAX, found);
        for (Collider2D* collider : found)
            work.sum += collider->GetGameObjectPtr()->QueryTransform()->GetPosition().x;
        work.count += long(found.size());
    }
    return work;
}

// The engine's filter written plainly.
Collider2D* PlainFilter(b2Fixture* fixture, float& z)
{
    auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    if (!collider)
        return nullptr;
    const GameObject* gameObject = collider->GetGameObjectPtr();
    if (!gameObject || (~0u & (1u << gameObject->GetLayer())) == 0)
        return nullptr;
    z = gameObject->QueryTransform()->GetPosition().z;
    return z >= -FLT_MAX && z <= FLT_MAX ? collider : nullptr;
}

struct PlainHit
{
    Collider2D* collider;
    float fraction;
};

class PlainRay : public b2RayCastCallback
{
public:
    std::vector<PlainHit> hits;
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        float z = 0.0f;
        if (Collider2D* collider = PlainFilter(fixture, z))
            hits.push_back({collider, fraction});
        return 1.0f;
    }
};

Work LibraryRays()
{
    b2World& world = *GetPhysics2DWorld();
    Work work;
    PlainRay callback;
    for (int i = 0; i < kQueries; ++i) {
        callback.hits.clear();
        const Vector2f from = RayStart(i);
        world.RayCast(&callback, b2Vec2(from.x, from.y), b2Vec2(from.x + kSpacing * kBoxes + 4.0f, from.y));
        auto& hits = callback.hits;
        std::sort(hits.begin(), hits.end(), [](const PlainHit& a, const PlainHit& b) {
            return a.collider != b.collider ? std::less<Collider2D*>()(a.collider, b.collider)
                                            : a.fraction < b.fraction;
        });
        hits.erase(std::unique(hits.begin(), hits.end(),
                               [](const PlainHit& a, const PlainHit& b) { return a.collider == b.collider; }),
                   hits.end());
        std::stable_sort(hits.begin(), hits.end(),
                         [](const PlainHit& a, const PlainHit& b) { return a.fraction < b.fraction; });
        for (const PlainHit& hit : hits)
            work.sum += hit.fraction;
        work.count += long(hits.size());
    }
    return work;
}

class PlainCircle : public b2QueryCallback
{
public:
    b2CircleShape circle;
    b2Transform at;
    std::vector<std::pair<float, Collider2D*>> found;
    bool ReportFixture(b2Fixture* fixture) override
    {
        float z = 0.0f;
        Collider2D* collider = PlainFilter(fixture, z);
        if (!collider)
            return true;
        for (const auto& known : found)
            if (known.second == collider)
                return true;
        b2DistanceInput input;
        input.proxyA.Set(&circle, 0);
        input.proxyB.Set(fixture->GetShape(), 0);
        input.transformA = at;
        input.transformB = fixture->GetBody()->GetTransform();
        input.useRadii = true;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput output;
        b2Distance(&output, &cache, &input);
        if (output.distance <= 0.000025f)
            found.push_back({z, collider});
        return true;
    }
};

Work LibraryCircles()
{
    b2World& world = *GetPhysics2DWorld();
    Work work;
    PlainCircle callback;
    callback.circle.m_radius = kCircleRadius;
    for (int i = 0; i < kQueries; ++i) {
        callback.found.clear();
        const Vector2f centre = CircleCentre(i);
        callback.at.Set(b2Vec2(centre.x, centre.y), 0.0f);
        b2AABB box;
        callback.circle.ComputeAABB(&box, callback.at, 0);
        world.QueryAABB(&callback, box);
        std::stable_sort(callback.found.begin(), callback.found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : callback.found)
            work.sum += entry.second->GetGameObjectPtr()->QueryTransform()->GetPosition().x;
        work.count += long(callback.found.size());
    }
    return work;
}

void CheckAgainst(benchmark::State& state, const Work& done, const Work& expected)
{
    CheckWork(state, done.count == expected.count && done.count > 0, "the same hit count as the manager");
    CheckWork(state,
              done.sum > expected.sum - 1e-3 * (1.0 + expected.sum) &&
                  done.sum < expected.sum + 1e-3 * (1.0 + expected.sum),
              "the same sum as the manager");
}

template <Work (*Pass)(), Work* Expected> void RunPass(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
    MakeRow();
    *Expected = Expected == &g_ExpectedRays ? ManagerRays() : ManagerCircles();
    Work done;
    for (auto _ : state) {
        done = Pass();
        KeepInMemory(done.sum);
    }
    CheckAgainst(state, done, *Expected);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(RunPass<&ManagerRays, &g_ExpectedRays>)
    ->Name("Physics2DQuery/RaycastAllManager")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RunPass<&LibraryRays, &g_ExpectedRays>)
    ->Name("Physics2DQuery/RaycastAllLibrary")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RunPass<&ManagerCircles, &g_ExpectedCircles>)
    ->Name("Physics2DQuery/OverlapCircleAllManager")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RunPass<&LibraryCircles, &g_ExpectedCircles>)
    ->Name("Physics2DQuery/OverlapCircleAllLibrary")
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializePhysics2DModule();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio manager / library, 1,000 RaycastAll over 500 boxes = %.3f (target at most 1.3)\n",
                    reporter.Ratio("Physics2DQuery/RaycastAllManager", "Physics2DQuery/RaycastAllLibrary"));
        std::printf("ratio manager / library, 1,000 OverlapCircleAll among 500 boxes = %.3f (target at most 1.3)\n",
                    reporter.Ratio("Physics2DQuery/OverlapCircleAllManager", "Physics2DQuery/OverlapCircleAllLibrary"));
    });
    CleanupPhysics2DModule();
    return result;
}
