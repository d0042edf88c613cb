// 1,000 bodies (a Rigidbody2D and a BoxCollider2D each) dropped onto a ground box collider, 300 fixed steps through
// the player loop's 2D fixed-step hook (step, pose write-back into the transforms, contact records and message
// dispatch), against the same bodies made and stepped through the library adapter directly with the poses read
// back every step. The awake counter shows that both simulate alike.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int kBodies = 1000;
constexpr int kPerRow = 40;
constexpr int kSteps = 300;

Vector2f BodyPosition(int i)
{
    return Vector2f((i % kPerRow) * 1.5f - 30.0f, 2.0f + (i / kPerRow) * 1.5f);
}

// The first body (of the lowest row, dropped from y = 2) fell onto the ground: below its start, above the ground (it
// rests about half a box above the ground's top, lower rows pressed by the stack above).
void CheckFallen(benchmark::State& state, float firstBodyY)
{
    CheckWork(state, firstBodyY > 0.5f && firstBodyY < 1.9f, "the first body fell onto the ground");
}

void BM_BodiesThroughTheEngine(benchmark::State& state)
{
    InitializePhysics2DModule();
    int awake = 0;
    float firstBodyY = 0.0f;
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<GameObject*> objects;
            GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider2D", nullptr);
            static_cast<BoxCollider2D*>(ground->FindComponentExactClass(BoxCollider2D::kClassID))
                ->SetSize(Vector2f(80, 1));
            objects.push_back(ground);
            for (int i = 0; i < kBodies; ++i) {
                GameObject* crate =
                    CreateGameObjectWithComponents("Crate", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
                const Vector2f p = BodyPosition(i);
                crate->QueryTransform()->SetPosition(Vector3f(p.x, p.y, 0));
                objects.push_back(crate);
            }
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                GetPlayerLoopCallbacks().Physics2DFixedUpdate();
            state.PauseTiming();
            awake = 0;
            for (GameObject* object : objects)
                if (auto* body = static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID)))
                    awake += body->IsAwake() ? 1 : 0;
            firstBodyY = objects[1]->QueryTransform()->GetPosition().y;
            for (GameObject* object : objects)
                DestroyGameObjectHierarchy(*object);
            state.ResumeTiming();
        }
    }
    CleanupPhysics2DModule();
    CheckFallen(state, firstBodyY);
    state.counters["awake"] = awake;
}

void BM_LibraryDirect(benchmark::State& state)
{
    InitializePhysics2DModule();
    CreatePhysics2DWorld();
    b2World& world = *GetPhysics2DWorld();
    int awake = 0;
    float firstBodyY = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        b2Fixture* ground = Box2DBackend::CreateBoxFixture(*GetPhysics2DGroundBody(), Vector2f(80, 1), Vector2f(),
                                                           Physics2DShapeDesc());
        std::vector<b2Body*> bodies;
        for (int i = 0; i < kBodies; ++i) {
            Physics2DBodyDesc desc;
            desc.type = Physics2DBodyType::Dynamic;
            desc.position = BodyPosition(i);
            b2Body* body = Box2DBackend::CreateBody(world, desc);
            Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
            bodies.push_back(body);
        }
        // The poses read back every step, as a game would.
        std::vector<Vector2f> poses(bodies.size());
        std::vector<float> angles(bodies.size());
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            Box2DBackend::Step(world, TimeManager::kDefaultFixedDeltaTime, 8, 3);
            for (size_t i = 0; i < bodies.size(); ++i) {
                if (!Box2DBackend::IsAwake(*bodies[i]))
                    continue;
                poses[i] = Box2DBackend::GetPosition(*bodies[i]);
                angles[i] = Box2DBackend::GetAngle(*bodies[i]);
            }
        }
        benchmark::DoNotOptimize(poses.data());
        benchmark::DoNotOptimize(angles.data());
        state.PauseTiming();
        awake = 0;
        for (b2Body* body : bodies)
            awake += Box2DBackend::IsAwake(*body) ? 1 : 0;
        firstBodyY = Box2DBackend::GetPosition(*bodies[0]).y;
        for (b2Body* body : bodies)
            Box2DBackend::DestroyBody(world, body);
        Box2DBackend::DestroyFixture(*GetPhysics2DGroundBody(), ground);
        state.ResumeTiming();
    }
    DestroyPhysics2DWorld();
    CleanupPhysics2DModule();
    CheckFallen(state, firstBodyY);
    state.counters["awake"] = awake;
}

BENCHMARK(BM_BodiesThroughTheEngine)
    ->Name("Physics2D/BodiesThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_LibraryDirect)->Name("Physics2D/BodiesLibraryDirect")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio bodies through the engine / library direct = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Physics2D/BodiesThroughTheEngine/iterations:2",
                                   "Physics2D/BodiesLibraryDirect/iterations:2"));
    });
}
