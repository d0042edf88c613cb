// 100 hikers walking over a hill for 300 frames: character controllers moved by SimpleMove with a physics step after
// each frame, against Bullet's kinematic character controller driven directly with the same capsule (radius 0.3,
// height 2), step height 0.3, slope limit 45 degrees, pair-caching ghost objects and the same height field. Each side
// checks the hikers' final positions (all walked on, none fell through) and its count of moves.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kSide = 65;
constexpr float kHillHeight = 8.0f;
constexpr float kSampleUnit = kHillHeight / 32766.0f;
constexpr int kLanes = 10;
constexpr int kHikers = kLanes * kLanes;
constexpr int kFrames = 300;
constexpr float kStep = 0.02f;
constexpr float kSpeed = 4.0f;
constexpr float kRadius = 0.3f;
constexpr float kCylinder = 2.0f - 2 * kRadius;
constexpr float kStepHeight = 0.3f;
constexpr float kPi = 3.1415927f;

// A cosine hill of 8 m over 20 m around the middle of a 64 x 64 m field of 1 m cells, as samples (rows along x,
// columns along z) and as Bullet's heights (the kit keeps them column by column).
struct Hill
{
    std::vector<PxHeightFieldSample> samples;
    std::vector<int16_t> columns;
    Hill() : samples(size_t(kSide) * kSide), columns(size_t(kSide) * kSide)
    {
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z) {
                const float d = std::hypot(float(x) - 32, float(z) - 32);
                const float h = d < 20 ? 0.5f * (1 + std::cos(kPi * d / 20)) : 0.0f;
                const auto sample = int16_t(std::lround(h * 32766.0f));
                samples[size_t(x) * kSide + size_t(z)].height = sample;
                samples[size_t(x) * kSide + size_t(z)].materialIndex0 = 0x80;
                columns[size_t(z) * kSide + size_t(x)] = sample;
            }
    }
    float HeightAt(int x, int z) const { return float(columns[size_t(z) * kSide + size_t(x)]) * kSampleUnit; }
    // The surface over the cell's two triangles, split from its first corner; false off the field.
    bool SurfaceAt(float x, float z, float& height) const
    {
        if (!(x >= 0 && z >= 0 && x < kSide - 1 && z < kSide - 1))
            return false;
        const int ix = int(x), iz = int(z);
        const float u = x - float(ix), v = z - float(iz);
        const float h00 = HeightAt(ix, iz), h10 = HeightAt(ix + 1, iz), h01 = HeightAt(ix, iz + 1),
                    h11 = HeightAt(ix + 1, iz + 1);
        height = u > v ? h00 + (h10 - h00) * u + (h11 - h10) * v : h00 + (h01 - h00) * v + (h11 - h01) * u;
        return true;
    }
    // Feet more than half the capsule below the surface, or off the field: through the ground.
    bool Below(const btVector3& feet) const
    {
        float height = 0;
        return !SurfaceAt(feet.x(), feet.z(), height) || feet.y() < height - 1.0f;
    }
};

// The hikers' feet at the start: ten lanes 2 m apart, ten rows 2 m apart, a little above the ground; all walk +z.
btVector3 StartFeet(const Hill& hill, int i)
{
    const int x = 23 + 2 * (i % kLanes), z = 4 + 2 * (i / kLanes);
    return btVector3(float(x), hill.HeightAt(x, z) + 0.1f, float(z));
}

// What a side's run left: the sum of the final z of the feet, how many hikers ended below the ground, the moves.
struct Walked
{
    double sumZ = 0;
    int fellThrough = 0;
    long moves = 0;
};

void CheckWalked(benchmark::State& state, const Walked& walked)
{
    // 24 m in 6 s on the flat; the hill slows them: every one must have made more than 15 m on average.
    const double startZ = (4 + 22) * 0.5 * kHikers;
    CheckEqual(state, walked.moves, long(kHikers) * kFrames, "the moves made") &&
        CheckEqual(state, walked.fellThrough, 0, "the hikers below the ground") &&
        CheckWork(state, walked.sumZ > startZ + 15.0 * kHikers && walked.sumZ < startZ + 24.5 * kHikers,
                  "the hikers' final positions sum to a walk of 15 to 24.5 m each");
}

// ---- the engine ----

void RegisterClasses()
{
    RegisterPlayerClassCallbacks();
    RegisterPhysicsClassCallbacks();
}

void BM_HikersThroughTheEngine(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterClasses);
    const Hill hill;
    auto* manager = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    auto* time =
        static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    PxHeightFieldDesc desc;
    desc.nbRows = kSide;
    desc.nbColumns = kSide;
    desc.samples.data = hill.samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = GetDynamicsSDK()->createHeightField(desc);
    PxRigidStatic* ground = GetDynamicsSDK()->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    ground->createShape(PxHeightFieldGeometry(field, 0, kSampleUnit, 1.0f, 1.0f), *GetKitDefaultMaterial());
    GetDynamicsScene()->addActor(*ground);
    field->release();

    Walked walked;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CharacterController*> hikers;
        for (int i = 0; i < kHikers; ++i) {
            GameObject* hiker = CreateGameObjectWithComponents("Hiker", "Transform", "CharacterController", nullptr);
            auto* controller =
                static_cast<CharacterController*>(hiker->FindComponentExactClass(CharacterController::kClassID));
            controller->SetRadius(kRadius);
            controller->SetHeight(2.0f);
            controller->SetStepOffset(kStepHeight);
            controller->SetSlopeLimit(45.0f);
            controller->SetCenter(Vector3f(0, 1, 0));
            const btVector3 feet = StartFeet(hill, i);
            hiker->QueryTransform()->SetPosition(Vector3f(feet.x(), feet.y(), feet.z()));
            hikers.push_back(controller);
        }
        long moves = 0;
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            for (CharacterController* hiker : hikers) {
                hiker->SimpleMove(Vector3f(0, 0, kSpeed));
                ++moves;
            }
            manager->Step(kStep);
        }
        KeepInMemory(moves);
        state.PauseTiming();
        walked = Walked();
        walked.moves = moves;
        for (CharacterController* hiker : hikers) {
            const Vector3f feet = hiker->GetGameObject().QueryTransform()->GetPosition();
            walked.sumZ += feet.z;
            walked.fellThrough += hill.Below(btVector3(feet.x, feet.y, feet.z));
        }
        for (CharacterController* hiker : hikers)
            DestroyGameObjectHierarchy(hiker->GetGameObject());
        ClearPhysicsKitCallLog();
        state.ResumeTiming();
    }
    ground->release();
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    CheckWalked(state, walked);
}

// ---- Bullet directly ----

// Counts the steps the world gives it.
class CountedController : public btKinematicCharacterController
{
public:
    using btKinematicCharacterController::btKinematicCharacterController;
    void updateAction(btCollisionWorld* world, btScalar dt) override
    {
        ++steps;
        btKinematicCharacterController::updateAction(world, dt);
    }
    long steps = 0;
};

struct BulletHikers
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btGhostPairCallback ghostPairs;
    std::unique_ptr<btHeightfieldTerrainShape> terrainShape;
    btCollisionObject terrain;
    std::vector<std::unique_ptr<btCapsuleShape>> capsules;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<CountedController>> controllers;

    explicit BulletHikers(const Hill& hill)
    {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        world.setGravity(btVector3(0, -9.81f, 0));
        // The field as the kit places it: its first sample at the origin, Bullet's terrain centred on its bounds.
        terrainShape = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, hill.columns.data(), 1.0f, -32768.0f,
                                                                   32767.0f, 1, PHY_SHORT, true);
        terrainShape->setLocalScaling(btVector3(1, kSampleUnit, 1));
        terrain.setCollisionShape(terrainShape.get());
        terrain.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(32, (-32768.0f + 32767.0f) * 0.5f * kSampleUnit, 32)));
        world.addCollisionObject(&terrain, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        for (int i = 0; i < kHikers; ++i) {
            capsules.push_back(std::make_unique<btCapsuleShape>(kRadius, kCylinder));
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), StartFeet(hill, i) + btVector3(0, 1, 0)));
            ghost->setCollisionShape(capsules.back().get());
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            auto controller = std::make_unique<CountedController>(ghost.get(), capsules.back().get(), kStepHeight,
                                                                  btVector3(0, 1, 0));
            controller->setMaxSlope(45.0f / 180.0f * kPi);
            controller->setGravity(btVector3(0, -9.81f, 0));
            world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::AllFilter);
            world.addAction(controller.get());
            ghosts.push_back(std::move(ghost));
            controllers.push_back(std::move(controller));
        }
    }
    ~BulletHikers()
    {
        for (size_t i = 0; i < controllers.size(); ++i) {
            world.removeAction(controllers[i].get());
            world.removeCollisionObject(ghosts[i].get());
        }
        world.removeCollisionObject(&terrain);
    }
    void Frame()
    {
        for (auto& controller : controllers)
            controller->setWalkDirection(btVector3(0, 0, kSpeed * kStep));
        world.stepSimulation(kStep, 0, kStep);
    }
};

void BM_HikersBulletDirect(benchmark::State& state)
{
    const Hill hill;
    Walked walked;
    for (auto _ : state) {
        state.PauseTiming();
        auto hikers = std::make_unique<BulletHikers>(hill);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
            hikers->Frame();
        state.PauseTiming();
        walked = Walked();
        for (size_t i = 0; i < hikers->controllers.size(); ++i) {
            walked.moves += hikers->controllers[i]->steps;
            const btVector3 feet = hikers->ghosts[i]->getWorldTransform().getOrigin() - btVector3(0, 1, 0);
            walked.sumZ += feet.z();
            walked.fellThrough += hill.Below(feet);
        }
        hikers.reset();
        state.ResumeTiming();
    }
    CheckWalked(state, walked);
}

BENCHMARK(BM_HikersThroughTheEngine)
    ->Name("Controllers/HikersThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_HikersBulletDirect)->Name("Controllers/HikersBulletDirect")->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio hikers through the engine / Bullet direct = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Controllers/HikersThroughTheEngine/iterations:1",
                                   "Controllers/HikersBulletDirect/iterations:1"));
    });
}
