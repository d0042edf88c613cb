// 1,000 crates (a rigid body and a box collider each) dropped onto a ground box collider, 300 fixed steps of
// 0.02 s through the physics manager's step with a native handler of the collision messages (every touch reported,
// with its points, as a script's OnCollisionStay asks), against Bullet driven directly, set up as the kit sets it
// up, stepping the same scene and walking its manifolds after each step into the same records (up to 16 points,
// the relative velocity) with a handler called per side. The message counters show that both report alike.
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

#include <cstdio>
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

// The handler both sides call: it reads what a script's Collision would carry.
long g_Messages = 0;
float g_Sum = 0.0f;
void Handle(const Vector3f& relativeVelocity, const ContactPointRecord* points, uint32_t count)
{
    ++g_Messages;
    g_Sum += relativeVelocity.y + (count ? points[0].normal.y : 0.0f);
}

void OnCollision(Component*, int, MessageData& data)
{
    const auto* record = data.GetObject<CollisionRecord>();
    Handle(record->relativeVelocity, record->points, record->pointCount);
}

void RegisterCollisionHandlers()
{
    for (ComponentMessage* message : {&kOnCollisionEnter, &kOnCollisionStay, &kOnCollisionExit})
        RegisterMessageCallback(Transform::kClassID, *message, &OnCollision, kMessageParameterCollision);
}

// Every touch reported with its points, as the bits of a script with OnCollisionStay ask.
void AskForReports(Collider& collider)
{
    PxShape* shape = collider.GetShape();
    PxFilterData data = shape->getSimulationFilterData();
    data.word0 = (data.word0 & 0xFF) | (ColliderFilter::ReportBits(1) << 8);
    shape->setSimulationFilterData(data);
}

// Every crate touched the ground or another crate at least once, and the first of the lowest row (dropped from y = 2)
// fell onto the ground: below its start, above the ground.
void CheckMessagesAndFall(benchmark::State& state, long messages, float firstCrateY)
{
    CheckWork(state, messages >= kCrates, "every crate's touch was reported") &&
        CheckWork(state, firstCrateY > 0.5f && firstCrateY < 1.9f, "the first crate fell onto the ground");
}

void BM_ReportsThroughTheEngine(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPhysicsClassCallbacks, &RegisterCollisionHandlers);
    auto* manager = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    long messages = 0;
    float lowestStart = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
        auto* groundBox = static_cast<BoxCollider*>(ground->FindComponentExactClass(BoxCollider::kClassID));
        groundBox->SetSize(Vector3f(40, 1, 40));
        AskForReports(*groundBox);
        objects.push_back(ground);
        for (int i = 0; i < kCrates; ++i) {
            GameObject* crate =
                CreateGameObjectWithComponents("Crate", "Transform", "Rigidbody", "BoxCollider", nullptr);
            const btVector3 p = CratePosition(i);
            crate->QueryTransform()->SetPosition(Vector3f(p.x(), p.y(), p.z()));
            AskForReports(*static_cast<Collider*>(crate->FindComponentExactClass(BoxCollider::kClassID)));
            objects.push_back(crate);
        }
        g_Messages = 0;
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager->Step(kStep);
        state.PauseTiming();
        messages = g_Messages;
        lowestStart = objects[1]->QueryTransform()->GetPosition().y;
        for (GameObject* object : objects)
            DestroyGameObjectHierarchy(*object);
        state.ResumeTiming();
    }
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    CheckMessagesAndFall(state, messages, lowestStart);
    state.counters["messages"] = static_cast<double>(messages);
}

// The same records from Bullet's manifolds: touching pairs of the last step by body pair, found, kept or lost.
struct DirectRecord
{
    const btCollisionObject* body0;
    const btCollisionObject* body1;
    Vector3f relativeVelocity;
    uint32_t pointCount = 0;
    ContactPointRecord points[kMaxContactPointsPerPair];
};

Vector3f VelocityOf(const btCollisionObject* object)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    if (!body || body->isStaticObject())
        return Vector3f(0, 0, 0);
    const btVector3 v = body->getLinearVelocity();
    return Vector3f(v.x(), v.y(), v.z());
}

void WalkManifolds(btDispatcher& dispatcher, std::vector<DirectRecord>& records)
{
    records.clear();
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
        if (manifold.getNumContacts() == 0)
            continue;
        // Pairs of resting bodies are not reported, as the kit reports none.
        if (!manifold.getBody0()->isActive() && !manifold.getBody1()->isActive())
            continue;
        DirectRecord& record = records.emplace_back();
        record.body0 = manifold.getBody0();
        record.body1 = manifold.getBody1();
        record.relativeVelocity = VelocityOf(record.body0) - VelocityOf(record.body1);
        for (int i = 0; i < manifold.getNumContacts() && record.pointCount < kMaxContactPointsPerPair; ++i) {
            const btManifoldPoint& point = manifold.getContactPoint(i);
            ContactPointRecord& out = record.points[record.pointCount++];
            const btVector3 at = (point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f;
            out.point = Vector3f(at.x(), at.y(), at.z());
            out.normal = Vector3f(point.m_normalWorldOnB.x(), point.m_normalWorldOnB.y(), point.m_normalWorldOnB.z());
        }
    }
}

void BM_ReportsFromBulletDirect(benchmark::State& state)
{
    long messages = 0;
    float lowestStart = 0.0f;
    KitLikeBulletWorld world;
    std::vector<DirectRecord> records;
    for (auto _ : state) {
        state.PauseTiming();
        world.AddBox(btVector3(20, 0.5f, 20), 0.0f, btVector3(0, 0, 0));
        for (int i = 0; i < kCrates; ++i)
            world.AddBox(btVector3(0.5f, 0.5f, 0.5f), 1.0f, CratePosition(i));
        const auto& bodies = world.Bodies();
        std::vector<btTransform> poses(bodies.size());
        g_Messages = 0;
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            world.Step(kStep);
            for (size_t i = 0; i < bodies.size(); ++i)
                if (bodies[i]->isActive())
                    poses[i] = bodies[i]->getWorldTransform();
            WalkManifolds(*world.Dispatcher(), records);
            for (const DirectRecord& record : records) {
                Handle(record.relativeVelocity * -1.0f, record.points, record.pointCount);
                Handle(record.relativeVelocity, record.points, record.pointCount);
            }
        }
        benchmark::DoNotOptimize(poses.data());
        state.PauseTiming();
        messages = g_Messages;
        lowestStart = bodies[1]->getWorldTransform().getOrigin().y();
        world.RemoveAll();
        state.ResumeTiming();
    }
    CheckMessagesAndFall(state, messages, lowestStart);
    state.counters["messages"] = static_cast<double>(messages);
}

BENCHMARK(BM_ReportsThroughTheEngine)
    ->Name("Physics/ReportsThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ReportsFromBulletDirect)
    ->Name("Physics/ReportsFromBulletDirect")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio reports through the engine / from Bullet direct = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Physics/ReportsThroughTheEngine/iterations:2",
                                   "Physics/ReportsFromBulletDirect/iterations:2"));
    });
}
