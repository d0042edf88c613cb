// 1,000 boxes falling onto a static box for 200 steps of 0.02 s: through the physics manager's step (kit
// stand-in, pair filter, completion task, job system) against Bullet driven directly, set up as the kit sets it
// up, with the same scene and step. The awake counter shows that both simulate alike.
#include "BenchTimings.h"
#include "KitLikeBulletWorld.h"
#include "ObjectModelBenchScope.h"
#include "PlayerJobSystemScope.h"

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kBoxesPerSide = 10;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;

btVector3 BoxPosition(int i)
{
    const int x = i % kBoxesPerSide;
    const int z = (i / kBoxesPerSide) % kBoxesPerSide;
    const int y = i / (kBoxesPerSide * kBoxesPerSide);
    return btVector3(x * 1.5f - 7.0f, 2.0f + y * 1.5f, z * 1.5f - 7.0f);
}

// The first box (of the lowest row, dropped from y = 2) fell onto the static box: below its start, above the floor.
void CheckFallen(benchmark::State& state, float firstBoxY)
{
    CheckWork(state, firstBoxY > 0.5f && firstBoxY < 1.9f, "the first box fell onto the floor");
}

// With the job system the step runs as kit tasks on its workers (or on the main thread when it takes the task
// first) while the main thread waits; without one the tasks run at once on the main thread.
void ManagerStep(benchmark::State& state, bool withJobSystem)
{
    PlayerJobSystemScope jobs(withJobSystem);
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    auto* manager = static_cast<PhysicsManager*>(ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject,
                                                               ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    PxPhysics& physics = *GetDynamicsSDK();
    PxMaterial& material = *GetKitDefaultMaterial();
    int awake = 0;
    float firstBoxY = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PxRigidActor*> actors;
        PxRigidStatic* floor = physics.createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        floor->createShape(PxBoxGeometry(20, 0.5f, 20), material)->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
        GetDynamicsScene()->addActor(*floor);
        actors.push_back(floor);
        for (int i = 0; i < kBoxesPerSide * kBoxesPerSide * kBoxesPerSide; ++i) {
            const btVector3 p = BoxPosition(i);
            PxRigidDynamic* box = physics.createRigidDynamic(PxTransform(PxVec3(p.x(), p.y(), p.z())));
            box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), material)
                ->setSimulationFilterData(PxFilterData(0, 0, 2, 0));
            PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f);
            GetDynamicsScene()->addActor(*box);
            actors.push_back(box);
        }
        ClearPhysicsKitCallLog();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager->Step(kStep);
        state.PauseTiming();
        awake = 0;
        for (PxRigidActor* actor : actors)
            if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
                awake += static_cast<PxRigidDynamic*>(actor)->isSleeping() ? 0 : 1;
        firstBoxY = actors[1]->getGlobalPose().p.y;
        for (PxRigidActor* actor : actors)
            actor->release();
        ClearPhysicsKitCallLog();
        state.ResumeTiming();
    }
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    CheckFallen(state, firstBoxY);
    state.counters["awake"] = awake;
}

void BM_ManagerStep(benchmark::State& state)
{
    ManagerStep(state, false);
}

void BM_ManagerStepOnJobs(benchmark::State& state)
{
    ManagerStep(state, true);
}

void BM_BulletDirect(benchmark::State& state)
{
    int awake = 0;
    float firstBoxY = 0.0f;
    KitLikeBulletWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        world.AddBox(btVector3(20, 0.5f, 20), 0.0f, btVector3(0, 0, 0));
        for (int i = 0; i < kBoxesPerSide * kBoxesPerSide * kBoxesPerSide; ++i)
            world.AddBox(btVector3(0.5f, 0.5f, 0.5f), 1.0f, BoxPosition(i));
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            world.Step(kStep);
        state.PauseTiming();
        awake = world.CountAwake();
        firstBoxY = world.Bodies()[1]->getWorldTransform().getOrigin().y();
        world.RemoveAll();
        state.ResumeTiming();
    }
    CheckFallen(state, firstBoxY);
    state.counters["awake"] = awake;
}

BENCHMARK(BM_ManagerStep)->Name("Physics/ManagerStep")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManagerStepOnJobs)->Name("Physics/ManagerStepOnJobs")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulletDirect)->Name("Physics/BulletDirect")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio manager step / Bullet direct = %.2f (target at most 1.15)\n",
                    reporter.Ratio("Physics/ManagerStep/iterations:2", "Physics/BulletDirect/iterations:2"));
        std::printf("ratio manager step on the job system / Bullet direct = %.2f\n",
                    reporter.Ratio("Physics/ManagerStepOnJobs/iterations:2", "Physics/BulletDirect/iterations:2"));
    });
}
