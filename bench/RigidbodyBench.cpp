// 1,000 crates (a rigid body and a box collider each) dropped onto a ground box collider, 300 fixed steps of
// 0.02 s through the physics manager's step with the poses written back to the transforms,
// against Bullet driven directly, set up as the kit sets it up, with the same scene and step. The awake counter
// shows that both simulate alike.
#include "BenchTimings.h"
#include "KitLikeBulletWorld.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kCratesPerSide = 10;
constexpr int kCrates = kCratesPerSide * kCratesPerSide * kCratesPerSide;
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;

btVector3 CratePosition(int i)
{
    const int x = i % kCratesPerSide;
    const int z = (i / kCratesPerSide) % kCratesPerSide;
    const int y = i / (kCratesPerSide * kCratesPerSide);
    return btVector3(x * 1.5f - 7.0f, 2.0f + y * 1.5f, z * 1.5f - 7.0f);
}

// The first crate (of the lowest row, dropped from y = 2) fell onto the ground: below its start, above the ground (it
// rests about half a crate above the ground's top).
void CheckFallen(benchmark::State& state, float firstCrateY)
{
    CheckWork(state, firstCrateY > 0.5f && firstCrateY < 1.9f, "the first crate fell onto the ground");
}

void BM_CratesThroughTheEngine(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    auto* manager = static_cast<PhysicsManager*>(ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject,
                                                               ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    int awake = 0;
    float firstCrateY = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
        static_cast<BoxCollider*>(ground->FindComponentExactClass(BoxCollider::kClassID))->SetSize(Vector3f(40, 1, 40));
        objects.push_back(ground);
        for (int i = 0; i < kCrates; ++i) {
            GameObject* crate = CreateGameObjectWithComponents("Crate", "Transform", "Rigidbody", "BoxCollider", nullptr);
            const btVector3 p = CratePosition(i);
            crate->QueryTransform()->SetPosition(Vector3f(p.x(), p.y(), p.z()));
            objects.push_back(crate);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager->Step(kStep);
        state.PauseTiming();
        awake = 0;
        for (GameObject* object : objects)
            if (auto* body = static_cast<Rigidbody*>(object->FindComponentExactClass(Rigidbody::kClassID)))
                awake += body->IsSleeping() ? 0 : 1;
        firstCrateY = objects[1]->QueryTransform()->GetPosition().y;
        for (GameObject* object : objects)
            DestroyGameObjectHierarchy(*object);
        state.ResumeTiming();
    }
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    CheckFallen(state, firstCrateY);
    state.counters["awake"] = awake;
}

void BM_BulletDirect(benchmark::State& state)
{
    int awake = 0;
    float firstCrateY = 0.0f;
    KitLikeBulletWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        world.AddBox(btVector3(20, 0.5f, 20), 0.0f, btVector3(0, 0, 0));
        for (int i = 0; i < kCrates; ++i)
            world.AddBox(btVector3(0.5f, 0.5f, 0.5f), 1.0f, CratePosition(i));
        const auto& bodies = world.Bodies();
        // The poses read back every step, as a game would.
        std::vector<btTransform> poses(bodies.size());
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            world.Step(kStep);
            for (size_t i = 0; i < bodies.size(); ++i)
                if (bodies[i]->isActive())
                    poses[i] = bodies[i]->getWorldTransform();
        }
        benchmark::DoNotOptimize(poses.data());
        state.PauseTiming();
        awake = world.CountAwake();
        firstCrateY = bodies[1]->getWorldTransform().getOrigin().y();
        world.RemoveAll();
        state.ResumeTiming();
    }
    CheckFallen(state, firstCrateY);
    state.counters["awake"] = awake;
}

BENCHMARK(BM_CratesThroughTheEngine)->Name("Physics/CratesThroughTheEngine")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulletDirect)->Name("Physics/CratesBulletDirect")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nratio crates through the engine / Bullet direct = %.2f (target at most 1.3)\n",
            reporter.Ratio("Physics/CratesThroughTheEngine/iterations:2", "Physics/CratesBulletDirect/iterations:2"));
    });
}
