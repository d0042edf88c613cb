// 1,000 boxes falling onto a static box for 200 steps of 0.02 s: through the physics manager's step (kit
// stand-in, pair filter, completion task) against Bullet driven directly with the same scene and step.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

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

void BM_ManagerStep(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks);
    auto* manager = static_cast<PhysicsManager*>(ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject,
                                                               ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    PxPhysics& physics = *GetDynamicsSDK();
    PxMaterial& material = *GetKitDefaultMaterial();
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
            GetDynamicsScene()->addActor(*box);
            actors.push_back(box);
        }
        ClearPhysicsKitCallLog();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager->Step(kStep);
        state.PauseTiming();
        for (PxRigidActor* actor : actors)
            actor->release();
        ClearPhysicsKitCallLog();
        state.ResumeTiming();
    }
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
}

void BM_BulletDirect(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        auto broadphase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                               configuration.get());
        world->setGravity(btVector3(0, -9.81f, 0));
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(20, 0.5f, 20)));
        bodies.push_back(std::make_unique<btRigidBody>(0.0f, nullptr, shapes.back().get()));
        for (int i = 0; i < kBoxesPerSide * kBoxesPerSide * kBoxesPerSide; ++i) {
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btVector3 inertia(0, 0, 0);
            shapes.back()->calculateLocalInertia(1.0f, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(1.0f, nullptr, shapes.back().get(), inertia));
            bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), BoxPosition(i)));
        }
        for (auto& body : bodies) {
            body->setFriction(0.6f);
            world->addRigidBody(body.get());
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            world->stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
        world.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ManagerStep)->Name("Physics/ManagerStep")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulletDirect)->Name("Physics/BulletDirect")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nratio manager step / Bullet direct = %.2f (target at most 1.15)\n",
                reporter.Ratio("Physics/ManagerStep/iterations:2", "Physics/BulletDirect/iterations:2"));
    benchmark::Shutdown();
    return 0;
}
